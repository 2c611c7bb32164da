/*
 * Keeps the program's classes as entries in three parallel lists and creates new units by cloning
 * the prototypes stored there. Registration runs through Append, which extends the lists, the name
 * index and the length filter together, so one index is valid in all three lists. Lookups by name
 * pass the filter and then the hash index, lookups by id scan the ids in order, and both yield the
 * first matching entry or -1. The functions that create by name or id turn a miss into a reported
 * error and null. Registration has to come before lookup, as nothing is filled on demand.
 */
#include "object/type_registry.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/string_list.h"
#include "core/text_string.h"
#include "core/vector.h"
#include "object/array.h"
#include "object/method_call.h"
#include "object/object_paths.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/unit.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/value_units.h"

// ---------------------------------------------------------------------------------------------
// The three lists.

namespace {

// Three parallel, append-only lists; entry i of each describes registration or alias i. The index
// maps each name to its first entry (the one a linear search would find); its keys point into the
// name list's copies, which stay put since entries are never removed.
struct Registry {
    CVector typeIds;      // 32-bit type ids
    CStringList names;    // private copies
    CVector prototypes;   // unit pointers, never counted
    std::unordered_map<std::string_view, int32_t> firstByName;
    // The lengths of the names by their first byte (lengths from 31 on share one bit): the script
    // lexer asks about every name of a script, most of which are no type, and a name whose first
    // byte never came with its length needs no hashing.
    uint32_t lengthsByFirstByte[256] = {};

    // Capping at 31 keeps the shift inside 32 bits: length 5 gives 1 << 5 = 32, while 31 and 40
    // both give bit 31.
    static uint32_t LengthBit(size_t length) { return 1u << (length < 31 ? length : 31); }
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // lives for the whole run, prototypes are never freed
    return *registry;
}

void Append(CUnit* prototype, int32_t typeId, const char* name) {
    Registry& r = TheRegistry();
    r.typeIds.PushInt(typeId);
    int32_t i = r.names.Add(name != nullptr ? name : "");
    // The key has to view the list's copy, not the caller's text, which may be gone after
    // registration.
    std::string_view key(r.names.GetAt(i));
    // try_emplace leaves an existing key alone, so a repeated name still gets its list entry but
    // keeps resolving to the earlier one.
    r.firstByName.try_emplace(key, i);
    r.lengthsByFirstByte[static_cast<unsigned char>(r.names.GetAt(i)[0])] |= Registry::LengthBit(key.size());
    r.prototypes.PushPointer(prototype);
    SetNotCounted(prototype);
}

CUnit* PrototypeAt(int32_t i) { return static_cast<CUnit*>(TheRegistry().prototypes.GetPointer(i)); }

int32_t FindName(const char* name) {
    if (name == nullptr)
        return -1;
    const Registry& r = TheRegistry();
    std::string_view key(name);
    // The filter can let an unknown name through but never drops a registered one: with only
    // "Array" registered, "Audio" shares first byte and length and goes on to the hash lookup,
    // while "Arr" is refused here.
    if (!(r.lengthsByFirstByte[static_cast<unsigned char>(name[0])] & Registry::LengthBit(key.size()))) return -1;
    auto found = r.firstByName.find(key);
    return found != r.firstByName.end() ? found->second : -1;
}

// Aliases repeat the id of their prototype, so the scan returns whichever entry with that id was
// registered first.
int32_t FindId(int32_t typeId) {
    const CVector& ids = TheRegistry().typeIds;
    for (int32_t i = 0; i < ids.Count(); ++i)
        if (ids.GetInt(i) == typeId)
            return i;
    return -1;
}

}  // namespace

void RegisterType(CUnit* prototype) {
    prototype->RegisterMethods();
    Append(prototype, prototype->GetTypeId(), prototype->GetClassName());
}

void RegisterTypeWithoutMethods(CUnit* prototype) {
    Append(prototype, prototype->GetTypeId(), prototype->GetClassName());
}

void RegisterTypeAlias(CUnit* prototype, const char* name) { Append(prototype, prototype->GetTypeId(), name); }

bool IsTypeName(const char* name) { return FindName(name) >= 0; }

bool IsTypeUsable(const char* name, int32_t compileMode) {
    int32_t i = FindName(name);
    if (i < 0)
        return false;
    // Script classes are refused only when bit 0x80 or 0x20 is set: mode 0x20 tests the prototype,
    // mode 0x40 accepts any registered name.
    if ((compileMode & 0xA0) == 0)
        return true;
    return !PrototypeAt(i)->IsScriptClass();
}

CUnit* FindPrototypeByName(const char* name) {
    int32_t i = FindName(name);
    return i >= 0 ? PrototypeAt(i) : nullptr;
}

CUnit* FindClassPrototype(const char* name) {
    CUnit* prototype = FindPrototypeByName(name);
    return prototype != nullptr && prototype->IsObject() ? prototype : nullptr;
}

