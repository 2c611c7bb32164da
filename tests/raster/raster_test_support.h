// Canvases of every pixel format for the raster tests, filled from one set of fixture colours.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "object/unit.h"
#include "raster/bitmap_data.h"
#include "raster/canvas_copy.h"
#include "raster/pixel_math.h"

namespace raster_test {

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

// Colours whose components keep their value through every format: multiples of 8 plus 7 survive the
// 5-bit formats, and each is its own nearest entry of the fixture palette.
inline const std::vector<Rgba>& FixtureColors() {
    static const std::vector<Rgba> colors = {
        {0, 0, 0, 255},       {255, 255, 255, 255}, {255, 0, 0, 255},   {0, 255, 0, 255},
        {0, 0, 255, 255},     {255, 255, 0, 255},   {0, 255, 255, 255}, {255, 0, 255, 255},
        {135, 71, 199, 255},  {39, 167, 103, 255},  {231, 143, 15, 255}, {87, 87, 87, 255},
    };
    return colors;
}

// A buffer owning its pixels; format 1 gets a palette whose first entries are the fixture colours.
class Canvas {
public:
    Canvas(int32_t w, int32_t h, PixelFormat format) {
        data_ = NewBitmapData();
        AddReference(data_);
        data_->SetSize(w, h, format);
        data_->AllocatePixels();
        if (format == kPixelIndexed) {
            data_->AllocatePalette();
            const auto& colors = FixtureColors();
            for (size_t i = 0; i < colors.size(); ++i) {
                data_->palette[i * 3] = colors[i].r;
                data_->palette[i * 3 + 1] = colors[i].g;
                data_->palette[i * 3 + 2] = colors[i].b;
            }
        }
    }
    ~Canvas() { ReleaseReference(data_); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    CBitmapData* operator->() const { return data_; }
    CBitmapData* get() const { return data_; }

    void Put(int32_t x, int32_t y, Rgba c) {
        data_->SetColor(c.r, c.g, c.b, 255);
        data_->alpha = c.a;
        if (data_->SeekPixel(x, y) == nullptr) return;
        if (data_->format == kPixelMask) {
            data_->cursor[0] = c.r;  // a mask holds grey levels
            return;
        }
        if (data_->format == kPixelBgra) {
            uint8_t* p = data_->cursor;
            p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a;
            return;
        }
        data_->alpha = 255;
        data_->PlotPixel();
    }
    Rgba Get(int32_t x, int32_t y) const {
        if (data_->PixelAt(x, y) == nullptr || data_->ReadPixel() == nullptr) return {0, 0, 0, 0};
        return {data_->red, data_->green, data_->blue, data_->alpha};
    }
    // The colour at (x, y) of the fixture pattern.
    static Rgba Pattern(int32_t x, int32_t y) {
        const auto& colors = FixtureColors();
        return colors[static_cast<size_t>(x * 5 + y * 3) % colors.size()];
    }
    void FillPattern() {
        for (int32_t y = 0; y < data_->height; ++y)
            for (int32_t x = 0; x < data_->width; ++x) Put(x, y, Pattern(x, y));
    }
    void Fill(Rgba c) {
        for (int32_t y = 0; y < data_->height; ++y)
            for (int32_t x = 0; x < data_->width; ++x) Put(x, y, c);
    }
    // The raw bytes of the pixels, row by row from the top, without row padding.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < data_->height; ++y) {
            const uint8_t* p = data_->PixelAddress(0, y);
            out.insert(out.end(), p, p + data_->width * data_->bytesPerPixel);
        }
        return out;
    }

private:
    CBitmapData* data_;
};

// A key that means nothing: no mode, no palette maps.
inline const CCanvasKey& NoKey() {
    static CCanvasKey key;
    return key;
}

}  // namespace raster_test
