// Saving and loading an object tree against a plain deflate and inflate of the same uncompressed
// body, for trees of 20,000 and 200,000 objects (a project, a movie, frames of 50 elements each
// with number, text and boolean properties). Each save builds the whole object file in memory
// (records, tables, compression); each load reads the file from the page cache, inflates it and
// creates every object (destroying the loaded tree is not timed). The deflate baseline compresses the body the save produced at zlib's default
// level, as the object file does; the inflate baseline restores it.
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

}  // namespace

BENCHMARK(BM_SaveTree)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateBody)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTree)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateBody)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
