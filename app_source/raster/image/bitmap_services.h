// What the Bitmap element asks of the parts of the program above it, installed by them at start-up:
// the video element that decodes frames into bitmaps, the editing handles drawn on a view, and the
// document area that windows are fitted into. Without an installation a bitmap is no video frame,
// no handles are drawn and the document area is the whole display.
#pragma once

#include <cstdint>

#include "core/geometry.h"

class CBitmap;

struct CBitmapServices {
    // Whether the bitmap is a frame of a Video (its container is a frame list whose movie is a Video).
    bool (*isVideoFrame)(CBitmap* bitmap) = nullptr;
    // Decodes the frame due now into the bitmap; false when that fails.
    bool (*updateVideoFrame)(CBitmap* bitmap) = nullptr;
    // Draws the editing handles of the shown element on the viewer.
    void (*drawHandles)(CBitmap* viewer) = nullptr;
    // The document area that document windows live in, in screen coordinates.
    bool (*documentArea)(CRect& area) = nullptr;
};

void SetBitmapServices(const CBitmapServices& services);
const CBitmapServices& BitmapServices();

bool IsVideoFrame(CBitmap* bitmap);
bool UpdateVideoFrame(CBitmap* bitmap);
