// The rounded, lit frames of normal buttons and the body of tab controls, drawn as small vector
// shapes with a few fixed brushes: the outline is built in a scratch painting, flattened and rendered
// by the vector renderers straight into the page's canvas (canvas pixels, clipped).
#pragma once

#include <cstdint>

#include "platform/rect.h"

class CHTML;

// Creates the frame brushes and the scratch painting that do not exist yet.
void CreatePageFrameBrushes();
void DrawRaisedButtonFrame(CHTML* page, const CRect& rect, const CRect& clip);
void DrawPressedButtonFrame(CHTML* page, const CRect& rect, const CRect& clip);
void DrawHoverHighlight(CHTML* page, const CRect& rect, const CRect& clip);
void DrawPressedHighlight(CHTML* page, const CRect& rect, const CRect& clip);
// The body (L, T, R, B) with the selected tab (x, top, width) joined to it, filled with the colour.
void DrawTabControlFrame(CHTML* page, const CRect& body, const CRect& clip, double tabX, double tabTop,
                         double tabWidth, int32_t red, int32_t green, int32_t blue);
// The corner radius of a button frame of that height: (height - 20) / 2 + 1, at most 4.
int32_t ButtonFrameRadius(int32_t height);
