// UTF-8 limited to the 16-bit range (sequences of 1 to 3 bytes), font character sets and the code
// pages behind them, and the Unicode ranges of the named character groups used for font embedding.
#pragma once

#include <cstdint>
#include <string>

class CString;
class CWideString;
struct CVector;

// 0 for the zero byte and for bytes that start no sequence; otherwise 1, 2 or 3.
int Utf8SequenceLength(unsigned char lead);
// Decodes the sequence whose lead byte is at pos and leaves pos on its last byte. Gives 0 for the
// zero byte, an invalid lead byte or a sequence cut short by a zero or non-continuation byte; pos
// never moves past such a byte.
int DecodeUtf8(const char* text, int& pos);
// Appends one 16-bit unit as 1, 2 or 3 bytes (surrogates one by one).
void AppendUtf8Char(CString& out, int unit);
// Appends the code point as UTF-8 of 1 to 4 bytes (code points above 0xFFFF take four).
void AppendUtf8CodePoint(std::string& out, uint32_t c);
// Sum of the sequence lengths up to the zero byte, stopping early at an invalid lead byte.
int Utf8ByteLength(const char* text);

// Font character sets: 0 ANSI, 1 default, 2 symbol, 128 Shift-JIS, 129 Hangul, 130 Johab,
// 134 (used for Unicode text, code page UTF-8), 136 Big5, 161 Greek, 162 Turkish, 177 Hebrew,
// 178 Arabic, 186 Baltic, 204 Russian, 222 Thai, 238 East European.
constexpr int kCodePageUtf8 = 65001;
int CharsetCodePage(int charset);
bool IsMultiByteCharset(int charset);
int CharsetFromName(const char* name);

// Appends the ranges of a named character group to three parallel vectors (first code, last code
// as 32-bit integers; name as a pointer to a constant text). False for an unknown group, which
// still gets the range 32-255 "Ansi".
bool UnicodeRangesOf(const char* group, CVector& firsts, CVector& lasts, CVector& names);

// Converts n bytes of a code page to UTF-16 units appended to out. Code page 0, the system's
// default, is Windows-1252; 42 (symbol) maps bytes from 0x20 up to the private range at 0xF000.
// False, with out holding what was there before, when the code page is unknown or the bytes are
// not valid in it.
bool CodePageToUnits(int codePage, const char* bytes, int n, CWideString& out);

// The text rule for the characters of an 8-bit text: in the multi-byte sets the text is UTF-8; under
// a single-byte set a text that is valid UTF-8 (sequences of 1 to 4 bytes) and holds at least one
// multi-byte sequence is read as UTF-8 too (scripts, typed input and the clipboard give UTF-8), any
// other text byte by byte in the set's code page, as older documents hold it.
bool TextReadsAsUtf8(const char* text, int charset);
// The Unicode code point of the character at pos under the rule (utf8 from TextReadsAsUtf8); pos is
// left on the character's last byte. A 4-byte sequence is one character above 0xFFFF. 0 at the
// terminator; a byte that starts no valid sequence in UTF-8 text gives U+FFFD.
uint32_t NextTextChar(const char* text, int& pos, bool utf8, int charset);
// The character of one byte in a single-byte set's code page (0x80 is U+20AC in the ANSI sets).
uint32_t CodePageChar(int charset, unsigned char byte);
