// XML values on a generated 20 MB document (100,000 items with attributes, entities, nested elements
// and text): our reader (ParseXmlText) and writer (toXMLString, pretty printed with an indent of 2)
// against `xmllint --format` (reading and writing the file, started by the benchmark, so its start-up
// is timed with it) and python3's xml.etree.ElementTree (fromstring and tostring, timed inside
// python3 over the same bytes, its best of three runs).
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
#include "core/text_string.h"
#include "object/deferred_release.h"
#include "shell/startup.h"
#include "values/value_units.h"
#include "values/xml_unit.h"

namespace {

struct Document {
    std::string text;
    std::string path;
    Document() {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog version=\"2\">\n";
        for (int i = 0; text.size() < 20u * 1000 * 1000; ++i) {
            text += "  <item id=\"" + std::to_string(i) + "\" kind=\"" + (i % 3 == 0 ? "book" : "disc") +
                    "\" note=\"a &amp; b &lt; c\">\n    <title>Title number " + std::to_string(i) +
                    " &amp; friends</title>\n    <price currency=\"EUR\">" + std::to_string(i % 997) + "." +
                    std::to_string(i % 100) + "</price>\n    <tags><tag>one</tag><tag>two</tag><tag>caf\xC3\xA9</tag></tags>\n"
                    "    <text>Some running text that goes on for a while, with a few words in it.</text>\n  </item>\n";
        }
        text += "</catalog>\n";
        path = (std::filesystem::temp_directory_path() / ("vorp-bench-xml-" + std::to_string(getpid()) + ".xml")).string();
        std::ofstream(path, std::ios::binary) << text;
    }
    ~Document() { std::filesystem::remove(path); }
};

Document& Doc() {
    static Document d;
    return d;
}

void BM_XmlParse(benchmark::State& state) {
    Document& d = Doc();
    for (auto _ : state) {
        CXML* root = new CXML();
        AddReference(root);
        ParseXmlText(root, d.text.c_str(), nullptr);
        benchmark::DoNotOptimize(root);
        ReleaseReference(root);
        ReleaseDeferred();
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

// Reading and writing back, as xmllint --format does in one run.
void BM_XmlParseAndToXMLString(benchmark::State& state) {
    Document& d = Doc();
    for (auto _ : state) {
        CXML* root = new CXML();
        AddReference(root);
        ParseXmlText(root, d.text.c_str(), nullptr);
        CString out;
        root->ToXMLString(0, out);
        benchmark::DoNotOptimize(out.data);
        ReleaseReference(root);
        ReleaseDeferred();
    }
}
BENCHMARK(BM_XmlParseAndToXMLString)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XmllintFormat(benchmark::State& state) {
    Document& d = Doc();
    for (auto _ : state) {
        std::vector<std::string> arguments{"xmllint", "--format", d.path};
        auto start = std::chrono::steady_clock::now();
        pid_t pid = SpawnQuiet(arguments, -1, -1);
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("xmllint failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_XmllintFormat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// python3's ElementTree: one run gives the best of three for each step.
bool PythonTimes(double& parse, double& write) {
    static double p = -1, w = -1;
    if (p < 0) {
        const std::string command =
            "python3 -c \"import sys, time, xml.etree.ElementTree as ET\n"
            "data = open(sys.argv[1], 'rb').read()\n"
            "bp = bw = 1e9\n"
            "for _ in range(3):\n"
            "    t = time.perf_counter(); root = ET.fromstring(data); bp = min(bp, time.perf_counter() - t)\n"
            "    t = time.perf_counter(); out = ET.tostring(root); bw = min(bw, time.perf_counter() - t)\n"
            "print('parse', bp); print('write', bw)\" " +
            Doc().path;
        FILE* pipe = popen(command.c_str(), "r");
        char line[128];
        while (pipe != nullptr && fgets(line, sizeof line, pipe) != nullptr) {
            if (sscanf(line, "parse %lf", &p) == 1) continue;
            sscanf(line, "write %lf", &w);
        }
        if (pipe != nullptr) pclose(pipe);
    }
    parse = p;
    write = w;
    return p >= 0 && w >= 0;
}

void BM_PythonElementTreeParse(benchmark::State& state) {
    double parse = 0, write = 0;
    if (!PythonTimes(parse, write)) {
        state.SkipWithError("python3 failed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(parse);
}
BENCHMARK(BM_PythonElementTreeParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PythonElementTreeToString(benchmark::State& state) {
    double parse = 0, write = 0;
    if (!PythonTimes(parse, write)) {
        state.SkipWithError("python3 failed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(write);
}
BENCHMARK(BM_PythonElementTreeToString)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
