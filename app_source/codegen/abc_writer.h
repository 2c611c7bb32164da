// The ABC writer of the Flash 9 export: the constant pools, method infos and bodies, instance and class
// infos and the one script of an AVM2 ABC block (version 46.16), written as the body of a DoABC tag,
// with the SymbolClass list that binds classes to characters. One writer serves one export: created,
// initialised once, filled by the AVM2 compiler and the class generators, written once, destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/string_list.h"
#include "core/vector.h"

class CAbcName;
class CByteStream;
class CFunctionUnit;
class CSwfTag;
class CUnit;

// Namespace kinds of the namespace pool.
constexpr int32_t kAbcPackageNamespace = 0x16;
constexpr int32_t kAbcProtectedNamespace = 0x18;
// Trait kinds of script globals.
constexpr int32_t kAbcTraitSlot = 0;
constexpr int32_t kAbcTraitClass = 4;
// The declaration flag of a static class member.
constexpr int32_t kAbcStaticMember = 8;
// The version word of the blocks the SWF 9 export writes: minor 16, major 46.
constexpr uint32_t kAbcVersion = 0x002E0010;

// Finds pool entries by a hash of their value: open addressing over a power-of-two table of (hash,
// entry index) pairs, grown at three quarters full. A pool's entry 0 is its reserved entry and never
// looked up, so index 0 marks a free slot. The caller compares the entries whose hash matches.
class CAbcPoolIndex {
public:
    template <class Same>
    int32_t Find(uint32_t hash, Same same) const {
        if (slots_.empty()) return 0;
        for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.index == 0) return 0;
            if (slot.hash == hash && same(slot.index)) return slot.index;
        }
    }
    // Entry index (above 0) under its hash; the value must not be in the index yet.
    void Add(uint32_t hash, int32_t index);

private:
    struct Slot {
        uint32_t hash;
        int32_t index;
    };
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
};

// Code the SWF 9 export compiles into the script initialiser after the classes are created (the
// movie's global snippets), with the counters its compiler kept.
struct CAbcScriptPrologue {
    const CByteStream* code = nullptr;
    int32_t maxStack = 0;
    int32_t localCount = 0;
    int32_t scopeDepth = 0;  // maximum scope depth reached, the initial depth 1 included
};

class CAbcWriter {
public:
    CBlockList instances;
    CBlockList classes;
    CBlockList methods;
    CBlockList methodBodies;
    CBlockList scripts;
    CStringList classNames;
    CStringList superClassNames;
    CStringList symbolNames;
    CVector symbolIds;
    CStringList globalNames;
    CVector globalKinds;
    CVector globalSlots;
    CVector intPool;
    CVector uintPool;
    CVector doublePool;
    CStringList stringPool;
    CVector namespaces;     // CAbcNamespace pointers
    CVector namespaceSets;  // CVector pointers of namespace indexes
    CVector multinames;     // CAbcName pointers
    CStringList pendingSlotNames;
    CStringList pendingSlotTypeNames;
    CVector pendingSlotFlags;
    CStringList pendingMethodNames;
    CVector pendingMethodIndexes;
    CVector pendingMethodKinds;
    CVector pendingMethodFlags;
    // Set after a reported error in what the scripts declared; the export then writes no file.
    bool failed = false;

    CAbcWriter() = default;
    ~CAbcWriter();
    CAbcWriter(const CAbcWriter&) = delete;
    CAbcWriter& operator=(const CAbcWriter&) = delete;

    void Init();

    // Pool lookups; each appends the entry when it is new and answers its index.
    int32_t StringIndex(const char* text);
    int32_t IntIndex(int32_t value);
    int32_t UintIndex(uint32_t value);
    int32_t DoubleIndex(double value);
    int32_t NamespaceIndex(int32_t stringIndex, int32_t kind);
    void AddToNamespaceSet(int32_t setIndex, int32_t namespaceIndex);
    int32_t FindOrAddMultiname(int32_t kind, int32_t setIndex, int32_t nameIndex);
    // The QName of a dotted path such as "flash.display.Sprite" in its package namespace.
    int32_t AddMultiname(const char* path);
    void AddMultinames(const CStringList& paths);
    // The QName of a name: the first QName of that name whatever its namespace, else a new one in the
    // namespace of the given kind with the empty name.
    int32_t GetMultiname(const char* name, int32_t namespaceKind);
    int32_t PublicName(const char* name) { return GetMultiname(name, kAbcPackageNamespace); }

    // Script globals: 0 variable, 4 class. Answers the 1-based slot number. A name registered again
    // with the other kind is reported ("'name' is both a class and a variable ...") and sets failed.
    int32_t AddGlobal(const char* name, int32_t kind);
    int32_t GetGlobalSlot(const char* name);
    // Positions in globalNames and classNames, -1 for a name not there.
    int32_t FindGlobal(const char* name) const;
    int32_t FindClass(const char* name) const;

    // Members of the class being compiled.
    void AddPendingSlot(const char* name, const char* typeName, int32_t flags);
    void AddPendingMethod(const char* name, int32_t methodIndex, int32_t kind, int32_t flags);
    void ClearPendingTraits();
    int32_t GetClassScopeDepth(const char* className);

    // A method_info (from the function's signature; none: no parameters) and its body. Answers the
    // method index.
    int32_t AddMethodBody(CFunctionUnit* function, const CByteStream& code, int32_t initialScopeDepth,
                          int32_t maxStack, int32_t localCount, int32_t scopeDepthUsed);
    int32_t AddClass(const char* name, const char* superName, int32_t instanceInit, int32_t classInit,
                     bool documentClass);
    void AddDefaultClass(const char* name, const char* superName, int32_t characterId);

    // The script initialiser (creates every class, then runs the prologue) and the script_info.
    void BuildScript(const CAbcScriptPrologue* prologue);
    void Write(CByteStream& stream, uint32_t version);
    void WriteSymbolClass(CByteStream& stream);

private:
    // The pools' lookups: each entry a pool appends after its reserved one is added to its index.
    CAbcPoolIndex stringLookup_;
    CAbcPoolIndex intLookup_;
    CAbcPoolIndex uintLookup_;
    CAbcPoolIndex doubleLookup_;
    CAbcPoolIndex namespaceLookup_;
    CAbcPoolIndex qnameLookup_;      // QNames by namespace and name
    CAbcPoolIndex multinameLookup_;  // the other multinames by kind, namespace set and name
    CAbcPoolIndex globalLookup_;     // globalNames positions plus one
    CAbcPoolIndex classLookup_;      // classNames positions plus one
    std::vector<int32_t> firstQName_;  // by string index: the first QName of that name, 0 for none
    int32_t emptyString_ = 0;          // the empty string's index once Init added it

    int32_t AddQName(int32_t nameSpace, int32_t nameIndex, uint32_t hash);
    int32_t DefaultValueIndex(CUnit* value, uint8_t& kind);
    void WriteTraits(CByteStream& out, bool classTraits);
    void WriteClassCreation(CByteStream& code, int32_t classIndex, int32_t& maxStack, int32_t& maxScope);
};

// The chain of base classes of a name: the name itself (own classes by short name, library classes by
// full path) followed by its ancestors, nearest first, without "Object". True when the name is one of
// the writer's own classes.
bool ResolveAs3ClassChain(CAbcWriter& writer, CStringList& chain, const char* name);

// The DoABC tag (code 82: lazy-initialisation flag, an empty name, the block) and the SymbolClass tag
// (code 76) of a filled writer.
CSwfTag* MakeSwfDoAbc(CAbcWriter& writer);
CSwfTag* MakeSwfSymbolClass(CAbcWriter& writer);
