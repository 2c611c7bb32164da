// The scroll bar element: its parts, the geometry every rebuild gives them, and the run handlers.

#include "elements/buttons/scroll_element.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "elements/buttons/button.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "values/color_value.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/gradient.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"

namespace {

// Draws and runs a scroll bar made of four part objects kept as properties: a base, a slider and
// two buttons. The constructor declares the properties and parts and then calls Rebuild, which
// derives the geometry of the parts from the size, mode and style. Rebuild also stores the
// slider's drag limits; SliderTravel, SetRatioPosition and PrepareRun read them, so they depend on
// an earlier rebuild. At run time, scripts on the buttons, the slider and the frame event pass
// scrolling to the linked target, while setRatio moves the slider from a script.
constexpr int32_t kTypeEditBoxTarget = 344;
constexpr int32_t kTypeRichTextTarget = 332;
// The parts are children saved with the bar (also in run mode) that list it among their referrers.
constexpr uint32_t kPartFlags = kPropBackLink | kPropSaved | kPropSavedInRun;
constexpr uint64_t kScrollCaps = kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage;

void RegisterScrollElementMethods(CUnit* prototype);

const CUnitClass kScrollElementClass = {kTypeScrollElement, "ScrollElement", "Scroll", "scroll_bar",
                                        "element_scroll", "Sprite", 0, 1, kScrollCaps, kDefaultDisplayColor,
                                        nullptr, &RegisterScrollElementMethods};

void SetUnit(CObject* o, const char* name, CUnit* unit, uint32_t flags = 0) {
    AddReference(unit);
    o->SetPropertyUnit(name, unit, flags, nullptr);
    ReleaseReference(unit);
}

CObject* ObjectProperty(const CObject* o, const char* name) {
    int32_t i = o->FindProperty(name);
    CUnit* u = i < 0 ? nullptr : o->PropertyValue(i);
    return u != nullptr && u->IsObject() ? static_cast<CObject*>(u) : nullptr;
}

// The fallback covers a missing property and also NaN or infinity, so geometry built from the
// result starts from finite numbers. Zero and negative values pass unchanged.
double Number(const CObject* o, const char* name, double fallback) {
    int32_t i = o->FindProperty(name);
    if (i < 0)
        return fallback;
    double v = o->GetNumberProperty(name);
    return std::isfinite(v) ? v : fallback;
}

std::string Text(const CObject* o, const char* name) {
    const char* t = o->HasProperty(name) ? o->GetTextProperty(name) : nullptr;
    return t != nullptr ? t : "";
}

double Truncated(double v) { return std::isfinite(v) ? std::trunc(v) : 0; }

// The kind of the brush's first stroke (its first item), -1 when it has none.
int32_t FirstStrokeKind(CBrush* brush) {
    return brush != nullptr && brush->Count() > 0 ? StrokeKindOf(brush->ItemAt(0)) : -1;
}

void SetFirstStrokeKind(CBrush* brush, int32_t kind) {
    if (FirstStrokeKind(brush) >= 0)
        static_cast<CBrushStroke*>(brush->ItemAt(0))->kind = kind;
}

// Point n (1-based, counted after the first stroke) of the brush's stream, when it is a point.
void SetPoint(CBrush* brush, int32_t n, double x, double y) {
    // Item 0 is the stroke, so point 1 is item 1 and n equal to Count is already past the end.
    if (brush == nullptr || n >= brush->Count())
        return;
    CUnit* item = brush->ItemAt(n);
    if (item == nullptr || !item->IsVector2D())
        return;
    auto* p = static_cast<CVector2D*>(item);
    p->x = x;
    p->y = y;
}

// Adds the stroke, its points and a closing fill stroke, in that order. {0, 0, 12, 100} gives
// stroke, (0, 0), (12, 100), fill, which is why SetPoint can address the corners of a box as
// points 1 and 2. The list must hold an even count, because the loop takes two values at a time.
void AppendStrokes(CBrush* brush, int32_t kind, std::initializer_list<double> xy) {
    brush->AddUnit(NewBrushStrokeUnit(kind), -1, kItemParent);
    for (auto it = xy.begin(); it != xy.end(); it += 2)
        brush->AddUnit(NewVector2DUnit(*it, *(it + 1)), -1, kItemParent);
    brush->AddUnit(NewBrushStrokeUnit(kStrokeFillUnder), -1, kItemParent);
}

CBrush* FirstBrush(CObject* o) {
    auto* paint = dynamic_cast<CPaint*>(o);
    return paint != nullptr ? paint->GetBrush(0) : nullptr;
}

// A painting with one brush holding a box from (x0, y0) to (x1, y1).
CPaint* NewBoxPaint(const char* name, const int32_t line[3], const int32_t fill[3], double x0, double y0,
                    double x1, double y1) {
    auto* paint = new CPaint(1);
    if (name != nullptr)
        paint->SetName(name, 0);
    paint->startShowFlag = 1;
    CBrush* brush = paint->GetFirstBrush();
    brush->SetLineWidth(0.5, 0.5);
    brush->SetLineColor(line[0], line[1], line[2]);
    brush->SetFillColor(fill[0], fill[1], fill[2]);
    AppendStrokes(brush, kStrokeRectangle, {x0, y0, x1, y1});
    return paint;
}

// The box is brush 0 and the arrow is brush 1; ShapeButton finds them by these indexes. The six
// arrow points are starting values, which ShapeButton replaces with positions inside the button.
CPaint* NewArrowPaint() {
    const int32_t line[3] = {140, 140, 140}, fill[3] = {232, 232, 232};
    CPaint* paint = NewBoxPaint(nullptr, line, fill, 1, 1, 12, 12);
    CBrush* arrow = NewBrush("Brush 2");
    paint->AddBrush(arrow);
    arrow->SetBoolean(kBrushLine, false);
    arrow->SetFillColor(140, 140, 140);
    AppendStrokes(arrow, kStrokeLineSegment, {0, 0, -2, 1, -1, 2, 0, 1, 1, 2, 2, 1});
    return paint;
}

CButton* NewArrowButton(const char* name, CPaint* arrow) {
    auto* button = new CButton(1);
    button->SetName(name, 0);
    button->startShowFlag = 1;
    if (CImage* normal = button->GetNormalElements())
        normal->AddUnit(arrow, -1, kItemParent);
    return button;
}

// "bullet" and "rounded" share a stroke kind and are told apart by the corner radius set during a
// rebuild. An unknown name falls back to a plain rectangle.
int32_t StyleKind(const std::string& style) {
    if (style == "shape")
        return kStrokeShapedRectangle;
    if (style == "rounded" || style == "bullet")
        return kStrokeRoundedRectangle;
    if (style == "circular")
        return kStrokeCircularRectangle;
    if (style == "bevelled")
        return kStrokeBevelledRectangle;
    return kStrokeRectangle;
}

CScrollElement* Me(CUnit* self) { return dynamic_cast<CScrollElement*>(self); }

CUnit* SetRatio(CUnit* self, CMethodCall& call) {
    if (CScrollElement* me = Me(self))
        me->SetRatioPosition(call.ArgNumber(0));
    return nullptr;
}

const MethodRow kScrollElementMethods[] = {
    {"setRatio", &SetRatio, 1, 1, "ratio", -1},
};

void RegisterScrollElementMethods(CUnit* prototype) { RegisterMethodTable(prototype, kScrollElementMethods); }

}  // namespace

