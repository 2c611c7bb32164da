/*
 * Turns values, methods and classes into one ABC block: values become indexes into pools that hold
 * each value once, while methods, classes and the script are encoded straight away as byte blocks
 * that refer to those indexes. Init must run first, because it fills the reserved entry of every
 * pool. Members gather in the pending lists until AddClass encodes them, and globals gather
 * through AddGlobal until BuildScript encodes them. BuildScript comes after the last class and
 * global and still adds names to the pools. Write comes last, since it emits the pools ahead of
 * the blocks that refer to them.
 */
#include "codegen/abc_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/as3_catalogue.h"
#include "script/avm2_names.h"
#include "script/compiled_units.h"
#include "swf/swf_record.h"
#include "values/collection_unit.h"
#include "values/value_units.h"

namespace {

// The variable-length encoding of a 32-bit pattern (signed values as their two's complement).
void WriteVarU32(CByteStream& out, uint32_t v) {
    // Seven bits go out per byte, lowest first: 300 (0x12C) becomes AC 02. Zero still writes one
    // byte, and a negative value has its top bits set and so takes all five.
    for (int i = 0; i < 5; ++i) {
        uint8_t b = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
        // The high bit tells the reader that another byte follows, so it is decided after the
        // shift, when the remaining bits are known.
        if (v != 0) b |= 0x80;
        out.WriteByte(b);
        if (v == 0) break;
    }
}

void WriteU30(CByteStream& out, int32_t v) { WriteVarU32(out, static_cast<uint32_t>(v)); }

CAbcNamespace* NamespaceAt(const CVector& pool, int32_t i) {
    return static_cast<CAbcNamespace*>(pool.GetPointer(i));
}

CVector* SetAt(const CVector& pool, int32_t i) { return static_cast<CVector*>(pool.GetPointer(i)); }

CAbcName* NameAt(const CVector& pool, int32_t i) { return static_cast<CAbcName*>(pool.GetPointer(i)); }

// The code bytes of a block list entry appended to a stream.
void WriteBlocks(CByteStream& out, const CBlockList& list) {
    for (int32_t i = 0; i < list.Count(); ++i)
        out.WriteBytes(list.Block(i), list.Length(i));
}

// A pool's count: 0 while it holds only its reserved entry.
void WritePoolCount(CByteStream& out, int32_t count) { WriteU30(out, count > 1 ? count : 0); }

// The hashes of the pools' lookups.
uint32_t HashKey(uint64_t key) {
    key *= 0x9E3779B97F4A7C15ull;
    // A product's low bits depend only on the key's low bits, and the table mask keeps only low
    // bits. Folding the upper half in lets the upper part of a PairKey affect the slot as well.
    return static_cast<uint32_t>(key >> 32) ^ static_cast<uint32_t>(key);
}

uint64_t PairKey(int32_t a, int32_t b) {
    // Both halves pass through uint32_t so that a negative b is not sign-extended over a: the pair
    // (1, -1) gives 0x00000001FFFFFFFF.
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

uint32_t HashText(const char* text) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        h = (h ^ *p) * 16777619u;
    // An empty text skips the loop and hashes to the start value, so it differs from the fixed
    // hash HashListed gives a null name.
    return h;
}

// Pool names are short and a matching hash nearly always means the same text: compared in line.
bool SameText(const char* a, const char* b) {
    while (*a == *b && *a != 0) {
        ++a;
        ++b;
    }
    // The loop stops at the first difference or at a shared terminator, so comparing the two
    // current characters settles both cases, including one text being a prefix of the other.
    return *a == *b;
}

// A name list's items by their text (a null item included), for the lists the writer only appends to.
uint32_t HashListed(const char* name) { return name != nullptr ? HashText(name) : 0x9E3779B9u; }

// The index stores list positions plus one, because 0 marks a free slot. Position 0 is therefore
// stored as 1, and a miss, which Find answers with 0, comes out as -1.
int32_t FindListed(const CAbcPoolIndex& index, const CStringList& list, const char* name) {
    return index.Find(HashListed(name), [&](int32_t i) {
        const char* item = list.GetAt(i - 1);
        return item == nullptr || name == nullptr ? item == name : SameText(item, name);
    }) - 1;
}

void AddListed(CAbcPoolIndex& index, CStringList& list, const char* name) {
    // Nothing is checked for duplicates here. AddGlobal looks the name up first, so that a global
    // keeps one position and one slot.
    index.Add(HashListed(name), list.Add(name) + 1);
}

// These three spellings all mean an untyped value, which AddMethodBody writes as multiname index 0
// instead of adding a name to the pool.
bool IsAnyType(const char* type) { return type == nullptr || *type == 0 || strcmp(type, "*") == 0; }

}  // namespace

