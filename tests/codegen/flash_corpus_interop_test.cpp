// The programs of tests/flash_corpus run in our interpreter and, compiled for Flash 8, in Ruffle: the
// trace lines must agree line for line (but for the rows of flash8_differences.tsv, whose Flash text "-"
// marks a line only the interpreter writes), Ruffle must log no
// warning or error the program does not expect, and the stack must be left as found. The same movies
// go through avm1-parser's control-flow decoder and yaswfp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "avm1_test_util.h"
#include "codegen/avm1_compiler.h"
#include "swf/swf_action.h"
#include "swf/swf_tags.h"
#include "support/test_env.h"
#include "support/test_files.h"

using namespace avm1_test;
namespace fs = std::filesystem;

namespace {

const char* const kStackMark = "<<stack-ok>>";

using Difference = CorpusDifference;

struct Program {
    std::string name;
    std::string source;
    std::string movie;
    std::vector<std::string> expectedWarnings;  // "// ruffle-warn: text" lines of the program
};

std::string CorpusDir() { return std::string(VORP_SOURCE_DIR) + "/tests/flash_corpus"; }

std::vector<Program> ReadPrograms(const fs::path& dir) {
    std::vector<Program> programs;
    for (const auto& entry : fs::directory_iterator(CorpusDir())) {
        if (entry.path().extension() != ".vs") continue;
        Program p;
        p.name = entry.path().filename().string();
        p.source = entry.path().string();
        p.movie = (dir / (entry.path().stem().string() + ".swf")).string();
        for (const std::string& line : SplitLines(GetFile(p.source))) {
            const std::string mark = "// ruffle-warn: ";
            if (line.rfind(mark, 0) == 0) p.expectedWarnings.push_back(line.substr(mark.size()));
        }
        programs.push_back(p);
    }
    std::sort(programs.begin(), programs.end(), [](const Program& a, const Program& b) { return a.name < b.name; });
    return programs;
}

struct Played {
    std::vector<std::string> traces;
    std::vector<std::string> logs;  // "WARN text" and "ERROR text"
    bool timeout = false;
};

std::map<std::string, Played> PlayInRuffle(const std::vector<Program>& programs, const fs::path& dir) {
    std::string job = (dir / "job.json").string();
    std::ofstream out(job);
    out << "{\"samePage\": true, \"tabs\": 4, \"movies\": [";
    for (size_t i = 0; i < programs.size(); ++i)
        out << (i ? ", " : "") << "{\"file\": \"" << programs[i].movie
            << "\", \"width\": 400, \"height\": 300, \"until\": \"" << kStackMark << "\"}";
    out << "]}";
    out.close();
    std::string output;
    RunCommand(RuffleDriverCommand(job) + " 2>&1", &output);
    std::map<std::string, Played> played;
    std::string movie;
    for (const std::string& line : SplitLines(output)) {
        if (line.rfind("MOVIE ", 0) == 0) movie = line.substr(6);
        else if (line.rfind("TRACE ", 0) == 0) played[movie].traces.push_back(line.substr(6));
        else if (line.rfind("WARN ", 0) == 0 || line.rfind("ERROR ", 0) == 0) played[movie].logs.push_back(line);
        else if (line == "TIMEOUT") played[movie].timeout = true;
    }
    return played;
}

int Indent(const std::string& line) {
    int n = 0;
    while (n < static_cast<int>(line.size()) && line[static_cast<size_t>(n)] == ' ') ++n;
    return n;
}

// The number after key in a JSON-like field text, -1 when absent.
int FieldNumber(const std::string& text, const std::string& key) {
    size_t at = text.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + key.size() + 3);
}

