// File-system paths and web addresses: split into folder, file name, base name and extension,
// join, re-base, and turn absolute paths into relative ones and back.
//
// Both "\" and "/" count as separators. Paths of this system use "/"; paths stored in documents
// keep the "\" form of the format (relative paths are written as "..\b\c.bmp") and come back
// with "/" when made absolute. A leading "/" makes a path absolute, as does any ":" (drive
// letters, URLs and the program's prefixed names such as "image:x.gif").
#pragma once

#include "core/text_string.h"

class CFilePath : public CString {
public:
    CFilePath() = default;
    CFilePath(const char* text) : CString(text) {}         // NOLINT: converts like CString
    CFilePath(const CString& text) : CString(text) {}      // NOLINT
    CFilePath(const CFilePath& other) : CString(other) {}
    CFilePath& operator=(const char* text);
    CFilePath& operator=(const CString& text);
    CFilePath& operator=(const CFilePath& other);

    // Blanks of the file-name part become "_"; the folder part keeps its blanks.
    void ReplaceBlanks() override;
    // Turns every separator into this system's separator "/".
    virtual void NormalizeSeparators();

    void GetFileName(CString& out) const;
    void GetFolder(CString& out) const;
    void GetExtension(CString& out) const;
    void GetBaseName(CString& out) const;
    bool HasExtension(const char* ext) const;
    void AddDefaultExtension(const char* ext);
    void SetExtension(const char* ext);
    void AppendComponent(const char* name);
    void AppendUrlComponent(const char* name);
    void ToParentFolder();
    void MoveToFolder(const char* folder);
    void MakeAbsolute(const char* base);
    void MakeRelative(const char* base);
    void Abbreviate(CString& out, int n) const;
    void GetUrlHost(CString& out) const;
    void GetUrlPath(CString& out) const;
    bool ResolveFaceFile();
};

class CUrlPath : public CFilePath {
public:
    CUrlPath() = default;
    explicit CUrlPath(const char* text);  // without one leading and one trailing quote character
    void NormalizeSeparators() override;
};

bool IsAbsolutePath(const char* text);
bool IsPathSeparator(char c);

// GetFileName, GetBaseName or GetExtension into one shared buffer per function (valid until the
// next call of the same function); an empty path gives an empty text.
const char* FileNameOf(const char* path);
const char* BaseNameOf(const char* path);
const char* ExtensionOf(const char* path);
