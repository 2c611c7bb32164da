// Paintings: the element side of a vector image: properties, brush access, the drawing walk and the
// stroke bounds.

#include "vector/paint/paint.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/record_pool.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "platform/settings.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/paint/stream_walk.h"
#include "vector/stroke_stream.h"

namespace {

const CUnitClass kPaintClass = {
    kTypePaint, "Paint", nullptr, "paint", nullptr, "Sprite", 0, 1,
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage | kCapSprite | kCapPaint,
    kDefaultDisplayColor, nullptr, nullptr};

bool AdvancedModeSetting() {
    SettingValue value;
    return SettingsRead("Software\\VORP\\R3\\Options", "advanced_mode", &value) &&
           value.kind == SettingKind::kNumber && value.number != 0;
}

CBrush* AsBrush(CUnit* unit) {
    return unit != nullptr && unit->IsObject() && static_cast<CObject*>(unit)->GetTypeId() == kTypeBrush
               ? static_cast<CBrush*>(unit)
               : nullptr;
}

}  // namespace

CPaint::CPaint(uint32_t flags) : CImage(flags) {
    AddType(kTypePaint);
    AddClassName("Paint");
    if (flags == 0)
        return;
    CArray* brushes = new CArray(true);
    brushes->SetName("Brushes", 0);
    brushes->SetPropertyUnit("frames_on", NewBooleanUnit(true), 0, nullptr);
    SetPropertyUnit("brushes", brushes, 0x23, nullptr);
    DeclareBoolean("advanced", AdvancedModeSetting(), 1);
    DeclareNumber("curve_quality", 50, 1);
    DeclareNumber("freehand_optimize", 10, 1);
    DeclareBoolean("point_on_curve", true, 1);
    DeclareBoolean("fill_over_lines", false, 1);
    SetPropertyUnit("morph_begin", GetNullUnit(), 0, nullptr);
    SetPropertyUnit("morph_end", GetNullUnit(), 0, nullptr);
    DeclareText("compression_mode", "project", 1);
    DeclareNumber("compression_quality", 90, 1);
}

CPaint::~CPaint() = default;

const CUnitClass& CPaint::Class() const { return kPaintClass; }

CUnit* CPaint::Clone(uint32_t flags) {
    CPaint* copy = new CPaint(flags & 1);
    CopyItemsTo(copy, flags);
    CopyPropertiesTo(copy, flags);
    CopyOnClone(copy, flags);
    copy->transformPoints = transformPoints;
    copy->buttonMode = buttonMode;
    return copy;
}

// ---- brushes ----

CArray* CPaint::GetBrushes() const {
    int32_t i = FindProperty("brushes");
    CUnit* v = i < 0 ? nullptr : PropertyValue(i);
    return v != nullptr && v->IsObject() && v->IsArray() ? static_cast<CArray*>(v) : nullptr;
}

CBrush* CPaint::AddDefaultBrush() {
    CArray* brushes = GetBrushes();
    if (brushes == nullptr) {
        brushes = new CArray(true);
        brushes->SetName("Brushes", 0);
        brushes->SetPropertyUnit("frames_on", NewBooleanUnit(true), 0, nullptr);
        SetPropertyUnit("brushes", brushes, 0x23, nullptr);
    }
    CBrush* brush = ::NewBrush("Brush 1");
    brushes->AddUnit(brush, -1, kItemParent);
    brushes->SetCurrentIndex(brushes->Count() - 1);
    return brush;
}

CBrush* CPaint::GetCurrentBrush() {
    CArray* brushes = GetBrushes();
    if (brushes != nullptr && brushes->Count() > 0) {
        int32_t i = std::clamp(brushes->currentIndex, 0, brushes->Count() - 1);
        if (CBrush* b = AsBrush(brushes->ItemAt(i)))
            return b;
    }
    return AddDefaultBrush();
}

