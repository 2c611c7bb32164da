// ByteArray compress and uncompress (zlib, level 9) of 64 MB of mixed data (text-like runs and noise)
// against python3's zlib.compress(data, 9) and zlib.decompress on the same bytes, timed inside python3
// (best of three).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/pool_alloc.h"
#include "object/deferred_release.h"
#include "shell/startup.h"
#include "values/runtime/byte_array.h"
#include "values/value_units.h"

namespace {

// Times compression and decompression of one generated 64 MB buffer, in process through CByteArray
// and in a python3 child process. Source builds the buffer on first use, sets up the runtime on
// the way and writes the same bytes to a temporary file that the child reads. The in-process
// benchmarks refill a fresh array for each pass with the clock paused, so the timed part is the
// call on the array. The python benchmarks time nothing themselves: they report figures that
// PythonTimes caches from one child run.
constexpr int32_t kBytes = 64 << 20;

struct Data {
    std::string bytes;
    std::string path;
    Data() {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        bytes.reserve(kBytes);
        // A fixed seed makes the bytes the same on every run, so sizes and times can be compared
        // between runs.
        uint32_t seed = 12345;
        const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon ", "zeta ", "eta ", "theta "};
        while (bytes.size() < static_cast<size_t>(kBytes)) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % 4 == 0) {
                for (int i = 0; i < 16; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    bytes += static_cast<char>(seed >> 24);
                }
            } else {
                bytes += words[(seed >> 16) % 8];
            }
        }
        // The last append can overshoot, by up to 15 bytes for a noise run; the cut makes the
        // length exactly kBytes, which the uncompress check compares against.
        bytes.resize(kBytes);
        path = (std::filesystem::temp_directory_path() / ("vorp-bench-bytes-" + std::to_string(getpid()))).string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // python3 opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~Data() { std::filesystem::remove(path); }
};

Data& Source() {
    static Data d;
    return d;
}

// Returns the array with one reference held for the caller, who must give it up with
// ReleaseReference.
CByteArray* Filled(const std::string& bytes) {
    CByteArray* b = new CByteArray(1);
    AddReference(b);
    b->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return b;
}

void BM_ByteArrayCompress(benchmark::State& state) {
    Data& d = Source();
    int64_t packed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CByteArray* b = Filled(d.bytes);
        state.ResumeTiming();
        b->Compress(nullptr);
        // Compress works in place, so the length is now the packed size.
        packed = b->Length();
        state.PauseTiming();
        ReleaseReference(b);
        ReleaseDeferred();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(packed);
}
BENCHMARK(BM_ByteArrayCompress)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ByteArrayUncompress(benchmark::State& state) {
    Data& d = Source();
    CByteArray* packed = Filled(d.bytes);
    packed->Compress(nullptr);
    // Copied out before the release below, because the data belongs to the packed array.
    const std::string compressed(reinterpret_cast<const char*>(packed->bytes.data), static_cast<size_t>(packed->Length()));
    ReleaseReference(packed);
    for (auto _ : state) {
        state.PauseTiming();
        CByteArray* b = Filled(compressed);
        state.ResumeTiming();
        b->Uncompress(nullptr);
        if (b->Length() != kBytes) state.SkipWithError("uncompress lost bytes");
        state.PauseTiming();
        ReleaseReference(b);
        ReleaseDeferred();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ByteArrayUncompress)->Unit(benchmark::kMillisecond)->Iterations(3);

bool PythonTimes(double& compress, double& decompress) {
    // Minus one marks a time not yet read. A run that yields no compress time leaves c negative,
    // so the next call starts python3 again.
    static double c = -1, u = -1;
    if (c < 0) {
        const std::string command =
            "python3 -c \"import sys, time, zlib\n"
            "data = open(sys.argv[1], 'rb').read()\n"
            "bc = bu = 1e9\n"
            "for _ in range(3):\n"
            "    t = time.perf_counter(); packed = zlib.compress(data, 9); bc = min(bc, time.perf_counter() - t)\n"
            "    t = time.perf_counter(); plain = zlib.decompress(packed); bu = min(bu, time.perf_counter() - t)\n"
            "print('compress', bc); print('decompress', bu)\" " +
            Source().path;
        FILE* pipe = popen(command.c_str(), "r");
        char line[128];
        while (pipe != nullptr && fgets(line, sizeof line, pipe) != nullptr) {
            // The literal must match from the start of the line, so "decompress 0.2" fails here
            // with c untouched and goes on to the second pattern.
            if (sscanf(line, "compress %lf", &c) == 1) continue;
            sscanf(line, "decompress %lf", &u);
        }
        if (pipe != nullptr) pclose(pipe);
    }
    compress = c;
    decompress = u;
    return c >= 0 && u >= 0;
}

void BM_PythonZlibCompress9(benchmark::State& state) {
    double c = 0, u = 0;
    if (!PythonTimes(c, u)) {
        state.SkipWithError("python3 failed");
        return;
    }
    // The time is in seconds, as perf_counter gave it, and is already the best of three, hence the
    // single iteration.
    for (auto _ : state) state.SetIterationTime(c);
}
BENCHMARK(BM_PythonZlibCompress9)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PythonZlibDecompress(benchmark::State& state) {
    double c = 0, u = 0;
    if (!PythonTimes(c, u)) {
        state.SkipWithError("python3 failed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(u);
}
BENCHMARK(BM_PythonZlibDecompress)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
