// The ActionScript 3 the writer produces, compiled by Apache Royale's mxmlc against stub classes of
// the flash.* API: the variables, functions and classes kept apart go into a class of their own, the
// remaining statements into its constructor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/code_string.h"
#include "script/as_output.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "engine_setup.h"

namespace fs = std::filesystem;

namespace {

// The version is part of both the package request and the install folder's name, so changing it
// installs into a new folder beside the old one.
const char* kRoyaleVersion = "0.9.12";

// The mxmlc script of the pinned Royale package, installed into the build tree on first use.
std::string RoyaleMxmlc() {
    const std::string bin = "@apache-royale/royale-js/royale-asjs/bin";
    return InstallNpmPackages(std::string("royale-") + kRoyaleVersion,
                              std::string("@apache-royale/royale-js@") + kRoyaleVersion, bin) +
           "/node_modules/" + bin + "/mxmlc";
}

std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(VORP_FIXTURES_DIR) + "/as_output/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(As3CompileInterop, TranslatedScriptCompiles) {
    codegen_test::InitEngineForTest();
    ErrorSink sink;
    // The flags send classes, functions and variables to the collector and leave only loose
    // statements in the output. Each of these has its own place in the source assembled below.
    CExportScriptParts parts(kPartsClassesApart | kPartsFunctionsApart | kPartsVariablesApart);
    CCodeString statements;
    statements.exportMode = kExportFlash9Source;
    ASSERT_TRUE(TranslateScriptText(statements, ReadFixture("compilable.txt").c_str(), kExportFlash9Source, nullptr,
                                    nullptr, &parts, kWriteVariablesApart));
    ASSERT_TRUE(sink.Texts().empty()) << sink.Last();

    std::string main = "package {\nimport flash.display.Sprite;\nimport flash.net.navigateToURL;\n"
                       "import flash.net.URLRequest;\npublic class Main extends Sprite {\n";
    for (int32_t i = 0; i < parts.variableDeclarations.Count(); ++i) main += parts.variableDeclarations.GetAt(i);
    for (int32_t i = 0; i < parts.functionTexts.Count(); ++i) main += parts.functionTexts.GetAt(i);
    main += "public function Main() {\n";
    main += statements.data;
    // The three braces close the constructor, the class and the package. Imports inside a package
    // do not reach code after it, so Sprite is imported again for the classes that follow, which
    // stand outside because a package block may hold only one public definition.
    main += "}\n}\n}\nimport flash.display.Sprite;\n";
    for (int32_t i = 0; i < parts.classTexts.Count(); ++i) main += parts.classTexts.GetAt(i);

    fs::path dir = fs::path(TestTempDir()) / "as3_interop";
    fs::create_directories(dir);
    // The file name has to match the public class, or the compiler rejects it.
    std::ofstream(dir / "Main.as", std::ios::binary) << main;
    std::string mxmlc = RoyaleMxmlc();
    std::string output;
    fs::path stubs = fs::path(VORP_FIXTURES_DIR) / "as_output" / "stubs";
    fs::path swf = dir / "Main.swf";
    // Error output is merged into the captured text so that a failure shows the compiler's
    // messages, followed by the generated source.
    int status = RunCommand("sh " + ShellQuote(mxmlc) + " -targets=SWF -strict=false -compress=false -source-path=" +
                                ShellQuote(stubs.string()) + " -output=" + ShellQuote(swf.string()) + " " +
                                ShellQuote((dir / "Main.as").string()) + " 2>&1",
                            &output);
    EXPECT_EQ(status, 0) << output << "\n---\n" << main;
    EXPECT_TRUE(fs::exists(swf)) << output << "\n---\n" << main;
    // The status and the written file are not taken as enough; a reported error fails the test as
    // well.
    EXPECT_EQ(output.find("Error"), std::string::npos) << output << "\n---\n" << main;
}

}  // namespace
