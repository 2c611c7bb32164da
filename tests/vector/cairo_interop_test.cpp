// Our drawing walk against cairo on one fixture scene: the same paths drawn by both into 640 x 480
// white canvases, compared pixel by pixel. Both images and their difference are kept as PNG files
// (written through cairo) in the build tree, and identify (ImageMagick) must read them back.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "raster/image/bitmap.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/gradient.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"
#include "vector/vector_test_support.h"

namespace {

using namespace vector_test;

constexpr int32_t kWidth = 640, kHeight = 480;

struct Command {
    char op;  // 'M', 'L', 'Q'
    double x, y, cx, cy;
};

enum FillKind { kNoFill, kSolid, kLinear, kRadial };

struct ScenePath {
    std::vector<std::vector<Command>> contours;  // each closed when the path is filled or closed
    bool closed;
    double hard, soft;  // line_hard_width and line_soft_width; hard 0 and soft 0: no line
    uint32_t line;      // 0xRRGGBB
    FillKind fill;
    uint32_t fillColor, fillColor2;
    double alpha;       // 0..1, both line and fill
};

std::vector<Command> Ellipse(double x1, double y1, double x2, double y2) {
    // The same eight quadratic arcs as the shape generator's circle.
    double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    double k = 1.41421356237 - 1, kx = rx * k, ky = ry * k, dx = rx / 1.41421356237, dy = ry / 1.41421356237;
    return {{'M', cx, y1, 0, 0},
            {'Q', cx + dx, cy - dy, cx + kx, y1},
            {'Q', x2, cy, x2, cy - ky},
            {'Q', cx + dx, cy + dy, x2, cy + ky},
            {'Q', cx, y2, cx + kx, y2},
            {'Q', cx - dx, cy + dy, cx - kx, y2},
            {'Q', x1, cy, x1, cy + ky},
            {'Q', cx - dx, cy - dy, x1, cy - ky},
            {'Q', cx, y1, cx - kx, y1}};
}

std::vector<Command> Polygon(std::initializer_list<std::pair<double, double>> points) {
    std::vector<Command> c;
    for (auto [x, y] : points)
        c.push_back({c.empty() ? 'M' : 'L', x, y, 0, 0});
    return c;
}

std::vector<ScenePath> Scene() {
    std::vector<ScenePath> scene;
    // Round-capped polylines and quadratic curves of widths 1 to 8.
    for (int32_t w = 1; w <= 8; ++w) {
        double y = 20 + w * 24;
        scene.push_back({{Polygon({{20.3, y}, {90.7, y + 9.2}, {150.1, y - 4.4}})}, false, double(w), 1, 0x203080,
                         kNoFill, 0, 0, 1});
        scene.push_back({{{{'M', 170, y, 0, 0}, {'Q', 230.5, y + 18, 200.2, y - 14}, {'Q', 300.4, y - 6, 260, y + 10}}},
                         false, double(w), 1, 0x802010, kNoFill, 0, 0, w % 2 ? 1 : 0.5});
    }
    // Even-odd polygons with holes.
    scene.push_back({{Polygon({{330, 30}, {470, 40}, {450, 170}, {340, 150}}), Polygon({{370, 70}, {430, 75}, {420, 130}, {365, 120}})},
                     true, 2, 1, 0x000000, kSolid, 0x30A040, 0, 1});
    scene.push_back({{Polygon({{490, 30}, {620, 100}, {500, 170}, {560, 100}}), Polygon({{520, 60}, {540, 60}, {540, 140}, {520, 140}})},
                     true, 0, 0, 0, kSolid, 0xC02060, 0, 0.5});
    // Ellipses, plain and with gradients.
    scene.push_back({{Ellipse(30, 250, 190, 350)}, true, 3, 1, 0x101010, kSolid, 0xE0C020, 0, 1});
    scene.push_back({{Ellipse(210, 240, 330, 460)}, true, 0, 0, 0, kLinear, 0xFF0000, 0x0000FF, 1});
    scene.push_back({{Ellipse(350, 220, 630, 470)}, true, 1.5, 1, 0x000000, kRadial, 0xFFFFFF, 0x208020, 1});
    scene.push_back({{Polygon({{40, 380}, {190, 370}, {180, 470}, {30, 460}})}, true, 0, 0, 0, kLinear, 0x00FF00, 0xFF00FF, 0.5});
    return scene;
}

// Our painting of the scene: one brush per path.
CPaint* BuildPaint(const std::vector<ScenePath>& scene) {
    auto* paint = new CPaint(1);
    bool first = true;
    for (const ScenePath& p : scene) {
        CBrush* brush = first ? paint->GetCurrentBrush() : paint->NewBrush(false, false, false);
        first = false;
        bool line = p.hard > 0 || p.soft > 0;
        brush->SetLineWidth(p.hard, p.soft);
        brush->SetLineColor((p.line >> 16) & 255, (p.line >> 8) & 255, p.line & 255);
        brush->SetBoolean(kBrushLine, line);
        brush->SetLineAlpha(p.alpha * 100);
        brush->SetFillAlpha(p.alpha * 100);
        if (p.fill == kSolid) {
            brush->SetFillColor((p.fillColor >> 16) & 255, (p.fillColor >> 8) & 255, p.fillColor & 255);
        } else if (p.fill == kLinear || p.fill == kRadial) {
            auto* g = new CGradient(true);
            SetText(g, "mode", p.fill == kLinear ? "linear" : "radial");
            auto packed = [](uint32_t rgb) { return ((rgb >> 16) & 255) | (rgb & 0xFF00) | ((rgb & 255) << 16); };
            g->SetStopColor(0, packed(p.fillColor));
            g->SetStopColor(1, packed(p.fillColor2));
            brush->SetFillGradient(g);
            brush->SetBoolean(kBrushFill, false);
        } else {
            brush->SetBoolean(kBrushFill, false);
        }
        for (size_t c = 0; c < p.contours.size(); ++c) {
            for (const Command& cmd : p.contours[c]) {
                if (cmd.op == 'Q') {
                    brush->AddUnit(NewBrushStrokeUnit(6), -1, 0);
                    brush->AddUnit(NewVector2DUnit(cmd.cx, cmd.cy), -1, 0);
                }
                brush->AddUnit(NewBrushStrokeUnit(5), -1, 0);
                brush->AddUnit(NewVector2DUnit(cmd.x, cmd.y), -1, 0);
            }
            bool last = c + 1 == p.contours.size();
            int32_t end = !p.closed ? 7 : last && p.fill != kNoFill ? 10 : 8;
            brush->AddUnit(NewBrushStrokeUnit(end), -1, 0);
        }
    }
    return paint;
}

void CairoPath(cairo_t* cr, const ScenePath& p) {
    cairo_new_path(cr);
    for (const auto& contour : p.contours) {
        double px = 0, py = 0;
        for (const Command& c : contour) {
            if (c.op == 'M') {
                cairo_move_to(cr, c.x, c.y);
            } else if (c.op == 'L') {
                cairo_line_to(cr, c.x, c.y);
            } else {
                // A quadratic raised to a cubic.
                cairo_curve_to(cr, px + 2.0 / 3 * (c.cx - px), py + 2.0 / 3 * (c.cy - py), c.x + 2.0 / 3 * (c.cx - c.x),
                               c.y + 2.0 / 3 * (c.cy - c.y), c.x, c.y);
            }
            px = c.x, py = c.y;
        }
        if (p.closed)
            cairo_close_path(cr);
    }
}

void Bounds(const ScenePath& p, double& l, double& t, double& r, double& b) {
    l = t = 1e9, r = b = -1e9;
    for (const auto& contour : p.contours)
        for (const Command& c : contour) {
            l = std::min(l, c.x), r = std::max(r, c.x), t = std::min(t, c.y), b = std::max(b, c.y);
            if (c.op == 'Q')
                l = std::min(l, c.cx), r = std::max(r, c.cx), t = std::min(t, c.cy), b = std::max(b, c.cy);
        }
}

void SetRgb(cairo_t* cr, uint32_t rgb, double alpha) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha);
}

