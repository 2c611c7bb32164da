// Two page contents built as items rather than written in the page language: the installed-font
// list of font dropdowns (INCLUDE FONTS, VECTORFONTS) and the character chooser grid (INCLUDE CHARMAP).
#pragma once

#include <cstdint>
#include <vector>

class CFontEntry;
class CHTML;

// The installed families as page items, made once from the installed-font list (sorted by name) and
// kept for the whole run; each holds the list's picture of its name drawn in its own font.
const std::vector<CFontEntry*>& PageFontEntries();
// On the list page of a dropdown: one menu row per family (outline families only when trueTypeOnly)
// and one option of the dropdown each; the page turns white. Nothing on a page without a dropdown owner.
void AppendFontOptions(CHTML* page, bool trueTypeOnly);
// A table of buttons, 16 to a row, one per character of the named group, each running
// "Choose (code)" when released; a heading row before each range.
void AppendCharacterGrid(CHTML* page, const char* group);