CBrush* CPaint::GetLastBrush() {
    CArray* brushes = GetBrushes();
    if (brushes != nullptr && brushes->Count() > 0)
        if (CBrush* b = AsBrush(brushes->Last()))
            return b;
    return AddDefaultBrush();
}

CBrush* CPaint::GetFirstBrush() {
    CArray* brushes = GetBrushes();
    if (brushes != nullptr && brushes->Count() > 0)
        if (CBrush* b = AsBrush(brushes->ItemAt(0)))
            return b;
    return AddDefaultBrush();
}

CBrush* CPaint::GetBrush(int32_t n) const {
    CArray* brushes = GetBrushes();
    return brushes != nullptr && n >= 0 && n < brushes->Count() ? AsBrush(brushes->ItemAt(n)) : nullptr;
}

void CPaint::AddBrush(CBrush* brush) {
    CArray* brushes = GetBrushes();
    if (brushes == nullptr || brush == nullptr)
        return;
    brushes->AddUnit(brush, -1, kItemParent);
    brushes->SetCurrentIndex(brushes->Count() - 1);
}

void CPaint::SetSingleBrush(CBrush* brush) {
    CArray* brushes = GetBrushes();
    if (brushes == nullptr || brush == nullptr)
        return;
    brushes->ClearArray(0);
    brushes->AddUnit(brush, -1, kItemParent);
    brushes->SetCurrentIndex(0);
}

CBrush* CPaint::NewBrush(bool recordUndo, bool fromFirst, bool copyStyle) {
    CArray* brushes = GetBrushes();
    CBrush* brush = nullptr;
    if (brushes != nullptr && brushes->Count() > 0 && copyStyle) {
        CBrush* source = fromFirst ? GetFirstBrush() : GetCurrentBrush();
        brush = new CBrush(true);
        source->CopyPropertiesTo(brush, 1);
        brush->PrepareStyle();
    } else {
        brush = ::NewBrush(nullptr);
    }
    if (recordUndo && brushes != nullptr)
        brushes->SaveUndo(0);
    AddBrush(brush);
    return brush;
}

void CPaint::ClearBrushEffects() {
    if (CArray* brushes = GetBrushes())
        for (int32_t i = 0; i < brushes->Count(); ++i)
            if (CBrush* b = AsBrush(brushes->ItemAt(i)))
                b->ClearBrushEffects();
}

// ---- what the core asks of the element ----

void CPaint::MapToCanvas(double x, double y, double& cx, double& cy) {
    LocalToGlobal(cx, cy, x, y, true);
    cx -= drawOriginX;
    cy -= drawOriginY;
}

void CPaint::CanvasToElement(double cx, double cy, double& x, double& y) { GlobalToLocal(x, y, cx, cy, true); }

namespace {

// The matrices a canvas pixel is undone through, taken once for many pixels (AppendGlobalUndoChain).
std::vector<CElementMatrix>& UndoChainOf(CImage* element) {
    static std::vector<CElementMatrix> chain;
    chain.clear();
    element->AppendGlobalUndoChain(chain);
    return chain;
}

void UndoThrough(const std::vector<CElementMatrix>& chain, double& x, double& y) {
    for (const CElementMatrix& m : chain)
        UndoElementMatrix(m, x, y);
}

}  // namespace

// As GlobalToLocal through the parents, with the chain walked once for the run.
void CPaint::CanvasRunToElement(int32_t x, int32_t y, int32_t n, double* xs, double* ys) {
    const std::vector<CElementMatrix>& chain = UndoChainOf(this);
    const double cy = y + drawOriginY;
    auto map = [&](int32_t i) {
        double px = (x + i) + drawOriginX, py = cy;
        UndoThrough(chain, px, py);
        xs[i] = px;
        ys[i] = py;
    };
    // Every step of the chain is affine: the run maps onto a line, whose step the first two pixels
    // give; each pixel is taken through the chain when a step does not come out finite.
    for (int32_t i = 0; i < n && i < 2; ++i)
        map(i);
    const double dx = n > 1 ? xs[1] - xs[0] : 0, dy = n > 1 ? ys[1] - ys[0] : 0;
    const bool line = std::isfinite(xs[0]) && std::isfinite(ys[0]) && std::isfinite(dx) && std::isfinite(dy);
    for (int32_t i = 2; i < n; ++i) {
        if (line) {
            xs[i] = xs[0] + i * dx;
            ys[i] = ys[0] + i * dy;
        } else {
            map(i);
        }
    }
}

