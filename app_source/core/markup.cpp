/*
 * Finds and reads tags in HTML-like text and looks up character and picture entities in two fixed
 * tables. FindTag moves a cursor to a "<", ReadTag parses from there into a name and two parallel
 * attribute lists, and CString::GetTagAttribute loops over both to fetch one attribute. The
 * reading helpers advance the caller's pointer and append to their output, so ReadTag empties its
 * strings before each use. Scans end at the closing zero of the text.
 */
#include "core/markup.h"

#include <cstring>

#include "core/string_list.h"
#include "core/text_string.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Reads up to n bytes of both texts without looking for an end, so the callers check the lengths
// first.
bool SameNoCase(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

void SkipBlanks(const char*& p) {
    while (IsBlank(*p)) ++p;
}

// A quoted value: up to the closing quote or the end of the text; a backslash is kept together with the
// byte after it, so an escaped quote does not end the value.
void ReadQuoted(const char*& p, char quote, CString& value) {
    ++p;
    const char* start = p;
    while (*p != 0 && *p != quote) {
        // The test of p[1] keeps a backslash at the very end of the text from carrying p past the
        // closing zero.
        if (*p == '\\' && p[1] != 0) ++p;
        ++p;
    }
    value.AppendBytes(static_cast<int>(p - start), start);
    if (*p == quote) ++p;
}

// A braced value: up to the brace that balances the opening one; the outer braces are not kept.
void ReadBraced(const char*& p, CString& value) {
    ++p;
    const char* start = p;
    // Counts the open braces, so "{a{b}c}" yields "a{b}c".
    int depth = 1;
    while (*p != 0) {
        if (*p == '{') {
            ++depth;
        } else if (*p == '}') {
            if (--depth == 0) {
                value.AppendBytes(static_cast<int>(p - start), start);
                ++p;
                return;
            }
        }
        ++p;
    }
    // Reached only when the text ends before the braces balance; everything up to the end is then
    // the value.
    value.AppendBytes(static_cast<int>(p - start), start);
}

// Passes over the bytes up to the first that ends a name (the end of the text, "<", ">", a blank or
// one of `also`) and appends them to the text.
void AppendNameBytes(const char*& p, CString& text, const char* also) {
    const char* start = p;
    while (*p != 0 && *p != '<' && *p != '>' && !IsBlank(*p) && std::strchr(also, *p) == nullptr) ++p;
    text.AppendBytes(static_cast<int>(p - start), start);
}

// Every "&quot;" (any case) becomes one double quote.
void DecodeQuot(CString& value) {
    if (value.Find("&") < 0) return;
    // Decoding works in place. Six bytes shrink to one, so out never overtakes i, and a decoded
    // quote is not scanned again.
    int out = 0;
    int i = 0;
    while (i < value.length) {
        if (value.data[i] == '&' && i + 6 <= value.length && SameNoCase(value.data + i, "&quot;", 6)) {
            value.data[out++] = '"';
            i += 6;
            continue;
        }
        value.data[out++] = value.data[i++];
    }
    value.Truncate(out);
}

struct EntityRow {
    const char* name;
    unsigned char byte;
};

// A row's position is the index that FindEntity returns and that EntityName and EntityByte take.
// kEntityCount must equal the number of rows: a larger count would add rows with a null name,
// which FindName passes to strlen.
constexpr EntityRow kEntities[kEntityCount] = {
    {"nbsp", 0x20},   {"deg", 0xB0},    {"lt", 0x3C},     {"gt", 0x3E},     {"amp", 0x26},
    {"quot", 0x22},   {"copy", 0xA9},   {"reg", 0xAE},    {"pound", 0xA3},  {"aacute", 0xE1},
    {"acirc", 0xE2},  {"aelig", 0xE6},  {"agrave", 0xE0}, {"aring", 0xE5},  {"atilde", 0xE3},
    {"auml", 0xE4},   {"ccedil", 0xE7}, {"eacute", 0xE9}, {"ecirc", 0xEA},  {"egrave", 0xE8},
    {"eth", 0xF0},    {"euml", 0xEB},   {"iacute", 0xED}, {"icirc", 0xEE},  {"igrave", 0xEC},
    {"iuml", 0xEF},   {"ntilde", 0xF1}, {"oacute", 0xF3}, {"ocirc", 0xF4},  {"ograve", 0xF2},
    {"oslash", 0xF8}, {"otilde", 0xF5}, {"ouml", 0xF6},   {"szlig", 0xDF},  {"thorn", 0xFE},
    {"uacute", 0xFA}, {"ucirc", 0xFB},  {"ugrave", 0xF9}, {"uuml", 0xFC},   {"yacute", 0xFD},
    {"yuml", 0xFF},   {"yen", 0xA5},    {"lsquo", 0x60},  {"rsquo", 0xB4},  {"tilda", 0x7E},
};

struct PictureEntityRow {
    const char* name;
    int resourceId;
};

constexpr PictureEntityRow kPictureEntities[kPictureEntityCount] = {
    {"euro", 146}, {"bullet", 148}, {"bluebullet", 149}, {"redbullet", 147}, {"bigdrop", 107},
};

template <typename Row, int N>
int FindName(const Row (&rows)[N], const char* name, int length) {
    for (int i = 0; i < N; ++i) {
        // Comparing lengths first keeps "am" from matching "amp", and it lets name point into a
        // longer text without a closing zero of its own.
        if (static_cast<int>(strlen(rows[i].name)) == length && SameNoCase(rows[i].name, name, length)) return i;
    }
    return -1;
}

}  // namespace

