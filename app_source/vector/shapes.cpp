// The shape generator: the two corner points of a shape stroke become the outline of the shape.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vector/brush.h"
#include "vector/outline.h"
#include "vector/stroke_stream.h"

namespace {

// Counts of polygon sides, star points and gear teeth stop here (a float counter would stop growing
// at 2^24 and never end the loop).
constexpr float kShapeCountLimit = 10000;
// Grids and checker boards stop at this many lines and cells (an endless drag would never finish).
constexpr double kMaxGridLines = 100000;
constexpr double kMaxCheckerCells = 1000000;

float ShapeCount(double v) {
    float n = static_cast<float>(v);
    if (!(n >= 3))
        n = 3;  // NaN and counts below 3
    return std::min(n, kShapeCountLimit);
}

// The corners of a shape's box: left, top, right and bottom.
struct ShapeBox {
    double L, T, R, B;
};

// A rectangle whose corners each are round (a curve of radius r), square (a point at the corner,
// moved along the side by shifts when given) or cut straight across, from the top left corner on.
void AppendRoundedPath(CPaintCore& core, const ShapeBox& box, double r, const char* c1, const char* c2,
                       const char* c3, const char* c4, const double* shifts) {
    const double L = box.L, T = box.T, R = box.R, B = box.B;
    auto P = [&](double x, double y, int32_t k) { core.PushPoint(x, y, k); };
    double c = r * 0.5707963268;
    auto isRound = [](const char* t) { return std::strcmp(t, "round") == 0; };
    auto isSquare = [](const char* t) { return std::strcmp(t, "square") == 0; };
    P(L + r, T, 5), P(R - r, T, 5);
    if (isRound(c2)) P(R - c, T, 6), P(R, T + c, 6);
    else if (isSquare(c2)) P(shifts ? R + shifts[1] : R, T, 5);
    P(R, T + r, 5), P(R, B - r, 5);
    if (isRound(c4)) P(R, B - c, 6), P(R - c, B, 6);
    else if (isSquare(c4)) P(shifts ? R + shifts[2] : R, B, 5);
    P(R - r, B, 5), P(L + r, B, 5);
    if (isRound(c3)) P(L + c, B, 6), P(L, B - c, 6);
    else if (isSquare(c3)) P(shifts ? L + shifts[3] : L, B, 5);
    P(L, B - r, 5), P(L, T + r, 5);
    if (isRound(c1)) P(L, T + c, 6), P(L + c, T, 6);
    else if (isSquare(c1)) P(shifts ? L + shifts[0] : L, T, 5);
    P(L + r, T, 5);
}

// A polygon, star or gear around the middle of the two points, its first point straight above the
// middle, in single precision as the shapes were always measured.
void AppendRadialShape(CPaintCore& core, CBrush* brush, int32_t kind, double x1, double y1, double x2, double y2) {
    auto P = [&](double x, double y, int32_t k) { core.PushPoint(x, y, k); };
    float cx = float((x1 + x2) / 2), cy = float((y1 + y2) / 2);
    float hx = float((x1 - x2) / 2), hy = float((y1 - y2) / 2);
    auto at = [&](float t, float f) {
        P(double(cx - std::sin(t) * hx * f), double(cy + std::cos(t) * hy * f), 5);
    };
    int32_t countProperty = kind == kStrokePolygon ? kBrushPolygonSides
                          : kind == kStrokeStar    ? kBrushStarPoints
                                                   : kBrushGearTeeth;
    float n = ShapeCount(brush->Number(countProperty));
    float step = float(6.28318530718 / n);
    float angle = step;
    float i = 1.0f;
    if (kind == kStrokePolygon) {
        P(cx, y1, 5);
        for (; n > i; i += 1.0f, angle += step)
            at(angle, 1);
        P(cx, y1, 5);
    } else if (kind == kStrokeStar) {
        float q = float(brush->Number(kBrushStarRadius) / 100);
        P(cx, y1, 5);
        for (; n >= i; i += 1.0f, angle += step) {
            at(angle - step / 2, q);
            at(angle, 1);
        }
    } else {
        float g = float(brush->Number(kBrushGearRadius) / 100), mid = (g + 2) / 3;
        float iw = float(brush->Number(kBrushGearInnerWidth) / 100);
        float mw = float(brush->Number(kBrushGearMiddleWidth) / 100);
        float ow = float(brush->Number(kBrushGearOuterWidth) / 100);
        at(step * mw, mid);
        for (; n >= i; i += 1.0f, angle += step) {
            float t = angle;
            at(t - step * (iw + 0.5f), g);
            at(t - step * (0.5f - iw), g);
            at(t - step * mw, mid);
            at(t - step * ow, 1);
            at(t + step * ow, 1);
            at(t + step * mw, mid);
        }
    }
}

// The lines of a grid from the top left corner: whole increments inside an edge margin, each line
// a separate two-point piece.
void AppendGrid(CPaintCore& core, CBrush* brush, const ShapeBox& box, double x1, double y1, double x2, double y2) {
    const double L = box.L, T = box.T;
    auto P = [&](double x, double y, int32_t k) { core.PushPoint(x, y, k); };
    double hi = std::floor(brush->Number(kBrushGridHorzInc)), vi = std::floor(brush->Number(kBrushGridVertInc));
    // Increments below 1 append nothing.
    if (!(hi >= 1) || !(vi >= 1))
        return;
    double he = std::floor(brush->Number(kBrushGridHorzEdge)), ve = std::floor(brush->Number(kBrushGridVertEdge));
    double W = 2 * he + std::floor((std::fabs(x1 - x2) - 2 * he) / hi) * hi;
    double H = 2 * ve + std::floor((std::fabs(y1 - y2) - 2 * ve) / vi) * vi;
    // The lines lie between the edges, one increment apart. A grid of more lines than any canvas can
    // show is not generated (a negative edge widens the span past the box).
    double rows = std::floor((H - 2 * ve) / vi) + 1, columns = std::floor((W - 2 * he) / hi) + 1;
    if (!(rows == rows) || !(columns == columns) || std::max(rows, 0.0) + std::max(columns, 0.0) > kMaxGridLines)
        return;
    // Each line is placed from the first by a count, so a far-off box cannot stall the step.
    if (brush->Boolean(kBrushGridHorz))
        for (int32_t k = 0; k < static_cast<int32_t>(rows); ++k) {
            const double y = T + ve + k * vi;
            P(L, y, 2), P(L + W, y, 2);
        }
    if (brush->Boolean(kBrushGridVert))
        for (int32_t k = 0; k < static_cast<int32_t>(columns); ++k) {
            const double x = L + he + k * hi;
            P(x, T, 2), P(x, T + H, 2);
        }
}

// Every other cell of a board from the top left corner, each a closed square scaled by the corner
// adjustments blended across the board.
void AppendCheckerBoard(CPaintCore& core, CBrush* brush, const ShapeBox& box, double x1, double y1, double x2,
                        double y2) {
    const double L = box.L, T = box.T;
    auto P = [&](double x, double y, int32_t k) { core.PushPoint(x, y, k); };
    double hi = std::floor(brush->Number(kBrushGridHorzInc)), vi = std::floor(brush->Number(kBrushGridVertInc));
    if (!(hi >= 1) || !(vi >= 1))
        return;
    double W = std::floor(std::fabs(x1 - x2) / hi) * hi - hi;
    double H = std::floor(std::fabs(y1 - y2) / vi) * vi - vi;
    if (!(W > 0) || !(H > 0) || (W / hi + 1) * (H / vi + 1) > kMaxCheckerCells)
        return;
    double la = brush->Number(kBrushGridLeftAdjust), ta = brush->Number(kBrushGridTopAdjust);
    double ra = brush->Number(kBrushGridRightAdjust), ba = brush->Number(kBrushGridBottomAdjust);
    int32_t r = 0;
    for (double y = T; y <= T + H; y += vi, ++r) {
        int32_t c = 0;
        for (double x = L; x <= L + W; x += hi, ++c) {
            if ((r + c) % 2 == 0)
                continue;
            double fx = (x - L) / W, fy = (y - T) / H;
            double s = (fx * ra / 100 + (1 - fx) * la / 100) * (fy * ba / 100 + (1 - fy) * ta / 100);
            P(x, y, 29), P(x + hi * s, y, 5), P(x + hi * s, y + vi * s, 5), P(x, y + vi * s, 5), P(x, y, 5);
        }
    }
}

}  // namespace

