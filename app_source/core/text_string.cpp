/*
 * Implements a growable, zero-terminated byte string whose text lives in a pooled block, in the
 * shared empty text, or in a lasting text that it merely shows; in the last two cases capacity is
 * 0 and the bytes must be neither written nor freed. Growth goes through Grow, which enforces the
 * text limit and keeps room for the terminator, and SetLength then sets length and terminator
 * together; AssignBytes also allocates first blocks itself. Editors that rewrite bytes in place
 * call Own or SetLength first. Replacing is built from searching, Delete and Insert. The text
 * limit and the digits for reals are shared by all strings.
 */
#include "core/text_string.h"

#include <cstring>

#include "core/charset.h"
#include "core/pool_alloc.h"
#include "core/string_list.h"

#include "core/number_text.h"
#include "orvo_core_error/orvo_core_error.h"

namespace {

// The one empty text every unallocated string points at. It lives in read-only memory, so a stray
// write to it faults at once instead of corrupting every empty string.
const char kEmptyText[1] = {0};
// The cast only lets data point here; a string in this state has capacity 0, which tells the other
// methods not to write to the text or free it.
inline char* SharedEmpty() { return const_cast<char*>(kEmptyText); }

// Used by AppendReal and the attribute writers, so a change affects every string written
// afterwards until ResetRealDigits; ReplaceWithReal passes its own count instead.
int g_realDigits = 8;
int32_t g_maxTextLength = kMaxTextLength;

inline bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Bytes of 128 and above are not word bytes, so a non-ASCII letter next to a match counts as a
// word boundary.
inline bool IsWordByte(unsigned char c) { return IsAsciiLetter(c) || IsDigit(c) || c == '_'; }
inline unsigned char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline unsigned char UpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
inline bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

inline int TextLength(const char* text) { return text == nullptr ? 0 : static_cast<int>(strlen(text)); }

// Compares exactly n bytes and does not stop at a zero, so the caller must make sure that both
// texts have n bytes left.
bool SameNoCase(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (LowerAscii(static_cast<unsigned char>(a[i])) != LowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

int CompareNoCase(const char* a, const char* b) { return CompareNoCaseN(a, b, static_cast<size_t>(-1)); }

// Returns the difference of the first unequal lowercased bytes, taken as unsigned, so bytes above
// 127 sort after ASCII. Equal texts stop at their common terminator, and n = 0 gives 0. Unlike
// EqualsNoCase, it does not accept null.
int CompareNoCaseN(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int ca = LowerAscii(static_cast<unsigned char>(a[i]));
        int cb = LowerAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}

void SetRealDigits(int digits) { g_realDigits = digits; }
void ResetRealDigits() { g_realDigits = 8; }
int RealDigits() { return g_realDigits; }

int32_t MaxTextLength() { return g_maxTextLength; }
// A limit of zero, a negative one or one above kMaxTextLength selects kMaxTextLength. Strings that
// are already longer keep their text; the limit is looked at when they next grow or change.
void SetMaxTextLength(int32_t limit) {
    g_maxTextLength = limit <= 0 || limit > kMaxTextLength ? kMaxTextLength : limit;
}

// ---------------------------------------------------------------------------------------------
// Storage

CString::CString() : data(SharedEmpty()), length(0), capacity(0) {}

// Null and "" both leave the string on the shared empty text, without a block.
CString::CString(const char* text) : data(SharedEmpty()), length(0), capacity(0) {
    int n = TextLength(text);
    if (n > 0) AssignBytes(n, text);
}

// Makes a block of its own even when the other string only shows a lasting text, so the copy does
// not depend on how long that text stays in place.
CString::CString(const CString& other) : data(SharedEmpty()), length(0), capacity(0) {
    if (other.length > 0) AssignBytes(other.length, other.data);
}

CString::~CString() { Empty(); }

// Gives the block back, whereas Truncate(0) keeps it for reuse. The pool is told the block's size,
// so capacity must always be the size last allocated; a shown text has capacity 0 and is only let
// go.
void CString::Empty() {
    if (data != kEmptyText && capacity != 0) PoolFree(data, capacity);
    data = SharedEmpty();
    length = 0;
    capacity = 0;
}

// Makes sure that n bytes and a terminator fit in an own block, without changing length. Takes 64
// bits so that callers can pass a sum of two lengths before it could overflow an int. On failure
// it reports the error and leaves the string as it was.
bool CString::Grow(int64_t n) {
    if (n > g_maxTextLength) {
        ReportError("String too long");
        return false;
    }
    if (capacity >= n + 1) return true;
    // Small blocks follow the allocator's classes; large ones grow by half at least, so that
    // appending piece by piece stays linear.
    int64_t wanted = n + 1;
    // With a capacity of 100000 that has reached the threshold, n = 100000 needs 100001 bytes but
    // gets 150000.
    if (capacity >= kGeometricGrowthFrom && wanted < int64_t{capacity} + capacity / 2)
        wanted = int64_t{capacity} + capacity / 2;
    // The limit does not count the terminator, hence the extra byte.
    if (wanted > int64_t{g_maxTextLength} + 1) wanted = int64_t{g_maxTextLength} + 1;
    int size = static_cast<int>(wanted);
    if (data != kEmptyText && capacity != 0) {
        data = static_cast<char*>(PoolRealloc(data, capacity, size));
    } else {
        // SetLength may be shortening a shown text, so length can exceed what the new block holds;
        // the copy below stops one byte early to leave room for the terminator.
        char* block = static_cast<char*>(PoolAlloc(size, false));
        // A lasting text shown keeps reading the same in the string's own block.
        const int kept = length < size - 1 ? length : size - 1;
        if (kept > 0) memcpy(block, data, static_cast<size_t>(kept));
        block[kept] = 0;
        data = block;
    }
    capacity = size;
    return true;
}

// Even a length of 0 gets a real block here, because the terminator is about to be written and the
// shared empty text is read-only. Bytes between the old and the new length are not set; the caller
// fills them. Returns -1, with the string unchanged, when n is over the limit.
int CString::SetLength(int n) {
    if (n < 0) n = 0;
    if (!Grow(n)) return -1;
    data[n] = 0;
    length = n;
    return n;
}

// The returned pointer holds until the string next grows or is emptied. A caller that writes fewer
// than n bytes ends them with a zero and calls UpdateLength.
char* CString::GetBuffer(int n) {
    if (SetLength(n) < 0) return nullptr;
    return data;
}

void CString::UpdateLength() { length = static_cast<int32_t>(strlen(data)); }

// Only shortens: an n at or past the end does nothing. The block is kept, so clearing and
// refilling a string does not go back to the pool.
void CString::Truncate(int n) {
    if (n >= length) return;
    if (n < 0) n = 0;
    if (capacity == 0) {
        // A lasting text shown: nothing of it is left to show, or the rest goes into a block.
        if (n == 0) {
            data = SharedEmpty();
            length = 0;
            return;
        }
        // Writing the terminator would change the lasting text itself, so the string needs its own
        // block first.
        Own();
    }
    data[n] = 0;
    length = n;
}

// ---------------------------------------------------------------------------------------------
// Assignment and appending

void CString::AssignBytes(int n, const char* bytes) {
    if (n <= 0) {
        Truncate(0);
        return;
    }
    if (n <= g_maxTextLength) {
        // Strictly less, because the terminator needs a byte too: a capacity of 8 takes at most 7
        // bytes.
        if (n < capacity) {
            // The block has room: the text goes in where it is (it may lie inside the block).
            memmove(data, bytes, static_cast<size_t>(n));
            data[n] = 0;
            length = n;
            return;
        }
        // The old text is not carried over, as it is about to be replaced. The source may even be
        // the lasting text this string shows, since that text is not freed.
        if (capacity == 0) {
            // The first block, of the text's size, as SetLength would make it.
            int size = n + 1;
            char* block = static_cast<char*>(PoolAlloc(size, false));
            memcpy(block, bytes, static_cast<size_t>(n));
            block[n] = 0;
            data = block;
            capacity = size;
            length = n;
            return;
        }
    }
    // The source may lie inside this string's own block, which SetLength can move.
    if (bytes >= data && bytes < data + capacity) {
        // The temporary holds the bytes while the block moves, and the second call then sees a
        // source outside it.
        CString copy;
        copy.AssignBytes(n, bytes);
        AssignBytes(n, copy.data);
        return;
    }
    if (SetLength(n) < 0) return;
    memcpy(data, bytes, static_cast<size_t>(n));
}

CString& CString::operator=(const char* text) {
    // Null frees the block, while "" goes through AssignBytes and keeps it.
    if (text == nullptr) {
        Empty();
        return *this;
    }
    AssignBytes(TextLength(text), text);
    return *this;
}

CString& CString::operator=(const CString& other) {
    if (&other != this) AssignBytes(other.length, other.data);
    return *this;
}

CString& CString::operator=(char c) {
    AssignBytes(1, &c);
    return *this;
}

void CString::Append(const char* text) {
    int n = TextLength(text);
    if (n > 0) AppendBytes(n, text);
}

CString& CString::operator+=(const char* text) {
    Append(text);
    return *this;
}

CString& CString::AppendText(const char* text) {
    if (text != nullptr) Append(text);
    return *this;
}

void CString::Append(const CString& other) { AppendBytes(other.length, other.data); }

CString& CString::operator+=(const CString& other) {
    AppendBytes(other.length, other.data);
    return *this;
}

// Returns the index of the new byte, or -1 with nothing appended when the text is at its limit.
int CString::AppendChar(char c) {
    int at = length;
    if (SetLength(at + 1) < 0) return -1;
    data[at] = c;
    return at;
}

void CString::AppendBytes(int n, const char* bytes) {
    if (n <= 0) return;
    // With capacity 0 this range is empty, so a string showing a lasting text can be appended to
    // itself without a copy: Grow makes a new block and leaves the source where it is.
    const bool inside = bytes >= data && bytes < data + capacity;
    // Most appends fit the block: no growth to check.
    if (!inside && int64_t{length} + n < capacity && int64_t{length} + n <= g_maxTextLength) {
        memcpy(data + length, bytes, static_cast<size_t>(n));
        length += n;
        data[length] = 0;
        return;
    }
    if (inside) {
        CString copy;
        copy.AssignBytes(n, bytes);
        AppendBytes(n, copy.data);
        return;
    }
    int at = length;
    if (int64_t{at} + n < capacity) {
        // The block has room: no growth to look at (scanners append a word or a byte at a time).
        memcpy(data + at, bytes, static_cast<size_t>(n));
        length = at + n;
        data[length] = 0;
        return;
    }
    // The sum is checked in 64 bits first; once Grow has accepted it, at + n fits an int and
    // SetLength finds the room ready.
    if (!Grow(int64_t{at} + n)) return;
    SetLength(at + n);
    memcpy(data + at, bytes, static_cast<size_t>(n));
}

void CString::AppendBool(bool b) { Append(b ? "true" : "false"); }

void CString::AppendInt(int i) { Append(IntToText(i)); }

void CString::AppendReal(double x) {
    // A rounding leftover such as -3e-12 is thus converted as plain zero. The attribute writers
    // below pass their values on unchanged.
    if (x > -1e-9 && x < 1e-9) x = 0.0;
    Append(RealToText(x, g_realDigits));
}

void CString::AppendLine(const char* text) {
    // Null adds nothing at all, whereas "" still adds the line break.
    if (text == nullptr) return;
    Append(text);
    AppendBytes(2, "\r\n");
}

void CString::AppendComma() {
    if (length > 0) AppendChar(',');
}

void CString::AppendSpace() {
    if (length > 0 && data[length - 1] != ' ') AppendChar(' ');
}

// Strips the whole run of CR and LF bytes at the end, in any mix, then adds n CR LF pairs: "a\n\n"
// with n = 1 becomes "a\r\n".
void CString::SetTrailingNewlines(int n) {
    int end = length;
    while (end > 0 && IsLineBreak(data[end - 1])) --end;
    Truncate(end);
    for (int i = 0; i < n; ++i) AppendBytes(2, "\r\n");
}

void CString::PadWithZeros(int n) {
    if (length >= n) return;
    int pad = n - length;
    int old = length;
    if (SetLength(n) < 0) return;
    // For "7" and n = 3, pad is 2: the old byte moves to index 2 and two zeros go in front, giving
    // "007". SetLength has already placed the terminator at the new end.
    memmove(data + pad, data, static_cast<size_t>(old));
    memset(data, '0', static_cast<size_t>(pad));
}

void CString::CapitalizeAndPrepend(const char* text) {
    Own();
    if (length > 0) data[0] = static_cast<char>(UpperAscii(static_cast<unsigned char>(data[0])));
    int n = TextLength(text);
    if (n > 0) Insert(0, n, text);
}

// With indent 2, name w and text 5 this appends two spaces and then w="5".
void CString::AppendTextAttribute(int indent, const char* name, const char* text) {
    for (int i = 0; i < indent; ++i) AppendChar(' ');
    AppendText(name);
    AppendBytes(2, "=\"");
    AppendText(text);
    AppendChar('"');
}

void CString::AppendRealAttribute(int indent, const char* name, double x) {
    for (int i = 0; i < indent; ++i) AppendChar(' ');
    AppendText(name);
    AppendBytes(2, "=\"");
    Append(RealToText(x, g_realDigits));
    AppendChar('"');
}

void CString::AppendPairAttribute(int indent, const char* name, double x, double y) {
    for (int i = 0; i < indent; ++i) AppendChar(' ');
    AppendText(name);
    AppendBytes(2, "=\"");
    Append(RealToText(x, g_realDigits));
    AppendChar(',');
    Append(RealToText(y, g_realDigits));
    AppendChar('"');
}

// ---------------------------------------------------------------------------------------------
// Editing

void CString::Insert(int pos, int n, const char* bytes) {
    if (n <= 0) return;
    if (pos < 0) pos = 0;
    if (pos > length) pos = length;
    // Growing can move the block and the memmove below shifts its bytes, so a source inside it is
    // copied out first.
    if (bytes >= data && bytes < data + capacity) {
        CString copy;
        copy.AssignBytes(n, bytes);
        Insert(pos, n, copy.data);
        return;
    }
    int old = length;
    if (!Grow(int64_t{old} + n)) return;
    SetLength(old + n);
    // Opens a gap by moving the tail, which may overlap itself: inserting "cd" at 2 in "abef"
    // moves "ef" to index 4. The terminator is not moved, as SetLength has written the new one.
    memmove(data + pos + n, data + pos, static_cast<size_t>(old - pos));
    memcpy(data + pos, bytes, static_cast<size_t>(n));
}

void CString::Delete(int pos, int n) {
    // A range that does not lie wholly inside the text is refused, not clipped; DeleteFirst is the
    // one that accepts a count past the end.
    if (n <= 0 || pos < 0 || pos + n > length) return;
    Own();
    // The extra byte brings the terminator along: cutting 2 bytes at 1 from "abcde" moves "de" and
    // its zero, 3 bytes.
    memmove(data + pos, data + pos + n, static_cast<size_t>(length - pos - n + 1));
    length -= n;
}

void CString::DeleteFirst(int n) {
    if (n <= 0) return;
    if (n >= length) {
        Truncate(0);
        return;
    }
    Delete(0, n);
}

void CString::RemoveLast() {
    if (length > 0) Truncate(length - 1);
}

void CString::RemoveTrailingText(const char* text) {
    int n = TextLength(text);
    if (n == 0 || n > length) return;
    if (memcmp(data + length - n, text, static_cast<size_t>(n)) != 0) return;
    Truncate(length - n);
}

// The first byte stays even when it is a digit: "ab12" becomes "ab", but "123" becomes "1".
void CString::RemoveTrailingDigits() {
    int end = length;
    while (end > 1 && IsDigit(static_cast<unsigned char>(data[end - 1]))) --end;
    Truncate(end);
}

// Keeps the bytes from start up to, not including, end. Negative positions count from the end of
// the text: for "abcdef", (-3, -1) becomes (3, 5) and leaves "de". Positions still out of range
// are clamped, and an empty or reversed range empties the string.
void CString::Slice(int start, int end) {
    if (start < 0) start += length;
    if (end < 0) end += length;
    if (start < 0) start = 0;
    if (end < 0) end = 0;
    if (end > length) end = length;
    if (start >= length || start >= end) {
        Truncate(0);
        return;
    }
    int n = end - start;
    Own();
    if (start > 0) memmove(data, data + start, static_cast<size_t>(n));
    if (n < length) {
        data[n] = 0;
        length = n;
    }
}

void CString::CutAtLineEnd() {
    Own();
    for (int i = 0; i < length; ++i) {
        if (data[i] == '\t' || data[i] == '\n' || data[i] == '\r') {
            data[i] = 0;
            return;
        }
    }
}

void CString::Trim() {
    auto trimmed = [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        // The set covers the control codes, the space and '!', which is byte 33; a zero byte stops
        // the trimming.
        return u >= 1 && u <= 33;
    };
    int end = length;
    while (end > 0 && trimmed(data[end - 1])) --end;
    int start = 0;
    while (start < end && trimmed(data[start])) ++start;
    Slice(start, end);
}

void CString::StripParentheses() {
    int start = 0;
    int end = length;
    // Needing two bytes keeps a single parenthesis from being taken for both ends. "((a))" ends
    // with start 2 and end 3, so one Slice leaves "a".
    while (end - start >= 2 && data[start] == '(' && data[end - 1] == ')') {
        ++start;
        --end;
    }
    if (start > 0) Slice(start, end);
}

// Each end is tested on its own, so a quote at just one end goes too. The length is read again
// after the first cut, which makes a lone quote leave an empty text.
void CString::Unquote() {
    if (length > 0 && data[0] == '"') Delete(0, 1);
    if (length > 0 && data[length - 1] == '"') Truncate(length - 1);
}

void CString::AssignUnquoted(const char* text) {
    if (text == nullptr) return;
    int n = TextLength(text);
    int start = 0;
    if (n > 0 && (text[0] == '\'' || text[0] == '"')) start = 1;
    // Comparing with start keeps a text of one quote from counting it twice, which would give a
    // negative length. The two quotes need not be of the same kind.
    if (n > start && (text[n - 1] == '\'' || text[n - 1] == '"')) --n;
    AssignBytes(n - start, text + start);
}

// ---------------------------------------------------------------------------------------------
// Comparison and tests

bool CString::operator==(const char* text) const { return strcmp(data, text == nullptr ? "" : text) == 0; }

// The comparison ends at the first zero byte, not at length.
bool CString::operator==(const CString& other) const { return strcmp(data, other.data) == 0; }

bool CString::operator!=(const char* text) const { return !(*this == text); }

bool CString::EqualsNoCase(const char* text) const {
    if (text == nullptr) text = "";
    const char* a = data;
    while (*a != 0 && *text != 0) {
        if (LowerAscii(static_cast<unsigned char>(*a)) != LowerAscii(static_cast<unsigned char>(*text)))
            return false;
        ++a;
        ++text;
    }
    // At least one text has ended here, so the bytes are equal only if both have.
    return *a == *text;
}

bool CString::EqualsNoCase(const CString& other) const { return EqualsNoCase(other.data); }

bool CString::IsNumber() const { return IsNumberText(data); }

unsigned char CString::LastChar() const {
    return length > 0 ? static_cast<unsigned char>(data[length - 1]) : 0xFF;
}

bool CString::IsPlainName() const {
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 1 && c <= 31) return false;
        // strchr also finds the terminator of its list, so a zero byte must be kept away from it
        // or it would count as forbidden.
        if (c != 0 && strchr("\"#%&',:;<>?\\~", c) != nullptr) return false;
    }
    return true;
}

// A line counts once it holds a byte from 33 to 127. The last line needs no line feed: "a\n\nb"
// gives 2.
int CString::CountNonBlankLines() const {
    int lines = 0;
    bool filled = false;
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '\n') {
            if (filled) ++lines;
            filled = false;
        } else if (c >= 33 && c <= 127) {
            filled = true;
        }
    }
    if (filled) ++lines;
    return lines;
}

