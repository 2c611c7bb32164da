// The program's 8-bit text: a growable, always zero-terminated byte buffer with an explicit length.
// Storage comes from the pooled allocator; an empty string shares one constant empty text and owns
// no block until something is written. A string may also show a lasting text it does not own (see
// AssignLasting): while its capacity is 0 it never writes into its data, and its first change makes a
// block of its own. Text is handled as bytes; where characters matter it is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

class CObject;
class CStringList;

// Significant digits used when a real is written without a named precision (starts at 8).
void SetRealDigits(int digits);
void ResetRealDigits();
int RealDigits();

// Compares two texts ignoring the case of ASCII letters (the C library's strcasecmp order): below 0,
// 0 or above 0. The N form compares at most n bytes.
int CompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, size_t n);
// The longest text a string holds: its block, with the allocator's headroom for large blocks, must
// keep a size an int can hold. Growing past it reports "String too long" and changes nothing.
constexpr int32_t kMaxTextLength = 2147483647 - 262144 - 64;
// The limit in force (kMaxTextLength unless a test lowered it to reach it without gigabytes).
int32_t MaxTextLength();
void SetMaxTextLength(int32_t limit);

// Derived classes override the virtual Append(const char*) and ReplaceBlanks; an override of Append
// hides the other Append overloads, so such a class adds `using CString::Append;`.
class CString {
public:
    char* data;        // never null; while capacity is 0 the shared empty text or a lasting text, read only
    int32_t length;    // bytes before the terminator
    int32_t capacity;  // size of the pooled block in bytes, 0 without a block

    // Storage
    CString();
    CString(const char* text);  // NOLINT: implicit on purpose, texts convert freely
    CString(const CString& other);
    virtual ~CString();
    void Empty();
    // Takes a text, n bytes long and zero-terminated, that lives as long as the program (an interned
    // text). A string without a block shows it where it is, without a copy, and owns no block until
    // it is changed; a string with a block that holds it copies it there, as AssignBytes does.
    void AssignLasting(const char* text, int n) {
        if (n < capacity) {
            AssignBytes(n, text);
            return;
        }
        if (n <= 0 || capacity != 0) Empty();
        if (n <= 0) return;
        data = const_cast<char*>(text);
        length = n;
    }
    // Room for n bytes and the terminator; the capacity never shrinks, follows the allocator's classes
    // and, from 4096 bytes on, grows by half at least. A length past the limit is reported ("String
    // too long"), changes nothing and gives -1.
    int SetLength(int n);
    char* GetBuffer(int n);  // null past the length limit
    void UpdateLength();  // length = position of the first zero byte, after filling the buffer
    // Gives a string that shows a lasting text a block of its own: a caller that writes into data
    // directly (not through the members below, which do it themselves) calls it first.
    void Own() {
        if (capacity == 0 && length != 0) Grow(length);
    }

    // Assignment and appending
    void AssignBytes(int n, const char* bytes);
    CString& operator=(const char* text);
    CString& operator=(const CString& other);
    CString& operator=(char c);
    virtual void Append(const char* text);  // the text forms below reach this one
    CString& operator+=(const char* text);
    CString& AppendText(const char* text);  // a null text is ignored
    void Append(const CString& other);  // not through the virtual Append
    CString& operator+=(const CString& other);
    int AppendChar(char c);  // any byte, 0 included; returns its index, -1 past the length limit
    // Inline while the block has room: statement and source scanners append byte by byte.
    CString& operator+=(char c) {
        if (length + 2 <= capacity) {
            data[length++] = c;
            data[length] = 0;
        } else {
            AppendChar(c);
        }
        return *this;
    }
    void AppendBytes(int n, const char* bytes);
    void AppendBool(bool b);
    void AppendInt(int i);
    void AppendReal(double x);  // with RealDigits(); magnitudes below 1e-9 are written as 0
    void AppendLine(const char* text);  // the text and CR LF; nothing for a null text
    void AppendComma();
    void AppendSpace();  // unless empty or already ending with a blank
    // Generated code (defined with CCodeString): the blank before the next generated token where one
    // is needed, and the layout pass over finished code text.
    void AppendTokenSpace(int kind, int subkind);
    void FormatCode(int flags, const char* indentText);
    void SetTrailingNewlines(int n);
    void PadWithZeros(int n);
    void CapitalizeAndPrepend(const char* text);
    // Byte 4, the object's path and byte 5, unless the string starts with byte 4 (defined with the
    // object paths).
    void AppendObjectLink(CObject* object);

