// UTF-16 text for the wide font and text functions. Units are 16-bit (char16_t, since wchar_t is
// 32-bit here); the storage comes from the pooled allocator and an empty string shares one constant
// empty text until something is written.
#pragma once

#include <cstdint>

class CString;

class CWideString {
public:
    char16_t* data;    // never null; the shared empty text while capacity is 0
    int32_t length;    // units before the terminating zero unit
    int32_t capacity;  // size of the pooled block in bytes (not units), 0 without a block

    CWideString();
    virtual ~CWideString();
    CWideString(const CWideString&) = delete;
    CWideString& operator=(const CWideString&) = delete;

    void Empty();
    // Room for n units and the terminator, growing as texts do; past the text length
    // limit (in bytes) "String too long" is reported, nothing changes and -1 is returned.
    int SetLength(int n);

    void AppendChar(char16_t unit);
    CWideString& operator+=(char16_t unit);
    // Each byte becomes one unit, read as a signed byte (meant for ASCII text).
    void AppendBytes(int n, const char* bytes);
    CWideString& operator+=(const char* text);
    void AppendUnits(int n, const char16_t* units);
    CWideString& operator+=(const char16_t* units);
    CWideString& operator=(const char* text);
    CWideString& operator=(char16_t unit);

    // Converts a zero-terminated text from the code page of a font character set; a text that
    // cannot be converted gives an empty string.
    void FromMultiByte(const char* text, int charset);
    // Decodes at most n bytes of UTF-8, never past a zero byte, one unit per character; stops at the
    // first byte that starts no valid sequence.
    void AppendUtf8(const char* text, int n);
    void SetUtf8(const char* text, int n);
    void ToUtf8(CString& out) const;
    // Units below 128 as that byte, others as "&#x" + upper-case hexadecimal + ";".
    void AppendHtml(CString& out) const;

private:
    bool Grow(int64_t n);
};
