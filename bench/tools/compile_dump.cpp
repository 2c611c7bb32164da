// Writes what the Flash compilers make of a set of texts, so that a change meant to keep the output
// can be checked byte for byte: for each text of tests/flash_corpus, of fuzz/corpus/script and the two
// compile benchmarks' programs, the AVM1 actions and AS2 class records (mode 4), the ABC block of the
// Flash 9 route (bench/as3_corpus.h) and the ActionScript 3 text of the writer, with the reports each
// compile gave. Usage: bench_compile_dump FOLDER; then compare two such folders with diff -r.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "codegen/abc_writer.h"
#include "codegen/avm1_compiler.h"
#include "core/byte_stream.h"
#include "object/deferred_release.h"
#include "object/script_context.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/action_script.h"
#include "swf/swf_record.h"

#include "../as3_corpus.h"
#include "../bench_setup.h"
#include "../compile_programs.h"

namespace {

std::string g_reports;

int Collect(void*, const char* text, const char* title, uint32_t) {
    g_reports += std::string(title != nullptr ? title : "") + ": " + (text != nullptr ? text : "") + "\n";
    return 0;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Bytes(const CByteStream& s) { return std::string(reinterpret_cast<const char*>(s.data), s.length); }

std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* folder = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void Dump(const std::string& out, const std::string& name, const std::string& text) {
    ResetErrorCount(false);
    std::string result;
    {
        g_reports.clear();
        CActionScript* script = new CActionScript(1);
        AddReference(script);
        script->SetText(text.c_str());
        CSwfRecordList actions, classes;
        CScriptContext ctx;
        bool ok = CompileStatementsToAvm1(script, nullptr, 0, 0, actions, nullptr, 4, 0, kAvm1AllBranches, &ctx);
        ReleaseReference(script);
        ReleaseDeferred();
        TakeAs2ClassRecords(classes);
        CByteStream s;
        actions.WriteAll(s);
        result += "avm1 " + std::to_string(ok) + "\n" + Bytes(s);
        CByteStream c;
        classes.WriteAll(c);
        result += "\nclasses\n" + Bytes(c) + "\nreports\n" + g_reports;
    }
    {
        g_reports.clear();
        CAbcWriter w;
        bool ok = as3_corpus::CompileProgramAbc(text, w);
        CByteStream s;
        if (ok) w.Write(s, kAbcVersion);
        ReleaseDeferred();
        result += "\nabc " + std::to_string(ok) + "\n" + Bytes(s) + "\nreports\n" + g_reports;
    }
    {
        g_reports.clear();
        std::string file;
        bool ok = as3_corpus::WriteProgramClass("Program", text, file);
        ReleaseDeferred();
        result += "\nas3 " + std::to_string(ok) + "\n" + file + "\nreports\n" + g_reports;
    }
    WriteFile(out + "/" + name, result);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    bench_support::SetupWithScripts();
    SetErrorBoxSink(Collect);
    const std::string out = argv[1];
    int count = 0;
    const std::pair<const char*, const char*> sources[] = {{"/tests/flash_corpus", "corpus_"},
                                                           {"/fuzz/corpus/script", "fuzz_"}};
    for (const auto& [sub, prefix] : sources) {
        const std::string dir = std::string(VORP_SOURCE_DIR) + sub;
        for (const std::string& name : Files(dir)) {
            std::ifstream in(dir + "/" + name, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            Dump(out, prefix + name, text);
            ++count;
        }
    }
    Dump(out, "bench_flash8", compile_programs::Flash8Program());
    Dump(out, "bench_flash9", compile_programs::Flash9Program());
    std::printf("%d texts\n", count + 2);
    return 0;
}