// ---------------------------------------------------------------------------------------------
// Searching

int CString::Find(const char* text, int start) const {
    // A negative start means the beginning. An empty or null search text is found at start itself,
    // provided that start is not past the end.
    if (start < 0) start = 0;
    int n = TextLength(text);
    if (start > length) return -1;
    if (n == 0) return start;
    // The first byte is looked for with memchr, which skips long stretches without it quickly.
    for (int i = start; i + n <= length;) {
        // The length passed is the number of places where a match can still begin: for "nan" in
        // "banana" it is 6 - 3 + 1 = 4, so memcmp cannot run past the text.
        const void* hit = memchr(data + i, text[0], static_cast<size_t>(length - n + 1 - i));
        if (hit == nullptr) return -1;
        i = static_cast<int>(static_cast<const char*>(hit) - data);
        if (memcmp(data + i, text, static_cast<size_t>(n)) == 0) return i;
        ++i;
    }
    return -1;
}

int CString::FindChar(char c, int start) const {
    if (start < 0) start = 0;
    if (start >= length) return -1;
    const void* hit = memchr(data + start, c, static_cast<size_t>(length - start));
    return hit == nullptr ? -1 : static_cast<int>(static_cast<const char*>(hit) - data);
}

int CString::FindNoCase(const char* text, int start) const {
    if (start < 0) start = 0;
    int n = TextLength(text);
    if (start > length) return -1;
    if (n == 0) return start;
    for (int i = start; i + n <= length; ++i) {
        if (SameNoCase(data + i, text, n)) return i;
    }
    return -1;
}