// avm1-parser's control-flow view of every DoAction and DoInitAction: no decoding error, no Raw action
// (an unknown code or a branch into an action); registers above 3 only inside a DefineFunction2 and
// there below its register count. Answers one text per finding.
std::vector<std::string> CheckDecodedActions(const std::string& output) {
    std::vector<std::string> findings;
    std::string file;
    std::vector<std::pair<int, int>> functions;  // indent and register count of the open bodies
    for (const std::string& line : SplitLines(output)) {
        if (line.rfind("FILE ", 0) == 0) {
            file = line.substr(5);
            functions.clear();
            continue;
        }
        if (line.rfind("ERROR", 0) == 0 || line.find("FLOW Error") != std::string::npos)
            findings.push_back(file + ": " + line);
        size_t at = line.find("ACTION ");
        if (at == std::string::npos) continue;
        int indent = Indent(line);
        while (!functions.empty() && indent <= functions.back().first) functions.pop_back();
        std::string action = line.substr(at + 7);
        std::string name = action.substr(0, action.find(' '));
        if (name == "Raw" || name.rfind("action", 0) == 0) findings.push_back(file + ": " + line);
        int limit = functions.empty() ? 4 : functions.back().second;
        std::vector<int> registers;
        if (name == "StoreRegister") registers.push_back(FieldNumber(action, "register"));
        for (size_t p = action.find("Register:"); name == "Push" && p != std::string::npos;
             p = action.find("Register:", p + 1))
            registers.push_back(std::atoi(action.c_str() + p + 9));
        for (int r : registers)
            if (r < 0 || r >= limit) findings.push_back(file + ": register " + std::to_string(r) + " in " + line);
        if (name == "DefineFunction2") functions.push_back({indent, FieldNumber(action, "registerCount")});
    }
    return findings;
}

// A movie whose class Twice is defined twice, "first" and then "second"; the main action traces what
// an instance's v() gives, then the stack mark. Adds a failure when it cannot be written.
Program ClassTwiceMovie(const fs::path& dir) {
    CSwfMovie movie(true);
    movie.AddRecord(MakeSwfSetBackgroundColor(SwfRgba(255, 255, 255)));
    CSwfRecordList ignored;
    CompileProgram("class Twice { function v() { return \"first\"; } }", ignored);
    TakeAs2ClassRecords(movie.list);
    CompileProgram("class Twice { function v() { return \"second\"; } }", ignored);
    TakeAs2ClassRecords(movie.list);
    auto* action = new CSwfDoAction;
    action->AddRecord(MakeSwfActionPushString(kStackMark));
    EXPECT_TRUE(CompileProgram("var t = new Twice();\ntrace(t.v());", action->actions).empty());
    action->AddRecord(MakeSwfAction(0x26));
    movie.AddRecord(action);
    movie.AddRecord(new CSwfShowFrame);
    Program p;
    p.name = "class_twice";
    p.movie = (dir / "class_twice.swf").string();
    EXPECT_TRUE(movie.WriteFile(p.movie.c_str(), 8, 8000, 6000, 12));
    return p;
}

