// The system clipboard's text, and the pointer's visibility, through the window system (SDL). Without
// a usable display the clipboard holds nothing and nothing is placed on it.
//
// Pictures go on the clipboard as a device-independent bitmap block (the information header with its
// colour table, then the pixel rows). The window system offers no picture exchange here, so that
// block stays with this program: the next picture copied replaces it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Places the text on the clipboard; false when there is no clipboard to place it on.
bool SetClipboardText(const char* text);
// The clipboard's text; false, with text left alone, when the clipboard holds no text.
bool GetClipboardText(std::string& text);
// Answers the requests other programs make for the text this program placed on the clipboard (the
// window system asks the owner while its events are handled; the main loop does this on every pass).
void ServeClipboardRequests();

// Places a device-independent bitmap block on the clipboard, replacing what it held; false when the
// clipboard cannot be opened (another user holds it).
bool SetClipboardBitmap(const uint8_t* bytes, size_t size);
// The block last placed; false, with bytes left alone, when the clipboard holds no picture.
bool GetClipboardBitmap(std::vector<uint8_t>& bytes);
// Empties the picture part of the clipboard.
void ClearClipboardBitmap();
// While held, the clipboard cannot be opened, as when another program keeps it open (tests).
void HoldClipboard(bool held);

// Hides the pointer at once; ShowPointer brings it back.
void HidePointer();
void ShowPointer();
// Whether the pointer is shown.
bool IsPointerShown();
