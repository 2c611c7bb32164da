// The pictures both sides of the raster benchmark draw, shared with the test that checks that our
// drawing and pixman's give the same pixels (tests/raster/anchor_parity_test.cpp). Our canvases hold
// straight alpha and pixman's images premultiplied alpha, so the source picture is made once in
// straight alpha for our Bitmap and converted into a buffer of its own, premultiplied, for pixman:
// both sides composite the same picture "over" the same opaque background. The caller starts the
// shared units and the type registry first.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "raster/image/bitmap.h"
#include "values/value_units.h"

namespace raster_sides {

// An opaque picture with a transparent frame and a band of partial alpha, as a loaded image has,
// in straight alpha (blue, green, red, alpha).
inline void FillPicture(uint8_t* pixels, int32_t stride, int32_t w, int32_t h) {
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = pixels + static_cast<int64_t>(y) * stride;
        for (int32_t x = 0; x < w; ++x, p += 4) {
            uint8_t a = 255;
            if (x < 16 || y < 16 || x >= w - 16 || y >= h - 16)
                a = 0;
            else if (y > h / 2 && y < h / 2 + 64)
                a = static_cast<uint8_t>(x * 255 / w);
            p[0] = static_cast<uint8_t>((x * 3 + y) & 0xFF);
            p[1] = static_cast<uint8_t>((y * 5) & 0xFF);
            p[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
            p[3] = a;
        }
    }
}

// The same picture premultiplied, as pixman reads it: each colour times alpha / 255, rounded.
inline std::vector<uint32_t> Premultiplied(const uint8_t* pixels, int32_t stride, int32_t w, int32_t h) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = pixels + static_cast<int64_t>(y) * stride;
        for (int32_t x = 0; x < w; ++x, p += 4) {
            uint32_t a = p[3];
            auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
            out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                scale(p[0]) | scale(p[1]) << 8 | scale(p[2]) << 16 | a << 24;
        }
    }
    return out;
}

inline CBitmap* NewCanvas(int32_t w, int32_t h, PixelFormat format) {
    auto* b = new CBitmap(1);
    AddReference(b);
    for (auto [name, value] : {std::pair{"bitmap_width", w}, {"bitmap_height", h}, {"color_depth", format}}) {
        CUnit* unit = NewNumberUnit(value);
        AddReference(unit);
        b->SetProperty(name, unit, 0, nullptr);
        ReleaseReference(unit);
    }
    b->EnsureLoaded(false);
    b->Render(kRenderNoWindows);
    return b;
}

// Our side's placement of the source: centre (0, 0), scale, rotation in degrees and position.
inline void Place(CBitmap* b, double x, double y, double sx, double sy, double degrees) {
    b->SetCenterX(0);
    b->SetCenterY(0);
    b->SetScale(sx, sy);
    b->SetRotation(degrees);
    b->SetPosition(x, y);
}

// The source as both sides see it: a Bitmap whose canvas is a top-down section holding the picture in
// straight alpha, and a pixman image on the premultiplied copy.
struct Source {
    CBitmap* bitmap;
    std::vector<uint32_t> premultiplied;
    pixman_image_t* image;
    explicit Source(int32_t side) {
        bitmap = NewCanvas(side, side, kPixelBgra);
        CBitmapData* d = bitmap->GetBitmapData();
        d->CreateDibSection();
        FillPicture(d->pixels, d->stride, side, side);
        premultiplied = Premultiplied(d->pixels, d->stride, side, side);
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, premultiplied.data(), side * 4);
    }
    ~Source() {
        pixman_image_unref(image);
        ReleaseReference(bitmap);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
};

// A canvas both sides draw into: pixman's image lies on our canvas's own pixels, which start as an
// opaque background, as the stage or a window's canvas has. Each side draws into a target of its own.
struct Target {
    CBitmap* bitmap;
    pixman_image_t* image;
    Target(int32_t w, int32_t h, PixelFormat format) {
        bitmap = NewCanvas(w, h, format);
        CBitmapData* d = bitmap->GetBitmapData();
        d->CreateDibSection();
        d->SetColor(40, 90, 160, 255);
        d->FillRect(CRect{0, 0, w, h});
        image = pixman_image_create_bits(format == kPixelBgr ? PIXMAN_r8g8b8 : PIXMAN_a8r8g8b8, w, h,
                                         reinterpret_cast<uint32_t*>(d->pixels), d->stride);
    }
    ~Target() {
        pixman_image_unref(image);
        ReleaseReference(bitmap);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    CBitmapData* Data() const { return bitmap->GetBitmapData(); }
};

}  // namespace raster_sides