void CAbcPoolIndex::Add(uint32_t hash, int32_t index) {
    // With 64 slots the 49th entry triggers growth, as 49 * 4 = 196 exceeds 64 * 3 = 192. The
    // table thus always keeps a free slot, which is what ends the probing in Find for an absent
    // value. An empty table also passes this test and gets its first slots.
    if ((count_ + 1) * 4 > slots_.size() * 3) {
        std::vector<Slot> old;
        old.swap(slots_);
        // The size starts at 64 and doubles, so it stays a power of two and size - 1 works as the
        // mask.
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{0, 0});
        mask_ = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.index == 0) continue;
            // A wider mask changes where an entry belongs, so each one is placed anew. The stored
            // hash is enough for that, and the pool values are not read again.
            size_t i = slot.hash & mask_;
            while (slots_[i].index != 0) i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }
    // Add probes from the same start and in the same direction as Find. Entries are never removed,
    // so a free slot proves that a value is absent.
    size_t i = hash & mask_;
    while (slots_[i].index != 0) i = (i + 1) & mask_;
    slots_[i] = Slot{hash, index};
    ++count_;
}

CAbcWriter::~CAbcWriter() {
    // These three pools hold raw pointers to objects this writer allocated, reserved entries
    // included, so nobody else may delete them.
    for (int32_t i = 0; i < namespaces.Count(); ++i)
        delete NamespaceAt(namespaces, i);
    for (int32_t i = 0; i < namespaceSets.Count(); ++i)
        delete SetAt(namespaceSets, i);
    for (int32_t i = 0; i < multinames.Count(); ++i)
        delete NameAt(multinames, i);
}

void CAbcWriter::Init() {
    // The reserved entries are pushed directly and never enter a lookup. Without them the first
    // real value would land at index 0, stay out of its lookup and be skipped by Write, which
    // starts at 1.
    intPool.PushInt(0);
    uintPool.PushInt(0);
    doublePool.PushDouble(0.0);
    stringPool.Add("");  // the reserved null entry; lookups never answer it
    namespaces.PushPointer(new CAbcNamespace{0, 0});
    namespaceSets.PushPointer(new CVector);
    multinames.PushPointer(new CAbcQName(-1, 0));
    // This is a real entry separate from the reserved one, so that the package namespace below can
    // name the empty string by a nonzero index.
    emptyString_ = StringIndex("");
    int32_t package = NamespaceIndex(emptyString_, kAbcPackageNamespace);
    AddToNamespaceSet(1, package);
}

int32_t CAbcWriter::StringIndex(const char* text) {
    // A null text shares the entry of the empty string.
    if (text == nullptr) text = "";
    uint32_t hash = HashText(text);
    int32_t found = stringLookup_.Find(hash, [&](int32_t i) { return SameText(stringPool.GetAt(i), text); });
    if (found > 0) return found;
    int32_t index = stringPool.Add(text);
    // Index 0 must not enter the lookup, where it would look like a free slot. The other pool
    // methods keep the same guard.
    if (index > 0) stringLookup_.Add(hash, index);
    return index;
}

// Asking for 0 does not answer the reserved entry: the first request appends a second 0 and later
// requests find that one. The uint and double pools behave the same way.
int32_t CAbcWriter::IntIndex(int32_t value) {
    uint32_t hash = HashKey(static_cast<uint32_t>(value));
    int32_t found = intLookup_.Find(hash, [&](int32_t i) { return intPool.GetInt(i) == value; });
    if (found > 0) return found;
    int32_t index = intPool.PushInt(value);
    if (index > 0) intLookup_.Add(hash, index);
    return index;
}

int32_t CAbcWriter::UintIndex(uint32_t value) {
    uint32_t hash = HashKey(value);
    int32_t found =
        uintLookup_.Find(hash, [&](int32_t i) { return static_cast<uint32_t>(uintPool.GetInt(i)) == value; });
    if (found > 0) return found;
    int32_t index = uintPool.PushInt(static_cast<int32_t>(value));
    if (index > 0) uintLookup_.Add(hash, index);
    return index;
}

int32_t CAbcWriter::DoubleIndex(double value) {
    // By bit pattern: keeps -0 and each NaN pattern apart.
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    uint32_t hash = HashKey(bits);
    int32_t found = doubleLookup_.Find(hash, [&](int32_t i) {
        double d = doublePool.GetDouble(i);
        // Comparing with == would never match a NaN to its own entry, so each use of it would
        // append another one.
        return memcmp(&d, &value, sizeof d) == 0;
    });
    if (found > 0) return found;
    int32_t index = doublePool.PushDouble(value);
    if (index > 0) doubleLookup_.Add(hash, index);
    return index;
}

