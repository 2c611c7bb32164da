// Small drawing and text functions shared by the page engine, the window framework, the font code and
// 3D text: screen measures, solid fills, one-pixel 3D frames in fixed grey tones, text output and
// measurement in 8-bit, UTF-16 and UTF-8, and font creation. None keeps state.
#pragma once

#include <cstdint>

class CDeviceContext;
class CFont;
struct CRect;

// Frame colours (0x00BBGGRR).
constexpr uint32_t kFrameLight = 0xFCFCFC;
constexpr uint32_t kFrameMid = 0x808080;
constexpr uint32_t kFrameFace = 0xD0D0D0;
constexpr uint32_t kFrameBlack = 0x000000;

int32_t ScrollBarWidth();
int32_t ScreenDpiX();
int32_t ScreenDpiY();
int32_t ScreenWidth();
int32_t ScreenHeight();

// How the window framework places top-level windows; it installs this once its main window exists.
// A window is the framework's own handle.
struct CWindowPlacement {
    void* (*mainWindow)();
    bool (*getWindowRect)(void* window, CRect& rect);
    void (*moveWindow)(void* window, const CRect& rect, bool repaint);
};
void SetWindowPlacement(const CWindowPlacement* placement);
// The rectangle of the same size as window whose centre lies on the centre of main (integer halves).
CRect CentredOn(const CRect& main, const CRect& window);
// Moves the window, keeping its size, onto the centre of the main window, and repaints it. Nothing
// happens before the framework has installed its placement or while there is no main window.
void CentreOnMainWindow(void* window);

// The ellipse from (x - r, y - r) to (x + r, y + r) filled with the colour, outlined with the current pen.
void FillCircle(CDeviceContext* dc, int32_t x, int32_t y, int32_t r, uint32_t color);
void FillRectColor(CDeviceContext* dc, const CRect& rect, uint32_t color);
void FrameRectColor(CDeviceContext* dc, const CRect& rect, uint32_t color);
// Frames of one-pixel edges inside the rectangle, drawn bottom, right, top, left (so the top and left
// edges cover the corners), then the same one pixel further in.
void DrawPanelFrame(CDeviceContext* dc, const CRect& rect);
void DrawSunkenFrame(CDeviceContext* dc, const CRect& rect);
void DrawRaisedFrame(CDeviceContext* dc, const CRect& rect);
void DrawButtonFrame(CDeviceContext* dc, const CRect& rect, bool flag);
void DrawButtonFace(CDeviceContext* dc, const CRect& rect, bool flag);

bool TextOutAnsi(CDeviceContext* dc, int32_t x, int32_t y, const char* text, int32_t n);
bool TextOutWide(CDeviceContext* dc, int32_t x, int32_t y, const char16_t* units, int32_t n);
// Decodes at most n bytes of UTF-8 and draws them as UTF-16.
bool TextOutUtf8(CDeviceContext* dc, int32_t x, int32_t y, const char* text, int32_t n);
int32_t TextWidthOf(CDeviceContext* dc, const char* text, int32_t n);
int32_t TextWidthOfWide(CDeviceContext* dc, const char16_t* units, int32_t n);
int32_t TextHeightOf(CDeviceContext* dc, const char* text, int32_t n);
// Height plus external leading of the selected font.
int32_t TextLineHeight(CDeviceContext* dc);
bool IsFixedPitch(CDeviceContext* dc);

// A font from a face name (at most 31 bytes are kept), height in the usual sense (negative: em
// height), weight, italic flag and character set; trueTypeOnly asks for outline fonts only. Character
// set 134 (Unicode text) goes through the wide description. Delete it with DeleteFont.
CFont* CreateFontEx(const char* face, int32_t height, int32_t weight, bool italic, int32_t charset,
                    bool trueTypeOnly);
// The same with the text turned by the given degrees (escapement and orientation in tenths).
CFont* CreateRotatedFont(const char* face, int32_t height, int32_t weight, bool italic, int32_t charset,
                         int32_t degrees);
