// The object tree the document benchmarks save and load: a project, a movie, frames of 50 elements
// each with number, text and boolean properties, saved once to a file under /tmp, with its
// uncompressed body and that body deflated at zlib's default level.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <zlib.h>

#include "object/document_file.h"
#include "core/object_file.h"
#include "core/pool_alloc.h"
#include "object/array.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "shell/startup.h"
#include "values/value_units.h"

namespace document_tree {

inline void Setup() {
    static bool done = [] {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        return true;
    }();
    (void)done;
}

inline CArray* NewArrayOf(const char* name) { return static_cast<CArray*>(CreateObjectByName(name, nullptr)); }

inline void Set(CObject* o, const char* name, CUnit* value) {
    AddReference(value);
    o->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}

inline CArray* BuildTree(int32_t n) {
    CArray* project = NewArrayOf("Project");
    CArray* movie = NewArrayOf("Movie");
    project->AddUnit(movie, -1, kItemParent);
    int32_t made = 2;
    int32_t frames = 0;
    while (made < n) {
        CArray* frame = NewArrayOf("Frame");
        Set(frame, "delay", NewNumberUnit(0.04 * (frames % 7)));
        movie->AddUnit(frame, -1, kItemParent);
        ++made;
        ++frames;
        for (int32_t e = 0; e < 50 && made < n; ++e, ++made) {
            CArray* element = NewArrayOf("Sprite");
            Set(element, "x", NewNumberUnit((e * 37) % 640));
            Set(element, "y", NewNumberUnit((e * 53 + frames) % 480));
            Set(element, "label", NewStringUnit(e % 3 == 0 ? "Title" : "Item"));
            Set(element, "active", NewBooleanUnit(e % 2 == 0));
            frame->AddUnit(element, -1, kItemParent);
        }
    }
    return project;
}

struct Fixture {
    CArray* tree = nullptr;
    std::string path;
    std::string body;        // the uncompressed body of the saved file
    std::string compressed;  // the body deflated at the default level
    // The saved file goes when the benchmark program ends.
    ~Fixture() {
        if (!path.empty()) std::remove(path.c_str());
    }
};

inline Fixture& FixtureFor(int32_t n) {
    static Fixture small;
    static Fixture large;
    Fixture& f = n <= 20000 ? small : large;
    if (f.tree != nullptr) return f;
    Setup();
    f.tree = BuildTree(n);
    f.path = "/tmp/vorp-bench-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".project";
    CObjectFile file;
    BuildObjectFile(file, f.tree, f.path.c_str(), false);
    WriteObjectFileSafely(file, f.path.c_str());
    CObjectFile reread;
    reread.Open(f.path.c_str());
    reread.ReadBody();
    f.body.assign(reinterpret_cast<const char*>(reread.body.data), static_cast<size_t>(reread.body.length));
    uLongf room = compressBound(static_cast<uLong>(f.body.size()));
    f.compressed.resize(room);
    compress(reinterpret_cast<Bytef*>(f.compressed.data()), &room, reinterpret_cast<const Bytef*>(f.body.data()),
             static_cast<uLong>(f.body.size()));
    f.compressed.resize(room);
    return f;
}

}  // namespace document_tree
