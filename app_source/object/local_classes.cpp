// Classes declared in a document's scripts live in a table of the document, so that two open projects
// can declare classes of the same name.

#include "object/local_classes.h"

#include <cstring>

#include "object/object.h"

void CLocalClassTable::Add(const char* name, CUnit* prototype, CUnit* companion) {
    ChangedNameScopes();
    names.Add(name);
    AddReference(prototype);
    prototypes.PushPointer(prototype);
    if (companion != nullptr)
        AddReference(companion);
    companions.PushPointer(companion);
}

CUnit* CLocalClassTable::Find(const char* name) const {
    if (name == nullptr)
        return nullptr;
    for (int32_t i = 0; i < names.Count(); ++i)
        if (std::strcmp(names.GetAt(i), name) == 0)
            return static_cast<CUnit*>(prototypes.GetPointer(i));
    return nullptr;
}

void CLocalClassTable::Clear() {
    if (names.Count() > 0) ChangedNameScopes();
    names.Clear();
    // Detached first: releasing a prototype may run code that looks at this table.
    CVector held;
    prototypes.AppendTo(held);
    companions.AppendTo(held);
    prototypes.Free();
    companions.Free();
    for (int32_t i = held.Count() - 1; i >= 0; --i)
        if (CUnit* unit = static_cast<CUnit*>(held.GetPointer(i)))
            ReleaseReference(unit);
}

CObject* CObject::GetClassHolder(CScriptContext* ctx) {
    CObject* project = GetProject(ctx);
    return project != nullptr ? project : this;
}

CUnit* CObject::FindLocalClass(const char* name, CScriptContext* ctx) {
    return GetClassHolder(ctx)->Side().localClasses.Find(name);
}

void CObject::AddLocalClass(const char* name, CUnit* prototype, CUnit* companion, CScriptContext* ctx) {
    GetClassHolder(ctx)->EditSide().localClasses.Add(name, prototype, companion);
}

void CObject::ClearLocalClasses() {
    if (side_) side_->localClasses.Clear();
}
