/*
 * Splits, joins and re-bases paths and web addresses as plain text; ResolveFaceFile is the method
 * that also asks whether a file exists. LastSeparator and FileNameStart find the boundary between
 * folder and name for most of the methods. The Get methods write their answer into the caller's
 * string, while the others edit the object itself. MakeRelative and MakeAbsolute undo each other
 * when given the same base, because the first counts separators of the base and the second climbs
 * one level for each. FileNameOf, BaseNameOf and ExtensionOf wrap the Get methods for plain C
 * texts.
 */
#include "core/paths.h"

#include <cstring>

#include "platform/files.h"

namespace {

// Folds A to Z only; other bytes must match exactly, so a differently cased accented letter ends
// the common start in MakeRelative.
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Joins use the separator the path already uses: "\" for a path written only with backslashes
// (a path from a document made on Windows), "/" otherwise.
char JoinSeparator(const CString& path) {
    // One "/" anywhere decides for "/", so a mixed path gets "/", as does a path without
    // separators.
    bool back = false;
    for (int i = 0; i < path.length; ++i) {
        if (path.data[i] == '/') return '/';
        if (path.data[i] == '\\') back = true;
    }
    return back ? '\\' : '/';
}

// The search begins just below `before`, which is clamped to the length. Passing the full length
// lets a trailing separator count; passing one less skips it, as FileNameStart does, so "a/b/" has
// the name "b/".
int LastSeparator(const CString& s, int before) {
    for (int i = (before < s.length ? before : s.length) - 1; i >= 0; --i) {
        if (IsPathSeparator(s.data[i])) return i;
    }
    return -1;
}

// Start of the file-name part: after the last separator that is not the last byte.
int FileNameStart(const CString& s) { return LastSeparator(s, s.length - 1) + 1; }

bool EndsWithSeparator(const CString& s) { return s.length > 0 && IsPathSeparator(s.data[s.length - 1]); }

// The separator is required, so neither ".." alone nor a name such as "..a" counts as a step up.
bool StartsWithParent(const CString& s) {
    return s.length >= 3 && s.data[0] == '.' && s.data[1] == '.' && IsPathSeparator(s.data[2]);
}

}  // namespace

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAbsolutePath(const char* text) {
    if (text == nullptr || *text == 0) return false;
    if (text[0] == '/') return true;
    // Two leading backslashes mark a network path; a single one, as in "\a", does not make a path
    // absolute.
    if (text[0] == '\\' && text[1] == '\\') return true;
    return strchr(text, ':') != nullptr;
}

void CString::ToForwardSlashes() {
    Own();
    for (int i = 0; i < length; ++i) {
        if (data[i] == '\\') data[i] = '/';
    }
}

void CString::ToBackslashes() {
    Own();
    for (int i = 0; i < length; ++i) {
        if (data[i] == '/') data[i] = '\\';
    }
}

CFilePath& CFilePath::operator=(const char* text) {
    CString::operator=(text);
    return *this;
}

CFilePath& CFilePath::operator=(const CString& text) {
    CString::operator=(text);
    return *this;
}

CFilePath& CFilePath::operator=(const CFilePath& other) {
    CString::operator=(other);
    return *this;
}

void CFilePath::ReplaceBlanks() {
    Own();
    // A trailing separator counts here, unlike in GetFileName: in "a b/c d/" the name part is
    // empty and no blank changes.
    for (int i = LastSeparator(*this, length) + 1; i < length; ++i) {
        if (data[i] == ' ') data[i] = '_';
    }
}

void CFilePath::NormalizeSeparators() { ToForwardSlashes(); }

void CFilePath::GetFileName(CString& out) const {
    // An empty path leaves `out` as it was, so a caller that reuses a string must clear it first.
    if (length == 0) return;
    int start = FileNameStart(*this);
    if (start >= 2 && IsPathSeparator(data[start - 1]) && IsPathSeparator(data[start - 2])) {
        out = "";  // a root such as ftp://h has no file name
        return;
    }
    out.AssignBytes(length - start, data + start);
}

void CFilePath::GetFolder(CString& out) const {
    int i = LastSeparator(*this, length);
    // With no separator, or only a leading one as in "/a", `out` keeps its earlier contents.
    if (i < 1) return;
    if (IsPathSeparator(data[i - 1])) {
        out = *this;  // the separator is the second of "//"
        return;
    }
    out.AssignBytes(i, data);
}

