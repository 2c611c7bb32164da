// The text-field base and the TextField class: the TextField property set, focus between the fields of
// a surface, sizing, the inert TextField methods and setTextFormat, and the font a TextField takes
// from its current format.

#include "page/fields/text_field.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "core/text_string.h"
#include "object/child_passes.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "page/page_draw.h"
#include "values/color_value.h"
#include "platform/device_context.h"
#include "raster/bitmap_data.h"
#include "values/value_units.h"

namespace {

// Property indices the change hooks compare against, kept after the first declaration.
struct FieldIndices {
    // -1 means not declared yet. It never matches, because the hook returns on a negative index
    // before comparing.
    int32_t autoSize = -1;
    int32_t backgroundColor = -1;
    int32_t borderColor = -1;
    int32_t defaultTextFormat = -1;
    int32_t html = -1;
};
// One set shared by all fields and written again by each constructor that declares properties. An
// index alone is therefore no proof of the property, and the hook also compares the name.
FieldIndices g_indices;

constexpr uint64_t kFieldCaps = kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage | kCapSprite |
                                kCapBitmap | kCapHTML | kCapTextField;
const CUnitClass kTextFieldClass = {kTypeTextField, "TextField", nullptr, "html", "html", "Sprite", 0, 0,
                                    kFieldCaps, kDefaultDisplayColor, nullptr, &RegisterTextFieldMethods};

// The focused field of each drawing surface. A field leaves the table when it goes.
std::unordered_map<const CObject*, CTextFieldBase*>& FocusTable() {
    // Built on first use, so it does not depend on the order in which static objects are set up.
    // The field pointers are not owned.
    static std::unordered_map<const CObject*, CTextFieldBase*> table;
    return table;
}

// 0x00RRGGBB <-> 0x00BBGGRR.
uint32_t SwapRedBlue(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The copy of setTextFormat and of a new defaultTextFormat: identity, properties and the two sharing
// bits, so that values are copied rather than shared.
constexpr uint32_t kFormatCopyFlags = 0x3a;

}  // namespace

// ---- focus ----

CTextFieldBase* FocusedTextField(CObject* surface) {
    // Uses find, because indexing the map would add an empty entry for every surface asked about.
    auto it = FocusTable().find(surface);
    return it == FocusTable().end() ? nullptr : it->second;
}

// Changes the table and nothing else: the focus events and the enabled flag belong to LoseFocus
// and TakeFocus, which the caller runs around it as OnMouseButton does. A null field clears the
// surface's entry.
void SetFocusedTextField(CObject* surface, CTextFieldBase* field) {
    if (surface == nullptr)
        return;
    if (field == nullptr)
        FocusTable().erase(surface);
    else
        FocusTable()[surface] = field;
}

CTextFieldBase* AsTextField(CUnit* unit) {
    // IsObject has to hold before the static cast to CObject below. The dynamic cast then turns
    // away HTML units that are not text fields.
    if (unit == nullptr || !unit->IsObject() || !unit->IsHTML())
        return nullptr;
    return dynamic_cast<CTextFieldBase*>(static_cast<CObject*>(unit));
}

// ---- the base ----

CTextFieldBase::CTextFieldBase(uint32_t flags) : CHTML(flags), format(flags) {
    // With flags 0 no properties are declared and the shared indices stay as they are. Clone
    // passes 1 because it needs the full set to copy into.
    if (flags == 0)
        return;
    // Room for the thirty properties set below; raise the number when adding one.
    ReserveProperties(PropertyCount() + 30);
    DeclareBoolean("alwaysShowSelection", false, kPropTyped);
    DeclareText("antiAliasType", "advanced", kPropTyped);
    g_indices.autoSize = DeclareText("autoSize", "none", kPropTyped);
    DeclareBoolean("background", false, kPropTyped);
    // Script colours are 0xRRGGBB, while the page's own colour members hold blue in the high byte;
    // AfterPropertyChange converts between them.
    g_indices.backgroundColor = DeclareUnsigned("backgroundColor", 0xFFFFFF, kPropTyped);
    // The border style "plain" with the border off.
    borderType = "plain";
    DeclareText("border_type", "plain", kPropTyped);
    // borderOn and wordWrap are plain members that repeat the properties of those purposes. They
    // are set here by hand to the declared defaults and later kept in step by BoxPropertyChanged.
    borderOn = false;
    DeclareBoolean("border", false, kPropTyped);
    g_indices.borderColor = DeclareUnsigned("borderColor", 0, kPropTyped);
    DeclareInteger("caretIndex", 0, kPropTyped);
    DeclareBoolean("condenseWhite", false, kPropTyped);
    CTextFormat* defaults = new CTextFormat(1);
    // The constructor's own reference keeps the new format alive across the call and is given back
    // once the property is set.
    AddReference(defaults);
    g_indices.defaultTextFormat = SetPropertyUnit("defaultTextFormat", defaults, 0, nullptr);
    ReleaseReference(defaults);
    DeclareBoolean("displayAsPassword", false, kPropTyped);
    DeclareBoolean("embedFonts", false, kPropTyped);
    DeclareText("gridFitType", "pixel", kPropTyped);
    g_indices.html = DeclareBoolean("html", false, kPropTyped);
    DeclareInteger("maxChars", 0, kPropTyped);
    DeclareInteger("maxScrollH", 0, kPropTyped);
    DeclareInteger("maxScrollV", 0, kPropTyped);
    DeclareBoolean("mouseWheelEnabled", true, kPropTyped);
    DeclareText("restrict", "", kPropTyped);
    DeclareInteger("scrollH", 0, kPropTyped);
    DeclareInteger("scrollV", 0, kPropTyped);
    DeclareBoolean("selectable", true, kPropTyped);
    DeclareNumber("sharpness", 0, kPropTyped);
    SetPropertyUnit("styleSheet", GetNullUnit(), 0, nullptr);
    DeclareUnsigned("textColor", 0, kPropTyped);
    DeclareNumber("thickness", 0, kPropTyped);
    DeclareText("type", "dynamic", kPropTyped);
    DeclareBoolean("useRichTextClipboard", false, kPropTyped);
    DeclareBoolean("wordWrap", false, kPropTyped);
    wordWrap = false;
}

CTextFieldBase::~CTextFieldBase() {
    // The table is keyed by surface, so the field is looked for by value and every entry naming it
    // goes. An entry left behind would make FocusedTextField return a dead pointer. Erase hands
    // back the next iterator, which keeps the loop valid.
    auto& table = FocusTable();
    for (auto it = table.begin(); it != table.end();)
        it = it->second == this ? table.erase(it) : std::next(it);
}

bool CTextFieldBase::IsSelectable() const { return GetBooleanProperty("selectable"); }

CUnit* CTextFieldBase::GetProperty(const char* name, CScriptContext* ctx) {
    // Text sizes are measured at each read, against the current canvas width, and so follow the
    // text without being stored.
    if (name != nullptr && std::strcmp(name, "textWidth") == 0)
        return NewNumberUnit(GetPreferredWidth(CanvasWidth()));
    if (name != nullptr && std::strcmp(name, "textHeight") == 0)
        return NewNumberUnit(GetPreferredHeight(CanvasWidth()));
    // Both names give the page source as it was set, markup included; a field with no source gives
    // an empty string.
    if (name != nullptr && (std::strcmp(name, "text") == 0 || std::strcmp(name, "htmlText") == 0))
        return NewStringUnit(sourceText.data != nullptr ? sourceText.data : "");
    return CHTML::GetProperty(name, ctx);
}

int32_t CTextFieldBase::SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) {
    // Both names replace the page source and lay it out again at once. The call ends here and does
    // not reach the base class, so the text is held in sourceText. A value with no text form
    // empties the field.
    if (name != nullptr && value != nullptr && (std::strcmp(name, "text") == 0 || std::strcmp(name, "htmlText") == 0)) {
        const char* text = value->AsText(ctx);
        SetText(text != nullptr ? text : "");
        Reparse();
        return 0;
    }
    return CHTML::SetProperty(name, value, setFlags, ctx);
}

