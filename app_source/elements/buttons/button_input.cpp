// The button's behaviour in a run: pointer moves, presses and releases change the state shown and run
// the four action lists on the link target; check and radio buttons bind "checked" to a script
// variable through two generated functions (setExpression, getExpression) that the tick follows; the
// optional fade shows a copy of the hover look fading out when the pointer leaves.

#include <cmath>
#include <cstring>

#include "core/number_text.h"
#include "elements/buttons/button.h"
#include "elements/change_scope.h"
#include "object/child_passes.h"
#include "object/object_paths.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/compiled_units.h"
#include "script/function_call.h"
#include "script/interpreter.h"
#include "values/value_units.h"

namespace {

// The rectangle is half open: with left 0 and right 10, x 0 and x 9 are inside and x 10 is not, so
// two areas that share an edge never both claim a point.
bool InsideRect(const CRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}
// A width or height of zero or less counts as empty, which also catches a rectangle that shrinking
// has turned inside out.
bool EmptyRect(const CRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// Whether a radio value is script text as it stands: a number, true, false or a quoted literal.
bool IsLiteralValue(const char* v) {
    if (IsNumberText(v) || std::strcmp(v, "true") == 0 || std::strcmp(v, "false") == 0)
        return true;
    size_t n = std::strlen(v);
    // The first and last characters must be the same quote, and the length test keeps a lone quote
    // from matching itself.
    if (n < 2 || (v[0] != '"' && v[0] != '\'') || v[n - 1] != v[0])
        return false;
    // Only the text between the quotes is scanned. A backslash takes the next character with it,
    // so 'a\'b' passes while 'a'b' fails: its inner quote would end the literal early.
    for (size_t i = 1; i + 1 < n; ++i) {
        if (v[i] == '\\') {
            if (++i >= n - 1)
                return false;  // the escape would take the closing quote
            continue;
        }
        if (v[i] == v[0] || v[i] == '\n' || v[i] == '\r')
            return false;
    }
    return true;
}

}  // namespace

// The literal test keeps values that are already script text from being quoted twice: 12, true and
// 'big' go out unchanged, while big becomes "big". BindingText uses this for both the assignment
// and the comparison, so both sides see the same value.
void AppendValueText(CString& out, const char* v) {
    if (IsLiteralValue(v)) {
        out += v;
        return;
    }
    out += '"';
    for (const char* p = v; *p != 0; ++p) {
        switch (*p) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += *p; break;
        }
    }
    out += '"';
}

namespace {

// The path a link target is written with for an export mode: the first text for ActionScript 3
// bits, the second for bit 4, the third otherwise.
const char* PathForMode(uint32_t mode, uint32_t as3Bits, const char* as3, const char* as2, const char* other) {
    // The ActionScript 3 bits are tested first and win over bit 4. The mask differs by caller:
    // mode 0x80 gives "_elements.root" for the root, whose mask is 0xA0, but plain "parent" for
    // the parent, whose mask is 0x20.
    if (mode & as3Bits)
        return as3;
    return (mode & 4) ? as2 : other;
}

// A missing property and a value that is not a function both give null, which the callers take as
// "nothing to call".
CFunctionUnit* FunctionProperty(CObject* o, const char* name) {
    int32_t i = o->FindProperty(name);
    if (i < 0)
        return nullptr;
    CUnit* v = o->PropertyValue(i);
    return v != nullptr && v->IsFunction() ? static_cast<CFunctionUnit*>(v) : nullptr;
}

}  // namespace

// ---- the link target ----

