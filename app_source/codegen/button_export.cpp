// The Flash 8 export of buttons (see button_export.h): seven sprites per button (the clip M and its
// state clips N, O, D, B, A, H), the handlers that switch the state clips, and the getURL button.

#include "codegen/button_export.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "codegen/element_export.h"
#include "core/code_string.h"
#include "core/number_text.h"
#include "elements/buttons/button.h"
#include "script/action_script.h"
#include "script/event_scripts.h"
#include "swf/swf_action.h"
#include "swf/swf_export.h"
#include "swf/swf_fields.h"
#include "swf/swf_record.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"
#include "timeline/project.h"

namespace {

constexpr int32_t kModeFlash8 = 4;

// ---- handler texts ----

std::string ActionsText(CActionScript* actions) {
    if (actions == nullptr || !actions->HoldsScriptCode())
        return std::string();
    const char* text = actions->GetText();
    return text != nullptr ? std::string(text) : std::string();
}

std::string ValueText(const char* v) {
    CString text;
    AppendValueText(text, v);
    return text.data != nullptr ? text.data : "";
}

struct Texts {
    std::string open, close;
    // A tellTarget block of a code text (nothing for an empty one).
    std::string Block(const std::string& code) const {
        return code.empty() ? std::string() : open + code + "\n" + close;
    }
};

// The switch code of a check or radio button: the down actions when it is on, the up actions when off.
std::string SwitchCode(const Texts& t, const std::string& down, const std::string& up) {
    std::string w;
    if (!down.empty())
        w += "if (checked){\n" + t.open + down + "\n" + "tellTarget(\"\");}\n";
    if (!up.empty())
        w += std::string(down.empty() ? "if (!checked){\n" : "else {\n") + t.open + up + "\n" + "tellTarget(\"\");}\n";
    return w;
}

// The look of a press: the pressed clip, or for a radio button the clip of its state.
std::string PressedLook(bool radio) {
    std::string c = "normal.visible = 0;\nmouse_over.visible = 0;\n";
    if (radio)
        c += "button_down.visible = !checked;\nbutton_on.visible = checked;\n";
    else
        c += "button_down.visible = 1;\nbutton_on.visible = 0;\n";
    return c;
}

}  // namespace

void BuildButtonHandlers(CButton* button, const char* linkPath, std::vector<CButtonHandler>& out) {
    const bool check = button->IsCheck(), radio = button->IsRadio(), toggles = check || radio;
    Texts t;
    t.open = std::string("tellTarget(\"") + (linkPath != nullptr ? linkPath : "") + "\");\n";
    t.close = "tellTarget(\"\");\n";
    const std::string up = ActionsText(button->GetButtonUpActions());
    const std::string down = ActionsText(button->GetButtonDownActions());
    const std::string over = ActionsText(button->GetMouseOverActions());
    const std::string outText = ActionsText(button->GetMouseOutActions());
    const std::string variable = button->GetVariable();
    const std::string value = ValueText(button->GetValue());
    const std::string w = toggles ? SwitchCode(t, down, up) : std::string();

    std::string c;
    if (toggles)
        c += "checked = false;\n";
    c += "normal.visible = 1;\nmouse_over.visible = 0;\nbutton_down.visible = 0;\nbutton_on.visible = 0;\n"
         "animation.visible = 0;\nhot_zone.visible = 1;\nhot_zone.alpha = 0;\n";
    out.push_back({kEventConstructorFirst, "", c});

    c = toggles ? "if (!checked){\n" : "";
    c += "normal.visible = 0;\nmouse_over.visible = 1;\nbutton_down.visible = 0;\nbutton_on.visible = 0;\n";
    if (toggles)
        c += "}\n";
    out.push_back({kEventMouseHandlers, "onRollOver", c + t.Block(over)});

    c = toggles ? "if (!checked){\n" : "";
    c += "normal.visible = 1;\nmouse_over.visible = 0;\nbutton_down.visible = 0;\nbutton_on.visible = 0;\n"
         "animation.visible = 1;\nanimation.alpha = 100;\n";
    if (toggles)
        c += "}\n";
    out.push_back({kEventMouseHandlers, "onRollOut", c + t.Block(outText)});
    out.push_back({kEventMouseHandlers, "onDragOut", "onRollOut();"});
    // A held pointer coming back: the pressed look and the mouse over actions.
    out.push_back({kEventMouseHandlers, "onDragOver", PressedLook(radio) + t.Block(over)});

    out.push_back({kEventMouseHandlers, "onPress", PressedLook(radio) + (toggles ? std::string() : t.Block(down))});

    c.clear();
    if (check)
        c += "checked = !checked;\n";
    else if (radio)
        c += "checked = true;\n";
    c += "normal.visible = 0;\n";
    c += toggles ? "mouse_over.visible = !checked;\n" : "mouse_over.visible = 1;\n";
    c += "button_down.visible = 0;\nbutton_on.visible = checked;\n";
    if (!variable.empty() && check)
        c += t.open + variable + " = this.checked;\n" + t.close;
    else if (!variable.empty() && radio)
        c += t.open + variable + " = " + value + ";\n" + t.close;
    c += toggles ? w : t.Block(up);
    out.push_back({kEventMouseHandlers, "onRelease", c});

    // A release away from the button restores the look of its state and runs no actions.
    c = toggles ? "normal.visible = !checked;\nmouse_over.visible = 0;\nbutton_down.visible = 0;\n"
                  "button_on.visible = checked;\n"
                : "normal.visible = 1;\nmouse_over.visible = 0;\nbutton_down.visible = 0;\nbutton_on.visible = 0;\n";
    out.push_back({kEventMouseHandlers, "onReleaseOutside", c});

    if (toggles && !variable.empty()) {
        c = t.open;
        if (check)
            c += "this.result = !!" + variable + ";\n";
        else
            c += "this.result = " + variable + " == " + value + ";\n";
        c += t.close;
        c += "if (result != checked){\nchecked = result;\nnormal.visible = !checked;\nbutton_on.visible = checked;\n"
             "button_down.visible = 0;\nmouse_over.visible = 0;\n";
        c += w + "}\n\r\n";
        out.push_back({kEventEnterFrameHandler, "", c});
    }
}

