// The text box side of a page: the declared properties of text fields (border, background, margins,
// alignment, read-only, multi-line, word wrap, background gradients, the exported font subset), their
// codes, and the text-field properties "type", "scroll", "maxscroll", "text", "htmlText" and "length".

#include <cmath>
#include <cstring>

#include "object/array.h"
#include "page/html.h"
#include "page/page_host.h"
#include "values/color_value.h"
#include "values/value_units.h"

namespace {

// Keeps a page's text box settings as declared properties and translates them for the two kinds of
// code that use them. Writes to a property reach plain fields through AfterPropertyChange, while
// the getters for border, alignment, colour and gradients look the property up by name on each
// call. Text choices such as the border type become integer codes on the way out and text again on
// the way in. The text-field names are computed from the page's scroll position and content, and
// GetProperty and SetProperty try them before the bitmap base class.
const char* const kBorderNames[] = {nullptr, "empty", "plain", "raised", "sunken", "groove", "ridge"};

// A property without text counts as no match, so each caller falls through to its own default. The
// comparison is exact, including case.
bool TextIs(CObject* page, const char* property, const char* text) {
    const char* value = page->GetTextProperty(property);
    return value != nullptr && strcmp(value, text) == 0;
}

}  // namespace

// The fields multiline, wordWrap and readOnly must hold their starting values before this runs,
// because the last three calls write them over the false declared here.
void CHTML::DeclareTextProperties() {
    DeclareBoolean("border", true, 1);
    DeclareText("border_type", "plain", 1);
    DeclareNewUnit("border_color", NewColorUnit(0, 0, 0, 255), 1);
    DeclareBoolean("background", true, 1);
    // Each page gets an array of its own, so gradients added to one page do not show up in
    // another.
    DeclareNewUnit("gradient_array", new CArray(true), 1);
    DeclareBoolean("readOnly", false, 1);
    DeclareBoolean("multiline", false, 1);
    DeclareBoolean("wordWrap", false, 1);
    DeclareNumber("leftMargin", 4, 1);
    DeclareNumber("rightMargin", 4, 1);
    DeclareNumber("bottomMargin", 4, 1);
    DeclareNumber("topMargin", 4, 1);
    DeclareText("horz_align", "left", 1);
    // "vert_align" is declared when first written: the parse reads a page without it as bottom-aligned,
    // while the accessor gives its default, middle.
    DeclareBoolean("export_font_lower", true, 1);
    DeclareBoolean("export_font_upper", true, 1);
    DeclareBoolean("export_font_numerals", true, 1);
    DeclareBoolean("export_font_punctuation", true, 1);
    DeclareBoolean("export_font_extended", false, 1);
    DeclareText("export_font_plus", "", 1);
    // A fresh page is a multi-line, wrapping, writable editor: the layout reads these as fields.
    SetPropertyUnit("multiline", NewBooleanUnit(multiline), 0, nullptr);
    SetPropertyUnit("wordWrap", NewBooleanUnit(wordWrap), 0, nullptr);
    SetPropertyUnit("readOnly", NewBooleanUnit(readOnly), 0, nullptr);
}

// Scripts and property pages write the declared properties; the layout reads the fields.
void CHTML::AfterPropertyChange(int32_t index) {
    // The base class sees the change first, for every property; the chain below only copies the
    // values that have a field here, and other names pass through without effect.
    CBitmap::AfterPropertyChange(index);
    if (index < 0 || index >= PropertyCount()) return;
    const char* name = PropertyName(index);
    CUnit* value = PropertyValue(index);
    if (value == nullptr) return;
    if (strcmp(name, "readOnly") == 0) readOnly = value->AsBoolean(nullptr);
    else if (strcmp(name, "multiline") == 0) multiline = value->AsBoolean(nullptr);
    else if (strcmp(name, "wordWrap") == 0) wordWrap = value->AsBoolean(nullptr);
    else if (strcmp(name, "leftMargin") == 0) leftMargin = TruncateToInt32(value->AsNumber(nullptr));
    else if (strcmp(name, "rightMargin") == 0) rightMargin = TruncateToInt32(value->AsNumber(nullptr));
    else if (strcmp(name, "topMargin") == 0) topMargin = TruncateToInt32(value->AsNumber(nullptr));
    else if (strcmp(name, "bottomMargin") == 0) bottomMargin = TruncateToInt32(value->AsNumber(nullptr));
    else if (strcmp(name, "border") == 0) borderOn = value->AsBoolean(nullptr);
    else if (strcmp(name, "border_type") == 0) borderType = value->AsText(nullptr);
}

