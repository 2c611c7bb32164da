// The script engine against other interpreters on the same five programs: recursive fib(24) (and
// fib(27) against mujs in one benchmark, with the ratio as a counter), a
// 500 x 500 nested loop with arithmetic, 100,000 method calls on a class instance that appends to an
// array, compiling 2,000 small functions, and a churn of values: 10^6 iterations of arithmetic with
// Math.floor, sqrt and sin, and 10^5 appends to a text that starts again every 100 appends. For the
// churn the benchmark also counts the calls of the general allocator (malloc and operator new) made by
// its iterations after the first thousand: the goal is none. Texts built by 2,000,000 sums are
// compared with the same texts built by appending. The programs live in script_programs/ as NAME.vs for
// this engine and NAME.js, their twins, for mujs, duk and node --jitless; a twin times its own
// workload and prints the milliseconds, which become the benchmark's manual time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/pool_alloc.h"
#include "object/deferred_release.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/interpreter.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "script/statement_list.h"
#include "shell/startup.h"
#include "values/value_units.h"

#include "bench_process.h"
#include "bench_setup.h"

extern char** environ;

// Every call of the general allocator in this program is counted.
namespace {
std::atomic<long> g_heapCalls{0};
}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
    g_heapCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    g_heapCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    g_heapCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}

