// The system clipboard's text, and the pointer's visibility, through the window system (SDL). Without
// a usable display the clipboard holds nothing and nothing is placed on it.
#pragma once

#include <string>

// Places the text on the clipboard; false when there is no clipboard to place it on.
bool SetClipboardText(const char* text);
// The clipboard's text; false, with text left alone, when the clipboard holds no text.
bool GetClipboardText(std::string& text);
// Answers the requests other programs make for the text this program placed on the clipboard (the
// window system asks the owner while its events are handled; the main loop does this on every pass).
void ServeClipboardRequests();

// Hides the pointer at once; ShowPointer brings it back.
void HidePointer();
void ShowPointer();
// Whether the pointer is shown.
bool IsPointerShown();
