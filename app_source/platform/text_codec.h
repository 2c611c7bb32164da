// Conversion of text in one of the system's encodings to UTF-16, and percent-encoding of bytes.
#pragma once

#include <cstddef>
#include <string>

// Appends the bytes, read in the named encoding (an iconv name such as "CP1252" or "UTF-8"), as
// UTF-16 units; false, with out unchanged, when the encoding is unknown or the bytes are not valid in it.
bool ConvertToUtf16(const char* encoding, const char* bytes, size_t n, std::u16string& out);
// The text with every byte percent-encoded but letters, digits and the kept characters.
std::string PercentEncode(const std::string& text, const char* kept);