// ---- the sprites ----

namespace {

CSwfMatrix* FullMatrix(const CSwfElementMatrix& m) {
    auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v * 65536)); };
    auto twips = [](double v) { return static_cast<int32_t>(std::lround(v * 20)); };
    return new CSwfMatrix(true, fixed(m.sx), fixed(m.sy), true, fixed(m.r0), fixed(m.r1), twips(m.tx), twips(m.ty));
}

CSwfMatrix* TranslationMatrix(double x, double y) {
    return new CSwfMatrix(false, 0, 0, false, 0, 0, static_cast<int32_t>(std::lround(x * 20)),
                          static_cast<int32_t>(std::lround(y * 20)));
}

// Exports one state set into its state sprite: every placement the set's elements record becomes a
// PlaceObject2 of the sprite, moved by (dx, dy).
void ExportStateSet(CSwfExport& ex, CImage* set, CSwfSprite* sprite, bool hotZone, double shift, double dx = 0,
                    double dy = 0) {
    if (set == nullptr || sprite == nullptr)
        return;
    CSwfPlacementList placed;
    SwfExportDefinitions(ex, set, &placed, 0);
    set->SetOwners(nullptr, nullptr, nullptr, nullptr);
    for (CObject* element : placed) {
        CImage* image = AsImage(element);
        if (image == nullptr || image == set)
            continue;
        CSwfElementState& st = ex.State(element);
        const int32_t alpha = hotZone ? 0 : image->GetAccumulatedAlpha255();
        for (const CSwfPlacement& p : st.placements) {
            if (p.characterId == -1)
                continue;
            CSwfElementMatrix m = ComputeSwfMatrix(image, p.flags, p.x + shift, p.y + shift, true);
            m.tx += dx;
            m.ty += dy;
            std::unique_ptr<CSwfMatrix> matrix(FullMatrix(m));
            CSwfColorTransform colour(true, false, 0, 0, 0, 0, 255, 255, 255, alpha);
            sprite->AddRecord(MakeSwfPlaceObject2(false, false, true, false, p.depth, p.characterId, matrix.get(),
                                                  &colour, 0, nullptr, 0));
        }
        ClearSwfPlacements(ex, element);
    }
}

// A filled rectangle of width x height pixels from (0, 0), added to the export; its character id.
int32_t RectangleShape(CSwfExport& ex, double width, double height) {
    const int32_t w = static_cast<int32_t>(std::lround(width * 20)), h = static_cast<int32_t>(std::lround(height * 20));
    auto* shape = new CSwfDefineShape(CRect{0, 0, w, h});
    CSwfRgba black = SwfRgba(0, 0, 0, 255, false);
    int32_t fill = shape->AddSolidFill(black);
    shape->EndShape();
    shape->AddShapeRecord(new CSwfStyleChangeRecord(false, false, true, false, true, 0, 0, 0, fill, 0, nullptr, nullptr));
    shape->AddShapeRecord(new CSwfStraightEdgeRecord(w, 0));
    shape->AddShapeRecord(new CSwfStraightEdgeRecord(0, h));
    shape->AddShapeRecord(new CSwfStraightEdgeRecord(-w, 0));
    shape->AddShapeRecord(new CSwfStraightEdgeRecord(0, -h));
    shape->AddShapeRecord(new CSwfEndShapeRecord());
    ex.AddSwfRecord(shape);
    return shape->characterId;
}