int32_t CAbcWriter::NamespaceIndex(int32_t stringIndex, int32_t kind) {
    uint32_t hash = HashKey(PairKey(stringIndex, kind));
    int32_t found = namespaceLookup_.Find(hash, [&](int32_t i) {
        const CAbcNamespace* ns = NamespaceAt(namespaces, i);
        return ns->name == stringIndex && ns->kind == kind;
    });
    if (found > 0) return found;
    int32_t index = namespaces.PushPointer(new CAbcNamespace{kind, stringIndex});
    if (index > 0) namespaceLookup_.Add(hash, index);
    return index;
}

void CAbcWriter::AddToNamespaceSet(int32_t setIndex, int32_t namespaceIndex) {
    // Sets up to the wanted index are created empty. Init relies on this to make set 1 while only
    // the reserved set 0 exists.
    while (namespaceSets.Count() <= setIndex)
        namespaceSets.PushPointer(new CVector);
    CVector* set = SetAt(namespaceSets, setIndex);
    for (int32_t i = 0; i < set->Count(); ++i)
        if (set->GetInt(i) == namespaceIndex) return;
    set->PushInt(namespaceIndex);
}

int32_t CAbcWriter::FindOrAddMultiname(int32_t kind, int32_t setIndex, int32_t nameIndex) {
    // The kind is mixed into bits that the name index also uses, which can only cause extra hash
    // matches. The comparison below checks all three fields, so it alone decides equality.
    uint32_t hash = HashKey(PairKey(nameIndex, setIndex) ^ (static_cast<uint64_t>(kind & 0xFF) << 56));
    int32_t found = multinameLookup_.Find(hash, [&](int32_t i) {
        // QNames and multinames share one pool but have separate lookups. The downcast depends on
        // multinameLookup_ receiving indexes of CAbcMultiname entries only, as qnameLookup_ does
        // for CAbcQName.
        const auto* m = static_cast<const CAbcMultiname*>(NameAt(multinames, i));
        return m->kind == kind && m->namespaceSet == setIndex && m->name == nameIndex;
    });
    if (found > 0) return found;
    int32_t index = multinames.PushPointer(new CAbcMultiname(kind, setIndex, nameIndex));
    if (index > 0) multinameLookup_.Add(hash, index);
    return index;
}

// The caller must know that this namespace and name pair is new. AddMultiname has searched
// qnameLookup_, and GetMultiname has found no QName of that name at all.
int32_t CAbcWriter::AddQName(int32_t nameSpace, int32_t nameIndex, uint32_t hash) {
    int32_t index = multinames.PushPointer(new CAbcQName(nameSpace, nameIndex));
    if (index <= 0) return index;
    qnameLookup_.Add(hash, index);
    if (nameIndex >= 0) {
        if (firstQName_.size() <= static_cast<size_t>(nameIndex)) firstQName_.resize(nameIndex + 1, 0);
        // Only the first QName of a name is remembered. After
        // AddMultiname("flash.display.Sprite"), PublicName("Sprite") answers that same entry, so
        // the order of registration decides what a short name means.
        if (firstQName_[nameIndex] == 0) firstQName_[nameIndex] = index;
    }
    return index;
}

int32_t CAbcWriter::AddMultiname(const char* path) {
    if (path == nullptr) path = "";
    // The last dot separates package from name: "flash.display.Sprite" gives "flash.display" and
    // "Sprite". A path without a dot is a name in the package with the empty name.
    const char* dot = strrchr(path, '.');
    std::string package = dot ? std::string(path, static_cast<size_t>(dot - path)) : std::string();
    int32_t packageIndex = StringIndex(package.c_str());
    int32_t nameIndex = StringIndex(dot ? dot + 1 : path);
    int32_t ns = NamespaceIndex(packageIndex, kAbcPackageNamespace);
    uint32_t hash = HashKey(PairKey(nameIndex, ns));
    int32_t found = qnameLookup_.Find(hash, [&](int32_t i) {
        const auto* q = static_cast<const CAbcQName*>(NameAt(multinames, i));
        return q->nameSpace == ns && q->name == nameIndex;
    });
    return found > 0 ? found : AddQName(ns, nameIndex, hash);
}

void CAbcWriter::AddMultinames(const CStringList& paths) {
    for (int32_t i = 0; i < paths.Count(); ++i)
        AddMultiname(paths.GetAt(i));
}

