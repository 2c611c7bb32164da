// XML values on a generated 20 MB document (100,000 items with attributes, entities, nested elements
// and text).
// - Against `xmllint --format`: both sides run as processes of their own, started the same way, each
//   reading the file, parsing it, writing it as indented text to /dev/null and freeing the tree: ours
//   is bench_xml_format (bench/tools/xml_format.cpp, toXMLString pretty printed with an indent of 2).
//   Their wall times and peak memory (GNU time's maximum resident size) are compared; the test
//   XmlInterop.IndentedWriteIsXmllintFormat checks that both write the same document.
// - Against python3's xml.etree.ElementTree: both sides parse the same bytes from memory into a tree
//   and free it again, best of three runs in a warm process each (fromstring and del in python3,
//   ParseXmlText and the release here).
// - Our reader and writer alone, in this process.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "core/pool_alloc.h"
#include "core/text_string.h"
#include "object/deferred_release.h"
#include "shell/startup.h"
#include "values/value_units.h"
#include "values/xml_unit.h"
#include "xml_document.h"

namespace {

struct Document {
    std::string text;
    std::string path;
    Document() {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        text = xml_bench::MakeCatalog(20u * 1000 * 1000);
        path = (std::filesystem::temp_directory_path() / ("vorp-bench-xml-" + std::to_string(getpid()) + ".xml")).string();
        std::ofstream(path, std::ios::binary) << text;
    }
    ~Document() { std::filesystem::remove(path); }
};

Document& Doc() {
    static Document d;
    return d;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// ---- our reader and writer alone, in this process ----

void BM_XmlParse(benchmark::State& state) {
    Document& d = Doc();
    for (auto _ : state) {
        CXML* root = new CXML();
        AddReference(root);
        ParseXmlText(root, d.text.c_str(), nullptr);
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        ReleaseReference(root);
        ReleaseDeferred();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.text.size()));
}
BENCHMARK(BM_XmlParse)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XmlToXMLString(benchmark::State& state) {
    Document& d = Doc();
    CXML* root = new CXML();
    AddReference(root);
    ParseXmlText(root, d.text.c_str(), nullptr);
    int64_t written = 0;
    for (auto _ : state) {
        CString out;
        root->ToXMLString(0, out);
        written = out.length;
        benchmark::DoNotOptimize(out.data);
    }
    ReleaseReference(root);
    ReleaseDeferred();
    state.counters["bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_XmlToXMLString)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- against xmllint --format: both sides as processes of their own ----

struct ProcessRun {
    double ms = -1;
    double peakMb = -1;
};

// Starts the program under GNU time with its output to /dev/null and waits for it: its wall time and
// its peak memory as GNU time reports it. (The peak that wait4 gives this process for a child started
// straight from it would count this process's own memory, which the child shares until it starts
// the program.)
ProcessRun RunQuiet(const std::vector<std::string>& program) {
    ProcessRun run;
    static const std::string report = (std::filesystem::temp_directory_path() /
                                       ("vorp-bench-xml-peak-" + std::to_string(getpid()))).string();
    std::vector<std::string> arguments{"/usr/bin/time", "-f", "%M", "-o", report};
    arguments.insert(arguments.end(), program.begin(), program.end());
    auto start = std::chrono::steady_clock::now();
    pid_t pid = SpawnQuiet(arguments, -1, -1);
    if (pid < 0) return run;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double kilobytes = -1;
    if (FILE* f = fopen(report.c_str(), "r")) {
        if (fscanf(f, "%lf", &kilobytes) != 1) kilobytes = -1;
        fclose(f);
    }
    std::filesystem::remove(report);
    if (kilobytes < 0) return run;
    run.ms = ms;
    run.peakMb = kilobytes / 1024.0;
    return run;
}

std::vector<std::string> OursFormat() { return {VORP_XML_FORMAT, Doc().path}; }
std::vector<std::string> XmllintFormat() { return {"xmllint", "--format", Doc().path}; }

void FormatProcess(benchmark::State& state, std::vector<std::string> arguments) {
    double peak = 0;
    for (auto _ : state) {
        ProcessRun run = RunQuiet(arguments);
        if (run.ms < 0) {
            state.SkipWithError((arguments[0] + " failed").c_str());
            return;
        }
        state.SetIterationTime(run.ms / 1000);
        peak = std::max(peak, run.peakMb);
    }
    state.counters["peak_mb"] = peak;
}

void BM_XmlFormatProcessOurs(benchmark::State& state) { FormatProcess(state, OursFormat()); }
BENCHMARK(BM_XmlFormatProcessOurs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XmllintFormat(benchmark::State& state) { FormatProcess(state, XmllintFormat()); }
BENCHMARK(BM_XmllintFormat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Both programs alternately; the medians of the times, the largest peaks and the ratios ours / xmllint
// (below 1 where ours is faster or smaller).
void BM_RatioXmlFormat(benchmark::State& state) {
    std::vector<double> ours, theirs;
    double oursPeak = 0, theirsPeak = 0;
    for (auto _ : state) {
        ProcessRun a = RunQuiet(OursFormat());
        ProcessRun b = RunQuiet(XmllintFormat());
        if (a.ms < 0 || b.ms < 0) {
            state.SkipWithError("a format run failed");
            return;
        }
        ours.push_back(a.ms);
        theirs.push_back(b.ms);
        oursPeak = std::max(oursPeak, a.peakMb);
        theirsPeak = std::max(theirsPeak, b.peakMb);
        state.SetIterationTime((a.ms + b.ms) / 1000);
    }
    const double ms = Median(ours), xmllintMs = Median(theirs);
    state.counters["ours_ms"] = ms;
    state.counters["xmllint_ms"] = xmllintMs;
    state.counters["ratio"] = xmllintMs > 0 ? ms / xmllintMs : 0;
    state.counters["ours_peak_mb"] = oursPeak;
    state.counters["xmllint_peak_mb"] = theirsPeak;
    state.counters["peak_ratio"] = theirsPeak > 0 ? oursPeak / theirsPeak : 0;
}
BENCHMARK(BM_RatioXmlFormat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- against python3's ElementTree: parse from memory and free, best of three each ----

// python3 in one run: the best of three of fromstring followed by del (the tree is freed at once).
double PythonParseAndFree() {
    static double best = -1;
    if (best < 0) {
        const std::string command =
            "python3 -c \"import sys, time, xml.etree.ElementTree as ET\n"
            "data = open(sys.argv[1], 'rb').read()\n"
            "best = 1e9\n"
            "for _ in range(3):\n"
            "    t = time.perf_counter(); root = ET.fromstring(data); del root; best = min(best, time.perf_counter() - t)\n"
            "print('parse', best)\" " +
            Doc().path;
        FILE* pipe = popen(command.c_str(), "r");
        char line[128];
        while (pipe != nullptr && fgets(line, sizeof line, pipe) != nullptr) sscanf(line, "parse %lf", &best);
        if (pipe != nullptr) pclose(pipe);
    }
    return best;
}

// Ours the same way: the best of three of ParseXmlText followed by the release of the tree.
double OursParseAndFree() {
    Document& d = Doc();
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        CXML* root = new CXML();
        AddReference(root);
        ParseXmlText(root, d.text.c_str(), nullptr);
        ReleaseReference(root);
        ReleaseDeferred();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_RatioXmlParseAndFreePython(benchmark::State& state) {
    const double python = PythonParseAndFree();
    if (python < 0) {
        state.SkipWithError("python3 failed");
        return;
    }
    double ours = 0;
    for (auto _ : state) {
        ours = OursParseAndFree();
        state.SetIterationTime(ours);
    }
    state.counters["ours_ms"] = ours * 1000;
    state.counters["python_ms"] = python * 1000;
    state.counters["ratio"] = ours / python;
}
BENCHMARK(BM_RatioXmlParseAndFreePython)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
