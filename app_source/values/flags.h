// The Flags value (script class "Flags", type id 2): a set of named switches, on while the name is in
// the set. Every object carries one as its "flags" pseudo-property; scripts read a flag as a property
// of the value and switch it by assigning a truth value.
#pragma once

#include "core/string_list.h"
#include "object/unit.h"

class CFlags : public CUnit {
public:
    CStringList names;  // private copies, in the order they were switched on

    const CUnitClass& Class() const override;
    // A new Flags from the pool; the names are copied only with clone flag 2.
    CUnit* Clone(uint32_t flags) override;
    void Reset() override { names.Clear(); }
    // The names joined with "," ("none" for an empty set), in a buffer valid until the next call.
    const char* AsText(CScriptContext* ctx) override;
    // Equal when the other is a Flags whose first names match these pairwise, as far as the shorter goes.
    bool Equals(CUnit* other) override;
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
    void WriteValueField(CString&, const char*) override {}
    // Stored as the count, then each name (value_storage.cpp); loading appends to the names there are.
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;

    bool Contains(const char* name) const { return names.Find(name) != -1; }
    void Set(const char* name, bool on);
};

CFlags* NewFlagsUnit();