CScrollElement::CScrollElement(uint32_t flags) : CImage(flags) {
    AddType(kTypeScrollElement);
    AddClassName("ScrollElement");
    if (flags != 0)
        DeclareScrollProperties();
}

const CUnitClass& CScrollElement::Class() const { return kScrollElementClass; }

CUnit* CScrollElement::Clone(uint32_t flags) {
    auto* copy = new CScrollElement(flags);
    CopyPropertiesTo(copy, flags);
    CopyItemsTo(copy, flags);
    CopyOnClone(copy, flags);
    return copy;
}

void CScrollElement::DeclareScrollProperties() {
    const int32_t baseLine[3] = {232, 232, 232}, baseFill[3] = {240, 240, 240};
    CPaint* base = NewBoxPaint("base", baseLine, baseFill, 0, 0, 12, 100);
    const int32_t sliderLine[3] = {140, 140, 140}, sliderFill[3] = {232, 232, 232};
    CPaint* slider = NewBoxPaint("slider", sliderLine, sliderFill, 1, 1, 12, 12);
    CBrush* brush = slider->GetFirstBrush();
    brush->SetNumber(kBrushFillEdgeHardWidth, 1.5);
    brush->SetBoolean(kBrushFillLight, true);
    auto* gradient = new CGradient(true);
    gradient->SetStopColor(1, 0xDCDCDC);
    SetUnit(gradient, "angle", NewNumberUnit(0));
    AddReference(gradient);
    brush->SetFillGradient(gradient);
    ReleaseReference(gradient);
    CPaint* arrow = NewArrowPaint();
    CButton* up = NewArrowButton("up button", arrow);
    // The down button needs its own copy of the arrow, since ShapeButton moves the points of each
    // button separately.
    CButton* down = NewArrowButton("down button", static_cast<CPaint*>(arrow->Clone(0x3a)));

    DeclareText("mode", "vertical", kPropTyped);
    DeclareBoolean("auto_size", true, kPropTyped);
    DeclareNumber("scroll_width", 12, kPropTyped);
    DeclareNumber("scroll_height", 100, kPropTyped);
    SetUnit(this, "base_image", base, kPartFlags);
    SetUnit(this, "slider_image", slider, kPartFlags);
    SetUnit(this, "up_button", up, kPartFlags);
    SetUnit(this, "down_button", down, kPartFlags);
    DeclareNumber("slider_length", 50, kPropTyped);
    DeclareNumber("base_width", 100, kPropTyped);
    DeclareBoolean("arrow_fill", true, kPropTyped);
    SetUnit(this, "arrow_color", NewColorUnit(140, 140, 140, 255));
    DeclareText("style", "rounded", kPropTyped);
    DeclareText("link", "", kPropTyped);
    BuildSavedPropertyList(false);
    // Needs the properties above. Called from the constructor, it runs this class's Rebuild even
    // when a derived object is being made. The link is still empty, so the default size of 12 by
    // 100 stays.
    Rebuild(false);
}

