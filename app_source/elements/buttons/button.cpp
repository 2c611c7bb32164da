// The button's data, identity, state display and editing script methods.

#include "elements/buttons/button.h"
#include "elements/buttons/scroll_element.h"


#include <cmath>
#include <cstring>
#include <cctype>
#include <vector>

#include "core/object_file.h"
#include "elements/buttons/check_button.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/selection.h"
#include "object/type_ids.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "values/color_value.h"
#include "values/value_units.h"
#include "vector/brush.h"

namespace {

// Declared ahead because kButtonClass takes its address, while the method table it registers can
// be defined only after the script functions.
void RegisterButtonMethods(CUnit* prototype);

constexpr uint64_t kButtonCaps =
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage | kCapSprite;

const CUnitClass kButtonClass = {kTypeButton, "Button", nullptr, "button", nullptr, "Sprite", 0, 1,
                                 kButtonCaps, kDefaultDisplayColor, nullptr, &RegisterButtonMethods};

// The property flags of the state sets and of the action lists.
constexpr uint32_t kSetFlags = 0x800F;
constexpr uint32_t kActionFlags = 0x10040003;

struct SetRow {
    const char* property;
    const char* name;
};
// DeclareButtonProperties walks this table and the next one in order, so a row's position fixes
// where its property is declared. The first string is the property key the getters look up, the
// second becomes the name of the object stored there.
constexpr SetRow kSets[] = {
    {"normal_elements", "Normal"},         {"mouse_over_elements", "Mouse over"},
    {"button_down_elements", "Button down"}, {"button_on_elements", "Button on"},
    {"hot_zone_elements", "Hot zone"},     {"animation_elements", "Animation"},
};
constexpr SetRow kActions[] = {
    {"mouse_over_actions", "Mouse over"},
    {"button_down_actions", "Button down"},
    {"button_up_actions", "Button up"},
    {"mouse_out_actions", "Mouse out"},
};

// Gives null both for a property that is not declared and for a value that is not an image. That
// is why the display functions test each set before using it.
CImage* ImageProperty(const CObject* o, const char* name) {
    int32_t i = o->FindProperty(name);
    return i < 0 ? nullptr : AsImage(o->PropertyValue(i));
}

// The type test comes before the cast, so a property that holds some other kind of value reads as
// null.
CActionScript* ScriptProperty(const CObject* o, const char* name) {
    int32_t i = o->FindProperty(name);
    CUnit* v = i < 0 ? nullptr : o->PropertyValue(i);
    return v != nullptr && v->IsActionScript() ? static_cast<CActionScript*>(v) : nullptr;
}

// The reference taken around SetPropertyUnit keeps the new unit alive during the call, and the
// release gives up this function's own claim afterwards. DeclareButtonProperties follows the same
// pattern for its sets, scripts and brush.
void SetColor(CObject* o, const char* name, uint8_t r, uint8_t g, uint8_t b) {
    CUnit* c = NewColorUnit(r, g, b, 255);
    AddReference(c);
    o->SetPropertyUnit(name, c, 0, nullptr);
    ReleaseReference(c);
}

void HideSet(CImage* set) {
    if (set != nullptr)
        set->Hide(2);
}

// Not selectable, alpha 0.15, shown.
void MakeFaint(CImage* set, uint32_t showFlags) {
    if (set == nullptr)
        return;
    set->selectableFlag = 0;
    set->SetAlpha(0.15);
    set->Show(showFlags);
}

// Selectable, alpha 1, shown with its children even when shown already.
void MakeCurrent(CImage* set, bool load) {
    if (set == nullptr)
        return;
    if (load)
        set->EnsureLoaded(true);
    // Undoes both changes of MakeFaint, so a set that was part of the onion skin becomes fully
    // visible and selectable again when its state is chosen.
    set->selectableFlag = 1;
    set->SetAlpha(1);
    set->Show(0x28);
}

// Removes the items made during the run and resets the others.
void ResetAfterRun(CImage* set) {
    if (set != nullptr)
        set->RestoreStartState(false);
}

// The sets not being shown: faint when the onion skin shows them, hidden otherwise.
void SetAsideSets(CImage* const (&sets)[4], bool faint) {
    // The parameter is a reference to an array of exactly four, so a caller that lists more or
    // fewer sets does not compile. Callers leave out the set they are about to show.
    for (CImage* set : sets) {
        if (faint)
            MakeFaint(set, 1);
        else
            HideSet(set);
    }
}

// A missing set and a set without items count alike. During a run this decides whether a state
// falls back to another set.
bool IsEmptySet(const CImage* set) { return set == nullptr || set->Count() == 0; }

void SetOrigin(CImage* set, double dx, double dy) {
    if (set == nullptr)
        return;
    set->originOffsetX = static_cast<float>(dx);
    set->originOffsetY = static_cast<float>(dy);
    set->UpdateMatrix();
}

}  // namespace

