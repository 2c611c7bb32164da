// The table of classes declared in a document's scripts: names (private copies), prototypes and the
// companion units the class compiler gives with them, each unit held with a reference.
#pragma once

#include <cstdint>

#include "core/string_list.h"
#include "core/vector.h"
#include "object/object_forward.h"

struct CLocalClassTable {
    CStringList names;
    CVector prototypes;  // unit pointers
    CVector companions;  // unit pointers

    CLocalClassTable() = default;
    ~CLocalClassTable() { Clear(); }
    CLocalClassTable(const CLocalClassTable&) = delete;
    CLocalClassTable& operator=(const CLocalClassTable&) = delete;

    int32_t Count() const { return names.Count(); }
    void Add(const char* name, CUnit* prototype, CUnit* companion);
    // The prototype of the first entry of that name (case counts), or null.
    CUnit* Find(const char* name) const;
    // Releases the units and empties the three lists.
    void Clear();
};
