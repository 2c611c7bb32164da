// The SharedObject class (type id 362): a small persistent store for scripts. getLocal(name) gives an
// instance whose "data" object is a copy of what the store holds under that name; flush puts the data
// object into the store and writes the store to data.object in the program's user data folder.
#pragma once

#include <cstdint>
#include <string>

#include "core/text_string.h"
#include "object/object.h"

constexpr int32_t kTypeSharedObject = 362;

class CSharedObject : public CObject {
public:
    CString storeName;       // empty for an instance that getLocal did not make
    std::string savedState;  // the data object's saved form at getLocal or at the last flush

    explicit CSharedObject(uint32_t flags);
    // Flushes a named instance whose data changed since getLocal or the last flush.
    void PreDestroy() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;

    CObject* DataObject();
    bool Flush();
    // A new instance working on a copy of the stored data, or null after "Invalid shared object name".
    static CSharedObject* GetLocal(const char* name, CScriptContext* ctx);
};

// The store of every shared object: loaded from its file on first use.
CObject* GetSharedObjectStore();
// Forgets the store held in memory, so the next use reads the file again, as a new run of the program
// would; with a path the store's file is that file from then on (tests), else data.object in the user
// data folder.
void ResetSharedObjectStore(const char* path = nullptr);
void RegisterSharedObjectMethods(CUnit* prototype);
