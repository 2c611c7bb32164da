/*
 * Collects a vector outline as parallel lists of point kinds and coordinates and turns it into a
 * SWF shape or an SVG path element. Points enter through MoveTo, AddLine and AddCurve, which write
 * to a main or a second list depending on whether SetSource has set a brush. RemoveCollinearPoints
 * can thin the main list; RoundToTwips derives an integer copy of it on a coarse grid, and both
 * exports rebuild that copy before reading it. Bounds and winding are measured on the unrounded
 * coordinates. Both exports write the main list only.
 */
#include "swf/shape_outline.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "swf/swf_record.h"
#include "swf/swf_shape.h"

namespace {

// kStart opens a contour that lines and curves continue, while kMove is a point of its own. A
// curve takes two consecutive entries, its end first and its control point second; separating them
// breaks the curve.
constexpr int32_t kMove = 1;
constexpr int32_t kStart = 2;
constexpr int32_t kLine = 3;
constexpr int32_t kCurveEnd = 4;
constexpr int32_t kControl = 5;

// The longest delta an edge record holds (17-bit signed fields).
constexpr int64_t kMaxEdgeDelta = 65535;

// v + half a pixel, rounded down to the 4-twip grid (a fifth of a pixel).
int32_t ToTwips(double v) {
    // For v = 1 this is floor(7.5) * 4 = 28 twips, or 1.4 pixels; 0 becomes 8.
    double t = std::floor(v * 5 + 2.5) * 4;
    // The negated test also catches NaN, whose cast to an integer would be undefined. Both limits
    // are multiples of 4, so clamped values stay on the grid.
    if (!(t > -2147483648.0)) return INT32_MIN + 4;
    if (t > 2147483644.0) return 2147483644;
    return static_cast<int32_t>(t);
}

// Compares each rounded point with the last one kept, so steps that shrink to nothing vanish:
// after a start at x = 1, a line to 1.05 at the same y also rounds to 28 and is dropped. The
// outputs are emptied first and so must not be the input lists.
void RoundPath(const CVector& kinds, const CVector& xs, const CVector& ys, CVector& outKinds, CVector& outXs,
               CVector& outYs) {
    outKinds.Empty();
    outXs.Empty();
    outYs.Empty();
    bool haveCurrent = false;
    int32_t cx = 0, cy = 0;
    auto keep = [&](int32_t kind, int32_t x, int32_t y) {
        outKinds.PushInt(kind);
        outXs.PushInt(x);
        outYs.PushInt(y);
    };
    for (int32_t i = 0; i < kinds.Count(); ++i) {
        int32_t kind = kinds.GetInt(i);
        int32_t x = ToTwips(xs.GetDouble(i));
        int32_t y = ToTwips(ys.GetDouble(i));
        if (kind == kMove) {
            keep(kind, x, y);
            // Lines and curves are dropped from here until a start supplies a current point, so
            // the exports never draw from an undefined position.
            haveCurrent = false;
        } else if (kind == kStart) {
            keep(kind, x, y);
            haveCurrent = true;
            cx = x;
            cy = y;
        } else if (kind == kLine) {
            if (!haveCurrent || (x == cx && y == cy)) continue;
            keep(kind, x, y);
            cx = x;
            cy = y;
        } else if (kind == kCurveEnd && i + 1 < kinds.Count() && kinds.GetInt(i + 1) == kControl) {
            // Steps onto the control entry; x and y were read before and still hold the curve's
            // end.
            ++i;
            if (!haveCurrent) continue;
            int32_t qx = ToTwips(xs.GetDouble(i));
            int32_t qy = ToTwips(ys.GetDouble(i));
            if (x == cx && y == cy) continue;
            // A control point lying on the current point bends nothing, so a straight edge
            // replaces the pair.
            if (qx == cx && qy == cy) {
                keep(kLine, x, y);
            } else {
                keep(kCurveEnd, x, y);
                keep(kControl, qx, qy);
            }
            cx = x;
            cy = y;
        }
    }
}

// Control points count too; a quadratic curve stays within the hull of its three points, so the
// box may be too large but not too small. Empty lists leave left and top at FLT_MAX and right and
// bottom at -FLT_MAX before the margin is applied.
CRectF PathBounds(const CVector& xs, const CVector& ys, CShapeBrush* brush) {
    CRectF r{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int32_t i = 0; i < xs.Count(); ++i) r.Extend(static_cast<float>(xs.GetDouble(i)), static_cast<float>(ys.GetDouble(i)));
    if (brush != nullptr) {
        auto margin = static_cast<float>(brush->StrokeMargin());
        r.Inflate(margin, margin);
    }
    return r;
}

// Truncates instead of rounding, so 0.5 gives 127; values outside 0 to 1 are clamped.
int32_t Alpha255(double alpha) {
    double a = alpha * 255;
    return a <= 0 ? 0 : a >= 255 ? 255 : static_cast<int32_t>(a);
}

// Straight edges of at most kMaxEdgeDelta per axis: a longer one becomes equal parts.
void AddStraightEdges(CSwfDefineShape& shape, int64_t dx, int64_t dy) {
    int64_t longest = std::max(std::llabs(dx), std::llabs(dy));
    int64_t parts = (longest + kMaxEdgeDelta - 1) / kMaxEdgeDelta;
    if (parts < 1) parts = 1;
    int64_t doneX = 0, doneY = 0;
    // Each part is the difference of two running totals, so truncation errors don't add up and the
    // last part lands exactly on (dx, dy). For (100000, 3) the two parts are (50000, 1) and
    // (50000, 2).
    for (int64_t k = 1; k <= parts; ++k) {
        int64_t x = dx * k / parts;
        int64_t y = dy * k / parts;
        shape.AddShapeRecord(new CSwfStraightEdgeRecord(static_cast<int32_t>(x - doneX), static_cast<int32_t>(y - doneY)));
        doneX = x;
        doneY = y;
    }
}

// A curve from (x0, y0) through control (qx, qy) to (x, y), halved until every delta fits an edge.
void AddCurvedEdges(CSwfDefineShape& shape, int64_t x0, int64_t y0, int64_t qx, int64_t qy, int64_t x, int64_t y,
                    int depth) {
    int64_t cdx = qx - x0, cdy = qy - y0, adx = x - qx, ady = y - qy;
    bool fits = std::llabs(cdx) <= kMaxEdgeDelta && std::llabs(cdy) <= kMaxEdgeDelta &&
                std::llabs(adx) <= kMaxEdgeDelta && std::llabs(ady) <= kMaxEdgeDelta;
    if (fits || depth > 16) {
        shape.AddShapeRecord(new CSwfCurvedEdgeRecord(static_cast<int32_t>(cdx), static_cast<int32_t>(cdy),
                                                      static_cast<int32_t>(adx), static_cast<int32_t>(ady)));
        return;
    }
    // Splits the curve at its middle by averaging neighbouring points. From 0 through 100000 to
    // 200000 this gives 50000, 150000 and the joint 100000, so each half has deltas of 50000. Both
    // halves share the joint, so integer division opens no gap; the depth test above bounds the
    // recursion.
    int64_t ax = (x0 + qx) / 2, ay = (y0 + qy) / 2;
    int64_t bx = (qx + x) / 2, by = (qy + y) / 2;
    int64_t mx = (ax + bx) / 2, my = (ay + by) / 2;
    AddCurvedEdges(shape, x0, y0, ax, ay, mx, my, depth + 1);
    AddCurvedEdges(shape, mx, my, bx, by, x, y, depth + 1);
}

}  // namespace