CPaint* CScrollElement::GetBase() const { return dynamic_cast<CPaint*>(ObjectProperty(this, "base_image")); }
CPaint* CScrollElement::GetSlider() const { return dynamic_cast<CPaint*>(ObjectProperty(this, "slider_image")); }
CButton* CScrollElement::GetUpButton() const { return dynamic_cast<CButton*>(ObjectProperty(this, "up_button")); }
CButton* CScrollElement::GetDownButton() const {
    return dynamic_cast<CButton*>(ObjectProperty(this, "down_button"));
}

CObject* CScrollElement::GetTarget() {
    std::string link = Text(this, "link");
    return link.empty() ? nullptr : FindByPath(link.c_str());
}

// The area comes from the two size properties, not from the parts. Fractions are cut, so a width
// of 12.7 gives 12.
CRect CScrollElement::GetLocalBounds(uint32_t) {
    return CRect{0, 0, SaturateToInt32(Truncated(Number(this, "scroll_width", 12))),
                 SaturateToInt32(Truncated(Number(this, "scroll_height", 100)))};
}

// Positions are rounded down, and a size below 4 or not finite becomes 4. It does not rebuild,
// because Rebuild itself calls it to follow a target; SetFromRectangle rebuilds afterwards.
void CScrollElement::SetBoundsRect(double left, double top, double width, double height) {
    SetX(std::isfinite(left) ? std::floor(left) : 0);
    SetY(std::isfinite(top) ? std::floor(top) : 0);
    SetCenter(0, 0);
    SetUnit(this, "scroll_width", NewNumberUnit(std::isfinite(width) && width >= 4 ? width : 4));
    SetUnit(this, "scroll_height", NewNumberUnit(std::isfinite(height) && height >= 4 ? height : 4));
}

