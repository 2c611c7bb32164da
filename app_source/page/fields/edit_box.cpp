// The EditBox: its properties and accessors, the page settings it gives its page, the binding to a
// script variable, the tab order and the characters its exported font carries.

#include "page/fields/edit_box.h"
#include "page/fields/html_element.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/charset.h"
#include "core/text_string.h"
#include "elements/sprite_method_hooks.h"
#include "object/child_passes.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "page/page_draw.h"
#include "raster/bitmap_data.h"
#include "script/action_script.h"
#include "script/compiled_units.h"
#include "script/function_call.h"
#include "script/interpreter.h"
#include "values/collection_unit.h"
#include "values/color_value.h"
#include "values/value_units.h"

namespace {

constexpr uint64_t kEditCaps = kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage | kCapSprite |
                               kCapBitmap | kCapHTML;
const CUnitClass kEditBoxClass = {kTypeEditBox, "EditBox", "Edit", "edit_box", "element_editbox", "TextField", 0, 3,
                                  kEditCaps, kDefaultDisplayColor, nullptr, &RegisterTextFieldMethods};

// A preparation for an export builds no binding script.
constexpr uint32_t kPrepareForExport = 4;

// A boolean property, or the fallback when the object lacks it.
bool BooleanOr(const CObject* object, const char* name, bool fallback) {
    return object->FindProperty(name) < 0 ? fallback : object->GetBooleanProperty(name);
}

}  // namespace

// Gives null for anything that is not an edit box, null included, so callers can pass any
// container item. The IsObject test has to come before the cast to CObject.
CEditBox* AsEditBox(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject() || !static_cast<CObject*>(unit)->IsA(kTypeEditBox))
        return nullptr;
    return dynamic_cast<CEditBox*>(static_cast<CObject*>(unit));
}

CEditBox::CEditBox(uint32_t flags) : CTextFieldBase(flags) {
    AddType(kTypeEditBox);
    AddClassName("EditBox");
    // Field text that reads as UTF-8 (scripts, typing and the clipboard give UTF-8) is shown as such
    // under a single-byte character set, as the export writes it.
    utf8Words = true;
    // Flags of 0 give a bare object without declared properties. Clone and the class factory pass
    // at least 1 and so get the full set with its defaults.
    if (flags != 0) {
        DeclareText("type", "input", kPropTyped);
        DeclareText("font_face", "Arial", kPropTyped);
        DeclareText("font_charset", "normal", kPropTyped);
        DeclareNumber("font_height", 12, kPropTyped);
        DeclareBoolean("font_bold", false, kPropTyped);
        DeclareBoolean("font_italic", false, kPropTyped);
        CUnit* black = NewColorUnit(0, 0, 0, 255);
        AddReference(black);
        SetPropertyUnit("text_color", black, kPropTyped, nullptr);
        ReleaseReference(black);
        DeclareText("init_text", "", kPropTyped);
        DeclareText("alignment", "left", kPropTyped);
        DeclareBoolean("password", false, kPropTyped);
        DeclareBoolean("max_length_on", false, kPropTyped);
        DeclareNumber("max_length", 16, kPropTyped);
        DeclareNumber("tab_order", -1, kPropTyped);
        DeclareText("variable", "", kPropTyped);
        DeclareBoolean("set_value", true, kPropTyped);
        DeclareNumber("export_adjust", 0, kPropTyped);
        DeclareBoolean("export_font", false, kPropTyped);
        DeclareText("link_mode", "parent", kPropTyped);
        DeclareText("link", "", kPropTyped);
        // Margins, wrapping and border also live in members next to the declared properties, so
        // both sides must start with the same defaults.
        leftMargin = rightMargin = topMargin = bottomMargin = 2;
        wordWrap = multiline = true;
        DeclareBoolean("wordWrap", true, kPropTyped);
        borderType = "plain";
        borderOn = true;
        DeclareText("border_type", "plain", kPropTyped);
        DeclareBoolean("border", true, kPropTyped);
        SetBitmapSize(120, 24, 3);
        SetCenter(60, 15);
    }
    enabled = false;
    startShowFlag = true;
}

// Only the collection is released: editValueScript is a plain pointer to a script pushed into it
// and holds no reference of its own.
CEditBox::~CEditBox() { ReleaseReference(editValueScripts); }

const CUnitClass& CEditBox::Class() const { return kEditBoxClass; }

CUnit* CEditBox::Clone(uint32_t flags) {
    // The added 1 makes the constructor declare the properties even when the caller's flags are 0.
    CEditBox* copy = new CEditBox(flags | 1);
    CopyPropertiesTo(copy, (flags & ~kCloneItems) | kCloneSharedAsClones);
    CopyBoxSettingsTo(copy);
    return copy;
}