void CairoScene(cairo_surface_t* surface, const std::vector<ScenePath>& scene) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Our sample point is the pixel's corner, cairo's its centre.
    cairo_translate(cr, 0.5, 0.5);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const ScenePath& p : scene) {
        if (p.fill != kNoFill) {
            CairoPath(cr, p);
            if (p.fill == kSolid) {
                SetRgb(cr, p.fillColor, p.alpha);
                cairo_fill(cr);
            } else {
                double l, t, r, b;
                Bounds(p, l, t, r, b);
                // The gradient box is the box of the flattened end points: the curve's own extent.
                cairo_path_extents(cr, &l, &t, &r, &b);
                cairo_pattern_t* pattern;
                if (p.fill == kLinear) {
                    pattern = cairo_pattern_create_linear(0, t, 0, b);
                } else {
                    pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
                    cairo_matrix_t m;
                    cairo_matrix_init_scale(&m, 2 / (r - l), 2 / (b - t));
                    cairo_matrix_translate(&m, -(l + r) / 2, -(t + b) / 2);
                    cairo_pattern_set_matrix(pattern, &m);
                }
                auto stop = [&](double at, uint32_t rgb) {
                    cairo_pattern_add_color_stop_rgba(pattern, at, ((rgb >> 16) & 255) / 255.0,
                                                      ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, p.alpha);
                };
                stop(0, p.fillColor);
                stop(1, p.fillColor2);
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
                cairo_set_source(cr, pattern);
                cairo_fill(cr);
                cairo_pattern_destroy(pattern);
            }
        }
        if (p.hard > 0 || p.soft > 0) {
            CairoPath(cr, p);
            double halfHard = std::max(p.hard, 0.5) / 2, soft = p.soft * 0.7;
            cairo_set_line_width(cr, 2 * (halfHard + soft / 2));
            SetRgb(cr, p.line, p.alpha);
            cairo_stroke(cr);
        }
    }
    cairo_destroy(cr);
}