void CScrollElement::SetFromRectangle(const CRect& rect) {
    SetBoundsRect(rect.left, rect.top, static_cast<double>(rect.right) - rect.left,
                  static_cast<double>(rect.bottom) - rect.top);
    Rebuild(false);
}

int32_t CScrollElement::SliderTravel() const {
    CPaint* slider = GetSlider();
    CRect limits{};
    if (slider == nullptr || !slider->GetDragLimits(limits))
        return 0;
    return limits.bottom - limits.top;
}

void CScrollElement::Rebuild(bool) {
    UpdateOwnerLinks();
    RefreshArea();
    CImage* target = AsImage(GetTarget());
    // Following itself would make the bar's size feed its own next size, so a link to this element
    // is ignored.
    if (GetBooleanProperty("auto_size") && target != nullptr && target != this) {
        CRect t = target->GetWindowBounds(0x60);
        // A target with right 200, top 10 and bottom 110 puts the bar at x = 199, y = 10 with
        // height 99. This comes before W and H are read, so the geometry uses the new size.
        SetBoundsRect(static_cast<double>(t.right) - 1, t.top, Truncated(Number(this, "scroll_width", 12)),
                      static_cast<double>(t.bottom) - t.top - 1);
    }
    const double W = Number(this, "scroll_width", 12), H = Number(this, "scroll_height", 100);
    // Margin on each side of the base. W = 12 and base_width = 50 give 50 * 12 / 200 = 3, so the
    // base spans x from 3 to 9.
    const double m = (100 - Number(this, "base_width", 100)) * W / 200;
    const bool vertical = Text(this, "mode") == "vertical";
    // Each button gets at most half the length, so the two cannot overlap: a vertical bar 12 by
    // 100 has buttons 12 high, and one 12 by 16 has buttons 8 high.
    const double bw = vertical ? W : std::min(H, W / 2), bh = vertical ? std::min(W, H / 2) : H;
    CBrush* base = FirstBrush(GetBase());
    if (IsBoxShapeKind(FirstStrokeKind(base))) {
        SetPoint(base, 1, m, 0);
        SetPoint(base, 2, W - m, H);
    }
    // For a vertical bar 12 by 100 the track is 76 long. A slider_length of 50 makes s = 38, so
    // the slider runs from y = 12 to 50 and travel is 38.
    const double L = vertical ? H - 2 * bh : W - 2 * bw;
    const double s = Number(this, "slider_length", 50) * L / 100;
    CRectF box = vertical ? CRectF{0, static_cast<float>(bh), static_cast<float>(W), static_cast<float>(bh + s)}
                          : CRectF{static_cast<float>(H), 0, static_cast<float>(H + s), static_cast<float>(H)};
    const double travel = std::floor(L - s);
    const std::string style = Text(this, "style");
    const int32_t k = StyleKind(style);
    if (base != nullptr) {
        if (style == "bullet" || style == "rounded")
            base->SetNumber(kBrushRoundRadius, style == "bullet" ? 100 : 40);
        if (IsBoxShapeKind(FirstStrokeKind(base)))
            SetFirstStrokeKind(base, k);
    }
    CPaint* slider = GetSlider();
    // The prototype is made before the feature classes exist: its copies get the drag feature from
    // their own rebuild.
    if (slider != nullptr && FindPrototypeByName("FeatureDragDrop") != nullptr) {
        slider->EnsureDragFeature();
        slider->SetDragLimits(0, 0, vertical ? 0 : travel, vertical ? travel : 0);
        slider->SetSimpleSprite(true);
    }
    CBrush* sliderBrush = FirstBrush(slider);
    if (IsBoxShapeKind(FirstStrokeKind(sliderBrush))) {
        if (style == "rounded")
            sliderBrush->SetNumber(kBrushRoundRadius, 40);
        // With "bullet" the slider stays a plain rectangle while the base takes the rounded kind.
        SetFirstStrokeKind(sliderBrush, style == "bullet" ? kStrokeRectangle : k);
        SetPoint(sliderBrush, 1, box.left, box.top);
        SetPoint(sliderBrush, 2, box.right, box.bottom);
    }
    // The buttons come after the slider because ShapeButton copies the slider brush's properties
    // to theirs.
    ShapeButton(GetUpButton(), true, k, W, H, bw, bh);
    ShapeButton(GetDownButton(), false, k, W, H, bw, bh);
    WriteButtonScripts();
    RefreshArea();
    modified = 0;
}