// The outline keeps its own clone and releases it in the destructor. With a null brush the
// exported shape gets no line or fill style.
CShapeOutline::CShapeOutline(CShapeBrush* brush) : CObject(0) {
    if (brush != nullptr) mainBrush = brush->Clone();
}

CShapeOutline::~CShapeOutline() {
    if (mainBrush != nullptr) mainBrush->Release();
    if (secondBrush != nullptr) secondBrush->Release();
}

// Redirects later points to the second lists, or back to the main ones when brush is null. Points
// already stored stay where they are, and the next AddLine opens a new contour.
void CShapeOutline::SetSource(CShapeBrush* brush) {
    if (secondBrush != nullptr) secondBrush->Release();
    secondBrush = brush != nullptr ? brush->Clone() : nullptr;
    afterMove = true;
}

void CShapeOutline::Append(int32_t kind, double x, double y) {
    bool second = secondBrush != nullptr;
    (second ? secondKinds : kinds).PushInt(kind);
    (second ? secondXs : xs).PushDouble(x);
    (second ? secondYs : ys).PushDouble(y);
}

void CShapeOutline::MoveTo(double x, double y) {
    Append(kMove, x, y);
    afterMove = true;
}

// The first line after a move doesn't draw from the move's point: it becomes the start of the
// contour at its own coordinates.
void CShapeOutline::AddLine(double x, double y) {
    Append(afterMove ? kStart : kLine, x, y);
    afterMove = false;
}

