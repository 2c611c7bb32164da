/*
 * Holds one copy of the installed callbacks and answers both video-frame calls through it, giving
 * false when the callback is null.
 */
#include "raster/image/bitmap_services.h"

namespace {
CBitmapServices g_services;
}

void SetBitmapServices(const CBitmapServices& services) { g_services = services; }
const CBitmapServices& BitmapServices() { return g_services; }

bool IsVideoFrame(CBitmap* bitmap) { return g_services.isVideoFrame != nullptr && g_services.isVideoFrame(bitmap); }

bool UpdateVideoFrame(CBitmap* bitmap) {
    return g_services.updateVideoFrame != nullptr && g_services.updateVideoFrame(bitmap);
}
