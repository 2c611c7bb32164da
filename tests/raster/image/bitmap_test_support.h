// Bitmap elements for the tests: held while the test runs, sized through their properties.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/model_setup.h"
#include "raster/image/bitmap.h"
#include "raster/pixel_math.h"
#include "support/held.h"
#include "values/value_units.h"

namespace bitmap_test {

// A held Bitmap, released when the holder goes.
using Held = test_support::Held<CBitmap>;

// Sets a property to a new value, held across the call: a property that keeps no unit (the canvas
// geometry) leaves it to go back to its pool.
inline void SetHeld(CObject* o, const char* name, CUnit* value) {
    AddReference(value);
    o->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}
inline void SetNumber(CObject* o, const char* name, double v) { SetHeld(o, name, NewNumberUnit(v)); }
inline void SetText(CObject* o, const char* name, const char* v) { SetHeld(o, name, NewStringUnit(v)); }

// A property read that makes a new value (the canvas geometry), as a number; the value goes back to
// its pool.
inline double ReadNumber(CObject* o, const char* name) {
    CUnit* value = o->GetProperty(name, nullptr);
    double number = value->AsNumber(nullptr);
    RecycleIfFree(value);
    return number;
}

// A new Bitmap of the size with pixels in the format (1 to 7), its canvas made.
inline CBitmap* NewSizedBitmap(int32_t w, int32_t h, PixelFormat format) {
    EnsureTypeRegistry();
    auto* b = new CBitmap(1);
    if (format >= 1 && format <= 4) {
        SetNumber(b, "bitmap_width", w);
        SetNumber(b, "bitmap_height", h);
        SetNumber(b, "color_depth", format);
        b->EnsureLoaded(false);
    } else {
        CBitmapData* data = b->GetBitmapData();
        data->SetSize(w, h, format);
        data->AllocatePixels();
        b->EnsureLoaded(false);
    }
    // A new canvas is dirty as a whole; rendered now, the tests start from a clean one.
    b->Render(kRenderNoWindows);
    return b;
}

// Fills the canvas with one opaque colour.
inline void FillCanvas(CBitmap* b, uint8_t r, uint8_t g, uint8_t bl) {
    CBitmapData* d = b->GetBitmapData();
    d->SetColor(r, g, bl, 255);
    d->FillRect(CRect{0, 0, d->width, d->height});
}

// The colour of a pixel as red, green, blue.
inline std::vector<int> ColorAt(CBitmap* b, int32_t x, int32_t y) {
    CBitmapData* d = b->GetBitmapData();
    if (d->PixelAt(x, y) == nullptr || d->ReadPixel() == nullptr) return {-1, -1, -1};
    return {d->red, d->green, d->blue};
}

// The canvas as binary PPM (P6).
inline std::string AsPpm(CBitmap* b) {
    CBitmapData* d = b->GetBitmapData();
    std::string out = "P6\n" + std::to_string(d->width) + " " + std::to_string(d->height) + "\n255\n";
    for (int32_t y = 0; y < d->height; ++y)
        for (int32_t x = 0; x < d->width; ++x) {
            std::vector<int> c = ColorAt(b, x, y);
            out += static_cast<char>(c[0]);
            out += static_cast<char>(c[1]);
            out += static_cast<char>(c[2]);
        }
    return out;
}

}  // namespace bitmap_test
