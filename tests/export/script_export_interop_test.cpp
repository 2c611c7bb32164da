// A saved movie loaded and exported by a script in script_runner, the file read by swf-parser and by
// Royale's swfdump.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_env.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

TEST(ScriptExportInterop, LoadedMovieExportsAndTheJudgesReadIt) {
    std::string folder = TestTempDir() + "/script-export";
    fs::remove_all(folder);
    fs::create_directories(folder + "/out");
    PutFile(folder + "/make.vs",
            "var m = new Movie();\n"
            "m.bitmap_width = 320; m.bitmap_height = 240;\n"
            "m.frame_rate = 24; m.frame_rate_export_on = true; m.frame_rate_export = 12;\n"
            "m.swf_security = \"network\";\n"
            "m.setFileName(\"" + folder + "/intro.movie\");\n"
            "trace(m.save());\n");
    PutFile(folder + "/run.vs",
            "var m = loadFile(\"" + folder + "/intro.movie\");\n"
            "m.setExportFileName(\"" + folder + "/out/intro.swf\");\n"
            "trace(m.export());\n");
    std::string output;
    int status = RunCommand("cd " + ShellQuote(folder) + " && " + ShellQuote(std::string(VORP_BINARY_DIR) + "/script_runner") +
                                " make.vs run.vs 2>&1",
                            &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "true\ntrue\n");
    std::string swf = folder + "/out/intro.swf";
    ASSERT_TRUE(fs::exists(swf));
    EXPECT_TRUE(fs::exists(folder + "/out/intro.html"));

    std::string npm = InstallNpmPackages("swf-judges-1",
                                         "swf-parser@0.14.1 avm1-parser@0.14.0 @ruffle-rs/ruffle@0.6.0 playwright-core@1.66.0",
                                         "playwright-core/package.json");
    std::string judged;
    EXPECT_EQ(RunCommand("node " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/swf/judge_swf.mjs") + " " +
                             ShellQuote(npm) + " " + ShellQuote(swf) + " 2>&1",
                         &judged),
              0)
        << judged;
    EXPECT_EQ(judged.find("ERROR"), std::string::npos) << judged;
    for (const char* part : {"\"swfVersion\":8", "\"frameRate\":{\"epsilons\":3072}", "\"xMax\":6400", "\"yMax\":4800",
                             "TAG FileAttributes {\"useNetwork\":true", "TAG SetBackgroundColor"})
        EXPECT_NE(judged.find(part), std::string::npos) << part << "\n" << judged;
    EXPECT_LT(judged.find("TAG FileAttributes"), judged.find("TAG SetBackgroundColor")) << judged;

    std::string royale = InstallNpmPackages("royale-0.9.12", "@apache-royale/royale-js@0.9.12",
                                            "@apache-royale/royale-js/royale-asjs/bin");
    std::string dump;
    RunCommand("sh " + ShellQuote(royale + "/node_modules/@apache-royale/royale-js/royale-asjs/bin/swfdump") + " " +
                   ShellQuote(swf) + " 2>&1",
               &dump);
    EXPECT_NE(dump.find("<swf "), std::string::npos) << dump;
    EXPECT_NE(dump.find("version=\"8\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("unread"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("xception"), std::string::npos) << dump;
}

}  // namespace