CObject* CButton::ResolveLinkTarget(CString* pathOut, uint32_t exportMode) {
    // A mode other than "root" and "parent", including a missing one, falls through to the path in
    // "link". The result can be null, so callers that run script put the null unit in its place.
    const char* mode = GetTextProperty("link_mode");
    if (mode == nullptr)
        mode = "";
    if (std::strcmp(mode, "root") == 0) {
        if (pathOut != nullptr)
            *pathOut = PathForMode(exportMode, 0xA0, "_elements.root", "_root", "root");
        CObject* project = GetProject(nullptr);
        return project != nullptr ? project : GetRoot();
    }
    if (std::strcmp(mode, "parent") == 0) {
        CObject* target = GetParentSprite();
        bool menu = false;
        // A button inside a menu element aims past the menu at the sprite above it, and the
        // written path gains a second parent step to match. A menu with no sprite above it stays
        // the target, with the single step.
        if (target != nullptr && target->GetTypeId() == kTypeMenuElement) {
            if (CObject* above = target->GetParentSprite()) {
                target = above;
                menu = true;
            }
        }
        if (pathOut != nullptr)
            *pathOut = menu ? PathForMode(exportMode, 0x20, "Object(parent.parent)", "_parent._parent", "parent.parent")
                            : PathForMode(exportMode, 0x20, "Object(parent)", "_parent", "parent");
        return target;
    }
    const char* link = GetTextProperty("link");
    CObject* target = link != nullptr && link[0] != 0 ? FindByPath(link) : nullptr;
    if (pathOut != nullptr) {
        // The text is cleared first, so a link that finds nothing leaves an empty path. A link
        // that resolves is written as it stands, whatever the export mode.
        pathOut->Truncate(0);
        if (target != nullptr)
            *pathOut = link;
    }
    return target;
}

// ---- actions ----

bool CButton::RunActions(CActionScript* actions) {
    if (actions == nullptr || !actions->HoldsScriptCode())
        return false;
    CObject* target = ResolveLinkTarget(nullptr, 0);
    // The script may drop the button or replace this action list while it runs, so both are held
    // until RunScript has returned.
    AddReference(this);
    AddReference(actions);
    CScriptContext ctx;
    bool result = RunScript(actions, this, target != nullptr ? static_cast<CUnit*>(target) : GetNullUnit(), 1, &ctx);
    ReleaseReference(actions);
    ReleaseReference(this);
    return result;
}

bool CButton::RunMouseOverActions() { return RunActions(GetMouseOverActions()); }
bool CButton::RunMouseOutActions() { return RunActions(GetMouseOutActions()); }
bool CButton::RunButtonDownActions() { return RunActions(GetButtonDownActions()); }
bool CButton::RunButtonUpActions() { return RunActions(GetButtonUpActions()); }

// ---- the binding ----

void CButton::BindingText(CString& out) const {
    out.Truncate(0);
    const char* v = GetVariable();
    if (v[0] == 0 || IsPush())
        return;
    // For a variable named a, a check button gets "function setExpression(state){ a = state;}
    // function getExpression(){ return a;} ". The state comes in as a parameter because the
    // variable itself holds true or false.
    if (IsCheck()) {
        out += "function setExpression(state){ ";
        out += v;
        out += " = state;} function getExpression(){ return ";
        out += v;
        out += ";} ";
        return;
    }
    const char* w = GetValue();
    if (w[0] == 0)
        return;
    // A radio button writes its own value and compares against it: variable size with value big
    // gives size = "big" and (size == "big"). Buttons sharing a variable but holding different
    // values therefore exclude each other, each learning of the change in its Tick.
    out += "function setExpression(){ ";
    out += v;
    out += " = ";
    AppendValueText(out, w);
    out += ";} function getExpression(){ return (";
    out += v;
    out += " == ";
    AppendValueText(out, w);
    out += ");} ";
}

// Does not touch the bound variable, which lets Tick follow that variable without writing it back.
void CButton::AssignChecked(bool state) {
    int32_t i = FindProperty("checked");
    if (i >= 0)
        SetPropertyIndex(i, NewBooleanUnit(state), kSetQuiet, nullptr);
}

// The property changes first, then the script variable through the generated setter. Until
// PrepareRun has made a binding script, or when the button names no variable, only the property
// changes.
void CButton::SetChecked(bool state) {
    AssignChecked(state);
    if (GetVariable()[0] == 0 || bindingScript_ == nullptr)
        return;
    CFunctionUnit* set = FunctionProperty(this, "setExpression");
    if (set == nullptr)
        return;
    CObject* target = ResolveLinkTarget(nullptr, 0);
    CCollectionUnit* args = NewCollectionUnit();
    AddReference(args);
    // Only the check button's setter declares a parameter; a radio button's setter has its value
    // written into its text, so its argument list stays empty.
    if (IsCheck())
        args->Push(NewBooleanUnit(state));
    AddReference(this);
    AddReference(set);
    CScriptContext ctx;
    CallFunction(bindingScript_, set, args, target != nullptr ? static_cast<CUnit*>(target) : GetNullUnit(), &ctx,
                 kCallPlain);
    ReleaseReference(set);
    ReleaseReference(this);
    ReleaseReference(args);
}

