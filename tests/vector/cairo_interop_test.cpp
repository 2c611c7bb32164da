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

// Draws the same scenes through our brushes and through cairo and compares the pixels. A scene is
// a list of ScenePath records; BuildPaint turns it into brush units and CairoScene into cairo
// calls, so both sides start from the same numbers. Edges may differ in anti-aliasing, so a mask
// made by stroking the outlines exempts pixels near them from the strict comparison, while an
// average over the whole canvas still covers them. The first test draws one mixed scene and saves
// images; the second draws small scenes by kind and also checks chosen pixels.
constexpr int32_t kWidth = 640, kHeight = 480;

// The end point comes first and the control point second; cx and cy count only for 'Q' and are 0
// otherwise. Both drawing sides emit the control point before the end point, so take care with the
// order when adding curves.
struct Command {
    char op;  // 'M', 'L', 'Q'
    double x, y, cx, cy;
};

enum FillKind { kNoFill, kSolid, kLinear, kRadial };

// Scene rows fill this by position, so a new field belongs at the end with a default; one put in
// the middle would shift the values of the existing rows.
struct ScenePath {
    std::vector<std::vector<Command>> contours;  // each closed when the path is filled or closed
    bool closed;
    double hard, soft;  // line_hard_width and line_soft_width; hard 0 and soft 0: no line
    uint32_t line;      // 0xRRGGBB
    FillKind fill;
    uint32_t fillColor, fillColor2;
    double alpha;       // 0..1, both line and fill
    bool square = false;  // square joins and caps instead of round ones
    double angle = 90;    // of a linear gradient
};

// The factor k is the tangent of 22.5 degrees, which puts a control point where the tangents of
// two neighbouring arc ends meet, so the arcs join smoothly. For the box 30, 250 to 190, 350 the
// centre is (110, 300) and the radii are 80 and 50; the first arc runs from (110, 250) to about
// (166.6, 264.6) with its control point at (143.1, 250). The last arc ends on the starting point.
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

// The first point becomes the move and the others become lines. The edge back to the start is not
// stored; it comes from the closed flag of the path.
std::vector<Command> Polygon(std::initializer_list<std::pair<double, double>> points) {
    std::vector<Command> c;
    for (auto [x, y] : points)
        c.push_back({c.empty() ? 'M' : 'L', x, y, 0, 0});
    return c;
}

// Covers lines, curves, holes, half alpha and gradients in separate areas of one canvas. Line rows
// are 24 pixels apart, from y = 44 for width 1 to y = 212 for width 8, and curves of even width
// are drawn at half alpha.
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
    // The strip lies only partly inside the arrow shape. At y = 100 the arrow covers x from 560 to
    // 620, so the strip from 520 to 540 is inside one contour and gets painted; at y = 60 it is
    // inside both and stays empty.
    scene.push_back({{Polygon({{490, 30}, {620, 100}, {500, 170}, {560, 100}}), Polygon({{520, 60}, {540, 60}, {540, 140}, {520, 140}})},
                     true, 0, 0, 0, kSolid, 0xC02060, 0, 0.5});
    // Ellipses, plain and with gradients.
    scene.push_back({{Ellipse(30, 250, 190, 350)}, true, 3, 1, 0x101010, kSolid, 0xE0C020, 0, 1});
    // Gradient rows of this scene keep the default angle of 90, because CairoScene without placed
    // gradients runs a linear one straight from top to bottom.
    scene.push_back({{Ellipse(210, 240, 330, 460)}, true, 0, 0, 0, kLinear, 0xFF0000, 0x0000FF, 1});
    scene.push_back({{Ellipse(350, 220, 630, 470)}, true, 1.5, 1, 0x000000, kRadial, 0xFFFFFF, 0x208020, 1});
    scene.push_back({{Polygon({{40, 380}, {190, 370}, {180, 470}, {30, 460}})}, true, 0, 0, 0, kLinear, 0x00FF00, 0xFF00FF, 0.5});
    return scene;
}

