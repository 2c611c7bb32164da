// Start-up steps the object-model tests share: the shared value units and the type registry.
#pragma once

#include "object/type_registry.h"
#include "shell/startup.h"
#include "values/value_units.h"

inline void EnsureTypeRegistry() {
    static bool done = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        return true;
    }();
    (void)done;
}
