// What objects cost. Memory: 100,000 live objects of three kinds (an empty script object as an object
// literal makes it, the same with two number properties, and an element-sized object: a Sprite made
// by class name), each kind made in a child process of its own so that the pool starts empty; the
// counters are the growth of the resident set and the pooled blocks handed out, per object. Against
// mujs: the peak resident set of the script runner and of mujs running the twin programs
// script_programs/objects.vs and objects.js (50,000 objects of two properties), both measured by GNU
// time. Time: loading a document tree against inflating the same bytes with zlib.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_process.h"
#include "core/pool_alloc.h"
#include "document_tree.h"
#include "object/array.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "values/value_units.h"

namespace {

constexpr int kObjects = 100000;

int64_t ResidentBytes() {
    FILE* f = fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    long size = 0;
    long resident = 0;
    int read = fscanf(f, "%ld %ld", &size, &resident);
    fclose(f);
    return read == 2 ? static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE) : 0;
}

// Minor page faults of the process so far: pages it touched for the first time.
int64_t MinorFaults() {
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? static_cast<int64_t>(usage.ru_minflt) : 0;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct PoolFigures {
    int64_t blocks = 0;
    int64_t bytes = 0;  // usable bytes of the blocks' classes
};

PoolFigures PoolNow() {
    PoolFigures figures;
    for (int c = 0; c < kPoolClassCount; ++c) {
        int64_t n = PoolBlocksInUse(c);
        figures.blocks += n;
        figures.bytes += n * kPoolClassSizes[c];
    }
    return figures;
}

struct MemoryFigures {
    double residentPerObject = 0;
    double poolBytesPerObject = 0;
    double poolBlocksPerObject = 0;
};

// Runs make(i) kObjects times in a child process and measures what the live objects hold.
template <class Make>
bool MeasureInChild(Make make, MemoryFigures& out) {
    int pipes[2];
    if (pipe(pipes) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(pipes[0]);
        std::vector<CUnit*> held(kObjects);
        int64_t residentBefore = ResidentBytes();
        PoolFigures poolBefore = PoolNow();
        for (int i = 0; i < kObjects; ++i) {
            held[i] = make(i);
            AddReference(held[i]);
        }
        int64_t residentAfter = ResidentBytes();
        PoolFigures poolAfter = PoolNow();
        MemoryFigures figures;
        figures.residentPerObject = static_cast<double>(residentAfter - residentBefore) / kObjects;
        figures.poolBytesPerObject = static_cast<double>(poolAfter.bytes - poolBefore.bytes) / kObjects;
        figures.poolBlocksPerObject = static_cast<double>(poolAfter.blocks - poolBefore.blocks) / kObjects;
        ssize_t written = write(pipes[1], &figures, sizeof figures);
        _exit(written == sizeof figures ? 0 : 1);
    }
    close(pipes[1]);
    ssize_t got = read(pipes[0], &out, sizeof out);
    close(pipes[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got == sizeof out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <class Make>
void RunMemory(benchmark::State& state, Make make) {
    document_tree::Setup();
    MemoryFigures figures;
    for (auto _ : state) {
        if (!MeasureInChild(make, figures)) {
            state.SkipWithError("the measuring child failed");
            return;
        }
    }
    state.counters["rss_bytes_per_object"] = figures.residentPerObject;
    state.counters["pool_bytes_per_object"] = figures.poolBytesPerObject;
    state.counters["pool_blocks_per_object"] = figures.poolBlocksPerObject;
    state.counters["sizeof_CObject"] = sizeof(CObject);
    state.counters["sizeof_CArray"] = sizeof(CArray);
}

// An empty object literal: what the binder makes for {}.
void BM_EmptyScriptObject(benchmark::State& state) {
    RunMemory(state, [](int) -> CUnit* { return new CObject(0); });
}

// {x: i, y: i + 1}: two number properties with interned names, as the binder stores them.
void BM_TwoPropertyObject(benchmark::State& state) {
    RunMemory(state, [](int i) -> CUnit* {
        CObject* o = new CObject(0);
        o->SetPropertyUnit("x", NewNumberUnit(i), kSetInternName, nullptr);
        o->SetPropertyUnit("y", NewNumberUnit(i + 1), kSetInternName, nullptr);
        return o;
    });
}

// An element-sized object: a display element made by its class name.
void BM_ElementObject(benchmark::State& state) {
    RunMemory(state, [](int) -> CUnit* { return CreateObjectByName("Sprite", nullptr); });
}

// Peak resident set, in kilobytes, of a program run to its end; -1 when it cannot run. The program is
// started through GNU time, which forks it from its own small process: a program started straight
// from this one (posix_spawn shares the memory until the exec) inherits this process's peak as its own.
long PeakKilobytes(const std::vector<std::string>& program) {
    char report[] = "/tmp/vorp-peak-XXXXXX";
    int fd = mkstemp(report);
    if (fd < 0) return -1;
    close(fd);
    std::vector<std::string> arguments = {"/usr/bin/time", "-f", "%M", "-o", report};
    arguments.insert(arguments.end(), program.begin(), program.end());
    pid_t pid = SpawnQuiet(arguments, -1, -1);
    int status = 0;
    bool ran = pid >= 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    long peak = -1;
    if (FILE* f = fopen(report, "r")) {
        if (!ran || fscanf(f, "%ld", &peak) != 1) peak = -1;
        fclose(f);
    }
    unlink(report);
    return peak;
}

std::filesystem::path ProgramFolder() { return std::filesystem::path(VORP_SOURCE_DIR) / "bench" / "script_programs"; }

// 50,000 objects of two properties in a script, here and in mujs.
void BM_TwoPropertyObjects50kVersusMujs(benchmark::State& state) {
    std::string runner = (std::filesystem::path(VORP_BINARY_DIR) / "script_runner").string();
    long ours = -1;
    long theirs = -1;
    for (auto _ : state) {
        ours = PeakKilobytes({runner, (ProgramFolder() / "objects.vs").string()});
        theirs = PeakKilobytes({"mujs", (ProgramFolder() / "objects.js").string()});
    }
    if (ours < 0 || theirs < 0) {
        state.SkipWithError(ours < 0 ? "script_runner failed" : "mujs is not available or failed");
        return;
    }
    state.counters["vorp_peak_kb"] = static_cast<double>(ours);
    state.counters["mujs_peak_kb"] = static_cast<double>(theirs);
    state.counters["ratio"] = static_cast<double>(ours) / static_cast<double>(theirs);
}

// Loading the document tree, timed, against inflating its body; the ratio is of the summed times.
void BM_LoadVersusInflate(benchmark::State& state) {
    document_tree::Fixture& f = document_tree::FixtureFor(static_cast<int32_t>(state.range(0)));
    std::string out(f.body.size(), '\0');
    double loadSeconds = 0;
    double inflateSeconds = 0;
    // What the loaded tree holds in the pool (units taken back from those kept for reuse are not
    // counted), the pages the load touched for the first time, and the processor time of the load
    // alone (a busy machine takes the processor away now and then, which the elapsed time counts);
    // taken outside both timed stretches.
    PoolFigures held;
    int64_t faults = 0;
    double loadCpuSeconds = 0;
    for (auto _ : state) {
        CArray* loaded = document_tree::NewArrayOf("Project");
        PoolFigures poolBefore = PoolNow();
        int64_t faultsBefore = MinorFaults();
        double cpuBefore = ThreadCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        bool ok = loaded->LoadFile(f.path.c_str());
        auto loadedAt = std::chrono::steady_clock::now();
        loadCpuSeconds += ThreadCpuSeconds() - cpuBefore;
        faults += MinorFaults() - faultsBefore;
        PoolFigures poolAfter = PoolNow();
        held.blocks = poolAfter.blocks - poolBefore.blocks;
        held.bytes = poolAfter.bytes - poolBefore.bytes;
        auto inflateFrom = std::chrono::steady_clock::now();
        uLongf room = out.size();
        uncompress(reinterpret_cast<Bytef*>(out.data()), &room, reinterpret_cast<const Bytef*>(f.compressed.data()),
                   static_cast<uLong>(f.compressed.size()));
        auto inflatedAt = std::chrono::steady_clock::now();
        DestroyUnit(loaded);
        if (!ok) {
            state.SkipWithError("loading failed");
            return;
        }
        double load = std::chrono::duration<double>(loadedAt - start).count();
        loadSeconds += load;
        inflateSeconds += std::chrono::duration<double>(inflatedAt - inflateFrom).count();
        state.SetIterationTime(load);
    }
    state.counters["inflate_ms"] = inflateSeconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["load_over_inflate"] = inflateSeconds > 0 ? loadSeconds / inflateSeconds : 0;
    state.counters["pool_blocks"] = static_cast<double>(held.blocks);
    state.counters["pool_bytes"] = static_cast<double>(held.bytes);
    state.counters["load_cpu_ms"] = loadCpuSeconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["page_faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_EmptyScriptObject)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoPropertyObject)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementObject)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoPropertyObjects50kVersusMujs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadVersusInflate)->Arg(20000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond);