// ---- pointer input ----

CRect CButton::HotArea() {
    // The cached rectangle is reused only when both the epoch and the subtree stamp still match.
    const uint64_t epoch = ElementEpochOutsideScopes();
    if (epoch == hotEpoch_ && SubtreeStamp() == hotStamp_)
        return hotArea_;
    CImage* zone = GetHotZoneElements();
    hotArea_ = zone != nullptr && zone->Count() > 0 ? zone->GetLocalBounds(0) : GetLocalBounds(0);
    // Both marks are read again after the bounds are computed, so a change made by that
    // computation would not make the fresh result stale at once.
    hotEpoch_ = ElementEpochOutsideScopes();
    hotStamp_ = SubtreeStamp();
    return hotArea_;
}

CRect CButton::MoveReachExtra() {
    CRect hot = HotArea(), out{0, 0, 0, 0};
    if (!EmptyRect(hot))
        LocalRectThroughOwnMatrix(out, hot, true);
    return out;
}

// Works on transitions: pointerInside_ makes the over and out actions run once per entry and exit,
// while further moves inside only set the cursor. Outside a run the move is simply routed on.
bool CButton::OnMouseMove(void* origin, int32_t x, int32_t y, uint32_t keys, int32_t) {
    int32_t lx, ly;
    if (!GlobalToLocalInt(lx, ly, x, y, false))
        return false;
    if (!IsRunMode())
        return RouteElementMouseMove(origin, x, y, lx, ly, keys);
    const bool held = (keys & 1) != 0;
    AddReference(this);
    bool handled = false;
    // With the pointer button held down from a press elsewhere, moves are ignored, so dragging
    // across does not trigger the button. Menu mode lifts this, and a press that began here keeps
    // being followed.
    if (pressed_ || !held || GetMenuMode()) {
        CRect hot = HotArea();
        if (!EmptyRect(hot)) {
            // Hovering needs the pointer four units inside the edge: a hot area from 0 to 100
            // reacts from 4 to 95, and one 8 units wide or less never counts as entered.
            // OnMouseButton tests the full area instead.
            CRect shrunk = {hot.left + 4, hot.top + 4, hot.right - 4, hot.bottom - 4};
            const bool inside = !EmptyRect(shrunk) && InsideRect(shrunk, lx, ly);
            if (inside) {
                if (!pointerInside_) {
                    const bool on = IsChecked();
                    // A held pointer coming back shows the pressed look, as a press does; hovering a
                    // check or radio button that is on keeps its look but still runs the actions.
                    if (held) {
                        if (!(IsRadio() && on)) {
                            CElementChangeScope scope(this);
                            ShowButtonDownSet(true);
                        }
                        // Set on each held entry, even where the look stays, so that PressInside
                        // accepts the release that follows. In menu mode this lets a press begun
                        // elsewhere end as a click here.
                        pressed_ = 1;
                    } else if (!on) {
                        CElementChangeScope scope(this);
                        ShowMouseOverSet(kButtonMouseOver, false);
                    }
                    RunMouseOverActions();
                    pointerInside_ = 1;
                }
                ElementShellHooks().SetMouseCursor(kCursorHand);
                handled = true;
            } else if (pointerInside_) {
                // A check or radio button that is on keeps its look when the pointer leaves; the
                // mouse out actions run either way.
                if (!IsChecked()) {
                    CElementChangeScope scope(this);
                    if (GetBooleanProperty("animation"))
                        ShowNormalFading();
                    else
                        ShowNormalSet(kButtonNormal, false, true);
                }
                RunMouseOutActions();
                pointerInside_ = 0;
            }
        }
    }
    // A move inside the hover area is not routed further and reports false; other moves, including
    // the one that leaves, go on to the usual routing.
    bool result = handled ? false : RouteElementMouseMove(origin, x, y, lx, ly, keys);
    ReleaseReference(this);
    return result;
}

