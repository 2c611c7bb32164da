// The programs of tests/flash_corpus compiled for Flash 9, each as the constructor code of a document
// class in a version 9 movie, played by Ruffle in one browser: the trace lines must equal those of our
// interpreter (but for the rows of flash9_differences.tsv), Ruffle must log no error or warning, and
// swfdump must disassemble every block. Programs the compiler cannot yet express are left out.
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

// Programs that use what this compiler does not express yet (functions, classes, switch, for-in,
// with, built-ins other than trace, ...).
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

// The program as the constructor of the document class Main (extends flash.display.Sprite).
// Its DoABC tag is also added to the dump movie.
bool WriteProgramMovie9(const std::string& text, const std::string& path, std::string& errors, CSwfMovie& dump) {
    InitOnce();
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
    bool ok = CompileScriptToAvm2(script, w, body, nullptr, &ctx);
    ReleaseReference(script);
    body.code.WriteByte(0x47);
    for (const std::string& e : sink.Texts()) errors += e + "\n";
    if (!ok || !sink.Texts().empty()) return false;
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
    };
    std::vector<Program> programs;
    for (const auto& entry : fs::directory_iterator(CorpusDir())) {
        if (entry.path().extension() != ".vs") continue;
        std::string name = entry.path().filename().string();
        if (LeftOut().count(name)) continue;
        programs.push_back({name, entry.path().string(), (dir / (entry.path().stem().string() + ".swf")).string()});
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
        job += (i ? ", " : "") + std::string("{\"file\": \"") + programs[i].movie +
               "\", \"width\": 400, \"height\": 300, \"waitMs\": 400}";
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

    std::string npm = swf_test::NpmJudges();
    std::string driver = VORP_SOURCE_DIR;
    driver += "/tests/swf/ruffle_driver.mjs";
    std::string output;
    std::string command = "node " + ShellQuote(driver);
    command += " " + ShellQuote(npm);
    command += " " + ShellQuote(jobFile);
    ASSERT_EQ(RunCommand(command, &output), 0) << output;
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
        EXPECT_EQ(traces[movie], expected) << p.name;
        EXPECT_TRUE(problems[movie].empty()) << p.name << "\n" << (problems[movie].empty() ? "" : problems[movie][0]);
    }
}

}  // namespace