namespace {

// Accepts a hit only when no word byte touches it on either side. For "cat" in "concat cat" the
// hit at 3 is rejected because of the "n" before it, the search goes on from 6, and the hit at 7
// is returned.
int FindWholeWord(const CString& s, const char* text, int start, bool ignoreCase) {
    int n = TextLength(text);
    if (n > s.length) return -1;
    int from = start;
    for (;;) {
        int p = ignoreCase ? s.FindNoCase(text, from) : s.Find(text, from);
        if (p < 0) return -1;
        int e = p + n;
        bool before = p > 0 && IsWordByte(static_cast<unsigned char>(s.data[p - 1]));
        bool after = e < s.length && IsWordByte(static_cast<unsigned char>(s.data[e]));
        if (!before && !after) return p;
        // An empty search text has e equal to p; stepping on by one then makes sure the loop ends.
        from = e > p ? e : p + 1;
    }
}

}  // namespace

int CString::FindWord(const char* text, int start) const { return FindWholeWord(*this, text, start, false); }

int CString::FindWordNoCase(const char* text, int start) const {
    return FindWholeWord(*this, text, start, true);
}

int CString::FindEx(const char* text, bool ignoreCase, bool wholeWord, int start) const {
    if (wholeWord) return ignoreCase ? FindWordNoCase(text, start) : FindWord(text, start);
    return ignoreCase ? FindNoCase(text, start) : Find(text, start);
}

