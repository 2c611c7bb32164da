// The programs of tests/flash_corpus compiled for Flash 9, each as the constructor code of a document
// class in a version 9 movie (its classes as classes, its variables as script globals, its functions
// as methods of the document class), played by Ruffle in one browser: the trace lines must equal those
// of our interpreter (but for the rows of flash9_differences.tsv), Ruffle must log no error or warning
// the program does not expect, and swfdump must disassemble every block. A few programs are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "avm1_test_util.h"
#include "codegen/abc_writer.h"
#include "codegen/avm2_compiler.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/as3_catalogue.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "swf/swf_movies.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"

using namespace avm1_test;
namespace fs = std::filesystem;

namespace {

std::string CorpusDir() {
    std::string dir = VORP_SOURCE_DIR;
    dir += "/tests/flash_corpus";
    return dir;
}

// Programs that need what the program alone cannot give (see the reasons in the list).
const std::set<std::string>& LeftOut() {
    static const std::set<std::string> names = {
#include "avm2_corpus_left_out.inc"
    };
    return names;
}

struct Difference {
    int line;
    std::string ours;
    std::string flash;
};

std::map<std::string, std::vector<Difference>> ReadDifferences() {
    std::map<std::string, std::vector<Difference>> out;
    std::string file = CorpusDir();
    file += "/flash9_differences.tsv";
    std::ifstream in(file);
    std::string row;
    while (std::getline(in, row)) {
        if (row.empty() || row[0] == '#') continue;
        std::vector<std::string> cells;
        std::stringstream s(row);
        std::string cell;
        while (std::getline(s, cell, '\t')) cells.push_back(cell);
        if (cells.size() < 5 || cells[0] == "program") continue;
        out[cells[0]].push_back({std::stoi(cells[1]), cells[2], cells[3]});
    }
    return out;
}

// The player words some warnings of ActionScript 3 code differently from those of ActionScript 2.
std::string Flash9Wording(const std::string& warning) {
    const std::string fscommand = "Unhandled FSCommand: ";
    if (warning.rfind(fscommand, 0) == 0) return "Unknown FSCommand: " + warning.substr(fscommand.size());
    return warning;
}

// The Array methods of the script language, set on Array.prototype as the document class of an export
// sets them before its own code.
std::string ArrayMethodPrototypes() {
    CAs3ExportLists lists;
    for (size_t i = 0; i < As3ArrayMethods().size(); ++i) lists.arrayMethods.push_back(static_cast<int32_t>(i));
    CString text;
    WriteArrayMethodPrototypes(lists, text);
    return text.data ? text.data : "";
}

// The program as the constructor of the document class Main (extends flash.display.Sprite).
// Its DoABC tag is also added to the dump movie.
bool WriteProgramMovie9(const std::string& program, const std::string& path, std::string& errors, CSwfMovie& dump) {
    InitOnce();
    std::string text = ArrayMethodPrototypes() + program;
    ErrorSink sink;
    CAbcWriter w;
    w.Init();
    w.AddMultiname("flash.display.Sprite");
    w.AddGlobal("Main", kAbcTraitClass);
    CAvm2MethodCode body;
    static const uint8_t kPrologue[] = {0xD0, 0x30, 0xD0, 0x49, 0x00};
    body.code.WriteBytes(kPrologue, sizeof kPrologue);
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(text.c_str());
    CScriptContext ctx;
    // The program's classes first, then its code with its variables as globals, then its functions as
    // methods of Main.
    bool ok = CompileClassesToAvm2(script, w, nullptr, &ctx);
    ok = CompileScriptToAvm2(script, w, body, nullptr, &ctx, kAvm2VariablesAsGlobals) && ok;
    bool methodsOk = true;
    CompileMethodsToAvm2(script, w, nullptr, 9, &ctx, methodsOk);
    ReleaseReference(script);
    body.code.WriteByte(0x47);
    for (const std::string& e : sink.Texts()) errors += e + "\n";
    if (!ok || !methodsOk || w.failed || !sink.Texts().empty()) return false;
    int32_t constructor = w.AddMethodBody(nullptr, body.code, 9, body.maxStack, body.localCount, 1 + body.scopeDepth);
    CByteStream classCode;
    static const uint8_t kClassInit[] = {0xD0, 0x30, 0x47};
    classCode.WriteBytes(kClassInit, sizeof kClassInit);
    int32_t classInit = w.AddMethodBody(nullptr, classCode, 8, 1, 1, 1);
    w.AddClass("Main", "Sprite", constructor, classInit, true);
    w.BuildScript(nullptr);
    CSwfMovie movie(true);
    movie.AddRecord(MakeSwfFileAttributes(nullptr, true));
    movie.AddRecord(MakeSwfDoAbc(w));
    movie.AddRecord(MakeSwfSymbolClass(w));
    dump.AddRecord(MakeSwfDoAbc(w));
    movie.AddRecord(new CSwfShowFrame);
    return movie.WriteFile(path.c_str(), 9, 8000, 6000, 12);
}

TEST(Avm2CorpusInterop, ProgramsTraceAsOurInterpreter) {
    fs::path dir = fs::path(TestTempDir()) / "avm2_corpus";
    fs::create_directories(dir);
    struct Program {
        std::string name, source, movie;
        std::vector<std::string> expectedWarnings;  // "// ruffle-warn: text" lines of the program
    };
    std::vector<Program> programs;
    for (const auto& entry : fs::directory_iterator(CorpusDir())) {
        if (entry.path().extension() != ".vs") continue;
        std::string name = entry.path().filename().string();
        if (LeftOut().count(name)) continue;
        Program p{name, entry.path().string(), (dir / (entry.path().stem().string() + ".swf")).string(), {}};
        const std::string mark = "// ruffle-warn: ";
        for (const std::string& line : SplitLines(GetFile(p.source)))
            if (line.rfind(mark, 0) == 0) p.expectedWarnings.push_back(Flash9Wording(line.substr(mark.size())));
        programs.push_back(p);
    }
    std::sort(programs.begin(), programs.end(), [](const Program& a, const Program& b) { return a.name < b.name; });
    ASSERT_FALSE(programs.empty());

    std::string job = "{\"samePage\": true, \"movies\": [";
    CSwfMovie dump(true);
    dump.AddRecord(MakeSwfFileAttributes(nullptr, true));
    for (size_t i = 0; i < programs.size(); ++i) {
        std::string errors;
        EXPECT_TRUE(WriteProgramMovie9(GetFile(programs[i].source), programs[i].movie, errors, dump))
            << programs[i].name << "\n" << errors;
        // A loaded machine can take longer than the usual 400 ms: a program plays until it has traced
        // its last line as many times as the interpreter does.
        const std::vector<std::string> lines = RunInterpreter(programs[i].source);
        std::string wait = "\"waitMs\": 400";
        if (!lines.empty() &&
            std::none_of(lines.back().begin(), lines.back().end(),
                         [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }) &&
            programs[i].expectedWarnings.empty())
            wait = "\"waitMs\": 400, \"until\": \"" + lines.back() + "\", \"untilCount\": " +
                   std::to_string(std::count(lines.begin(), lines.end(), lines.back())) + ", \"settleMs\": 100";
        job += (i ? ", " : "") + std::string("{\"file\": \"") + programs[i].movie +
               "\", \"width\": 400, \"height\": 300, " + wait + "}";
    }
    job += "]}";
    std::string jobFile = (dir / "job.json").string();
    {
        std::ofstream out(jobFile);
        out << job;
    }

    // swfdump disassembles every block: all of them in one movie, so that one run reads them.
    dump.AddRecord(new CSwfShowFrame);
    std::string dumpFile = (dir / "all_blocks.swf").string();
    ASSERT_TRUE(dump.WriteFile(dumpFile.c_str(), 9, 8000, 6000, 12));
    const std::string bin = "@apache-royale/royale-js/royale-asjs/bin";
    std::string swfdump = InstallNpmPackages("royale-0.9.12", "@apache-royale/royale-js@0.9.12", bin) +
                          "/node_modules/" + bin + "/swfdump";
    {
        std::string output;
        EXPECT_EQ(RunCommand("sh " + ShellQuote(swfdump) + " -abc " + ShellQuote(dumpFile) + " 2>&1", &output), 0)
            << output;
        size_t blocks = 0;
        for (size_t at = output.find("<DoABC"); at != std::string::npos; at = output.find("<DoABC", at + 1)) ++blocks;
        EXPECT_EQ(blocks, programs.size()) << output.substr(0, 2000);
    }

    std::string output;
    ASSERT_EQ(RunCommand(RuffleDriverCommand(jobFile), &output), 0) << output;
    std::map<std::string, std::vector<std::string>> traces, problems;
    std::string current;
    for (const std::string& line : SplitLines(output)) {
        if (line.rfind("MOVIE ", 0) == 0) current = line.substr(6);
        else if (line.rfind("TRACE ", 0) == 0) traces[current].push_back(line.substr(6));
        else if (line.rfind("ERROR ", 0) == 0 || line.rfind("WARN ", 0) == 0) problems[current].push_back(line);
    }
    auto differences = ReadDifferences();
    for (const Program& p : programs) {
        std::string movie = fs::path(p.movie).filename().string();
        std::vector<std::string> expected = RunInterpreter(p.source);
        for (const Difference& d : differences[p.name])
            if (d.line >= 1 && d.line <= static_cast<int>(expected.size()) && expected[d.line - 1] == d.ours)
                expected[d.line - 1] = d.flash;
        // "-": the player traces no such line.
        expected.erase(std::remove(expected.begin(), expected.end(), std::string("-")), expected.end());
        EXPECT_EQ(traces[movie], expected) << p.name;
        std::vector<std::string> unexpected;
        for (const std::string& problem : problems[movie]) {
            bool known = false;
            for (const std::string& w : p.expectedWarnings) known = known || problem.find(w) != std::string::npos;
            if (!known) unexpected.push_back(problem);
        }
        for (const std::string& w : p.expectedWarnings) {
            bool seen = false;
            for (const std::string& problem : problems[movie]) seen = seen || problem.find(w) != std::string::npos;
            EXPECT_TRUE(seen) << p.name << " did not log " << w;
        }
        EXPECT_TRUE(unexpected.empty()) << p.name << "\n" << (unexpected.empty() ? "" : unexpected[0]);
    }
}

}  // namespace
