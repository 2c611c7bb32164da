// Entries of the multiname pool of an AVM2 ABC block: qualified names (one namespace and one name)
// and multinames (a name looked up in a namespace set; MultinameA for attribute names, MultinameL for
// names taken from the value stack). Each writes its multiname_info entry and builds a text of itself.
#pragma once

#include <cstdint>

#include "core/text_string.h"

class CByteStream;
class CStringList;
struct CVector;

// A record of the ABC writer's namespace pool.
struct CAbcNamespace {
    int32_t kind;  // written as one byte: 0x16 package namespace, 0x18 protected namespace
    int32_t name;  // string pool index of the namespace's name
};

// The writer's pools that the records read for their texts: the string pool (entry i is the text of
// string index i; entry 0 is reserved and has no text) and the namespace pool (CAbcNamespace pointers).
struct CAbcNamePools {
    const CStringList* strings;
    const CVector* namespaces;
};

constexpr int32_t kAbcQName = 0x07;
constexpr int32_t kAbcMultiname = 0x09;
constexpr int32_t kAbcMultinameA = 0x0E;
constexpr int32_t kAbcMultinameL = 0x1B;

class CAbcName {
public:
    CString text;  // the text built by the last GetText

    virtual ~CAbcName() = default;
    // The text form, rebuilt at every call; valid until the next call on this record.
    virtual const char* GetText(const CAbcNamePools& pools) = 0;
    // Appends the record's multiname_info entry.
    virtual void Write(CByteStream& stream) const = 0;
    // 7 for a qualified name, 9 for every multiname whatever its kind.
    virtual int32_t GetRecordKind() const = 0;
};

class CAbcQName : public CAbcName {
public:
    int32_t nameSpace;  // namespace pool index, -1 for none (the pool's reserved entry 0 only)
    int32_t name;       // string pool index

    CAbcQName(int32_t nameSpace, int32_t name) : nameSpace(nameSpace), name(name) {}
    const char* GetText(const CAbcNamePools& pools) override;
    void Write(CByteStream& stream) const override;
    int32_t GetRecordKind() const override { return kAbcQName; }
};

class CAbcMultiname : public CAbcName {
public:
    int32_t kind;          // 9, 14 or 27; its low byte is written
    int32_t namespaceSet;  // namespace-set pool index
    int32_t name;          // string pool index; 0 for kind 27

    CAbcMultiname(int32_t kind, int32_t namespaceSet, int32_t name) : kind(kind), namespaceSet(namespaceSet), name(name) {}
    const char* GetText(const CAbcNamePools& pools) override;
    void Write(CByteStream& stream) const override;
    int32_t GetRecordKind() const override { return kAbcMultiname; }
};