int CString::FindLastFrom(const char* text, int pos) const {
    if (pos < 0 || pos > length) return -1;
    int n = TextLength(text);
    int i = pos;
    // A match cannot begin later than this, which also keeps memcmp inside the text. If the search
    // text is the longer one, i turns negative and the loop is skipped.
    if (i > length - n) i = length - n;
    for (; i >= 0; --i) {
        if (memcmp(data + i, text, static_cast<size_t>(n)) == 0) return i;
    }
    return -1;
}

void CString::GetLineAt(CString& out, int pos) const {
    if (pos > length) pos = length;
    int start = 0;
    for (int i = pos - 1; i >= 0; --i) {
        if (IsLineBreak(data[i])) {
            // The start is the line break itself, so the result begins with it on all but the
            // first line: "ab\ncd" at position 4 gives "\ncd".
            start = i;
            break;
        }
    }
    // Steps over that leading break, which would otherwise end the line at once.
    int end = IsLineBreak(data[start]) ? start + 1 : start;
    while (end < length && !IsLineBreak(data[end])) ++end;
    out.AssignBytes(end - start, data + start);
}

void CString::SplitAtLastDot(CString& first, CString& second) const {
    int dot = -1;
    for (int i = length - 1; i >= 0; --i) {
        if (data[i] == '.') {
            dot = i;
            break;
        }
    }
    if (dot < 0) {
        // Without a dot the whole text goes to second, and first keeps what it held.
        second = *this;
        return;
    }
    // This is written before second is read from data, so first must not be this string.
    first.AssignBytes(dot, data);
    second.AssignBytes(length - dot - 1, data + dot + 1);
}