// Our painting of the scene: one brush per path. The gradients of the brushes, or null, are listed
// by path in gradients when given.
CPaint* BuildPaint(const std::vector<ScenePath>& scene, std::vector<const CGradient*>* gradients = nullptr) {
    // The caller takes over the returned paint; both tests put it into a Held at once.
    auto* paint = new CPaint(1);
    bool first = true;
    for (const ScenePath& p : scene) {
        // The first path takes the brush the paint already offers, and later paths add one each,
        // so brushes follow the order of the scene.
        CBrush* brush = first ? paint->GetCurrentBrush() : paint->NewBrush(false, false, false);
        first = false;
        // The same condition as in CairoScene and the masks; if one changes, the others must
        // follow or a line appears on one side only.
        bool line = p.hard > 0 || p.soft > 0;
        brush->SetLineWidth(p.hard, p.soft);
        brush->SetLineColor((p.line >> 16) & 255, (p.line >> 8) & 255, p.line & 255);
        brush->SetBoolean(kBrushLine, line);
        brush->SetBoolean(kBrushLineRounded, !p.square);
        // Scene alpha runs from 0 to 1, the brush takes percent: 0.5 becomes 50.
        brush->SetLineAlpha(p.alpha * 100);
        brush->SetFillAlpha(p.alpha * 100);
        if (p.fill == kSolid) {
            brush->SetFillColor((p.fillColor >> 16) & 255, (p.fillColor >> 8) & 255, p.fillColor & 255);
        } else if (p.fill == kLinear || p.fill == kRadial) {
            auto* g = new CGradient(true);
            SetText(g, "mode", p.fill == kLinear ? "linear" : "radial");
            SetNumber(g, "angle", p.angle);
            // Swaps red and blue, because the stops take red in the low byte: 0xFF8000 becomes
            // 0x0080FF.
            auto packed = [](uint32_t rgb) { return ((rgb >> 16) & 255) | (rgb & 0xFF00) | ((rgb & 255) << 16); };
            g->SetStopColor(0, packed(p.fillColor));
            g->SetStopColor(1, packed(p.fillColor2));
            brush->SetFillGradient(g);
            // The plain fill is switched off here as for an unfilled path; the colour comes from
            // the gradient alone.
            brush->SetBoolean(kBrushFill, false);
            if (gradients != nullptr)
                gradients->push_back(g);
        } else {
            brush->SetBoolean(kBrushFill, false);
        }
        // Keeps one entry per path, so that CairoScene can look a gradient up by path index. A
        // gradient path has just pushed its own entry, which makes the size index + 1, and no null
        // is added. The index is the distance of p from the first element, so p must stay a
        // reference into the vector.
        if (gradients != nullptr && gradients->size() < size_t(&p - scene.data()) + 1)
            gradients->push_back(nullptr);
        for (size_t c = 0; c < p.contours.size(); ++c) {
            for (const Command& cmd : p.contours[c]) {
                // A curve takes two pairs of units, first 6 with the control point, then 5 with
                // the end point. Moves and lines both use the pair with 5 alone.
                if (cmd.op == 'Q') {
                    brush->AddUnit(NewBrushStrokeUnit(6), -1, 0);
                    brush->AddUnit(NewVector2DUnit(cmd.cx, cmd.cy), -1, 0);
                }
                brush->AddUnit(NewBrushStrokeUnit(5), -1, 0);
                brush->AddUnit(NewVector2DUnit(cmd.x, cmd.y), -1, 0);
            }
            bool last = c + 1 == p.contours.size();
            // An open contour ends with 7 and a closed one with 8, except that the last contour of
            // a filled path ends with 10. A polygon with a hole thus ends its outer contour with 8
            // and the hole with 10, so the fill covers both contours together.
            int32_t end = !p.closed ? 7 : last && p.fill != kNoFill ? 10 : 8;
            brush->AddUnit(NewBrushStrokeUnit(end), -1, 0);
        }
    }
    return paint;
}

// Leaves the path current in cr for the caller to fill or stroke, replacing what was there. A
// contour has to begin with 'M', since a leading 'Q' would take its start from (0, 0).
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
            // The cubic form needs the curve's start point, so the last end point is kept. For x
            // going from 170 to 230.5 with control 200.2, the cubic controls lie at about 190.1
            // and 210.3.
            px = c.x, py = c.y;
        }
        // Filling closes contours by itself, but a stroke needs the explicit close to draw the
        // last edge and join it to the first.
        if (p.closed)
            cairo_close_path(cr);
    }
}