void CPaint::CanvasPixelsToElement(const int32_t* px, const int32_t* py, int32_t n, double* xs, double* ys) {
    const std::vector<CElementMatrix>& chain = UndoChainOf(this);
    for (int32_t i = 0; i < n; ++i) {
        double x = px[i] + drawOriginX, y = py[i] + drawOriginY;
        UndoThrough(chain, x, y);
        xs[i] = x;
        ys[i] = y;
    }
}

double CPaint::CurveQuality() const { return GetNumberProperty("curve_quality"); }

double CPaint::FreehandOptimize() const { return GetNumberProperty("freehand_optimize"); }

bool CPaint::MaskRun(int32_t x, int32_t y, int32_t n, uint8_t* out) {
    CImage* mask = MaskLink();
    if (mask == nullptr)
        return false;
    mask->GetMaskRun(x, y, n, out);
    return true;
}

bool CPaint::HasTexture(CUnit* texture) {
    CBitmap* bitmap = AsBitmap(texture);
    if (bitmap == nullptr)
        return false;
    CBitmapData* data = bitmap->GetBitmapData();
    // A texture without pixels counts as no texture.
    return data != nullptr && data->HasPixels() && data->width > 0 && data->height > 0;
}

bool CPaint::TextureAt(CUnit* texture, int32_t x, int32_t y, uint8_t rgba[4]) {
    CBitmap* bitmap = AsBitmap(texture);
    CBitmapData* data = bitmap != nullptr ? bitmap->GetBitmapData() : nullptr;
    if (data == nullptr || !data->HasPixels() || data->width <= 0 || data->height <= 0)
        return false;
    int32_t lx = 0, ly = 0;
    bitmap->GlobalToLocalInt(lx, ly, x + static_cast<int32_t>(drawOriginX), y + static_cast<int32_t>(drawOriginY), true);
    // Tiled: negative coordinates wrap too.
    int32_t wx = lx % data->width, wy = ly % data->height;
    if (wx < 0)
        wx += data->width;
    if (wy < 0)
        wy += data->height;
    if (data->PixelAt(wx, wy) == nullptr || data->ReadPixel() == nullptr)
        return false;
    if (bitmap->IsKeyPixel())
        return false;
    rgba[0] = data->red, rgba[1] = data->green, rgba[2] = data->blue, rgba[3] = data->alpha;
    return true;
}

// ---- bounds ----