// Looks only at the first place where the prefix occurs and gives -1 if no underscore follows. For
// prefix "id" in "x id_foo9 y" it returns 2, sets out to "foo9" and matchLength to 7, the
// underscore included.
int CString::ReadPrefixedIdentifier(const char* prefix, CString& out, int& matchLength) const {
    int p = Find(prefix, 0);
    if (p < 0) return -1;
    int q = p + TextLength(prefix);
    if (q >= length || data[q] != '_') return -1;
    int r = q + 1;
    while (r < length && IsWordByte(static_cast<unsigned char>(data[r]))) ++r;
    out.AssignBytes(r - q - 1, data + q + 1);
    matchLength = r - p;
    return p;
}

// ---------------------------------------------------------------------------------------------
// Replacing and mapping

int CString::Replace(const char* search, const char* text, bool ignoreCase, bool wholeWord) {
    int n = TextLength(search);
    // An empty search text would be found at every position without end, so it replaces nothing.
    if (n == 0) return 0;
    int t = TextLength(text);
    int count = 0;
    int pos = 0;
    for (;;) {
        int hit = FindEx(search, ignoreCase, wholeWord, pos);
        if (hit < 0) break;
        // The bytes behind the hit move here and again in Insert, so neither search nor text may
        // point into this string.
        Delete(hit, n);
        if (t > 0) Insert(hit, t, text);
        // Goes on behind the inserted text, so a replacement that contains the search text is not
        // replaced again.
        pos = hit + t;
        ++count;
    }
    return count;
}