// ---- construction ----

CButton::CButton(uint32_t flags) : CButton(flags, true) {}

CButton::CButton(uint32_t flags, bool declare) : CImage(flags) {
    AddType(kTypeButton);
    AddClassName("Button");
    generatedScripts_.refCount = -1;
    // With flags 0 or declare false the button starts without these properties, and the set and
    // script getters return null until something adds them.
    if (flags != 0 && declare)
        DeclareButtonProperties();
}

CButton::~CButton() { generatedScripts_.Clear(); }

const CUnitClass& CButton::Class() const { return kButtonClass; }

void CButton::DeclareButtonProperties() {
    DeclareText("mode", "push", kPropTyped);
    DeclareBoolean("checked", false, kPropTyped);
    DeclareText("variable", "", kPropTyped);
    DeclareText("value", "", kPropTyped);
    for (const SetRow& row : kSets) {
        CImage* set = new CImage(1);
        set->SetName(row.name, 0);
        // Sets start unselectable; MakeCurrent turns the flag on for the one being displayed.
        set->selectableFlag = 0;
        AddReference(set);
        SetPropertyUnit(row.property, set, kSetFlags, nullptr);
        ReleaseReference(set);
    }
    for (const SetRow& row : kActions) {
        CActionScript* script = new CActionScript(1);
        script->SetName(row.name, 0);
        AddReference(script);
        SetPropertyUnit(row.property, script, kActionFlags, nullptr);
        ReleaseReference(script);
    }
    DeclareBoolean("onion_skin", true, kPropTyped);
    DeclareBoolean("menu_mode", false, kPropTyped);
    DeclareBoolean("always_hot", true, kPropTyped);
    DeclareBoolean("mouse_over_move", false, kPropTyped);
    DeclareBoolean("button_down_move", true, kPropTyped);
    DeclareBoolean("button_on_move", true, kPropTyped);
    DeclareNumber("mouse_over_offset", 1, kPropTyped);
    DeclareNumber("button_down_offset", 1, kPropTyped);
    DeclareNumber("button_on_offset", 1, kPropTyped);
    DeclareText("button_state", "Normal state", kPropTyped);
    DeclareText("background_style", "none", kPropTyped);
    CBrush* brush = NewButtonBrush(false);
    AddReference(brush);
    SetPropertyUnit("brush", brush, 3, nullptr);
    ReleaseReference(brush);
    DeclareNumber("shadow_offset", 2, kPropTyped);
    // Copies of that brush, each made on its first read.
    for (const char* name : kButtonStateBrushNames)
        DeclareNew(name, &g_defaultOnRead, 3, kTypeBrush);
    for (const char* name : {"normal_background_alpha", "mouse_over_background_alpha",
                             "button_down_background_alpha", "button_on_background_alpha"})
        DeclareNumber(name, 100, kPropTyped);
    DeclareNumber("extra_width", 16, kPropTyped);
    DeclareNumber("extra_height", 8, kPropTyped);
    DeclareNumber("extra_bottom", 0, kPropTyped);
    DeclareNumber("extra_right", 0, kPropTyped);
    SetPropertyUnit("button_rect", GetNullUnit(), 0, nullptr);
    DeclareBoolean("normal_glow", false, kPropTyped);
    SetColor(this, "normal_glow_color", 0, 128, 255);
    DeclareBoolean("mouse_over_glow", false, kPropTyped);
    SetColor(this, "mouse_over_glow_color", 255, 128, 0);
    DeclareBoolean("button_down_glow", false, kPropTyped);
    SetColor(this, "button_down_glow_color", 255, 224, 0);
    DeclareBoolean("button_on_glow", false, kPropTyped);
    SetColor(this, "button_on_glow_color", 92, 224, 92);
    DeclareText("link_mode", "parent", kPropTyped);
    DeclareText("link", "", kPropTyped);
    DeclareBoolean("animation", false, kPropTyped);
    DeclareNumber("animation_duration", 0.5, kPropTyped);
    SetShadowOn(true);
    BuildSavedPropertyList(false);
}