void CScrollElement::ShapeButton(CButton* button, bool up, int32_t kind, double W, double H, double bw, double bh) {
    CImage* normal = button != nullptr ? button->GetNormalElements() : nullptr;
    if (normal == nullptr || normal->Count() == 0)
        return;
    CImage* e = AsImage(normal->ItemAt(0));
    if (e == nullptr)
        return;
    if (auto* paint = dynamic_cast<CPaint*>(e)) {
        CBrush* brush = paint->GetBrush(0);
        CBrush* sliderBrush = FirstBrush(GetSlider());
        // Copied first, because the copy could otherwise overwrite the style settings made below.
        if (brush != nullptr && sliderBrush != nullptr)
            sliderBrush->CopyPropertiesTo(brush, 8);
        const std::string style = Text(this, "style");
        if (IsBoxShapeKind(FirstStrokeKind(brush))) {
            SetFirstStrokeKind(brush, kind);
            // Up sits at the origin and down at the far end: for a vertical bar 12 by 100 the
            // boxes are (0, 0) to (12, 12) and (0, 88) to (12, 100).
            SetPoint(brush, 1, up ? 0 : W - bw, up ? 0 : H - bh);
            SetPoint(brush, 2, up ? bw : W, up ? bh : H);
        }
        if (brush != nullptr && style == "bullet") {
            SetUnit(brush, up ? "round_corner3" : "round_corner1", NewStringUnit("square"));
            SetUnit(brush, up ? "round_corner4" : "round_corner2", NewStringUnit("square"));
            brush->SetNumber(kBrushRoundRadius, 100);
        } else if (brush != nullptr && up && style == "rounded") {
            brush->SetNumber(kBrushRoundRadius, 40);
        }
        if (CBrush* arrow = paint->GetBrush(1)) {
            int32_t c = FindProperty("arrow_color");
            CUnit* colour = c >= 0 ? PropertyValue(c) : nullptr;
            // Cloned so that the brush does not share the unit held by the property. A value that
            // is not a colour is passed on as null.
            CUnit* copy = colour != nullptr && colour->IsColor() ? colour->Clone(0) : nullptr;
            AddReference(copy);
            arrow->SetFillColorValue(copy, GetBooleanProperty("arrow_fill"));
            ReleaseReference(copy);
            if (FirstStrokeKind(arrow) == kStrokeLineSegment) {
                const double cx = up ? bw / 2 : W - bw / 2, cy = up ? bh / 2 : H - bh / 2;
                // u scales the chevron with the smaller side, and d turns it over for the down
                // button. In a 12 by 12 up button u is 1 and the centre (6, 6), so the tip is at
                // (6, 4) and the notch at (6, 6). A down button centred at (6, 94) has its tip at
                // (6, 96).
                const double u = std::min(bw, bh) / 12, d = up ? 1 : -1;
                // A chevron: its tip, the outer and inner left corners, the notch, the right corners.
                const double pts[6][2] = {{cx, cy - 2 * u * d},         {cx - 3 * u, cy + u * d},
                                          {cx - 2 * u, cy + 2 * u * d}, {cx, cy},
                                          {cx + 2 * u, cy + 2 * u * d}, {cx + 3 * u, cy + u * d}};
                for (int32_t n = 0; n < 6; ++n)
                    SetPoint(arrow, n + 1, pts[n][0], pts[n][1]);
            }
        }
    }
    e->SetSimpleSprite(true);
}

