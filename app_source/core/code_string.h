// Program code written as text by the exporters (ActionScript 2 and 3, C#, the program's own script):
// a string that indents every line by itself and knows the export mode it writes for, the names of
// export modes and languages, and (in CString) the layout pass over finished code.
#pragma once

#include <cstdint>

#include "core/export_mode.h"
#include "core/text_string.h"

// The line end of generated code, "\r\n": one shared text, so that CCodeString::Append knows it by
// its pointer.
const char* NewLine();



// Flags of CString::FormatCode.
constexpr int kFormatIndent = 1;
constexpr int kFormatBraces = 2;

class CCodeString : public CString {
public:
    int32_t exportMode = 0;   // export-mode bits of the code being written
    int32_t indentation = 0;  // TABs put at the start of each line
    bool atLineStart = false; // the last text appended was the shared newline text

    CCodeString() = default;
    ~CCodeString() override = default;

    using CString::Append;
    // Indents a line's first text; the shared newline text itself (that pointer, NewLine()) starts a line.
    void Append(const char* text) override;
    void AppendInt(int32_t i);
    // name = true|false, with ";" and the newline when terminate is set.
    void AppendBoolAssignment(const char* name, bool value, bool terminate);
    // name = x, in C# with "f" after a number with a decimal point.
    void AppendRealAssignment(const char* name, double x, bool terminate);
    // A declaration in the syntax of the export mode: C# "float name = value", Flash 9
    // "var name:Number = value", Flash 8 "name = value"; the prefix (such as "public") first, except in
    // Flash 8.
    void AppendDeclaration(const char* prefix, const char* name, const char* value, bool terminate);
    void AppendRealDeclaration(const char* prefix, const char* name, double x, bool terminate);
    int ReplaceWithReal(const char* search, double x);
    const char* LanguageName() const;
};

// "as2", "as3", "native" or "" for the export-mode bits.
const char* LanguageName(int32_t mode);
// "Flash 8", "Flash 9", the product's name or "".
const char* GetExportModeName(int32_t mode);