void CButton::CopyButtonFields(CButton* copy, uint32_t flags) {
    // Has to be noted before CopyPropertiesTo, because copying makes the brushes that were still
    // waiting for their first read. Afterwards the mask is the one record of which of them nobody
    // had asked for, and KeepStateBrushesWaiting uses it to turn those back into placeholders in
    // both buttons.
    const uint32_t waited = WaitingStateBrushes();
    CopyPropertiesTo(copy, flags);
    KeepStateBrushesWaiting(copy, waited);
    CopyItemsTo(copy, flags);
    CopyOnClone(copy, flags);
    copy->stateCode_ = stateCode_;
}

uint32_t CButton::WaitingStateBrushes() const {
    // Bit k stands for kButtonStateBrushNames[k]. If the first and third brushes still wait, the
    // result is 1 | 4 = 5. A property that is not declared leaves its bit clear.
    uint32_t waiting = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        int32_t i = FindProperty(kButtonStateBrushNames[k]);
        if (i >= 0 && DefaultWaitsForRead(i))
            waiting |= 1u << k;
    }
    return waiting;
}

// Turns a brush that was made back into the shared placeholder, so the next read makes a new one.
// Does nothing when the property is missing or still waiting. Whatever brush was stored is given
// up, so this suits only brushes that nobody has changed or kept.
void CButton::PutBackWaitingRecord(const char* name) {
    int32_t i = FindProperty(name);
    if (i < 0 || DefaultWaitsForRead(i))
        return;
    CUnit* made = StoredPropertyValue(i);
    // The link back to this button is taken off while the record still holds the unit, before the
    // exchange lets go of it.
    if (made->IsObject() && (PropertyFlags(i) & kPropBackLink))
        static_cast<CObject*>(made)->RemoveReferrer(this);
    ExchangeCountedUnit(i, &g_defaultOnRead);
}

void CButton::KeepStateBrushesWaiting(CButton* copy, uint32_t waited) {
    // The copy's records were filled from brushes this button made for the copy alone, and the
    // copy's brushes were made from them: nobody else was handed either.
    for (uint32_t k = 0; k < 3; ++k) {
        if (!(waited & (1u << k)))
            continue;
        PutBackWaitingRecord(kButtonStateBrushNames[k]);
        // MakeDefaultOnRead builds the brush from roundedBrushes_. If the copy has a different
        // value there, a placeholder would later produce a different brush from the one copied, so
        // the copy then keeps the brush it was given.
        if (copy->roundedBrushes_ == roundedBrushes_)
            copy->PutBackWaitingRecord(kButtonStateBrushNames[k]);
    }
}

// Called with the index of a waiting property. The matching position k picks which state brush to
// build, and a name outside the three is left to CImage.
CUnit* CButton::MakeDefaultOnRead(int32_t i) {
    const char* name = PropertyName(i);
    for (int32_t k = 0; k < 3; ++k)
        if (std::strcmp(name, kButtonStateBrushNames[k]) == 0)
            return NewButtonStateBrush(roundedBrushes_ != 0, k);
    return CImage::MakeDefaultOnRead(i);
}

CUnit* CButton::Clone(uint32_t flags) {
    CButton* copy = new CButton(flags);
    CopyButtonFields(copy, flags);
    return copy;
}

// ---- accessors ----

const char* CButton::GetValue() const {
    const char* t = GetTextProperty("value");
    return t != nullptr ? t : "";
}
const char* CButton::GetVariable() const {
    const char* t = GetTextProperty("variable");
    return t != nullptr ? t : "";
}
bool CButton::GetAlwaysHot() const { return GetBooleanProperty("always_hot"); }
bool CButton::GetMenuMode() const { return GetBooleanProperty("menu_mode"); }
bool CButton::GetOnionSkin() const { return GetBooleanProperty("onion_skin"); }

namespace {
int32_t Offset(const CObject* o, const char* move, const char* offset) {
    if (!o->GetBooleanProperty(move))
        return 0;
    double v = o->GetNumberProperty(offset);
    return std::isnan(v) ? 0 : SaturateToInt32(std::trunc(v));
}
}  // namespace