void CTextFieldBase::LoseFocus() {
    // The state changes before the event, so an onKillFocus handler finds the field already
    // disabled with its caret at the start. The focus table is left to the caller.
    caret = 0;
    enabled = false;
    RunFeatureEvent(kTypeFeatureEventTextbox, "onKillFocus");
}

void CTextFieldBase::TakeFocus() {
    // Enabled first, so that an onSetFocus handler already meets a live field.
    enabled = true;
    RunFeatureEvent(kTypeFeatureEventTextbox, "onSetFocus");
}

bool CTextFieldBase::OnMouseButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested) {
    // A point outside the field returns false and leaves the focus alone; a hit returns true
    // whatever the base class answers.
    if (!HitTestPoint(x, y))
        return false;
    if (CObject* surface = GetParentSurfaceObject()) {
        CTextFieldBase* old = FocusedTextField(surface);
        // The old field loses focus before the table changes and the new one takes it afterwards,
        // so onKillFocus runs before onSetFocus and each handler finds its own field in the table.
        // A click in the field that already has the focus skips LoseFocus.
        if (old != nullptr && old != this)
            old->LoseFocus();
        SetFocusedTextField(surface, this);
        TakeFocus();
    }
    CHTML::OnMouseButton(origin, x, y, buttonState, nested);
    return true;
}

