/*
 * Answers questions about the screen, centres windows, and draws frames, text and circles on a
 * device context that the caller passes in; it also creates fonts. Screen measures fall back to
 * fixed defaults when the display gives no answer. Frames are built from one-pixel edges, ring by
 * ring inwards. Centring depends on the placement object held in one pointer here, so it does
 * nothing until SetWindowPlacement has been called. Both font functions start from the same narrow
 * description.
 */
#include "core/drawing.h"

#include <cstddef>
#include <cstring>

#include "core/geometry.h"
#include "core/wide_string.h"
#include "platform/device_context.h"
#include "platform/display.h"
#include "platform/fonts.h"

namespace {

constexpr int32_t kScrollBarWidth = 17;
constexpr int32_t kDefaultDpi = 96;
constexpr int32_t kDefaultScreenWidth = 1024;
constexpr int32_t kDefaultScreenHeight = 768;
constexpr int32_t kUnicodeCharset = 134;

int32_t DisplayDpi(bool horizontal) {
    float dpiX = 0, dpiY = 0;
    if (DisplayResolution(&dpiX, &dpiY)) {
        float dpi = horizontal ? dpiX : dpiY;
        // Adding 0.5 before the cut rounds to the nearest whole number, so 143.6 gives 144. A
        // reading outside 48 to 480, such as 0, falls through to the default.
        if (dpi >= 48 && dpi <= 480)
            return static_cast<int32_t>(dpi + 0.5f);
    }
    return kDefaultDpi;
}

// One-pixel edges inside the rectangle, in the order bottom, right, top, left.
void DrawEdges(CDeviceContext* dc, const CRect& r, uint32_t bottomRight, uint32_t topLeft) {
    // Right and bottom lie just outside the rectangle, hence the - 1. The order settles the shared
    // corners: for 0, 0, 10, 10 the pixels at 9, 0 and 0, 9 end in topLeft, while 9, 9 keeps
    // bottomRight.
    FillRectColor(dc, CRect{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    FillRectColor(dc, CRect{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    FillRectColor(dc, CRect{r.left, r.top, r.right, r.top + 1}, topLeft);
    FillRectColor(dc, CRect{r.left, r.top, r.left + 1, r.bottom}, topLeft);
}

// The top and left edges only.
void DrawTopLeft(CDeviceContext* dc, const CRect& r, uint32_t color) {
    FillRectColor(dc, CRect{r.left, r.top, r.right, r.top + 1}, color);
    FillRectColor(dc, CRect{r.left, r.top, r.left + 1, r.bottom}, color);
}

CRect Inset(const CRect& r, int32_t n) {
    return CRect{r.left + n, r.top + n, r.right - n, r.bottom - n};
}

}  // namespace

int32_t ScrollBarWidth() {
    return kScrollBarWidth;
}

int32_t ScreenDpiX() {
    return DisplayDpi(true);
}

int32_t ScreenDpiY() {
    return DisplayDpi(false);
}

int32_t ScreenWidth() {
    int32_t width = 0, height = 0;
    return DisplaySize(&width, &height) ? width : kDefaultScreenWidth;
}

int32_t ScreenHeight() {
    int32_t width = 0, height = 0;
    return DisplaySize(&width, &height) ? height : kDefaultScreenHeight;
}

namespace {
// Held as a bare pointer, so the object must stay alive while it is set; null switches centring
// off.
const CWindowPlacement* g_placement = nullptr;
}  // namespace

void SetWindowPlacement(const CWindowPlacement* placement) {
    g_placement = placement;
}

// The window keeps its size: one 300 wide over a main window from 0 to 1000 runs from 350 to 650.
// Nothing is clamped, so one wider than the main window starts left of it.
CRect CentredOn(const CRect& main, const CRect& window) {
    int32_t left = main.left + main.Width() / 2 - window.Width() / 2;
    int32_t top = main.top + main.Height() / 2 - window.Height() / 2;
    return CRect{left, top, left + window.Width(), top + window.Height()};
}

void CentreOnMainWindow(void* window) {
    if (!g_placement || !window)
        return;
    void* main = g_placement->mainWindow();
    CRect mainRect{}, rect{};
    if (!main || !g_placement->getWindowRect(main, mainRect) || !g_placement->getWindowRect(window, rect))
        return;
    g_placement->moveWindow(window, CentredOn(mainRect, rect), true);
}

void FillCircle(CDeviceContext* dc, int32_t x, int32_t y, int32_t r, uint32_t color) {
    // The brush colour is a setting of the context, so the old one is kept and put back for later
    // drawing.
    uint32_t previous = dc->SetBrushColor(color);
    dc->Ellipse(x - r, y - r, x + r, y + r);
    dc->SetBrushColor(previous);
}

void FillRectColor(CDeviceContext* dc, const CRect& rect, uint32_t color) {
    dc->FillRect(rect, color);
}

void FrameRectColor(CDeviceContext* dc, const CRect& rect, uint32_t color) {
    dc->FrameRect(rect, color);
}

// Bottom and right get one pixel, top and left three. In a rectangle 0, 0, 100, 50 the area from
// 3, 3 to 99, 49 stays untouched.
void DrawPanelFrame(CDeviceContext* dc, const CRect& rect) {
    DrawEdges(dc, rect, kFrameLight, kFrameMid);
    DrawTopLeft(dc, Inset(rect, 1), kFrameBlack);
    DrawTopLeft(dc, Inset(rect, 2), kFrameFace);
}

void DrawSunkenFrame(CDeviceContext* dc, const CRect& rect) {
    DrawEdges(dc, rect, kFrameLight, kFrameMid);
    DrawEdges(dc, Inset(rect, 1), kFrameFace, kFrameBlack);
}

void DrawRaisedFrame(CDeviceContext* dc, const CRect& rect) {
    DrawEdges(dc, rect, kFrameBlack, kFrameFace);
    DrawEdges(dc, Inset(rect, 1), kFrameMid, kFrameLight);
}

// With flag set the light colour lies at top and left, which looks raised; otherwise the two
// colours swap and the frame looks sunken.
void DrawButtonFrame(CDeviceContext* dc, const CRect& rect, bool flag) {
    if (flag)
        DrawEdges(dc, rect, kFrameMid, kFrameLight);
    else
        DrawEdges(dc, rect, kFrameLight, kFrameMid);
}

void DrawButtonFace(CDeviceContext* dc, const CRect& rect, bool flag) {
    DrawButtonFrame(dc, rect, flag);
    FillRectColor(dc, Inset(rect, 1), kFrameFace);
}

// ---- text ----

bool TextOutAnsi(CDeviceContext* dc, int32_t x, int32_t y, const char* text, int32_t n) {
    return dc->TextOutAnsi(x, y, text, n);
}

bool TextOutWide(CDeviceContext* dc, int32_t x, int32_t y, const char16_t* units, int32_t n) {
    return dc->TextOutWide(x, y, units, n);
}

bool TextOutUtf8(CDeviceContext* dc, int32_t x, int32_t y, const char* text, int32_t n) {
    CWideString wide;
    wide.AppendUtf8(text, n);
    // The count passed on is that of the 16-bit units after decoding, not n, because one character
    // can take several bytes in UTF-8.
    return dc->TextOutWide(x, y, wide.data, wide.length);
}

int32_t TextWidthOf(CDeviceContext* dc, const char* text, int32_t n) {
    int32_t cx = 0, cy = 0;
    dc->GetTextExtentAnsi(text, n, &cx, &cy);
    return cx;
}

int32_t TextWidthOfWide(CDeviceContext* dc, const char16_t* units, int32_t n) {
    int32_t cx = 0, cy = 0;
    dc->GetTextExtentWide(units, n, &cx, &cy);
    return cx;
}

int32_t TextHeightOf(CDeviceContext* dc, const char* text, int32_t n) {
    int32_t cx = 0, cy = 0;
    dc->GetTextExtentAnsi(text, n, &cx, &cy);
    return cy;
}

int32_t TextLineHeight(CDeviceContext* dc) {
    CTextMetrics metrics{};
    dc->GetTextMetrics(&metrics);
    return metrics.height + metrics.externalLeading;
}

bool IsFixedPitch(CDeviceContext* dc) {
    CTextMetrics metrics{};
    if (!dc->GetTextMetrics(&metrics))
        return false;
    return (metrics.pitchAndFamily & kMetricVariablePitch) == 0;
}

// ---- fonts ----

// A font description of the face (cut to the field), height, weight, italic flag and character set.
static CLogFont Description(const char* face, int32_t height, int32_t weight, bool italic, int32_t charset) {
    // Zeroing leaves unset fields at 0 and ends the name, as the loop writes at most kFaceNameSize
    // - 1 bytes. A null face gives an empty name.
    CLogFont description{};
    for (int i = 0; face && face[i] && i < kFaceNameSize - 1; i++)
        description.faceName[i] = face[i];
    description.height = height;
    description.weight = weight;
    description.italic = italic ? 1 : 0;
    description.charSet = static_cast<uint8_t>(charset);
    return description;
}

CFont* CreateFontEx(const char* face, int32_t height, int32_t weight, bool italic, int32_t charset,
                    bool trueTypeOnly) {
    CLogFont description = Description(face, height, weight, italic, charset);
    if (trueTypeOnly)
        description.outPrecision = kOutTrueTypeOnlyPrecision;
    if (charset != kUnicodeCharset)
        return CreateFontIndirect(description);
    // Unicode text: the wide description, its face name decoded from the program's UTF-8.
    CLogFontWide wide{};
    // Both structures must agree in every field before faceName, since these bytes are copied in
    // one piece.
    memcpy(&wide, &description, offsetof(CLogFont, faceName));
    CWideString name;
    name.SetUtf8(description.faceName, kFaceNameSize - 1);
    for (int i = 0; i < name.length && i < kFaceNameSize - 1; i++)
        wide.faceName[i] = name.data[i];
    return CreateFontIndirectWide(wide);
}

CFont* CreateRotatedFont(const char* face, int32_t height, int32_t weight, bool italic, int32_t charset,
                         int32_t degrees) {
    CLogFont description = Description(face, height, weight, italic, charset);
    // Angles count in tenths of a degree, so 90 gives 900; equal values turn the letters together
    // with their line.
    description.escapement = degrees * 10;
    description.orientation = degrees * 10;
    return CreateFontIndirect(description);
}