// Control points are included, so the box surely holds the curve but may be larger than it. With
// no commands the limits keep their start values and left stays greater than right.
void Bounds(const ScenePath& p, double& l, double& t, double& r, double& b) {
    l = t = 1e9, r = b = -1e9;
    for (const auto& contour : p.contours)
        for (const Command& c : contour) {
            l = std::min(l, c.x), r = std::max(r, c.x), t = std::min(t, c.y), b = std::max(b, c.y);
            if (c.op == 'Q')
                l = std::min(l, c.cx), r = std::max(r, c.cx), t = std::min(t, c.cy), b = std::max(b, c.cy);
        }
}

// Splits 0xRRGGBB into the 0 to 1 channels cairo expects; alpha is passed separately and not
// multiplied in.
void SetRgb(cairo_t* cr, uint32_t rgb, double alpha) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha);
}

// Cairo's pattern for our gradient as it was placed: t = ax (x - ox) + ay (y - oy) for a linear one,
// the distance of ((x - ox) ax, (y - oy) ay) from the origin for a radial one.
cairo_pattern_t* PatternOf(const CGradient& g) {
    // The second point is chosen so that t reaches 1 there. With ax = 0 and ay = 0.01, n is 0.0001
    // and the end lies 100 pixels below the origin, where 0.01 times 100 is 1. At least one of ax
    // and ay must differ from 0.
    if (g.modeCode == 0) {
        double ax = g.ax, ay = g.ay, n = ax * ax + ay * ay;
        return cairo_pattern_create_linear(g.ox, g.oy, g.ox + ax / n, g.oy + ay / n);
    }
    // A unit circle is stretched by the pattern matrix, which maps drawing coordinates to pattern
    // coordinates. Cairo applies the later translate first, so a point is moved by the origin and
    // then scaled, as the formula above asks.
    cairo_pattern_t* pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, g.ax, g.ay);
    cairo_matrix_translate(&m, -g.ox, -g.oy);
    cairo_pattern_set_matrix(pattern, &m);
    // No colour stops are set yet; the caller adds them and destroys the pattern.
    return pattern;
}

