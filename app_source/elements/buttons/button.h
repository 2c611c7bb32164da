// CButton (script class "Button", type id 300): an element whose look lives in five state sets (normal,
// mouse over, button down, button on, hot zone), each an Image held in a property, plus a fading copy
// for the optional animation, and four action lists run on pointer events. One set is current at a
// time; in the editor the others may stay faintly visible (onion skin), in a run only the current one
// shows. Push, check and radio buttons share the class ("mode"); check and radio buttons bind their
// "checked" state to a script variable through two generated functions.
//
// button.cpp: data, identity, state display and the editing script methods; button_input.cpp:
// pointer input, actions, the link target, the binding, the run and the fade; button_layout.cpp: the
// generated backgrounds.
#pragma once

#include <cstdint>

#include "elements/image.h"
#include "values/collection_unit.h"

class CActionScript;
class CBrush;
class CObjectFile;

constexpr int32_t kTypeButton = 300;
constexpr int32_t kTypeTextButton = 301;
constexpr int32_t kTypeCheckButton = 302;
constexpr int32_t kTypeRadioCheckButton = 303;

// The state codes of a button.
enum ButtonStateCode : int32_t {
    kButtonNormal = 1,
    kButtonDown = 2,
    kButtonMouseOver = 3,
    kButtonHotZone = 4,
    kButtonOn = 5,
};

// The mark of an element a button layout made (a background, a copy of the normal content): the
// object's first state byte, which the object file keeps, so that a loaded button's next layout
// still finds what the previous one made.
inline bool IsLayoutGenerated(const CObject* object) { return object->stateBytes[0] != 0; }
inline void SetLayoutGenerated(CObject* object, bool on) { object->stateBytes[0] = on ? 1 : 0; }

// A copy of a unit that the caller holds (and releases): a clone is made without a reference.
inline CUnit* HeldCopy(CUnit* unit, uint32_t flags) {
    CUnit* copy = unit != nullptr ? unit->Clone(flags) : nullptr;
    AddReference(copy);
    return copy;
}

// The copy of a brush: the full copy, made into a brush that declared its settings first, so each
// setting is copied onto its own record.
constexpr uint32_t kBrushCopyFlags = 58 | 1;

// The brush of a new button: the plain one, or the rounded default appearance of text buttons.
CBrush* NewButtonBrush(bool rounded);
// The default of a state brush (0 mouse over, 1 button down, 2 button on): a copy of that brush
// with the state's colours. Nobody holds it yet.
CBrush* NewButtonStateBrush(bool rounded, int32_t state);
// The names of the three state brushes, in that order.
extern const char* const kButtonStateBrushNames[3];

// The stroke kind a background style draws with; 0 for "none" and for unknown styles.
int32_t ButtonShapeKind(const char* style);
// Appends a style's shape to a brush: the stroke of the style's kind, the points (left, top) and
// (right, bottom), and a "fill under" stroke. Nothing for any other style.
void AppendButtonShape(CBrush* brush, const char* style, int32_t left, int32_t top, int32_t right, int32_t bottom);

class CButton : public CImage {
public:
    explicit CButton(uint32_t flags);
    ~CButton() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;

    // ---- identity: a button is always a sprite ----
    bool IsSprite() const override { return true; }
    bool IsButton() const override { return true; }
    bool CanBeSprite() const override { return false; }
    bool CanBeTiled() const override { return false; }
    bool CanBeDragged() const override { return false; }
    bool CanHaveEvents() const override { return false; }
    bool GetSimpleSprite() const override { return true; }

    // ---- fields ----
    int32_t StateCode() const { return stateCode_; }
    bool Pressed() const { return pressed_ != 0; }
    bool PointerInside() const { return pointerInside_ != 0; }
    CActionScript* BindingScript() const { return bindingScript_; }
    int32_t GeneratedScriptCount() const { return generatedScripts_.Count(); }

    // ---- accessors ----
    const char* GetValue() const;
    const char* GetVariable() const;
    bool GetAlwaysHot() const;
    bool GetMenuMode() const;
    bool GetOnionSkin() const;
    // The offsets truncated toward zero when their move switch is on, else 0.
    int32_t GetMouseOverOffset() const;
    int32_t GetButtonDownOffset() const;
    int32_t GetButtonOnOffset() const;
    CImage* GetNormalElements() const;
    CImage* GetMouseOverElements() const;
    CImage* GetButtonDownElements() const;
    CImage* GetButtonOnElements() const;
    CImage* GetHotZoneElements() const;
    CImage* GetAnimationElements() const;
    CActionScript* GetMouseOverActions() const;
    CActionScript* GetButtonDownActions() const;
    CActionScript* GetButtonUpActions() const;
    CActionScript* GetMouseOutActions() const;
    bool IsCheck() const;
    bool IsRadio() const;
    bool IsPush() const { return !IsCheck() && !IsRadio(); }
    bool IsChecked() const;

