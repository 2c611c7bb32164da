// The ActionScript 3 class catalogue: the classes and package-level functions of the Flash Player
// library that generated code may name, with the export modes each may be used in, its full path and
// its base class; and the program's own Array methods, whose bodies an export adds to Array.prototype.
// Both tables are filled once and never change.
#pragma once

#include <cstdint>
#include <vector>

#include "core/string_list.h"

class CScriptContext;

// Flag words of the catalogue's rows: the export-mode bits a class may be used in, plus this bit for
// a class Flash 8 knows as a global (no import, no check).
constexpr int32_t kAs3GlobalInFlash8 = 0x200;

struct CAs3CatalogueEntry {
    const char* shortName;  // the last component of the path
    const char* path;
    int32_t flags;
    const char* parent;     // short name of the base class, or null
};

// Fills the catalogue and the Array-method table (the first call only).
void FillAs3ClassCatalogue();
// The rows in registration order (a short name may repeat; lookups take its first row).
const std::vector<CAs3CatalogueEntry>& As3ClassCatalogue();
// The first row of the short name, or null.
const CAs3CatalogueEntry* FindAs3CatalogueClass(const char* shortName);

struct CAs3ArrayMethod {
    const char* className;
    const char* name;
    const char* body;
};
const std::vector<CAs3ArrayMethod>& As3ArrayMethods();
// The row of an Array method name, or -1.
int32_t FindAs3ArrayMethod(const char* name);

// What one export collects for the ActionScript source it writes: import lines (unique), the Array
// methods its scripts use (rows of As3ArrayMethods, unique, in order of first use) and the add-on
// classes its ActionScript 2 uses (unique).
struct CAs3ExportLists {
    CStringList imports;
    std::vector<int32_t> arrayMethods;
    CStringList addonClasses;
};

// Adds the path to the import list unless it is there.
void AddScriptImport(CAs3ExportLists& lists, const char* path);
// The Array methods used so far as source: each method set on its class's prototype under its public
// name, then each made non-enumerable, then an empty line when any was used. Without the qualifier
// for our own ABC compiler, which sets every name as a public one anyway.
void WriteArrayMethodPrototypes(const CAs3ExportLists& lists, CString& text, bool qualifyPublic = true);

// The chain of base classes of a library class: its full path followed by its ancestors' paths,
// nearest first; nothing for a name the catalogue does not hold.
void AppendAs3LibraryChain(std::vector<const char*>& chain, const char* shortName);