void CFilePath::GetExtension(CString& out) const {
    out = "";
    CString name;
    GetFileName(name);
    int dot = -1;
    for (int i = 0; i < name.length; ++i) {
        if (name.data[i] == '.') dot = i;
    }
    if (dot < 0) return;
    // The extension runs from the last dot to a "#", so "page.html#top" gives "html".
    int end = dot + 1;
    while (end < name.length && name.data[end] != '#') ++end;
    out.AssignBytes(end - dot - 1, name.data + dot + 1);
}

void CFilePath::GetBaseName(CString& out) const {
    GetFileName(out);
    // Cuts at the first dot, whereas GetExtension starts at the last: "a.tar.gz" has the base name
    // "a" and the extension "gz". A "#" met before any dot keeps the whole name.
    for (int i = 0; i < out.length; ++i) {
        if (out.data[i] == '#') return;
        if (out.data[i] == '.') {
            out.SetLength(i);
            return;
        }
    }
}

bool CFilePath::HasExtension(const char* ext) const {
    CString own;
    GetExtension(own);
    return own.EqualsNoCase(ext != nullptr ? ext : "");
}

void CFilePath::AddDefaultExtension(const char* ext) {
    if (ext == nullptr) return;
    // An address that ends in "//" has no name to extend.
    if (length >= 2 && data[length - 1] == '/' && data[length - 2] == '/') return;
    int start = FileNameStart(*this);
    for (int i = start; i < length; ++i) {
        if (data[i] == '.') return;
    }
    if (ext[0] != '.') AppendChar('.');
    Append(ext);
}

void CFilePath::SetExtension(const char* ext) {
    int start = FileNameStart(*this);
    // Stops at the start of the name, so a dot in a folder is never taken for an extension. Only
    // the last one is replaced: "a.tar.gz" with "zip" gives "a.tar.zip", and a null or empty `ext`
    // just removes it.
    for (int i = length - 1; i >= start; --i) {
        if (data[i] == '.') {
            SetLength(i);
            break;
        }
    }
    if (ext == nullptr || *ext == 0) return;
    if (ext[0] != '.') AppendChar('.');
    Append(ext);
}

void CFilePath::AppendComponent(const char* name) {
    if (name == nullptr) return;
    // An empty name still adds the separator, which leaves the path ending in one.
    if (length > 0 && !EndsWithSeparator(*this) && !IsPathSeparator(name[0])) AppendChar(JoinSeparator(*this));
    Append(name);
}

void CFilePath::AppendUrlComponent(const char* name) {
    if (name == nullptr) return;
    if (length > 0 && data[length - 1] != '/') AppendChar('/');
    Append(name);
}

void CFilePath::ToParentFolder() {
    // A trailing separator counts as a level of its own: "/a/b/" becomes "/a/b", and only the next
    // call gives "/a". MakeRelative counts the base in the same way.
    int i = LastSeparator(*this, length);
    if (i > 0) {
        SetLength(i);
        if (length > 0 && data[length - 1] == ':') AppendChar('\\');  // c:\a gives c:\ .
    } else if (i == 0 && data[0] == '/' && length > 1) {
        SetLength(1);  // the parent of /a is the root
    }
}

void CFilePath::MoveToFolder(const char* folder) {
    CFilePath name;
    name.AssignBytes(length - FileNameStart(*this), data + FileNameStart(*this));
    CFilePath joined(folder != nullptr ? folder : "");
    if (joined.length > 0 && !EndsWithSeparator(joined) && !(name.length > 0 && IsPathSeparator(name.data[0])))
        joined.AppendChar(JoinSeparator(joined));
    joined.Append(name);
    CString::operator=(joined);
}

void CFilePath::MakeAbsolute(const char* base) {
    if (IsAbsolutePath(data) || !IsAbsolutePath(base)) return;
    CFilePath copy(base);
    // Each leading "..\" takes one level off the base: "..\b\c.bmp" against "/docs/a" leaves
    // "b\c.bmp" and "/docs", joined as "/docs/b/c.bmp". At a root such as "/" or "c:\" the base
    // stays put, so surplus steps are dropped.
    while (StartsWithParent(*this)) {
        DeleteFirst(3);
        copy.ToParentFolder();
    }
    if (!EndsWithSeparator(copy) && !(length > 0 && IsPathSeparator(data[0]))) copy.AppendChar(JoinSeparator(copy));
    copy.Append(*this);
    CString::operator=(copy);
    NormalizeSeparators();
}