// Needs a contour already opened by AddLine. Straight after MoveTo there is no start entry, so
// RoundPath drops the curve and the lines that follow it.
void CShapeOutline::AddCurve(double controlX, double controlY, double endX, double endY) {
    Append(kCurveEnd, endX, endY);
    Append(kControl, controlX, controlY);
    afterMove = false;
}

void CShapeOutline::RemoveCollinearPoints() {
    // Going backwards keeps the lower indexes valid after a removal and tests the merged line
    // again with the point before it, so a long straight run shrinks to its two ends.
    for (int32_t i = kinds.Count() - 3; i >= 0; --i) {
        if (i + 2 >= kinds.Count()) continue;
        int32_t k0 = kinds.GetInt(i), k1 = kinds.GetInt(i + 1), k2 = kinds.GetInt(i + 2);
        // Only a line point between two line points (or a contour start and a line point) of one contour.
        if ((k0 != kStart && k0 != kLine) || k1 != kLine || k2 != kLine) continue;
        double dx1 = xs.GetDouble(i + 1) - xs.GetDouble(i), dy1 = ys.GetDouble(i + 1) - ys.GetDouble(i);
        double dx2 = xs.GetDouble(i + 2) - xs.GetDouble(i), dy2 = ys.GetDouble(i + 2) - ys.GetDouble(i);
        // Slopes must match exactly: (0,0), (10,5), (20,10) gives 0.5 twice and loses its middle
        // point. The 0.5 thresholds rule out division by zero and limit the removal to runs of
        // growing x or growing y.
        bool collinear = (dx1 > 0.5 && dx2 > 0.5 && dy2 / dx2 == dy1 / dx1) ||
                         (dy1 > 0.5 && dy2 > 0.5 && dx2 / dy2 == dx1 / dy1);
        if (!collinear) continue;
        kinds.RemoveInt(i + 1);
        xs.RemoveDouble(i + 1);
        ys.RemoveDouble(i + 1);
    }
}

void CShapeOutline::RoundToTwips() { RoundPath(kinds, xs, ys, twipKinds, twipXs, twipYs); }

// Neither export calls this, so the second rounded lists change only when a caller asks for it.
void CShapeOutline::RoundSecondToTwips() {
    RoundPath(secondKinds, secondXs, secondYs, secondTwipKinds, secondTwipXs, secondTwipYs);
}

CRectF CShapeOutline::GetCurveBounds() { return PathBounds(xs, ys, mainBrush); }

// Measures the second path with the second brush's margin; the main path's box comes from
// GetCurveBounds.
CRectF CShapeOutline::GetBounds() { return PathBounds(secondXs, secondYs, secondBrush); }

