// Small helpers shared by the geometric and colour value classes: pooled creation, property-name
// tables, text forms and the properties-page input fields.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/text_string.h"
#include "values/value_units.h"

// A unit of the pooled type: the most recently recycled one, or a new one when the pool is empty.
template <class T>
T* TakePooledOrNew(int32_t typeId) {
    CUnit* unit = TakePooledUnit(typeId);
    return unit != nullptr ? static_cast<T*>(unit) : new T();
}

// The index of name in a null-terminated list, or -1.
inline int32_t NameIndex(const char* name, const char* const* names) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; names[i] != nullptr; ++i)
        if (strcmp(names[i], name) == 0) return i;
    return -1;
}

// "<font size=-2>" and one text input per component named "N.component", then "</font>".
void AppendComponentFields(CString& page, const char* propertyName, const char* size,
                           const char* const* components);

// Appends "name=" and the number with 7 significant digits, with ", " before every pair but the first.
void AppendNamedReal(CString& text, const char* name, double value, bool first);
// The same with the number truncated to an integer.
void AppendNamedInt(CString& text, const char* name, int32_t value, bool first);
