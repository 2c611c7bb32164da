// Add-ons: the folder before the archive, one failing add-on or pass leaving the others running, and
// classes of one add-on extended by the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/file.h"
#include "core/string_list.h"
#include "object/addons.h"
#include "orvo_core_error/script_context.h"
#include "platform/files.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "test_compiler.h"

using namespace codegen_test;
namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(VORP_FIXTURES_DIR) + "/addons/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Addons : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngineForTest();
        ResetEngineRecord();
        AddonClassNames().Clear();
        AddonClassTexts().Clear();
        root_ = fs::path(TestTempDir()) / ("program_" + std::to_string(++counter_));
        fs::create_directories(root_);
        SetProgramFolder(root_.c_str());
    }
    void TearDown() override {
        AddonsArchive().Close();
        SetProgramFolder(nullptr);
    }
    void AddFolderFile(const std::string& name, const std::string& text) { WriteText(root_ / "addons" / name, text); }
    // Writes the add-ons archive beside the program and opens it.
    void MakeArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
        CArchiveFile writer;
        int i = 0;
        for (const auto& [name, text] : entries) {
            fs::path source = root_ / "sources" / std::to_string(i);
            WriteText(source, text);
            writer.AddEntry(name.c_str(), source.c_str(), "", i++ % 3);
        }
        CFile out(2);
        ASSERT_TRUE(out.Create((root_ / "vorp.addons").c_str()));
        ASSERT_EQ(writer.Write(out), static_cast<int32_t>(entries.size()));
        out.Close();
        ASSERT_TRUE(AddonsArchive().Open("vorp.addons"));
    }
    std::string Executed() { return ExecutedTexts(); }

    fs::path root_;
    static int counter_;
};

int Addons::counter_ = 0;

TEST_F(Addons, FolderBeforeArchive) {
    AddFolderFile("Tools.addon", "from_folder = 1;");
    MakeArchive({{"tools.ADDON", "from_archive = 1;"},
                 {"notes.txt", "not_an_addon = 1;"},
                 {"EXTRA.ADDON", "extra = 1;"}});
    LoadAddons(true);
    EXPECT_EQ(Executed(), "from_folder = 1;|extra = 1;");
    EXPECT_EQ(g_lowerCalls, 2);
}

TEST_F(Addons, ArchiveExcluded) {
    AddFolderFile("one.addon", "one = 1;");
    AddFolderFile("readme.txt", "skipped = 1;");
    MakeArchive({{"two.addon", "two = 1;"}});
    LoadAddons(false);
    EXPECT_EQ(Executed(), "one = 1;");
}

TEST_F(Addons, NoFolderNoArchive) {
    LoadAddons(true);
    EXPECT_EQ(Executed(), "");
    EXPECT_EQ(AddonClassNames().Count(), 0);
}

TEST_F(Addons, FailingAddonDoesNotStopTheNext) {
    ErrorSink sink;
    AddFolderFile("a_broken.addon", "x = (1;");
    AddFolderFile("b_good.addon", "class Good { var n = 1; }\ngood = 1;");
    LoadAddons(false);
    EXPECT_FALSE(sink.Texts().empty());
    // The good add-on compiled in all three passes after the broken one failed in all three.
    EXPECT_EQ(Executed(), "class Good { var n = 1; }\ngood = 1;");
    EXPECT_EQ(g_lowerCalls, 1);
    ASSERT_EQ(AddonClassNames().Count(), 1);
    EXPECT_STREQ(AddonClassNames().GetAt(0), "Good");
}

TEST_F(Addons, FailingPassDoesNotStopTheNext) {
    ErrorSink sink;
    // Broken only where "as3" is defined: the ActionScript 3 pass fails, the native pass still runs.
    AddFolderFile("partly.addon", "#if as3\nx = (1;\n#endif\nran = 1;");
    LoadAddons(false);
    EXPECT_FALSE(sink.Texts().empty());
    EXPECT_EQ(g_lowerCalls, 1);
    EXPECT_EQ(g_executeCalls, 1);
}

TEST_F(Addons, ClassExtendedByTheNextAddon) {
    AddFolderFile("shape.addon", ReadFixture("shape.addon"));
    AddFolderFile("star.addon", ReadFixture("star.addon"));
    LoadAddons(false);
    ASSERT_EQ(AddonClassNames().Count(), 2);
    EXPECT_STREQ(AddonClassNames().GetAt(0), "Shape");
    EXPECT_STREQ(AddonClassNames().GetAt(1), "Star");
    ASSERT_EQ(AddonClassTexts().Count(), 2);
    EXPECT_EQ(std::string(AddonClassTexts().GetAt(1)).rfind("class Star extends Shape\r\n{\n", 0), 0u)
        << AddonClassTexts().GetAt(1);
    EXPECT_EQ(g_executeCalls, 2);
}

}  // namespace
