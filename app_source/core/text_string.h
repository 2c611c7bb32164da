// The program's 8-bit text: a growable, always zero-terminated byte buffer with an explicit length.
// Storage comes from the pooled allocator; an empty string shares one constant empty text and owns
// no block until something is written. Text is handled as bytes; where characters matter it is UTF-8.
#pragma once

#include <cstdint>

class CObject;
class CStringList;

// Significant digits used when a real is written without a named precision (starts at 8).
void SetRealDigits(int digits);
void ResetRealDigits();
int RealDigits();

class CString {
public:
    char* data;        // never null; the shared empty text while capacity is 0
    int32_t length;    // bytes before the terminator
    int32_t capacity;  // size of the pooled block in bytes, 0 without a block

    // Storage
    CString();
    CString(const char* text);  // NOLINT: implicit on purpose, texts convert freely
    CString(const CString& other);
    virtual ~CString();
    void Empty();
    int SetLength(int n);
    char* GetBuffer(int n);
    void UpdateLength();

    // Assignment and appending
    void AssignBytes(int n, const char* bytes);
    CString& operator=(const char* text);
    CString& operator=(const CString& other);
    CString& operator=(char c);
    virtual void Append(const char* text);
    CString& operator+=(const char* text);
    CString& AppendText(const char* text);
    void Append(const CString& other);
    CString& operator+=(const CString& other);
    int AppendChar(char c);
    CString& operator+=(char c);
    void AppendBytes(int n, const char* bytes);
    void AppendBool(bool b);
    void AppendInt(int i);
    void AppendReal(double x);
    void AppendLine(const char* text);
    void AppendComma();
    void AppendSpace();
    void SetTrailingNewlines(int n);
    void PadWithZeros(int n);
    void CapitalizeAndPrepend(const char* text);
    void AppendObjectLink(CObject* object);

    // Attribute writers for XML-like output
    void AppendTextAttribute(int indent, const char* name, const char* text);
    void AppendRealAttribute(int indent, const char* name, double x);
    void AppendPairAttribute(int indent, const char* name, double x, double y);

    // Editing
    void Insert(int pos, int n, const char* bytes);
    void Delete(int pos, int n);
    void DeleteFirst(int n);
    void RemoveLast();
    void RemoveTrailingText(const char* text);
    void RemoveTrailingDigits();
    void Slice(int start, int end);
    void CutAtLineEnd();
    void Trim();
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
    unsigned char LastChar() const;
    bool IsPlainName() const;
    int CountNonBlankLines() const;

    // Searching: byte positions, -1 when not found
    int Find(const char* text, int start = 0) const;
    int FindChar(char c, int start = 0) const;
    int FindNoCase(const char* text, int start = 0) const;
    int FindWord(const char* text, int start = 0) const;
    int FindWordNoCase(const char* text, int start = 0) const;
    int FindEx(const char* text, bool ignoreCase, bool wholeWord, int start = 0) const;
    int FindLastFrom(const char* text, int pos) const;
    void GetLineAt(CString& out, int pos) const;
    void SplitAtLastDot(CString& first, CString& second) const;
    int ReadPrefixedIdentifier(const char* prefix, CString& out, int& matchLength) const;
    int GetTagAttribute(const char* tag, const char* attribute, CString& out) const;

    // Replacing and mapping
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
    void DecodeQuotEntities();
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
    void Truncate(int n);
    void ReplaceByte(char from, char to);
    void RemoveByte(char c);
};