void* operator new(std::size_t size) {
    g_heapCalls.fetch_add(1, std::memory_order_relaxed);
    void* p = __libc_malloc(size != 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }

namespace {

std::filesystem::path ProgramFolder() { return std::filesystem::path(VORP_SOURCE_DIR) / "bench" / "script_programs"; }

std::string ReadProgram(const char* name) {
    std::ifstream in(ProgramFolder() / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The source of 2,000 small functions, as the JavaScript twin builds it.
std::string ManyFunctions() {
    std::string source;
    for (int i = 0; i < 2000; ++i) {
        source += "function f" + std::to_string(i) + "(a, b) {\n  var c = a * " + std::to_string(i) +
                  " + b\n  return c - 1\n}\n";
    }
    return source;
}

// Compiles and runs the program on a fresh object; classes stay local to that object. The twins time
// only their workload, so only running is timed here: compiling, setting up and releasing are not.
// The processor time the calling thread has used, in seconds.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool RunProgram(benchmark::State* state, const std::string& source, long* heapCalls = nullptr,
                double* runSeconds = nullptr, double* runCpuSeconds = nullptr) {
    // A program that could not be read is a failure, not an empty run.
    if (source.empty()) return false;
    auto pause = [state] {
        if (state != nullptr) state->PauseTiming();
    };
    auto resume = [state] {
        if (state != nullptr) state->ResumeTiming();
    };
    pause();
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(source.c_str());
    CObject* root = new CObject(0);
    AddReference(root);
    bool ok;
    {
        CScriptContext ctx;
        ctx.maxIterations = 1000000000;
        ok = CompileScript(script, 2, &ctx) && LowerStatements(script, nullptr, 0, -1, 2, root, &ctx);
        long before = g_heapCalls.load();
        resume();
        auto start = std::chrono::steady_clock::now();
        double cpuStart = ThreadSeconds();
        ok = ok && RunScript(script, root, root, 0, &ctx);
        if (runCpuSeconds != nullptr) *runCpuSeconds += ThreadSeconds() - cpuStart;
        if (runSeconds != nullptr)
            *runSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pause();
        if (heapCalls != nullptr) *heapCalls += g_heapCalls.load() - before;
    }
    ReleaseDeferred();
    ReleaseReference(root);
    ReleaseReference(script);
    ReleaseDeferred();
    resume();
    return ok;
}

void RunVs(benchmark::State& state, const char* name) {
    bench_support::SetupWithScripts();
    std::string source = ReadProgram(name);
    for (auto _ : state) {
        if (!RunProgram(&state, source)) {
            state.SkipWithError("the program failed");
            break;
        }
    }
}

void BM_Vorp_Fib24(benchmark::State& state) { RunVs(state, "fib.vs"); }

// The churn, with the allocator calls of its iterations as a counter: the calls of a whole run less
// those of a run of the same program cut to 1,000 iterations, so that what every program does once
// (its first statements make their plans) is left out.
void BM_Vorp_Churn(benchmark::State& state) {
    bench_support::SetupWithScripts();
    std::string source = ReadProgram("churn.vs");
    std::string shortSource = source;
    size_t bound = shortSource.find("1000000");
    if (bound != std::string::npos) shortSource.replace(bound, 7, "1000");
    long shortCalls = 0;
    bool warmed = RunProgram(nullptr, source) && RunProgram(nullptr, shortSource, &shortCalls);
    long heapCalls = 0;
    for (auto _ : state) {
        if (!warmed || !RunProgram(&state, source, &heapCalls)) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    double perRun = static_cast<double>(heapCalls) / static_cast<double>(state.iterations());
    state.counters["heap_calls_in_iterations"] = benchmark::Counter(perRun - static_cast<double>(shortCalls));
}

void BM_Vorp_Loops500x500(benchmark::State& state) { RunVs(state, "loops.vs"); }
void BM_Vorp_Methods100k(benchmark::State& state) { RunVs(state, "methods.vs"); }

void BM_Vorp_Compile2000Functions(benchmark::State& state) {
    bench_support::SetupWithScripts();
    std::string source = ManyFunctions();
    for (auto _ : state) {
        // The twin times only compiling: creating and releasing the script and its owner are not timed.
        state.PauseTiming();
        CActionScript* script = new CActionScript(1);
        AddReference(script);
        script->SetText(source.c_str());
        CObject* owner = new CObject(0);
        AddReference(owner);
        bool ok;
        {
            CScriptContext ctx;
            state.ResumeTiming();
            ok = CompileScript(script, 2, &ctx) && LowerStatements(script, nullptr, 0, -1, 2, owner, &ctx);
            state.PauseTiming();
        }
        ReleaseReference(owner);
        ReleaseReference(script);
        ReleaseDeferred();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("compiling failed");
            break;
        }
    }
}

// Runs a twin under another interpreter once: its printed milliseconds, and the processor time of the
// whole process in cpuSeconds when asked; false when it is not available or failed.
bool RunTwin(const char* engine, const char* program, double& milliseconds, double* cpuSeconds = nullptr) {
    std::string path = (ProgramFolder() / program).string();
    std::string wrapped;
    std::vector<std::string> arguments;
    if (std::string(engine) == "node") {
        // node prints with console.log; the twins call print.
        wrapped = "globalThis.print = console.log; require('vm').runInThisContext(require('fs').readFileSync('" +
                  path + "', 'utf8'))";
        arguments = {"node", "--jitless", "--no-warnings", "-e", wrapped};
    } else {
        arguments = {engine, path};
    }
    std::string out;
    if (!RunCaptured(arguments, out, cpuSeconds)) return false;
    milliseconds = atof(out.c_str());
    return true;
}

// Runs a twin under another interpreter; its printed milliseconds are the iteration's time.
void RunPeer(benchmark::State& state, const char* engine, const char* program) {
    for (auto _ : state) {
        double milliseconds = 0;
        if (!RunTwin(engine, program, milliseconds)) {
            state.SkipWithError((std::string(engine) + " is not available or failed").c_str());
            break;
        }
        state.SetIterationTime(milliseconds / 1000.0);
    }
}

// fib(27) here and under mujs (the anchor) in the same iteration, each timing only the recursion; the
// counter ours_over_mujs is ours/mujs in elapsed time over all iterations. On a busy machine elapsed
// time is mostly waiting: cpu_ours_over_mujs divides the processor time of our run by that of the whole
// mujs process (its start and parse, about a millisecond, included). The iteration's time is ours.
void BM_Vorp_Fib27OverMujs(benchmark::State& state) {
    bench_support::SetupWithScripts();
    std::string source = ReadProgram("fib27.vs");
    double ours = 0, anchor = 0, oursCpu = 0, anchorCpu = 0;
    for (auto _ : state) {
        double seconds = 0, cpu = 0, milliseconds = 0, twinCpu = 0;
        if (!RunProgram(nullptr, source, nullptr, &seconds, &cpu) ||
            !RunTwin("mujs", "fib27.js", milliseconds, &twinCpu)) {
            state.SkipWithError("the program failed, or mujs is not available");
            break;
        }
        ours += seconds;
        anchor += milliseconds / 1000.0;
        oursCpu += cpu;
        anchorCpu += twinCpu;
        state.SetIterationTime(seconds);
    }
    if (anchor > 0) state.counters["ours_over_mujs"] = ours / anchor;
    if (anchorCpu > 0) state.counters["cpu_ours_over_mujs"] = oursCpu / anchorCpu;
}

// 2,000,000 appends of 25 characters to a text by "s = s + t" and the same appends by "s += t" (the
// anchor), both run in each iteration: the same text is built the same way but for the operator. The
// counter is the sum's time over the append's; the iteration's time is the sum's.
void BM_Vorp_TextSumOverAppend2M(benchmark::State& state) {
    bench_support::SetupWithScripts();
    std::string sum = ReadProgram("text_sum.vs");
    std::string append = ReadProgram("text_append.vs");
    double sumSeconds = 0, appendSeconds = 0;
    for (auto _ : state) {
        double one = 0, other = 0;
        if (!RunProgram(nullptr, sum, nullptr, &one) || !RunProgram(nullptr, append, nullptr, &other)) {
            state.SkipWithError("the program failed");
            break;
        }
        sumSeconds += one;
        appendSeconds += other;
        state.SetIterationTime(one);
    }
    if (appendSeconds > 0) state.counters["sum_over_append"] = sumSeconds / appendSeconds;
}

}  // namespace

BENCHMARK(BM_Vorp_Fib24)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Vorp_Loops500x500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Vorp_Methods100k)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Vorp_Compile2000Functions)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Vorp_Churn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Vorp_Fib27OverMujs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Vorp_TextSumOverAppend2M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

#define PEER(engine, program, label)                                                                  \
    BENCHMARK_CAPTURE(RunPeer, engine##_##label, #engine, program)                                    \
        ->UseManualTime()                                                                              \
        ->Unit(benchmark::kMillisecond)                                                                \
        ->Iterations(5)
PEER(mujs, "fib.js", Fib24);
PEER(mujs, "loops.js", Loops500x500);
PEER(mujs, "methods.js", Methods100k);
PEER(mujs, "compile.js", Compile2000Functions);
PEER(duk, "fib.js", Fib24);
PEER(duk, "loops.js", Loops500x500);
PEER(duk, "methods.js", Methods100k);
PEER(duk, "compile.js", Compile2000Functions);
PEER(node, "fib.js", Fib24);
PEER(node, "loops.js", Loops500x500);
PEER(node, "methods.js", Methods100k);
PEER(node, "compile.js", Compile2000Functions);
PEER(mujs, "churn.js", Churn);
PEER(node, "churn.js", Churn);
