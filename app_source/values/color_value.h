// ColorValue: the pooled colour that element properties hold and scripts read and assign: four bytes
// and a flag that says the colour was assigned (red in the high byte of the colour number).
#pragma once

#include <cstdint>

#include "object/unit.h"
#include "values/value_class_members.h"

class CColorValue : public CUnit {
public:
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
    uint8_t setFlag = 1;

    VALUE_CLASS_SCRIPT_MEMBERS;
    void Reset() override { SetBytes(0, 0, 0, 255); }
    // red * 65536 + green * 256 + blue.
    double AsNumber(CScriptContext* ctx) override;
    const char* AsText(CScriptContext* ctx) override;
    // Red, green and blue equal; alpha and the flag are not compared.
    bool Equals(CUnit* other) override;
    void WriteValueField(CString& page, const char* fieldName) override;
    VALUE_CLASS_FILE_MEMBERS;

    void SetBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        red = r;
        green = g;
        blue = b;
        alpha = a;
        setFlag = 1;
    }
    // Upper-case hexadecimal of the 24-bit colour without prefix or leading zeros: red in the high
    // byte when the flag is set, else blue.
    const char* HexText(bool redFirst) const;
    // Red, green and blue mixed at fraction t, each truncated; alpha and the flag stay.
    void Interpolate(const CColorValue& from, const CColorValue& to, double t);
};

// "#" and two upper-case hexadecimal digits each for red, green and blue, in one shared buffer.
const char* FormatColorHex(uint8_t red, uint8_t green, uint8_t blue);
// A colour text into red, green and blue (0x00BBGGRR from the page language's colour parser when
// one is installed; without it "#" and six hexadecimal digits, anything else the grey 192, 192, 192).
void ParseColorText(uint8_t rgb[3], const char* text);
using ColorTextParser = uint32_t (*)(const char* text);
void SetColorTextParser(ColorTextParser parser);

// Factories (count 0, from the pool when one waits there).
CColorValue* NewColorUnit(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
CColorValue* NewColorUnitFromBytes(const uint8_t rgba[4]);
// A Windows colour value: red in bits 0-7, blue in bits 16-23; alpha 255.
CColorValue* NewColorUnitFromColorRef(uint32_t colorRef);
// A number truncated to 32 bits: red in bits 16-23, blue in bits 0-7; alpha 255.
CColorValue* NewColorUnitFromNumber(double number);