CSwfActionPush* PushText(const char* text) {
    auto* push = new CSwfActionPush(0);
    push->text = text;
    return push;
}
CSwfActionPush* PushFloat(double v) {
    auto* push = new CSwfActionPush(1);
    push->number = static_cast<float>(v);
    return push;
}
CSwfActionPush* PushInteger(int32_t v) {
    auto* push = new CSwfActionPush(7);
    push->integer = v;
    return push;
}

// _alpha += _ar / frame rate.
void AppendAlphaStep(CSwfDoAction* action, double frameRate) {
    action->AddRecord(PushText(""));
    action->AddRecord(PushInteger(6));
    action->AddRecord(PushText(""));
    action->AddRecord(PushInteger(6));
    action->AddRecord(new CSwfActionCode(0x22));  // GetProperty
    action->AddRecord(PushText("_ar"));
    action->AddRecord(new CSwfActionCode(0x1C));  // GetVariable
    action->AddRecord(PushFloat(frameRate));
    action->AddRecord(new CSwfActionCode(0x0D));  // Divide
    action->AddRecord(new CSwfActionCode(0x0A));  // Add
    action->AddRecord(new CSwfActionCode(0x23));  // SetProperty
}

// The fade clip's two frames: the first sets the rate and steps, the second steps; the clip loops
// through both, so the alpha changes on every frame.
void AppendFadeFrames(CSwfSprite* sprite, double alphaRate, double frameRate) {
    auto* first = new CSwfDoAction;
    first->AddRecord(PushText("_ar"));
    first->AddRecord(PushFloat(alphaRate));
    first->AddRecord(new CSwfActionCode(0x1D));  // SetVariable
    AppendAlphaStep(first, frameRate);
    sprite->AddRecord(first);
    sprite->AddRecord(new CSwfShowFrame);
    auto* second = new CSwfDoAction;
    AppendAlphaStep(second, frameRate);
    sprite->AddRecord(second);
    sprite->AddRecord(new CSwfShowFrame);
}

// Shows each state set as the export draws it and exports it into its sprite (null: left out), moved
// by (dx, dy).
void ExportStateSets(CSwfExport& ex, CButton* button, CSwfSprite* const sprites[kSetCount], double dx, double dy) {
    button->ShowNormalSet(kButtonNormal, false, false);
    ExportStateSet(ex, button->GetNormalElements(), sprites[kSetNormal], false, 0, dx, dy);
    button->ShowMouseOverSet(kButtonMouseOver, false);
    ExportStateSet(ex, button->GetMouseOverElements(), sprites[kSetMouseOver], false, 0, dx, dy);
    button->ShowButtonDownSet(false);
    ExportStateSet(ex, button->GetButtonDownElements(), sprites[kSetButtonDown], false, 0, dx, dy);
    button->ShowHotZoneSet();
    ExportStateSet(ex, button->GetHotZoneElements(), sprites[kSetHotZone], true, 0, dx, dy);
    button->ShowButtonOnSet(false);
    ExportStateSet(ex, button->GetButtonOnElements(), sprites[kSetButtonOn], false, 0, dx, dy);
}

// The invisible hit area of a button that is always hot and has no hot zone of its own: its local
// bounds filled, at (x, y) in the sprite.
void AddHotRectangle(CSwfExport& ex, CButton* button, CSwfSprite* h, double x, double y) {
    CRect r = button->GetLocalBounds(33);
    const double w = static_cast<double>(r.right) - r.left, hh = static_cast<double>(r.bottom) - r.top;
    if (!(w > 0 && hh > 0))
        return;
    int32_t shape = RectangleShape(ex, w, hh);
    std::unique_ptr<CSwfMatrix> matrix(new CSwfMatrix(true, 65536, 65536, true, 0, 0,
                                                      static_cast<int32_t>(std::lround((r.left + x) * 20)),
                                                      static_cast<int32_t>(std::lround((r.top + y) * 20))));
    CSwfColorTransform none(true, true, 0, 0, 0, 0, 0, 0, 0, 0);
    h->AddRecord(MakeSwfPlaceObject2(false, false, true, false, 3, shape, matrix.get(), &none, 0, nullptr, 0));
}

