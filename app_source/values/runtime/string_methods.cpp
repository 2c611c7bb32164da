/*
 * Implements the script methods of String and three parsers that turn text into objects and
 * arrays. The methods are rows of one table, and each receives the string unit as self and its
 * arguments through the call. One group changes the receiver's own text and returns the receiver,
 * so calls can be chained; another builds a new unit and leaves the receiver alone. The path
 * methods work on a temporary CFilePath, and those that change the path write it back. Positions
 * and lengths count bytes, not characters.
 */
#include "values/runtime/string_methods.h"

#include <cstdio>
#include <string>

#include "core/charset.h"
#include "core/paths.h"
#include "core/string_list.h"
#include "core/text_string.h"
#include "object/array.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/clipboard.h"
#include "values/value_units.h"

namespace {

// The cast is unchecked, so self must be a string unit. The result refers to the unit's own text,
// and a change made through it changes the receiver.
CString& TextOf(CUnit* self) { return static_cast<CStringUnit*>(self)->text; }

// Copies by length, so a zero byte inside the text is kept.
CStringUnit* NewText(const CString& text) {
    CStringUnit* unit = NewStringUnit();
    unit->text.AssignBytes(text.length, text.data);
    return unit;
}

CStringUnit* NewTextBytes(int32_t n, const char* bytes) {
    CStringUnit* unit = NewStringUnit();
    unit->text.AssignBytes(n, bytes);
    return unit;
}

// A position or count argument: the number truncated to 32 bits.
int32_t ArgPosition(CMethodCall& call, int32_t i) { return TruncateToInt32(call.ArgNumber(i)); }

// Brings a sum computed in 64 bits back to 32 bits without wrapping around.
int32_t ClampToInt32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// ---------------------------------------------------------------------------------------------
// Characters and searching

// The index of charAt and charCodeAt: 0 .. length, the length itself naming the terminating zero byte.
bool CheckCharIndex(CMethodCall& call, const char* method, int32_t index, int32_t length) {
    // For "abc" the indexes 0 to 3 pass, while -1 and 4 are reported as script errors.
    if (index >= 0 && index <= length) return true;
    std::snprintf(MessageBuffer(), kMessageBufferSize, "Method '%s (index)' index %d out of range 0 to %d", method,
                  index, length);
    ReportScriptError(MessageBuffer(), call.ctx);
    return false;
}

CUnit* String_charAt(CUnit* self, CMethodCall& call) {
    CString& text = TextOf(self);
    int32_t index = ArgPosition(call, 0);
    if (!CheckCharIndex(call, "charAt", index, text.length)) return nullptr;
    // At the index equal to the length this gives a string holding one zero byte. In UTF-8 text
    // the result can be a single byte of a longer character.
    return NewTextBytes(1, text.data + index);
}

CUnit* String_charCodeAt(CUnit* self, CMethodCall& call) {
    CString& text = TextOf(self);
    int32_t index = ArgPosition(call, 0);
    if (!CheckCharIndex(call, "charCodeAt", index, text.length)) return nullptr;
    // Read as unsigned, so the byte 0xE9 gives 233 and not -23. The index equal to the length
    // gives 0.
    return NewNumberUnit(static_cast<unsigned char>(text.data[index]));
}

CUnit* String_concat(CUnit* self, CMethodCall& call) {
    // Works on a copy, so unlike insert it leaves the receiver unchanged.
    CStringUnit* result = NewText(TextOf(self));
    for (int32_t i = 0; i < call.ArgCount(); ++i) {
        CUnit* arg = call.Arg(i);
        // A String argument keeps every byte, a zero byte included.
        if (arg->IsString())
            result->text.Append(TextOf(arg));
        else
            result->text += call.ArgText(i);
    }
    return result;
}

CUnit* String_fromCharCode(CUnit* self, CMethodCall& call) {
    // The new characters follow the receiver's own text: called on "A" with 66 this gives "AB",
    // and only an empty receiver gives the characters alone.
    CStringUnit* result = NewText(TextOf(self));
    for (int32_t i = 0; i < call.ArgCount(); ++i)
        AppendUtf8Char(result->text, static_cast<uint16_t>(TruncateToUint32(call.ArgNumber(i))));
    return result;
}

CUnit* String_indexOf(CUnit* self, CMethodCall& call) {
    // Without a start argument the search begins at position 0.
    return NewNumberUnit(TextOf(self).Find(call.ArgText(0), call.ArgCount() > 1 ? ArgPosition(call, 1) : 0));
}

CUnit* String_indexOfIgnoreCase(CUnit* self, CMethodCall& call) {
    return NewNumberUnit(TextOf(self).FindNoCase(call.ArgText(0), call.ArgCount() > 1 ? ArgPosition(call, 1) : 0));
}

CUnit* String_lastIndexOf(CUnit* self, CMethodCall& call) {
    CString& text = TextOf(self);
    // Without a start argument the backward search begins at the end of the text.
    int32_t start = call.ArgCount() > 1 ? ArgPosition(call, 1) : text.length;
    return NewNumberUnit(text.FindLastFrom(call.ArgText(0), start));
}

// ---------------------------------------------------------------------------------------------
// Parts of the text

CUnit* SliceOf(CUnit* self, int32_t start, int32_t end) {
    // Copies the whole text and cuts the copy, so slice, substr and substring leave the receiver
    // unchanged.
    CStringUnit* result = NewText(TextOf(self));
    result->text.Slice(start, end);
    return result;
}

CUnit* String_slice(CUnit* self, CMethodCall& call) {
    // A missing end means the end of the text.
    int32_t end = call.ArgCount() > 1 ? ArgPosition(call, 1) : TextOf(self).length;
    return SliceOf(self, ArgPosition(call, 0), end);
}

CUnit* String_substr(CUnit* self, CMethodCall& call) {
    int32_t index = ArgPosition(call, 0);
    int32_t length = call.ArgCount() > 1 ? ArgPosition(call, 1) : TextOf(self).length;
    // The end is added in 64 bits because a script may pass a very large length: 10 + 2147483647
    // does not fit in 32 bits and is clamped to 2147483647.
    return SliceOf(self, index, ClampToInt32(int64_t(index) + length));
}

CUnit* String_substring(CUnit* self, CMethodCall& call) {
    int32_t start = ArgPosition(call, 0);
    if (call.ArgCount() < 2) return SliceOf(self, start, TextOf(self).length);
    int32_t end = ArgPosition(call, 1);
    // Reversed bounds are swapped, so substring(4, 1) gives the same as substring(1, 4). slice
    // passes its bounds on without this step.
    return start < end ? SliceOf(self, start, end) : SliceOf(self, end, start);
}

CUnit* String_split(CUnit* self, CMethodCall& call) {
    // A missing maximum is passed on as -1.
    int32_t maximum = call.ArgCount() > 1 ? ArgPosition(call, 1) : -1;
    return SplitToArray(TextOf(self), call.ArgText(0), maximum);
}

// Limits a copy of the text to n bytes, with the dots counted in. For "abcdefgh", n = 5 keeps 2
// bytes and gives "ab...", n = 3 gives "...", n = 2 gives ".." and a negative n gives an empty
// string. Text that already fits is returned whole.
CUnit* String_shorten(CUnit* self, CMethodCall& call) {
    CStringUnit* result = NewText(TextOf(self));
    int32_t n = ArgPosition(call, 0);
    if (n < result->text.length) {
        // Below 3 there is no room for the text: what fits of "..." is left.
        result->text.SetLength(n > 3 ? n - 3 : 0);
        result->text += "...";
        if (n < 3) result->text.SetLength(n > 0 ? n : 0);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Changes in place: the receiver is returned

CUnit* String_toLowerCase(CUnit* self, CMethodCall&) {
    // The receiver itself changes, so whatever else holds this same unit sees the new text too.
    TextOf(self).MakeLower();
    return self;
}

CUnit* String_toUpperCase(CUnit* self, CMethodCall&) {
    TextOf(self).MakeUpper();
    return self;
}

CUnit* String_insert(CUnit* self, CMethodCall& call) {
    // Copied first, so that inserting a string into itself does not read from the text being
    // changed.
    CString insert = call.ArgText(1);
    TextOf(self).Insert(ArgPosition(call, 0), insert.length, insert.data);
    return self;
}

CUnit* String_remove(CUnit* self, CMethodCall& call) {
    TextOf(self).Delete(ArgPosition(call, 0), ArgPosition(call, 1));
    return self;
}

CUnit* String_replace(CUnit* self, CMethodCall& call) {
    // Both arguments are copied before the receiver changes, since either of them may be the
    // receiver itself.
    CString find = call.ArgText(0);
    CString replacement = call.ArgText(1);
    TextOf(self).Replace(find.data, replacement.data, true, false);
    return self;
}

CUnit* String_trim(CUnit* self, CMethodCall&) {
    TextOf(self).Trim();
    return self;
}

CUnit* String_setLength(CUnit* self, CMethodCall& call) {
    int32_t n = ArgPosition(call, 0);
    // A negative length is ignored without an error, while one above the limit is reported; the
    // text stays as it was in both cases.
    if (n < 0) return self;
    if (n > kMaxStringLength) {
        std::snprintf(MessageBuffer(), kMessageBufferSize,
                      "Method 'setLength (length)' length %d is above the largest length %d", n, kMaxStringLength);
        ReportScriptError(MessageBuffer(), call.ctx);
        return self;
    }
    CString& text = TextOf(self);
    // Kept from before SetLength, because the loop below has to know where the old text ended.
    // Setting "abc" to 5 writes blanks at positions 3 and 4; when the text gets shorter the loop
    // does not run.
    int32_t old = text.length;
    text.SetLength(n);
    // Bytes added at the end are blanks.
    for (int32_t i = old; i < n; ++i) text.data[i] = ' ';
    return self;
}

CUnit* String_backSlashes(CUnit* self, CMethodCall&) {
    TextOf(self).ToBackslashes();
    return self;
}

// ---------------------------------------------------------------------------------------------
// Copies with one change

template <void (CString::*Change)()>
CUnit* ChangedCopy(CUnit* self, CMethodCall&) {
    // The change is a CString member function given as a template argument. It runs on the copy,
    // so the receiver keeps its text.
    CStringUnit* result = NewText(TextOf(self));
    (result->text.*Change)();
    return result;
}

CUnit* String_inQuotes(CUnit* self, CMethodCall&) { return NewStringUnit(TextOf(self).Quoted()); }

CUnit* String_equals(CUnit* self, CMethodCall& call) { return NewBooleanUnit(TextOf(self) == call.ArgText(0)); }

CUnit* String_equalsIgnoreCase(CUnit* self, CMethodCall& call) {
    return NewBooleanUnit(TextOf(self).EqualsNoCase(call.ArgText(0)));
}

CUnit* String_countLines(CUnit* self, CMethodCall&) { return NewNumberUnit(TextOf(self).CountNonBlankLines()); }

// ---------------------------------------------------------------------------------------------
// File paths

template <void (CFilePath::*Part)(CString&) const>
CUnit* PathPart(CUnit* self, CMethodCall&) {
    // Part names the CFilePath member that extracts one piece of the path. It writes the piece
    // into the new unit's text, and the receiver is not touched.
    CFilePath path(TextOf(self));
    CStringUnit* result = NewStringUnit();
    (path.*Part)(result->text);
    return result;
}

// The receiver's text as a path, changed by f, written back.
template <class F>
CUnit* ChangePath(CUnit* self, F f) {
    // The change is made on a temporary path object, because the receiver holds plain text without
    // the path operations. The assignment after f is what makes the change reach the receiver.
    CFilePath path(TextOf(self));
    f(path);
    TextOf(self) = path;
    return self;
}

CUnit* String_testExtension(CUnit* self, CMethodCall& call) {
    return NewBooleanUnit(CFilePath(TextOf(self)).HasExtension(call.ArgText(0)));
}

CUnit* String_setExtension(CUnit* self, CMethodCall& call) {
    // The lambda holds call by reference, which works because ChangePath runs it before returning.
    return ChangePath(self, [&call](CFilePath& path) { path.SetExtension(call.ArgText(0)); });
}

CUnit* String_setDefaultExtension(CUnit* self, CMethodCall& call) {
    return ChangePath(self, [&call](CFilePath& path) { path.AddDefaultExtension(call.ArgText(0)); });
}

CUnit* String_setPath(CUnit* self, CMethodCall& call) {
    // Also serves setDefaultPath, whose row in the table names this same function.
    return ChangePath(self, [&call](CFilePath& path) { path.MakeAbsolute(call.ArgText(0)); });
}

CUnit* String_shortenFilename(CUnit* self, CMethodCall& call) {
    CStringUnit* result = NewStringUnit();
    CFilePath(TextOf(self)).Abbreviate(result->text, ArgPosition(call, 0));
    return result;
}

CUnit* String_parentFolder(CUnit* self, CMethodCall&) {
    CFilePath path(TextOf(self));
    path.ToParentFolder();
    // Returned as a new string; the receiver keeps its path, unlike with setExtension and setPath.
    return NewText(path);
}

// ---------------------------------------------------------------------------------------------
// Files and the clipboard

CUnit* String_load(CUnit* self, CMethodCall& call) {
    // Copied because loading replaces the receiver's text, and the receiver may itself be the
    // argument.
    CString name = call.ArgText(0);
    return NewBooleanUnit(TextOf(self).LoadFromFile(name.data));
}

CUnit* String_save(CUnit* self, CMethodCall& call) {
    // Only reads the receiver. A failure is returned as false and no script error is reported
    // here.
    return NewBooleanUnit(TextOf(self).SaveToFile(call.ArgText(0)));
}

CUnit* String_append(CUnit* self, CMethodCall& call) {
    return NewBooleanUnit(TextOf(self).AppendToFile(call.ArgText(0)));
}

CUnit* String_copyToClipboard(CUnit* self, CMethodCall& call) {
    // No length is passed, so the text ends at its first zero byte. A failure is reported to the
    // script, and the receiver is still returned.
    if (!SetClipboardText(TextOf(self).data)) ReportScriptError("The clipboard is not available", call.ctx);
    return self;
}

CUnit* String_getFromClipboard(CUnit* self, CMethodCall&) {
    std::string held;
    // When the clipboard gives no text the receiver keeps what it had.
    if (GetClipboardText(held)) TextOf(self).AssignBytes(static_cast<int32_t>(held.size()), held.data());
    return self;
}

// ---------------------------------------------------------------------------------------------
// Simple data

CUnit* String_parseObjectData(CUnit* self, CMethodCall&) { return ParseObjectData(TextOf(self)); }
CUnit* String_parseLineArray(CUnit* self, CMethodCall&) { return ParseLineArray(TextOf(self)); }

constexpr int32_t kEveryMode = -1;

// Each row gives the script name, the function, the fewest and the most arguments with -1 for no
// upper limit, and the argument list as text. The functions read required arguments without
// checking the count, so these limits must match what they read.
const MethodRow kStringMethods[] = {
    {"charAt", &String_charAt, 1, 1, "index", kEveryMode},
    {"charCodeAt", &String_charCodeAt, 1, 1, "index", kEveryMode},
    {"concat", &String_concat, 0, -1, "string 1, string 2, ...", kEveryMode},
    {"fromCharCode", &String_fromCharCode, 0, -1, "code 1, code 2, ...", kEveryMode},
    {"indexOf", &String_indexOf, 1, 2, "string [, start]", kEveryMode},
    {"indexOfIgnoreCase", &String_indexOfIgnoreCase, 1, 2, "string [, start]", kEveryMode},
    {"lastIndexOf", &String_lastIndexOf, 1, 2, "string [, start]", kEveryMode},
    {"slice", &String_slice, 1, 2, "start [, end]", kEveryMode},
    {"split", &String_split, 1, 2, "delimiter [, maximum]", kEveryMode},
    {"substr", &String_substr, 1, 2, "index [, length]", kEveryMode},
    {"substring", &String_substring, 1, 2, "start [, end]", kEveryMode},
    {"toLowerCase", &String_toLowerCase, 0, 0, "", kEveryMode},
    {"toUpperCase", &String_toUpperCase, 0, 0, "", kEveryMode},
    {"load", &String_load, 1, 1, "filename", kEveryMode},
    {"save", &String_save, 1, 1, "filename", kEveryMode},
    {"append", &String_append, 1, 1, "filename", kEveryMode},
    {"equals", &String_equals, 1, 1, "string", kEveryMode},
    {"equalsIgnoreCase", &String_equalsIgnoreCase, 1, 1, "string", kEveryMode},
    {"insert", &String_insert, 2, 2, "index, string", kEveryMode},
    {"remove", &String_remove, 2, 2, "index, length", kEveryMode},
    {"replace", &String_replace, 2, 2, "find_what, replace_with", kEveryMode},
    {"inQuotes", &String_inQuotes, 0, 0, "", kEveryMode},
    {"noEscapes", &ChangedCopy<&CString::DoubleBackslashes>, 0, 0, "", kEveryMode},
    {"noTags", &ChangedCopy<&CString::RemoveTags>, 0, 0, "", kEveryMode},
    {"noDots", &ChangedCopy<&CString::DotsToUnderscores>, 0, 0, "", kEveryMode},
    {"trim", &String_trim, 0, 0, "", kEveryMode},
    {"shorten", &String_shorten, 1, 1, "length", kEveryMode},
    {"getPath", &PathPart<&CFilePath::GetFolder>, 0, 0, "", kEveryMode},
    {"getFileName", &PathPart<&CFilePath::GetFileName>, 0, 0, "", kEveryMode},
    {"getTitle", &PathPart<&CFilePath::GetBaseName>, 0, 0, "", kEveryMode},
    {"getExtension", &PathPart<&CFilePath::GetExtension>, 0, 0, "", kEveryMode},
    {"testExtension", &String_testExtension, 1, 1, "extension", kEveryMode},
    {"setExtension", &String_setExtension, 1, 1, "extension", kEveryMode},
    {"setDefaultExtension", &String_setDefaultExtension, 1, 1, "extension", kEveryMode},
    {"setPath", &String_setPath, 1, 1, "path", kEveryMode},
    {"setDefaultPath", &String_setPath, 1, 1, "path", kEveryMode},
    {"shortenFilename", &String_shortenFilename, 1, 1, "length", kEveryMode},
    {"setLength", &String_setLength, 1, 1, "length", kEveryMode},
    {"parentFolder", &String_parentFolder, 0, 0, "", kEveryMode},
    {"backSlashes", &String_backSlashes, 0, 0, "", kEveryMode},
    {"copyToClipboard", &String_copyToClipboard, 0, 0, "", kEveryMode},
    {"getFromClipboard", &String_getFromClipboard, 0, 0, "", kEveryMode},
    {"parseObjectData", &String_parseObjectData, 0, 0, "", kEveryMode},
    {"parseLineArray", &String_parseLineArray, 0, 0, "", kEveryMode},
    {"countLines", &String_countLines, 0, 0, "", kEveryMode},
};
// Stops the build when a row is added or lost by accident; change the number together with the
// table.
static_assert(sizeof kStringMethods / sizeof kStringMethods[0] == 45);

}  // namespace

void RegisterStringMethods(CUnit* prototype) { RegisterMethodTable(prototype, kStringMethods); }

// ---------------------------------------------------------------------------------------------
// Parsers

CObject* ParseObjectData(const CString& text) {
    // Reads lines of the form "name: value" into properties, whose values are text in every case.
    // From "a: 1", "note" and "b:x:y" on three lines it makes a = "1" and b = "x:y": only the
    // first colon of a line separates, and a line without a colon is skipped.
    CObject* object = new CObject(1);
    const char* p = text.data;
    const char* end = text.data + text.length;
    while (p < end && IsLineBreak(*p)) ++p;
    // Declared outside the loop and given new contents for each pair.
    CString name;
    CString value;
    while (p < end) {
        const char* nameStart = p;
        while (p < end && *p != ':' && !IsLineBreak(*p)) ++p;
        // The scan stops at a colon, a line break or the end of the text, and only a colon starts
        // a pair.
        if (p < end && *p == ':') {
            name.AssignBytes(static_cast<int32_t>(p - nameStart), nameStart);
            ++p;
            while (p < end && (*p == ' ' || *p == '\t')) ++p;
            // Only blanks and tabs were skipped after the colon, so "k:" at the end of a line
            // gives an empty value and does not take the next line.
            const char* valueStart = p;
            while (p < end && !IsLineBreak(*p)) ++p;
            value.AssignBytes(static_cast<int32_t>(p - valueStart), valueStart);
            // Trimmed before it becomes an identifier, so that blanks around the name do not count
            // as part of it.
            name.Trim();
            name.MakeIdentifier();
            value.Trim();
            CStringUnit* unit = NewText(value);
            object->SetPropertyUnit(name.data, unit, kSetInternName, nullptr);
            // A name served by the object itself (name, visible ...) takes the text without keeping it.
            RecycleIfFree(unit);
        }
        while (p < end && IsLineBreak(*p)) ++p;
    }
    return object;
}

CArray* ParseLineArray(const CString& text) {
    // Runs of line breaks are skipped as one, so CR LF pairs and empty lines add no items. A line
    // of blanks does count and becomes an empty string: "a", an empty line, a line of blanks and
    // "b" give three items, "a", "" and "b".
    CArray* array = new CArray(true);
    const char* p = text.data;
    const char* end = text.data + text.length;
    while (p < end && IsLineBreak(*p)) ++p;
    while (p < end) {
        const char* lineStart = p;
        while (p < end && !IsLineBreak(*p)) ++p;
        CStringUnit* line = NewTextBytes(static_cast<int32_t>(p - lineStart), lineStart);
        // Trimmed after the copy, since the line is only a range inside the source text.
        line->text.Trim();
        array->AddUnit(line, -1, kItemParent);
        while (p < end && IsLineBreak(*p)) ++p;
    }
    return array;
}

CArray* SplitToArray(const CString& text, const char* delimiter, int32_t maximum) {
    CArray* array = new CArray(true);
    CStringList parts;
    // Split gets the text without its length, so it works up to the first zero byte.
    CStringList::Split(parts, text.data, delimiter, maximum, false);
    // Each part gets its own string unit, because the list of parts is gone when the function
    // returns.
    for (int32_t i = 0; i < parts.Count(); ++i) array->AddUnit(NewStringUnit(parts.GetAt(i)), -1, kItemParent);
    return array;
}
