// Where the document windows go in the document area.
#pragma once

#include <cstdint>

#include "platform/rect.h"
#include "platform/window.h"

class CBitmap;

// A bitmap window: its canvas's size (zoomed in or out with the canvas's zoom), grown by a caption and
// sizing frame and cut to the area; each window after the first cascades one frame to the right and
// one frame and caption lower (sequence: the document windows already open).
CWindowBox BitmapWindowPlacement(const CRect& area, CBitmap* canvas, int32_t sequence);
// The same for a content size already known.
CWindowBox DocumentWindowBox(const CRect& area, int32_t contentWidth, int32_t contentHeight, int32_t sequence);