void CFilePath::MakeRelative(const char* base) {
    if (base == nullptr) return;
    int baseLength = static_cast<int>(strlen(base));
    // The common start, ignoring case and the kind of separator.
    int i = 0;
    // `colon` and `separator` describe the common start only; both a shared separator and a shared
    // root are needed before the path may become relative.
    bool colon = false, separator = false;
    while (i < length && i < baseLength) {
        char a = data[i], b = base[i];
        bool same = IsPathSeparator(a) ? IsPathSeparator(b) : LowerAscii(a) == LowerAscii(b);
        if (!same) break;
        if (a == ':') colon = true;
        if (IsPathSeparator(a)) separator = true;
        ++i;
    }
    // Different drives, or nothing in common but a relative start: keep the path.
    if (!separator || !(colon || data[0] == '/')) return;
    // Steps back to the last shared separator, so that "/docs/ab" and "/docs/ac" part after
    // "/docs/" and not inside a name.
    int j = i;
    while (j >= 0 && !(j < length && j < baseLength && IsPathSeparator(data[j]) && IsPathSeparator(base[j]))) --j;
    if (j < 0) return;
    int levels = 0;
    // The separator at j counts too, so the result has at least one "..\". For "/docs/b/c.bmp" and
    // the base "/docs/a", j is 5 and one level gives "..\b/c.bmp"; the rest keeps its own
    // separators.
    for (int k = j; k < baseLength; ++k) {
        if (IsPathSeparator(base[k])) ++levels;
    }
    CFilePath rest;
    rest.AssignBytes(length - j - 1, data + j + 1);
    CString result;
    for (int k = 0; k < levels; ++k) result.Append("..\\");
    result.Append(rest);
    CString::operator=(result);
}

void CFilePath::Abbreviate(CString& out, int n) const {
    if (length <= n) {
        out.Append(*this);
        return;
    }
    int first = -1;
    for (int i = 0; i < length; ++i) {
        if (IsPathSeparator(data[i])) {
            first = i;
            break;
        }
    }
    if (first < 0) {
        out.Append(*this);
        out.Append("...");
        return;
    }
    out.AppendBytes(first + 1, data);
    out.Append("...");
    // `out` is appended to, so text it already held uses up part of n.
    int budget = n - out.length;
    // The first tail that fits is the longest. "/docs/pictures/a.gif" with n = 14 and an empty
    // `out` starts as "/...", leaving 10: the tail of 15 is too long, the one of 6 fits, giving
    // "/.../a.gif". If none fits, the text ends with the dots.
    for (int p = first + 1; p < length; ++p) {
        if (IsPathSeparator(data[p]) && length - p <= budget) {
            out.AppendBytes(length - p, data + p);
            return;
        }
    }
}

void CFilePath::GetUrlHost(CString& out) const {
    int start = Find("://");
    start = start < 0 ? 0 : start + 3;
    int end = FindChar('/', start);
    if (end < 0) end = length;
    out.AssignBytes(end - start, data + start);
}

void CFilePath::GetUrlPath(CString& out) const {
    int slashes = Find("//");
    if (slashes < 0) {
        out = *this;
        return;
    }
    int start = FindChar('/', slashes + 2);
    if (start < 0) {
        out = "/";
        return;
    }
    out.AssignBytes(length - start, data + start);
    if (out.LastChar() != '/' && out.FindChar('.') < 0 && out.FindChar('?') < 0 && out.FindChar('#') < 0)
        out.AppendChar('/');
}

bool CFilePath::ResolveFaceFile() {
    // An absolute path is accepted without checking that the file exists, and this includes
    // prefixed names with a colon.
    if (IsAbsolutePath(data)) return true;
    // The order is the priority: a file in the current face's folder hides one of the same name in
    // the common folder. The object changes only when a file is found.
    const char* folders[2] = {CurrentFaceFolder(), CommonFaceFolder()};
    for (const char* folder : folders) {
        CFilePath candidate(*this);
        candidate.MakeAbsolute(folder);
        if (SysPathExists(candidate.data)) {
            CString::operator=(candidate);
            return true;
        }
    }
    return false;
}

CUrlPath::CUrlPath(const char* text) { AssignUnquoted(text); }

void CUrlPath::NormalizeSeparators() { ToForwardSlashes(); }

const char* FileNameOf(const char* path) {
    static CString shared;
    // Cleared first because GetFileName does not touch its output for an empty path, which would
    // otherwise return the previous call's name.
    shared = "";
    CFilePath(path).GetFileName(shared);
    return shared.data;
}

const char* BaseNameOf(const char* path) {
    static CString shared;
    shared = "";
    CFilePath(path).GetBaseName(shared);
    return shared.data;
}

const char* ExtensionOf(const char* path) {
    static CString shared;
    shared = "";
    CFilePath(path).GetExtension(shared);
    return shared.data;
}