int32_t CButton::GetMouseOverOffset() const { return Offset(this, "mouse_over_move", "mouse_over_offset"); }
int32_t CButton::GetButtonDownOffset() const { return Offset(this, "button_down_move", "button_down_offset"); }
int32_t CButton::GetButtonOnOffset() const { return Offset(this, "button_on_move", "button_on_offset"); }
CImage* CButton::StateSetOf(int32_t code) const {
    // By state code, from kButtonNormal on.
    static constexpr const char* kSetNames[] = {"normal_elements", "button_down_elements", "mouse_over_elements",
                                                "hot_zone_elements", "button_on_elements"};
    // The table index is code - kButtonNormal, so the names must stay in the order of the state
    // codes; the range test keeps the index inside the table. The animation set belongs to no
    // state code and is reached by its own getter.
    return code >= kButtonNormal && code <= kButtonOn ? ImageProperty(this, kSetNames[code - kButtonNormal]) : nullptr;
}
CImage* CButton::GetNormalElements() const { return StateSetOf(kButtonNormal); }
CImage* CButton::GetMouseOverElements() const { return StateSetOf(kButtonMouseOver); }
CImage* CButton::GetButtonDownElements() const { return StateSetOf(kButtonDown); }
CImage* CButton::GetButtonOnElements() const { return StateSetOf(kButtonOn); }
CImage* CButton::GetHotZoneElements() const { return StateSetOf(kButtonHotZone); }
CImage* CButton::GetAnimationElements() const { return ImageProperty(this, "animation_elements"); }
CActionScript* CButton::GetMouseOverActions() const { return ScriptProperty(this, "mouse_over_actions"); }
CActionScript* CButton::GetButtonDownActions() const { return ScriptProperty(this, "button_down_actions"); }
CActionScript* CButton::GetButtonUpActions() const { return ScriptProperty(this, "button_up_actions"); }
CActionScript* CButton::GetMouseOutActions() const { return ScriptProperty(this, "mouse_out_actions"); }

bool CButton::IsCheck() const {
    const char* m = GetTextProperty("mode");
    // A missing mode text counts as neither check nor radio.
    return m != nullptr && std::strcmp(m, "check") == 0;
}
bool CButton::IsRadio() const {
    const char* m = GetTextProperty("mode");
    return m != nullptr && std::strcmp(m, "radio") == 0;
}
// A push button reports false even when its "checked" property is true.
bool CButton::IsChecked() const { return !IsPush() && GetBooleanProperty("checked"); }

// ---- state display ----

bool CButton::ShowNormalSet(int32_t code, bool hideOthers, bool restart) {
    // This set also stands in for others during a run: the mouse over and button down functions
    // end up here when their own sets are empty. They pass on the code of the state that was asked
    // for, which selects the offset below and is recorded as the current state.
    CImage* normal = GetNormalElements();
    CImage* others[] = {GetButtonDownElements(), GetButtonOnElements(), GetMouseOverElements(),
                        GetHotZoneElements()};
    const bool run = IsRunMode();
    // A run hides the other sets whatever the onion skin says, and hideOthers does the same while
    // editing. The onion skin counts only when neither applies.
    if (hideOthers || run) {
        for (CImage* set : others)
            HideSet(set);
    } else if (GetOnionSkin()) {
        MakeFaint(others[0], 0x20);
        MakeFaint(others[2], 0x20);
        MakeFaint(others[3], 0x20);
        MakeFaint(others[1], 1);
    } else {
        for (CImage* set : others)
            HideSet(set);
    }
    if (run) {
        // Update passes false for both, so refreshing the button in the middle of a run leaves the
        // items of the set as they are.
        if (hideOthers || restart)
            ResetAfterRun(normal);
        // With the default offsets of 1 and their move switches on, standing in for mouse over
        // shifts the set by -1 on both axes and standing in for button down shifts it by +1. The
        // plain normal state stores 0, which also takes back a shift left by an earlier call.
        double d = 0;
        if (code == kButtonMouseOver)
            d = -GetMouseOverOffset();
        else if (code == kButtonDown)
            d = GetButtonDownOffset();
        SetOrigin(normal, d, d);
    }
    MakeCurrent(normal, false);
    SetStateCode(code);
    return true;
}

bool CButton::ShowMouseOverSet(int32_t code, bool restart) {
    CImage* over = GetMouseOverElements();
    const bool run = IsRunMode();
    // The code travels on unchanged, so the normal set knows whether it replaces the mouse over or
    // the button down set.
    if (run && IsEmptySet(over))
        return ShowNormalSet(code, false, restart);
    CImage* others[] = {GetNormalElements(), GetButtonDownElements(), GetButtonOnElements(), GetHotZoneElements()};
    SetAsideSets(others, !run && GetOnionSkin());
    if (run) {
        if (restart)
            ResetAfterRun(over);
        // Code is kButtonDown when ShowButtonDownSet found its own set empty. The mouse over set
        // then gets the positive button down offset in place of the negative mouse over one.
        double d = code == kButtonDown ? GetButtonDownOffset() : -GetMouseOverOffset();
        SetOrigin(over, d, d);
    }
    MakeCurrent(over, true);
    if (over != nullptr) {
        over->SetEnableSprite(false);
        over->SetEnablePhysics(false);
    }
    SetStateCode(kButtonMouseOver);
    return true;
}