CRect CPaint::GetStrokeBounds(uint32_t flags) {
    float left = 3.4028235e38f, top = 3.4028235e38f, right = -3.4028235e38f, bottom = -3.4028235e38f;
    struct Recorded {
        double x, y;
        int32_t kind;
        CBrush* brush;
        double reach;
    };
    auto disc = [&](double x, double y, double r) {
        if (!(x == x) || !(y == y) || !(r == r))
            return;
        left = std::min(left, float(x - r)), top = std::min(top, float(y - r));
        right = std::max(right, float(x + r)), bottom = std::max(bottom, float(y + r));
    };
    // A point with its neighbours in the whole list, which wraps around.
    auto measure = [&](const Recorded& prev, const Recorded& p, const Recorded& next, bool last) {
        double reach = p.reach;
        if (p.kind == kStrokeCurveSegment && IsSegmentKind(prev.kind) && IsSegmentKind(next.kind)) {
            curveX.Empty();
            curveY.Empty();
            AddCurvePointTangents(prev.x, prev.y, p.x, p.y, next.x, next.y);
            for (int32_t k = 0; k < curveX.count; ++k)
                disc(curveX.GetDouble(k), curveY.GetDouble(k), reach);
            curveX.Empty();
            curveY.Empty();
        } else if (IsArcKind(p.kind) && IsSegmentKind(prev.kind) && IsSegmentKind(next.kind)) {
            reach += std::hypot(p.x - prev.x, p.y - prev.y);
        } else if (p.kind == kStrokeCircularRectangle && !last) {
            double l = std::min(p.x, next.x), r = std::max(p.x, next.x);
            double t = std::min(p.y, next.y), b = std::max(p.y, next.y);
            double h = std::floor(std::min(r - l, b - t) / 2);
            double a1 = p.brush->Number(kBrushRoundAngle1) * h / 100, a2 = p.brush->Number(kBrushRoundAngle2) * h / 100;
            double a3 = p.brush->Number(kBrushRoundAngle3) * h / 100, a4 = p.brush->Number(kBrushRoundAngle4) * h / 100;
            disc(r + a2, t, reach), disc(r + a3, b, reach), disc(l + a4, b, reach), disc(l + a1, t, reach);
        }
        disc(p.x, p.y, reach);
    };
    // The points are measured as they come, each once its follower is known, in a window of three;
    // the first two wait for the last.
    Recorded head[2]{}, window[3]{};
    size_t n = 0;
    auto take = [&](const Recorded& r) {
        if (n < 2)
            head[n] = r;
        else
            measure(window[(n - 2) % 3], window[(n - 1) % 3], r, false);
        window[n % 3] = r;
        ++n;
    };
    double shadowAlpha = GetShadowAlpha(), shadowSoft = GetShadowSoftWidth();
    CArray* brushes = GetBrushes();
    CBrush* current = nullptr;
    if (brushes != nullptr && brushes->Count() > 0)
        current = AsBrush(brushes->ItemAt(std::clamp(brushes->currentIndex, 0, brushes->Count() - 1)));
    double currentReach = 0;
    for (int32_t b = 0; brushes != nullptr && b < brushes->Count(); ++b) {
        CBrush* brush = AsBrush(brushes->ItemAt(b));
        if (brush == nullptr)
            continue;
        brush->PrepareForPaint(shadowAlpha, shadowSoft);
        double reach = brush->PrepareFlags();
        if (brush == current)
            currentReach = reach;
        int32_t kind = 0;
        for (int32_t j = 0; j < brush->Count(); ++j) {
            CUnit* item = brush->ItemAt(j);
            if (item->IsBrushStroke())
                kind = static_cast<CBrushStroke*>(item)->kind;
            else if (item->IsVector2D())
                take({static_cast<CVector2D*>(item)->x, static_cast<CVector2D*>(item)->y, kind, brush, reach});
        }
    }
    if (pendingPointOn && current != nullptr)
        take({pendingX, pendingY, pendingKind, current, currentReach});
    if (n == 1) {
        measure(head[0], head[0], head[0], true);
    } else if (n >= 2) {
        const Recorded& last = window[(n - 1) % 3];
        measure(window[(n - 2) % 3], last, head[0], true);
        measure(last, head[0], head[1], false);
    }
    CRect bounds = CImage::GetLocalBounds(flags);
    if (left <= right && top <= bottom) {
        float grow = (flags & 0x10) ? 0 : 2;
        left += 0.5f - grow, top += 0.5f - grow, right += 0.5f + grow, bottom += 0.5f + grow;
        auto sat = [](double v) { return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)); };
        CRect r{sat(std::floor(left)), sat(std::floor(top)), sat(std::ceil(right)), sat(std::ceil(bottom))};
        if (bounds.left >= bounds.right || bounds.top >= bounds.bottom)
            bounds = r;
        else
            bounds.Union(r);
    }
    return bounds;
}

CRect CPaint::GetLocalBounds(uint32_t flags) { return GetStrokeBounds(flags); }

// ---- the drawing walk ----

