/*
 * Turns ABC name records into readable text and into their binary pool entries. GetText resolves
 * the record's indices through the pools given with the call and rebuilds the record's own buffer,
 * so the returned pointer dies with the next call. Write needs no pools: it puts out the kind byte
 * and the bare indices, which must therefore already be final.
 */
#include "script/avm2_names.h"

#include "core/byte_stream.h"
#include "core/string_list.h"
#include "core/vector.h"

namespace {

// The text of a string index; the reserved entry 0 and indices outside the pool read as empty.
const char* StringText(const CAbcNamePools& pools, int32_t index) {
    if (!pools.strings || index <= 0 || index >= pools.strings->Count())
        return "";
    const char* text = pools.strings->GetAt(index);
    return text ? text : "";
}

}  // namespace

const char* CAbcQName::GetText(const CAbcNamePools& pools) {
    text.Empty();
    // Without a usable namespace the package is left out: "Sprite" alone instead of
    // "flash.display.Sprite".
    if (nameSpace != -1 && pools.namespaces && nameSpace >= 0 && nameSpace < pools.namespaces->Count()) {
        const auto* entry = static_cast<const CAbcNamespace*>(pools.namespaces->GetPointer(nameSpace));
        const char* package = entry ? StringText(pools, entry->name) : "";
        if (*package) {
            text += package;
            text += ".";
        }
    }
    text += StringText(pools, name);
    return text.data;
}

void CAbcQName::Write(CByteStream& stream) const {
    stream.WriteByte(static_cast<uint8_t>(kAbcQName));
    stream.WriteU30(nameSpace);
    stream.WriteU30(name);
}

const char* CAbcMultiname::GetText(const CAbcNamePools& pools) {
    text.Empty();
    switch (kind) {
    case kAbcMultiname: break;
    case kAbcMultinameA: text += "@"; break;
    case kAbcMultinameL: text += "[index]"; break;
    default: text += ".???"; break;
    }
    text += StringText(pools, name);
    return text.data;
}

void CAbcMultiname::Write(CByteStream& stream) const {
    stream.WriteByte(static_cast<uint8_t>(kind));
    // MultinameL has no name index in the ABC format.
    if (kind == kAbcMultinameL) {
        stream.WriteU30(namespaceSet);
        return;
    }
    // Multiname, MultinameA and any other kind: the name, then the namespace set.
    stream.WriteU30(name);
    stream.WriteU30(namespaceSet);
}