bool CTextFieldBase::OnDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) {
    if (!HitTestPoint(x, y))
        return false;
    // The focus is not touched here; it moves in OnMouseButton.
    CHTML::OnDoubleClick(origin, x, y, nested);
    return true;
}

bool CTextFieldBase::PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) {
    // The children bit is taken out and the other flags pass through unchanged.
    return PrepareElementRun(this, flags & ~kPrepareChildren, target, ctx);
}

void CTextFieldBase::Reparse() {
    // The parse state is cleared before the update so that the source is read again instead of the
    // earlier result being kept. Text, format and size changes all go through here.
    parseState = 0;
    Update(4);
}

bool CTextFieldBase::EnsureCanvas() {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr)
        return false;
    // Existing pixels are kept. Otherwise the canvas is created from the width and height stored
    // in the bitmap data, which SetWidth and SetHeight may have filled in one at a time; while
    // either is below 1 there is nothing to create.
    if (HasPixels())
        return true;
    int32_t w = data->width, h = data->height;
    if (w < 1 || h < 1)
        return false;
    return SetBitmapSize(w, h, 3) && CreateBitmapSection();
}

bool CTextFieldBase::SetCanvasSize(int32_t width, int32_t height) {
    if (width < 1 || height < 1)
        return false;
    CBitmapData* data = GetBitmapData();
    // A canvas with pixels is resized in its own format; without pixels a new one is set up with
    // the same arguments as in EnsureCanvas and SizeNewField. A size below 1 is refused and
    // changes nothing.
    if (data != nullptr && data->HasPixels())
        return ResizeBitmap(width, height, data->format);
    if (!SetBitmapSize(width, height, 3))
        return false;
    return CreateBitmapSection();
}

void CTextFieldBase::SetWidth(double w) {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr)
        return;
    // The fraction is cut off, so 120.7 gives 120. Zero, negative, infinite and NaN widths give 0,
    // and 3e9 is held at 2000000000 because casting a number outside the int range is undefined.
    int32_t width = std::isfinite(w) && w > 0 ? (w > 2e9 ? 2000000000 : static_cast<int32_t>(w)) : 0;
    // The bitmap is resized only when both sides are known. On an empty 0 by 0 canvas
    // SetWidth(200) just stores 200; SetHeight(50) then finds that width, resizes to 200 by 50 and
    // lays the text out.
    if (width > 0 && data->height > 0) {
        // The raster layer refuses a size past its memory; the canvas then stays as it was.
        if (!data->Resize(width, data->height, data->format, false))
            return;
        data->width = width;
        // Line breaks depend on the width, so the page has to be laid out again.
        Reparse();
        return;
    }
    data->width = width;
}

