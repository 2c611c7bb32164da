/*
 * Turns colour text from pages into packed 0x00BBGGRR values and lets scripts store and read named
 * colours. ParseHTMLColor tries the forms in a fixed order: a "#" form, an "rgb" prefix, the HTML
 * 4 names, then the shade names, which a stored override of the same name replaces. StoreHTMLColor
 * writes an override as an object image, class name first and colour after it, and LoadOverride
 * reads it back in that order. Both name tables hold 0xRRGGBB, and LookUp swaps the bytes on the
 * way out.
 */
#include "page/html_color.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

#include "core/number_text.h"
#include "core/object_file.h"
#include "core/registry.h"
#include "core/text_string.h"
#include "object/method_call.h"
#include "platform/settings.h"
#include "object/method_table.h"
#include "values/color_value.h"
#include "values/value_units.h"

namespace {

struct NamedColor {
    const char* name;
    uint32_t rgb;  // red, green, blue as written: 0xRRGGBB
};

// ParseHTMLColor returns as soon as a name matches here, so a stored override does not change one
// of these.
const NamedColor kHtml4Colors[] = {
    {"AQUA", 0x00FFFF},   {"BLACK", 0x000000}, {"BLUE", 0x0000FF},  {"FUCHSIA", 0xFF00FF},
    {"GRAY", 0x808080},   {"GREEN", 0x008000}, {"LIME", 0x00FF00},  {"MAROON", 0x800000},
    {"NAVY", 0x000080},   {"OLIVE", 0x808000}, {"PURPLE", 0x800080}, {"RED", 0xFF0000},
    {"SILVER", 0xC0C0C0}, {"TEAL", 0x008080},  {"WHITE", 0xFFFFFF}, {"YELLOW", 0xFFFF00},
};

const NamedColor kShadeColors[] = {
    {"lightest", 0xFAF8F6}, {"lighter", 0xF2F0EE}, {"light", 0xE6E4E2}, {"lightish", 0xDCDAD8},
    {"normal", 0xD2D0CE},   {"darkish", 0xBEBCBA}, {"dark", 0xAAA8A6},  {"darker", 0x969492},
    {"darkest", 0x82807E},  {"library", 0xF4F0F0}, {"help", 0xF8F8F8},
};

// Reads the same in both byte orders, so it needs no pass through FromWritten.
constexpr uint32_t kNeutral = 0xC0C0C0;

// The settings key of the stored overrides.
std::string OverrideKey() { return std::string(kRegistryBaseKey) + "\\Options\\Colors\\HTML"; }

// Red goes into the lowest byte. Each part is cut to its low 8 bits, which lets FromWritten pass
// shifted values unmasked: 0xFAF8F6 arrives as 0xFA, 0xFAF8 and 0xFAF8F6 and comes out as
// 0xF6F8FA.
uint32_t Packed(uint32_t red, uint32_t green, uint32_t blue) {
    return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}

// 0xRRGGBB to 0x00BBGGRR.
uint32_t FromWritten(uint32_t rgb) { return Packed(rgb >> 16, rgb >> 8, rgb); }

// Leaves *colour alone when no name matches, so the caller's default survives.
bool LookUp(const NamedColor* table, size_t count, const char* text, uint32_t* colour) {
    for (size_t i = 0; i < count; ++i) {
        if (CompareNoCase(table[i].name, text) == 0) {
            *colour = FromWritten(table[i].rgb);
            return true;
        }
    }
    return false;
}

uint32_t HashColor(const char* digits) {
    const size_t length = strlen(digits);
    if (length == 6) return Packed(ParseHexByte(digits), ParseHexByte(digits + 2), ParseHexByte(digits + 4));
    if (length == 3) {
        // A character that is not a hexadecimal digit counts as 0.
        uint32_t parts[3];
        // Each digit becomes the high half of its byte with the low half 0, so "F80" gives red
        // 0xF0, green 0x80 and blue 0x00.
        for (int i = 0; i < 3; ++i) parts[i] = std::isxdigit(static_cast<unsigned char>(digits[i])) ? static_cast<uint32_t>(HexDigitValue(digits[i])) * 16u : 0u;
        return Packed(parts[0], parts[1], parts[2]);
    }
    return 0;
}

// "rgb" and three numbers: the characters before each run of digits are skipped, "%" right after a
// number scales it to 255.
uint32_t RgbColor(const char* text) {
    uint32_t parts[3] = {0, 0, 0};
    const char* p = text + 3;
    for (uint32_t& part : parts) {
        while (*p != 0 && !(*p >= '0' && *p <= '9')) ++p;
        // Text that runs out early leaves the remaining parts at 0.
        if (*p == 0) break;
        uint64_t value = 0;
        // Masking after each digit keeps the value within 32 bits, so a long run of digits cannot
        // overflow the 64-bit products here and in the percent step.
        for (; *p >= '0' && *p <= '9'; ++p) value = (value * 10 + static_cast<uint64_t>(*p - '0')) & 0xFFFFFFFF;
        // Rounds down: 50% gives 50 * 255 / 100 = 127.
        if (*p == '%') value = value * 255 / 100;
        part = static_cast<uint32_t>(value);
    }
    return Packed(parts[0], parts[1], parts[2]);
}

// Writes *colour only after the whole object has loaded, so a failure keeps the shade or neutral
// colour that ParseHTMLColor put there.
bool LoadOverride(const char* name, uint32_t* colour) {
    // Only a stored colour value counts: a missing value or one of another kind is passed over quietly.
    SettingValue stored;
    if (!SettingsRead(OverrideKey().c_str(), name, &stored) || stored.kind != SettingKind::kBinary ||
        stored.bytes.size() < static_cast<size_t>(kObjectTrailerSize))
        return false;
    CObjectFile file;
    if (!file.OpenMemory(stored.bytes.data(), static_cast<int32_t>(stored.bytes.size()), name)) return false;
    CArchiveFile* archive = file.ReadBody();
    if (archive != nullptr || file.failed) return false;
    const char* className = file.ReadString();
    if (className == nullptr || strcmp(className, "ColorValue") != 0) return false;
    CColorValue* value = NewColorUnit(0, 0, 0, 255);
    const bool ok = value->Load(file) && !file.Overrun();
    if (ok) *colour = Packed(value->red, value->green, value->blue);
    RecycleUnit(value);
    return ok;
}

CUnit* Interface_setHTMLColor(CUnit*, CMethodCall& call) {
    CUnit* colour = call.Arg(1);
    if (colour != nullptr && colour->GetTypeId() == kTypeColorValue)
        StoreHTMLColor(call.ArgText(0), static_cast<CColorValue*>(colour));
    return nullptr;
}

CUnit* Interface_getHTMLColor(CUnit*, CMethodCall& call) {
    const uint32_t colour = ParseHTMLColor(call.ArgText(0));
    return NewColorUnitFromColorRef(colour);
}

const MethodRow kHtmlColorMethods[] = {
    {"setHTMLColor", &Interface_setHTMLColor, 2, 2, "name, color", -1},
    {"getHTMLColor", &Interface_getHTMLColor, 1, 1, "name", -1},
};

}  // namespace

