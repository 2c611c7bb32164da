// Shared pieces of the page drawing tests: a page with a canvas of its own, drawn; pixels read back;
// canvases written as PNG files for ImageMagick.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "page/page_draw.h"
#include "page_test_support.h"
#include "raster/bitmap_data.h"

namespace page_test {

// Gives the page a white 24-bit canvas of that size with a device context.
inline bool GiveCanvas(CHTML* page, int32_t w, int32_t h) {
    CBitmapData* data = page->GetBitmapData();
    if (data == nullptr) return false;
    data->Free();
    if (!data->SetSize(w, h, kPixelBgr) || !data->CreateDibSection()) return false;
    data->SetColorRgb(0xFFFFFF);
    data->FillRect(CRect{0, 0, w, h});
    return true;
}

// Parses, lays out for the canvas width and draws (no invalidation).
inline void DrawSource(CHTML* page, int32_t w, int32_t h, uint32_t flags = kPageDrawNoInvalidate) {
    ASSERT_TRUE(GiveCanvas(page, w, h));
    page->Parse();
    page->Layout(w, true);
    RedrawPage(page, flags);
}

// 0x00BBGGRR of a canvas pixel.
inline uint32_t PixelAt(CHTML* page, int32_t x, int32_t y) {
    CBitmapData* data = page->GetBitmapData();
    const uint8_t* p = data->PixelAddress(x, y);
    return p[2] | p[1] << 8 | static_cast<uint32_t>(p[0]) << 16;
}

// The canvas as a binary PPM file (ImageMagick reads it).
inline bool WritePpm(CHTML* page, const std::string& path) {
    CBitmapData* data = page->GetBitmapData();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", data->width, data->height);
    for (int32_t y = 0; y < data->height; y++)
        for (int32_t x = 0; x < data->width; x++) {
            const uint8_t* p = data->PixelAddress(x, y);
            const uint8_t rgb[3] = {p[2], p[1], p[0]};
            std::fwrite(rgb, 1, 3, f);
        }
    return std::fclose(f) == 0;
}

}  // namespace page_test
