// Numbers written as text and read back from simple number forms, plus a few byte-level text and
// colour helpers. Everything here is independent of the process locale.
//
// RealToText, IntToText, IntToTextB and IntToHex each return one static buffer of their own: the text
// stays valid until the same function is called again (user-interface thread only).
#pragma once

#include <cstdint>

// x with the given number of significant digits (1..17): plain decimal form when the decimal point
// falls inside the digits or at most two places before them, exponent form ("1.234e-4", "1e8")
// otherwise; trailing zeros dropped; negative zero prints as "0"; infinities and NaN print as
// "Infinity", "-Infinity" and "NaN".
const char* RealToText(double x, int digits);
// RealToText(x, 7).
const char* RealToShortText(double x);

// Decimal text of a signed 32-bit integer; two separate buffers so that two results can be used together.
const char* IntToText(int32_t i);
const char* IntToTextB(int32_t i);
// Upper-case hexadecimal text of the 32-bit value without leading zeros (a negative value gives 8 digits).
const char* IntToHex(int32_t i);

// True when the text begins with a number: an optional "-", an optional ".", digits, a "." only when
// digits follow it, an exponent "e"/"E" with an optional "-" and digits. What follows is not examined.
bool IsNumberText(const char* text);

// 0-9 for a decimal digit, otherwise the upper-cased character minus 55 (A-F give 10-15).
int HexDigitValue(int c);
// Value of at most two leading hexadecimal digits (0 when there are none).
int ParseHexByte(const char* text);
// Value of all leading hexadecimal digits, in 32-bit arithmetic.
int ParseHex(const char* text);

// First position in text where search occurs ignoring ASCII case, or null.
const char* StrFindNoCase(const char* text, const char* search);
// Lower-cases every ASCII byte of the text.
void StrLowerInPlace(char* text);

// Exchanges bits 0-7 and 16-23 of a 32-bit colour, keeping bits 8-15 and 24-31.
uint32_t SwapRedBlue(uint32_t color);
// (byte 0 + byte 1 + byte 2) / 3.
int GreyLevel(uint32_t color);

// Reads a decimal number the way strtod does in the "C" locale, whatever the process locale is:
// leading blanks, an optional sign, digits with an optional "." and exponent, or "inf"/"nan".
// *end (when given) receives the first byte not used; it is text itself when no number was read (result 0).
double TextToReal(const char* text, const char** end = nullptr);
