/*
 * Builds and converts growable 16-bit text held in pooled blocks. An append first makes room
 * through Grow, which counts in bytes; SetLength then writes the terminator and the new length,
 * and the units are stored last. Empty hands the block back and returns to a shared constant text,
 * so capacity 0 marks a string that owns no block. ToUtf8 and AppendHtml read the units back out
 * into a CString.
 */
#include "core/wide_string.h"

#include <cstring>

#include "core/charset.h"
#include "core/pool_alloc.h"
#include "core/text_string.h"

#include "core/number_text.h"
#include "orvo_core_error/orvo_core_error.h"

namespace {
// Constant storage behind a cast, so nothing may write to it. Even SetLength(0) is covered:
// Grow(0) asks for 2 bytes, so a real block is in place before the zero is stored.
const char16_t kEmptyUnits[1] = {0};
inline char16_t* SharedEmpty() { return const_cast<char16_t*>(kEmptyUnits); }
}  // namespace

CWideString::CWideString() : data(SharedEmpty()), length(0), capacity(0) {}

CWideString::~CWideString() { Empty(); }

void CWideString::Empty() {
    if (data != kEmptyUnits && capacity != 0) PoolFree(data, capacity);
    data = SharedEmpty();
    length = 0;
    capacity = 0;
}

bool CWideString::Grow(int64_t n) {
    // The 64-bit n lets callers pass length plus count without int overflow. Ten units need 2 * 10
    // + 2 = 22 bytes, terminator included.
    if (2 * n + 2 > int64_t{MaxTextLength()} + 1) {
        ReportError("String too long");
        return false;
    }
    if (capacity >= 2 * n + 2) return true;
    int64_t wanted = 2 * n + 2;
    if (capacity >= kGeometricGrowthFrom && wanted < int64_t{capacity} + capacity / 2)
        wanted = int64_t{capacity} + capacity / 2;
    // The clamp cannot cut into the request itself, which passed the same limit at the top; it
    // trims just the extra half.
    if (wanted > int64_t{MaxTextLength()} + 1) wanted = int64_t{MaxTextLength()} + 1;
    int size = static_cast<int>(wanted);
    if (data != kEmptyUnits && capacity != 0) {
        data = static_cast<char16_t*>(PoolRealloc(data, capacity, size));
    } else {
        data = static_cast<char16_t*>(PoolAlloc(size, false));
    }
    capacity = size;
    return true;
}

int CWideString::SetLength(int n) {
    if (n < 0) n = 0;
    if (!Grow(n)) return -1;
    // Units between the old length and n are not initialised here; the caller fills them.
    data[n] = 0;
    length = n;
    return n;
}

void CWideString::AppendChar(char16_t unit) {
    int at = length;
    if (SetLength(at + 1) < 0) return;
    data[at] = unit;
}

CWideString& CWideString::operator+=(char16_t unit) {
    AppendChar(unit);
    return *this;
}

void CWideString::AppendBytes(int n, const char* bytes) {
    if (n <= 0) return;
    int at = length;
    // Checked in 64 bits first, so at + n is known to fit an int when SetLength gets it.
    if (!Grow(int64_t{at} + n)) return;
    SetLength(at + n);
    for (int i = 0; i < n; ++i) {
        // Sign extension: byte 0xE9 is stored as unit 0xFFE9.
        data[at + i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(bytes[i])));
    }
}

CWideString& CWideString::operator+=(const char* text) {
    if (text != nullptr) AppendBytes(static_cast<int>(strlen(text)), text);
    return *this;
}

void CWideString::AppendUnits(int n, const char16_t* units) {
    if (n <= 0) return;
    if (units >= data && units < data + capacity / 2) {
        // The source lies in this string's own block, which SetLength can move.
        int offset = static_cast<int>(units - data);
        int at = length;
        if (!Grow(int64_t{at} + n)) return;
        SetLength(at + n);
        // The source address is rebuilt from the offset once the block has settled.
        memmove(data + at, data + offset, static_cast<size_t>(n) * 2);
        return;
    }
    int at = length;
    if (!Grow(int64_t{at} + n)) return;
    SetLength(at + n);
    memcpy(data + at, units, static_cast<size_t>(n) * 2);
}

CWideString& CWideString::operator+=(const char16_t* units) {
    if (units == nullptr) return *this;
    int n = 0;
    while (units[n] != 0) ++n;
    AppendUnits(n, units);
    return *this;
}

CWideString& CWideString::operator=(const char* text) {
    Empty();
    return *this += text;
}

CWideString& CWideString::operator=(char16_t unit) {
    if (SetLength(1) < 0) return *this;
    data[0] = unit;
    return *this;
}

void CWideString::FromMultiByte(const char* text, int charset) {
    Empty();
    if (text == nullptr) return;
    // A failed conversion also drops units appended before the failure.
    if (!CodePageToUnits(CharsetCodePage(charset), text, static_cast<int>(strlen(text)), *this)) Empty();
}

void CWideString::AppendUtf8(const char* text, int n) {
    if (text == nullptr) return;
    int pos = 0;
    while (pos < n) {
        int size = Utf8SequenceLength(static_cast<unsigned char>(text[pos]));
        if (size == 0 || pos + size > n) return;
        int start = pos;
        int unit = DecodeUtf8(text, pos);
        // DecodeUtf8 has to leave pos on the last byte of the sequence: three bytes starting at 4
        // end at 6, and the step below moves to 7.
        if (unit == 0 || pos != start + size - 1) return;
        AppendChar(static_cast<char16_t>(unit));
        ++pos;
    }
}

void CWideString::SetUtf8(const char* text, int n) {
    // Keeps the block for reuse, where Empty would give it back.
    SetLength(0);
    AppendUtf8(text, n);
}

void CWideString::ToUtf8(CString& out) const {
    for (int i = 0; i < length; ++i) AppendUtf8Char(out, data[i]);
}

void CWideString::AppendHtml(CString& out) const {
    for (int i = 0; i < length; ++i) {
        char16_t u = data[i];
        if (u < 128) {
            out.AppendChar(static_cast<char>(u));
            continue;
        }
        out.AppendBytes(3, "&#x");
        out.Append(IntToHex(u));
        out.AppendChar(';');
    }
}
