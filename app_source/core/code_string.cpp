/*
 * Builds program text for the export languages and lays out finished code. The append methods of
 * CCodeString pass their pieces through Append, which puts the tabs before the first text after a
 * newline, while the export-mode bits pick the syntax of a declaration and the number suffix of
 * C#. CString::FormatCode is a chain of passes that each take a string and return a new one. The
 * first reduces CR LF to LF and the last puts the CR back, so the passes between look for LF
 * alone.
 */
#include "core/code_string.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/number_text.h"
#include "core/process.h"
#include "orvo_core_error/orvo_core_error.h"

namespace {

// The text of a real as generated code writes it: the current digits, tiny magnitudes as 0.
std::string RealText(double x) {
    if (x > -1e-9 && x < 1e-9)
        x = 0.0;
    return RealToText(x, RealDigits());
}

bool IsCSharp(int32_t mode) { return (mode & kExportCSharp) != 0; }
bool IsFlash9(int32_t mode) { return (mode & (kExportFlash9Source | kExportFlash9Abc)) != 0; }
bool IsFlash8(int32_t mode) { return (mode & kExportFlash8) != 0; }
bool IsNative(int32_t mode) { return (mode & (kExportPlayer | kExportEditor)) != 0; }

}  // namespace

const char* NewLine() { return "\r\n"; }

// ---- CCodeString ----

void CCodeString::Append(const char* text) {
    if (!text)
        return;
    const char* newline = NewLine();
    // The newline is known by its pointer, not its content: another copy of the same two
    // characters would get tabs in front at a line start and would not begin a new line here.
    if (atLineStart && text != newline) {
        // The base method is called directly, because atLineStart is still true and the override
        // would call itself without end.
        for (int32_t i = 0; i < indentation; i++)
            CString::Append("\t");
        atLineStart = false;
    }
    if (text == newline)
        atLineStart = true;
    CString::Append(text);
}

void CCodeString::AppendInt(int32_t i) {
    Append(IntToText(i));
}

void CCodeString::AppendBoolAssignment(const char* name, bool value, bool terminate) {
    Append(name);
    Append(" = ");
    Append(value ? "true" : "false");
    if (terminate) {
        Append(";");
        Append(NewLine());
    }
}

void CCodeString::AppendRealAssignment(const char* name, double x, bool terminate) {
    std::string value = RealText(x);
    Append(name);
    Append(" = ");
    Append(value.c_str());
    // In C# a literal with a decimal point is a double and does not convert to float by itself, so
    // 0.5 becomes 0.5f; a whole number such as 3 does convert and stays bare.
    if (IsCSharp(exportMode) && value.find('.') != std::string::npos)
        Append("f");
    if (terminate) {
        Append(";");
        Append(NewLine());
    }
}

void CCodeString::AppendDeclaration(const char* prefix, const char* name, const char* value, bool terminate) {
    if (!IsFlash8(exportMode) && prefix && *prefix) {
        Append(prefix);
        Append(" ");
    }
    if (IsCSharp(exportMode)) {
        Append("float ");
        Append(name);
        Append(" = ");
        Append(value);
    } else if (IsFlash9(exportMode)) {
        Append("var ");
        Append(name);
        Append(":Number = ");
        Append(value);
    } else if (IsFlash8(exportMode)) {
        Append(name);
        Append(" = ");
        Append(value);
    }
    if (terminate) {
        Append(";");
        Append(NewLine());
    }
}

void CCodeString::AppendRealDeclaration(const char* prefix, const char* name, double x, bool terminate) {
    std::string value = RealText(x);
    // The suffix has to join the value here, since AppendDeclaration may write the semicolon
    // straight after it.
    if (IsCSharp(exportMode) && value.find('.') != std::string::npos)
        value += 'f';
    AppendDeclaration(prefix, name, value.c_str(), terminate);
}

int CCodeString::ReplaceWithReal(const char* search, double x) {
    std::string value = RealText(x);
    return ReplaceAll(search, value.c_str());
}

const char* CCodeString::LanguageName() const {
    return ::LanguageName(exportMode);
}

// ---- names of modes and languages ----

const char* LanguageName(int32_t mode) {
    if (IsFlash8(mode))
        return "as2";
    if (IsFlash9(mode))
        return "as3";
    if (IsNative(mode))
        return "native";
    return "";
}

const char* GetExportModeName(int32_t mode) {
    if (IsFlash8(mode))
        return "Flash 8";
    if (IsFlash9(mode))
        return "Flash 9";
    if (IsNative(mode))
        return ProductName();
    return "";
}

// ---- CString members for generated code ----

void CString::AppendTokenSpace(int kind, int subkind) {
    if (length == 0)
        return;
    char last = data[length - 1];
    if (last == ' ' || last == '(' || last == ':' || last == '[')
        return;
    if (kind == 52 && (subkind == 1 || subkind == 2))
        return;
    Append(" ");
}

namespace {

bool EndsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool IsLayoutBlank(unsigned char c) { return c >= 1 && c <= 32; }

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// CR LF to LF; a CR as the very last byte is dropped.
std::string JoinLineEnds(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); i++) {
        if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
            continue;
        if (in[i] == '\r' && i + 1 == in.size())
            continue;
        out += in[i];
    }
    return out;
}