bool CButton::ShowButtonDownSet(bool restart) {
    CImage* down = GetButtonDownElements();
    const bool run = IsRunMode();
    // First step of the fallback during a run: button down, then mouse over, then normal. If both
    // of the first two are empty, kButtonDown reaches ShowNormalSet and the normal set is drawn
    // with the button down offset. Outside a run an empty set is shown as it is.
    if (run && IsEmptySet(down))
        return ShowMouseOverSet(kButtonDown, restart);
    CImage* others[] = {GetNormalElements(), GetMouseOverElements(), GetButtonOnElements(), GetHotZoneElements()};
    SetAsideSets(others, !run && GetOnionSkin());
    if (run && restart)
        ResetAfterRun(down);
    MakeCurrent(down, true);
    SetStateCode(kButtonDown);
    return true;
}

bool CButton::ShowButtonOnSet(bool restart) {
    CImage* on = GetButtonOnElements();
    const bool run = IsRunMode();
    // Falls straight back to the normal set, passing kButtonNormal. The set therefore gets no
    // offset, and the recorded state is normal.
    if (run && IsEmptySet(on))
        return ShowNormalSet(kButtonNormal, false, restart);
    CImage* others[] = {GetHotZoneElements(), GetNormalElements(), GetMouseOverElements(), GetButtonDownElements()};
    SetAsideSets(others, !run && GetOnionSkin());
    if (run && restart)
        ResetAfterRun(on);
    MakeCurrent(on, true);
    SetStateCode(kButtonOn);
    return true;
}

bool CButton::ShowHotZoneSet() {
    CImage* others[] = {GetMouseOverElements(), GetButtonDownElements(), GetNormalElements(), GetButtonOnElements()};
    SetAsideSets(others, GetOnionSkin());
    MakeCurrent(GetHotZoneElements(), true);
    SetStateCode(kButtonHotZone);
    return true;
}

bool CButton::ShowNormalFading() {
    // Shows the normal set and the animation set together at alpha 1. Unlike ShowNormalSet it
    // resets the normal set each time, ignores the onion skin and leaves both the origin offset
    // and the hot zone set untouched.
    HideSet(GetButtonDownElements());
    HideSet(GetButtonOnElements());
    HideSet(GetMouseOverElements());
    CImage* normal = GetNormalElements();
    ResetAfterRun(normal);
    if (normal != nullptr) {
        normal->selectableFlag = 1;
        normal->SetAlpha(1);
        normal->Show(0x28);
    }
    if (CImage* fade = GetAnimationElements()) {
        fade->SetAlpha(1);
        fade->Show(0x28);
    }
    SetStateCode(kButtonNormal);
    return true;
}

void CButton::ClearAllStates() {
    // Empties the sets but keeps the set objects themselves; the animation set is not among them.
    // No undo step is saved here, so a caller that wants one saves it first, as the script method
    // does.
    for (CImage* set : {GetNormalElements(), GetMouseOverElements(), GetButtonDownElements(), GetButtonOnElements(),
                        GetHotZoneElements()})
        if (set != nullptr)
            set->ClearArray(0);
}

void CButton::RemoveGeneratedStateElements() {
    for (CImage* set : {GetNormalElements(), GetMouseOverElements(), GetButtonDownElements(), GetButtonOnElements()}) {
        if (set == nullptr)
            continue;
        // Runs from the end because RemovePos closes the gap. Removing item 2 of 5 moves items 3
        // and 4 down, and both have been checked by then; a forward loop would skip the item that
        // slid into place.
        for (int32_t i = set->Count() - 1; i >= 0; --i) {
            CUnit* item = set->ItemAt(i);
            if (item->IsObject() && IsLayoutGenerated(static_cast<CObject*>(item)))
                set->RemovePos(i, false, nullptr);
        }
    }
}

void CButton::AlignSetCentre(CImage* reference, CImage* moved) {
    if (reference == nullptr || moved == nullptr)
        return;
    CRect a = reference->GetWindowBounds(1);
    CRect b = moved->GetWindowBounds(1);
    // An empty rectangle on either side has no useful centre, so nothing moves.
    if (a.left >= a.right || a.top >= a.bottom || b.left >= b.right || b.top >= b.bottom)
        return;
    // Added in 64 bits so that large coordinates cannot overflow. With the reference spanning 0 to
    // 100 and the other set 20 to 40, the centres are 50 and 30 and each child moves by 20. The
    // children are moved, not the set, so its own position stays the same.
    int64_t dx = (int64_t{a.left} + a.right) / 2 - (int64_t{b.left} + b.right) / 2;
    int64_t dy = (int64_t{a.top} + a.bottom) / 2 - (int64_t{b.top} + b.bottom) / 2;
    for (int32_t i = 0; i < moved->Count(); ++i)
        if (CImage* child = AsImage(moved->ItemAt(i)))
            child->MoveBy(static_cast<double>(dx), static_cast<double>(dy));
}