int FindTag(const char*& cursor, const char* name) {
    const int n = static_cast<int>(strlen(name));
    const char* start = cursor;
    const char* p = cursor;
    for (; *p != 0; ++p) {
        if (*p != '<') continue;
        // Only the beginning of the tag's name is compared, so "b" also stops at "<body>". A
        // caller that wants the exact tag has to check the name ReadTag gives, as GetTagAttribute
        // does.
        int i = 0;
        while (i < n && p[1 + i] != 0 && Lower(p[1 + i]) == Lower(name[i])) ++i;
        if (i == n) {
            cursor = p;
            return static_cast<int>(p - start);
        }
    }
    // With no match the cursor ends up on the closing zero, so a repeated search fails at once.
    cursor = p;
    return -1;
}

bool ReadTag(const char*& cursor, CString& name, CStringList& attributeNames, CStringList& attributeValues,
             bool* selfClosing) {
    name.Truncate(0);  // the block is kept for the next tag
    attributeNames.Clear();
    attributeValues.Clear();
    if (selfClosing != nullptr) *selfClosing = false;
    const char* p = cursor;
    if (*p == '<') ++p;

    if (*p != 0 && *p != '<' && *p != '>' && !IsBlank(*p)) {
        // The first character is taken before "/" counts as an end. "</b>" therefore gets the name
        // "/b", while "<br/>" gets "br" and leaves its slash for the self-closing test.
        name += *p++;
        AppendNameBytes(p, name, "/");
    }
    if (*p == '>') {
        cursor = p + 1;
        return true;
    }

    SkipBlanks(p);
    CString attribute;
    CString value;
    while (*p != 0 && *p != '>') {
        while (*p == ' ' || *p == '\r' || *p == '\n') ++p;
        if (*p == '/') {
            ++p;
            if (*p == '>') {
                if (selfClosing != nullptr) *selfClosing = true;
                cursor = p + 1;
                return true;
            }
        }
        attribute.Truncate(0);
        value.Truncate(0);
        AppendNameBytes(p, attribute, "=");
        // A "<" here means the tag was never closed. The cursor is put on it so that the next
        // search can find the new tag; the attribute being read is dropped and the earlier ones
        // stay.
        if (*p == '<') {
            cursor = p;
            return true;
        }
        SkipBlanks(p);
        if (*p == '=') {
            while (*p == '=' || IsBlank(*p)) ++p;
            if (*p == '"' || *p == '\'') {
                ReadQuoted(p, *p, value);
            } else if (*p == '{') {
                ReadBraced(p, value);
            } else {
                // An unquoted value ends at "/", so "<br clear=all/>" is still seen as
                // self-closing. A value that contains a slash has to be quoted or braced.
                AppendNameBytes(p, value, "=\"/");
                if (*p == '<') {
                    cursor = p;
                    return true;
                }
            }
            SkipBlanks(p);
        }
        DecodeQuot(value);
        // An attribute without "=" is added as well, with an empty value, so the two lists keep
        // the same length.
        attributeNames.Add(attribute.data);
        attributeValues.Add(value.data);
    }
    // The text ended before the ">". The name and the attributes read so far remain available to
    // the caller.
    if (*p == 0) {
        cursor = p;
        return false;
    }
    cursor = p + 1;
    return true;
}

int FindEntity(const char* name, int length) { return FindName(kEntities, name, length); }

// The index is not checked, so the -1 of a failed FindEntity must be handled before calling this
// or EntityByte.
const char* EntityName(int index) { return kEntities[index].name; }

unsigned char EntityByte(int index) { return kEntities[index].byte; }

int FindPictureEntity(const char* name, int length) { return FindName(kPictureEntities, name, length); }

int PictureEntityResourceId(int index) { return kPictureEntities[index].resourceId; }

int CString::GetTagAttribute(const char* tag, const char* attribute, CString& out) const {
    const char* cursor = data;
    CString name;
    CStringList names;
    CStringList values;
    while (FindTag(cursor, tag) >= 0) {
        const char* at = cursor;
        const bool ended = ReadTag(cursor, name, names, values);
        if (name.EqualsNoCase(tag)) {
            const int32_t i = names.FindNoCase(attribute);
            // Only the first tag with this exact name counts. If it lacks the attribute the search
            // ends, and out stays as it was.
            if (i < 0) return -1;
            out = values.GetAt(i);
            // The result is the offset of the tag's "<" in this text, not that of the attribute.
            return static_cast<int>(at - data);
        }
        // A tag cut off by the end of the text has been searched above by now; nothing can follow
        // it.
        if (!ended) break;
        if (cursor == at) ++cursor;  // a tag cut short at once by a "<": look past it
    }
    return -1;
}
