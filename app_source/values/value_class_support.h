// Small helpers shared by the geometric and colour value classes: pooled creation, property-name
// tables, text forms and the properties-page input fields.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/text_string.h"
#include "object/method_call.h"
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

// The text form "(name=value, ...)" of the first count names and values, numbers with 7 significant
// digits or as integers, written into text (each class keeps its own buffer, so that its text lives
// until that class formats again).
const char* NamedRealsText(CString& text, const char* const* names, const double* values, int32_t count);
const char* NamedIntsText(CString& text, const char* const* names, const int32_t* values, int32_t count);

// The coordinates of a two- or three-dimensional value as a field table: 0 x, 1 y, 2 z.
template <class T>
auto XYFields(T* value) {
    return [value](int32_t i) { return i == 0 ? &value->x : &value->y; };
}
template <class T>
auto XYZFields(T* value) {
    return [value](int32_t i) { return i == 0 ? &value->x : i == 1 ? &value->y : &value->z; };
}

// The first count number fields (field(i) is the address of field i) copied out to values, and back.
template <class Field>
void CopyFieldsOut(double* values, int32_t count, Field field) {
    for (int32_t i = 0; i < count; ++i) values[i] = *field(i);
}
template <class Field>
void CopyFieldsIn(const double* values, int32_t count, Field field) {
    for (int32_t i = 0; i < count; ++i) *field(i) = values[i];
}

// The first count number fields set from the call's first count arguments.
template <class Field>
void FieldsFromArgs(CMethodCall& call, int32_t count, Field field) {
    for (int32_t i = 0; i < count; ++i) *field(i) = call.ArgNumber(i);
}

// Properties kept in a table of number fields: field(i) is the address of the field called names[i].
// Other names go to the plain unit's answer (reading) or the no-property error (writing).
template <class Field>
CUnit* GetNumberField(CUnit* self, const char* name, const char* const* names, CScriptContext* ctx, Field field) {
    int32_t i = NameIndex(name, names);
    if (i < 0) return self->CUnit::GetProperty(name, ctx);
    return NewNumberUnit(*field(i));
}

template <class Field>
int32_t SetNumberField(CUnit* self, const char* name, CUnit* value, const char* const* names, CScriptContext* ctx,
                       Field field) {
    int32_t i = NameIndex(name, names);
    if (i < 0)
        self->ReportNoProperty(name, ctx);
    else
        *field(i) = value->AsNumber(ctx);
    return -1;
}