void CTextFieldBase::SetHeight(double h) {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr)
        return;
    // The same conversion as in SetWidth: fractions are cut, unusable values become 0 and huge
    // ones are capped before the cast.
    int32_t height = std::isfinite(h) && h > 0 ? (h > 2e9 ? 2000000000 : static_cast<int32_t>(h)) : 0;
    if (height > 0 && data->width > 0) {
        // When the resize is refused, the stored height keeps its old value and still matches the
        // pixels.
        if (!data->Resize(data->width, height, data->format, false))
            return;
        data->height = height;
        Reparse();
        return;
    }
    data->height = height;
}

bool CTextFieldBase::SizeNewField() {
    int32_t width = CanvasWidth(), height = CanvasHeight();
    const char* autoSize = GetTextProperty("autoSize");
    // With autoSize on, the width is measured first and the height then at that width, since the
    // height depends on where the lines break.
    if (autoSize != nullptr && std::strcmp(autoSize, "none") != 0) {
        width = GetPreferredWidth(0);
        height = GetPreferredHeight(width);
    }
    // A side still unset falls back to 100: a field of 0 by 30 with autoSize "none" becomes 100 by
    // 30.
    if (width < 1)
        width = 100;
    if (height < 1)
        height = 100;
    if (SetBitmapSize(width, height, 3) && CreateBitmapSection()) {
        UpdateMatrix();
        // Every byte is set to 255, which makes the new canvas white before the first drawing.
        if (CBitmapData* data = GetBitmapData(); data != nullptr && data->pixels != nullptr)
            std::memset(data->pixels, 255, static_cast<size_t>(data->byteSize));
    }
    return true;
}

void CTextFieldBase::FitToText(bool fitWidth, bool fitHeight) {
    int32_t width = CanvasWidth(), height = CanvasHeight();
    // Width comes before height, because the height is measured at the width just chosen. A side
    // that is not fitted keeps its canvas size.
    if (fitWidth)
        width = GetPreferredWidth(0);
    if (fitHeight)
        height = GetPreferredHeight(width);
    SetCanvasSize(width, height);
}

void CTextFieldBase::CopyFormat(CTextFormat* from) {
    // Fills the field's own format, so later changes to the source object do not reach the field.
    // Null leaves the format as it is. The page font follows only when ApplyTextFormat runs.
    if (from != nullptr)
        from->CopyPropertiesTo(&format, kFormatCopyFlags);
}

// ---- the TextField ----

CTextField::CTextField(uint32_t flags) : CTextFieldBase(flags) {
    // Adds the TextField type and class name on top of what the base constructor set up.
    AddType(kTypeTextField);
    AddClassName("TextField");
    fontKind = 11;
    // html starts false: the source shows as plain text until html is set.
    pageFlags = (pageFlags & ~kPageFile) | kPagePlainText;
}

const CUnitClass& CTextField::Class() const { return kTextFieldClass; }

CUnit* CTextField::Clone(uint32_t flags) {
    // Created with flags 1 so that the copy has its properties declared before they are filled.
    // The format, source text and page flags are members outside the property list and are copied
    // one by one; a new member of that kind needs its own line here.
    CTextField* copy = new CTextField(1);
    CopyPropertiesTo(copy, flags);
    format.CopyPropertiesTo(&copy->format, kFormatCopyFlags);
    copy->sourceText = sourceText;
    copy->pageFlags = pageFlags;
    return copy;
}

// A field constructed by a script is in run mode from the start; the arguments are not read.
void CTextField::ConstructWithArgs(CMethodCall&, CScriptContext*) { runMode = true; }

// With autoSize "left", "right" or "center" the field is redrawn and its canvas width fitted to
// the text, while the height stays. For "none" or another value nothing happens. The call is not
// passed on to the base class.
void CTextField::SetModified(CObject*) {
    const char* autoSize = GetTextProperty("autoSize");
    if (autoSize == nullptr)
        return;
    if (std::strcmp(autoSize, "left") == 0 || std::strcmp(autoSize, "right") == 0 ||
        std::strcmp(autoSize, "center") == 0) {
        Redraw(false);
        FitToText(true, false);
    }
}