// The namespace kind matters only when the name has no QName yet. Otherwise the first one is
// answered, even if it has another kind or a package name.
int32_t CAbcWriter::GetMultiname(const char* name, int32_t namespaceKind) {
    int32_t empty = emptyString_ > 0 ? emptyString_ : StringIndex("");
    int32_t nameIndex = StringIndex(name);
    if (nameIndex >= 0 && static_cast<size_t>(nameIndex) < firstQName_.size() && firstQName_[nameIndex] > 0)
        return firstQName_[nameIndex];
    int32_t ns = NamespaceIndex(empty, namespaceKind);
    return AddQName(ns, nameIndex, HashKey(PairKey(nameIndex, ns)));
}

int32_t CAbcWriter::FindGlobal(const char* name) const { return FindListed(globalLookup_, globalNames, name); }

int32_t CAbcWriter::FindClass(const char* name) const { return FindListed(classLookup_, classNames, name); }

int32_t CAbcWriter::AddGlobal(const char* name, int32_t kind) {
    int32_t i = FindGlobal(name);
    if (i >= 0) {
        // Registering a name again with the same kind is normal and just answers its slot. On a
        // clash the first kind stays in force and the existing slot is still answered, so the
        // caller can carry on.
        if (globalKinds.GetInt(i) != kind && !failed) {
            // A script's name clashing with a class is the user's to fix: reported once, and the export
            // that owns this writer writes no file.
            char* text = MessageBuffer();
            snprintf(text, kMessageBufferSize, "'%s' is both a class and a variable in the Flash 9 export", name);
            ReportError(text);
            failed = true;
        }
        return globalSlots.GetInt(i);
    }
    AddListed(globalLookup_, globalNames, name);
    globalKinds.PushInt(kind);
    // The count is read after the append, so the first global gets slot 1.
    int32_t slot = globalNames.Count();
    globalSlots.PushInt(slot);
    return slot;
}

int32_t CAbcWriter::GetGlobalSlot(const char* name) {
    int32_t i = FindGlobal(name);
    // The name must have gone through AddGlobal before its slot is asked for.
    if (i < 0) InternalError();
    return globalSlots.GetInt(i);
}

void CAbcWriter::AddPendingSlot(const char* name, const char* typeName, int32_t flags) {
    pendingSlotNames.Add(name);
    // A missing type is kept as an empty string, which WriteTraits turns into type index 0. One
    // entry goes into each of the three slot lists, as they are read by a common position.
    pendingSlotTypeNames.Add(typeName ? typeName : "");
    pendingSlotFlags.PushInt(flags);
}

void CAbcWriter::AddPendingMethod(const char* name, int32_t methodIndex, int32_t kind, int32_t flags) {
    pendingMethodNames.Add(name);
    pendingMethodIndexes.PushInt(methodIndex);
    pendingMethodKinds.PushInt(kind);
    pendingMethodFlags.PushInt(flags);
}

// The slot lists and the method lists are each read by position, so they have to be emptied
// together. AddClass does not do this, and its caller must clear them before the members of
// another class are gathered.
void CAbcWriter::ClearPendingTraits() {
    pendingSlotNames.Clear();
    pendingSlotTypeNames.Clear();
    pendingSlotFlags.Empty();
    pendingMethodNames.Clear();
    pendingMethodIndexes.Empty();
    pendingMethodKinds.Empty();
    pendingMethodFlags.Empty();
}

int32_t CAbcWriter::GetClassScopeDepth(const char* className) {
    CStringList chain;
    ResolveAs3ClassChain(*this, chain, className);
    // The chain includes the class itself but not Object, so a class with two listed ancestors
    // gives 3 + 4 = 7.
    return chain.Count() + 4;
}

// The constant-pool index and kind byte of an optional parameter's default value.
int32_t CAbcWriter::DefaultValueIndex(CUnit* value, uint8_t& kind) {
    int32_t type = value ? value->GetTypeId() : kTypeNull;
    // Null, undefined and the booleans need no pool entry: the kind byte alone carries the value,
    // and the index field repeats it so that it is not zero.
    if (type == kTypeNull || type == kTypeUndefined) {
        kind = 0x0C;
        return 0x0C;
    }
    if (type == kTypeString) {
        kind = 0x01;
        return StringIndex(static_cast<CStringUnit*>(value)->text.data);
    }
    if (type == kTypeBoolean) {
        bool b = static_cast<CBooleanUnit*>(value)->value != 0;
        kind = b ? 0x0B : 0x0A;
        return kind;
    }
    if (type == kTypeInteger) {
        kind = 0x03;
        return IntIndex(static_cast<CIntegerUnit*>(value)->value);
    }
    if (type == kTypeUnsigned) {
        kind = 0x04;
        return UintIndex(static_cast<CUnsignedUnit*>(value)->value);
    }
    double x = value->AsNumber(nullptr);
    // A whole number goes to the int pool, so 5.0 is stored as int 5 and 2.5 as a double. The
    // bounds lie inside the int32_t range, which keeps the cast defined.
    if (std::isfinite(x) && x == std::floor(x) && x >= -1000000000.0 && x <= 1000000000.0) {
        kind = 0x03;
        return IntIndex(static_cast<int32_t>(x));
    }
    kind = 0x06;
    return DoubleIndex(x);
}

