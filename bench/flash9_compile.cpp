// Compiling a 1,000-line program (100 functions of ten lines: a loop, conditions, an array, a call and
// a return) for Flash 9: the text compiled from scratch into ABC method bodies, against
// the same text compiled into Flash 8 records in the same iteration (counter abc_over_avm1), and
// against mujs compiling the JavaScript twin of the program with new Function (counter abc_over_mujs;
// the twin compiles it 20 times and prints the milliseconds of one). Times are per 1,000 lines.
// The code size of the corpus programs on both Flash 9 routes (bench/as3_corpus.h): swfdump's
// code_length sum of their methods from our ABC against mxmlc's from the ActionScript 3 the writer
// makes of them (counter code_over_mxmlc). A program of all different names shows that the compile
// time per line does not grow with the pools.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codegen/abc_writer.h"
#include "codegen/avm1_compiler.h"
#include "codegen/avm2_compiler.h"
#include "core/pool_alloc.h"
#include "object/deferred_release.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"
#include "values/value_units.h"

#include "as3_corpus.h"
#include "bench_process.h"
#include "compile_programs.h"
#include "bench_setup.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool CompileAbc(const std::string& text) {
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(text.c_str());
    CAbcWriter w;
    w.Init();
    CScriptContext ctx;
    CAvm2MethodCode body;
    bool ok = CompileScriptToAvm2(script, w, body, nullptr, &ctx, kAvm2VariablesAsGlobals);
    bool methodsOk = true;
    ok = CompileMethodsToAvm2(script, w, nullptr, 9, &ctx, methodsOk) >= 0 && methodsOk && ok;
    ReleaseReference(script);
    ReleaseDeferred();
    return ok;
}

bool CompileAvm1(const std::string& text) {
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(text.c_str());
    CSwfRecordList actions;
    CScriptContext ctx;
    bool ok = CompileStatementsToAvm1(script, nullptr, 0, 0, actions, nullptr, 4, 0, kAvm1AllBranches, &ctx);
    ReleaseReference(script);
    ReleaseDeferred();
    return ok && actions.Count() > 0;
}

// The JavaScript twin: the program as a text compiled 20 times; prints the milliseconds of one.
std::string WriteTwin(const std::string& text) {
    std::string json = "\"";
    for (char ch : text) {
        if (ch == '\n') json += "\\n";
        else if (ch == '"' || ch == '\\') json += std::string("\\") + ch;
        else json += ch;
    }
    json += "\"";
    std::filesystem::path path = std::filesystem::temp_directory_path() / "vorp_flash9_compile_twin.js";
    std::ofstream out(path);
    out << "var source = " << json << ";\n"
        << "var start = Date.now();\n"
        << "for (var i = 0; i < 20; i++) new Function(source);\n"
        << "print((Date.now() - start) / 20);\n";
    return path.string();
}

