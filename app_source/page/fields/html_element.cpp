// The HTMLElement: its properties and accessors, its own font, and the update cycle that lays its
// page out from init_text (editor) or keeps the text scripts set (run).

#include "page/fields/html_element.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/charset.h"
#include "object/child_passes.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/selection.h"
#include "object/type_registry.h"
#include "page/fields/edit_box.h"
#include "page/page_draw.h"
#include "platform/device_context.h"
#include "platform/fonts.h"
#include "raster/bitmap_data.h"
#include "values/color_value.h"
#include "values/value_units.h"

namespace {

// Fits the element to init_text along the axes that auto_width and auto_height switch on. The text
// is set and the state reset before FitToText, so the measuring starts from the current text. In a
// run, or on any other object, it does nothing.
CUnit* Html_resize(CUnit* self, CMethodCall&) {
    CHTMLElement* element = AsHTMLElement(self);
    if (element == nullptr || element->IsRunMode())
        return nullptr;
    element->RefreshArea();
    element->SetText(element->GetInitText());
    element->ResetState();
    element->FitToText(element->GetBooleanProperty("auto_width"), element->GetBooleanProperty("auto_height"));
    return nullptr;
}

const MethodRow kHtmlElementMethods[] = {
    {"resize", &Html_resize, 0, 0, "", -1},
};

void RegisterHtmlElementMethods(CUnit* prototype) { RegisterMethodTable(prototype, kHtmlElementMethods); }

constexpr uint64_t kHtmlCaps = kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage | kCapSprite |
                               kCapBitmap | kCapHTML;
const CUnitClass kHTMLElementClass = {kTypeHTMLElement, "HTMLElement", "HTML", "html", "element_html", "Sprite", 0, 0,
                                      kHtmlCaps, kDefaultDisplayColor, nullptr, &RegisterHtmlElementMethods};

// The page's size steps in tenths of the step-3 size.
constexpr int32_t kStepScale[13] = {6, 8, 9, 10, 11, 12, 13, 14, 16, 20, 28, 36, 48};

// Null equals nothing, not even another null, so a missing property never counts as a match.
bool SameText(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

}  // namespace

CHTMLElement* AsHTMLElement(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject() || !static_cast<CObject*>(unit)->IsA(kTypeHTMLElement))
        return nullptr;
    return dynamic_cast<CHTMLElement*>(static_cast<CObject*>(unit));
}

// Turns the height in points into pixels at the font's size step. Height 12 at step 3 gives 12 *
// 10 / 7.5 = 16, and height 10 gives 13.33, rounded up to 14. The small amount subtracted keeps
// rounding noise from lifting an exact 16 to 17. Steps outside 0..12 take the nearest end, and the
// result stays within 1..4096.
int32_t HTMLElementFontPixels(const CFontItem& font) {
    int32_t step = font.size < 0 ? 0 : font.size > 12 ? 12 : font.size;
    double pixels = std::ceil(static_cast<double>(font.height) * kStepScale[step] / 7.5 - 1e-9);
    return pixels < 1 ? 1 : pixels > 4096 ? 4096 : static_cast<int32_t>(pixels);
}

CHTMLElement::CHTMLElement(uint32_t flags) : CTextFieldBase(flags) {
    AddType(kTypeHTMLElement);
    AddClassName("HTMLElement");
    utf8Words = true;
    // With flags of 0 no properties are declared; Clone therefore adds 1 to the flags it passes.
    if (flags == 0)
        return;
    DeclareText("font_face", "Arial", kPropTyped);
    DeclareText("font_charset", "normal", kPropTyped);
    DeclareNumber("font_height", 12, kPropTyped);
    DeclareBoolean("font_bold", false, kPropTyped);
    DeclareBoolean("font_italic", false, kPropTyped);
    DeclareText("init_text", "", kPropTyped);
    DeclareBoolean("auto_width", false, kPropTyped);
    DeclareBoolean("auto_height", false, kPropTyped);
    CUnit* black = NewColorUnit(0, 0, 0, 255);
    AddReference(black);
    SetPropertyUnit("text_color", black, kPropTyped, nullptr);
    ReleaseReference(black);
    DeclareText("export_style", "extended", kPropTyped);
    DeclareText("export_flash_font", "system", kPropTyped);
    DeclareBoolean("export_font_outlines", false, kPropTyped);
    DeclareText("export_extended_font", "project", kPropTyped);
    DeclareNumber("export_adjust", 0, kPropTyped);
    DeclareBoolean("export_high_quality", false, kPropTyped);
    wordWrap = multiline = true;
    DeclareBoolean("wordWrap", true, kPropTyped);
    pageFlags = kPageFile | kPageOwnFont;
    SetBitmapSize(200, 60, 3);
    SetCenter(100, 30);
}

