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
#include "engine_setup.h"
#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "platform/files.h"
#include "script/action_script.h"
#include "script/addons.h"
#include "script/engine_entry.h"
#include "script/script_class.h"
#include "support/error_sink.h"
#include "support/test_env.h"

using namespace codegen_test;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the line ends exactly as given. The stream is a temporary, so the file is
// flushed and closed when the statement ends and can be read at once.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A fixture that cannot be opened gives an empty string, not an error, so it shows up only in the
// checks that follow.
std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(VORP_FIXTURES_DIR) + "/addons/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether the type registry knows a class of that name.
bool Registered(const char* name) { return FindPrototypeByName(name) != nullptr; }

// Asks the list of add-on class names, not the type registry. The two can differ, as when only one
// of an add-on's passes compiles.
bool InAddonClasses(const char* name) { return AddonClassNames().Find(name) >= 0; }

// Every test gets a program folder of its own and empty add-on lists. The type registry is not
// cleared here, so the tests use different class names throughout; reusing one could make a
// Registered check pass or fail because of an earlier test.
class Addons : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngineForTest();
        AddonClassNames().Clear();
        AddonClassTexts().Clear();
        root_ = fs::path(TestTempDir()) / ("program_" + std::to_string(++counter_));
        fs::create_directories(root_);
        SetProgramFolder(root_.c_str());
    }
    // The archive object is shared by all tests. Left open, it would still offer its add-ons to a
    // later test such as the one that expects none.
    void TearDown() override {
        AddonsArchive().Close();
        SetProgramFolder(nullptr);
        ReleaseDeferred();
    }
    void AddFolderFile(const std::string& name, const std::string& text) { WriteText(root_ / "addons" / name, text); }
    // Writes the add-ons archive beside the program and opens it.
    void MakeArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
        // The archive is built from files, so each text is first written under a number in
        // "sources", and only the entry name carries the extension. The ASSERTs here leave this
        // helper but not the calling test.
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
        // The file is closed before the archive opens it again by its bare name. That name is
        // looked up in the program folder, so SetUp must have set it.
        out.Close();
        ASSERT_TRUE(AddonsArchive().Open("vorp.addons"));
    }

    fs::path root_;
    static int counter_;
};

int Addons::counter_ = 0;

TEST_F(Addons, FolderBeforeArchive) {
    ErrorSink sink;
    AddFolderFile("Tools.addon", "class ToolsFromFolder { }");
    // The first entry differs from the folder's file only in case and must still count as the same
    // add-on, with the folder winning. "EXTRA.ADDON" shows that the extension is matched without
    // regard to case, and "notes.txt" that other files are skipped.
    MakeArchive({{"tools.ADDON", "class ToolsFromArchive { }"},
                 {"notes.txt", "class NotAnAddon { }"},
                 {"EXTRA.ADDON", "class ExtraFromArchive { }"}});
    LoadAddons(true);
    EXPECT_TRUE(Registered("ToolsFromFolder"));
    EXPECT_FALSE(Registered("ToolsFromArchive"));
    EXPECT_FALSE(Registered("NotAnAddon"));
    EXPECT_TRUE(Registered("ExtraFromArchive"));
    ASSERT_EQ(AddonClassNames().Count(), 2);
    EXPECT_STREQ(AddonClassNames().GetAt(0), "ToolsFromFolder");
    EXPECT_STREQ(AddonClassNames().GetAt(1), "ExtraFromArchive");
    EXPECT_TRUE(sink.Texts().empty());
}

// The archive is open and holds a valid add-on, so only the false argument keeps ArchiveTwo out.
TEST_F(Addons, ArchiveExcluded) {
    AddFolderFile("one.addon", "class OnlyFolderOne { }");
    AddFolderFile("readme.txt", "class ReadmeClass { }");
    MakeArchive({{"two.addon", "class ArchiveTwo { }"}});
    LoadAddons(false);
    EXPECT_TRUE(Registered("OnlyFolderOne"));
    EXPECT_FALSE(Registered("ReadmeClass"));
    EXPECT_FALSE(Registered("ArchiveTwo"));
}

// SetUp creates an empty program folder, so both sources are absent, and that must not be reported
// as an error.
TEST_F(Addons, NoFolderNoArchive) {
    ErrorSink sink;
    LoadAddons(true);
    EXPECT_EQ(AddonClassNames().Count(), 0);
    EXPECT_TRUE(sink.Texts().empty());
}