// The outline of one drawing walk kept from one draw to the next: the segments and groups the walk
// built, with the record of everything their building read (see RecordWalk). A walk that records
// the same builds the same outline, and takes the kept one instead of building it again.
struct KeptOutline {
    std::vector<double> record;
    std::vector<OutlineSegment> segments;
    std::vector<OutlineGroup> groups;
};

namespace {

// Outlines of more segments are built at every draw rather than kept (about 1 MB).
constexpr size_t kMaxKeptSegments = 8192;

// The two lists a drawing walk fills: the flattened segments, and the groups that mark which run of
// segments each brush, fill or separator covers.
struct WalkLists {
    CStructArray* segments;
    CStructArray* groups;
    int32_t groupStart = 0;

    void AddGroup(CBrush* brush, int32_t kind) {
        OutlineGroup g{brush, groupStart, segments->Count(), kind};
        groups->Add(&g);
        groupStart = segments->Count();
    }
};

// Where and how a walk draws: the canvas, the clip in canvas pixels, and the painting's opacity,
// scale and colour tint.
struct WalkCanvas {
    CBitmapData* canvas;
    CRect clip;
    double opacity, scale;
    const uint8_t* tint;
};

// How a pass styles each brush: a shadow pass with the painting's shadow alpha and soft width (and
// without the lines of a fill they would only blur), the own pass as the brush's settings say.
struct PassStyle {
    bool shadow;
    double shadowAlpha, shadowSoft;

