// A saved movie of paintings loaded and exported by a script in script_runner, the file read by
// swf-parser and by Royale's swfdump.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "export_support.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "values/value_units.h"

namespace fs = std::filesystem;

namespace {

// The movie is saved, released and loaded again in a separate process, so what the export shows
// has survived the save and the load. The checks do not parse the SWF themselves: they search the
// text that two outside readers print.
TEST(ScriptExportInterop, LoadedMovieExportsAndTheJudgesReadIt) {
    std::string folder = TestTempDir() + "/script-export";
    // Results of an earlier run go first, or an old intro.swf could satisfy the existence check
    // after a failed export.
    fs::remove_all(folder);
    fs::create_directories(folder + "/out");
    {
        CMovie* movie = export_test::NewMovie("", 320, 240);
        movie->SetPropertyUnit("frame_rate", NewNumberUnit(24), 0, nullptr);
        // With this flag on, the file must carry the export rate of 12, not the working rate of
        // 24; the frameRate check below tells the two apart.
        movie->SetPropertyUnit("frame_rate_export_on", NewBooleanUnit(true), 0, nullptr);
        movie->SetPropertyUnit("frame_rate_export", NewNumberUnit(12), 0, nullptr);
        movie->SetPropertyUnit("swf_security", NewStringUnit("network"), 0, nullptr);
        movie->SetPropertyUnit("loop_mode", NewStringUnit("loop"), 0, nullptr);
        export_test::AddPainting(movie, "sun", 40, 30, 150, 120);
        export_test::AddPainting(movie, "moon", 170, 130, 300, 220);
        movie->SetFileName((folder + "/intro.movie").c_str(), 0);
        ASSERT_TRUE(movie->SaveFile());
        export_test::Release(movie);
    }
    PutFile(folder + "/run.vs",
            "var m = loadFile(\"" + folder + "/intro.movie\");\n"
            "m.setExportFileName(\"" + folder + "/out/intro.swf\");\n"
            "trace(m.export());\n");
    std::string output;
    // The cd makes the relative run.vs resolve. Standard error joins the captured text, so a
    // message on either stream makes the output differ from the single traced true.
    int status = RunCommand("cd " + ShellQuote(folder) + " && " + ShellQuote(std::string(VORP_BINARY_DIR) + "/script_runner") +
                                " run.vs 2>&1",
                            &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "true\n");
    std::string swf = folder + "/out/intro.swf";
    ASSERT_TRUE(fs::exists(swf));
    EXPECT_TRUE(fs::exists(folder + "/out/intro.html"));

    std::string npm = SwfJudgesFolder();
    std::string judged;
    EXPECT_EQ(RunCommand("node " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/swf/judge_swf.mjs") + " " +
                             ShellQuote(npm) + " " + ShellQuote(swf) + " 2>&1",
                         &judged),
              0)
        << judged;
    EXPECT_EQ(judged.find("ERROR"), std::string::npos) << judged;
    // Sizes are in twips, 20 to a pixel: 320 * 20 = 6400 and 240 * 20 = 4800. The rate is 8.8
    // fixed point, so 12 frames a second reads as 12 * 256 = 3072; the working rate would give
    // 6144.
    for (const char* part : {"\"swfVersion\":8", "\"frameRate\":{\"epsilons\":3072}", "\"xMax\":6400", "\"yMax\":4800",
                             "TAG FileAttributes {\"useNetwork\":true", "TAG SetBackgroundColor"})
        EXPECT_NE(judged.find(part), std::string::npos) << part << "\n" << judged;
    EXPECT_LT(judged.find("TAG FileAttributes"), judged.find("TAG SetBackgroundColor")) << judged;
    // The paintings are defined and placed; the frame count is the number of frames shown, and the
    // loop back of the last frame decodes.
    size_t shapes = 0, places = 0, shown = 0;
    // Stepping one past each hit keeps find from returning it again. The text is a prefix, so
    // numbered variants such as DefineShape2 count as well.
    for (size_t at = 0; (at = judged.find("TAG DefineShape", at)) != std::string::npos; ++at) ++shapes;
    for (size_t at = 0; (at = judged.find("TAG PlaceObject", at)) != std::string::npos; ++at) ++places;
    for (size_t at = 0; (at = judged.find("\nTAG ShowFrame", at)) != std::string::npos; ++at) ++shown;
    EXPECT_GE(shapes, 2u) << judged;
    EXPECT_GE(places, 2u) << judged;
    EXPECT_GE(shown, 2u) << judged;
    EXPECT_NE(judged.find("\"frameCount\":" + std::to_string(shown)), std::string::npos) << judged;
    EXPECT_NE(judged.find("ACTION Push String:gotoAndPlay"), std::string::npos) << judged;
    EXPECT_EQ(judged.find("Raw"), std::string::npos) << judged;

    std::string royale = InstallNpmPackages("royale-0.9.12", "@apache-royale/royale-js@0.9.12",
                                            "@apache-royale/royale-js/royale-asjs/bin");
    std::string dump;
    // The exit status is not checked; the text of the dump decides. Searching for xception matches
    // the word with a capital or a small first letter.
    RunCommand("sh " + ShellQuote(royale + "/node_modules/@apache-royale/royale-js/royale-asjs/bin/swfdump") + " " +
                   ShellQuote(swf) + " 2>&1",
               &dump);
    EXPECT_NE(dump.find("<swf "), std::string::npos) << dump;
    EXPECT_NE(dump.find("version=\"8\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("unread"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("xception"), std::string::npos) << dump;
}

}  // namespace
