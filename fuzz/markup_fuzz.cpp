// libFuzzer target: the page language's markup pieces on any bytes: the tag scanner and the tag reader
// walking the whole text, the attribute lookup of texts, the colour parser and the entity tables.
//
// Input layout: byte 0 the length of the name the scanner and the lookup look for (low 3 bits), then
// that name, and the rest is the text.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/markup.h"
#include "core/string_list.h"
#include "core/text_string.h"
#include "fuzz_common.h"
#include "page/html_color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();
    if (size < 1) return 0;
    size_t nameLength = std::min<size_t>(data[0] & 7, size - 1);
    std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
    std::string text(reinterpret_cast<const char*>(data + 1 + nameLength), size - 1 - nameLength);
    // Texts end at their first zero byte.
    name.resize(strlen(name.c_str()));

    // Every tag of the text, in order, as the page engine reads it.
    const char* cursor = text.c_str();
    while (*cursor != 0) {
        const char* before = cursor;
        if (FindTag(cursor, "") < 0) break;
        CString tagName;
        CStringList names, values;
        bool selfClosing = false;
        if (!ReadTag(cursor, tagName, names, values, &selfClosing)) break;
        if (cursor == before) ++cursor;  // the reader always moves on; never loop on one place
    }
    // The tags of one name.
    cursor = text.c_str();
    while (FindTag(cursor, name.c_str()) >= 0) ++cursor;

    CString whole(text.c_str());
    CString found;
    whole.GetTagAttribute(name.c_str(), "id", found);
    whole.GetTagAttribute("a", name.c_str(), found);

    ParseHTMLColor(text.c_str());
    ParseHTMLColor(name.c_str());
    const int length = static_cast<int>(strlen(text.c_str()));
    for (int n = 0; n <= std::min(length, 12); ++n) {
        int index = FindEntity(text.c_str(), n);
        if (index >= 0) {
            EntityName(index);
            EntityByte(index);
        }
        int picture = FindPictureEntity(text.c_str(), n);
        if (picture >= 0) PictureEntityResourceId(picture);
    }
    return 0;
}