// ---- accessors ----

const char* CEditBox::GetFontFace() const { return GetTextProperty("font_face"); }
double CEditBox::GetFontHeight() const { return GetNumberProperty("font_height"); }
bool CEditBox::GetFontBold() const { return GetBooleanProperty("font_bold"); }
bool CEditBox::GetFontItalic() const { return GetBooleanProperty("font_italic"); }
const char* CEditBox::GetInitText() const { return GetTextProperty("init_text"); }
const char* CEditBox::GetVariable() const { return GetTextProperty("variable"); }
bool CEditBox::IsPassword() const { return GetBooleanProperty("password"); }
bool CEditBox::GetMaxLengthOn() const { return GetBooleanProperty("max_length_on"); }
bool CEditBox::GetExportFont() const { return GetBooleanProperty("export_font"); }

// The result lies in 0..65535: 70000 gives 65535, -3 gives 0 and 12.9 gives 12. NaN and infinity
// are caught first, as casting them to an integer is undefined.
int32_t CEditBox::GetMaxLength() const {
    double n = GetNumberProperty("max_length");
    if (!std::isfinite(n))
        return 0;
    return n < 0 ? 0 : n > 65535 ? 65535 : static_cast<int32_t>(n);
}

double CEditBox::GetExportAdjust() const {
    double n = GetNumberProperty("export_adjust");
    if (!std::isfinite(n))
        return 0;
    return n < -5 ? -5 : n > 5 ? 5 : n;
}

bool CEditBox::GetSetValue() const { return GetBooleanProperty("set_value") && !readOnly; }

// The codes also index kAlignNames in EnsureLoaded, so the two must change together.
int32_t CEditBox::GetAlignmentCode() const {
    const char* a = GetTextProperty("alignment");
    if (a != nullptr && std::strcmp(a, "center") == 0)
        return 3;
    if (a != nullptr && std::strcmp(a, "right") == 0)
        return 2;
    return 1;
}

// A value that is not finite reads as 0, which NextInTabOrder takes as "do not move on". The
// limits of plus and minus 1e9 keep the cast within int32_t; fractions are cut off, so 2.9 counts
// as 2.
int32_t CEditBox::GetTabOrder() const {
    double t = GetNumberProperty("tab_order");
    if (!std::isfinite(t))
        return 0;
    return t < -1e9 ? -1000000000 : t > 1e9 ? 1000000000 : static_cast<int32_t>(t);
}

int32_t CEditBox::EditValueScriptCount() const { return editValueScripts != nullptr ? editValueScripts->Count() : 0; }

// ---- the page ----

void CEditBox::AfterPropertyChange(int32_t index) {
    CTextFieldBase::AfterPropertyChange(index);
    BoxPropertyChanged(index);
}

bool CEditBox::EnsureLoaded(bool flag) {
    // A field whose canvas has no pixels yet (a new one, or one given a new size) gets them here.
    if (!CTextFieldBase::EnsureLoaded(flag) || !EnsureCanvas())
        return false;
    // A bordered field is filled with the background colour, an unbordered one is not.
    backgroundMode = 0;
    background = GetBackgroundColor(false);
    const char* face = GetFontFace();
    // Only a null face falls back to Arial here; an empty name is passed on unchanged.
    baseFont.face = face != nullptr ? face : "Arial";
    baseFont.charset = static_cast<uint8_t>(CharsetFromName(GetTextProperty("font_charset")));
    double points = GetFontHeight();
    // Zero, negative and non-finite heights become 1, and 1000 is the upper limit. A positive
    // height below 1 is kept, so 0.5 stays 0.5.
    baseFont.height = static_cast<float>(std::isfinite(points) && points > 0 ? (points > 1000 ? 1000 : points) : 1);
    baseFont.italic = GetFontItalic() ? 1 : 0;
    baseFont.bold = GetFontBold() ? 1 : 0;
    // If text_color is missing or holds another type of value, the font keeps the colour it had.
    if (CUnit* colour = PropertyValue(FindProperty("text_color")); colour != nullptr && colour->GetTypeId() == kTypeColorValue) {
        auto* c = static_cast<CColorValue*>(colour);
        // Red goes into the lowest byte: red 1, green 2, blue 3 gives 0x030201.
        baseFont.color = c->red | (c->green << 8) | (c->blue << 16);
    }
    baseFont.size = 3;
    if (BooleanOr(this, "vscroll", false))
        EnableScrollbars(true);
    defaultAlign = GetAlignmentCode();
    // Indexed by the alignment code 1 to 3; entry 0 only fills the place below them.
    static const char* const kAlignNames[] = {"left", "left", "right", "center"};
    const char* current = GetTextProperty("horz_align");
    // The property is written only when it differs, so repeated loads don't set it again and
    // again.
    if (current == nullptr || std::strcmp(current, kAlignNames[defaultAlign]) != 0) {
        CUnit* text = NewStringUnit(kAlignNames[defaultAlign]);
        AddReference(text);
        // The page's parse reads the alignment from here; the field keeps it in "alignment", so this
        // copy is neither saved nor copied.
        SetPropertyUnit("horz_align", text, kPropNotSaved | kPropNotCopied | kSetQuiet, nullptr);
        ReleaseReference(text);
    }
    // With html on, the source is treated as a page; otherwise it is plain text that can be
    // edited. A switch between the two sets parseState back to 0, because what was parsed under
    // the other flags no longer fits.
    uint32_t wanted = GetBooleanProperty("html") ? (kPageFile | kPageOwnFont)
                                                 : (kPagePlainText | kPageEditable | kPageOwnFont);
    if (pageFlags != wanted) {
        pageFlags = wanted;
        parseState = 0;
    }
    isPassword = IsPassword();
    // Outside a run the shown text follows init_text. In a run it must be left alone, or typed
    // text and text set by scripts would be lost at the next load. The comparison treats null as
    // empty and avoids setting the same text again.
    if (!IsRunMode()) {
        const char* text = GetInitText();
        if (std::strcmp(sourceText.data != nullptr ? sourceText.data : "", text != nullptr ? text : "") != 0)
            SetText(text);
    }
    return true;
}