void CTextFieldBase::BoxPropertyChanged(int32_t index) {
    // Keeps the plain members borderOn and wordWrap equal to their properties, then reports the
    // change outside a run. The report names CObject's SetModified explicitly, so it goes past
    // CTextField's override and does not start an autoSize fit.
    if (index < 0)
        return;
    const char* name = PropertyName(index);
    if (std::strcmp(name, "border") == 0)
        borderOn = GetBooleanProperty("border");
    else if (std::strcmp(name, "wordWrap") == 0)
        wordWrap = GetBooleanProperty("wordWrap");
    // The key colour of a drawing into another canvas is no change of the element.
    if (!IsRunMode() && PageDrawnIntoCanvas() != this)
        CObject::SetModified(nullptr);
}

void CTextField::AfterPropertyChange(int32_t index) {
    // The base class handles the change first; the branches below then carry the property over
    // into the members the page draws with.
    CTextFieldBase::AfterPropertyChange(index);
    if (index < 0)
        return;
    // The index is a quick first test and the name the deciding one, as the indices are shared
    // between fields.
    if (index == g_indices.defaultTextFormat && std::strcmp(PropertyName(index), "defaultTextFormat") == 0) {
        CopyFormat(AsTextFormat(PropertyValue(index)));
    } else if (index == g_indices.backgroundColor && std::strcmp(PropertyName(index), "backgroundColor") == 0) {
        // The mask drops the top byte and the swap turns 0xFF8000 into 0x0080FF.
        background = SwapRedBlue(GetUnsignedProperty("backgroundColor") & 0xFFFFFF);
    } else if (index == g_indices.borderColor && std::strcmp(PropertyName(index), "borderColor") == 0) {
        // border_color is a colour value; borderColor is 0xRRGGBB.
        CUnit* colour = NewColorUnitFromNumber(GetUnsignedProperty("borderColor"));
        // Held across the call and released after it, like the default format in the constructor.
        AddReference(colour);
        SetPropertyUnit("border_color", colour, 0, nullptr);
        ReleaseReference(colour);
    } else if (index == g_indices.html && std::strcmp(PropertyName(index), "html") == 0) {
        // Turning html off removes kPageFile and adds kPagePlainText while the other flags stay;
        // turning it on leaves kPageFile as the sole flag.
        pageFlags = GetBooleanProperty("html") ? kPageFile : ((pageFlags & ~kPageFile) | kPagePlainText);
    }
}

void CTextField::ApplyTextFormat() {
    // The format's size is in pixels, as in the player: the page draws it at size step 3, whose
    // heights are points of the screen.
    baseFont.size = 3;
    // Font and size fall back to fixed defaults, so clearing one in the format returns the field
    // to Times New Roman or 12 pixels instead of keeping the last value.
    baseFont.face = format.IsPropertyUndefined("font") ? "Times New Roman" : format.GetTextProperty("font");
    double pixels = format.IsPropertyUndefined("size") ? 12 : format.GetNumberProperty("size");
    // Sizes that are not finite or lie below 1 are raised to 1, so the page never gets a zero,
    // negative or NaN height.
    if (!std::isfinite(pixels) || pixels < 1)
        pixels = 1;
    CDeviceContext screen;
    int32_t dpi = screen.GetDeviceCaps(kCapsLogPixelsY);
    // Pixels become points by the screen's resolution: 16 pixels are 12 points at 96 dots per inch
    // and 9.6 at 120. A resolution that reads as 0 counts as 96, which avoids dividing by zero.
    baseFont.height = static_cast<float>(pixels * 72.0 / (dpi > 0 ? dpi : 96));
    // A colour in the format wins over the textColor property.
    uint32_t colour = format.IsPropertyUndefined("color") ? GetUnsignedProperty("textColor")
                                                           : format.GetUnsignedProperty("color");
    baseFont.color = SwapRedBlue(colour & 0xFFFFFF);
    // Bold, italic and underline have no fallback: when undefined in the format, the base font
    // keeps what it had.
    if (!format.IsPropertyUndefined("bold"))
        baseFont.bold = format.GetBooleanProperty("bold") ? 1 : 0;
    if (!format.IsPropertyUndefined("italic"))
        baseFont.italic = format.GetBooleanProperty("italic") ? 1 : 0;
    if (!format.IsPropertyUndefined("underline"))
        baseFont.underline = format.GetBooleanProperty("underline") ? 1 : 0;
    // A defined left margin moves the margin by its value (never to the left of the edge).
    leftMargin = 2;
    // The margin was reset to 2 just above, so repeated calls do not add up. A leftMargin of 10
    // gives 12, and values over 10000 count as 10000, which also keeps the cast in range.
    if (!format.IsPropertyUndefined("leftMargin")) {
        double margin = format.GetNumberProperty("leftMargin");
        if (std::isfinite(margin) && margin > 0)
            leftMargin += margin > 10000 ? 10000 : static_cast<int32_t>(margin);
    }
    topMargin = 2;
}

