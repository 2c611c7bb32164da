/*
 * Keeps the values behind static and global script variables. Static variables lie in parallel
 * lists searched by class name and variable name; an object with a project uses that project's
 * store, copied from the default store on first need, and other objects use the default store
 * itself. Global variables are properties of one object per project, made by the first
 * declaration. Writes to static variables go through AssignTypedSlot, which stores, converts or
 * refuses a value by the declared type id. A project's entry stays until ReleaseProjectVariables,
 * which must be called before its pointer goes stale.
 */
#include "script/variables.h"

#include <memory>
#include <vector>

#include "core/string_list.h"
#include "core/vector.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "script/script_report.h"
#include "values/collection_unit.h"
#include "values/value_units.h"

namespace {

// One store of static variables; the rows of every list belong together.
struct StaticStore {
    CStringList classNames;
    CStringList names;
    CCollectionUnit values;
    CVector typeIds;           // 32-bit
    CCollectionUnit declarers; // the declaring objects

    StaticStore() {
        SetNotCounted(&values);
        SetNotCounted(&declarers);
    }
    StaticStore(const StaticStore&) = delete;
    StaticStore& operator=(const StaticStore&) = delete;
    // Runs before the members are destroyed, so all five lists still exist while the units held
    // here are let go.
    ~StaticStore() {
        values.Clear();
        declarers.Clear();
    }
};

// One project's entry, keyed by a bare pointer without a reference. The store and the globals
// object are made separately on first need, so either may be null while the other exists.
struct ProjectVariables {
    CObject* project;
    std::unique_ptr<StaticStore> store;
    CObject* globals;  // held with a reference
};

// What is not released lives for the whole run: static destruction frees nothing here, since the
// units the stores hold may outlive their pools then.
struct ScriptVariables {
    std::unique_ptr<StaticStore> defaultStore;
    std::vector<ProjectVariables> projects;
};

ScriptVariables& Variables() {
    static ScriptVariables* variables = new ScriptVariables;
    return *variables;
}

// Made on demand, so after ReleaseAllScriptVariables the next call starts again with an empty
// store.
StaticStore& DefaultStore() {
    std::unique_ptr<StaticStore>& store = Variables().defaultStore;
    if (!store) store = std::make_unique<StaticStore>();
    return *store;
}

CObject* ProjectOf(CUnit* unit, CScriptContext* ctx) {
    if (!unit || !unit->IsObject()) return nullptr;
    return static_cast<CObject*>(unit)->GetProject(ctx);
}

// The pointer leads into the vector and holds only until an entry is added or removed.
ProjectVariables* FindProject(CObject* project) {
    for (ProjectVariables& entry : Variables().projects)
        if (entry.project == project) return &entry;
    return nullptr;
}

// Searches before adding, which keeps the list at one entry per project; ReleaseProjectVariables
// relies on that when it stops at the first match.
ProjectVariables& EntryFor(CObject* project) {
    if (ProjectVariables* entry = FindProject(project)) return *entry;
    ChangedNameScopes();
    std::vector<ProjectVariables>& projects = Variables().projects;
    projects.push_back({project, nullptr, nullptr});
    return projects.back();
}

// The store of the object's project, made on first use as a copy of the default store.
StaticStore& StoreOf(CUnit* unit, CScriptContext* ctx) {
    CObject* project = ProjectOf(unit, ctx);
    if (!project) return DefaultStore();
    ProjectVariables& entry = EntryFor(project);
    // The copy is taken once: variables declared in the default store later do not reach a project
    // that already has its own store.
    if (!entry.store) {
        ChangedNameScopes();
        StaticStore& from = DefaultStore();
        entry.store = std::make_unique<StaticStore>();
        from.classNames.CopyTo(entry.store->classNames);
        from.names.CopyTo(entry.store->names);
        from.values.CopyItemsTo(entry.store->values, 58);
        for (int32_t i = 0; i < from.typeIds.Count(); ++i) entry.store->typeIds.PushInt(from.typeIds.GetInt(i));
        // The copies get a null unit as declarer, one per name, so that this list stays as long as
        // the others. Three copied names give three null units.
        for (int32_t i = 0; i < from.names.Count(); ++i) entry.store->declarers.Push(GetNullUnit());
    }
    return *entry.store;
}

// Returns an index valid in all five lists, or -1. Both names must match in the same row: with the
// names count, count and the classes A, B, looking up count for an object of class B gives 1.
int32_t FindStatic(StaticStore& store, CUnit* unit, const char* name) {
    if (store.names.Count() == 0) return -1;
    const char* className = unit->GetClassName();
    for (int32_t i = 0; i < store.names.Count(); ++i)
        if (store.names.ItemEquals(i, name) && store.classNames.ItemEquals(i, className)) return i;
    return -1;
}

bool IsUnreferencedTemporary(CUnit* unit) { return unit->refCount == 0; }

}  // namespace