    // Attribute writers for XML-like output
    void AppendTextAttribute(int indent, const char* name, const char* text);
    void AppendRealAttribute(int indent, const char* name, double x);
    void AppendPairAttribute(int indent, const char* name, double x, double y);

    // Editing
    // Shortens the text to n bytes and keeps the block for what is written next; nothing when n is
    // not below the length.
    void Truncate(int n);
    void Insert(int pos, int n, const char* bytes);
    void Delete(int pos, int n);  // nothing when pos + n exceeds the length
    void DeleteFirst(int n);
    void RemoveLast();
    void RemoveTrailingText(const char* text);  // only when the string ends with the text
    void RemoveTrailingDigits();  // keeps at least one byte
    void Slice(int start, int end);  // keeps [start, end); negative positions count from the end
    void CutAtLineEnd();  // a terminator at the first TAB, LF or CR; the length stays as it was
    void Trim();  // bytes 1 to 33 at both ends; bytes of 128 and above stay
    void StripParentheses();
    void Unquote();
    void AssignUnquoted(const char* text);

    // Comparison and tests
    bool operator==(const char* text) const;
    bool operator==(const CString& other) const;
    bool operator!=(const char* text) const;
    bool EqualsNoCase(const char* text) const;
    bool EqualsNoCase(const CString& other) const;
    bool IsNumber() const;
    unsigned char LastChar() const;  // 0xFF for an empty string
    bool IsPlainName() const;
    int CountNonBlankLines() const;

    // Searching: byte positions, -1 when not found
    int Find(const char* text, int start = 0) const;
    int FindChar(char c, int start = 0) const;
    int FindNoCase(const char* text, int start = 0) const;
    // Whole-word forms: the bytes around a hit must not be ASCII letters, digits or "_".
    int FindWord(const char* text, int start = 0) const;
    int FindWordNoCase(const char* text, int start = 0) const;
    int FindEx(const char* text, bool ignoreCase, bool wholeWord, int start = 0) const;
    int FindLastFrom(const char* text, int pos) const;  // last hit starting at or before pos
    // The line around pos; a line after the first comes with the line break before it.
    void GetLineAt(CString& out, int pos) const;
    void SplitAtLastDot(CString& first, CString& second) const;
    int ReadPrefixedIdentifier(const char* prefix, CString& out, int& matchLength) const;
    // Value of an attribute of the first tag of that name (defined with the page language's tag reader).
    int GetTagAttribute(const char* tag, const char* attribute, CString& out) const;

    // Replacing and mapping
    // Replaces every occurrence, never searching inserted text again; returns the count.
    int Replace(const char* search, const char* text, bool ignoreCase, bool wholeWord);
    int ReplaceAll(const char* search, const char* text);
    int ReplaceWithReal(const char* search, double x);
    int ReplaceWithInt(const char* search, int i);
    void ReplaceWordPairs(const CStringList& from, const CStringList& to);
    void ReplaceTagAt(int pos, const char* text);
    virtual void ReplaceBlanks();
    void DotsToUnderscores();
    void SlashesToUnderscores();
    void ReplaceQuoteCharacters();
    void MakeUpper();
    void MakeLower();
    void DoubleBackslashes();
    void DecodeQuotEntities();  // "&quot" in any case and the byte after it become a double quote
    void TextToHtml();
    void RemoveLineTags();
    void RemoveTags();
    void RemoveLineFeeds();
    void RemoveCarriageReturns();
    void RemoveCarriageReturnsUtf8();
    void MakeIdentifier();
    void MakeLowerIdentifier();
    void MakeClassName();

    // Separators (defined with the paths)
    void ToForwardSlashes();
    void ToBackslashes();

    // Files (defined with the file layer; archives and name prefixes apply when reading)
    bool LoadFromFile(const char* name);
    bool LoadTemplate(const char* name);
    bool LoadPage(const char* name);
    bool SaveToFile(const char* name) const;
    bool AppendToFile(const char* name) const;

    // Returned in a shared buffer, valid until the next call
    const char* Quoted() const;

private:
    // Makes room for a text of n bytes (computed wide, so a sum past the limit is seen); false, with
    // "String too long" reported, when n passes the limit. A lasting text shown is copied into the block.
    bool Grow(int64_t n);
    void ReplaceByte(char from, char to);
    void RemoveByte(char c);
};