    // ---- state display (button.cpp); each returns true ----
    // The set of a state code (kButtonNormal .. kButtonOn); null for another code.
    CImage* StateSetOf(int32_t code) const;
    CImage* GetStateSet() const { return StateSetOf(stateCode_); }
    bool ShowNormalSet(int32_t code, bool hideOthers, bool restart);
    bool ShowMouseOverSet(int32_t code, bool restart);
    bool ShowButtonDownSet(bool restart);
    bool ShowButtonOnSet(bool restart);
    bool ShowHotZoneSet();
    bool ShowNormalFading();
    void ClearAllStates();
    void RemoveGeneratedStateElements();
    // Moves the children of moved by the difference of the integer centres of both sets' window
    // bounds (reference minus moved), when both are non-empty.
    void AlignSetCentre(CImage* reference, CImage* moved);
    // Copies the items of the current set (or only the editor's selected ones) into the three other
    // sets of normal, mouse over, button down and button on.
    void CopyCurrentToOtherStates(bool selectionOnly);

    void Show(uint32_t flags) override;
    // Hiding a button with its children leaves its items and sets as they are.
    void HideChildren(uint32_t flags) override { (void)flags; }
    void Update(uint32_t flags) override;
    void UpgradeLoaded(CObjectFile& file) override;
    // The state brushes wait for their first read (every read may lead to a change in place): until
    // then a button holds none of them, and their defaults are made from the recipe they were
    // declared with.
    CUnit* MakeDefaultOnRead(int32_t i) override;
    // For files of version 20071112 or older: scale 1 on the five state sets.
    void UpgradeLoadedStates(uint32_t version);
    bool CopySelection() override;
    bool Paste() override;
    bool DeleteSelection() override;

    // ---- backgrounds (button_layout.cpp) ----
    // Generates the four backgrounds; rect (left, top, right, bottom) replaces the content bounds and,
    // with expand, has the extras added.
    void Layout(const CRect* rect, bool expand);
    void Rebuild(bool flag) override;
    void ApplyDefaultAppearance();

    // ---- pointer, actions, binding and run (button_input.cpp) ----
    // The hot area: the hot zone set's bounds when it has items, else the button's own.
    CRect HotArea();
    CObject* ResolveLinkTarget(CString* pathOut, uint32_t exportMode);
    bool RunMouseOverActions();
    bool RunMouseOutActions();
    bool RunButtonDownActions();
    bool RunButtonUpActions();
    // Sets "checked" and, for a bound button, calls setExpression.
    void SetChecked(bool state);
    // Sets "checked" alone.
    void AssignChecked(bool state);
    // The text of the two binding functions (empty for a push button and a radio without a value).
    void BindingText(CString& out) const;
    bool OnMouseMove(void* origin, int32_t x, int32_t y, uint32_t keys, int32_t nested) override;
    // A move concerns the button in its hot area, and while the pointer is inside (the state brushes
    // it makes on their first read take no moves).
    bool HoldsPointerState() const override { return pointerInside_ != 0 || pointerInside != 0; }
    CRect MoveReachExtra() override;
    bool OnMouseButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) override;
    bool OnDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) override;
    void OnMouseOut() override;
    bool PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) override;
    void Tick(double frameRate, uint32_t flags, CScriptContext* ctx) override;
    void StartAnimation(bool noPhysics);

protected:
    CButton(uint32_t flags, bool declare);
    void DeclareButtonProperties();
    // Copies the properties, items, clone-time state and button fields into a clone.
    void CopyButtonFields(CButton* copy, uint32_t flags);

private:
    // The state brush of that name for reading only: its default, made for the caller (who releases
    // made), while the record still waits for its first read.
    CBrush* StateBrushToRead(const char* name, CUnit*& made);
    // After the properties were copied into copy: the state brushes that waited in this button
    // before wait again, here and in the copy (the copy reads what it copied, as every copy does).
    void KeepStateBrushesWaiting(CButton* copy, uint32_t waited);
    uint32_t WaitingStateBrushes() const;
    void PutBackWaitingRecord(const char* name);

    bool RunActions(CActionScript* actions);
    // The press or release inside the hot area (kind 2 press, 1 release).
    void PressInside(int32_t kind);
    void SetStateCode(int32_t code) { stateCode_ = code; }

    int32_t stateCode_ = kButtonNormal;
    // The hot area as it stood at hotEpoch_ (ElementEpochOutsideScopes(); 0 none) and hotStamp_ (the
    // button's SubtreeStamp()): a change of a value or an item of any element moves one or the other.
    uint64_t hotEpoch_ = 0;
    uint64_t hotStamp_ = 0;
    CRect hotArea_{};
    uint8_t pressed_ = 0;
    uint8_t pointerInside_ = 0;
    // The recipe of the state brushes that wait for their first read: 1 the rounded default
    // appearance, 0 the plain brush.
    uint8_t roundedBrushes_ = 0;
    CCollectionUnit generatedScripts_;
    CActionScript* bindingScript_ = nullptr;
};

// A radio value as script text: a number, true, false or a quoted literal as it stands, anything else
// as a quoted, escaped string (a bare word would name a variable).
void AppendValueText(CString& out, const char* v);

// Registers the button classes with the start-up table.
void RegisterButtonClasses();