    void Begin(CBrush* brush) const {
        if (shadow)
            brush->PrepareForPaint(shadowAlpha, shadowSoft);
        else
            brush->PrepareStyle();
    }
    void End(CBrush* brush, bool hasFill) const {
        if (shadow && hasFill && (brush->style.fillOn) &&
            double(brush->style.halfHard) + double(brush->style.soft) <= 1.2 + 1e-6)
            brush->style.lineOn = false;
    }
};

// The point still being placed with the current brush joins the outline as its last point; after
// an arc it also gets the mirrored point that ends the arc.
void PushPendingPoint(CPaint& paint) {
    double lx = 0, ly = 0;
    int32_t lk = 0;
    if (paint.pointX.count > 0) {
        lx = paint.pointX.GetDouble(paint.pointX.count - 1);
        ly = paint.pointY.GetDouble(paint.pointY.count - 1);
        lk = paint.pointKind.GetInt(paint.pointKind.count - 1);
    }
    if (IsArcKind(lk) && IsArcKind(paint.pendingKind))
        paint.pendingKind = kStrokeLineSegment;
    paint.PushPoint(paint.pendingX, paint.pendingY, paint.pendingKind);
    if (lk != 0 && IsArcKind(paint.pendingKind))
        paint.PushPoint(2.0 * paint.pendingX - lx, 2.0 * paint.pendingY - ly, kStrokeLineSegment);
}

// The walk over the brushes in their order. For each: begin(brush); its stroke stream, each end of
// a stroke through flatten(brush, kind) and each group end through group(brush, kind, seed) (see
// WalkStrokeStream); end(brush, hasFill), whether the stream held a fill; the point still being
// placed, with the current brush; and the brush's own end, flatten(brush, 0), group(brush, 0, null).
template <class Begin, class Flatten, class Group, class End>
void WalkBrushes(CPaint& paint, Begin begin, Flatten flatten, Group group, End end) {
    CArray* brushes = paint.GetBrushes();
    int32_t segmentKind = 0;
    for (int32_t bi = 0; brushes != nullptr && bi < brushes->Count(); ++bi) {
        CBrush* brush = AsBrush(brushes->ItemAt(bi));
        if (brush == nullptr)
            continue;
        begin(brush);
        bool hasFill = false;
        WalkStrokeStream(
            paint, brush, segmentKind, [&](int32_t kind) { flatten(brush, kind); },
            [&](int32_t kind, CVector2D* seed) {
                group(brush, kind, seed);
                hasFill = hasFill || kind != 13;
            });
        end(brush, hasFill);
        if (brush == paint.GetCurrentBrush() && paint.pendingPointOn)
            PushPendingPoint(paint);
        flatten(brush, 0);
        group(brush, 0, nullptr);
    }
}

// The walk that builds the outline into the lists, styling each brush for the pass. A fill point is
// filled at once, on what the segments hold so far.
void BuildWalk(CPaint& paint, WalkLists& lists, const WalkCanvas& to, const PassStyle& style) {
    WalkBrushes(
        paint, [&](CBrush* brush) { style.Begin(brush); },
        [&](CBrush* brush, int32_t kind) { paint.FlattenOutline(lists.segments, kind, brush); },
        [&](CBrush* brush, int32_t kind, CVector2D* seed) {
            if (seed != nullptr) {
                double gx = 0, gy = 0;
                paint.LocalToGlobal(gx, gy, seed->x, seed->y, true);
                double sx = std::floor(gx - paint.drawOriginX), sy = std::floor(gy - paint.drawOriginY);
                if (sx > -1e9 && sx < 1e9 && sy > -1e9 && sy < 1e9)
                    paint.FillAtPoint(to.canvas, lists.segments, to.clip, static_cast<int32_t>(sx),
                                      static_cast<int32_t>(sy), brush, to.opacity, to.scale, to.tint);
            }
            lists.AddGroup(brush, kind);
        },
        [&](CBrush* brush, bool hasFill) { style.End(brush, hasFill); });
}

// The record of a walk, after what record already holds: the working lists at each end of a stroke
// (all that the flattening reads of the brushes) and each group with its brush, the lists left
// empty. The brushes walked, with whether each holds a fill, go to walked. False when the walk holds
// a fill point, which fills while the outline is being built.
bool RecordWalk(CPaint& paint, std::vector<double>& record, std::vector<std::pair<CBrush*, bool>>& walked) {
    bool seeded = false;
    auto brushBits = [](CBrush* brush) { return std::bit_cast<double>(reinterpret_cast<uintptr_t>(brush)); };
    WalkBrushes(
        paint, [](CBrush*) {},
        [&](CBrush*, int32_t kind) {
            const int32_t n = paint.pointX.count;
            record.insert(record.end(), {1.0, double(kind), double(n)});
            record.insert(record.end(), paint.pointX.Doubles(), paint.pointX.Doubles() + n);
            record.insert(record.end(), paint.pointY.Doubles(), paint.pointY.Doubles() + n);
            for (int32_t i = 0; i < n; ++i)
                record.push_back(paint.pointKind.GetInt(i));
            paint.ClearOutline();
        },
        [&](CBrush* brush, int32_t kind, CVector2D* seed) {
            seeded = seeded || seed != nullptr;
            record.insert(record.end(), {2.0, double(kind), brushBits(brush)});
        },
        [&](CBrush* brush, bool hasFill) { walked.emplace_back(brush, hasFill); });
    return !seeded;
}

bool SameRecord(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Draws the groups in order: a fill below its lines, or above them when the fill's light lies over
// the lines.
void DrawWalkGroups(CPaint& paint, const WalkLists& lists, const WalkCanvas& to) {
    CStructArray* segments = lists.segments;
    for (int32_t gi = 0; gi < lists.groups->Count(); ++gi) {
        OutlineGroup g = *static_cast<OutlineGroup*>(lists.groups->At(gi));
        int32_t kind = g.kind;
        bool fillOver = g.brush->style.fillLightOn && g.brush->style.fillLightProfile == 2;
        if ((kind == 10 || kind == 14) && fillOver)
            kind = 12;
        if (kind == 10 || kind == 14)
            paint.DrawFills(to.canvas, segments, g.first, g.end, to.clip, g.brush, to.opacity, to.scale, to.tint);
        paint.DrawLines(to.canvas, segments, g.first, g.end, to.clip, g.brush, to.opacity, to.scale, to.tint);
        if (kind == 12)
            paint.DrawFills(to.canvas, segments, g.first, g.end, to.clip, g.brush, to.opacity, to.scale, to.tint);
    }
}

template <class T>
void CopyInto(CStructArray* to, const std::vector<T>& from) {
    to->SetCount(static_cast<int32_t>(from.size()));
    if (!from.empty())
        std::memcpy(to->At(0), from.data(), from.size() * sizeof(T));
}

template <class T>
void CopyOut(std::vector<T>& to, const CStructArray* from) {
    const T* first = from->Count() > 0 ? static_cast<const T*>(from->At(0)) : nullptr;
    to.assign(first, first + from->Count());
}

// Builds the walk's outline into the lists, or takes the one kept for the pass when the walk records
// the same as the walk that built it.
void WalkOutline(CPaint& paint, WalkLists& lists, const WalkCanvas& to, const PassStyle& style) {
    paint.ClearOutline();
    if (paint.pendingPointOn) {
        // A shape still being placed changes at every move: built each time, not kept.
        BuildWalk(paint, lists, to, style);
        return;
    }
    std::vector<double> record{double(paint.drawOriginX), double(paint.drawOriginY), double(paint.transformPoints),
                               paint.CurveQuality()};
    if (paint.transformPoints != 0)
        paint.AppendGlobalMapping(record);
    std::vector<std::pair<CBrush*, bool>> walked;
    const bool keepable = RecordWalk(paint, record, walked);
    KeptOutline& kept = paint.KeptOutlineOf(style.shadow);
    if (keepable && !kept.groups.empty() && SameRecord(record, kept.record)) {
        for (const auto& [brush, hasFill] : walked) {
            style.Begin(brush);
            style.End(brush, hasFill);
        }
        CopyInto(lists.segments, kept.segments);
        CopyInto(lists.groups, kept.groups);
        return;
    }
    BuildWalk(paint, lists, to, style);
    if (!keepable || static_cast<size_t>(lists.segments->Count()) > kMaxKeptSegments) {
        kept = KeptOutline();
        return;
    }
    kept.record = std::move(record);
    CopyOut(kept.segments, lists.segments);
    CopyOut(kept.groups, lists.groups);
}

}  // namespace

KeptOutline& CPaint::KeptOutlineOf(bool shadow) {
    if (keptOutlines_ == nullptr)
        keptOutlines_ = std::make_unique<KeptOutline[]>(2);
    return keptOutlines_[shadow ? 1 : 0];
}

bool CPaint::DrawIntoCanvas(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, uint32_t flags) {
    CBitmapData* canvas = target != nullptr ? target->GetBitmapData() : nullptr;
    if (canvas == nullptr)
        return false;
    CRect area{0, 0, canvas->width, canvas->height};
    if (clip != nullptr)
        area = CRect{std::max(area.left, clip->left), std::max(area.top, clip->top),
                     std::min(area.right, clip->right), std::min(area.bottom, clip->bottom)};
    if (area.left >= area.right || area.top >= area.bottom)
        return false;
    CRect local = GetStrokeBounds(1);
    if (local.left >= local.right || local.top >= local.bottom)
        return false;
    CRect mapped;
    LocalRectToGlobal(mapped, local, true, true);
    const bool shadow = (flags & 2) != 0, plain = (flags & 4) != 0;
    // In 64 bits, limited back: bounds and offsets may lie anywhere in the 32-bit range.
    auto limited = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    if (shadow && !plain) {
        ox = limited(int64_t{ox} - GetShadowOffset());
        oy = limited(int64_t{oy} - GetShadowOffset());
    }
    CRect drawClip{limited(int64_t{mapped.left} - ox), limited(int64_t{mapped.top} - oy),
                   limited(int64_t{mapped.right} - ox), limited(int64_t{mapped.bottom} - oy)};
    drawClip = CRect{std::max(drawClip.left, area.left), std::max(drawClip.top, area.top),
                     std::min(drawClip.right, area.right), std::min(drawClip.bottom, area.bottom)};
    if (drawClip.left < drawClip.right && drawClip.top < drawClip.bottom && canvas->HasPixels()) {
        drawOriginX = static_cast<float>(ox);
        drawOriginY = static_cast<float>(oy);
        const WalkCanvas to{canvas, drawClip, plain ? 1 : GetAccumulatedAlpha(), GetAccumulatedMinScale(),
                            plain ? nullptr : GetInheritedColorTint()};
        // The walk's two arrays keep their blocks from one walk to the next (a large painting would
        // otherwise grow them anew each time); a walk started while another runs takes pooled ones.
        static CStructArray keptSegments(sizeof(OutlineSegment)), keptGroups(sizeof(OutlineGroup));
        static bool keptInUse = false;
        const bool kept = !keptInUse;
        keptInUse = true;
        WalkLists lists{kept ? &keptSegments : AcquireElementArray(sizeof(OutlineSegment)),
                        kept ? &keptGroups : AcquireElementArray(sizeof(OutlineGroup))};
        lists.segments->SetCount(0);
        lists.groups->SetCount(0);
        WalkOutline(*this, lists, to, PassStyle{shadow, GetShadowAlpha(), GetShadowSoftWidth()});
        DrawWalkGroups(*this, lists, to);
        ClearOutline();
        lists.segments->SetCount(0);
        lists.groups->SetCount(0);
        if (kept) {
            keptInUse = false;
        } else {
            ReleaseElementArray(lists.segments);
            ReleaseElementArray(lists.groups);
        }
    }
    if (flags == 0)
        CImage::DrawIntoCanvas(target, clip, ox, oy, 0);
    return true;
}

// ---- polylines for extrusion ----

void CPaint::BuildPolylines(CVector& xs, CVector& ys, CVector& contourEnds, double resolution) {
    ClearOutline();
    CArray* brushes = GetBrushes();
    CBrush* last = nullptr;
    for (int32_t bi = 0; brushes != nullptr && bi < brushes->Count(); ++bi) {
        CBrush* brush = AsBrush(brushes->ItemAt(bi));
        if (brush == nullptr)
            continue;
        last = brush;
        int32_t kind = 0, count = brush->Count();
        for (int32_t j = 0; j < count; ++j) {
            CUnit* item = brush->ItemAt(j);
            if (item->IsVector2D()) {
                PushPoint(static_cast<CVector2D*>(item)->x, -static_cast<CVector2D*>(item)->y, kind);
                continue;
            }
            if (!item->IsBrushStroke())
                continue;
            int32_t k = static_cast<CBrushStroke*>(item)->kind;
            switch (k) {
                case 3: case 4: case 15: case 16: case 17: case 24: case 25: case 26: case 28: case 35:
                    FlattenToPolyline(xs, ys, contourEnds, brush, 7, resolution);
                    if (j < count - 2) {
                        for (int step = 0; step < 2; ++step)
                            if (brush->ItemAt(j + 1)->IsVector2D()) {
                                CVector2D* p = static_cast<CVector2D*>(brush->ItemAt(j + 1));
                                PushPoint(p->x, p->y, k);
                                ++j;
                            }
                        AppendShapePath(brush, k);
                        for (int32_t i = 0; i < pointY.count; ++i)
                            pointY.SetDouble(i, -pointY.GetDouble(i));
                        FlattenToPolyline(xs, ys, contourEnds, brush, 7, resolution);
                    }
                    break;
                case 7: case 8:
                    FlattenToPolyline(xs, ys, contourEnds, brush, k, resolution);
                    break;
                default:
                    kind = k;
                    break;
            }
        }
    }
    FlattenToPolyline(xs, ys, contourEnds, last, 7, resolution);
    ClearOutline();
}

void RegisterPaintClasses() {
    RegisterClassFactory("Paint", []() -> CUnit* { return new CPaint(1); });
}