// The 3-pixel band along every outline, as an A8 mask.
cairo_surface_t* OutlineBand(const std::vector<ScenePath>& scene) {
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight);
    cairo_t* cr = cairo_create(mask);
    cairo_translate(cr, 0.5, 0.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    for (const ScenePath& p : scene) {
        CairoPath(cr, p);
        double line = p.hard > 0 || p.soft > 0 ? 2 * (std::max(p.hard, 0.5) / 2 + p.soft * 0.35) : 0;
        cairo_set_line_width(cr, line + 6);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    return mask;
}

std::string OutputFolder() {
    std::string folder = std::string(VORP_BINARY_DIR) + "/vector_cairo";
    std::filesystem::create_directories(folder);
    return folder;
}

bool IdentifyReads(const std::string& path) {
    std::string command = "identify -format '%w %h' '" + path + "' > '" + path + ".txt' 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    FILE* f = std::fopen((path + ".txt").c_str(), "r");
    if (f == nullptr)
        return false;
    int w = 0, h = 0;
    bool ok = std::fscanf(f, "%d %d", &w, &h) == 2 && w == kWidth && h == kHeight;
    std::fclose(f);
    return ok;
}

TEST_F(Vector, InteropCairoDrawsTheSameScene) {
    std::vector<ScenePath> scene = Scene();
    Held<CPaint> paint(BuildPaint(scene));
    Held<CBitmap> canvas(new CBitmap(1));
    CBitmapData* ours = canvas->GetBitmapData();
    ours->SetSize(kWidth, kHeight, kPixelBgr);
    ours->AllocatePixels();
    ours->SetColor(255, 255, 255, 255);
    ours->FillRect(CRect{0, 0, kWidth, kHeight});
    ASSERT_TRUE(paint->DrawIntoCanvas(canvas.get(), nullptr, 0, 0, 0));

    cairo_surface_t* theirs = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    CairoScene(theirs, scene);
    cairo_surface_flush(theirs);
    cairo_surface_t* band = OutlineBand(scene);
    cairo_surface_t* ourImage = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_surface_t* difference = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_surface_flush(ourImage);
    cairo_surface_flush(difference);
    const int32_t stride = cairo_image_surface_get_stride(theirs), bandStride = cairo_image_surface_get_stride(band);
    unsigned char* theirPixels = cairo_image_surface_get_data(theirs);
    unsigned char* ourPixels = cairo_image_surface_get_data(ourImage);
    unsigned char* diffPixels = cairo_image_surface_get_data(difference);
    unsigned char* bandPixels = cairo_image_surface_get_data(band);
    double total = 0;
    int32_t outside = 0, firstX = -1, firstY = -1;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            ours->PixelAt(x, y);
            ours->ReadPixel();
            uint32_t word;
            std::memcpy(&word, theirPixels + y * stride + x * 4, 4);
            int ref[3] = {int((word >> 16) & 255), int((word >> 8) & 255), int(word & 255)};
            int got[3] = {ours->red, ours->green, ours->blue};
            uint32_t ourWord = (uint32_t(got[0]) << 16) | (uint32_t(got[1]) << 8) | uint32_t(got[2]);
            std::memcpy(ourPixels + y * stride + x * 4, &ourWord, 4);
            int worst = 0;
            for (int k = 0; k < 3; ++k) {
                int d = std::abs(ref[k] - got[k]);
                total += d;
                worst = std::max(worst, d);
            }
            uint32_t diffWord = uint32_t(std::min(255, worst * 8)) * 0x010101u;
            std::memcpy(diffPixels + y * stride + x * 4, &diffWord, 4);
            if (worst > 8 && bandPixels[y * bandStride + x] == 0) {
                if (outside++ == 0)
                    firstX = x, firstY = y;
            }
        }
    cairo_surface_mark_dirty(ourImage);
    cairo_surface_mark_dirty(difference);
    double mean = total / (double(kWidth) * kHeight * 3);
    std::string folder = OutputFolder();
    ASSERT_EQ(cairo_surface_write_to_png(ourImage, (folder + "/ours.png").c_str()), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_write_to_png(theirs, (folder + "/cairo.png").c_str()), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_write_to_png(difference, (folder + "/difference.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(ourImage);
    cairo_surface_destroy(theirs);
    cairo_surface_destroy(difference);
    cairo_surface_destroy(band);
    EXPECT_LT(mean, 1.5);
    EXPECT_EQ(outside, 0) << "first at " << firstX << "," << firstY;
    for (const char* name : {"ours.png", "cairo.png", "difference.png"})
        EXPECT_TRUE(IdentifyReads(folder + "/" + name)) << name;
    std::printf("mean absolute difference per channel %.3f\n", mean);
}

}  // namespace
