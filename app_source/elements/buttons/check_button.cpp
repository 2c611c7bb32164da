// Check, radio and text buttons: their construction and the rebuilds that fill their state sets.

#include "elements/buttons/check_button.h"

#include <cmath>
#include <cstring>

#include "core/registry.h"
#include "elements/display_classes.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "values/color_value.h"
#include "values/value_units.h"

namespace {

// Builds buttons whose visible contents are generated from their properties. A constructor given
// nonzero flags declares a label and the properties beside it. Rebuild clears the state sets and
// fills them again from those properties, so anything put into the sets by hand does not outlast
// it. Check and radio buttons share one Rebuild and differ there only in the picture paths, which
// come from virtual getters. The text button adds one coloured label per state, then places linked
// pictures against the bounds those labels give.
constexpr uint64_t kButtonCaps = kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage | kCapSprite;

const CUnitClass kCheckButtonClass = {kTypeCheckButton, "CheckButton", "Check button", "checkbutton", "button_check",
                                      "Sprite", 0, 1, kButtonCaps, kDefaultDisplayColor, nullptr, nullptr};
const CUnitClass kRadioButtonClass = {kTypeRadioCheckButton, "RadioCheckButton", "Radio button", "radiobutton",
                                      "button_radio", "Sprite", 0, 1, kButtonCaps, kDefaultDisplayColor, nullptr,
                                      nullptr};
const CUnitClass kTextButtonClass = {kTypeTextButton, "TextButton", "Text button", "textbutton", "button_text",
                                     "Sprite", 0, 1, kButtonCaps, kDefaultDisplayColor, nullptr, nullptr};

// The reference taken first keeps a newly made unit alive through the call, and the release gives
// that hold back. Callers can therefore pass a fresh unit directly and have nothing to release.
template <class T>
void SetValue(CObject* o, const char* name, T* unit, uint32_t flags = 0) {
    AddReference(unit);
    o->SetPropertyUnit(name, unit, flags, nullptr);
    ReleaseReference(unit);
}
void SetText(CObject* o, const char* name, const char* text) { SetValue(o, name, NewStringUnit(text)); }
void SetNumber(CObject* o, const char* name, double n) { SetValue(o, name, NewNumberUnit(n)); }
void SetBool(CObject* o, const char* name, bool on) { SetValue(o, name, NewBooleanUnit(on)); }

CImage* ImageProperty(const CObject* o, const char* name) {
    int32_t i = o->FindProperty(name);
    return i < 0 ? nullptr : AsImage(o->PropertyValue(i));
}

// The default variable name of a new check or radio button: the prefix and one less than the class's
// counter of new objects.
CString DefaultVariable(const char* prefix, const char* className) {
    CString name(prefix);
    name.AppendInt(GetRegistryNumber("Windows", className, "count", 1) - 1);
    return name;
}

bool EmptyRect(const CRect& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

CImage* NewButtonLabel() {
    // The prototypes of the table are made in its order: a class made before the rich-text element
    // gets its label in the copies made from it.
    if (FindPrototypeByName("HTMLElement") == nullptr)
        return nullptr;
    CImage* label = AsImage(CreateObjectByName("HTMLElement", nullptr));
    if (label != nullptr)
        label->SetName("Text", 0);
    return label;
}

void ResizeButtonLabel(CImage* label) {
    // A stand-in for the rich-text class answers the methods of the classes above it in the table,
    // which would take it for one of them: it is left as it is.
    if (label == nullptr || dynamic_cast<CElementStandIn*>(label) != nullptr || !HasMethod("resize", label))
        return;
    CMethodCall call(nullptr);
    CUnit* result = DispatchMethod(label, "resize", call);
    (void)result;
}

// ---- check and radio buttons ----

CCheckButton::CCheckButton(uint32_t flags) : CButton(flags) {
    AddType(kTypeCheckButton);
    AddClassName("CheckButton");
    if (flags != 0)
        DeclareCheckProperties("check_", "CheckButton", "check");
}

void CCheckButton::DeclareCheckProperties(const char* prefix, const char* className, const char* mode) {
    // A radio button runs this method twice, first from the CCheckButton constructor and then from
    // its own. The test keeps the second run from replacing the label and the picture properties.
    if (FindProperty("text") < 0) {
        if (CImage* label = NewButtonLabel()) {
            label->SetPosition(0, 0);
            label->SetCenter(0, 0);
            SetNumber(label, "leftMargin", 4);
            SetNumber(label, "rightMargin", 4);
            SetNumber(label, "topMargin", 0);
            SetNumber(label, "bottomMargin", 0);
            SetText(label, "init_text", "button");
            SetBool(label, "auto_width", true);
            SetBool(label, "auto_height", true);
            SetValue(this, "text", label, 3);
        }
        for (const char* name : {"on_image", "off_image", "down_image"})
            SetPropertyUnit(name, GetNullUnit(), 2, nullptr);
        SetBool(this, "onion_skin", false);
        SetBool(this, "button_down_move", false);
        SetBool(this, "button_on_move", false);
    }
    // Written on both runs, so that a radio button ends with its own prefix and mode instead of
    // the check button's values.
    SetText(this, "variable", DefaultVariable(prefix, className).data);
    SetText(this, "mode", mode);
    BuildSavedPropertyList(false);
}

const CUnitClass& CCheckButton::Class() const { return kCheckButtonClass; }

CUnit* CCheckButton::Clone(uint32_t flags) {
    auto* copy = new CCheckButton(flags);
    CopyButtonFields(copy, flags);
    // A plain member, not a property, so it is copied by hand; without it the copy could be
    // centred anew by its first rebuild.
    copy->converted = converted;
    return copy;
}

void CCheckButton::UpgradeLoaded(CObjectFile& file) {
    // The own items go; the plain button's scale fix of its sets does not run here.
    ClearArray(0);
    CImage::UpgradeLoaded(file);
}

void CCheckButton::Rebuild(bool) {
    // Read before the sets are cleared. After ClearAllStates the normal set would look empty on
    // every rebuild, and the button would be centred in the canvas again each time.
    const bool fresh = GetNormalElements() == nullptr || GetNormalElements()->Count() == 0;
    UpdateOwnerLinks();
    RedrawSelf();
    ClearAllStates();
    // Starts inverted, so EmptyRect holds until a picture with a real size is merged. The lowest
    // int is written as a subtraction because 2147483648 itself does not fit in an int.
    CRect all{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
    // One row per state: the property that may hold a picture, the file loaded when it yields
    // none, and the set that receives the picture. The mouse-over set gets nothing here.
    struct Picture {
        const char* property;
        const char* path;
        CImage* set;
    } pictures[] = {
        {"on_image", GetOnImagePath(), GetButtonOnElements()},
        {"off_image", GetOffImagePath(), GetNormalElements()},
        {"down_image", GetDownImagePath(), GetButtonDownElements()},
    };
    for (const Picture& p : pictures) {
        CImage* picture = ImageProperty(this, p.property);
        if (picture != nullptr) {
            // Both branches leave one reference held, which the release at the end of the loop
            // body gives back.
            AddReference(picture);
        } else {
            picture = AsImage(CreateObjectByName("Bitmap", nullptr));
            if (picture == nullptr)
                continue;
            AddReference(picture);
            picture->LoadFile(p.path);
            picture->EnsureLoaded(true);
        }
        picture->SetPosition(0, 0);
        picture->SetCenter(0, 0);
        CRect r = picture->GetLocalBounds(0x20);
        if (!EmptyRect(r))
            all.Union(r);
        if (p.set != nullptr)
            p.set->AddUnit(picture, -1, kItemParent);
        ReleaseReference(picture);
    }
    if (EmptyRect(all))
        all = CRect{0, 0, 0, 0};
    // The label in the property stays as it is; a held copy is sized and placed. It is resized
    // before its bounds are read, since they decide its vertical offset.
    if (CImage* label = AsImage(HeldCopy(ImageProperty(this, "text"), kCloneFull))) {
        ResizeButtonLabel(label);
        CRect l = label->GetLocalBounds(0x20);
        if (EmptyRect(l))
            l = CRect{0, 0, 0, 0};
        // Pictures covering 0 to 13 both ways and a label 20 high put the label at x = 15 and y =
        // (13 - 20) / 2 = -3.5. The heights are subtracted as doubles, so extreme coordinates
        // cannot overflow there.
        label->SetX(all.right + 2);
        label->SetY(((static_cast<double>(all.bottom) - all.top) - (static_cast<double>(l.bottom) - l.top)) / 2);
        label->modified = 0;
        // One label object is shared by the three sets, so its text and look are the same in each
        // state.
        for (CImage* set : {GetNormalElements(), GetButtonOnElements(), GetButtonDownElements()})
            if (set != nullptr)
                set->AddUnit(label, -1, kItemParent);
        ReleaseReference(label);
    }
    // Only the first fill is centred, and this waits until the sets have content to measure.
    if (fresh && converted == 0)
        CenterInCanvas(true, true);
    UpdateMatrix();
    RedrawSelf();
    modified = 0;
}

CRadioCheckButton::CRadioCheckButton(uint32_t flags) : CCheckButton(flags) {
    AddType(kTypeRadioCheckButton);
    AddClassName("RadioCheckButton");
    if (flags != 0)
        DeclareCheckProperties("radio_", "RadioCheckButton", "radio");
}

const CUnitClass& CRadioCheckButton::Class() const { return kRadioButtonClass; }

CUnit* CRadioCheckButton::Clone(uint32_t flags) {
    auto* copy = new CRadioCheckButton(flags);
    CopyButtonFields(copy, flags);
    copy->converted = converted;
    return copy;
}

// ---- text buttons ----

CTextButton::CTextButton(uint32_t flags) : CButton(flags) {
    AddType(kTypeTextButton);
    AddClassName("TextButton");
    if (flags == 0)
        return;
    if (CImage* label = NewButtonLabel()) {
        label->SetEnableSprite(false);
        label->SetPosition(0, 0);
        label->SetCenter(0, 0);
        SetNumber(label, "border", 0);
        SetNumber(label, "background", 0);
        SetText(label, "horz_align", "center");
        SetText(label, "vert_align", "middle");
        SetText(label, "export_type", "bitmap");
        SetValue(this, "text", label, 3);
    }
    ApplyDefaultAppearance();
    SetNumber(this, "extra_width", 8);
    SetNumber(this, "extra_height", 0);
    DeclareNumber("image_spacing", 0, kPropTyped);
    DeclareText("image_position", "left", kPropTyped);
    // These four are results, not inputs: Rebuild calls LinkAttachedImages, which writes all of
    // them from attach_images. A value set by hand lasts only until then.
    for (const char* name : {"image_link", "image_link_over", "image_link_down", "image_link_on"})
        DeclareText(name, "", kPropTyped);
    BuildSavedPropertyList(false);
}

const CUnitClass& CTextButton::Class() const { return kTextButtonClass; }

CUnit* CTextButton::Clone(uint32_t flags) {
    auto* copy = new CTextButton(flags);
    CopyButtonFields(copy, flags);
    return copy;
}

// Reads the array in order, and a later item overrides an earlier one. Item a for "all" followed
// by b for "Button on" gives a, a, a, b; in the other order all four links are a. Items without an
// image or state, or whose path finds no image, are passed over.
void CTextButton::LinkAttachedImages() {
    const char* links[] = {"image_link", "image_link_over", "image_link_down", "image_link_on"};
    CString found[4];
    int32_t i = FindProperty("attach_images");
    CUnit* attach = i >= 0 ? PropertyValue(i) : nullptr;
    if (GetProject(nullptr) != nullptr && attach != nullptr && attach->IsArray()) {
        CArray* items = static_cast<CArray*>(static_cast<CObject*>(attach));
        for (int32_t k = 0; k < items->Count(); ++k) {
            CUnit* item = items->ItemAt(k);
            if (!item->IsObject())
                continue;
            auto* o = static_cast<CObject*>(item);
            const char* path = o->HasProperty("image") ? o->GetTextProperty("image") : nullptr;
            const char* state = o->HasProperty("state") ? o->GetTextProperty("state") : nullptr;
            if (path == nullptr || state == nullptr || AsImage(FindByPath(path)) == nullptr)
                continue;
            if (std::strcmp(state, "all") == 0) {
                for (CString& f : found)
                    f = path;
                continue;
            }
            const char* states[] = {"Normal", "Mouse over", "Button down", "Button on"};
            for (int32_t s = 0; s < 4; ++s)
                if (std::strcmp(state, states[s]) == 0)
                    found[s] = path;
        }
    }
    // All four are written even when nothing was found, which removes links left from an earlier
    // array.
    for (int32_t s = 0; s < 4; ++s)
        SetText(this, links[s], found[s].data != nullptr ? found[s].data : "");
}

void CTextButton::Rebuild(bool) {
    RedrawSelf();
    ClearAllStates();
    // Index s means the same state in sets, colours and links: normal, mouse over, button down,
    // button on.
    CImage* sets[] = {GetNormalElements(), GetMouseOverElements(), GetButtonDownElements(), GetButtonOnElements()};
    const char* colours[] = {"normal_text_color", "mouse_over_text_color", "button_down_text_color",
                             "button_on_text_color"};
    CImage* label = AsImage(HeldCopy(ImageProperty(this, "text"), kCloneFull));
    if (label != nullptr) {
        const char* init = label->HasProperty("init_text") ? label->GetTextProperty("init_text") : nullptr;
        // An empty label would have no text to take a size from. The dot goes into the held copy,
        // and the button's own label keeps its empty text.
        if (init == nullptr || init[0] == 0)
            SetText(label, "init_text", ".");
        SetBool(label, "auto_width", true);
        SetBool(label, "auto_height", true);
        ResizeButtonLabel(label);
    }
    // Each label after the first is copied from the one before it. The previous label is released
    // once its copy takes over, and the last one after the loop. If a copy fails, the current
    // label is still held for that final release.
    for (int32_t s = 0; s < 4 && label != nullptr; ++s) {
        CImage* copy = s == 0 ? label : AsImage(HeldCopy(label, kCloneFull));
        if (copy == nullptr)
            break;
        // When a colour property is missing, a later state keeps the colour of the state before
        // it, since its label was cloned from that one.
        int32_t c = FindProperty(colours[s]);
        if (c >= 0)
            SetValue(copy, "text_color", PropertyValue(c)->Clone(kCloneFull));
        // A copy holds none of the drawn text: it draws itself again, in its own colour.
        if (s > 0)
            copy->Update(0);
        copy->modified = 0;
        if (sets[s] != nullptr) {
            sets[s]->AddUnit(copy, -1, kItemParent);
            if (s > 0)
                sets[s]->SetVisible(false);
        }
        if (s > 0) {
            ReleaseReference(label);
            label = copy;
        }
    }
    ReleaseReference(label);
    // Measured before any picture is added. Taken later, the bounds could include pictures already
    // placed and shift the next ones.
    CRect a = GetLocalBounds(0x20);
    LinkAttachedImages();
    const char* links[] = {"image_link", "image_link_over", "image_link_down", "image_link_on"};
    const double spacing = GetNumberProperty("image_spacing");
    const char* position = GetTextProperty("image_position");
    const bool right = position != nullptr && std::strcmp(position, "right") == 0;
    for (int32_t s = 0; s < 4; ++s) {
        const char* path = GetTextProperty(links[s]);
        CImage* p = path != nullptr && path[0] != 0 ? AsImage(FindByPath(path)) : nullptr;
        if (p == nullptr || sets[s] == nullptr)
            continue;
        CRect in = p->GetLocalBounds(0x20);
        const double w = static_cast<double>(in.right) - in.left;
        // With a label width of 60, spacing 4 and a picture 16 wide, the picture goes to x = 64 on
        // the right or -20 on the left. Any position other than "right" means left. Heights of 20
        // and 16 then give y = 2.
        p->SetX(right ? std::floor(spacing + (static_cast<double>(a.right) - a.left)) : std::floor(-w - spacing));
        p->SetY(((static_cast<double>(a.bottom) - a.top) - (static_cast<double>(in.bottom) - in.top)) / 2);
        p->SetCenter(0, 0);
        CUnit* copy = HeldCopy(p, kCloneFull);
        sets[s]->AddUnit(copy, -1, kItemParent);
        ReleaseReference(copy);
    }
    Layout(nullptr, false);
    Update(0x19);
}

void RegisterButtonKindClasses() {
    // Flags of 1 make the constructors declare their properties; 0 would give objects without a
    // label.
    RegisterClassFactory("CheckButton", []() -> CUnit* { return new CCheckButton(1); });
    RegisterClassFactory("RadioCheckButton", []() -> CUnit* { return new CRadioCheckButton(1); });
    RegisterClassFactory("TextButton", []() -> CUnit* { return new CTextButton(1); });
}