// Whether the log line is one the program expects.
bool Expected(const Program& p, const std::string& log) {
    for (const std::string& w : p.expectedWarnings)
        if (log.find(w) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(FlashCorpusInterop, ProgramsTraceInRuffleAsInTheInterpreter) {
    fs::path dir = fs::path(TestTempDir()) / "flash_corpus";
    fs::create_directories(dir);
    std::vector<Program> programs = ReadPrograms(dir);
    const char* only = getenv("VORP_CORPUS_ONLY");
    if (only) {
        programs.erase(std::remove_if(programs.begin(), programs.end(),
                                      [&](const Program& p) { return p.name.find(only) == std::string::npos; }),
                       programs.end());
    }
    ASSERT_FALSE(programs.empty());
    for (const Program& p : programs) {
        std::vector<std::string> errors = WriteProgramMovie(GetFile(p.source), p.movie);
        EXPECT_TRUE(errors.empty()) << p.name << ": " << (errors.empty() ? "" : errors[0]);
    }
    // A class whose DoInitAction runs twice keeps its first definition: the second is skipped whole.
    // Its movie plays in the same browser as the corpus.
    const Program twice = ClassTwiceMovie(dir);
    if (BrowserJudgesSkipped()) {
        // Our interpreter still runs every program (under the sanitizers, in that pass).
        for (const Program& p : programs) {
            std::string output;
            int status = RunCommand(ShellQuote(std::string(VORP_BINARY_DIR) + "/script_runner") + " " +
                                        ShellQuote(p.source) + " 2>&1",
                                    &output);
            EXPECT_GE(status, 0) << p.name << ": " << output;
            EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << p.name << ": " << output;
            EXPECT_EQ(output.find("runtime error"), std::string::npos) << p.name << ": " << output;
        }
        GTEST_SKIP() << kBrowserJudgesSkipped;
    }
    std::map<std::string, std::vector<Difference>> differences = ReadCorpusDifferences("flash8_differences.tsv");
    std::vector<Program> playedPrograms = programs;
    playedPrograms.push_back(twice);
    std::map<std::string, Played> played = PlayInRuffle(playedPrograms, dir);
    Played& twicePlayed = played["class_twice.swf"];
    EXPECT_EQ(twicePlayed.traces, (std::vector<std::string>{"first", kStackMark}));
    EXPECT_TRUE(twicePlayed.logs.empty()) << twicePlayed.logs[0];
    int matching = 0;
    for (const Program& p : programs) {
        std::vector<std::string> ours = RunInterpreter(p.source);
        Played& flash = played[fs::path(p.movie).filename().string()];
        for (const std::string& log : flash.logs) EXPECT_TRUE(Expected(p, log)) << p.name << ": " << log;
        for (const std::string& warning : p.expectedWarnings) {
            bool seen = false;
            for (const std::string& log : flash.logs) seen = seen || log.find(warning) != std::string::npos;
            EXPECT_TRUE(seen) << p.name << " did not log " << warning;
        }
        EXPECT_FALSE(flash.timeout) << p.name << " never traced " << kStackMark;
        ASSERT_FALSE(flash.traces.empty()) << p.name;
        EXPECT_EQ(flash.traces.back(), kStackMark) << p.name << ": the stack was not left as found";
        std::vector<std::string> theirs(flash.traces.begin(), flash.traces.end() - 1);
        for (const Difference& d : differences[p.name]) {
            size_t at = static_cast<size_t>(d.line - 1);
            // "-" as the Flash text: the line is ours alone.
            if (d.flash == "-" && at < ours.size() && at <= theirs.size() && ours[at] == d.ours)
                theirs.insert(theirs.begin() + static_cast<long>(at), d.ours);
            else if (at < ours.size() && at < theirs.size() && ours[at] == d.ours && theirs[at] == d.flash)
                theirs[at] = ours[at];
            else
                ADD_FAILURE() << p.name << ": difference row of line " << d.line << " no longer applies";
        }
        EXPECT_EQ(theirs, ours) << p.name;
        if (theirs == ours) ++matching;
    }
    std::printf("%d of %zu programs trace alike\n", matching, programs.size());

    // The same movies through avm1-parser and yaswfp.
    std::string files;
    for (const Program& p : programs) files += " " + ShellQuote(p.movie);
    std::string decoded;
    RunCommand("node " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/swf/judge_swf.mjs") + " " +
                   ShellQuote(SwfJudgesFolder()) + files + " 2>&1",
               &decoded);
    for (const std::string& finding : CheckDecodedActions(decoded)) ADD_FAILURE() << finding;
    EXPECT_NE(decoded.find("ACTION DefineFunction2"), std::string::npos) << decoded.substr(0, 6000);
    if (getenv("VORP_CORPUS_KEEP")) std::printf("%s\n", decoded.c_str());
    // yaswfp reads them all in one run: per file, its tags, and an error when it stopped (a tag it
    // cannot decode, such as a DoAction with an action it does not know, is no error of ours).
    std::string listing;
    EXPECT_EQ(RunCommand("/usr/bin/python3 " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/swf/judge_yaswfp.py") +
                             " --tags" + files + " 2>&1",
                         &listing),
              0)
        << listing.substr(0, 2000);
    std::map<std::string, std::string> read;
    std::string file;
    for (const std::string& line : SplitLines(listing)) {
        if (line.rfind("FILE ", 0) == 0) file = line.substr(5);
        else read[file] += line + "\n";
    }
    for (const Program& p : programs) {
        const std::string& tags = read[fs::path(p.movie).filename().string()];
        EXPECT_EQ(tags.find("ERROR"), std::string::npos) << p.name << ": " << tags;
        EXPECT_NE(tags.find("TAG DoAction"), std::string::npos) << p.name << ": " << tags;
    }
}