// Our line fades from its hard half width out over the soft width; cairo's line is as wide as ours
// at softShare of the way out.
void CairoScene(cairo_surface_t* surface, const std::vector<ScenePath>& scene, double softShare = 0.35,
                const std::vector<const CGradient*>* gradients = nullptr) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Our sample point is the pixel's corner, cairo's its centre.
    cairo_translate(cr, 0.5, 0.5);
    // Matches the holes and overlaps in the scenes, which depend on even-odd filling; cairo's
    // default winding rule could paint them solid.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Paths are painted in scene order, fill before line, so a line covers the edge of its own
    // fill.
    for (const ScenePath& p : scene) {
        // The placed gradient is found by position, so the list must have one entry per path, null
        // where there is none.
        const CGradient* placed = gradients != nullptr ? (*gradients)[size_t(&p - scene.data())] : nullptr;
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
                if (placed != nullptr) {
                    pattern = PatternOf(*placed);
                } else if (p.fill == kLinear) {
                    // Used only without placed gradients. It runs from the top to the bottom of
                    // the box and ignores the path's angle, so it fits 90 degrees alone.
                    pattern = cairo_pattern_create_linear(0, t, 0, b);
                } else {
                    pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
                    cairo_matrix_t m;
                    // Maps the box to the range -1 to 1 on both axes. A box from x = 350 to 630
                    // has its centre at 490 and scale 1/140, so the right edge lands on 1 and the
                    // gradient ends at the outline.
                    cairo_matrix_init_scale(&m, 2 / (r - l), 2 / (b - t));
                    cairo_matrix_translate(&m, -(l + r) / 2, -(t + b) / 2);
                    cairo_pattern_set_matrix(pattern, &m);
                }
                // Alpha goes into both stops, because a pattern source carries no alpha of its own
                // during the fill.
                auto stop = [&](double at, uint32_t rgb) {
                    cairo_pattern_add_color_stop_rgba(pattern, at, ((rgb >> 16) & 255) / 255.0,
                                                      ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, p.alpha);
                };
                stop(0, p.fillColor);
                stop(1, p.fillColor2);
                // Keeps the end colours beyond the stops. The corners of a box under a radial
                // gradient are at distance 1.41, past the last stop at 1, and take the second
                // colour.
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
                cairo_set_source(cr, pattern);
                cairo_fill(cr);
                // The context holds its own reference to the source, so this one can be given up.
                cairo_pattern_destroy(pattern);
            }
        }
        if (p.hard > 0 || p.soft > 0) {
            CairoPath(cr, p);
            // The hard width counts as at least 0.5. A line with hard 2 and soft 1 becomes 2 * (1
            // + 0.35) = 2.7 pixels wide at the default share, and 3 at a share of 0.5.
            double halfHard = std::max(p.hard, 0.5) / 2;
            cairo_set_line_width(cr, 2 * (halfHard + p.soft * softShare));
            cairo_set_line_join(cr, p.square ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
            cairo_set_line_cap(cr, p.square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND);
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
        // Adds 3 pixels on both sides of the line, or of the bare outline for a fill without one.
        // The 0.35 above repeats CairoScene's default softShare, so the two must change together.
        // The line's own pixels are in the band too, which leaves fill interiors and background to
        // the strict check.
        cairo_set_line_width(cr, line + 6);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    return mask;
}

// Creating a folder that already exists is no error, so repeated runs reuse it and overwrite the
// images.
std::string OutputFolder() {
    std::string folder = VORP_BINARY_DIR "/vector_cairo";
    std::filesystem::create_directories(folder);
    return folder;
}

// Passes only if identify exits with success and prints exactly the canvas size. Its output goes
// to a text file beside the image, error messages included, and stays there after a failure.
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
    // Size and format are set before the pixels are allocated, and the canvas starts white because
    // cairo's side does too; half-alpha colours depend on what lies below.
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
    // Cairo asks for a flush before its pixel memory is touched directly, and for the mark_dirty
    // calls below after it was written.
    cairo_surface_flush(ourImage);
    cairo_surface_flush(difference);
    // Three surfaces share format and width and so one stride; the mask has one byte per pixel and
    // needs its own.
    const int32_t stride = cairo_image_surface_get_stride(theirs), bandStride = cairo_image_surface_get_stride(band);
    unsigned char* theirPixels = cairo_image_surface_get_data(theirs);
    unsigned char* ourPixels = cairo_image_surface_get_data(ourImage);
    unsigned char* diffPixels = cairo_image_surface_get_data(difference);
    unsigned char* bandPixels = cairo_image_surface_get_data(band);
    double total = 0;
    int32_t outside = 0, firstX = -1, firstY = -1;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // PixelAt picks the pixel and ReadPixel then loads its channels into red, green and
            // blue, so the order of the two calls matters.
            ours->PixelAt(x, y);
            ours->ReadPixel();
            uint32_t word;
            // An RGB24 pixel is a 32-bit word in the machine's byte order, so it is copied whole
            // and split by shifts instead of being read byte by byte.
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
            // Differences are enlarged eight times and shown as grey: 8 levels become 64, and 32
            // or more become white.
            uint32_t diffWord = uint32_t(std::min(255, worst * 8)) * 0x010101u;
            std::memcpy(diffPixels + y * stride + x * 4, &diffWord, 4);
            // Only pixels the mask left at zero count, so a pixel that is even faintly inside the
            // band is exempt. The first offender is kept for the failure message.
            if (worst > 8 && bandPixels[y * bandStride + x] == 0) {
                if (outside++ == 0)
                    firstX = x, firstY = y;
            }
        }
    cairo_surface_mark_dirty(ourImage);
    cairo_surface_mark_dirty(difference);
    // Averages over 640 * 480 * 3 = 921600 channel values, edge pixels included.
    double mean = total / (double(kWidth) * kHeight * 3);
    std::string folder = OutputFolder();
    // The images are written before the limits are checked, so they can be looked at when the
    // comparison fails.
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

// ---- one kind of drawing per scene ----

struct Probe {
    const char* name;
    int32_t x, y;
};

// Probes are checked whether or not they lie in the edge band, which pins single edge pixels that
// the band would let pass.
struct KindScene {
    const char* name;
    std::vector<ScenePath> paths;
    std::vector<Probe> probes;  // pixels that must match cairo's within the limit
};

constexpr int32_t kSceneWidth = 200, kSceneHeight = 150;

// Hard and soft width 0 mean no line, so the edge under test is that of the fill alone.
ScenePath Filled(std::vector<std::vector<Command>> contours, uint32_t colour, double alpha = 1) {
    return {std::move(contours), true, 0, 0, 0, kSolid, colour, 0, alpha};
}