// Adds up the turns between successive steps of the first contour, taking curves as chords. The
// path (0,0), (10,0), (10,10), (0,10), (0,0) turns three times by -90 degrees and gives true:
// counter-clockwise with y pointing up. Fewer than two steps give false.
bool CShapeOutline::IsCounterClockwise() const {
    constexpr double kPi = 3.14159265359;
    constexpr double kTwoPi = 6.28318530718;
    int32_t starts = 0;
    bool havePoint = false, haveDirection = false;
    double px = 0, py = 0, previous = 0, sum = 0;
    for (int32_t i = 0; i < kinds.Count(); ++i) {
        int32_t kind = kinds.GetInt(i);
        if (kind == kMove || kind == kControl) continue;
        if (kind == kStart && ++starts == 2) break;
        double x = xs.GetDouble(i), y = ys.GetDouble(i);
        if (havePoint) {
            double dx = x - px, dy = y - py;
            if (dx == 0 && dy == 0) continue;
            // With dx as first argument the angle is measured from the y axis, which reverses the
            // sign of a turn; the final test for a negative sum depends on this.
            double direction = std::atan2(dx, dy);
            if (haveDirection) {
                while (direction - previous > kPi) direction -= kTwoPi;
                while (direction - previous < -kPi) direction += kTwoPi;
                sum += direction - previous;
            }
            previous = direction;
            haveDirection = true;
        }
        px = x;
        py = y;
        havePoint = true;
    }
    return sum < 0;
}

// Returns the shape's character id, or -1 when rounding leaves no points.
int32_t CShapeOutline::ExportSwfShape(CSwfExportTarget& exportCopy, CObject* paint, uint32_t flags) {
    RoundToTwips();
    if (twipKinds.Count() == 0) return -1;
    bool counterClockwise = IsCounterClockwise();
    CRectF b = GetCurveBounds();
    CRect bounds{static_cast<int32_t>(b.left * 20), static_cast<int32_t>(b.top * 20),
                 static_cast<int32_t>(b.right * 20), static_cast<int32_t>(b.bottom * 20)};
    auto* shape = new CSwfDefineShape3(bounds);

    int32_t lineStyle = 0;
    int32_t fillStyle = 0;
    if (mainBrush != nullptr) {
        mainBrush->PrepareForPaint(paint, (flags & 2) != 0);
        if (mainBrush->DrawsLine()) {
            CSwfRgba colour = mainBrush->LineColour();
            colour.alpha = static_cast<uint8_t>(Alpha255(mainBrush->LineAlpha()));
            // Half a width times 40 is the full width in twips: a half width of 1.5 pixels gives
            // 60, plus 20 per pixel of softness.
            double width = mainBrush->HalfLineWidth() * 40 + mainBrush->SoftWidth() * 20;
            lineStyle = shape->AddLineStyle(static_cast<int32_t>(width), colour);
        }
        int32_t bitmapId = mainBrush->ExportSwfBitmap(exportCopy);
        CSwfGradientFill* gradient = nullptr;
        // A bitmap wins over a gradient and a gradient over a plain colour. The matrix scale
        // 0x140000 is 20.0 in 16.16 fixed point, one bitmap pixel per 20 twips.
        if (bitmapId > 0) {
            auto* matrix = new CSwfMatrix(true, 0x140000, 0x140000, false, 0, 0, 0, 0);
            fillStyle = shape->AddFillStyle(new CSwfBitmapFill(bitmapId, matrix, true, true));
        } else if ((gradient = mainBrush->ExportSwfGradient(bounds)) != nullptr) {
            fillStyle = shape->AddFillStyle(gradient);
        } else if (mainBrush->FillsWithColour()) {
            CSwfRgba colour = mainBrush->FillColour();
            colour.alpha = static_cast<uint8_t>(Alpha255(mainBrush->FillAlpha()));
            fillStyle = shape->AddSolidFill(colour);
        }
    }
    // Styles are added before this call and edges after it, matching the SWF layout, where the
    // style tables precede the shape records.
    shape->EndShape();

    // Each style is selected once and stays in force for later contours: the line at the first
    // move or start, the fill at the first start.
    bool lineDue = lineFirst && lineStyle != 0;
    bool fillDue = fillFirst && fillStyle != 0;
    int64_t cx = 0, cy = 0;
    for (int32_t i = 0; i < twipKinds.Count(); ++i) {
        int32_t kind = twipKinds.GetInt(i);
        int64_t x = twipXs.GetInt(i), y = twipYs.GetInt(i);
        if (kind == kMove) {
            shape->AddShapeRecord(new CSwfStyleChangeRecord(false, lineDue, false, false, true, static_cast<int32_t>(x),
                                                            static_cast<int32_t>(y), 0, 0, lineDue ? lineStyle : 0,
                                                            nullptr, nullptr));
            // A position change alone draws nothing in SWF, so a move gets an edge of a quarter
            // pixel.
            shape->AddShapeRecord(new CSwfStraightEdgeRecord(0, 5));
            lineDue = false;
            cx = x;
            cy = y + 5;
        } else if (kind == kStart) {
            // Fill 1 colours the right side of an edge and fill 0 the left, so the winding decides
            // which one lies inside. The first contour's choice holds for the others.
            bool fill1 = fillDue && counterClockwise;
            bool fill0 = fillDue && !counterClockwise;
            shape->AddShapeRecord(new CSwfStyleChangeRecord(false, lineDue, fill1, fill0, true, static_cast<int32_t>(x),
                                                            static_cast<int32_t>(y), fill0 ? fillStyle : 0,
                                                            fill1 ? fillStyle : 0, lineDue ? lineStyle : 0, nullptr,
                                                            nullptr));
            lineDue = false;
            fillDue = false;
            cx = x;
            cy = y;
        } else if (kind == kLine) {
            AddStraightEdges(*shape, x - cx, y - cy);
            cx = x;
            cy = y;
        } else if (kind == kCurveEnd && i + 1 < twipKinds.Count()) {
            ++i;
            AddCurvedEdges(*shape, cx, cy, twipXs.GetInt(i), twipYs.GetInt(i), x, y, 0);
            cx = x;
            cy = y;
        }
    }
    shape->AddShapeRecord(new CSwfEndShapeRecord);
    // The id is read before the shape is handed to the movie or deleted.
    int32_t id = shape->GetCharacterId();
    CSwfMovie* movie = exportCopy.GetSwfMovie();
    if (movie != nullptr) movie->AddRecord(shape);
    else delete shape;
    return id;
}