int32_t CAbcWriter::AddMethodBody(CFunctionUnit* function, const CByteStream& code, int32_t initialScopeDepth,
                                  int32_t maxStack, int32_t localCount, int32_t scopeDepthUsed) {
    CByteStream info;
    int32_t parameterCount = function ? function->parameterNames.Count() : 0;
    // The fields follow the order of a method_info: parameter count, return type, parameter types,
    // name, flags, then the optional values if the flags announce them.
    WriteU30(info, parameterCount);
    const char* returnType = function ? function->returnType.data : nullptr;
    WriteU30(info, IsAnyType(returnType) ? 0 : PublicName(returnType));
    for (int32_t i = 0; i < parameterCount; ++i) {
        // The type list may be shorter than the name list, and a parameter beyond its end counts
        // as untyped.
        const char* type = i < function->parameterTypes.Count() ? function->parameterTypes.GetAt(i) : nullptr;
        WriteU30(info, IsAnyType(type) ? 0 : PublicName(type));
    }
    WriteU30(info, 0);
    int32_t optionalCount = function ? function->defaultValues.Count() : 0;
    bool rest = function && function->restName.length > 0;
    // Bit 0x08 announces the optional values written below and bit 0x04 a rest parameter. The
    // first must match optionalCount, or a reader would take the following bytes for something
    // else.
    info.WriteByte(static_cast<uint8_t>((optionalCount > 0 ? 0x08 : 0) | (rest ? 0x04 : 0)));
    if (optionalCount > 0) {
        WriteU30(info, optionalCount);
        for (int32_t i = 0; i < optionalCount; ++i) {
            uint8_t kind = 0;
            // DefaultValueIndex fills kind as it computes the index, so the kind byte can only be
            // written after this call, which is also the order the format wants.
            WriteU30(info, DefaultValueIndex(function->defaultValues.At(i), kind));
            info.WriteByte(kind);
        }
    }
    // The index is taken before the append and is the first field of the body, which ties the body
    // to its method_info.
    int32_t index = methods.Count();
    methods.AddCopy(info.data, info.length);

    CByteStream body;
    WriteU30(body, index);
    WriteU30(body, maxStack);
    WriteU30(body, localCount);
    WriteU30(body, initialScopeDepth);
    // The format stores the absolute maximum depth while callers pass the depth used on top of the
    // start: 9 and 1 are written as 9 and 10.
    WriteU30(body, initialScopeDepth + scopeDepthUsed);
    WriteU30(body, code.length);
    body.WriteBytes(code.data, code.length);
    // The two zeros are the exception count and the trait count of the body.
    WriteU30(body, 0);
    WriteU30(body, 0);
    methodBodies.AddCopy(body.data, body.length);
    return index;
}

// The pending traits of one side of a class: slots first, then methods; static members (flag 8) are
// class traits, every other member an instance trait.
void CAbcWriter::WriteTraits(CByteStream& out, bool classTraits) {
    // The traits are gathered apart because their count has to precede them and is known only
    // after filtering by side.
    CByteStream traits;
    int32_t count = 0;
    for (int32_t i = 0; i < pendingSlotNames.Count(); ++i) {
        if (((pendingSlotFlags.GetInt(i) & kAbcStaticMember) != 0) != classTraits) continue;
        ++count;
        WriteU30(traits, PublicName(pendingSlotNames.GetAt(i)));
        traits.WriteByte(0);
        // Static slots are numbered from 1 in list order, which works because slots are counted
        // before methods. For instance slots, 0 leaves the numbering to the virtual machine.
        WriteU30(traits, classTraits ? count : 0);
        const char* type = pendingSlotTypeNames.GetAt(i);
        WriteU30(traits, (type == nullptr || *type == 0) ? 0 : PublicName(type));
        // Value index 0 means no initial value, and in that case the format has no kind byte after
        // it.
        WriteU30(traits, 0);
    }
    for (int32_t i = 0; i < pendingMethodNames.Count(); ++i) {
        if (((pendingMethodFlags.GetInt(i) & kAbcStaticMember) != 0) != classTraits) continue;
        ++count;
        WriteU30(traits, PublicName(pendingMethodNames.GetAt(i)));
        traits.WriteByte(static_cast<uint8_t>(pendingMethodKinds.GetInt(i)));
        WriteU30(traits, 0);
        WriteU30(traits, pendingMethodIndexes.GetInt(i));
    }
    WriteU30(out, count);
    out.WriteStream(traits);
}

