// The programs of tests/flash_corpus written as ActionScript 3 by the AS3 writer, compiled by Royale's
// mxmlc in one run and played by Ruffle in one browser. Each program becomes a class of its own (its
// variables as members, its statements as the constructor, its functions as methods, its classes beside
// it in its file, as the document class text of an export is laid out): the programs' function and
// variable names repeat from program to program. The document class Main has one method per program,
// which runs it between marker lines. Each program must trace what our ABC traces for it (our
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
#include <regex>

#include "avm1_test_util.h"
#include "avm2_corpus_util.h"
#include "core/code_string.h"
#include "core/export_mode.h"
#include "export/swf9_settings.h"
#include "script/as_output.h"
#include "script/event_scripts.h"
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

std::string Text(const CString& s) { return s.data != nullptr ? s.data : ""; }

// The class a program becomes; "Program_0" is the empty program whose code is the size baseline.
std::string ClassOf(const std::string& stem) { return "Program_" + stem; }

// The program as a class file of its own; false with the writer's errors.
bool WriteProgramClass(const std::string& className, const std::string& source, std::string& file,
                       std::string& errors) {
    ErrorSink sink;
    CEventScripts registry(nullptr);
    CExportScriptParts parts(kPartsClassesApart | kPartsFunctionsApart | kPartsVariablesApart);
    CCodeString statements;
    statements.exportMode = kExportFlash9Source;
    bool ok = TranslateScriptText(statements, source.c_str(), kExportFlash9Source, nullptr, &registry, &parts,
                                  kWriteVariablesApart);
    for (const std::string& e : sink.Texts()) errors += e + "\n";
    if (!ok || !sink.Texts().empty()) return false;
    CString imports;
    WriteImports(registry.Lists().imports, imports);
    file = "package\n{\n" + Text(imports) + "public class " + className + "\n{\n";
    for (int32_t i = 0; i < parts.variableDeclarations.Count(); ++i) file += parts.variableDeclarations.GetAt(i);
    file += "public function " + className + "()\n{\n" + Text(statements) + "}\n";
    for (int32_t i = 0; i < parts.functionTexts.Count(); ++i) file += parts.functionTexts.GetAt(i);
    file += "}\n}\n\n" + Text(imports);
    for (int32_t i = 0; i < parts.classTexts.Count(); ++i) file += parts.classTexts.GetAt(i);
    return true;
}

// Main: one method per program, each tracing "<<stem>>" and then running the program (an error it
// throws is traced, so that the programs after it still run); "<<end>>" after the last. After the
// package, the Array methods, as an export's document class sets them.
std::string WriteDocumentClass(const std::vector<std::string>& stems) {
    std::string text = "package\n{\nimport flash.display.Sprite;\n\npublic class Main extends Sprite\n{\n";
    text += "private var baseline:" + ClassOf("0") + ";\n";
    text += "public function Main()\n{\n";
    for (const std::string& stem : stems) text += "run_" + stem + " ();\n";
    text += "trace (\"<<end>>\");\n}\n";
    for (const std::string& stem : stems)
        text += "public function run_" + stem + " ():void\n{\ntrace (\"<<" + stem + ">>\");\ntry\n{\nnew " +
                ClassOf(stem) + " ();\n}\ncatch (e:Error)\n{\ntrace (\"<<error>> \" + e);\n}\n}\n";
    text += "}\n}\n\n" + ArrayMethodPrototypes();
    return text;
}

// The code_length sums of a swfdump -abc text. Script initialisers are left out (they only create the
// classes). A method counts to the program its derived name names (mxmlc's closures: "Program_x.as$0:
// anonymous"), else to the program class of its "// script" section (mxmlc), else to its DoABC block
// (ours: "#" and the block's number).
std::map<std::string, long> CodeLengths(const std::string& dump) {
    std::map<std::string, long> sums;
    static const std::regex programClass(R"(class (Program_\w+) extends)");
    static const std::regex closure(R"(derivedName\s+(Program_\w+)\.as\$)");
    static const std::regex length(R"(//\s+code_length\s+(\d+))");
    std::string block, section, header, owner;
    int blocks = 0;
    std::smatch m;
    for (const std::string& line : SplitLines(dump)) {
        if (line.find("<DoABC") != std::string::npos) {
            block = "#" + std::to_string(blocks++);
            section.clear();
        } else if (line.rfind("// script ", 0) == 0) {
            section.clear();
        } else if (std::regex_search(line, m, programClass)) {
            section = m[1];
        } else if (line.find("function ") != std::string::npos && line.find("//") == std::string::npos) {
            header = line;
            owner.clear();
        } else if (std::regex_search(line, m, closure)) {
            owner = m[1];
        } else if (std::regex_search(line, m, length) && header.find("$init(") == std::string::npos) {
            sums[!owner.empty() ? owner : !section.empty() ? section : block] += std::stol(m[1]);
        }
    }
    return sums;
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
        ASSERT_TRUE(WriteProgramClass(ClassOf(stem), GetFile(source), file, errors)) << name << "\n" << errors;
        PutFile((src / (ClassOf(stem) + ".as")).string(), file);
        ASSERT_TRUE(WriteProgramMovie9(GetFile(source), "", errors, ours)) << name << "\n" << errors;
        stems.push_back(stem);
        for (const std::string& w : ExpectedWarnings(source)) warnings.push_back(w);
    }
    ASSERT_FALSE(stems.empty());
    std::string file, errors;
    ASSERT_TRUE(WriteProgramClass(ClassOf("0"), "", file, errors)) << errors;
    PutFile((src / (ClassOf("0") + ".as")).string(), file);
    ASSERT_TRUE(WriteProgramMovie9("", "", errors, ours)) << errors;
    PutFile((src / "Main.as").string(), WriteDocumentClass(stems));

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
    auto flash = ReadDifferences("flash9_differences.tsv");
    auto route = ReadDifferences("as3_route_differences.tsv");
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
    std::map<std::string, long> oursSums = CodeLengths(oursDump), theirSums = CodeLengths(theirDump);
    const long oursBase = oursSums["#" + std::to_string(stems.size())], theirBase = theirSums[ClassOf("0")];
    long oursTotal = 0, theirTotal = 0;
    for (size_t i = 0; i < stems.size(); ++i) {
        oursTotal += oursSums["#" + std::to_string(i)] - oursBase;
        theirTotal += theirSums[ClassOf(stems[i])] - theirBase;
    }
    ASSERT_GT(theirTotal, 0);
    std::printf("code_length of %zu programs: ours %ld bytes, mxmlc %ld bytes, ours/mxmlc %.3f\n", stems.size(),
                oursTotal, theirTotal, static_cast<double>(oursTotal) / static_cast<double>(theirTotal));
    RecordProperty("code_length_ours", std::to_string(oursTotal));
    RecordProperty("code_length_mxmlc", std::to_string(theirTotal));
}

}  // namespace
