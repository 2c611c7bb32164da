// The String class's own script methods (text, file paths, files, the clipboard and simple data made
// of lines), and the parsers behind parseObjectData, parseLineArray and split.
#pragma once

#include <cstdint>

#include "object/object_forward.h"

class CString;

// Registers the String rows on the prototype (the class descriptor calls it).
void RegisterStringMethods(CUnit* prototype);

// Lines of "name: value" as a plain object whose String properties are named after the identifier
// made of each name; lines without ":" are skipped. The object has count 0.
CObject* ParseObjectData(const CString& text);
// The trimmed non-blank lines as an Array of Strings. The array has count 0.
CArray* ParseLineArray(const CString& text);
// The parts of the text between occurrences of the delimiter as an Array of Strings; with a maximum
// other than -1 at most that many parts, the last holding the rest of the text. The array has count 0.
CArray* SplitToArray(const CString& text, const char* delimiter, int32_t maximum);

// The longest text setLength makes; longer ones are reported and change nothing.
constexpr int32_t kMaxStringLength = 100000000;
