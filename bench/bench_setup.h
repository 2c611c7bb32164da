// The start-up the element and script benchmarks share, done once per binary: the pools, the shared
// units and the registered classes, and for the script benchmarks the script engine too.
#pragma once

#include "core/pool_alloc.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "values/value_units.h"

namespace bench_support {

inline void Setup() {
    static bool done = [] {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        return true;
    }();
    (void)done;
}

inline void SetupWithScripts() {
    Setup();
    static bool engine = [] {
        InitScriptKeywordTables();
        InitScriptRuntime();
        return true;
    }();
    (void)engine;
}

}  // namespace bench_support
