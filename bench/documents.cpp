// Saving and loading an object tree against a plain deflate and inflate of the same uncompressed
// body, for trees of 20,000 and 200,000 objects (a project, a movie, frames of 50 elements each
// with number, text and boolean properties). Each save builds the whole object file in memory
// (records, tables, compression); each load reads the file from the page cache, inflates it and
// creates every object (destroying the loaded tree is not timed). The deflate baseline compresses the body the save produced at zlib's default
// level, as the object file does; the inflate baseline restores it. Both sides of the load run warm:
// the inflate writes into a buffer it reuses, and one untimed load ahead of the timed ones leaves the
// allocator the blocks of a tree to reuse (the first load of a process also pays for the kernel
// zeroing its fresh pages, which the inflate's buffer was spared). A deep chain of arrays is saved
// against the same number of arrays side by side. A chain of sprites each inside the one before is
// built and destroyed: both should cost about the same per sprite whatever the depth.
#include <benchmark/benchmark.h>

#include <string>
#include <zlib.h>

#include "document_tree.h"

namespace {

using document_tree::Fixture;
using document_tree::FixtureFor;
using document_tree::NewArrayOf;

void BM_SaveTree(benchmark::State& state) {
    Fixture& f = FixtureFor(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        CObjectFile file;
        benchmark::DoNotOptimize(BuildObjectFile(file, f.tree, f.path.c_str(), false));
    }
    state.counters["body_bytes"] = static_cast<double>(f.body.size());
}

void BM_LoadTree(benchmark::State& state) {
    Fixture& f = FixtureFor(static_cast<int32_t>(state.range(0)));
    CArray* first = NewArrayOf("Project");
    if (!first->LoadFile(f.path.c_str())) state.SkipWithError("the saved tree does not load");
    DestroyUnit(first);
    for (auto _ : state) {
        CArray* loaded = NewArrayOf("Project");
        benchmark::DoNotOptimize(loaded->LoadFile(f.path.c_str()));
        state.PauseTiming();
        DestroyUnit(loaded);
        state.ResumeTiming();
    }
}

void BM_DeflateBody(benchmark::State& state) {
    Fixture& f = FixtureFor(static_cast<int32_t>(state.range(0)));
    std::string out(compressBound(static_cast<uLong>(f.body.size())), '\0');
    for (auto _ : state) {
        uLongf room = out.size();
        benchmark::DoNotOptimize(compress(reinterpret_cast<Bytef*>(out.data()), &room,
                                          reinterpret_cast<const Bytef*>(f.body.data()),
                                          static_cast<uLong>(f.body.size())));
    }
}

void BM_InflateBody(benchmark::State& state) {
    Fixture& f = FixtureFor(static_cast<int32_t>(state.range(0)));
    std::string out(f.body.size(), '\0');
    for (auto _ : state) {
        uLongf room = out.size();
        benchmark::DoNotOptimize(uncompress(reinterpret_cast<Bytef*>(out.data()), &room,
                                            reinterpret_cast<const Bytef*>(f.compressed.data()),
                                            static_cast<uLong>(f.compressed.size())));
    }
}

// A chain of arrays each inside the one before, against the same number of arrays side by side in
// one parent: saving should cost about the same per object whatever the depth.
CArray* NestOf(int32_t count, bool deep) {
    document_tree::Setup();
    CArray* root = NewArrayOf("Array");
    CArray* parent = root;
    for (int32_t i = 0; i < count; ++i) {
        CArray* child = NewArrayOf("Array");
        document_tree::Set(child, "x", NewNumberUnit(i % 640));
        parent->AddUnit(child, -1, kItemParent);
        if (deep) parent = child;
    }
    return root;
}

void SaveNest(benchmark::State& state, bool deep) {
    CArray* root = NestOf(static_cast<int32_t>(state.range(0)), deep);
    for (auto _ : state) {
        CObjectFile file;
        benchmark::DoNotOptimize(BuildObjectFile(file, root, "/tmp/vorp-bench-nest.project", false));
    }
    DestroyUnit(root);
}

void BM_SaveDeepNest(benchmark::State& state) { SaveNest(state, true); }
void BM_SaveFlatNest(benchmark::State& state) { SaveNest(state, false); }

// Building the chain of sprites and destroying it are timed apart.
CArray* SpriteChain(int64_t depth) {
    CArray* root = NewArrayOf("Sprite");
    CArray* parent = root;
    for (int64_t i = 0; i < depth; ++i) {
        CArray* child = NewArrayOf("Sprite");
        parent->AddUnit(child, -1, kItemParent);
        parent = child;
    }
    return root;
}

void BM_BuildDeepSpriteNest(benchmark::State& state) {
    document_tree::Setup();
    for (auto _ : state) {
        CArray* root = SpriteChain(state.range(0));
        state.PauseTiming();
        DestroyUnit(root);
        state.ResumeTiming();
    }
}

void BM_DestroyDeepSpriteNest(benchmark::State& state) {
    document_tree::Setup();
    for (auto _ : state) {
        state.PauseTiming();
        CArray* root = SpriteChain(state.range(0));
        state.ResumeTiming();
        DestroyUnit(root);
    }
}

}  // namespace

BENCHMARK(BM_SaveDeepNest)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFlatNest)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildDeepSpriteNest)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DestroyDeepSpriteNest)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTree)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateBody)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTree)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateBody)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