void CEditBox::Update(uint32_t flags) {
    if (!EnsureLoaded(true))
        return;
    // A negative caret is raised to 0 before the text is parsed and laid out for drawing.
    caret = caret < 0 ? 0 : caret;
    Parse();
    Layout(CanvasWidth(), true);
    CTextFieldBase::Update(flags);
}

// Outside a run this is an ordinary change of the object. In a run the variable is written before
// the event fires, so an onChanged handler already finds the new value in it.
void CEditBox::SetModified(CObject* source) {
    if (!IsRunMode()) {
        CObject::SetModified(source);
        return;
    }
    PushEditValue();
    RunFeatureEvent(kTypeFeatureEventTextbox, "onChanged");
}

// ---- the bound variable ----

bool CEditBox::PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) {
    return WriteEditValueFunctions(flags, target, ctx);
}

// Starts the field from init_text, then builds the accessor functions if a variable is bound and
// this is no export. The text is set first, so the script runs on a field that already holds its
// initial content. Without a variable only the text, update and preparation steps are done.
bool CEditBox::WriteEditValueFunctions(uint32_t flags, int32_t target, CScriptContext* ctx) {
    const char* init = GetInitText();
    SetText(init != nullptr ? init : "");
    const char* variable = GetVariable();
    if (variable != nullptr && variable[0] != 0 && !(flags & kPrepareForExport)) {
        // For the variable "score" the body is: var __v = String(score); if (__v !=
        // element.htmlText) element.htmlText = __v. The comparison matters because Tick calls this
        // over and over, and an equal value must not set the text again.
        std::string source = "function getEditValue (element){ var __v = String(";
        source += variable;
        source += "); if (__v != element.htmlText) element.htmlText = __v; }";
        // A field that may not write its variable gets no setEditValue, and CallEditValueFunction
        // quietly returns when it finds no such property.
        if (GetSetValue()) {
            source += "function setEditValue (element){ ";
            source += variable;
            source += " = element.htmlText; }";
        }
        auto* script = new CActionScript(1);
        AddReference(script);
        script->InitFromText(source.c_str(), this);
        script->debuggerHook = 0;
        if (editValueScripts == nullptr) {
            editValueScripts = NewCollectionUnit();
            AddReference(editValueScripts);
        }
        // Each preparation adds its script to the collection and makes it the current one; earlier
        // scripts stay held there. The collection must keep the script alive, since the local
        // reference is released below while editValueScript goes on pointing to it.
        editValueScripts->Push(script);
        editValueScript = script;
        CScriptContext local;
        // Running the script with the field as its object declares the functions, which are
        // afterwards looked up as properties of the field.
        RunScript(script, this, this, 0, ctx != nullptr ? ctx : &local);
        ReleaseReference(script);
    }
    Update(1);
    // The children bit is taken out of the flags before the common preparation of the element.
    return PrepareElementRun(this, flags & ~kPrepareChildren, target, ctx);
}