void DeclareStaticVariable(CObject* object, const char* name, int32_t typeId, CScriptContext* ctx) {
    StaticStore& store = StoreOf(object, ctx);
    // A repeated declaration changes nothing: the first type and the current value stay.
    if (FindStatic(store, object, name) >= 0) return;
    ChangedNameScopes();
    // One entry goes onto each of the five lists; leaving one out would shift the types or values
    // of all later rows.
    store.classNames.Add(object->GetClassName());
    store.names.Add(name);
    store.values.Push(GetUndefinedUnit());
    store.typeIds.PushInt(typeId);
    // The project's own store does not hold the project: it is freed only when the project dies.
    store.declarers.Push(object == ProjectOf(object, ctx) ? GetNullUnit() : object);
}

// Even this query can create the project's entry and its store, through StoreOf.
bool HasStaticClass(CUnit* unit, CScriptContext* ctx) {
    if (!unit || !unit->IsObject()) return false;
    return StoreOf(unit, ctx).classNames.Find(unit->GetClassName()) >= 0;
}

bool HasStaticVariable(CUnit* unit, const char* name, CScriptContext* ctx) {
    if (!unit || !unit->IsObject()) return false;
    return FindStatic(StoreOf(unit, ctx), unit, name) >= 0;
}

CUnit* GetStaticVariable(CUnit* unit, const char* name, bool report, CScriptContext* ctx) {
    if (unit && unit->IsObject()) {
        StaticStore& store = StoreOf(unit, ctx);
        int32_t i = FindStatic(store, unit, name);
        if (i >= 0) return store.values.At(i);
    }
    // A null unit gives null without a report, since the message needs its class name.
    if (report && unit) ReportUnitError(ctx, "%s is not a static variable of %s", name, unit->GetClassName());
    return nullptr;
}

bool SetStaticVariable(CUnit* unit, const char* name, CUnit* value, CScriptContext* ctx) {
    if (!unit || !unit->IsObject()) return false;
    StaticStore& store = StoreOf(unit, ctx);
    int32_t i = FindStatic(store, unit, name);
    if (i < 0) return false;
    CUnit* slot = store.values.At(i);
    AddReference(slot);  // the slot variable holds its own reference while the store's stays
    CUnit* stored = slot;
    // With the extra reference the unit counts as shared, so a conversion starts from a fresh unit
    // when the type has a prototype.
    bool ok = AssignTypedSlot(stored, store.typeIds.GetInt(i), value, "static property", name, ctx);
    // The list is written only when the unit was replaced; a value assigned in place is already in
    // it.
    if (stored != slot) store.values.SetAt(i, stored);
    ReleaseReference(stored);
    return ok;
}

CObject* GetProjectGlobals(CUnit* unit, CScriptContext* ctx) {
    CObject* project = ProjectOf(unit, ctx);
    if (!project) return nullptr;
    // Looks up without creating, so reading a global leaves no empty entry behind.
    ProjectVariables* entry = FindProject(project);
    return entry ? entry->globals : nullptr;
}

CUnit* GetGlobalVariable(CUnit* unit, const char* name, CScriptContext* ctx) {
    CObject* globals = GetProjectGlobals(unit, ctx);
    if (!globals || !globals->HasProperty(name)) return nullptr;
    return globals->PropertyValue(globals->FindProperty(name));
}

bool IsGlobalVariable(CUnit* unit, const char* name, CScriptContext* ctx) {
    // Without any project's variables there is no global to find (and no project to look for).
    if (Variables().projects.empty()) return false;
    CObject* globals = GetProjectGlobals(unit, ctx);
    return globals && globals->HasProperty(name);
}

void SetGlobalVariable(CUnit* unit, const char* name, CUnit* value, CScriptContext* ctx) {
    CObject* globals = GetProjectGlobals(unit, ctx);
    // Unlike DeclareGlobalVariable this does not create the globals object: a write before the
    // project's first declaration is reported and dropped.
    if (!globals) {
        ReportUnitError(ctx, "Global variable '%s' not available", name);
        return;
    }
    if (!globals->HasProperty(name)) ChangedNameScopes();
    globals->SetPropertyUnit(name, value, 0x104000, ctx);
}

