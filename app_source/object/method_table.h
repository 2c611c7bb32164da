// The program-wide table of script methods and the dispatch of a call by name.
// Each class registers its methods once, from CUnit::RegisterMethods of its prototype; a call picks the
// newest entry whose owner type the receiver belongs to, checks the export mode and the parameter count
// and runs the handler with the call record.
#pragma once

#include <cstdint>

class CUnit;
class CMethodCall;

// A handler receives the receiving unit and the call record; it returns a unit or none.
using MethodHandler = CUnit* (*)(CUnit* self, CMethodCall& call);

// One registered method of one class. Never freed.
struct MethodEntry {
    int32_t ownerTypeId;
    const char* name;        // constant text, not copied
    MethodHandler handler;
    int32_t minimum;
    int32_t maximum;         // -1: any number; below -1: at least (-maximum - 1)
    const char* parameters;  // "" when none was given
    int32_t exportMask;      // -1: every mode
};

// One row of a class's static method table.
struct MethodRow {
    const char* name;
    MethodHandler handler;
    int32_t minimum;
    int32_t maximum;
    const char* parameters;
    int32_t exportMask;
};

void RegisterMethod(CUnit* unit, const char* name, MethodHandler handler, int32_t count,
                    const char* parameters, int32_t exportMask);
void RegisterMethodRange(CUnit* unit, const char* name, MethodHandler handler, int32_t minimum,
                         int32_t maximum, const char* parameters, int32_t exportMask);
// Registers every row of a class's table in order.
void RegisterMethodTable(CUnit* unit, const MethodRow* rows, int32_t count);
template <int32_t N>
inline void RegisterMethodTable(CUnit* unit, const MethodRow (&rows)[N]) {
    RegisterMethodTable(unit, rows, N);
}

bool HasMethod(const char* name, CUnit* unit);
CUnit* DispatchMethod(CUnit* unit, const char* name, CMethodCall& call);
CUnit* CallMethodEntry(CUnit* unit, const MethodEntry* entry, CMethodCall& call);

// Walking the table in its order: method names, and the entries under each name in registration order.
int32_t MethodNameCount();
const char* MethodNameAt(int32_t i);
int32_t MethodEntryCount(int32_t nameIndex);
const MethodEntry* MethodEntryAt(int32_t nameIndex, int32_t i);
// The newest entry under the name whose owner the unit belongs to, or null.
const MethodEntry* FindMethodEntry(const char* name, CUnit* unit);

// The name of an export-mode mask as messages give it: "Flash 8", "Flash 9", "Vorpmotion" or "".
const char* ExportModeMaskName(int32_t mask);

// Where a call on a page script goes when no method matches: the main window (set by the shell).
using MainWindowLookup = CUnit* (*)();
void SetMainWindowLookup(MainWindowLookup lookup);