int CString::ReplaceAll(const char* search, const char* text) { return Replace(search, text, false, false); }

int CString::ReplaceWithReal(const char* search, double x) { return ReplaceAll(search, RealToText(x, 7)); }

int CString::ReplaceWithInt(const char* search, int i) { return ReplaceAll(search, IntToText(i)); }

void CString::ReplaceWordPairs(const CStringList& from, const CStringList& to) {
    // Words past the end of the shorter list have no pair and stay as they are.
    int n = from.Count() < to.Count() ? from.Count() : to.Count();
    // Each pair works on the result of the pairs before it: with a to b followed by b to c, the
    // word a ends up as c.
    for (int i = 0; i < n; ++i) Replace(from.GetAt(i), to.GetAt(i), false, true);
}

void CString::ReplaceTagAt(int pos, const char* text) {
    // The tag runs from pos through the next '>', both included; without one the text stays as it
    // is.
    int end = FindChar('>', pos);
    if (end < 0) return;
    Delete(pos, end - pos + 1);
    int n = TextLength(text);
    if (n > 0) Insert(pos, n, text);
}

void CString::ReplaceByte(char from, char to) {
    Own();
    for (int i = 0; i < length; ++i) {
        if (data[i] == from) data[i] = to;
    }
}

void CString::RemoveByte(char c) {
    Own();
    int out = 0;
    for (int i = 0; i < length; ++i) {
        // out never passes i, so the kept bytes slide down without overwriting any that are still
        // to be read.
        if (data[i] != c) data[out++] = data[i];
    }
    Truncate(out);
}