CUnit* FindPrototypeById(int32_t typeId, int32_t reportFlag) {
    int32_t i = FindId(typeId);
    if (i >= 0)
        return PrototypeAt(i);
    // Only the low byte counts, so 0x100 stays silent just like 0.
    if ((reportFlag & 0xFF) != 0) {
        std::snprintf(MessageBuffer(), 1024, "Type %d cannot be found", typeId);
        ReportError(MessageBuffer());
    }
    return nullptr;
}

int32_t TypeIdFromName(const char* name) {
    // A leading '*' is turned away before the lookup, even if such a name were registered.
    if (name == nullptr || name[0] == 0 || name[0] == '*')
        return -1;
    int32_t i = FindName(name);
    return i >= 0 ? TheRegistry().typeIds.GetInt(i) : -1;
}

const char* TypeNameFromId(int32_t typeId) {
    static CString text;
    int32_t i = FindId(typeId);
    text = i >= 0 ? TheRegistry().names.GetAt(i) : "";
    return text.data;
}

CUnit* FindClass(const char* name, CObject* scope, CScriptContext* ctx) {
    // A class local to the scope hides a registered one of the same name.
    if (scope != nullptr)
        if (CUnit* local = scope->FindLocalClass(name, ctx))
            return local;
    return FindPrototypeByName(name);
}

CUnit* FindBaseClass(const char* name, CObject* scope, CScriptContext* ctx) {
    CUnit* prototype = FindClass(name, scope, ctx);
    if (prototype != nullptr && prototype->IsObject())
        return prototype;
    std::snprintf(MessageBuffer(), 1024,
                  prototype != nullptr ? "Type '%s' cannot be used as a base class" : "Unknown base class '%s'",
                  name);
    ReportScriptError(MessageBuffer(), ctx);
    return nullptr;
}

CUnit* CreateObjectByName(const char* name, CScriptContext* ctx) {
    CUnit* prototype = FindPrototypeByName(name);
    if (prototype == nullptr) {
        // The name may come from a document: shown as text, never as page markup.
        std::snprintf(MessageBuffer(), 1024, "Unknown type '%s' cannot be created", EscapePageText(name));
        ReportScriptError(MessageBuffer(), ctx);
        return nullptr;
    }
    return CreateFromPrototype(prototype);
}

CUnit* CreateFromPrototype(CUnit* prototype) {
    // 58 is 0x3A; CreateLocalClassInstance passes the same bits plus 0x4000000 for a class found
    // in the scope.
    int32_t flags = prototype->IsObject() && prototype->IsScriptClass() ? 58 : 1;
    return prototype->Clone(flags);
}

CUnit* CreateLocalClassInstance(const char* name, CObject* scope, CScriptContext* ctx) {
    CUnit* result = nullptr;
    CUnit* local = scope != nullptr ? scope->FindLocalClass(name, ctx) : nullptr;
    if (local != nullptr)
        result = local->Clone(0x400003a);
    else
        result = CreateObjectByName(name, ctx);
    // The new object takes over the scope's run mode, whether it came from a local class or the
    // registry; the IsObject test guards the cast.
    if (result != nullptr && result->IsObject() && scope != nullptr)
        static_cast<CObject*>(result)->runMode = scope->runMode;
    return result;
}

CUnit* CreateObjectById(int32_t typeId) {
    int32_t i = FindId(typeId);
    if (i < 0) {
        std::snprintf(MessageBuffer(), 1024, "Type %d cannot be created", typeId);
        ReportError(MessageBuffer());
        return nullptr;
    }
    // Clones with flag 1 for script classes too, without the choice made in CreateFromPrototype.
    return PrototypeAt(i)->Clone(1);
}

int32_t RegisteredTypeCount() { return TheRegistry().typeIds.Count(); }
int32_t RegisteredTypeIdAt(int32_t i) { return TheRegistry().typeIds.GetInt(i); }
const char* RegisteredNameAt(int32_t i) { return TheRegistry().names.GetAt(i); }
CUnit* RegisteredPrototypeAt(int32_t i) { return PrototypeAt(i); }

CUnit* Interface_getMasterClass(CUnit*, CMethodCall& call) {
    return FindPrototypeByName(call.ArgText(0));
}

CUnit* Interface_getTypesWithProperty(CUnit*, CMethodCall& call) {
    CString property = call.ArgText(0);
    CArray* list = new CArray(true);
    // Alias entries are walked as well, so AddUnit runs once per registered name of a matching
    // prototype.
    for (int32_t i = 0; i < RegisteredTypeCount(); ++i) {
        CUnit* prototype = PrototypeAt(i);
        if (prototype->IsObject() && static_cast<CObject*>(prototype)->HasProperty(property.data))
            list->AddUnit(prototype, -1, kItemUncounted);  // no reference taken
    }
    return list;
}