// The texts of the scripts the engine ran, recorded around the real entry.
std::vector<std::string> g_executed;

TEST_F(Addons, FailingAddonDoesNotStopTheNext) {
    ErrorSink sink;
    const CScriptEngineEntry real = GetScriptEngineEntry();
    // The recording lambda captures nothing, so it can reach the real entry only through static
    // storage.
    static CScriptEngineEntry realEntry;
    realEntry = real;
    CScriptEngineEntry recording = real;
    recording.execute = [](CActionScript* script, CObject* thisObject, CScriptContext* ctx) {
        g_executed.push_back(script->GetText());
        return realEntry.execute(script, thisObject, ctx);
    };
    SetScriptEngineEntry(recording);
    g_executed.clear();
    // The prefixes put the broken add-on ahead of the good one; its parenthesis is never closed.
    AddFolderFile("a_broken.addon", "x = (1;");
    AddFolderFile("b_good.addon", "class GoodAfterBroken { var n = 1; }");
    LoadAddons(false);
    // The real entry is put back before any check, as a failing ASSERT returns at once and would
    // leave the recorder installed for later tests.
    SetScriptEngineEntry(real);
    EXPECT_FALSE(sink.Texts().empty());
    // The good add-on compiled in all three passes after the broken one failed in all three, and ran.
    EXPECT_TRUE(Registered("GoodAfterBroken"));
    ASSERT_EQ(AddonClassNames().Count(), 1);
    EXPECT_STREQ(AddonClassNames().GetAt(0), "GoodAfterBroken");
    // Three passes compile the add-on, but its script must run just once, and the broken one not
    // at all.
    EXPECT_EQ(g_executed, std::vector<std::string>{"class GoodAfterBroken { var n = 1; }"});
}

TEST_F(Addons, FailingPassDoesNotStopTheNext) {
    ErrorSink sink;
    // Broken only where "as3" is defined: the ActionScript 3 pass fails, the native pass still runs.
    AddFolderFile("partly.addon", "#if as3\nx = (1;\n#endif\nclass PartlyBroken { }");
    LoadAddons(false);
    EXPECT_FALSE(sink.Texts().empty());
    // The class is missing from the list but present in the registry: the list depends on the
    // ActionScript 3 pass, which failed, and the registry on the native pass.
    EXPECT_FALSE(InAddonClasses("PartlyBroken"));
    EXPECT_TRUE(Registered("PartlyBroken"));
}

TEST_F(Addons, ClassExtendedByTheNextAddon) {
    ErrorSink sink;
    // The base class has to be loaded before the class that extends it, which the a_ and b_
    // prefixes arrange.
    AddFolderFile("a_shape.addon", ReadFixture("shape.addon"));
    AddFolderFile("b_star.addon", ReadFixture("star.addon"));
    LoadAddons(false);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    ASSERT_EQ(AddonClassNames().Count(), 2);
    EXPECT_STREQ(AddonClassNames().GetAt(0), "AddonShape");
    EXPECT_STREQ(AddonClassNames().GetAt(1), "AddonStar");
    // Searching backwards from position 0 can only match at the very start, so this is a "begins
    // with" test.
    EXPECT_EQ(std::string(AddonClassTexts().GetAt(1)).rfind("class AddonStar extends AddonShape\r\n{\n", 0), 0u)
        << AddonClassTexts().GetAt(1);
    // The derived class runs its own constructor and the method it inherits.
    CUnit* star = CreateObjectByName("AddonStar", nullptr);
    ASSERT_NE(star, nullptr);
    AddReference(star);
    ASSERT_TRUE(star->IsObject());
    EXPECT_TRUE(static_cast<CObject*>(star)->IsClassName("AddonShape"));
    CScriptContext ctx;
    CMethodCall construct(&ctx);
    // The constructor is run explicitly with no arguments, and "sides" is read only afterwards.
    // The method gets a call object of its own, so nothing from the construction carries over.
    ConstructWithArgs(static_cast<CObject*>(star), construct, true);
    CMethodCall call(&ctx);
    EXPECT_EQ(static_cast<CObject*>(star)->GetNumberProperty("sides"), 5);
    CUnit* area = CallObjectMethod(star, "area", call);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->AsNumber(nullptr), 50);
    ReleaseReference(star);
}

}  // namespace