void BM_Flash9CompileThousandLines(benchmark::State& state) {
    bench_support::SetupWithScripts();
    std::string text = compile_programs::Flash9Program();
    std::string twin = WriteTwin(text);
    double abc = 0, avm1 = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!CompileAbc(text)) {
            state.SkipWithError("the Flash 9 compile failed");
            break;
        }
        double seconds = SecondsSince(start);
        start = std::chrono::steady_clock::now();
        if (!CompileAvm1(text)) {
            state.SkipWithError("the Flash 8 compile failed");
            break;
        }
        avm1 += SecondsSince(start);
        abc += seconds;
        ++runs;
        state.SetIterationTime(seconds);
    }
    if (runs > 0 && avm1 > 0) state.counters["abc_over_avm1"] = abc / avm1;
    std::vector<std::string> arguments = {"mujs", twin};
    std::string out;
    if (runs > 0 && RunCaptured(arguments, out)) {
        double milliseconds = atof(out.c_str());
        if (milliseconds > 0) state.counters["abc_over_mujs"] = (abc / runs) / (milliseconds / 1000.0);
    }
}
BENCHMARK(BM_Flash9CompileThousandLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// A program whose names are all different: n pieces of ten lines, each a global variable and a
// function setting and reading four properties and that global, so that the writer's pools and the
// script's globals grow with the program. Time per 1,000 lines, which stays flat while the lookups do
// not grow with them.
std::string ManyNamesProgram(int pieces) {
    std::string text;
    for (int i = 0; i < pieces; ++i) {
        std::string n = std::to_string(i);
        text += "var v" + n + " = " + n + ";\n";
        text += "function g" + n + "(o) {\n";
        text += "  o.a" + n + " = v" + n + ";\n";
        text += "  o.b" + n + " = o.a" + n + " + 2;\n";
        text += "  o.c" + n + " = o.b" + n + " * 3;\n";
        text += "  o.e" + n + " = \"t" + n + "\";\n";
        text += "  v" + n + " = o.c" + n + " - o.a" + n + ";\n";
        text += "  trace(o.e" + n + ");\n";
        text += "  return v" + n + ";\n";
        text += "}\n";
    }
    return text;
}

void BM_Flash9CompileManyNames(benchmark::State& state) {
    bench_support::SetupWithScripts();
    const int lines = static_cast<int>(state.range(0));
    std::string text = ManyNamesProgram(lines / 10);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!CompileAbc(text)) {
            state.SkipWithError("the Flash 9 compile failed");
            break;
        }
        state.SetIterationTime(SecondsSince(start) * 1000.0 / lines);
    }
}
BENCHMARK(BM_Flash9CompileManyNames)->Arg(1000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Royale's mxmlc and swfdump are taken from the build tree, where the corpus tests install them.
void BM_Flash9CorpusCodeSize(benchmark::State& state) {
    namespace fs = std::filesystem;
    bench_support::SetupWithScripts();
    const std::string bin =
        std::string(VORP_BINARY_DIR) + "/npm/royale-0.9.12/node_modules/@apache-royale/royale-js/royale-asjs/bin/";
    if (!fs::exists(bin + "mxmlc")) {
        state.SkipWithError("Royale is not in the build tree: run test_codegen_abc's Avm2As3CorpusInterop first");
        return;
    }
    fs::path dir = fs::temp_directory_path() / "vorp_flash9_code_size";
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    CSwfMovie ours(true);
    ours.AddRecord(MakeSwfFileAttributes(nullptr, true));
    // Both routes of a program: its class file for mxmlc and its block of ours.
    auto add = [&](const std::string& stem, const std::string& text) {
        std::string file;
        CAbcWriter w;
        if (!as3_corpus::WriteProgramClass(as3_corpus::As3ClassOf(stem), text, file) ||
            !as3_corpus::CompileProgramAbc(text, w))
            return false;
        std::ofstream(dir / "src" / (as3_corpus::As3ClassOf(stem) + ".as"), std::ios::binary) << file;
        ours.AddRecord(MakeSwfDoAbc(w));
        ReleaseDeferred();
        return true;
    };
    std::vector<std::string> stems;
    for (const std::string& name : as3_corpus::Programs()) {
        std::ifstream in(as3_corpus::CorpusDir() + "/" + name, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string stem = fs::path(name).stem().string();
        if (!add(stem, text)) {
            state.SkipWithError(("a route failed on " + name).c_str());
            return;
        }
        stems.push_back(stem);
    }
    add("0", "");
    std::ofstream(dir / "src" / "Main.as", std::ios::binary) << as3_corpus::WriteDocumentClass(stems);
    ours.AddRecord(new CSwfShowFrame);
    const std::string oursFile = (dir / "ours.swf").string(), mxmlcFile = (dir / "Main.swf").string();
    ours.WriteFile(oursFile.c_str(), 9, 8000, 6000, 12);
    std::string oursDump, mxmlcDump, printed;
    for (auto _ : state) {
        std::vector<std::string> compile = {"sh", bin + "mxmlc", "-targets=SWF", "-strict=false", "-compress=false",
                                            "-source-path=" + std::string(VORP_SOURCE_DIR) +
                                                "/tests/fixtures/as_output/stubs",
                                            "-source-path+=" + (dir / "src").string(), "-output=" + mxmlcFile,
                                            (dir / "src" / "Main.as").string()};
        std::vector<std::string> dumpOurs = {"sh", bin + "swfdump", "-abc", oursFile};
        std::vector<std::string> dumpMxmlc = {"sh", bin + "swfdump", "-abc", mxmlcFile};
        if (!RunCaptured(compile, printed) || !RunCaptured(dumpOurs, oursDump) || !RunCaptured(dumpMxmlc, mxmlcDump)) {
            state.SkipWithError("mxmlc or swfdump failed");
            return;
        }
    }
    const as3_corpus::CodeSize size = as3_corpus::ProgramsCodeSize(oursDump, mxmlcDump, stems);
    state.counters["programs"] = static_cast<double>(stems.size());
    state.counters["code_ours"] = static_cast<double>(size.ours);
    state.counters["code_mxmlc"] = static_cast<double>(size.mxmlc);
    if (size.mxmlc > 0) state.counters["code_over_mxmlc"] = static_cast<double>(size.ours) / size.mxmlc;
}
BENCHMARK(BM_Flash9CorpusCodeSize)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