const CUnitClass& CHTMLElement::Class() const { return kHTMLElementClass; }

CUnit* CHTMLElement::Clone(uint32_t flags) {
    CHTMLElement* copy = new CHTMLElement(flags | 1);
    CopyPropertiesTo(copy, flags | kCloneSharedAsClones);
    CopyOnClone(copy, flags);
    // Copying "type" sets readOnly from it; the copy keeps the source's own value.
    if ((flags & kCloneProperties) && FindProperty("readOnly") >= 0)
        copy->SetPropertyUnit("readOnly", NewBooleanUnit(GetBooleanProperty("readOnly")), 0, nullptr);
    CopyBoxSettingsTo(copy);
    return copy;
}

// ---- accessors ----

const char* CHTMLElement::GetFontFace() const { return GetTextProperty("font_face"); }
double CHTMLElement::GetFontHeight() const { return GetNumberProperty("font_height"); }
bool CHTMLElement::GetFontBold() const { return GetBooleanProperty("font_bold"); }
bool CHTMLElement::GetFontItalic() const { return GetBooleanProperty("font_italic"); }
int32_t CHTMLElement::GetCharset() const { return CharsetFromName(GetTextProperty("font_charset")); }
const char* CHTMLElement::GetExportStyle() const { return GetTextProperty("export_style"); }
const char* CHTMLElement::GetExportFlashFont() const { return GetTextProperty("export_flash_font"); }
bool CHTMLElement::IsFlashStyle() const { return SameText(GetExportStyle(), "flash"); }

// Never returns null, which lets Update hand the result straight to strcmp.
const char* CHTMLElement::GetInitText() const {
    const char* text = GetTextProperty("init_text");
    return text != nullptr ? text : "";
}

void CHTMLElement::SetInitText(const char* text) {
    CUnit* value = NewStringUnit(text != nullptr ? text : "");
    AddReference(value);
    SetPropertyUnit("init_text", value, 0, nullptr);
    ReleaseReference(value);
}

// A missing property and a value that is not a number both count as no adjustment; otherwise the
// range is -5 to 5, so 8 gives 5.
double CHTMLElement::GetExportAdjust() const {
    int32_t index = FindProperty("export_adjust");
    if (index < 0)
        return 0;
    double n = GetNumberPropertyClamped(index, -5, 5);
    return std::isfinite(n) ? n : 0;
}

// The mode "project" is replaced by the project's own export_fonts_as, or by "bitmap" if the
// project lacks it. Any other mode is returned as it is. Without a project, or when the element is
// itself the project, the word "project" comes back unresolved.
const char* CHTMLElement::GetExportExtendedFont() {
    const char* mode = GetTextProperty("export_extended_font");
    if (mode == nullptr)
        return "";
    if (std::strcmp(mode, "project") != 0)
        return mode;
    CObject* project = GetProject(nullptr);
    if (project == nullptr || project == this)
        return mode;
    if (project->FindProperty("export_fonts_as") < 0)
        return "bitmap";
    const char* fonts = project->GetTextProperty("export_fonts_as");
    return fonts != nullptr ? fonts : "bitmap";
}

// Returns red in the high byte, so pure red is 0xFF0000. This is the reverse of the order in
// baseFont.color, and SetPageFont converts between them. Anything other than a colour value reads
// as black.
uint32_t CHTMLElement::GetTextColor() const {
    int32_t index = FindProperty("text_color");
    CUnit* value = index >= 0 ? PropertyValue(index) : nullptr;
    if (value == nullptr || value->GetTypeId() != kTypeColorValue)
        return 0;
    auto* c = static_cast<CColorValue*>(value);
    return (static_cast<uint32_t>(c->red) << 16) | (static_cast<uint32_t>(c->green) << 8) | c->blue;
}

bool CHTMLElement::IsSunkenText() {
    return SameText(GetExportStyle(), "extended") && SameText(GetExportExtendedFont(), "sunken");
}

// ---- the font ----

