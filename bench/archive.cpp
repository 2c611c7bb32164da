// Content archives against zip -9 / unzip on the same tree of about 2,000 files, and entry lookup by
// name in an archive of 10,000 entries.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/pool_alloc.h"
#include "orvo_core_error/orvo_core_error.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;
constexpr int kLookupEntries = 10000;

struct Tree {
    std::string root;     // scratch folder of this run
    std::string sources;  // the tree of files
    std::vector<std::string> names;
    int64_t bytes = 0;
};

// Pages, scripts, pictures (incompressible) and sparse data, like the program's content folders.
std::string Content(int i) {
    std::string s;
    // The seed depends on the file number alone, so every run builds the same tree. Using i + 1
    // keeps file 0 from getting a zero seed, on which the xorshift steps below would stay at zero.
    uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
    switch (i % 4) {
        case 0:
            for (int k = 0; k < 60 + i % 200; ++k)
                s += "<tr><td class=\"cell\">item " + std::to_string(k * i % 977) + "</td></tr>\n";
            break;
        case 1:
            for (int k = 0; k < 40 + i % 150; ++k)
                s += "function f" + std::to_string(k) + "(a, b) { return a * " + std::to_string(k % 13) + " + b; }\n";
            break;
        case 2:
            // Between 2,000 and 13,999 bytes: file 2 gets 2000 + 74 = 2,074.
            for (int k = 0; k < 2000 + (i * 37) % 12000; ++k) {
                x ^= x << 13; x ^= x >> 17; x ^= x << 5;
                s += static_cast<char>(x);
            }
            break;
        default:
            s.assign(static_cast<size_t>(4096 + (i * 53) % 8192), '\0');
            // One byte in 97 is written and the rest stay zero. The value is the low byte of the
            // offset, so offset 291 holds 35.
            for (size_t k = 0; k < s.size(); k += 97) s[k] = static_cast<char>(k);
    }
    return s;
}

// The tree is built on the first call and shared by the benchmarks after it. The process id in the
// folder name keeps two runs at the same time apart.
Tree& TheTree() {
    static Tree tree = [] {
        Tree t;
        PoolInit();
        t.root = (fs::temp_directory_path() / ("vorp-bench-archive-" + std::to_string(getpid()))).string();
        t.sources = t.root + "/tree";
        fs::create_directories(t.sources);
        for (int i = 0; i < kFiles; ++i) {
            // The .png names fall on the same i % 4 == 2 files that Content fills with
            // pseudo-random bytes.
            std::string name = "file" + std::to_string(i) + (i % 4 == 2 ? ".png" : ".html");
            std::string bytes = Content(i);
            std::ofstream(t.sources + "/" + name, std::ios::binary) << bytes;
            t.names.push_back(name);
            t.bytes += static_cast<int64_t>(bytes.size());
        }
        return t;
    }();
    return tree;
}

// Succeeds only when the output file could be created and Write reports exactly kFiles, so a
// partly written archive counts as a failure.
bool Pack(const Tree& t, const std::string& out) {
    CArchiveFile writer;
    for (const std::string& name : t.names) writer.AddEntry(name.c_str(), (t.sources + "/" + name).c_str(), "", 1);
    CFile file(2);
    if (!file.Create(out.c_str())) return false;
    return writer.Write(file) == kFiles;
}

void Run(const std::string& command) {
    // A command that fails, for example because zip is not installed, ends the whole program
    // instead of leaving a meaningless time.
    if (system(command.c_str()) != 0) abort();
}

void BM_ArchivePack(benchmark::State& state) {
    Tree& t = TheTree();
    std::string out = t.root + "/bench.archive";
    for (auto _ : state) {
        if (!Pack(t, out)) state.SkipWithError("pack failed");
    }
    // Throughput counts the source bytes, not the packed ones, so a better compression ratio does
    // not change the amount of work reported.
    state.SetBytesProcessed(state.iterations() * t.bytes);
    state.counters["packed_bytes"] = static_cast<double>(fs::file_size(out));
}

void BM_ZipPack(benchmark::State& state) {
    Tree& t = TheTree();
    std::string out = t.root + "/bench.zip";
    for (auto _ : state) {
        // zip updates an archive that already exists, so the old one has to go for each pass to
        // pack from nothing.
        fs::remove(out);
        Run("cd '" + t.sources + "' && zip -9 -q -r '" + out + "' .");
    }
    state.SetBytesProcessed(state.iterations() * t.bytes);
    state.counters["packed_bytes"] = static_cast<double>(fs::file_size(out));
}

void BM_ArchiveUnpack(benchmark::State& state) {
    Tree& t = TheTree();
    std::string archive = t.root + "/unpack.archive";
    // The archive is made before the loop, so packing stays out of the unpack time.
    Pack(t, archive);
    std::string folder = t.root + "/out_archive";
    for (auto _ : state) {
        // Clearing the last pass's output is part of the measured time here and in BM_Unzip alike.
        fs::remove_all(folder);
        fs::create_directories(folder);
        CArchiveFile reader;
        if (!reader.OpenPath(archive.c_str()) || !reader.ExtractAll(folder.c_str())) state.SkipWithError("unpack failed");
    }
    state.SetBytesProcessed(state.iterations() * t.bytes);
}

void BM_Unzip(benchmark::State& state) {
    Tree& t = TheTree();
    std::string zip = t.root + "/unpack.zip";
    fs::remove(zip);
    Run("cd '" + t.sources + "' && zip -9 -q -r '" + zip + "' .");
    std::string folder = t.root + "/out_zip";
    for (auto _ : state) {
        fs::remove_all(folder);
        // With -o unzip overwrites without asking, so it cannot stop at a prompt.
        Run("unzip -q -o '" + zip + "' -d '" + folder + "'");
    }
    state.SetBytesProcessed(state.iterations() * t.bytes);
}

// Lookup of names (in another letter case) among 10,000 entries.
void BM_ArchiveLookup(benchmark::State& state) {
    Tree& t = TheTree();
    std::string path = t.root + "/lookup.archive";
    // The library may call this function several times while it settles the iteration count; the
    // archive of the first call is reused.
    if (!fs::exists(path)) {
        std::string empty = t.root + "/empty_source";
        // Every entry takes its content from this one empty file, which keeps the archive down to
        // little more than its names.
        std::ofstream(empty) << "";
        CArchiveFile writer;
        for (int i = 0; i < kLookupEntries; ++i)
            writer.AddEntry(("folder\\page_" + std::to_string(i) + ".html").c_str(), empty.c_str(), i % 3 ? "" : "common", 0);
        CFile out(2);
        out.Create(path.c_str());
        writer.Write(out);
    }
    CArchiveFile reader;
    if (!reader.OpenPath(path.c_str())) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<std::string> queries;
    // The queries differ from the stored names in letter case and in the slash. Since 7919 shares
    // no factor with 10,000, the 64 numbers are distinct and scattered: 0, 7919, 5838 and so on.
    for (int i = 0; i < 64; ++i) queries.push_back("FOLDER/Page_" + std::to_string((i * 7919) % kLookupEntries) + ".HTML");
    size_t q = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.FindEntry(queries[q].c_str(), nullptr));
        q = (q + 1) % queries.size();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// zip and unzip work in child processes, whose time the default CPU clock of this process would
// miss, so these four are measured by wall clock.
BENCHMARK(BM_ArchivePack)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ZipPack)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ArchiveUnpack)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ArchiveLookup)->Unit(benchmark::kMicrosecond);
