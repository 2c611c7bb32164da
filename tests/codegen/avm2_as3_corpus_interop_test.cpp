// The programs of tests/flash_corpus written as ActionScript 3 by the AS3 writer, compiled by Royale's
// mxmlc in one run and played by Ruffle in one browser (both routes are laid out in
// bench/as3_corpus.h): each program a class of its own, which the document class Main runs from one
// method per program between marker lines. Each program must trace what our ABC traces for it (our
// interpreter's lines with the rows of flash9_differences.tsv, which the Flash 9 corpus test holds the
// ABC to) but for the rows of as3_route_differences.tsv.
// The test also prints the code size of both routes: swfdump's code_length sum of the programs' methods,
// ours against mxmlc's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "avm1_test_util.h"
#include "avm2_corpus_util.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "swf/swf_movies.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"

using namespace avm1_test;
using namespace avm2_corpus;
namespace fs = std::filesystem;

namespace {

using as3_corpus::As3ClassOf;

// The program's class file; false with the writer's errors.
bool WriteProgramClass(const std::string& className, const std::string& source, std::string& file,
                       std::string& errors) {
    ErrorSink sink;
    bool ok = as3_corpus::WriteProgramClass(className, source, file);
    for (const std::string& e : sink.Texts()) errors += e + "\n";
    return ok && sink.Texts().empty();
}

TEST(Avm2As3CorpusInterop, WrittenAs3TracesAsOurAbc) {
    InitOnce();
    fs::path dir = fs::path(TestTempDir()) / "avm2_as3_corpus";
    fs::path src = dir / "src";
    fs::create_directories(src);
    std::vector<std::string> stems;
    std::vector<std::string> warnings;  // what the programs expect Ruffle to log
    CSwfMovie ours(true);
    ours.AddRecord(MakeSwfFileAttributes(nullptr, true));
    for (const std::string& name : Programs()) {
        std::string stem = fs::path(name).stem().string();
        std::string source = CorpusDir() + "/" + name;
        std::string file, errors;
        ASSERT_TRUE(WriteProgramClass(As3ClassOf(stem), GetFile(source), file, errors)) << name << "\n" << errors;
        PutFile((src / (As3ClassOf(stem) + ".as")).string(), file);
        ASSERT_TRUE(WriteProgramMovie9(GetFile(source), "", errors, ours)) << name << "\n" << errors;
        stems.push_back(stem);
        for (const std::string& w : ExpectedWarnings(source)) warnings.push_back(w);
    }
    ASSERT_FALSE(stems.empty());
    std::string file, errors;
    ASSERT_TRUE(WriteProgramClass(As3ClassOf("0"), "", file, errors)) << errors;
    PutFile((src / (As3ClassOf("0") + ".as")).string(), file);
    ASSERT_TRUE(WriteProgramMovie9("", "", errors, ours)) << errors;
    PutFile((src / "Main.as").string(), as3_corpus::WriteDocumentClass(stems));

    std::string swf = (dir / "Main.swf").string();
    fs::path stubs = fs::path(VORP_FIXTURES_DIR) / "as_output" / "stubs";
    std::string output;
    int status = RunCommand("sh " + ShellQuote(RoyaleTool("mxmlc")) + " -targets=SWF -strict=false -compress=false" +
                                " -source-path=" + ShellQuote(stubs.string()) + " -source-path+=" +
                                ShellQuote(src.string()) + " -output=" + ShellQuote(swf) + " " +
                                ShellQuote((src / "Main.as").string()) + " 2>&1",
                            &output);
    ASSERT_EQ(status, 0) << output;
    ASSERT_TRUE(fs::exists(swf)) << output;

    std::string job = "{\"movies\": [{\"file\": \"" + swf +
                      "\", \"width\": 400, \"height\": 300, \"waitMs\": 400, \"until\": \"<<end>>\", "
                      "\"untilMs\": 300000, \"settleMs\": 100}]}";
    std::string jobFile = (dir / "job.json").string();
    PutFile(jobFile, job);
    output.clear();
    ASSERT_EQ(RunCommand(RuffleDriverCommand(jobFile), &output), 0) << output;
    std::map<std::string, std::vector<std::string>> traces;
    std::vector<std::string> problems;
    std::string current;
    bool ended = false;
    for (const std::string& line : SplitLines(output)) {
        if (line.rfind("TRACE ", 0) == 0) {
            std::string text = line.substr(6);
            if (text == "<<end>>") ended = true;
            else if (text.size() > 4 && text.rfind("<<", 0) == 0 && text.compare(text.size() - 2, 2, ">>") == 0)
                current = text.substr(2, text.size() - 4);
            else traces[current].push_back(text);
        } else if (line.rfind("ERROR ", 0) == 0 || line.rfind("WARN ", 0) == 0) {
            problems.push_back(line);
        }
    }
    ASSERT_TRUE(ended) << output.substr(0, 3000);
    auto flash = ReadCorpusDifferences("flash9_differences.tsv");
    auto route = ReadCorpusDifferences("as3_route_differences.tsv");
    for (const std::string& stem : stems) {
        std::string name = stem + ".vs";
        std::vector<std::string> abc = ApplyDifferences(RunInterpreter(CorpusDir() + "/" + name), flash[name]);
        EXPECT_EQ(traces[stem], ApplyDifferences(abc, route[name])) << name;
    }
    for (const std::string& problem : problems)
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                                [&](const std::string& w) { return problem.find(w) != std::string::npos; }))
            << problem;
    for (const std::string& w : warnings)
        EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                                [&](const std::string& p) { return p.find(w) != std::string::npos; }))
            << "not logged: " << w;

    // Code size: every program's methods less the empty program's, on both routes.
    ours.AddRecord(new CSwfShowFrame);
    std::string oursFile = (dir / "ours.swf").string();
    ASSERT_TRUE(ours.WriteFile(oursFile.c_str(), 9, 8000, 6000, 12));
    std::string swfdump = RoyaleTool("swfdump");
    std::string oursDump, theirDump;
    ASSERT_EQ(RunCommand("sh " + ShellQuote(swfdump) + " -abc " + ShellQuote(oursFile) + " 2>&1", &oursDump), 0);
    ASSERT_EQ(RunCommand("sh " + ShellQuote(swfdump) + " -abc " + ShellQuote(swf) + " 2>&1", &theirDump), 0);
    const as3_corpus::CodeSize size = as3_corpus::ProgramsCodeSize(oursDump, theirDump, stems);
    ASSERT_GT(size.mxmlc, 0);
    std::printf("code_length of %zu programs: ours %ld bytes, mxmlc %ld bytes, ours/mxmlc %.3f\n", stems.size(),
                size.ours, size.mxmlc, static_cast<double>(size.ours) / static_cast<double>(size.mxmlc));
}

}  // namespace