bool CHTML::HasBorder() { return GetBooleanProperty("border"); }

bool CHTML::HasBackground() { return GetBooleanProperty("background"); }

void CHTML::SetBorder(bool on) { SetPropertyUnit("border", NewBooleanUnit(on), 0, nullptr); }

void CHTML::SetBackground(bool on) { SetPropertyUnit("background", NewBooleanUnit(on), 0, nullptr); }

// A border that is switched off gives 0 whatever type text is stored. Otherwise the code is the
// text's position in kBorderNames, so "sunken" gives 4, and unknown text gives 0. The search
// starts at 1 because entry 0 is null and strcmp cannot take it.
int32_t CHTML::GetBorderType() {
    if (!HasBorder()) return 0;
    for (int32_t code = 1; code <= 6; code++)
        if (TextIs(this, "border_type", kBorderNames[code])) return code;
    return 0;
}

// Code 0 also puts the type text back to "plain", so switching the border on later with SetBorder
// reads as 2 and not as the type used before.
void CHTML::SetBorderType(int32_t code) {
    if (code == 0) {
        SetBorder(false);
        SetPropertyUnit("border_type", NewStringUnit("plain"), 0, nullptr);
        return;
    }
    // An out-of-range code still means a visible border: 9 becomes 2, "plain".
    if (code < 1 || code > 6) code = 2;
    SetBorder(true);
    SetPropertyUnit("border_type", NewStringUnit(kBorderNames[code]), 0, nullptr);
}

int32_t CHTML::GetHorzAlign() {
    if (TextIs(this, "horz_align", "center")) return kAlignCenter;
    if (TextIs(this, "horz_align", "right")) return kAlignRight;
    return kAlignLeft;
}

// Two different fallbacks: an undeclared property is middle, but a declared one whose text is
// neither "top" nor "middle" is bottom.
int32_t CHTML::GetVertAlign() {
    if (FindProperty("vert_align") < 0) return kAlignMiddle;
    if (TextIs(this, "vert_align", "top")) return kAlignTop;
    if (TextIs(this, "vert_align", "middle")) return kAlignMiddle;
    return kAlignBottom;
}

// The flag picks the byte order: 0 puts red in the low byte, anything else puts blue there. Red
// 255, green 128, blue 0 gives 0x0080FF with flag 0 and 0xFF8000 otherwise. Alpha is dropped, and
// a missing or non-colour value gives 0, the same as black.
uint32_t CHTML::GetBorderColor(int32_t flag) {
    int32_t i = FindProperty("border_color");
    auto* color = i < 0 ? nullptr : dynamic_cast<CColorValue*>(PropertyValue(i));
    if (color == nullptr) return 0;
    if (flag == 0) return static_cast<uint32_t>(color->red) | color->green << 8 | color->blue << 16;
    return static_cast<uint32_t>(color->blue) | color->green << 8 | color->red << 16;
}

// Null does not mark the end of the list: an entry that is not an image also gives null, while the
// entries after it keep their positions.
CUnit* CHTML::GetGradient(int32_t i) {
    int32_t index = FindProperty("gradient_array");
    CUnit* value = index < 0 ? nullptr : PropertyValue(index);
    // The static_cast is valid only once IsObject has answered true; the dynamic_cast then tells
    // an array from other objects, since a script may have stored something else here.
    auto* list = value != nullptr && value->IsObject() ? dynamic_cast<CArray*>(static_cast<CObject*>(value)) : nullptr;
    if (list == nullptr || i < 0 || i >= list->Count()) return nullptr;
    CUnit* item = list->ItemAt(i);
    return item != nullptr && item->IsImage() ? item : nullptr;
}

void CHTML::AddGradient(CUnit* unit) {
    int32_t index = FindProperty("gradient_array");
    CUnit* value = index < 0 ? nullptr : PropertyValue(index);
    auto* list = value != nullptr && value->IsObject() ? dynamic_cast<CArray*>(static_cast<CObject*>(value)) : nullptr;
    if (list != nullptr && unit != nullptr) list->AddUnit(unit, -1, 2);
}

