// The two sides of the anti-aliased edge benchmark, shared with the test that checks they draw the
// same picture (tests/vector/anchor_parity_test.cpp). Each side draws the outlines of the same seeded
// triangles on a canvas of its own that starts opaque white: ours with FillAntialiasedEdges (lines
// 1.25 pixels wide: full coverage up to 5/16 pixel from the edge, none from 15/16), cairo by stroking
// each closed triangle with a 1.25-pixel line with round joins, in the same colour (red 30, green 90,
// blue 200). On an opaque canvas ours (straight alpha) and cairo's (premultiplied) bytes mean the same.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/pool_alloc.h"
#include "core/stroke_tables.h"
#include "object/unit.h"
#include "raster/antialiased_edges.h"
#include "raster/bitmap_data.h"

namespace aa_edges {

constexpr uint8_t kRed = 30, kGreen = 90, kBlue = 200;
constexpr double kLineWidth = 1.25;

struct Triangle {
    double x[3], y[3];
};

// `count` small triangles (sides up to about 34 pixels) inside a square canvas of `side` pixels.
inline std::vector<Triangle> MakeScene(int32_t side, int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> where(16, side - 16), offset(-12, 12);
    std::vector<Triangle> out(static_cast<size_t>(count));
    for (Triangle& t : out) {
        double cx = where(random), cy = where(random);
        for (int i = 0; i < 3; ++i) t.x[i] = cx + offset(random), t.y[i] = cy + offset(random);
    }
    return out;
}

// Our side: a 32-bit canvas and the edge array, reused from run to run.
struct OursSide {
    int32_t side;
    CBitmapData* canvas;
    CAntialiasedEdgeArray edges;
    explicit OursSide(int32_t side_) : side(side_) {
        PoolInit();
        BuildStrokeTables();
        canvas = NewBitmapData();
        AddReference(canvas);
        canvas->SetSize(side, side, kPixelBgra);
        canvas->AllocatePixels();
    }
    ~OursSide() { ReleaseReference(canvas); }
    OursSide(const OursSide&) = delete;
    OursSide& operator=(const OursSide&) = delete;
    void Run(const std::vector<Triangle>& scene) {
        std::memset(canvas->pixels, 0xFF, static_cast<size_t>(canvas->byteSize));
        edges.clear();
        for (const Triangle& t : scene)
            for (int i = 0; i < 3; ++i)
                AddAntialiasedEdge(edges, t.x[i], t.y[i], t.x[(i + 1) % 3], t.y[(i + 1) % 3]);
        FillAntialiasedEdges(canvas, edges, CRect{0, 0, side, side}, kRed, kGreen, kBlue, 255, false, nullptr);
    }
    // Pixel (x, y) from the top, blue-green-red-alpha.
    const uint8_t* Pixel(int32_t x, int32_t y) const { return canvas->PixelAddress(x, y); }
};

// Cairo's side: an image surface of the same size, started and drawn the same way.
struct CairoSide {
    int32_t side;
    cairo_surface_t* surface;
    cairo_t* cr;
    explicit CairoSide(int32_t side_)
        : side(side_), surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side_, side_)),
          cr(cairo_create(surface)) {
        // Ours measures a pixel's distance from its top-left corner, cairo covers the pixel's square
        // around its centre: cairo's drawing moves by half a pixel so both place the lines alike.
        cairo_translate(cr, 0.5, 0.5);
        cairo_set_line_width(cr, kLineWidth);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_source_rgb(cr, kRed / 255.0, kGreen / 255.0, kBlue / 255.0);
    }
    ~CairoSide() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoSide(const CairoSide&) = delete;
    CairoSide& operator=(const CairoSide&) = delete;
    void Run(const std::vector<Triangle>& scene) {
        cairo_surface_flush(surface);
        std::memset(cairo_image_surface_get_data(surface), 0xFF,
                    static_cast<size_t>(cairo_image_surface_get_stride(surface)) * static_cast<size_t>(side));
        cairo_surface_mark_dirty(surface);
        for (const Triangle& t : scene) {
            cairo_move_to(cr, t.x[0], t.y[0]);
            cairo_line_to(cr, t.x[1], t.y[1]);
            cairo_line_to(cr, t.x[2], t.y[2]);
            cairo_close_path(cr);
        }
        cairo_stroke(cr);
        cairo_surface_flush(surface);
    }
    const uint8_t* Pixel(int32_t x, int32_t y) const {
        return cairo_image_surface_get_data(surface) +
               static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface) + x * 4;
    }
};

}  // namespace aa_edges
