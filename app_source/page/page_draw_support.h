// Small drawing pieces shared by the page drawing files: the three-dimensional frames of controls,
// dotted tree lines, inverted and shifted rectangles, and text output of items. All take canvas
// pixels and colours as 0x00BBGGRR; nothing outside the device context's bitmap is written.
#pragma once

#include <cstdint>

#include "platform/rect.h"

class CDeviceContext;
class CHTML;
class CUnit;

namespace page_draw {

constexpr uint32_t kLight = 0xFCFCFC;
constexpr uint32_t kShadow = 0x808080;
constexpr uint32_t kFace = 0xD0D0D0;
constexpr uint32_t kBlack = 0x000000;

// One-pixel lines on the rectangle's edges: first the top and left lines, then the bottom and right
// lines over the full side (so the bottom-left and top-right corners take the second colour).
void EdgeRing(CDeviceContext* dc, const CRect& r, uint32_t topLeft, uint32_t bottomRight);
void RaisedRing(CDeviceContext* dc, const CRect& r);
void SunkenRing(CDeviceContext* dc, const CRect& r);
void RaisedEdge(CDeviceContext* dc, const CRect& r);   // two pixels
void SunkenEdge(CDeviceContext* dc, const CRect& r);   // two pixels
void PanelFrame(CDeviceContext* dc, const CRect& r);   // three rings
void ButtonFace(CDeviceContext* dc, const CRect& r, bool raised);
void Frame(CDeviceContext* dc, const CRect& r, uint32_t color);
void Fill(CDeviceContext* dc, const CRect& r, uint32_t color);
CRect Shrink(const CRect& r, int32_t by);

// Every second pixel from (x, y0) down to y1 (exclusive), starting at y0; likewise to the right.
void DottedVertical(CDeviceContext* dc, int32_t x, int32_t y0, int32_t y1, uint32_t color);
void DottedHorizontal(CDeviceContext* dc, int32_t x0, int32_t x1, int32_t y, uint32_t color);
// The pixels of the rectangle inverted (colour XOR 0xFFFFFF).
void InvertRect(CDeviceContext* dc, const CRect& r);
// A dotted frame of inverted pixels.
void FocusRect(CDeviceContext* dc, const CRect& r);
// The content of the rectangle moved one pixel right and down (the top row and left column stay).
void ShiftContent(CDeviceContext* dc, const CRect& r);
// A filled circle: the pixels whose distance from the centre is at most the radius.
void FillCircle(CDeviceContext* dc, int32_t cx, int32_t cy, int32_t radius, uint32_t color);

// A picture unit (a Bitmap) placed at page position (x, y) with its own size and drawn into the page
// with the scroll offset; nothing for a null unit.
void DrawPicture(CHTML* page, CUnit* picture, int32_t x, int32_t y, const CRect& clip);

// The text-box border code of the page (hooked, else from its fields).
int32_t BorderType(CHTML* page);
// The text-box border on the rectangle: 2 a frame in the border colour, 3 a raised ring, 4 a sunken edge.
void DrawTextBoxBorder(CHTML* page, CDeviceContext* dc, const CRect& r);
// The page's own scroll bars over the clip, when it has them and dc draws into its own canvas.
void PaintPageScrollbars(CHTML* page, CDeviceContext* dc, const CRect& clip);

}  // namespace page_draw