void CHTMLElement::SetPageFont() {
    const char* face = GetFontFace();
    // An empty face falls back to Arial just as a null one does.
    baseFont.face = face != nullptr && face[0] != 0 ? face : "Arial";
    baseFont.charset = static_cast<uint8_t>(GetCharset());
    double points = GetFontHeight();
    if (!std::isfinite(points))
        points = 12;
    // The adjustment counts only for an export: 12 points with -2 become 10 there and stay 12
    // elsewhere. It is added before the limits of 1 and 1000, so the sum is kept in range as well.
    if (preparedForExport)
        points += GetExportAdjust();
    baseFont.height = static_cast<float>(points < 1 ? 1 : points > 1000 ? 1000 : points);
    baseFont.italic = GetFontItalic() ? 1 : 0;
    baseFont.bold = GetFontBold() ? 1 : 0;
    uint32_t rgb = GetTextColor();
    // Swaps red and blue for the font: 0x112233 becomes 0x332211.
    baseFont.color = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    baseFont.size = 3;
}

void CHTMLElement::SelectFont(CDeviceContext* dc, const CFontItem& font) const {
    if (dc == nullptr)
        return;
    dc->SelectFont(PageFont(font.face.data != nullptr ? font.face.data : "Arial", -HTMLElementFontPixels(font),
                            font.bold ? kWeightBold : kWeightNormal, font.italic != 0, font.charset));
}

// ---- the update cycle ----

void CHTMLElement::AfterPropertyChange(int32_t index) {
    CTextFieldBase::AfterPropertyChange(index);
    BoxPropertyChanged(index);
}

bool CHTMLElement::PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) {
    // Has to be set before any text is laid out, because SetPageFont reads it to decide on the
    // adjustment.
    preparedForExport = (flags & 4) != 0;
    // EnsureLoaded doesn't take init_text over in a run, so the starting text is set here.
    SetText(GetInitText());
    EnsureLoaded(true);
    return PrepareElementRun(this, flags & ~kPrepareChildren, target, ctx);
}

// Lays out init_text afresh whatever the mode or parse state, and so replaces text that scripts
// have set. It stops at the first step that fails; the scroll bars are matched only to a finished
// layout.
bool CHTMLElement::LayoutFromInitText() {
    SetText(GetInitText());
    ResetState();
    if (!Parse())
        return false;
    if (!Layout(CanvasWidth(), true))
        return false;
    SyncScrollbars();
    return true;
}

bool CHTMLElement::EnsureLoaded(bool) {
    if (!EnsureCanvas())
        return false;
    // A positive parse state means the page is already there, so repeated calls cost nothing and
    // don't disturb it.
    if (parseState > 0)
        return true;
    // In a run the text belongs to the scripts and must not be put back to init_text.
    if (!IsRunMode())
        SetText(GetInitText());
    ResetState();
    Parse();
    if (Layout(CanvasWidth(), true))
        SyncScrollbars();
    // Only a missing canvas counts as failure; a failed layout merely leaves the scroll bars as
    // they were.
    return true;
}

// Unlike EnsureLoaded, this parses and lays out again on every call, whatever the parse state.
// Reset, parse and layout must run in this order before the base class draws, and selection
// handles are placed after the layout.
void CHTMLElement::Update(uint32_t flags) {
    if (!EnsureCanvas())
        return;
    // Outside a run an edited init_text is taken over; the comparison skips setting a text that
    // has not changed.
    if (!IsRunMode() && std::strcmp(sourceText.data != nullptr ? sourceText.data : "", GetInitText()) != 0)
        SetText(GetInitText());
    UpdateOwnerLinks();
    RefreshArea();
    ResetState();
    Parse();
    if (Layout(CanvasWidth(), true))
        SyncScrollbars();
    if (IsSelected(this))
        PlaceHandles();
    backgroundMode = 0;
    background = GetBackgroundColor(false);
    // Only the plain border is drawn for the element; any other style goes back to it.
    bool border = GetBooleanProperty("border");
    const char* type = GetTextProperty("border_type");
    if (!SameText(type, "plain"))
        SetPropertyUnit("border_type", NewStringUnit("plain"), 0, nullptr);
    // Assigned after the style has been put back, so the border drawn follows the value read from
    // the property above.
    borderOn = border;
    CTextFieldBase::Update(flags & ~4u);
}

void RegisterHTMLElementClass() {
    // Passing 1 makes the constructor declare the element's properties and give it its default
    // size.
    RegisterClassFactory("HTMLElement", []() -> CUnit* { return new CHTMLElement(1); });
}