// The soft width is fixed at 1 and there is no fill, so the whole picture comes from the line.
ScenePath Stroked(std::vector<Command> points, bool closed, double hard, uint32_t colour, bool square,
                  double alpha = 1) {
    ScenePath p{{std::move(points)}, closed, hard, 1, colour, kNoFill, 0, 0, alpha};
    p.square = square;
    return p;
}

// Opaque and without a line. The angle matters for linear gradients; radial scenes pass 90, the
// default.
ScenePath Gradient(std::vector<Command> outline, FillKind kind, double angle, uint32_t from, uint32_t to) {
    ScenePath p{{std::move(outline)}, true, 0, 0, 0, kind, from, to, 1};
    p.angle = angle;
    return p;
}

std::vector<KindScene> KindScenes() {
    std::vector<KindScene> scenes;
    // The probes surround the edge at x = 50.5. With the half-pixel shift it falls on 51 in cairo,
    // a pixel border, so pixel 50 is fully painted and pixel 51 stays white.
    scenes.push_back({"polygons",
                      {Filled({Polygon({{10, 10}, {50.5, 10}, {50.5, 60}, {10, 60}})}, 0x2040A0),
                       Filled({Polygon({{70.25, 12.75}, {190, 4.5}, {150.6, 70.3}})}, 0xB03020),
                       Filled({Polygon({{20, 80}, {120, 72.3}, {110.7, 140.2}, {14.4, 130.6}})}, 0x30A040, 0.5),
                       Filled({Polygon({{160, 80}, {190, 110}, {160, 140}, {130, 110}})}, 0x202020)},
                      {{"50.5 edge, pixel 49", 49, 30}, {"50.5 edge, pixel 50", 50, 30}, {"50.5 edge, pixel 51", 51, 30}}});
    scenes.push_back({"curves",
                      {Filled({Ellipse(10, 10, 110, 90)}, 0xE0C020),
                       Filled({{{'M', 120, 20, 0, 0}, {'Q', 190, 60, 200, 10}, {'Q', 150, 140, 180, 140}, {'L', 120, 140, 0, 0}}},
                              0x8020A0),
                       Filled({Ellipse(20, 100, 100, 145)}, 0x2080C0, 0.5)},
                      {}});
    scenes.push_back({"round joins and caps",
                      {Stroked(Polygon({{10, 20}, {60, 40}, {20, 70}, {90, 80}}), false, 2, 0x101060, false),
                       Stroked(Polygon({{110, 15}, {190, 25}, {150, 70}}), true, 5, 0x601010, false),
                       Stroked({{'M', 10, 100, 0, 0}, {'Q', 100, 140, 60, 90}, {'Q', 190, 80, 150, 140}}, false, 3, 0x106010, false, 0.5),
                       Stroked(Polygon({{170, 90}, {190, 130}}), false, 8, 0x404040, false)},
                      {}});
    // The small square's line is 2 * (1 + 0.5) = 3 pixels wide, so with the half-pixel shift it
    // covers pixels 19 to 21 and 31 to 33 on both axes. The probes at the outer corners, such as
    // (19, 19), are painted fully by a mitre join and would be lighter with a round one.
    scenes.push_back({"mitre joins and square caps",
                      {Stroked(Polygon({{20, 20}, {32, 20}, {32, 32}, {20, 32}}), true, 2, 0x101010, true),
                       Stroked(Polygon({{60, 20}, {60, 60}, {110, 60}}), false, 4, 0x602010, true),
                       Stroked(Polygon({{10, 130}, {60, 90}, {120, 120}, {180, 80}}), false, 3, 0x102060, true),
                       Stroked(Polygon({{130, 15}, {185, 15}, {185, 60}, {130, 60}}), true, 6, 0x206020, true, 0.5)},
                      {{"square's outer corner", 19, 19}, {"square's corner", 20, 20}, {"square's inner corner", 21, 21},
                       {"square's outer corner", 33, 33}, {"square's outer corner", 33, 19}, {"square's outer corner", 19, 33}}});
    for (double angle : {0.0, 45.0, 90.0}) {
        static const char* names[] = {"linear gradient at 0 degrees", "linear gradient at 45 degrees",
                                      "linear gradient at 90 degrees"};
        // Names are picked by comparing with 0 and 45, and other angles get the third name, so a
        // new angle needs its own entry.
        scenes.push_back({names[angle == 0 ? 0 : angle == 45 ? 1 : 2],
                          {Gradient(Polygon({{10, 10}, {130, 10}, {130, 130}, {10, 130}}), kLinear, angle, 0xFF0000, 0x0000FF),
                           Gradient(Ellipse(140, 20, 195, 140), kLinear, angle, 0x000000, 0xFFFFFF)},
                          {}});
    }
    // Both shapes are taller than wide, so the gradient must scale by a different factor on each
    // axis, and the box has corners beyond the last stop.
    scenes.push_back({"radial gradients",
                      {Gradient(Ellipse(10, 10, 130, 140), kRadial, 90, 0xFFFFFF, 0x208020),
                       Gradient(Polygon({{140, 10}, {195, 10}, {195, 140}, {140, 140}}), kRadial, 90, 0xFF8000, 0x000080)},
                      {}});
    // The arrow's probes lie on rows that meet corners exactly: row 15 runs along the top edge of
    // the shaft, and row 34 passes through both the tip at (110, 34) and the notch at (25, 34). At
    // row 15 the head reaches from x = 60 to about 78, so all three head probes should be painted.
    scenes.push_back({"concave outlines",
                      {Filled({Polygon({{10, 15}, {60, 15}, {60, 4}, {110, 34}, {60, 64}, {60, 53}, {10, 53}, {25, 34}})}, 0x2060C0),
                       Filled({Polygon({{120, 10}, {190, 10}, {190, 140}, {170, 140}, {170, 40}, {140, 40}, {140, 140}, {120, 140}})},
                              0xA04020),
                       Filled({Polygon({{10, 80}, {100, 80}, {100, 140}, {80, 100}, {70, 140}, {50, 100}, {40, 140}, {10, 140}})},
                              0x40A060)},
                      {{"arrow's head row, shaft side", 61, 15}, {"arrow's head row", 70, 15}, {"arrow's head row", 75, 15},
                       {"arrow's notch row", 40, 34}, {"arrow's notch row", 100, 34}}});
    // The star is one contour crossing itself, whose middle is enclosed twice and stays empty. The
    // two ellipses likewise leave their overlap unpainted.
    scenes.push_back({"even-odd fills",
                      {Filled({Polygon({{60, 5}, {95, 120}, {5, 45}, {115, 45}, {25, 120}})}, 0xC02060),
                       Filled({Polygon({{125, 10}, {195, 10}, {195, 80}, {125, 80}}), Polygon({{140, 25}, {180, 25}, {180, 65}, {140, 65}})},
                              0x206080),
                       Filled({Ellipse(120, 90, 180, 145), Ellipse(150, 95, 198, 140)}, 0x806020)},
                      {}});
    return scenes;
}

