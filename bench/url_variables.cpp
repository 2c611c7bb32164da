// Decoding a URL-variables reply of 80,000 pairs (about 1.1 MB, with "+" and "%" escapes) into a
// URLVariables object, as URLVariables.decode and LoadVars do, against python3's
// urllib.parse.parse_qsl on the same text (the anchor, run by this benchmark in a child python3 that
// times parse_qsl alone, the median of 9 parses). The counter ratio_ours_over_python is our time per
// decode over python's; an object that looked its names up one by one took 9.7 s here.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "core/pool_alloc.h"
#include "object/deferred_release.h"
#include "shell/startup.h"
#include "values/runtime/url_loader.h"
#include "values/value_units.h"

namespace {

constexpr int kPairs = 80000;

const std::string& Reply() {
    static const std::string text = [] {
        std::string t;
        char pair[64];
        for (int i = 0; i < kPairs; ++i) {
            snprintf(pair, sizeof pair, "%sk%d=v+%d%%21", i > 0 ? "&" : "", i, i % 10);
            t += pair;
        }
        return t;
    }();
    return text;
}

// Seconds python3's parse_qsl takes for the same text (median of 9), or a negative number when python3
// cannot run.
double PythonSeconds() {
    static const double seconds = [] {
        const std::string dir = std::filesystem::temp_directory_path() / ("vorp-bench-urlvars-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/reply.txt", std::ios::binary) << Reply();
        std::ofstream(dir + "/anchor.py")
            << "import sys, time, urllib.parse\n"
               "text = open(sys.argv[1], encoding='latin-1').read()\n"
               "times = []\n"
               "for _ in range(9):\n"
               "    start = time.perf_counter()\n"
               "    pairs = urllib.parse.parse_qsl(text, keep_blank_values=True, encoding='latin-1')\n"
               "    times.append(time.perf_counter() - start)\n"
               "assert len(pairs) == " << kPairs << "\n"
               "print(sorted(times)[4])\n";
        std::vector<std::string> arguments{"python3", dir + "/anchor.py", dir + "/reply.txt"};
        std::string out;
        const bool ran = RunCaptured(arguments, out);
        std::filesystem::remove_all(dir);
        if (!ran) return -1.0;
        return std::stod(out);
    }();
    return seconds;
}

void BM_DecodeUrlVariables(benchmark::State& state) {
    static const bool ready = [] {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        return true;
    }();
    (void)ready;
    const double anchor = PythonSeconds();
    if (anchor <= 0) {
        state.SkipWithError("python3 did not time parse_qsl");
        return;
    }
    const std::string& text = Reply();
    int32_t count = 0;
    double decoding = 0;
    for (auto _ : state) {
        CURLVariables* variables = new CURLVariables(1);
        AddReference(variables);
        const auto start = std::chrono::steady_clock::now();
        variables->Decode(text.c_str(), nullptr);
        decoding += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        count = variables->PropertyCount();
        ReleaseReference(variables);
        ReleaseDeferred();
        state.ResumeTiming();
    }
    if (count != kPairs) state.SkipWithError("not every pair was decoded");
    state.counters["python_ms"] = anchor * 1000.0;
    state.counters["ratio_ours_over_python"] = decoding / static_cast<double>(state.iterations()) / anchor;
}
BENCHMARK(BM_DecodeUrlVariables)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