int32_t CAbcWriter::AddClass(const char* name, const char* superName, int32_t instanceInit, int32_t classInit,
                             bool documentClass) {
    // The instances, classes, classNames and superClassNames lists each gain one entry per call,
    // so this one index is valid in all of them. The class's global is not registered here: that
    // takes a separate AddGlobal call.
    int32_t index = classes.Count();
    int32_t nameIndex = PublicName(name);
    int32_t superIndex = PublicName(superName);
    AddListed(classLookup_, classNames, name);
    superClassNames.Add(superName);
    // The document class is bound to character id 0, which stands for the main timeline in a
    // SymbolClass tag.
    if (documentClass) {
        symbolNames.Add(name);
        symbolIds.PushInt(0);
    }
    // The name sets the protected namespace: class "Ball" gets "VORP:Ball", while a document class
    // uses its bare name.
    std::string protectedName = documentClass ? std::string(name) : std::string("VORP:") + name;
    int32_t protectedNs = NamespaceIndex(StringIndex(protectedName.c_str()), kAbcProtectedNamespace);

    CByteStream instance;
    WriteU30(instance, nameIndex);
    WriteU30(instance, superIndex);
    // The flags mark the class as sealed and as having a protected namespace. The second flag is
    // why the namespace index comes next, and the zero after it is the interface count.
    instance.WriteByte(0x09);
    WriteU30(instance, protectedNs);
    WriteU30(instance, 0);
    WriteU30(instance, instanceInit);
    // Both calls read the same pending lists: this one takes the instance members, and the one
    // below takes the static members.
    WriteTraits(instance, false);
    instances.AddCopy(instance.data, instance.length);

    CByteStream info;
    WriteU30(info, classInit);
    WriteTraits(info, true);
    classes.AddCopy(info.data, info.length);
    return index;
}

void CAbcWriter::AddDefaultClass(const char* name, const char* superName, int32_t characterId) {
    if (name == nullptr || *name == 0) return;
    // The same name with the same character is accepted and adds nothing, so repeated requests do
    // not duplicate the class. One name for two characters is an internal error.
    int32_t known = symbolNames.Find(name);
    if (known >= 0) {
        if (symbolIds.GetInt(known) != characterId) InternalError();
        return;
    }
    AddGlobal(name, kAbcTraitClass);
    symbolNames.Add(name);
    symbolIds.PushInt(characterId);
    static const uint8_t kInstanceInit[] = {0xD0, 0x30, 0xD0, 0x49, 0x00, 0x47};
    static const uint8_t kClassInit[] = {0xD0, 0x30, 0x47};
    CByteStream code;
    code.WriteBytes(kInstanceInit, sizeof kInstanceInit);
    // The constructor starts at scope depth 9 and uses one more, giving a maximum of 10. The class
    // initialiser below starts at 8 and reaches 9.
    int32_t instanceInit = AddMethodBody(nullptr, code, 9, 2, 1, 1);
    CByteStream classCode;
    classCode.WriteBytes(kClassInit, sizeof kClassInit);
    int32_t classInit = AddMethodBody(nullptr, classCode, 8, 1, 1, 1);
    // Default classes have no members of their own: the pending traits of a class being compiled
    // must not leak into them.
    CAbcWriter saved;
    // The second writer serves only as a holder for the seven lists. It is never initialised, so
    // its pools are empty and its destructor has nothing to delete.
    pendingSlotNames.AppendTo(saved.pendingSlotNames);
    pendingSlotTypeNames.AppendTo(saved.pendingSlotTypeNames);
    pendingSlotFlags.AppendTo(saved.pendingSlotFlags);
    pendingMethodNames.AppendTo(saved.pendingMethodNames);
    pendingMethodIndexes.AppendTo(saved.pendingMethodIndexes);
    pendingMethodKinds.AppendTo(saved.pendingMethodKinds);
    pendingMethodFlags.AppendTo(saved.pendingMethodFlags);
    ClearPendingTraits();
    AddClass(name, superName, instanceInit, classInit, false);
    // AddClass leaves the cleared lists empty, so appending the saved entries restores the exact
    // contents and order.
    saved.pendingSlotNames.AppendTo(pendingSlotNames);
    saved.pendingSlotTypeNames.AppendTo(pendingSlotTypeNames);
    saved.pendingSlotFlags.AppendTo(pendingSlotFlags);
    saved.pendingMethodNames.AppendTo(pendingMethodNames);
    saved.pendingMethodIndexes.AppendTo(pendingMethodIndexes);
    saved.pendingMethodKinds.AppendTo(pendingMethodKinds);
    saved.pendingMethodFlags.AppendTo(pendingMethodFlags);
}