// The pixels within about one pixel of an edge of the scene: of a fill's outline and of both sides of
// a line.
cairo_surface_t* EdgeBand(const std::vector<ScenePath>& scene, double softShare) {
    cairo_surface_t* band = cairo_image_surface_create(CAIRO_FORMAT_A8, kSceneWidth, kSceneHeight);
    cairo_t* cr = cairo_create(band);
    for (const ScenePath& p : scene) {
        // Each path gets a mask of its own, because the clearing below would otherwise wipe bands
        // of earlier paths where lines overlap.
        cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_A8, kSceneWidth, kSceneHeight);
        cairo_t* c1 = cairo_create(one);
        cairo_translate(c1, 0.5, 0.5);
        cairo_set_line_join(c1, p.square ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(c1, p.square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND);
        CairoPath(c1, p);
        if (p.fill != kNoFill) {
            cairo_set_line_width(c1, 2);
            cairo_stroke_preserve(c1);
        }
        if (p.hard > 0 || p.soft > 0) {
            double width = 2 * (std::max(p.hard, 0.5) / 2 + p.soft * softShare);
            cairo_set_line_width(c1, width + 2);
            cairo_stroke_preserve(c1);
            // Removes the middle of a wide line, leaving about one pixel on both sides of its
            // edges. With hard 8 the line is 9 wide: a stroke of 11 minus one of 7 leaves the ring
            // from 3.5 to 5.5 around the edge at 4.5. A line up to 2 wide has no middle to check
            // and stays wholly in the band.
            if (width > 2) {
                cairo_set_operator(c1, CAIRO_OPERATOR_CLEAR);
                cairo_set_line_width(c1, width - 2);
                cairo_stroke_preserve(c1);
            }
        }
        cairo_destroy(c1);
        cairo_set_source_surface(cr, one, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(one);
    }
    cairo_destroy(cr);
    cairo_surface_flush(band);
    return band;
}

TEST_F(Vector, InteropCairoDrawsEachKindOfScene) {
    // Passed to both CairoScene and EdgeBand, so the mask follows the lines cairo really draws.
    constexpr double kSoftShare = 0.5;
    for (const KindScene& k : KindScenes()) {
        // Holds plain pointers to the gradients given to the brushes, used while the paint is
        // still held.
        std::vector<const CGradient*> gradients;
        Held<CPaint> paint(BuildPaint(k.paths, &gradients));
        Held<CBitmap> canvas(new CBitmap(1));
        CBitmapData* ours = canvas->GetBitmapData();
        ours->SetSize(kSceneWidth, kSceneHeight, kPixelBgr);
        ours->AllocatePixels();
        ours->SetColor(255, 255, 255, 255);
        ours->FillRect(CRect{0, 0, kSceneWidth, kSceneHeight});
        // Has to come before CairoScene, which reads the gradient's origin and axes as they were
        // placed by this drawing.
        ASSERT_TRUE(paint->DrawIntoCanvas(canvas.get(), nullptr, 0, 0, 0)) << k.name;
        cairo_surface_t* theirs = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSceneWidth, kSceneHeight);
        CairoScene(theirs, k.paths, kSoftShare, &gradients);
        cairo_surface_flush(theirs);
        cairo_surface_t* band = EdgeBand(k.paths, kSoftShare);
        const int32_t stride = cairo_image_surface_get_stride(theirs), bandStride = cairo_image_surface_get_stride(band);
        const unsigned char* theirPixels = cairo_image_surface_get_data(theirs);
        const unsigned char* bandPixels = cairo_image_surface_get_data(band);
        // Gives the largest channel difference, for the limits, and the sum of the three squared
        // differences, for the PSNR. The scan and the probes both use it, so they judge a pixel
        // alike.
        auto worstAt = [&](int32_t x, int32_t y) {
            ours->PixelAt(x, y);
            ours->ReadPixel();
            uint32_t word;
            std::memcpy(&word, theirPixels + y * stride + x * 4, 4);
            const int ref[3] = {int((word >> 16) & 255), int((word >> 8) & 255), int(word & 255)};
            const int got[3] = {ours->red, ours->green, ours->blue};
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(ref[c] - got[c]));
            return std::make_pair(worst, (ref[0] - got[0]) * (ref[0] - got[0]) + (ref[1] - got[1]) * (ref[1] - got[1]) +
                                             (ref[2] - got[2]) * (ref[2] - got[2]));
        };
        double squares = 0;
        int32_t off = 0, firstX = -1, firstY = -1;
        for (int32_t y = 0; y < kSceneHeight; ++y)
            for (int32_t x = 0; x < kSceneWidth; ++x) {
                auto [worst, square] = worstAt(x, y);
                squares += square;
                // The counter moves only when the first two conditions hold, and the coordinates
                // are stored at the first such pixel alone.
                if (worst > 32 && bandPixels[y * bandStride + x] == 0 && off++ == 0)
                    firstX = x, firstY = y;
            }
        double mse = squares / (double(kSceneWidth) * kSceneHeight * 3);
        // The limit of 28 dB below allows a mean squared error of about 103, or some 10 levels per
        // channel. Identical pictures would divide by zero, so they count as 99.
        double psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
        EXPECT_GE(psnr, 28) << k.name;
        EXPECT_EQ(off, 0) << k.name << ": first more than 32 levels off at " << firstX << "," << firstY;
        for (const Probe& p : k.probes)
            EXPECT_LE(worstAt(p.x, p.y).first, 32) << k.name << ", " << p.name << " at " << p.x << "," << p.y;
        std::printf("%-30s PSNR %.1f dB\n", k.name, psnr);
        cairo_surface_destroy(theirs);
        cairo_surface_destroy(band);
    }
}

}  // namespace
