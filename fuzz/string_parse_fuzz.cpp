// libFuzzer target: the String class's parsers and text operations on any bytes: parseObjectData,
// parseLineArray, split with a delimiter and a maximum, and replace ignoring case.
//
// Input layout: byte 0 the delimiter's length (low 3 bits), byte 1 the maximum number of parts (signed),
// byte 2 the search text's length (low 3 bits), byte 3 the replacement's length (low 4 bits), then the
// delimiter, the search text and the replacement, and the rest is the text.
#include <algorithm>

#include "core/text_string.h"
#include "fuzz_common.h"
#include "object/array.h"
#include "object/object.h"
#include "values/runtime/string_methods.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();  // allocator and quiet error output
    if (size < 4) return 0;
    size_t delimiterLength = data[0] & 7;
    int32_t maximum = static_cast<int8_t>(data[1]);
    size_t searchLength = data[2] & 7;
    size_t replacementLength = data[3] & 15;
    size_t at = 4;
    auto take = [&](size_t n, CString& out) {
        n = std::min(n, size - at);
        out.AssignBytes(static_cast<int>(n), reinterpret_cast<const char*>(data + at));
        at += n;
    };
    CString delimiter, search, replacement, text;
    take(delimiterLength, delimiter);
    take(searchLength, search);
    take(replacementLength, replacement);
    take(size - at, text);

    CObject* object = ParseObjectData(text);
    AddReference(object);
    ReleaseReference(object);
    CArray* lines = ParseLineArray(text);
    AddReference(lines);
    ReleaseReference(lines);
    CArray* parts = SplitToArray(text, delimiter.data, maximum);
    AddReference(parts);
    ReleaseReference(parts);
    CString replaced(text);
    replaced.Replace(search.data, replacement.data, true, false);
    ResetErrorCount(false);
    return 0;
}
