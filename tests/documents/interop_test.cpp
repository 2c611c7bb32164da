/*
 * Checks document files with Python instead of the program's own loader. One test saves a sample
 * project, has a reader script print the file, and compares that text with a fixed tree; the other
 * runs a copy of the fixture generator and compares what it writes, byte for byte, with the
 * checked-in fixtures. Both start the interpreter through a shell command and skip where it cannot
 * be run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "documents_support.h"
#include "object/document_file.h"
#include "object/save_load.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

// Python's own zlib and struct read the saved document back: the records, lengths and tables
// written here stand on their own.
TEST(DocumentInterop, PythonReadsASavedTree) {
    // GTEST_SKIP returns from the test body, so nothing below runs without the interpreter. The
    // path checked here has to match the one in the command further down.
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    EnsureDocumentsSetup();
    // Set before the save because the dump is compared as one whole text: a single property more
    // in the file would fail the test.
    SetWindowPositionsEnabled(false);
    std::string dir = FreshFolder("interop");
    std::string path = dir + "/Sample.project";
    CArray* project = BuildSampleProject();
    project->SetFileName(path.c_str(), 0);
    ASSERT_TRUE(project->SaveFile());
    // The tree is gone before the script starts, so the dump can only come from the file.
    DestroyUnit(project);
    // The shell joins stderr to the output, so a Python traceback lands in dump and shows up in
    // the failed comparison. The single quotes keep the path one argument.
    std::string dump = CommandOutput("/usr/bin/python3 " VORP_FIXTURES_DIR "/documents/read_document.py '" + path + "' 2>&1");
    // Named properties come before the numbered items. The two frames differ in a few values that
    // show nothing is mixed up between them: delay 0.5 and 1.5, speed 12.25 and 13.25, bouncy true
    // and false. The doubled backslash in the script text is a literal backslash and n, since the
    // reader prints the line break escaped.
    const char* expected =
        "Project 'Sample'\n"
        "  features:\n"
        "    Array ''\n"
        "  starting_script:\n"
        "    ActionScript 'When movie starts'\n"
        "  polling_script:\n"
        "    ActionScript 'On every frame'\n"
        "  bitmapData = <BitmapData>\n"
        "  export_extension = 'swf'\n"
        "  swf_version = 8\n"
        "  [0]\n"
        "    Movie 'Intro'\n"
        "      features:\n"
        "        Array ''\n"
        "      starting_script:\n"
        "        ActionScript 'When movie starts'\n"
        "      polling_script:\n"
        "        ActionScript 'On every frame'\n"
        "      scenes:\n"
        "        Array 'Scenes'\n"
        "      build_array:\n"
        "        Array 'Build'\n"
        "      bitmapData = <BitmapData>\n"
        "      export_extension = 'swf'\n"
        "      swf_version = 8\n"
        "      [0]\n"
        "        Frame ''\n"
        "          delay:\n"
        "            Delay 'Delay'\n"
        "              mode = 'frames'\n"
        "              value = 0.5\n"
        "          events:\n"
        "            Array 'Events'\n"
        "          actions:\n"
        "            Array 'Actions'\n"
        "          effects:\n"
        "            Array 'Effects'\n"
        "          scripts:\n"
        "            Array 'Scripts'\n"
        "          [0]\n"
        "            Sprite 'Ball'\n"
        "              features:\n"
        "                Array ''\n"
        "              starting_script:\n"
        "                ActionScript 'When movie starts'\n"
        "              polling_script:\n"
        "                ActionScript 'On every frame'\n"
        "              speed = 12.25\n"
        "              label = 'Hello, world'\n"
        "              bouncy = true\n"
        "              data:\n"
        "                Object ''\n"
        "                  score = 100\n"
        "                  player = 'Ann'\n"
        "              list:\n"
        "                Array ''\n"
        "                  [0] 1\n"
        "                  [1] 'two'\n"
        "              script:\n"
        "                ActionScript ''\n"
        "                  text = 'var a = 1;\\nspeed = a * 2;'\n"
        "      [1]\n"
        "        Frame ''\n"
        "          delay:\n"
        "            Delay 'Delay'\n"
        "              mode = 'frames'\n"
        "              value = 1.5\n"
        "          events:\n"
        "            Array 'Events'\n"
        "          actions:\n"
        "            Array 'Actions'\n"
        "          effects:\n"
        "            Array 'Effects'\n"
        "          scripts:\n"
        "            Array 'Scripts'\n"
        "          [0]\n"
        "            Sprite 'Paddle'\n"
        "              features:\n"
        "                Array ''\n"
        "              starting_script:\n"
        "                ActionScript 'When movie starts'\n"
        "              polling_script:\n"
        "                ActionScript 'On every frame'\n"
        "              speed = 13.25\n"
        "              label = 'Hello, world'\n"
        "              bouncy = false\n"
        "              data:\n"
        "                Object ''\n"
        "                  score = 100\n"
        "                  player = 'Ann'\n"
        "              list:\n"
        "                Array ''\n"
        "                  [0] 1\n"
        "                  [1] 'two'\n"
        "              script:\n"
        "                ActionScript ''\n"
        "                  text = 'var a = 1;\\nspeed = a * 2;'\n";
    EXPECT_EQ(dump, expected);
}

// The checked-in fixtures are what their generator writes.
TEST(DocumentInterop, FixturesMatchTheirGenerator) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    std::string dir = FreshFolder("generator");
    std::string script = dir + "/make_old_versions.py";
    // The generator is given no output folder, so it is run from a copy: its files are looked for
    // beside that copy, and the checked-in ones stay untouched.
    fs::copy_file(VORP_FIXTURES_DIR "/documents/make_old_versions.py", script);
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "'").c_str()), 0);
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Passes over the copied script, which lies in the same folder.
        if (entry.path().extension() != ".project") continue;
        std::string name = entry.path().filename().string();
        EXPECT_EQ(ReadBytes(entry.path().string()), ReadBytes(VORP_FIXTURES_DIR "/documents/" + name)) << name;
        ++compared;
    }
    // Without the count, a generator that wrote nothing would pass, as the loop would compare no
    // files. A fixture added to the generator needs this number raised.
    EXPECT_EQ(compared, 9);
}
