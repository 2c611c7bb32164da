// The script engine as the program starts it: shared units, the registry's prototypes, the keyword
// tables and the runtime's answers to the object model.
#pragma once

#include "object/type_registry.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "values/value_units.h"

// From the keyword tables, whose export-mode names clash with the code text's.
void InitScriptKeywordTables();
void UseRegistryClassNames();

namespace codegen_test {

inline void InitEngineForTest() {
    static bool done = false;
    if (done) return;
    done = true;
    CreateSharedUnits();
    RegisterAllLayers();
    InitScriptKeywordTables();
    UseRegistryClassNames();
    InitScriptRuntime();
}

}  // namespace codegen_test
