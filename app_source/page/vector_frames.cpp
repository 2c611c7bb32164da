// Vector frames of buttons and tab controls.

#include "page/vector_frames.h"

#include "core/record_pool.h"
#include "page/html.h"
#include "values/color_value.h"
#include "vector/brush.h"
#include "vector/outline.h"

namespace {

// Draws button frames, highlights and the tab control outline as vector shapes into a page's
// canvas. The brushes and one scratch painting are created on first use and shared by all pages.
// Each draw clears the scratch outline, pushes its points, and lets Render flatten them into
// segments and paint these. Brush settings have to be followed by PrepareStyle before the brush is
// used, and because the scratch is shared, one draw must finish before the next begins.
constexpr int32_t kPointCorner = 0;
constexpr int32_t kPointLine = 5;
constexpr int32_t kPointCurve = 6;
constexpr int32_t kShapeRoundedRectangle = 16;
constexpr int32_t kEndLine = 7;
constexpr int32_t kCloseLine = 8;

// The pointers stay null until CreatePageFrameBrushes fills them, so it has to run before any of
// them is read.
struct FrameBrushes {
    CBrush* raised = nullptr;
    CBrush* pressed = nullptr;
    CBrush* tabBody = nullptr;
    CBrush* hover = nullptr;
    CBrush* pressedHighlight = nullptr;
    CPaintCore* scratch = nullptr;
};

FrameBrushes& Brushes() {
    static FrameBrushes b;
    return b;
}

// Channels are cut to 8 bits, so 256 would become 0; callers pass 0 to 255. The colour is always
// opaque.
void SetColor(CBrush* b, const char* name, int32_t r, int32_t g, int32_t bl) {
    b->SetPropertyUnit(name, NewColorUnit(uint8_t(r), uint8_t(g), uint8_t(bl), 255), 0, nullptr);
}

// A brush of the frames, kept (never counted) for the whole run.
CBrush* MakeBrush() {
    CBrush* b = NewBrush(nullptr);
    SetNotCounted(b);
    return b;
}

// Sets up an unfilled frame with a lit edge and a grey line. It does not call PrepareStyle, so the
// caller can add settings first, as the pressed brush does with its light angle.
void SetLitFrame(CBrush* b, int32_t grey, double edge, double shine, double shade) {
    b->SetBoolean(kBrushFill, false);
    SetColor(b, "line_color", grey, grey, grey);
    b->SetBoolean(kBrushLine, true);
    b->SetNumber(kBrushFillEdgeHardWidth, edge);
    b->SetBoolean(kBrushFillLight, true);
    b->SetBoolean(kBrushFillAntialias, false);
    b->SetNumber(kBrushLightShinePercent, shine);
    b->SetNumber(kBrushLightShadePercent, shade);
    b->SetNumber(kBrushLineHardWidth, 0);
    b->SetNumber(kBrushRoundRadius, 0);
    b->SetNumber(kBrushRoundPixels, 4);
}

// A translucent white fill. The corner setting of 4 made here stays in force, because DrawRounded
// adapts it to the height only for frames.
void SetHighlight(CBrush* b, double alpha) {
    SetColor(b, "fill_color", 255, 255, 255);
    b->SetBoolean(kBrushFill, true);
    b->SetNumber(kBrushFillAlpha, alpha);
    b->SetNumber(kBrushRoundRadius, 0);
    b->SetNumber(kBrushRoundPixels, 4);
}

// Flattens the scratch painting's points and renders them into the page's canvas.
void Render(CHTML* page, CBrush* brush, int32_t endKind, bool lines, const CRect& clip) {
    CBitmapData* canvas = page->GetBitmapData();
    // A page without pixels is skipped before the segment array is taken, so there is nothing to
    // give back on this path.
    if (canvas == nullptr || !canvas->HasPixels()) return;
    CPaintCore* scratch = Brushes().scratch;
    CStructArray* segments = AcquireElementArray(sizeof(OutlineSegment));
    // The array comes from a pool, so it is emptied before use and again before it is returned.
    segments->SetCount(0);
    scratch->FlattenOutline(segments, endKind, brush);
    // Fills go first so that the lines lie on top of them.
    scratch->DrawFills(canvas, segments, 0, segments->Count(), clip, brush, 1, 1, nullptr);
    if (lines) scratch->DrawLines(canvas, segments, 0, segments->Count(), clip, brush, 1, 1, nullptr);
    segments->SetCount(0);
    ReleaseElementArray(segments);
}

// The two points pushed are opposite corners of the rectangle, and AppendShapePath makes the
// rounded shape from them. With frame set, the corner size follows the height and the lines are
// drawn too; highlights only fill.
void DrawRounded(CHTML* page, CBrush* brush, const CRect& r, const CRect& clip, bool frame) {
    CreatePageFrameBrushes();
    CPaintCore* scratch = Brushes().scratch;
    scratch->ClearOutline();
    scratch->PushPoint(r.left, r.top, kPointCorner);
    scratch->PushPoint(r.right, r.bottom, kPointCorner);
    if (frame) {
        // The brush is shared by buttons of different heights, so the corner size is set again on
        // each draw, and before AppendShapePath receives the brush.
        brush->SetNumber(kBrushRoundPixels, ButtonFrameRadius(r.bottom - r.top));
        brush->PrepareStyle();
    }
    scratch->AppendShapePath(brush, kShapeRoundedRectangle);
    Render(page, brush, kEndLine, frame, clip);
}

}  // namespace