// Chooses the object in whose scope the variable is read and written: the project for "root", the
// parent sprite for "parent" or a missing mode, otherwise the object that the path in "link" leads
// to. An empty or unresolved path gives null, and a requested name is then left empty.
CObject* CEditBox::ResolveLinkTarget(CString* name) {
    const char* mode = GetTextProperty("link_mode");
    if (mode != nullptr && std::strcmp(mode, "root") == 0) {
        if (name != nullptr)
            *name = "root";
        return GetProject(nullptr);
    }
    if (mode == nullptr || std::strcmp(mode, "parent") == 0) {
        if (name != nullptr)
            *name = "parent";
        return GetParentSprite();
    }
    const char* link = GetTextProperty("link");
    CObject* found = link != nullptr && link[0] != 0 ? FindByPath(link) : nullptr;
    if (name != nullptr) {
        name->Truncate(0);
        if (found != nullptr)
            found->GetPath(*name, 0, nullptr, false);
    }
    return found;
}

namespace {

// Calls the field's function property with the field as argument and the scope object as this.
void CallEditValueFunction(CEditBox* field, const char* name, CObject* scope, CScriptContext* ctx) {
    int32_t index = field->FindProperty(name);
    if (index < 0)
        return;
    CUnit* held = field->PropertyValue(index);
    if (held == nullptr || !held->IsFunction())
        return;
    CActionScript* script = field->EditValueScript();
    CCollectionUnit* arguments = NewCollectionUnit();
    AddReference(arguments);
    arguments->Push(field);
    // The function and its argument list are held for the whole call, because the script it runs
    // could replace the very property the function came from.
    AddReference(held);
    // The field's script and scope become the current location, then the field the current object.
    // Both are taken back in reverse order after the call, so the caller's context ends as it
    // began.
    ctx->PushLocation(script, scope);
    ctx->PushObject(field);
    CallFunction(script, static_cast<CFunctionUnit*>(held), arguments, scope, ctx, kCallPlain);
    ctx->PopObject();
    ctx->PopLocation();
    ReleaseReference(held);
    ReleaseReference(arguments);
}

}  // namespace

// Brings the variable's value into the field, but only in a run, with a non-zero frame rate, a
// variable name and a script built by WriteEditValueFunctions.
void CEditBox::Tick(double frameRate, uint32_t flags, CScriptContext* ctx) {
    (void)flags;
    const char* variable = GetVariable();
    if (!IsRunMode() || frameRate == 0 || variable == nullptr || variable[0] == 0 || editValueScript == nullptr)
        return;
    // The extra reference keeps the field alive if the called script removes it from its
    // container.
    AddReference(this);
    CScriptContext local;
    CallEditValueFunction(this, "getEditValue", ResolveLinkTarget(nullptr), ctx != nullptr ? ctx : &local);
    ReleaseReference(this);
}

void CEditBox::PushEditValue() {
    const char* variable = GetVariable();
    if (!GetSetValue() || variable == nullptr || variable[0] == 0 || editValueScript == nullptr)
        return;
    AddReference(this);
    // SetModified has no context to hand over, so the write-back runs in one of its own.
    CScriptContext fresh;
    CallEditValueFunction(this, "setEditValue", ResolveLinkTarget(nullptr), &fresh);
    ReleaseReference(this);
}

// ---- the tab order ----

namespace {

// The edit boxes of the container from the one after the field, wrapping round, up to the field
// (included when withSelf).
template <class Visit>
void WalkEditBoxesAfter(CArray* container, CEditBox* field, bool withSelf, Visit visit) {
    // The field's position is found first; a field that is not in the container visits nothing.
    int32_t n = container->Count(), at = -1;
    for (int32_t i = 0; i < n && at < 0; i++)
        if (container->ItemAt(i) == field)
            at = i;
    if (at < 0)
        return;
    // With 4 items and the field at 2, the order is 3, 0, 1 and then 2 itself if withSelf. The
    // modulo does the wrapping, and items that are not edit boxes are passed over.
    for (int32_t k = 1; k <= n; k++) {
        CUnit* item = container->ItemAt((at + k) % n);
        if (item == field && !withSelf)
            return;
        if (CEditBox* box = AsEditBox(item))
            visit(box);
        if (item == field)
            return;
    }
}

}  // namespace