// Appends one path element without style attributes, or leaves text unchanged when no points
// remain. Coordinates return to pixels, 20 twips each.
void CShapeOutline::WriteSvgPath(CString& text, CObject* paint, uint32_t flags) {
    RoundToTwips();
    if (mainBrush != nullptr) mainBrush->PrepareForPaint(paint, (flags & 2) != 0);
    if (twipKinds.Count() == 0) return;
    CString data;
    double cx = 0, cy = 0;
    auto point = [&data](double x, double y) {
        data.AppendReal(x);
        data += ",";
        data.AppendReal(y);
    };
    for (int32_t i = 0; i < twipKinds.Count(); ++i) {
        int32_t kind = twipKinds.GetInt(i);
        double x = twipXs.GetInt(i) / 20.0, y = twipYs.GetInt(i) / 20.0;
        if (kind == kMove || kind == kStart) {
            data += "M";
            point(x, y);
            if (kind == kStart) {
                cx = x;
                cy = y;
            }
        } else if (kind == kLine) {
            // Offsets are relative to the current point, and level or upright lines take the
            // one-number forms: from (1.4, 1.4) to (6.4, 1.4) is h with 5.
            if (x != cx && y == cy) {
                data += "h";
                data.AppendReal(x - cx);
            } else if (x == cx && y != cy) {
                data += "v";
                data.AppendReal(y - cy);
            } else if (x != cx || y != cy) {
                data += "l";
                point(x - cx, y - cy);
            }
            cx = x;
            cy = y;
        } else if (kind == kCurveEnd && i + 1 < twipKinds.Count()) {
            ++i;
            double qx = twipXs.GetInt(i) / 20.0, qy = twipYs.GetInt(i) / 20.0;
            // SVG wants the control point before the end, the reverse of the stored order, both
            // relative to the curve's start.
            data += "q";
            point(qx - cx, qy - cy);
            data += " ";
            point(x - cx, y - cy);
            cx = x;
            cy = y;
        }
    }
    text += "<path d=\"";
    text += data;
    text += "\" />\r\n";
}
