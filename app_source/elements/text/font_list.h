// The installed-font list: one entry per font family installed for Latin text, sorted byte-wise by
// name, each with a small picture of its name drawn in its own font, for the font chooser to show.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text_string.h"
#include "core/vector.h"
#include "elements/text/installed_fonts.h"

struct CTextMetrics;
struct CLogFont;

// One family of the installed-font list; the page engine shows each through a font entry item of
// its own (page/items' CFontEntry), so the two types keep apart names. The picture is 1 bit per
// pixel, rows of `previewStride` bytes, most significant bit first, a set bit being ink (the name in
// black on white).
struct CInstalledFontEntry {
    int32_t ItemType() const { return 26; }

    int32_t width = 0;   // of the name in pixels at preview height, at most 8 preview heights
    int32_t height = 0;  // line height (height plus external leading) of the preview font
    std::vector<uint8_t> preview;
    int32_t previewStride = 0;
    uint8_t truetype = 0;  // 1 for an outline font
    CString name;

    bool InkAt(int32_t x, int32_t y) const {
        return PreviewInkAt(preview.data(), previewStride, width, height, x, y);
    }
};

// CInstalledFontEntry pointers, sorted ascending by name (unsigned bytes; equal names keep their order).
extern CVector InstalledFonts;

// Fills InstalledFonts. Entries live for the whole run.
void BuildFontList();
// InstalledFonts, built by its first reader (the font chooser, or whoever asks first).
const CVector& UseInstalledFonts();
// The enumeration callback: makes the entry of one family (parameter unused); always 1 (go on).
int EnumFontFamilyProc(const CLogFont* description, const CTextMetrics* metrics, uint32_t fontType,
                       void* parameter);
