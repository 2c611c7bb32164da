/*
 * Turns a canvas's size, after any zoom, into the box a new document window gets.
 */
#include "shell/document_placement.h"

#include <algorithm>

#include "platform/window_messages.h"
#include "raster/image/bitmap.h"

CWindowBox DocumentWindowBox(const CRect& area, int32_t contentWidth, int32_t contentHeight, int32_t sequence) {
    const int32_t frame = FrameThickness(WS_THICKFRAME), caption = CaptionHeight();
    const int32_t width = std::min(contentWidth + 2 * frame, area.Width());
    const int32_t height = std::min(contentHeight + 2 * frame + caption, area.Height());
    // Only the size is cut to the area, not the cascade step: with a frame of 4 and a caption of
    // 20, sequence 2 puts the corner at 8, 48.
    return CWindowBox{frame * sequence, (frame + caption) * sequence, std::max(width, 0), std::max(height, 0)};
}

CWindowBox BitmapWindowPlacement(const CRect& area, CBitmap* canvas, int32_t sequence) {
    int32_t w = canvas != nullptr ? canvas->CanvasWidth() : 0;
    int32_t h = canvas != nullptr ? canvas->CanvasHeight() : 0;
    if (canvas != nullptr) {
        const int32_t mode = canvas->GetZoomMode();
        // Other zoom modes keep the unzoomed size; fractions are dropped, so 101 at 0.5 becomes
        // 50.
        if (mode == kZoomIn || mode == kZoomOut) {
            w = int32_t(w * canvas->GetZoomX());
            h = int32_t(h * canvas->GetZoomY());
        }
    }
    return DocumentWindowBox(area, w, h, sequence);
}