// Empties the array but leaves it in place as the property's value, so AddGradient can go on using
// it.
void CHTML::ClearGradients() {
    int32_t index = FindProperty("gradient_array");
    CUnit* value = index < 0 ? nullptr : PropertyValue(index);
    auto* list = value != nullptr && value->IsObject() ? dynamic_cast<CArray*>(static_cast<CObject*>(value)) : nullptr;
    if (list != nullptr) list->ClearArray(0);
}

// ---- the text-field properties ----

CUnit* CHTML::GetFlashProperty(const char* name) {
    if (strcmp(name, "type") == 0) return NewStringUnit(GetBooleanProperty("readOnly") ? "dynamic" : "input");
    // Scroll is a line number counted from 1, and a partly scrolled line counts as passed: offset
    // 30 with line height 20 gives ceil(1.5) + 1 = 3. The cast to double keeps the division from
    // dropping the fraction.
    if (strcmp(name, "scroll") == 0)
        return NewNumberUnit(std::ceil(GetScrollY() / static_cast<double>(GetLineHeight())) + 1);
    if (strcmp(name, "maxscroll") == 0) return NewNumberUnit(GetMaxScroll());
    if (strcmp(name, "text") == 0) return NewStringUnit(CollectItemText());
    if (strcmp(name, "htmlText") == 0) return NewStringUnit(GetSourceText());
    if (strcmp(name, "length") == 0) return NewNumberUnit(CString(CollectItemText()).length);
    return nullptr;
}

// Returns -1 when the name was handled and 0 when it was not. "maxscroll" and "length" have no
// branch here, so writing them ends up in the base class.
int32_t CHTML::SetFlashProperty(const char* name, CUnit* value) {
    if (strcmp(name, "type") == 0) {
        bool input = strcmp(value->AsText(nullptr), "input") == 0;
        // Any text other than "input" makes the page read-only. The flags are replaced as a whole,
        // not merged with the earlier ones.
        pageFlags = input ? 0x16 : 0x11;
        SetPropertyUnit("readOnly", NewBooleanUnit(!input), 0, nullptr);
        return -1;
    }
    if (strcmp(name, "scroll") == 0) {
        // The inverse of the getter, from a line number to an offset: 2.7 becomes floor(1.7) = 1,
        // one line height down. NaN and infinity go to the top, because converting them to an
        // integer is undefined.
        double n = std::floor(value->AsNumber(nullptr) - 1);
        SetScrollY(static_cast<int32_t>(GetLineHeight() * (std::isfinite(n) ? n : 0)));
        RedrawPage(this, 1);
        return -1;
    }
    if (strcmp(name, "text") == 0) {
        // Written text reads back as written: the markup characters are escaped before line feeds and
        // tabs become markup.
        CString text;
        // One pass over the source, so the ampersand of an inserted entity is not escaped again:
        // "a<b" becomes "a&lt;b". Copying byte by byte keeps UTF-8 sequences whole, as the three
        // escaped characters never occur inside one.
        for (const char* p = value->AsText(nullptr); *p != 0; p++) {
            if (*p == '&') text.Append("&amp;");
            else if (*p == '<') text.Append("&lt;");
            else if (*p == '>') text.Append("&gt;");
            else text.AppendBytes(1, p);
        }
        text.TextToHtml();
        SetText(text.data);
        Update(4);
        return -1;
    }
    if (strcmp(name, "htmlText") == 0) {
        // Unlike "text", the value is taken as markup and goes in unescaped.
        SetText(value->AsText(nullptr));
        Update(4);
        return -1;
    }
    return 0;
}

// The text-field names win over base class properties of the same name. A null name skips them,
// because GetFlashProperty compares it with strcmp.
CUnit* CHTML::GetProperty(const char* name, CScriptContext* ctx) {
    if (name != nullptr)
        if (CUnit* value = GetFlashProperty(name)) return value;
    return CBitmap::GetProperty(name, ctx);
}

// A null value also goes straight to the base class, since SetFlashProperty calls methods on it
// without a test.
int32_t CHTML::SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) {
    if (name != nullptr && value != nullptr && SetFlashProperty(name, value) == -1) return -1;
    return CBitmap::SetProperty(name, value, setFlags, ctx);
}
