/*
 * Implements the colour value and its conversions between channel bytes, a 24-bit number,
 * hexadecimal text, script properties and the saved form. Property access turns a name into a
 * position in kColorNames and switches on it. Text assigned to html passes through ParseColorText,
 * which uses an installed parser or the built-in one. The factories end in NewColorUnit, which
 * takes a pooled unit or a new one and fills it through SetBytes.
 */
#include "values/color_value.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/number_text.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/value_class_support.h"
#include "values/value_storage.h"

namespace {

void RegisterColorMethods(CUnit* prototype);

const CUnitClass kColorClass = {
    kTypeColorValue, "ColorValue", nullptr, nullptr, nullptr, nullptr, 3, 3,
    kCapDataValue | kCapValueType | kCapInterpolable | kCapColor, kDefaultDisplayColor, nullptr,
    &RegisterColorMethods,
};

// The enumerators must follow the order of kColorNames, since NameIndex yields a position in that
// table. kChannels leaves out alpha and html because the text form and the edit fields cover just
// the three colour channels.
enum ColorProperty { kRed, kGreen, kBlue, kAlpha, kHtml };
const char* const kColorNames[] = {"red", "green", "blue", "alpha", "html", nullptr};
const char* const kChannels[] = {"red", "green", "blue", nullptr};

ColorTextParser g_colorTextParser = nullptr;

// Wraps instead of limiting: 256 becomes 0 and -1 becomes 255. The constructor, the set method and
// Interpolate convert this way.
uint8_t LowByte(int32_t value) { return static_cast<uint8_t>(value & 0xFF); }

// Limits instead of wrapping: 300 becomes 255 and -5 becomes 0. Property assignment converts this
// way.
uint8_t ClampedByte(int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

CColorValue* Me(CUnit* self) { return static_cast<CColorValue*>(self); }

// As the script constructor: low bytes of the truncated arguments, alpha 255.
void SetFromArgs(CColorValue* colour, CMethodCall& call) {
    colour->SetBytes(LowByte(call.ArgInteger(0)), LowByte(call.ArgInteger(1)), LowByte(call.ArgInteger(2)), 255);
}

CUnit* Color_set(CUnit* self, CMethodCall& call) {
    SetFromArgs(Me(self), call);
    return nullptr;
}

// The swatch bitmap needs the raster element; until it exists the call only checks its size.
CUnit* Color_getButton(CUnit*, CMethodCall& call) {
    if (call.ArgInteger(0) < 4 || call.ArgInteger(1) < 4) ReportError("getButton size < 4,4");
    return nullptr;
}

CUnit* Color_getHTML(CUnit* self, CMethodCall&) {
    CColorValue* c = Me(self);
    return NewStringUnit(FormatColorHex(c->red, c->green, c->blue));
}

const MethodRow kColorMethods[] = {
    {"set", &Color_set, 3, 3, "red, green, blue", -1},
    {"getButton", &Color_getButton, 2, 2, "width, height", -1},
    {"getHTML", &Color_getHTML, 0, 0, "", -1},
};

void RegisterColorMethods(CUnit* prototype) { RegisterMethodTable(prototype, kColorMethods); }

// "#" and six hexadecimal digits; anything else the neutral grey.
uint32_t ParseHexColorText(const char* text) {
    if (text != nullptr && text[0] == '#') {
        // The scan stops at the terminator, which is not a hexadecimal digit, so short text is not
        // read past its end.
        int32_t n = 0;
        while (n < 6 && std::isxdigit(static_cast<unsigned char>(text[1 + n]))) ++n;
        // A "#" with too few digits gives black, not the grey: "#FFF" returns 0. Characters after
        // the sixth digit are ignored.
        if (n < 6) return 0;
        uint32_t r = static_cast<uint32_t>(ParseHexByte(text + 1));
        uint32_t g = static_cast<uint32_t>(ParseHexByte(text + 3));
        uint32_t b = static_cast<uint32_t>(ParseHexByte(text + 5));
        // Red goes into the low byte, the layout an installed parser returns too, so
        // ParseColorText unpacks both alike: "#102030" becomes 0x302010.
        return r | g << 8 | b << 16;
    }
    return 0xC0C0C0;
}

}  // namespace

const char* FormatColorHex(uint8_t red, uint8_t green, uint8_t blue) {
    // Room for "#", six digits and the terminator. The next call overwrites it, so a caller must
    // use or copy the text before then.
    static char buffer[8];
    snprintf(buffer, sizeof buffer, "#%02X%02X%02X", red, green, blue);
    return buffer;
}

// Passing null brings back the built-in parser.
void SetColorTextParser(ColorTextParser parser) { g_colorTextParser = parser; }

void ParseColorText(uint8_t rgb[3], const char* text) {
    uint32_t colour = g_colorTextParser != nullptr ? g_colorTextParser(text) : ParseHexColorText(text);
    rgb[0] = static_cast<uint8_t>(colour);
    rgb[1] = static_cast<uint8_t>(colour >> 8);
    rgb[2] = static_cast<uint8_t>(colour >> 16);
}

const CUnitClass& CColorValue::Class() const { return kColorClass; }

// The copy is filled through SetBytes, so its setFlag is 1 whatever this unit's flag is.
CUnit* CColorValue::Clone(uint32_t) {
    const uint8_t rgba[4] = {red, green, blue, alpha};
    return NewColorUnitFromBytes(rgba);
}

// Alpha is not part of the number. Red 255, green 128, blue 0 gives 16744448, which
// NewColorUnitFromNumber turns back into the same three channels.
double CColorValue::AsNumber(CScriptContext*) { return red * 65536.0 + green * 256.0 + blue; }

const char* CColorValue::AsText(CScriptContext*) {
    static CString text;
    const int32_t values[] = {red, green, blue};
    return NamedIntsText(text, kChannels, values, 3);
}

bool CColorValue::Equals(CUnit* other) {
    if (other->GetTypeId() != kTypeColorValue) return false;
    CColorValue* c = Me(other);
    return c->red == red && c->green == green && c->blue == blue;
}

bool CColorValue::HasProperty(const char* name) const { return NameIndex(name, kColorNames) >= 0; }

CUnit* CColorValue::GetProperty(const char* name, CScriptContext* ctx) {
    switch (NameIndex(name, kColorNames)) {
        case kRed: return NewNumberUnit(red);
        case kGreen: return NewNumberUnit(green);
        case kBlue: return NewNumberUnit(blue);
        // Scripts see alpha as a whole percentage, rounded down: a stored 128 reads as 50.
        case kAlpha: return NewNumberUnit(std::floor(alpha * 100.0 / 255.0));
        case kHtml: return NewStringUnit(FormatColorHex(red, green, blue));
        default: return CUnit::GetProperty(name, ctx);
    }
}

int32_t CColorValue::SetProperty(const char* name, CUnit* value, uint32_t, CScriptContext* ctx) {
    switch (NameIndex(name, kColorNames)) {
        case kRed: red = ClampedByte(TruncateToInt32(value->AsNumber(ctx))); break;
        case kGreen: green = ClampedByte(TruncateToInt32(value->AsNumber(ctx))); break;
        case kBlue: blue = ClampedByte(TruncateToInt32(value->AsNumber(ctx))); break;
        // The percentage is scaled back to a byte and truncated: 50 gives 127.5, stored as 127,
        // which then reads as 49.
        case kAlpha: alpha = ClampedByte(TruncateToInt32(value->AsNumber(ctx) * 255.0 / 100.0)); break;
        case kHtml: {
            uint8_t rgb[3];
            ParseColorText(rgb, value->AsText(ctx));
            red = rgb[0];
            green = rgb[1];
            blue = rgb[2];
            break;
        }
        // An unknown name returns here, before setFlag is touched.
        default: ReportNoProperty(name, ctx); return -1;
    }
    setFlag = 1;
    return -1;
}

void CColorValue::WriteValueField(CString& page, const char* fieldName) {
    AppendComponentFields(page, fieldName, "4", kChannels);
}

void CColorValue::ConstructWithArgs(CMethodCall& call, CScriptContext*) {
    // With fewer than three arguments the colour stays as it was; with more, the extra ones are
    // ignored and alpha becomes 255.
    if (call.ArgCount() >= 3) SetFromArgs(this, call);
}

bool CColorValue::Save(CObjectFile& file) {
    const uint8_t rgba[4] = {red, green, blue, alpha};
    SaveColorValue(file, rgba);
    return true;
}

bool CColorValue::Load(CObjectFile& file) {
    // Starts from the present channels, so a byte that LoadColorValue does not write keeps its
    // value. SetBytes runs on failure too and sets the flag.
    uint8_t rgba[4] = {red, green, blue, alpha};
    bool ok = LoadColorValue(file, rgba);
    SetBytes(rgba[0], rgba[1], rgba[2], rgba[3]);
    return ok;
}

const char* CColorValue::HexText(bool redFirst) const {
    // Red 0, green 128, blue 255 gives 80FF with red first and FF8000 with blue first.
    uint32_t colour = redFirst ? (red << 16 | green << 8 | blue) : (blue << 16 | green << 8 | red);
    return IntToHex(static_cast<int32_t>(colour));
}

void CColorValue::Interpolate(const CColorValue& from, const CColorValue& to, double t) {
    // At t = 0.5, 10 and 21 mix to 15. A t outside 0..1 can wrap: from 200 to 250 at t = 2 is 300,
    // stored as 44. Either source may be this unit, as each channel is read before it is written.
    red = LowByte(TruncateToInt32(to.red * t + from.red * (1 - t)));
    green = LowByte(TruncateToInt32(to.green * t + from.green * (1 - t)));
    blue = LowByte(TruncateToInt32(to.blue * t + from.blue * (1 - t)));
}

CColorValue* NewColorUnit(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    CColorValue* unit = TakePooledOrNew<CColorValue>(kTypeColorValue);
    // Overwrites every channel and the flag, so nothing of a pooled unit's earlier colour remains.
    unit->SetBytes(red, green, blue, alpha);
    return unit;
}

CColorValue* NewColorUnitFromBytes(const uint8_t rgba[4]) { return NewColorUnit(rgba[0], rgba[1], rgba[2], rgba[3]); }

CColorValue* NewColorUnitFromColorRef(uint32_t colorRef) {
    return NewColorUnit(static_cast<uint8_t>(colorRef), static_cast<uint8_t>(colorRef >> 8),
                        static_cast<uint8_t>(colorRef >> 16), 255);
}

CColorValue* NewColorUnitFromNumber(double number) {
    // The unsigned copy keeps the bit pattern of negative numbers, so -1 gives 255 in all three
    // channels.
    uint32_t v = static_cast<uint32_t>(TruncateToInt32(number));
    return NewColorUnit(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 255);
}
