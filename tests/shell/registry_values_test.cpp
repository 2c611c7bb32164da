// Typed registry values with their cache, the option methods, and the file associations
// (shell/registry_values.h).
#include "shell/registry_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/registry.h"
#include "object/object.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "shell/startup.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "values/value_units.h"

namespace {

// Writes values, options and window rectangles through the typed registry functions and reads them
// back, from the cache or from the store beneath it. A write fills both, so a test that wants the
// stored form reads the settings directly or clears the cache first. Each fixture test starts with
// an empty cache and no program key. The last test does without the fixture: it registers the file
// types and lets the desktop's own command line tools judge the result.
const std::string kOptions = std::string("HKEY_CURRENT_USER\\") + kRegistryBaseKey + "\\Options";

class RegistryValues : public testing::Test {
protected:
    void SetUp() override {
        RegisterAllLayers();
        // The cache is emptied along with the store, or a value cached by an earlier test could
        // still answer for a deleted key.
        ClearRegistryCache();
        SettingsDeleteTree(kRegistryBaseKey);
    }
    void TearDown() override { ClearRegistryCache(); }
    // The unit read, held for the test's duration.
    CUnit* Read(const std::string& key, const char* name) {
        CUnit* unit = ReadRegistryValue(key.c_str(), name);
        // The reference keeps the unit usable after the cache is cleared. Null, for a missing
        // value, is passed on without being held.
        if (unit != nullptr) held.emplace_back(unit);
        return unit;
    }
    struct Held {
        explicit Held(CUnit* u) : unit(u) { AddReference(u); }
        // The vector moves its elements when it grows. Emptying the source keeps one reference
        // from being released twice, and declaring the move rules out copying.
        Held(Held&& o) noexcept : unit(o.unit) { o.unit = nullptr; }
        ~Held() { if (unit != nullptr) ReleaseReference(unit); }
        CUnit* unit;
    };
    // Members are destroyed after TearDown, so these references outlast its clearing of the cache.
    std::vector<Held> held;
};

// Holds one reference to the end of the enclosing scope, so the unit stays valid whatever
// references the calls in between take and drop. A copy would release the same reference twice.
struct Temp {
    explicit Temp(CUnit* u) : unit(u) { AddReference(u); }
    ~Temp() { ReleaseReference(unit); }
    CUnit* unit;
};

}  // namespace