// Creates class i in the script initialiser: its base classes' objects as scopes (Object outermost),
// the base class object, newclass, and the new class stored in its global slot.
void CAbcWriter::WriteClassCreation(CByteStream& code, int32_t classIndex, int32_t& maxStack,
                                    int32_t& maxScope) {
    const char* superName = superClassNames.GetAt(classIndex);
    CStringList chain;
    bool own = ResolveAs3ClassChain(*this, chain, superName);
    // Adding Object last makes it the outermost scope in the backward loop below. It also keeps
    // the chain from being empty when there is no base name, so its entry 0 can be read.
    chain.Add("Object");
    // This object stays at the bottom of the operand stack until initproperty takes it as the
    // target for the new class.
    code.WriteByte(0x65);  // getscopeobject 0
    WriteU30(code, 0);
    for (int32_t i = chain.Count() - 1; i >= 0; --i) {
        code.WriteByte(0x60);  // getlex
        // Own ancestors are read from the script here, so they must have been created already: a
        // base class needs a lower class index than the classes derived from it.
        WriteU30(code, AddMultiname(chain.GetAt(i)));
        code.WriteByte(0x30);  // pushscope
    }
    if (own) {
        code.WriteByte(0x64);  // getglobalscope
        code.WriteByte(0x6C);  // getslot
        // An own base class is read through its global slot, so it must have been registered with
        // AddGlobal.
        WriteU30(code, GetGlobalSlot(superName));
    } else {
        code.WriteByte(0x60);
        WriteU30(code, AddMultiname(chain.GetAt(0)));
    }
    code.WriteByte(0x58);  // newclass
    WriteU30(code, classIndex);
    // One pop for each push returns the scope stack to the script's own scope, where the next
    // class starts.
    for (int32_t i = 0; i < chain.Count(); ++i)
        code.WriteByte(0x1D);  // popscope
    code.WriteByte(0x68);      // initproperty
    WriteU30(code, PublicName(classNames.GetAt(classIndex)));
    // The global scope object and the base class object on the stack; the script's own scope, the
    // global object and the chain on the scope stack.
    if (maxStack < 2) maxStack = 2;
    // BuildScript starts at 9, so a chain of eight names, Object included, still fits, while nine
    // names raise the maximum to 10.
    if (maxScope < 1 + chain.Count()) maxScope = 1 + chain.Count();
}

void CAbcWriter::BuildScript(const CAbcScriptPrologue* prologue) {
    CByteStream code;
    code.WriteByte(0xD0);  // getlocal_0
    code.WriteByte(0x30);  // pushscope
    // These are lower bounds, raised when a class chain or the prologue needs more.
    int32_t maxStack = 4;
    int32_t maxScope = 9;
    int32_t locals = 4;
    // Classes are created in index order, all before the prologue, so the prologue's code can use
    // any of them.
    for (int32_t i = 0; i < classNames.Count(); ++i)
        WriteClassCreation(code, i, maxStack, maxScope);
    if (prologue && prologue->code) {
        code.WriteStream(*prologue->code);
        if (prologue->maxStack > maxStack) maxStack = prologue->maxStack;
        if (prologue->localCount > locals) locals = prologue->localCount;
        if (prologue->scopeDepth > maxScope) maxScope = prologue->scopeDepth;
    }
    code.WriteByte(0x47);  // returnvoid
    // The script starts at depth 1 and AddMethodBody adds that back, so a maximum of 9 is passed
    // as 8 and written as 9.
    int32_t method = AddMethodBody(nullptr, code, 1, maxStack, locals, maxScope - 1);

    CByteStream info;
    WriteU30(info, method);
    WriteU30(info, globalNames.Count());
    for (int32_t i = 0; i < globalNames.Count(); ++i) {
        const char* name = globalNames.GetAt(i);
        WriteU30(info, PublicName(name));
        int32_t kind = globalKinds.GetInt(i);
        info.WriteByte(static_cast<uint8_t>(kind));
        WriteU30(info, globalSlots.GetInt(i));
        if (kind == kAbcTraitClass) {
            // A class trait refers to its class by index, found by name because globals and
            // classes are numbered independently.
            int32_t classIndex = FindClass(name);
            WriteU30(info, classIndex < 0 ? 0 : classIndex);
        } else {
            // A variable is declared with type Object, and value index 0 gives it no initial
            // value.
            WriteU30(info, PublicName("Object"));
            WriteU30(info, 0);
        }
    }
    scripts.AddCopy(info.data, info.length);
}