// A push button runs its down actions on the press and its up actions on the release. Check and
// radio buttons only change their look on the press and decide on the release, where down actions
// mean "now on" and up actions "now off".
void CButton::PressInside(int32_t kind) {
    if (kind == 2) {
        if (IsPush()) {
            ShowButtonDownSet(true);
            pressed_ = 1;
            RunButtonDownActions();
        } else {
            if (!(IsRadio() && IsChecked()))
                ShowButtonDownSet(true);
            pressed_ = 1;
        }
        return;
    }
    // A release counts only after a press recorded in pressed_, so letting go here after pressing
    // elsewhere does nothing.
    if (kind != 1 || !pressed_)
        return;
    if (IsPush()) {
        ShowMouseOverSet(kButtonMouseOver, true);
        RunButtonUpActions();
        pressed_ = 0;
        return;
    }
    const bool c = IsChecked();
    // A radio button that is on stays on; the variable is set before the actions run.
    const bool next = IsRadio() ? true : !c;
    SetChecked(next);
    if (next) {
        ShowButtonOnSet(true);
        RunButtonDownActions();
    } else {
        ShowMouseOverSet(kButtonMouseOver, true);
        RunButtonUpActions();
    }
    pressed_ = 0;
}

bool CButton::OnMouseButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t) {
    HandDownOwedMoves();
    int32_t lx, ly;
    if (!GlobalToLocalInt(lx, ly, x, y, false))
        return false;
    if (!IsRunMode())
        return RouteMouseButton(origin, x, y, lx, ly, state);
    CRect hot = HotArea();
    if (EmptyRect(hot) || !InsideRect(hot, lx, ly)) {
        if (state == 1 && pressed_) {
            // A release away from a press restores the look of the button's state; no actions run.
            pressed_ = 0;
            AddReference(this);
            if (IsChecked())
                ShowButtonOnSet(true);
            else
                ShowNormalSet(kButtonNormal, false, true);
            ReleaseReference(this);
        }
        return RouteMouseButton(origin, x, y, lx, ly, state);
    }
    AddReference(this);
    // Inside the hot area the event is consumed, so the method returns true even for a release
    // that PressInside ignores.
    PressInside(state);
    ReleaseReference(this);
    return true;
}

bool CButton::OnDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) {
    if (!IsRunMode())
        return CImage::OnDoubleClick(origin, x, y, nested);
    // The second press of a double click counts as an ordinary press (state 2), so that the
    // release after it finds pressed_ set and fast clicking loses no click.
    return OnMouseButton(origin, x, y, 2, nested);
}

void CButton::OnMouseOut() {
    // When OnMouseMove has already noticed the exit, the flag is clear and the out actions do not
    // run a second time. pressed_ is left alone, so a held press can still come back.
    if (!pointerInside_)
        return;
    AddReference(this);
    if (!IsChecked())
        ShowNormalSet(kButtonNormal, false, true);
    RunMouseOutActions();
    pointerInside_ = 0;
    ReleaseReference(this);
}

// ---- the run ----