void CButton::CopyCurrentToOtherStates(bool selectionOnly) {
    // The undo step has to come before the removal below, which already changes the sets.
    // Generated elements go first so that they are not among the items copied.
    SaveUndo(7);
    RemoveGeneratedStateElements();
    CImage* current = GetStateSet();
    CImage* four[] = {GetNormalElements(), GetMouseOverElements(), GetButtonDownElements(), GetButtonOnElements()};
    // The hot zone set is not used as a source. With selectionOnly the selection must also lie
    // directly in the current set; a selection elsewhere copies nothing.
    const bool copies = stateCode_ != kButtonHotZone && current != nullptr &&
                        (!selectionOnly || GetSelectionParent() == current);
    if (copies) {
        // The items as they stand before any copy lands in a set.
        std::vector<CUnit*> items;
        for (int32_t i = 0; i < current->Count(); ++i)
            if (!selectionOnly || IsSelected(current->ItemAt(i)))
                items.push_back(current->ItemAt(i));
        for (CImage* set : four) {
            if (set == nullptr || set == current)
                continue;
            for (CUnit* item : items) {
                // The copy arrives with a reference held for this function, which is released once
                // the set has taken it. An item that cannot be copied is skipped and the rest go
                // on.
                CUnit* copy = HeldCopy(item, 0x81A);
                if (copy == nullptr)
                    continue;
                set->AddUnit(copy, -1, kItemParent);
                ReleaseReference(copy);
            }
        }
    }
    // Needed even when nothing was copied, since generated elements may have been removed.
    Update(1);
}

void CButton::Show(uint32_t flags) {
    // Parents are shown first, when asked for. Show(9) on a hidden button makes it visible, loads
    // it, and passes 8 on to the current set; on a button already visible just that last step
    // happens, so the set can be refreshed without repeating the rest.
    if (flags & 0x10)
        ShowParents();
    if (!visible) {
        SetVisible(true);
        if (flags & 1)
            EnsureLoaded(true);
        UpdateMatrix();
        UpdateOwnerLinks();
        RedrawSelf();
    }
    if (flags & 8)
        if (CImage* set = GetStateSet())
            set->Show(8);
}

void CButton::Update(uint32_t flags) {
    UpdateMatrix();
    UpdateFiltersFromFeatures();
    if (IsSelected(this))
        PlaceHandles();
    CImage* set = GetStateSet();
    if (set != nullptr)
        set->Update(flags);
    // Runs the display function of the recorded state again, so changed offsets, onion skin or
    // newly emptied sets take effect. Restart is false in these calls, which keeps the items of a
    // running button from being reset.
    switch (stateCode_) {
    case kButtonNormal: ShowNormalSet(kButtonNormal, false, false); break;
    case kButtonMouseOver: ShowMouseOverSet(kButtonMouseOver, false); break;
    case kButtonDown: ShowButtonDownSet(false); break;
    case kButtonHotZone: ShowHotZoneSet(); break;
    case kButtonOn: ShowButtonOnSet(false); break;
    default: break;
    }
}

void CButton::UpgradeLoaded(CObjectFile& file) {
    // The element's own upgrade of loaded properties does not run for buttons.
    CArray::UpgradeLoaded(file);
    UpgradeLoadedStates(file.Version());
}

void CButton::UpgradeLoadedStates(uint32_t version) {
    // Versions up to and including this number have the scale of their five state sets put back to
    // 1; later ones are left as loaded.
    if (version > 20071112)
        return;
    for (CImage* set : {GetNormalElements(), GetMouseOverElements(), GetButtonDownElements(), GetButtonOnElements(),
                        GetHotZoneElements()})
        if (set != nullptr)
            set->SetScale(1, 1);
}

bool CButton::CopySelection() {
    // Editing commands act on the set of the current state, not on the button itself. The results
    // of this method and the next two are fixed and do not tell whether there was a set.
    if (CImage* set = GetStateSet())
        set->CopySelection();
    return true;
}
bool CButton::Paste() {
    if (CImage* set = GetStateSet())
        set->Paste();
    return true;
}
bool CButton::DeleteSelection() {
    if (CImage* set = GetStateSet())
        set->DeleteSelection();
    return false;
}

// ---- script methods ----