void CString::ReplaceBlanks() { ReplaceByte(' ', '_'); }
void CString::DotsToUnderscores() { ReplaceByte('.', '_'); }
void CString::SlashesToUnderscores() { ReplaceByte('/', '_'); }

void CString::ReplaceQuoteCharacters() {
    Own();
    for (int i = 0; i < length; ++i) {
        switch (data[i]) {
            case '[': data[i] = '('; break;
            case ']': data[i] = ')'; break;
            case '@': data[i] = '%'; break;
            case '\'':
            case '"': data[i] = '`'; break;
            default: break;
        }
    }
}

void CString::MakeUpper() {
    Own();
    for (int i = 0; i < length; ++i) data[i] = static_cast<char>(UpperAscii(static_cast<unsigned char>(data[i])));
}

void CString::MakeLower() {
    Own();
    for (int i = 0; i < length; ++i) data[i] = static_cast<char>(LowerAscii(static_cast<unsigned char>(data[i])));
}

void CString::DoubleBackslashes() {
    int64_t extra = 0;
    for (int i = 0; i < length; ++i) extra += data[i] == '\\';
    // Returning early when there is nothing to double also spares a shown lasting text its copy.
    if (extra == 0 || !Grow(length + extra)) return;
    int old = length;
    SetLength(static_cast<int>(old + extra));
    int out = static_cast<int>(old + extra);
    // Fills from the end so that unread bytes are not overwritten. With a single backslash between
    // a and b, length goes from 3 to 4: b lands at 3, the backslashes at 2 and 1, and a stays at
    // 0.
    for (int i = old - 1; i >= 0; --i) {
        data[--out] = data[i];
        if (data[i] == '\\') data[--out] = '\\';
    }
}

void CString::DecodeQuotEntities() {
    Own();
    int out = 0;
    int i = 0;
    while (i < length) {
        // Needs only the five bytes of the entity's start, in any letter case, so one that ends
        // the text without a closing byte is decoded too.
        if (data[i] == '&' && i + 5 <= length && SameNoCase(data + i + 1, "quot", 4)) {
            data[out++] = '"';
            i += 5;
            if (i < length) ++i;  // the entity's closing byte
            continue;
        }
        data[out++] = data[i++];
    }
    Truncate(out);
}