void CAbcWriter::Write(CByteStream& stream, uint32_t version) {
    stream.WriteUInt32(version);
    WritePoolCount(stream, intPool.Count());
    // The reserved entry counts in the pool's size but is not written: with two values after it
    // the count is 3 and two values follow.
    for (int32_t i = 1; i < intPool.Count(); ++i)
        WriteVarU32(stream, static_cast<uint32_t>(intPool.GetInt(i)));
    WritePoolCount(stream, uintPool.Count());
    for (int32_t i = 1; i < uintPool.Count(); ++i)
        WriteVarU32(stream, static_cast<uint32_t>(uintPool.GetInt(i)));
    WritePoolCount(stream, doublePool.Count());
    for (int32_t i = 1; i < doublePool.Count(); ++i)
        stream.WriteDouble(doublePool.GetDouble(i));
    WritePoolCount(stream, stringPool.Count());
    for (int32_t i = 1; i < stringPool.Count(); ++i) {
        const char* s = stringPool.GetAt(i);
        // The length is in bytes and excludes the terminator, which is not written.
        int32_t n = static_cast<int32_t>(strlen(s));
        WriteU30(stream, n);
        stream.WriteBytes(s, n);
    }
    WritePoolCount(stream, namespaces.Count());
    for (int32_t i = 1; i < namespaces.Count(); ++i) {
        const CAbcNamespace* ns = NamespaceAt(namespaces, i);
        stream.WriteByte(static_cast<uint8_t>(ns->kind));
        WriteU30(stream, ns->name);
    }
    WritePoolCount(stream, namespaceSets.Count());
    for (int32_t i = 1; i < namespaceSets.Count(); ++i) {
        const CVector* set = SetAt(namespaceSets, i);
        WriteU30(stream, set->Count());
        for (int32_t k = 0; k < set->Count(); ++k)
            WriteU30(stream, set->GetInt(k));
    }
    WritePoolCount(stream, multinames.Count());
    for (int32_t i = 1; i < multinames.Count(); ++i)
        NameAt(multinames, i)->Write(stream);
    WriteU30(stream, methods.Count());
    WriteBlocks(stream, methods);
    WriteU30(stream, 0);  // metadata
    WriteU30(stream, classes.Count());
    // One class count serves both lists: all instance infos come first, then all class infos in
    // the same order.
    WriteBlocks(stream, instances);
    WriteBlocks(stream, classes);
    WriteU30(stream, scripts.Count());
    WriteBlocks(stream, scripts);
    WriteU30(stream, methodBodies.Count());
    WriteBlocks(stream, methodBodies);
}

void CAbcWriter::WriteSymbolClass(CByteStream& stream) {
    stream.WriteU16(static_cast<uint32_t>(symbolNames.Count()));
    // Entries go out in reverse order of registration, each with its id ahead of its name.
    for (int32_t i = symbolNames.Count() - 1; i >= 0; --i) {
        stream.WriteU16(static_cast<uint32_t>(symbolIds.GetInt(i)));
        stream.WriteText(symbolNames.GetAt(i));
    }
}

bool ResolveAs3ClassChain(CAbcWriter& writer, CStringList& chain, const char* name) {
    if (name == nullptr || *name == 0) return false;
    int32_t own = writer.FindClass(name);
    // Own classes are searched before the library, so an own class takes precedence over a library
    // class of the same name. With two own classes based on each other, the chain grows to A, B, A
    // and stops there, as 3 exceeds the class count of 2.
    if (own >= 0) {
        chain.Add(name);
        // A class that names itself (or a loop of own classes) as its base ends the chain there.
        if (chain.Count() <= writer.classNames.Count())
            ResolveAs3ClassChain(writer, chain, writer.superClassNames.GetAt(own));
        // The answer concerns the name passed in, even if its ancestors come from the library.
        return true;
    }
    std::vector<const char*> library;
    // The catalogue is filled before it is searched. A library name needs no recursion, since one
    // call supplies the rest of the chain.
    FillAs3ClassCatalogue();
    AppendAs3LibraryChain(library, name);
    for (const char* path : library)
        chain.Add(path);
    return false;
}

CSwfTag* MakeSwfDoAbc(CAbcWriter& writer) {
    auto* tag = new CSwfTag(82);
    tag->body.WriteUInt32(1);  // lazy initialisation
    tag->body.WriteByte(0);    // empty name
    // The writer must be complete by now, with BuildScript already run, because the block is
    // encoded into the tag at this point and later additions would not reach it.
    writer.Write(tag->body, kAbcVersion);
    return tag;
}

CSwfTag* MakeSwfSymbolClass(CAbcWriter& writer) {
    auto* tag = new CSwfTag(76);
    // The list is copied into the tag as it stands, so every class bound to a character must be
    // registered before this call.
    writer.WriteSymbolClass(tag->body);
    return tag;
}