uint32_t ParseHTMLColor(const char* text) {
    if (text == nullptr) return kNeutral;
    if (text[0] == '#') return HashColor(text + 1);
    if (CompareNoCaseN(text, "rgb", 3) == 0) return RgbColor(text);
    uint32_t colour = kNeutral;
    if (LookUp(kHtml4Colors, std::size(kHtml4Colors), text, &colour)) return colour;
    LookUp(kShadeColors, std::size(kShadeColors), text, &colour);
    // Runs even after a shade name has matched, so a stored colour wins over the built-in one;
    // with neither, kNeutral remains.
    LoadOverride(text, &colour);
    return colour;
}

// The colour must not be null; Interface_setHTMLColor checks that before the call. Nothing is
// written to the settings unless both Save and Finish succeed.
bool StoreHTMLColor(const char* name, CColorValue* colour) {
    CObjectFile file;
    file.SetFileName(name);
    file.InitTrailer();
    file.WriteString("ColorValue");
    if (!colour->Save(file) || !file.Finish()) return false;
    return file.SaveToRegistry(OverrideKey().c_str(), name);
}

void RegisterHtmlColorMethods(CUnit* prototype) { RegisterMethodTable(prototype, kHtmlColorMethods); }

void RegisterPageColors() { SetColorTextParser(&ParseHTMLColor); }