void CPaintCore::AppendShapePath(CBrush* brush, int32_t kind) {
    if (pointX.count < 2 || pointY.count < 2 || pointKind.count < 2 || brush == nullptr)
        return;
    switch (kind) {
        case kStrokeRectangle: case kStrokeCircle: case kStrokeRoundedRectangle: case kStrokeCircularRectangle:
        case kStrokeBevelledRectangle: case kStrokePolygon: case kStrokeStar: case kStrokeGear: case kStrokeGrid:
        case kStrokeCheckerBoard:
            break;
        default:
            return;
    }
    double x2 = pointX.RemoveDouble(pointX.count - 1), y2 = pointY.RemoveDouble(pointY.count - 1);
    double x1 = pointX.RemoveDouble(pointX.count - 1), y1 = pointY.RemoveDouble(pointY.count - 1);
    pointKind.count -= 2;
    pointKind.used -= 8;
    const double L = std::min(x1, x2), R = std::max(x1, x2), T = std::min(y1, y2), B = std::max(y1, y2);
    const double w = R - L, h = B - T, m = std::min(w, h);
    auto P = [&](double x, double y, int32_t k) { PushPoint(x, y, k); };
    const ShapeBox box{L, T, R, B};
    switch (kind) {
        case kStrokeRectangle: {
            double s = brush->Number(kBrushRectSheer) * (x2 - x1) / 200;
            P(x1 + s, y1, 5), P(x2 + s, y1, 5), P(x2 - s, y2, 5), P(x1 - s, y2, 5), P(x1 + s, y1, 5);
            break;
        }
        case kStrokeCircle: {
            double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
            const double k = 1.41421356237 - 1;
            double kx = rx * k, ky = ry * k, dx = rx / 1.41421356237, dy = ry / 1.41421356237;
            P(cx, y1, 5), P(cx + kx, y1, 6), P(cx + dx, cy - dy, 5), P(x2, cy - ky, 6), P(x2, cy, 5);
            P(x2, cy + ky, 6), P(cx + dx, cy + dy, 5), P(cx + kx, y2, 6), P(cx, y2, 5), P(cx - kx, y2, 6);
            P(cx - dx, cy + dy, 5), P(x1, cy + ky, 6), P(x1, cy, 5), P(x1, cy - ky, 6), P(cx - dx, cy - dy, 5);
            P(cx - kx, y1, 6), P(cx, y1, 5);
            break;
        }
        case kStrokeRoundedRectangle: {
            double r = std::floor(m / 2) * brush->Number(kBrushRoundRadius) / 100 + brush->Number(kBrushRoundPixels);
            AppendRoundedPath(*this, box, r, brush->Text(kBrushRoundCorner1), brush->Text(kBrushRoundCorner2),
                              brush->Text(kBrushRoundCorner3), brush->Text(kBrushRoundCorner4), nullptr);
            break;
        }
        case kStrokeCircularRectangle: {
            double r = std::floor(m / 2);
            double shifts[4] = {brush->Number(kBrushRoundAngle1) * r / 100, brush->Number(kBrushRoundAngle2) * r / 100,
                                brush->Number(kBrushRoundAngle3) * r / 100, brush->Number(kBrushRoundAngle4) * r / 100};
            const char* left = brush->Text(kBrushRoundEndLeft);
            const char* right = brush->Text(kBrushRoundEndRight);
            AppendRoundedPath(*this, box, r, left, right, left, right, shifts);
            break;
        }
        case kStrokeBevelledRectangle: {
            double b = std::floor(m / 3) * brush->Number(kBrushRoundRadius) / 100 + brush->Number(kBrushRoundPixels);
            P(L, T + b, 5), P(L + b, T, 5), P(R - b, T, 5), P(R, T + b, 5), P(R, B - b, 5);
            P(R - b, B, 5), P(L + b, B, 5), P(L, B - b, 5), P(L, T + b, 5);
            break;
        }
        case kStrokePolygon: case kStrokeStar: case kStrokeGear:
            AppendRadialShape(*this, brush, kind, x1, y1, x2, y2);
            break;
        case kStrokeGrid:
            AppendGrid(*this, brush, box, x1, y1, x2, y2);
            break;
        case kStrokeCheckerBoard:
            AppendCheckerBoard(*this, brush, box, x1, y1, x2, y2);
            break;
        default:
            break;
    }
}