namespace {

// The cast is unchecked, so the functions below rely on being called with a button as self.
CButton* B(CUnit* self) { return static_cast<CButton*>(self); }

// Selects the button in the editor, outside a run, when it has a container.
void SelectInEditor(CButton* b) {
    if (b->IsRunMode())
        return;
    if (CArray* container = b->GetContainer())
        AddToSelection(container, b, true);
}

CUnit* Button_setNormalState(CUnit* self, CMethodCall&) {
    // The script setters ask for a restart, unlike Update, so during a run the set shown starts
    // over from its initial state. Here hideOthers is false, which lets the onion skin appear
    // while editing.
    B(self)->ShowNormalSet(kButtonNormal, false, true);
    SelectInEditor(B(self));
    return nullptr;
}
CUnit* Button_setDownState(CUnit* self, CMethodCall&) {
    B(self)->ShowButtonDownSet(true);
    SelectInEditor(B(self));
    return nullptr;
}
CUnit* Button_setMouseOverState(CUnit* self, CMethodCall&) {
    B(self)->ShowMouseOverSet(kButtonMouseOver, true);
    SelectInEditor(B(self));
    return nullptr;
}
CUnit* Button_setHotZoneState(CUnit* self, CMethodCall&) {
    B(self)->ShowHotZoneSet();
    SelectInEditor(B(self));
    return nullptr;
}
CUnit* Button_setOnState(CUnit* self, CMethodCall&) {
    B(self)->ShowButtonOnSet(true);
    SelectInEditor(B(self));
    return nullptr;
}
CUnit* Button_getCurrentState(CUnit* self, CMethodCall&) { return B(self)->GetStateSet(); }

CUnit* Button_alignButtonStates(CUnit* self, CMethodCall&) {
    CButton* b = B(self);
    b->SaveUndo(7);
    b->RedrawSelf();
    CImage* four[] = {b->GetNormalElements(), b->GetMouseOverElements(), b->GetButtonDownElements(),
                      b->GetButtonOnElements()};
    // In the hot zone state no set is aligned, but the button is still centred and updated below.
    // Otherwise the current set is the fixed reference and the other three move to it;
    // AlignSetCentre copes with sets that are missing or empty.
    if (b->StateCode() != kButtonHotZone) {
        CImage* current = b->GetStateSet();
        for (CImage* other : four)
            if (other != current)
                b->AlignSetCentre(current, other);
    }
    b->CenterOnBounds();
    b->Update(1);
    return nullptr;
}

// Centres the children of the current set on their common bounds, along one axis.
void AlignCurrentSet(CButton* b, bool horizontal) {
    b->SaveUndo(7);
    CImage* set = b->GetStateSet();
    if (set == nullptr)
        return;
    // Taken once before the loop, so moving one child does not shift the target for the next.
    CRect all = set->GetContentBounds(0);
    if (all.left >= all.right || all.top >= all.bottom)
        return;
    for (int32_t i = 0; i < set->Count(); ++i) {
        CImage* child = AsImage(set->ItemAt(i));
        if (child == nullptr)
            continue;
        CRect r;
        CRect local = child->GetLocalBounds(0);
        // Carries the child's own bounds through its matrix, so that r can be compared with the
        // common bounds of the set.
        child->LocalRectThroughOwnMatrix(r, local, false);
        // Rounded down to a whole step. With common bounds from 0 to 100 and a child from 10 to
        // 35, the centres are 50 and 22.5, and the difference of 27.5 becomes a move of 27.
        if (horizontal)
            child->MoveBy(std::floor((all.left + all.right) / 2.0 - (r.left + r.right) / 2.0), 0);
        else
            child->MoveBy(0, std::floor((all.top + all.bottom) / 2.0 - (r.top + r.bottom) / 2.0));
    }
    b->RedrawSelf();
}

CUnit* Button_alignStateCenter(CUnit* self, CMethodCall&) {
    AlignCurrentSet(B(self), true);
    return nullptr;
}
CUnit* Button_alignStateMiddle(CUnit* self, CMethodCall&) {
    AlignCurrentSet(B(self), false);
    return nullptr;
}

CUnit* Button_countAllStates(CUnit* self, CMethodCall&) {
    CButton* b = B(self);
    // Counts the direct items of the four visible states, generated ones included; hot zone and
    // animation items are not part of the number.
    int32_t n = 0;
    for (CImage* set : {b->GetNormalElements(), b->GetMouseOverElements(), b->GetButtonDownElements(),
                        b->GetButtonOnElements()})
        if (set != nullptr)
            n += set->Count();
    return NewNumberUnit(n);
}

CUnit* Button_copyAllToOtherStates(CUnit* self, CMethodCall&) {
    B(self)->CopyCurrentToOtherStates(false);
    return nullptr;
}
CUnit* Button_copySelectionsToOtherStates(CUnit* self, CMethodCall&) {
    B(self)->CopyCurrentToOtherStates(true);
    return nullptr;
}

CUnit* Button_clearBackground(CUnit* self, CMethodCall&) {
    CButton* b = B(self);
    b->UpdateOwnerLinks();
    // Redrawn once while the generated elements are still there and again after the matrix update,
    // so both the old and the new extent are repainted.
    b->RedrawSelf();
    b->RemoveGeneratedStateElements();
    if (CImage* normal = b->GetNormalElements()) {
        // The other three sets take the position of the normal set, so all four start from the
        // same place once the generated elements are gone.
        for (CImage* set : {b->GetMouseOverElements(), b->GetButtonDownElements(), b->GetButtonOnElements()})
            if (set != nullptr)
                set->SetPosition(normal->GetX(), normal->GetY());
    }
    b->UpdateMatrix();
    b->RedrawSelf();
    return nullptr;
}

CUnit* Button_clearAllStates(CUnit* self, CMethodCall&) {
    // ClearAllStates saves no undo step of its own, so this has to come first.
    B(self)->SaveUndo(7);
    B(self)->ClearAllStates();
    return nullptr;
}

CUnit* Button_isPushButton(CUnit* self, CMethodCall&) { return NewBooleanUnit(B(self)->IsPush()); }

CUnit* Button_setDefaultVariable(CUnit* self, CMethodCall& call) {
    CButton* b = B(self);
    // A variable name that is already set is kept.
    if (b->GetVariable()[0] != 0)
        return nullptr;
    // The object name in lower case, made into an identifier: letters, digits and underscores, not
    // starting with a digit.
    CString id;
    for (const char* p = b->GetName(); p != nullptr && *p != 0; ++p) {
        // The character functions need a value in the unsigned char range; a negative char would
        // be undefined behaviour.
        unsigned char c = static_cast<unsigned char>(*p);
        // "My Button 2" becomes "my_button_2".
        id += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '_';
    }
    // "2nd" becomes "_2nd". The length test comes first because an empty name leaves no character
    // to look at.
    if (id.length > 0 && std::isdigit(static_cast<unsigned char>(id.data[0])))
        id.Insert(0, 1, "_");
    CUnit* text = NewStringUnit(id.data);
    AddReference(text);
    b->SetPropertyUnit("variable", text, 0, call.ctx);
    ReleaseReference(text);
    return nullptr;
}

// Maps script names to the functions above. RegisterMethodTable is given this array alone, so a
// new script method stays unknown until it has a row here.
const MethodRow kButtonMethods[] = {
    {"setNormalState", &Button_setNormalState, 0, 0, "", -1},
    {"setDownState", &Button_setDownState, 0, 0, "", -1},
    {"setMouseOverState", &Button_setMouseOverState, 0, 0, "", -1},
    {"setHotZoneState", &Button_setHotZoneState, 0, 0, "", -1},
    {"setOnState", &Button_setOnState, 0, 0, "", -1},
    {"getCurrentState", &Button_getCurrentState, 0, 0, "", -1},
    {"alignButtonStates", &Button_alignButtonStates, 0, 0, "", -1},
    {"alignStateCenter", &Button_alignStateCenter, 0, 0, "", -1},
    {"alignStateMiddle", &Button_alignStateMiddle, 0, 0, "", -1},
    {"countAllStates", &Button_countAllStates, 0, 0, "", -1},
    {"copyAllToOtherStates", &Button_copyAllToOtherStates, 0, 0, "", -1},
    {"copySelectionsToOtherStates", &Button_copySelectionsToOtherStates, 0, 0, "", -1},
    {"clearBackground", &Button_clearBackground, 0, 0, "", -1},
    {"clearAllStates", &Button_clearAllStates, 0, 0, "", -1},
    {"isPushButton", &Button_isPushButton, 0, 0, "", -1},
    {"setDefaultVariable", &Button_setDefaultVariable, 0, 0, "", -1},
};

void RegisterButtonMethods(CUnit* prototype) { RegisterMethodTable(prototype, kButtonMethods); }

}  // namespace

void RegisterButtonClasses() {
    // The flags value of 1 matters: with 0 the constructor would skip DeclareButtonProperties. The
    // calls below also register the button kinds and the scroll element, so one call to this
    // function covers them all.
    RegisterClassFactory("Button", []() -> CUnit* { return new CButton(1); });
    RegisterButtonKindClasses();
    RegisterScrollElementClass();
}