void Place(CSwfSprite* sprite, int32_t& depth, CSwfSprite* placed, const char* name, double x, double y) {
    std::unique_ptr<CSwfMatrix> matrix(TranslationMatrix(x, y));
    sprite->AddRecord(MakeSwfPlaceObject2(false, false, true, false, depth++, placed->characterId, matrix.get(), nullptr,
                                          0, name, 0));
}

}  // namespace

void ExportButtonSwf(CSwfExport& ex, CObject* unit, CSwfPlacementList* list, uint32_t flags) {
    if (flags & kSwfWalkShadows)
        return;
    auto* button = dynamic_cast<CButton*>(unit);
    if (button == nullptr)
        return;
    // The fade copy, when the run preparation of the export did not make it.
    CImage* fadeSet = button->GetAnimationElements();
    if (button->GetBooleanProperty("animation") && (fadeSet == nullptr || fadeSet->Count() == 0))
        button->StartAnimation(true);
    // Made first, so their character ids follow one another: M, N, O, D, B, A, H.
    CSwfSprite* m = new CSwfSprite, *n = new CSwfSprite, *o = new CSwfSprite, *d = new CSwfSprite;
    CSwfSprite* b = new CSwfSprite, *a = new CSwfSprite, *h = new CSwfSprite;
    const double mo = button->GetMouseOverOffset(), dn = button->GetButtonDownOffset(), on = button->GetButtonOnOffset();
    CSwfSprite* const sets[kSetCount] = {n, o, d, b, h};
    ExportStateSets(ex, button, sets, 0, 0);
    CImage* fade = button->GetAnimationElements();
    ExportStateSet(ex, fade, a, false, mo);

    auto filled = [](CImage* set) { return set != nullptr && set->Count() > 0; };
    const bool hasN = filled(button->GetNormalElements()), hasO = filled(button->GetMouseOverElements());
    const bool hasD = filled(button->GetButtonDownElements()), hasB = filled(button->GetButtonOnElements());
    const bool hasH = filled(button->GetHotZoneElements()), hasA = filled(fade);
    const double cx = button->GetCenterX(), cy = button->GetCenterY();
    // An ActionScript 3 movie runs none of these handlers (its button classes switch their own state
    // sprites): the clip shows the look they start with, the normal state over the invisible hot zone.
    const bool switched = !ex.actionScript3;
    int32_t depth = 3;
    if (hasN)
        Place(m, depth, n, "normal", 0, 0);
    if (switched && (hasO || hasN))
        Place(m, depth, hasO ? o : n, "mouse_over", -mo, -mo);
    if (switched && (hasD || hasO || hasN))
        Place(m, depth, hasD ? d : hasO ? o : n, "button_down", dn, dn);
    if (hasH) {
        Place(m, depth, h, "hot_zone", 0, 0);
    } else if (button->GetAlwaysHot()) {
        AddHotRectangle(ex, button, h, 0, 0);
        Place(m, depth, h, "hot_zone", -cx, -cy);
    }
    if (switched && (hasB || hasN))
        Place(m, depth, hasB ? b : n, "button_on", on, on);
    if (switched && hasA) {
        Place(m, depth, a, "animation", 0, 0);
        const double rate = fade->GetNumberProperty("alpha_rate");
        AppendFadeFrames(a, rate, ex.frameRate);
    }

    CString link;
    button->ResolveLinkTarget(&link, kModeFlash8);
    std::vector<CButtonHandler> handlers;
    BuildButtonHandlers(button, link.data != nullptr ? link.data : "", handlers);
    CProject* project = AsProject(ex.project);
    CEventScripts* registry = project != nullptr ? project->eventScripts : nullptr;
    if (registry != nullptr && switched) {
        for (const CButtonHandler& hd : handlers)
            registry->AddEventScript(button, nullptr, hd.events, kModeFlash8, hd.code.c_str(),
                                     hd.name.empty() ? nullptr : hd.name.c_str(), 0);
        CCodeString code;
        code.exportMode = kModeFlash8;
        registry->WriteEventScripts(button, code, kEventConstructorFirst);
        registry->WriteEventScripts(button, code, kEventConstructorThird);
        if (CSwfDoAction* action = CompileElementActionsAt(button, code.data != nullptr ? code.data : "", 1))
            m->AddRecord(action);
    }
    m->AddRecord(new CSwfShowFrame);
    if (switched) {
        auto* stop = new CSwfDoAction;
        stop->AddRecord(new CSwfActionCode(0x07));
        m->AddRecord(stop);
        m->AddRecord(new CSwfShowFrame);
    }
    for (CSwfSprite* s : {n, o, d, b, a, h, m})
        ex.AddSwfRecord(s);
    AddSwfPlacement(ex, button, m->characterId, ex.NextSwfDepth(), 0, cx, cy, nullptr);
    if (list != nullptr)
        list->push_back(button);
}