// ---- script methods ----

namespace {

// Lets scripts call these methods without an error: it reads no argument, changes nothing and
// returns null.
CUnit* Field_inert(CUnit*, CMethodCall&) { return nullptr; }

CUnit* Field_setTextFormat(CUnit* self, CMethodCall& call) {
    CTextFieldBase* field = AsTextField(self);
    if (field == nullptr)
        return nullptr;
    // Only the first argument is read, so the format applies to the whole field even when a range
    // is passed. An argument of another type leaves the format as it was, yet the caret still
    // returns to the start and the page is laid out again.
    if (CUnit* arg = call.ArgOfType(0, kTypeTextFormat))
        field->CopyFormat(AsTextFormat(arg));
    field->caret = 0;
    field->SetModified(nullptr);
    field->Reparse();
    return nullptr;
}

// setTextFormat is the one method here with an effect; the other rows share Field_inert.
const MethodRow kTextFieldMethods[] = {
    {"appendText", &Field_inert, 1, 1, "string", -1},
    {"getCharBoundaries", &Field_inert, 1, 1, "", -1},
    {"getCharIndexAtPoint", &Field_inert, 1, 1, "", -1},
    {"getFirstCharInParagraph", &Field_inert, 1, 1, "", -1},
    {"getImageReference", &Field_inert, 1, 1, "", -1},
    {"getLineIndexAtPoint", &Field_inert, 2, 2, "x,y", -1},
    {"getLineIndexOfChar", &Field_inert, 1, 1, "", -1},
    {"getLineLength", &Field_inert, 1, 1, "", -1},
    {"getLineMetrics", &Field_inert, 1, 1, "", -1},
    {"getLineOffset", &Field_inert, 1, 1, "", -1},
    {"getLineText", &Field_inert, 1, 1, "", -1},
    {"getParagraphLength", &Field_inert, 1, 1, "", -1},
    {"getTextFormat", &Field_inert, 0, 2, "", -1},
    {"replaceSelectedText", &Field_inert, 1, 1, "", -1},
    {"replaceText", &Field_inert, 3, 3, "", -1},
    {"setSelection", &Field_inert, 2, 2, "", -1},
    {"setTextFormat", &Field_setTextFormat, 1, 3, "", -1},
};

}  // namespace

void RegisterTextFieldMethods(CUnit* prototype) { RegisterMethodTable(prototype, kTextFieldMethods); }

CObject* CTextFieldBase::FindScrollElement() {
    CArray* container = GetContainer();
    if (container == nullptr)
        return nullptr;
    // The scroll element is found through its target among the items of the field's own container,
    // and the first match wins. A field outside a container has none.
    for (int32_t i = 0; i < container->Count(); i++) {
        auto* scroll = dynamic_cast<CScrollElement*>(container->ItemAt(i));
        if (scroll != nullptr && scroll->GetTarget() == this)
            return scroll;
    }
    return nullptr;
}

void CTextFieldBase::TellScrollElement() {
    auto* scroll = dynamic_cast<CScrollElement*>(FindScrollElement());
    if (scroll == nullptr)
        return;
    // The span is how far the text can scroll: a limit of 1000 with a canvas height of 200 gives
    // 800, so scroll position 400 is reported as 0.5. When the text fits, the span is zero or
    // negative and 1 is used, which avoids a division by zero and a reversed sign.
    const int32_t span = scrollLimitY - LayoutCanvasHeight();
    scroll->SetRatioPosition(static_cast<double>(GetScrollY()) / (span > 1 ? span : 1));
}