void CString::TextToHtml() {
    int64_t extra = 0;
    for (int i = 0; i < length; ++i) {
        // Counts the growth beyond the byte replaced: <br> is 4 bytes for 1 and &nbsp; is 6 for 1.
        // These numbers must match the texts used below, or the backward fill would not end at
        // index 0.
        if (data[i] == '\n') extra += 3;
        else if (data[i] == '\t') extra += 5;
    }
    if (extra == 0 || !Grow(length + extra)) return;
    int old = length;
    SetLength(static_cast<int>(old + extra));
    int out = static_cast<int>(old + extra);
    for (int i = old - 1; i >= 0; --i) {
        const char* with = nullptr;
        if (data[i] == '\n') with = "<br>";
        else if (data[i] == '\t') with = "&nbsp;";
        if (with == nullptr) {
            data[--out] = data[i];
            continue;
        }
        int n = TextLength(with);
        out -= n;
        memcpy(data + out, with, static_cast<size_t>(n));
    }
}

void CString::RemoveLineTags() {
    ReplaceAll("<n>", "");
    ReplaceAll("</n>", "");
}

void CString::RemoveTags() {
    int pos = 0;
    for (;;) {
        int open = FindChar('<', pos);
        if (open < 0) return;
        int close = FindChar('>', open + 1);
        if (close < 0) return;
        Delete(open, close - open + 1);
        // The bytes that followed the tag now begin at open, so a tag directly behind it is found
        // as well. A '<' without a later '>' ends the work.
        pos = open;
    }
}

void CString::RemoveLineFeeds() { RemoveByte('\n'); }
void CString::RemoveCarriageReturns() { RemoveByte('\r'); }

void CString::RemoveCarriageReturnsUtf8() {
    Own();
    int out = 0;
    int i = 0;
    while (i < length) {
        int n = Utf8SequenceLength(static_cast<unsigned char>(data[i]));
        // Stops at a byte for which no sequence length is given, or at a sequence cut off by the
        // end of the text.
        if (n == 0 || i + n > length) break;
        if (n == 1 && data[i] == '\r') {
            ++i;
            continue;
        }
        for (int k = 0; k < n; ++k) data[out++] = data[i++];
    }
    // The two indexes differ only if a carriage return was dropped, so otherwise there is nothing
    // to move.
    if (i == out) return;
    // Bytes after a stop are kept as they are.
    memmove(data + out, data + i, static_cast<size_t>(length - i));
    Truncate(out + (length - i));
}

// Drops all but ASCII letters, digits and underscores. The result is not empty and does not begin
// with a digit: "9 lives" becomes "_9lives".
void CString::MakeIdentifier() {
    Own();
    int out = 0;
    for (int i = 0; i < length; ++i) {
        if (IsWordByte(static_cast<unsigned char>(data[i]))) data[out++] = data[i];
    }
    Truncate(out);
    if (length == 0) {
        *this = "element";
        return;
    }
    if (IsDigit(static_cast<unsigned char>(data[0]))) Insert(0, 1, "_");
}

void CString::MakeLowerIdentifier() {
    Own();
    int out = 0;
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        // An underscore in the source matches neither branch and is dropped; only spaces produce
        // one: "My Value_2" becomes "my_value2".
        if (IsAsciiLetter(c) || IsDigit(c)) data[out++] = static_cast<char>(LowerAscii(c));
        else if (c == ' ') data[out++] = '_';
    }
    Truncate(out);
    if (length == 0) {
        *this = "value";
        return;
    }
    if (IsDigit(static_cast<unsigned char>(data[0]))) Insert(0, 1, "_");
}

void CString::MakeClassName() {
    Own();
    int out = 0;
    bool runStart = true;
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (IsAsciiLetter(c) || IsDigit(c)) {
            // Only the first byte of each run is raised and the others keep their case. A digit
            // uses up that place: "3d view" becomes "3dView" and then, with the leading digit
            // guarded, "_3dView".
            data[out++] = static_cast<char>(runStart ? UpperAscii(c) : c);
            runStart = false;
        } else {
            runStart = true;
        }
    }
    Truncate(out);
    if (length == 0) {
        *this = "Unknown";
        return;
    }
    if (IsDigit(static_cast<unsigned char>(data[0]))) Insert(0, 1, "_");
}

const char* CString::Quoted() const {
    // One buffer serves all strings, so the result lasts only until the next call on any of them;
    // two results cannot be used side by side without copying the first.
    static CString buffer;
    buffer.Truncate(0);
    buffer.AppendChar('"');
    for (int i = 0; i < length; ++i) {
        if (data[i] == '\n') buffer.AppendBytes(2, "\\n");
        else if (data[i] == '"') buffer.AppendBytes(2, "\\\"");
        else buffer.AppendChar(data[i]);
    }
    buffer.AppendChar('"');
    return buffer.data;
}