// Moves the focus by tab_order: 0 stays put, -1 takes the next edit box in container order
// whatever its number, and any other value looks for the next higher number.
void CEditBox::NextInTabOrder() {
    int32_t t = GetTabOrder();
    if (t == 0)
        return;
    CArray* container = GetContainer();
    CObject* surface = GetParentSurfaceObject();
    if (container == nullptr || surface == nullptr)
        return;
    CEditBox* candidate = nullptr;
    if (t == -1) {
        WalkEditBoxesAfter(container, this, true, [&](CEditBox* box) {
            // The walk doesn't stop early, so the null test is what keeps the first box found.
            if (candidate == nullptr)
                candidate = box;
        });
    } else {
        // Finds the smallest number above the field's own: from 3 among 1, 3, 7 and 5 it is 5.
        // Only numbers below 1000 can win, and the strict comparison leaves a tie to the box met
        // first after the field.
        int32_t best = 1000;
        WalkEditBoxesAfter(container, this, false, [&](CEditBox* box) {
            int32_t d = box->GetTabOrder();
            if (t < d && d < best) {
                best = d;
                candidate = box;
            }
        });
        // Nothing higher was found, so the order starts again at the smallest number: from 7 among
        // 1, 3, 7 and 5 it goes to 1. The field takes part here, so it can also find itself.
        if (candidate == nullptr) {
            int32_t smallest = 1000;
            WalkEditBoxesAfter(container, this, true, [&](CEditBox* box) {
                int32_t d = box->GetTabOrder();
                if (d < smallest) {
                    smallest = d;
                    candidate = box;
                }
            });
        }
    }
    // If the search ends at the field itself, it returns before LoseFocus, and the focus is not
    // dropped and taken again.
    if (candidate == nullptr || candidate == this)
        return;
    // The old field gives up the focus before the surface records the new one, and only then does
    // the new one take it.
    LoseFocus();
    SetFocusedTextField(surface, candidate);
    candidate->TakeFocus();
}

// ---- the exported font's characters ----

const char* CEditBox::GetExportCharacters(bool multiByte) {
    static std::string buffer;
    buffer.clear();
    // A missing switch counts as on for letters, digits and punctuation, and as off for the
    // extended characters. Nothing removes repeats: with lower, upper and punctuation on, the
    // space appears three times.
    if (BooleanOr(this, "export_font_lower", true)) {
        buffer += ' ';
        for (char c = 'a'; c <= 'z'; c++)
            buffer += c;
    }
    if (BooleanOr(this, "export_font_upper", true)) {
        buffer += ' ';
        for (char c = 'A'; c <= 'Z'; c++)
            buffer += c;
    }
    if (BooleanOr(this, "export_font_numerals", true))
        for (char c = '0'; c <= '9'; c++)
            buffer += c;
    if (BooleanOr(this, "export_font_punctuation", true)) {
        // Takes 32 to 47, 58 to 64, 91 to 96 and 123 to 127, which is the range without digits and
        // letters.
        for (int c = 32; c <= 127; c++)
            if (c <= 47 || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || c >= 123)
                buffer += static_cast<char>(c);
    }
    // Bytes from 128 up stand for single characters only in a single-byte character set; in a
    // multi-byte one they can be parts of characters, so they are left out.
    if (!multiByte && BooleanOr(this, "export_font_extended", false))
        for (int c = 128; c <= 255; c++)
            buffer += static_cast<char>(c);
    if (FindProperty("export_font_plus") >= 0)
        if (const char* plus = GetTextProperty("export_font_plus"))
            buffer += plus;
    return buffer.c_str();
}

// ---- registration ----

namespace {

// A field made by createTextField: plain text, in run mode as every field a script makes.
CImage* NewScriptTextField(double x, double y, int32_t width, int32_t height) {
    CTextField* field = new CTextField(1);
    field->runMode = true;
    // The page flag is cleared as the plain-text flag is set, so markup in the text is not taken
    // for a page.
    field->pageFlags = (field->pageFlags & ~kPageFile) | kPagePlainText;
    field->SetX(x);
    field->SetY(y);
    field->SetBitmapSize(width, height, 3);
    field->SizeNewField();
    return field;
}

}  // namespace

void RegisterFieldClasses() {
    // The braces zero every hook, so the ones not filled in here are null rather than
    // indeterminate.
    CSpriteMethodHooks hooks{};
    hooks.newTextField = &NewScriptTextField;
    SetSpriteMethodHooks(hooks);
    RegisterClassFactory("TextFormat", []() -> CUnit* { return new CTextFormat(1); });
    // The factories pass 1, not 0, so that objects created by class name are built with non-zero
    // flags; for EditBox that is what declares its properties.
    RegisterClassFactory("TextField", []() -> CUnit* { return new CTextField(1); });
    RegisterClassFactory("EditBox", []() -> CUnit* { return new CEditBox(1); });
    RegisterHTMLElementClass();
}