bool CButton::PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) {
    pointerInside_ = 0;
    pressed_ = 0;
    if (flags & kPrepareLeaveRun) {
        bool ok = CObject::PrepareRun(flags, target, ctx);
        for (CImage* set : {GetNormalElements(), GetMouseOverElements(), GetButtonDownElements()})
            if (set != nullptr) {
                set->originOffsetX = set->originOffsetY = 0;
                set->UpdateMatrix();
            }
        ShowNormalSet(kButtonNormal, false, false);
        return ok;
    }
    runMode = 1;
    // The editor may have left the sets that are not current faint, so full alpha is restored
    // before the normal set is shown alone.
    for (CImage* set : {GetNormalElements(), GetMouseOverElements(), GetButtonDownElements(), GetButtonOnElements()})
        if (set != nullptr)
            set->SetAlpha(1);
    if (CImage* zone = GetHotZoneElements())
        zone->Hide(2);
    ShowNormalSet(kButtonNormal, true, false);
    // Flag 4 leaves out the fade, the state offsets and the binding; the base class preparation
    // below still runs.
    if (!(flags & 4)) {
        StartAnimation(false);
        if (CImage* normal = GetNormalElements()) {
            const double x = normal->GetX(), y = normal->GetY();
            const double m = GetMouseOverOffset(), d = GetButtonDownOffset(), o = GetButtonOnOffset();
            if (CImage* over = GetMouseOverElements()) {
                // The hover set moves up and left, the pressed and on sets down and right. With
                // the normal set at (10, 10), a hover offset of 2 and a down offset of 1 give (8,
                // 8) and (11, 11).
                over->SetPosition(x - m, y - m);
                over->UpdateMatrix();
            }
            if (CImage* down = GetButtonDownElements()) {
                down->SetPosition(x + d, y + d);
                down->UpdateMatrix();
            }
            if (CImage* on = GetButtonOnElements()) {
                on->SetPosition(x + o, y + o);
                on->UpdateMatrix();
            }
        }
        CString text;
        BindingText(text);
        if (!IsPush() && GetVariable()[0] != 0) {
            CActionScript* script = new CActionScript(1);
            script->InitFromText(text.data, this);
            generatedScripts_.Push(script);
            bindingScript_ = script;
            // Running the text with the button as its object defines the two functions on the
            // button, where SetChecked and Tick look them up by name. A radio button without a
            // value has empty text, so it defines neither.
            RunScript(script, this, this, 1, ctx);
        }
    }
    return CObject::PrepareRun(flags, target, ctx);
}

void CButton::Tick(double frameRate, uint32_t flags, CScriptContext* ctx) {
    HandDownOwedMoves();
    AddReference(this);
    CFunctionUnit* get = nullptr;
    if (GetVariable()[0] != 0 && bindingScript_ != nullptr && frameRate != 0)
        get = FunctionProperty(this, "getExpression");
    if (get != nullptr) {
        CObject* target = ResolveLinkTarget(nullptr, 0);
        CScriptContext own;
        CScriptContext* c = ctx != nullptr ? ctx : &own;
        // The button is on the context's object stack during the call, and is popped only after
        // the result has been turned into a boolean, since that conversion uses the same context.
        c->PushObject(this);
        AddReference(get);
        CUnit* result = CallFunction(bindingScript_, get, nullptr,
                                     target != nullptr ? static_cast<CUnit*>(target) : GetNullUnit(), c, kCallPlain);
        const bool r = result != nullptr && result->AsBoolean(c);
        ReleaseReference(get);
        c->PopObject();
        // Only a difference acts, so a click that already set both property and variable does not
        // run its actions again here. When another radio button changes the shared variable, this
        // one goes from on to off and runs its up actions.
        if (!IsPush() && GetBooleanProperty("checked") != r) {
            AssignChecked(r);
            if (r) {
                ShowButtonOnSet(true);
                RunButtonDownActions();
            } else {
                ShowNormalSet(kButtonNormal, false, true);
                RunButtonUpActions();
            }
        }
    }
    CImage::Tick(frameRate, flags, ctx);
    ReleaseReference(this);
}

void CButton::StartAnimation(bool noPhysics) {
    if (!GetBooleanProperty("animation"))
        return;
    // The layout comes first: it empties the old fading copy and builds the hover background,
    // which the new copy must contain.
    Layout(nullptr, true);
    CImage* over = GetMouseOverElements();
    if (over == nullptr)
        return;
    CImage* copy = AsImage(HeldCopy(over, kCloneFull));
    if (copy == nullptr)
        return;
    copy->startShowFlag = 0;
    double duration = GetNumberProperty("animation_duration");
    // The rate is negative and shrinks as the duration grows: a duration of 2 gives -50, one of 4
    // gives -25.
    copy->SetPropertyUnit("alpha_rate", NewNumberUnit(-100 / duration), 0, nullptr);
    if (!noPhysics) {
        copy->SetEnableSprite(true);
        copy->SetEnablePhysics(true);
    }
    // The copy starts hidden; its turn comes when the pointer leaves and OnMouseMove calls
    // ShowNormalFading.
    copy->Hide(2);
    SetPropertyUnit("animation_elements", copy, 0, nullptr);
    for (int32_t i = 0; i < copy->Count(); ++i)
        if (CImage* item = AsImage(copy->ItemAt(i)))
            item->SetShadowOn(false);
    ReleaseReference(copy);
}