void ExportButtonStateSprites(CSwfExport& ex, CButton* button, int32_t ids[kSetCount], int32_t only) {
    bool present[kSetCount];
    ButtonSetsPresent(button, present);
    CSwfSprite* sprites[kSetCount] = {};
    for (int32_t i = 0; i < kSetCount; ++i)
        sprites[i] = present[i] && (only < 0 || only == i) ? new CSwfSprite : nullptr;
    // Where the button's own picture draws its clip of states: the button's local frame, whose origin
    // lies at minus its centre in the button's sprite.
    const double cx = button->GetCenterX(), cy = button->GetCenterY();
    ExportStateSets(ex, button, sprites, -cx, -cy);
    CImage* zone = button->GetHotZoneElements();
    if (CSwfSprite* h = sprites[kSetHotZone]; h != nullptr && (zone == nullptr || zone->Count() == 0))
        AddHotRectangle(ex, button, h, -2 * cx, -2 * cy);
    button->ShowNormalSet(kButtonNormal, false, false);
    for (int32_t i = 0; i < kSetCount; ++i) {
        ids[i] = 0;
        if (sprites[i] == nullptr)
            continue;
        sprites[i]->AddRecord(new CSwfShowFrame);
        ids[i] = sprites[i]->characterId;
        ex.AddSwfRecord(sprites[i]);
    }
}

namespace {

void WriteCString(CByteStream& s, const char* text) {
    if (text != nullptr)
        s.WriteBytes(text, static_cast<int32_t>(std::strlen(text)));
    s.WriteByte(0);
}

}  // namespace

int32_t ExportSwfGetUrl(CSwfExportTarget& target, double width, double height, const char* url, const char* window) {
    CSwfMovie* movie = target.GetSwfMovie();
    if (movie == nullptr || !(width * 20 >= 1) || !(height * 20 >= 1) || width > 0xFFFF || height > 0xFFFF)
        return 0;
    const int32_t w = static_cast<int32_t>(std::lround(width * 20)), h = static_cast<int32_t>(std::lround(height * 20));
    auto* area = new CSwfDefineShape(CRect{0, 0, w, h});
    CSwfRgba black = SwfRgba(0, 0, 0, 255, false);
    area->AddSolidFill(black);
    area->EndShape();
    AddFilledRectangleRecords(*area, w, h);
    movie->AddRecord(area);
    // The area is only the hit-test state: the button is never seen. Its release runs GetURL with the
    // URL and window as action strings, so no script literal has to hold them.
    auto* button = new CSwfCharacterTag(34);
    CByteStream& b = button->body;
    b.WriteByte(0);   // not a menu button
    b.WriteU16(0);    // the offset of the actions, set below
    int32_t offsetAt = b.length - 2;
    b.WriteByte(0x08);  // hit test state only
    b.WriteU16(static_cast<uint32_t>(area->characterId));
    b.WriteU16(1);
    b.WriteByte(0);  // identity matrix
    b.WriteByte(0);  // colour transform without terms
    b.WriteByte(0);  // end of the characters
    int32_t actions = b.length;
    b.data[offsetAt] = static_cast<uint8_t>((actions - offsetAt) & 0xFF);
    b.data[offsetAt + 1] = static_cast<uint8_t>((actions - offsetAt) >> 8);
    b.WriteU16(0);      // the last condition
    b.WriteByte(0x08);  // over down to over up: the release
    b.WriteByte(0);
    CByteStream get;
    WriteCString(get, url != nullptr ? url : "");
    WriteCString(get, window != nullptr ? window : "");
    b.WriteByte(0x83);  // GetURL
    b.WriteU16(static_cast<uint32_t>(get.length));
    b.WriteStream(get);
    b.WriteByte(0);
    movie->AddRecord(button);
    return button->characterId;
}

void RegisterButtonExport() {
    RegisterButtonAs3();
    CSwfWalkRow row{};
    row.exportDefinitions = &ExportButtonSwf;
    RegisterSwfWalkRow(kTypeButton, row);
}
