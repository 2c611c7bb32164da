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
#include "avm2_corpus_util.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "swf/swf_movies.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"

using namespace avm1_test;
using namespace avm2_corpus;
namespace fs = std::filesystem;

namespace {

TEST(Avm2CorpusInterop, ProgramsTraceAsOurInterpreter) {
    fs::path dir = fs::path(TestTempDir()) / "avm2_corpus";
    fs::create_directories(dir);
    struct Program {
        std::string name, source, movie;
        std::vector<std::string> expectedWarnings;  // "// ruffle-warn: text" lines of the program
    };
    std::vector<Program> programs;
    for (const std::string& name : Programs()) {
        std::string source = CorpusDir() + "/" + name;
        programs.push_back({name, source, (dir / (fs::path(name).stem().string() + ".swf")).string(),
                            ExpectedWarnings(source)});
    }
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
    std::string swfdump = RoyaleTool("swfdump");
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
    auto differences = ReadCorpusDifferences("flash9_differences.tsv");
    for (const Program& p : programs) {
        std::string movie = fs::path(p.movie).filename().string();
        std::vector<std::string> expected = ApplyDifferences(RunInterpreter(p.source), differences[p.name]);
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
