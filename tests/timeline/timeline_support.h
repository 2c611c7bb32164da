// Shared set-up of the timeline tests: the registry, and object files written and read in memory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/object_file.h"
#include "object/document_file.h"
#include "object/document_types.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "shell/startup.h"
#include "support/held.h"
#include "support/test_env.h"
#include "values/value_units.h"

namespace timeline_test {

inline void EnsureSetup() {
    static bool done = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        RegisterFileTypes();
        return true;
    }();
    (void)done;
}

// A held unit, released when the holder goes.
template <class T>
using Held = test_support::Held<T>;

template <class T>
T* Create(const char* className) {
    CUnit* unit = CreateObjectByName(className, nullptr);
    EXPECT_NE(unit, nullptr) << className;
    return dynamic_cast<T*>(unit);
}

// The finished bytes of an object's object file, built in memory for the path.
inline std::string SaveToBytes(CObject* object, const char* path) {
    CObjectFile file;
    if (!BuildObjectFile(file, object, path, false)) return std::string();
    int32_t n = file.file.size < file.file.memory.length ? file.file.size : file.file.memory.length;
    return std::string(reinterpret_cast<const char*>(file.file.memory.data), static_cast<size_t>(n));
}

inline CObject* LoadFromBytes(const std::string& bytes, const char* name) {
    return LoadObjectFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), name);
}

}  // namespace timeline_test