// Drops the blanks and control bytes that start the text and every line (LF itself excepted after a LF).
std::string DropLeftMargins(const std::string& in) {
    std::string out;
    size_t i = 0;
    // At the start of the text line feeds go as well, so leading empty lines vanish; the inner
    // loop below stops at a line feed and keeps empty lines.
    while (i < in.size() && IsLayoutBlank(static_cast<unsigned char>(in[i])))
        i++;
    for (; i < in.size(); i++) {
        out += in[i];
        if (in[i] == '\n')
            while (i + 1 < in.size() && in[i + 1] != '\n' && IsLayoutBlank(static_cast<unsigned char>(in[i + 1])))
                i++;
    }
    return out;
}

// No empty line after an opening brace line, none before a closing brace.
std::string DropBlankLinesAtBraces(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); i++) {
        char c = in[i];
        if (c == '\n') {
            // Testing the output instead of the input makes a run collapse: in "{\n\n\nx" both
            // extra line feeds find "{\n" at the end of out, which leaves "{\nx".
            if (EndsWith(out, "{\n"))
                continue;
            if (!out.empty() && out.back() == '\n' && i + 1 < in.size() && in[i + 1] == '}')
                continue;
        }
        out += c;
    }
    return out;
}

// Every brace on a line of its own (a closing brace may be followed by another).
std::string LayOutBraces(const std::string& in) {
    // Neighbours are read from the input, so line feeds added here do not affect the tests. The
    // text "a{b}" becomes a, {, b and } on four lines, the last one ended by a line feed.
    std::string out;
    for (size_t i = 0; i < in.size(); i++) {
        char c = in[i];
        char p = i > 0 ? in[i - 1] : 0;
        char n = i + 1 < in.size() ? in[i + 1] : 0;
        if ((c == '{' || c == '}') && p != '\n')
            out += '\n';
        out += c;
        if (c == '{' && n != '\n')
            out += '\n';
        // A closing brace that follows adds its own line feed in front, so one here would make an
        // empty line between the two.
        if (c == '}' && n != '\n' && n != '}')
            out += '\n';
    }
    return out;
}

// The next byte after position i with a value above 32, or 0.
char NextVisible(const std::string& in, size_t i) {
    for (size_t k = i + 1; k < in.size(); k++)
        if (static_cast<unsigned char>(in[k]) > 32)
            return in[k];
    return 0;
}

// Indents every line by its brace depth, and XML literals by their element depth.
std::string Indent(const std::string& in, const char* indentText) {
    std::string out;
    int depth = 0, xmlDepth = 0, column = 0;
    bool inXml = false;
    const std::string indent = indentText ? indentText : "";
    for (size_t i = 0; i < in.size(); i++) {
        char c = in[i];
        if (c == '\n' && i + 1 < in.size()) {
            out += c;
            while (i + 1 < in.size() && (in[i + 1] == '\t' || in[i + 1] == ' '))
                i++;
            int levels = depth;
            // The depth drops only when the brace itself is read, so its line takes one level less
            // beforehand.
            if (i + 1 < in.size() && in[i + 1] == '}')
                levels--;
            for (int k = 0; k < levels; k++)
                out += indent;
            column = 0;
            continue;
        }
        char n = i + 1 < in.size() ? in[i + 1] : 0;
        if (c == '{')
            depth++;
        else if (c == '}')
            depth--;
        else if (c == '=' && NextVisible(in, i) == '<')
            inXml = true;
        // Elements share depth with the braces. With x = <a>, <b/> and </a> on three lines, <a>
        // raises depth to 1, <b/> takes it to 2 and back to 1, and </a> returns it to 0, so only
        // the middle line is indented.
        if (inXml) {
            if (c == '<' && IsAsciiLetter(static_cast<unsigned char>(n))) {
                depth++;
                xmlDepth++;
            } else if (c == '/' && n == '>') {
                depth--;
                xmlDepth--;
            } else if (c == '<' && n == '/') {
                depth--;
                xmlDepth--;
                if (xmlDepth <= 0)
                    inXml = false;
                // The line's indentation was written before this closing tag was seen, so one
                // level is taken back, but only if the tag comes first on its line.
                if (column == 0 && !indent.empty() && EndsWith(out, indent.c_str()))
                    out.erase(out.size() - indent.size());
            }
        }
        out += c;
        column++;
    }
    return out;
}

std::string SplitLineEnds(const std::string& in) {
    std::string out;
    for (char c : in) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

// The order matters: margins go first so that a line holding only blanks counts as empty at the
// braces, and braces get their own lines before Indent sets the margin of each line. With flags 0
// the line ends and the empty lines at braces are still treated.
void CString::FormatCode(int flags, const char* indentText) {
    std::string text(data, length);
    text = JoinLineEnds(text);
    if (flags & kFormatIndent)
        text = DropLeftMargins(text);
    text = DropBlankLinesAtBraces(text);
    if (flags & kFormatBraces)
        text = LayOutBraces(text);
    if (flags & kFormatIndent)
        text = Indent(text, indentText);
    text = SplitLineEnds(text);
    AssignBytes(static_cast<int>(text.size()), text.data());
}