// Small buttons get tighter corners: height 20 gives 1, 22 gives 2, and from 26 up the result
// stays at 4.
int32_t ButtonFrameRadius(int32_t height) {
    int32_t r = (height - 20) / 2 + 1;
    return r > 4 ? 4 : r;
}

// Each member is tested on its own, so calling this before every draw costs only the null tests
// once all exist.
void CreatePageFrameBrushes() {
    FrameBrushes& b = Brushes();
    if (b.raised == nullptr) {
        b.raised = MakeBrush();
        SetLitFrame(b.raised, 128, 4, 100, 70);
        b.raised->PrepareStyle();
    }
    if (b.pressed == nullptr) {
        b.pressed = MakeBrush();
        SetLitFrame(b.pressed, 96, 2, 0, 100);
        b.pressed->SetNumber(kBrushLightAngle, 135);
        b.pressed->PrepareStyle();
    }
    if (b.tabBody == nullptr) {
        b.tabBody = MakeBrush();
        SetLitFrame(b.tabBody, 128, 3, 150, 100);
        b.tabBody->PrepareStyle();
    }
    if (b.hover == nullptr) {
        b.hover = MakeBrush();
        SetHighlight(b.hover, 50);
        b.hover->PrepareStyle();
    }
    if (b.pressedHighlight == nullptr) {
        b.pressedHighlight = MakeBrush();
        SetHighlight(b.pressedHighlight, 80);
        b.pressedHighlight->PrepareStyle();
    }
    if (b.scratch == nullptr) b.scratch = new CPaintCore();
}

void DrawRaisedButtonFrame(CHTML* page, const CRect& rect, const CRect& clip) {
    // Needed although DrawRounded makes the same call: the brush pointer is read as an argument
    // before DrawRounded starts, and would be null on the first draw.
    CreatePageFrameBrushes();
    DrawRounded(page, Brushes().raised, rect, clip, true);
}

void DrawPressedButtonFrame(CHTML* page, const CRect& rect, const CRect& clip) {
    CreatePageFrameBrushes();
    DrawRounded(page, Brushes().pressed, rect, clip, true);
}

void DrawHoverHighlight(CHTML* page, const CRect& rect, const CRect& clip) {
    CreatePageFrameBrushes();
    DrawRounded(page, Brushes().hover, rect, clip, false);
}

void DrawPressedHighlight(CHTML* page, const CRect& rect, const CRect& clip) {
    CreatePageFrameBrushes();
    DrawRounded(page, Brushes().pressedHighlight, rect, clip, false);
}

// Traces body and tab as one figure. The tab runs from a to a + c with its top edge at b, so a =
// 10, b = 2, c = 60 spans x 10 to 70 at y 2. The body's top edge is left out between those two x
// values, which opens the tab into the body.
void DrawTabControlFrame(CHTML* page, const CRect& body, const CRect& clip, double a, double b, double c,
                         int32_t red, int32_t green, int32_t blue) {
    CreatePageFrameBrushes();
    CPaintCore* s = Brushes().scratch;
    const double L = body.left, T = body.top, R = body.right, B = body.bottom;
    s->ClearOutline();
    s->PushPoint(L, T, kPointLine);
    // When the tab starts at the body's left edge this point would repeat the first one; the test
    // for R below does the same on the right.
    if (a != L) s->PushPoint(a, T, kPointLine);
    s->PushPoint(a, b + 6, kPointLine);
    // The curve points of the 6-pixel tab corners lie 3.515 from the corner, and those of the
    // 4-pixel bottom corners 2.34, about 0.586 of the size in both cases.
    s->PushPoint(a, b + 3.515, kPointCurve);
    s->PushPoint(a + 3.515, b, kPointCurve);
    s->PushPoint(a + 6, b, kPointLine);
    s->PushPoint(a + c - 6, b, kPointLine);
    s->PushPoint(a + c - 3.515, b, kPointCurve);
    s->PushPoint(a + c, b + 3.515, kPointCurve);
    s->PushPoint(a + c, b + 6, kPointLine);
    s->PushPoint(a + c, T, kPointLine);
    if (a + c != R) s->PushPoint(R, T, kPointLine);
    s->PushPoint(R, B - 4, kPointLine);
    s->PushPoint(R, B - 2.34, kPointCurve);
    s->PushPoint(R - 2.34, B, kPointCurve);
    s->PushPoint(R - 4, B, kPointLine);
    s->PushPoint(L + 4, B, kPointLine);
    s->PushPoint(L + 2.34, B, kPointCurve);
    s->PushPoint(L, B - 2.34, kPointCurve);
    // The left side back up to the first point is not pushed; this outline is flattened with
    // kCloseLine, where the rounded shapes use kEndLine.
    s->PushPoint(L, B - 4, kPointLine);
    CBrush* brush = Brushes().tabBody;
    SetColor(brush, "fill_color", red, green, blue);
    // SetLitFrame left the fill off and the colour differs per call, so both are set here and the
    // style is prepared again before Render.
    brush->SetBoolean(kBrushFill, true);
    brush->PrepareStyle();
    Render(page, brush, kCloseLine, true, clip);
}