bool DeclareGlobalVariable(CUnit* unit, const char* name, CUnit* value, CScriptContext* ctx) {
    CObject* project = ProjectOf(unit, ctx);
    if (!project) return ReportUnitError(ctx, "Global variable '%s' cannot be declared", name);
    ProjectVariables& entry = EntryFor(project);
    ChangedNameScopes();
    if (!entry.globals) {
        entry.globals = new CObject(0);
        AddReference(entry.globals);
    }
    // Declaring an existing name keeps its property; a non-null value then overwrites what it
    // held, and a null value leaves it alone.
    if (!entry.globals->HasProperty(name)) entry.globals->DeclareScriptProperty(name, kPropertyUntyped, ctx);
    if (value) entry.globals->SetPropertyUnit(name, value, 0x104000, ctx);
    return true;
}

void ReleaseProjectVariables(CObject* project) {
    std::vector<ProjectVariables>& projects = Variables().projects;
    for (size_t i = 0; i < projects.size(); ++i) {
        if (projects[i].project != project) continue;
        ChangedNameScopes();
        // Taken out of the list first: freeing the store can reach the list again.
        ProjectVariables entry = std::move(projects[i]);
        projects.erase(projects.begin() + static_cast<std::ptrdiff_t>(i));
        entry.store.reset();
        if (entry.globals) ReleaseReference(entry.globals);
        return;
    }
}

void ReleaseAllScriptVariables() {
    std::vector<ProjectVariables>& projects = Variables().projects;
    while (!projects.empty()) ReleaseProjectVariables(projects.back().project);
    // The pointer is emptied before the store is freed, so a call to DefaultStore meanwhile makes
    // a new store instead of returning the one being destroyed.
    std::unique_ptr<StaticStore> store = std::move(Variables().defaultStore);
    store.reset();
    ChangedNameScopes();
}

// The slot owns one reference to its unit, and value must not be null. A value that fits is stored
// directly; otherwise the slot's own unit of the declared type takes it over by conversion.
bool AssignTypedSlot(CUnit*& slot, int32_t typeId, CUnit* value, const char* slotKind, const char* variableName,
                     CScriptContext* ctx) {
    CUnit* old = slot;
    if (value == old) return true;
    if (old && old->GetTypeId() == value->GetTypeId() && old->StrictEquals(value)) return true;
    // Type id -1 accepts any value, and null or undefined fits every type.
    bool direct = typeId == -1 || value->IsNullOrUndefined() || value->GetTypeId() == typeId || value->IsA(typeId);
    if (direct) {
        CUnit* stored = value;
        // A simple value with no holder yet is taken as it is. A held one is copied, into the old
        // unit if only this slot holds that, else into a clone. Other values are shared by
        // reference.
        if (value->IsSimpleValue() && !IsUnreferencedTemporary(value)) {
            // Someone else holds the value: the slot must not share it.
            if (old && old->GetTypeId() == value->GetTypeId() && old->refCount == 1) {
                old->AssignFrom(value, false, ctx);
                return true;
            }
            stored = value->Clone(58);
        }
        // The new unit is referenced before the old one is released, because the old one may be
        // what keeps it alive.
        AddReference(stored);
        slot = stored;
        if (old) ReleaseReference(old);
        return true;
    }
    CUnit* target = old;
    // A shared unit must not be converted in place, or its other holders would see the new value.
    if (!target || target->IsNullOrUndefined() || target->refCount > 1) {
        CUnit* prototype = FindPrototypeById(typeId, 0);
        CUnit* fresh = prototype ? prototype->Clone(58) : nullptr;
        // The slot switches to the fresh unit before the conversion is tried, so the old value is
        // carried over first in case it is refused.
        if (fresh && target && !target->IsNullOrUndefined()) fresh->AssignFrom(target, false, ctx);
        if (fresh) {
            AddReference(fresh);
            slot = fresh;
            if (old) ReleaseReference(old);
            target = fresh;
        }
    }
    bool taken = target && !target->IsNullOrUndefined() && target->AssignFrom(value, true, ctx);
    // A text that reads as a number converts into a numeric variable; other mismatches are refused.
    if (!taken && target && !target->IsNullOrUndefined() && target->IsNumberCompatible(false) &&
        value->IsString() && value->IsNumberCompatible(false))
        taken = target->AssignFrom(value, false, ctx);
    if (!taken) {
        const char* typeName = TypeNameFromId(typeId);
        ReportUnitError(ctx, "%s cannot be assigned to %s %s:%s", value->GetClassName(), slotKind, variableName,
                     typeName ? typeName : "");
        return false;
    }
    return true;
}