TEST_F(RegistryValues, ValuesReadBackByTheirKind) {
    Temp text(NewStringUnit("hello")), number(NewNumberUnit(-1.75)), truth(NewBooleanUnit(true)), integer(NewIntegerUnit(42));
    ASSERT_TRUE(WriteRegistryValue(kOptions.c_str(), "t", text.unit));
    ASSERT_TRUE(WriteRegistryValue(kOptions.c_str(), "n", number.unit));
    ASSERT_TRUE(WriteRegistryValue(kOptions.c_str(), "b", truth.unit));
    ASSERT_TRUE(WriteRegistryValue(kOptions.c_str(), "i", integer.unit));
    // What the store holds: a text, numbers truncated to 32 bits, an integer in the object-file form.
    SettingValue v;
    // The settings functions take the key without its root, while kOptions begins with one.
    ASSERT_TRUE(SettingsRead((std::string(kRegistryBaseKey) + "\\Options").c_str(), "n", &v));
    EXPECT_EQ(v.kind, SettingKind::kNumber);
    // Truncation turns -1.75 into -1, whose 32 bits are all ones.
    EXPECT_EQ(v.number, 0xFFFFFFFFu);
    ASSERT_TRUE(SettingsRead((std::string(kRegistryBaseKey) + "\\Options").c_str(), "b", &v));
    EXPECT_EQ(v.number, 1u);
    ASSERT_TRUE(SettingsRead((std::string(kRegistryBaseKey) + "\\Options").c_str(), "i", &v));
    EXPECT_EQ(v.kind, SettingKind::kBinary);

    // A later run has no cache: the values come from the store.
    ClearRegistryCache();
    CUnit* t = Read(kOptions, "t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetTypeId(), int32_t(kTypeString));
    EXPECT_STREQ(t->AsText(nullptr), "hello");
    CUnit* n = Read(kOptions, "n");
    ASSERT_NE(n, nullptr);
    // The stored bits are read as unsigned, so -1.75 comes back as 4294967295: neither the sign
    // nor the fraction survives the store.
    EXPECT_EQ(n->AsNumber(nullptr), 4294967295.0);
    CUnit* i = Read(kOptions, "i");
    ASSERT_NE(i, nullptr);
    // The binary form keeps the type, so an integer does not come back as a plain number.
    EXPECT_EQ(i->GetTypeId(), int32_t(kTypeInteger));
    EXPECT_EQ(i->AsNumber(nullptr), 42.0);
    EXPECT_EQ(Read(kOptions, "missing"), nullptr);
}

TEST_F(RegistryValues, AValueWrittenThisRunIsReadFromTheCache) {
    Temp value(NewStringUnit("ours"));
    WriteRegistryValue(kOptions.c_str(), "cached", value.unit);
    // Another program changes the stored value meanwhile.
    SettingsWriteText((std::string(kRegistryBaseKey) + "\\Options").c_str(), "cached", "theirs");
    EXPECT_STREQ(Read(kOptions, "cached")->AsText(nullptr), "ours");
    ClearRegistryCache();
    EXPECT_STREQ(Read(kOptions, "cached")->AsText(nullptr), "theirs");
}

TEST_F(RegistryValues, AnUnknownRootIsReported) {
    ErrorSink sink;
    std::string sub;
    EXPECT_EQ(ParseRegistryRoot("HKEY_X\\Software", &sub), RegistryRoot::kNone);
    EXPECT_EQ(sink.Last(), "Base registry key not valid: HKEY_X");
    Temp value(NewNumberUnit(1));
    EXPECT_FALSE(WriteRegistryValue("HKEY_X\\Software", "v", value.unit));
    EXPECT_EQ(ParseRegistryRoot("HKEY_LOCAL_MACHINE\\Software\\A", &sub), RegistryRoot::kLocalMachine);
    // The root's name and the backslash after it are cut off.
    EXPECT_EQ(sub, "Software\\A");
}

TEST_F(RegistryValues, OptionsResetToTheirDefaults) {
    Temp off(NewNumberUnit(0)), one(NewNumberUnit(1));
    SetOption("Options", "associate", off.unit);
    CUnit* read = GetOption("Options", "associate", one.unit);
    Temp a(read);
    // The fallback passed is 1, so a 0 can only be the value that was set.
    EXPECT_EQ(read->AsNumber(nullptr), 0.0);
    SetDefaultOptions();
    CUnit* again = GetOption("Options", "associate", one.unit);
    Temp b(again);
    // The expected 1 is also the fallback, so this shows that the 0 is gone, not that a 1 was
    // stored.
    EXPECT_EQ(again->AsNumber(nullptr), 1.0);
    // Nested keys go with the tree.
    SettingsWriteNumber((std::string(kRegistryBaseKey) + "\\Windows\\A\\B\\C").c_str(), "left", 5);
    // Whatever its name suggests, this call has to remove the nested Windows key.
    ResetObjectCounts();
    EXPECT_FALSE(SettingsKeyExists((std::string(kRegistryBaseKey) + "\\Windows\\A\\B\\C").c_str()));
    // Deleting a tree that does not exist counts as success.
    EXPECT_TRUE(DeleteRegistryTree(RegistryRoot::kCurrentUser, "Software\\Nothing\\Here"));
}

TEST_F(RegistryValues, WindowRectanglesAndTheSessionKeys) {
    CRect r{};
    ReadWindowRect(&r, "Windows", "Main", CRect{1, 2, 3, 4});
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.bottom, 4);
    // The numbers are edges, not sizes: left 10 and right 310 make a width of 300.
    SaveWindowRect("Windows", "ResultWindow", CRect{10, 20, 310, 220});
    SaveWindowRect("Dialogs", "properties", CRect{0, 0, 5, 5});
    SaveWindowRect("Windows", "Main", CRect{0, 0, 1280, 800});
    ReadWindowRect(&r, "Windows", "ResultWindow", CRect{});
    EXPECT_EQ(r.right, 310);
    DeleteSessionKeys();
    // The fallback of -1 differs from every edge saved above, so reading it back proves that the
    // rectangle was deleted.
    ReadWindowRect(&r, "Windows", "ResultWindow", CRect{-1, -1, -1, -1});
    EXPECT_EQ(r.right, -1);
    ReadWindowRect(&r, "Dialogs", "properties", CRect{-1, -1, -1, -1});
    EXPECT_EQ(r.right, -1);
    // Here the fallback is all zeros, so 1280 must come from the store: the main window's
    // rectangle outlives the session keys.
    ReadWindowRect(&r, "Windows", "Main", CRect{});
    EXPECT_EQ(r.right, 1280);
}

TEST(FileAssociationsInterop, TheDesktopEntryIsValidAndTheDefaultForBothTypes) {
    const std::string data = AppDataFolder();
    const std::string program = TestTempDir() + "/a folder with \"quotes\" $and blanks/vorp";
    ASSERT_TRUE(AssociateFileTypes(program.c_str()));
    std::string output;
    EXPECT_EQ(RunCommand("desktop-file-validate '" + AssociationDesktopFile() + "' 2>&1", &output), 0) << output;
    std::string entry = GetFile(AssociationDesktopFile());
    // Two layers of escaping meet here. Quoting in an Exec line puts a backslash before a quote or
    // a dollar sign, and the entry's string rules double that backslash, so the file holds two
    // before each.
    EXPECT_NE(entry.find("Exec=\"" + TestTempDir() + "/a folder with \\\\\"quotes\\\\\" \\\\$and blanks/vorp\" %f"),
              std::string::npos)
        << entry;
    for (const char* type : {"application/x-vorpmotion-movie", "application/x-vorpmotion-bitmap"}) {
        output.clear();
        // Points the lookup at the folder just written and at a separate configuration folder, so
        // that associations set up on the machine cannot answer instead.
        std::string env = "XDG_DATA_HOME='" + data + "' XDG_CONFIG_HOME='" + TestTempDir() + "/config-empty' "
                          "XDG_DATA_DIRS='" + data + "' XDG_CURRENT_DESKTOP= DE= ";
        EXPECT_EQ(RunCommand(env + "xdg-mime query default " + type + " 2>&1", &output), 0) << output;
        EXPECT_EQ(output, "vorpmotion.desktop\n") << type;
    }
    // The types know their extensions.
    std::string xml = GetFile(data + "/mime/packages/vorpmotion.xml");
    EXPECT_NE(xml.find("<glob pattern=\"*.movie\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<glob pattern=\"*.bitmap\"/>"), std::string::npos);

    // With the option off nothing is touched; a path the entry cannot carry is refused.
    ErrorSink sink;
    // A desktop entry is read line by line, so a line break in the path would cut the Exec value
    // short.
    EXPECT_FALSE(AssociateFileTypes("/tmp/line\nbreak/vorp"));
    EXPECT_FALSE(sink.Empty());
}