void CScrollElement::WriteButtonScripts() {
    const std::string link = Text(this, "link");
    CObject* target = link.empty() ? nullptr : FindByPath(link.c_str());
    // The scripts call clickScroll, so they are written only for the two target types tested here.
    // With any other target, the existing scripts stay as they are.
    if (target == nullptr || !(target->IsA(kTypeEditBoxTarget) || target->IsA(kTypeRichTextTarget)))
        return;
    const std::string call = "link(\"" + link + "\").clickScroll(";
    // For a link named box the press script is link("box").clickScroll(-1); clicker=-1;
    // counter=10;. The first scroll happens at once, and clicker then makes the frame script from
    // PrepareRun repeat it until the release script sets it to 0.
    if (CButton* up = GetUpButton()) {
        if (CActionScript* s = up->GetButtonDownActions())
            s->SetText((call + "-1); clicker=-1; counter=10;").c_str());
        if (CActionScript* s = up->GetButtonUpActions())
            s->SetText("clicker=0;");
    }
    if (CButton* down = GetDownButton()) {
        if (CActionScript* s = down->GetButtonDownActions())
            s->SetText((call + "1); clicker=1; counter=10;").c_str());
        if (CActionScript* s = down->GetButtonUpActions())
            s->SetText("clicker=0;");
    }
}

void CScrollElement::SetRatioPosition(double ratio) {
    CPaint* slider = GetSlider();
    if (slider == nullptr)
        return;
    // While the slider is being dragged, the pointer decides its place, so a ratio from a script
    // is ignored. PrepareRun declares _drag, so before a run the property may not exist.
    if (slider->FindProperty("_drag") >= 0 && slider->GetBooleanProperty("_drag"))
        return;
    CRect limits{};
    if (!slider->GetDragLimits(limits))
        return;
    // A travel of 38 and a ratio of 0.5 give y = 19; a result that is not finite moves the slider
    // to 0.
    const double y = (static_cast<double>(limits.bottom) - limits.top) * ratio;
    slider->RefreshArea();
    slider->SetY(std::isfinite(y) ? y : 0);
    slider->RefreshArea();
}

bool CScrollElement::PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) {
    const std::string link = Text(this, "link");
    if ((flags & 4) == 0 && !link.empty()) {
        for (const char* name : {"clicker", "counter"}) {
            DeclareNumber(name, 0, kPropTyped);
            // Sets zero even when the number was already declared, so that no repeat is under way
            // at the start.
            SetUnit(this, name, NewNumberUnit(0));
        }
        const std::string call = "link(\"" + link + "\")";
        // A press sets counter to 10. It drops by one per frame and reaches -1 on the eleventh,
        // which scrolls and sets it to 2; from then on every third frame scrolls while clicker is
        // nonzero.
        if (auto* frame = dynamic_cast<CActionScript*>(GetEventActions(kTypeFeatureEventFrame, "onEnterFrame", true)))
            frame->SetText(("if (clicker){ counter--; \r\nif (counter < 0){ counter = 2; \r\n" + call +
                            ".clickScroll (clicker);}}\r\n")
                               .c_str());
        CPaint* slider = GetSlider();
        CRect limits{};
        if (slider != nullptr && slider->GetDragLimits(limits)) {
            slider->DeclareBoolean("_drag", false, kPropTyped);
            SetUnit(slider, "_drag", NewBooleanUnit(false));
            // Turns the slider's y into a ratio, the reverse of SetRatioPosition: y = 19 with a
            // travel of 38 passes 0.5. The travel is written into the text as a number, so later
            // limits reach this script only when PrepareRun writes it again.
            const std::string move = "if (_drag) " + call + ".moveScroll (position.y / " +
                                     std::to_string(limits.bottom - limits.top) + ");\r\n";
            // The string move must outlive this table, which keeps only a pointer to its
            // characters.
            const char* texts[3][2] = {{"onPress", "_drag = true;\r\n"},
                                       {"onRelease", "_drag = false;\r\n"},
                                       {"onMouseMove", move.c_str()}};
            for (auto& t : texts)
                if (auto* a = dynamic_cast<CActionScript*>(slider->GetEventActions(kTypeFeatureEventMouse, t[0], true)))
                    a->SetText(t[1]);
        }
    }
    // The base class runs last, when the handlers above are in place.
    return CImage::PrepareRun(flags, target, ctx);
}

void RegisterScrollElementClass() {
    RegisterClassFactory("ScrollElement", []() -> CUnit* { return new CScrollElement(1); });
}
