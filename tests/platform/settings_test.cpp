/*
 * Checks the settings store and the registry functions on top of it, against real files. The store
 * keeps values in memory, so tests call SettingsForget whenever the next read has to come from the
 * file. Each test runs in its own config folder through the fixture, and ErrorSink collects the
 * messages that the store reports. Beyond plain round trips, the tests cover damaged and
 * unreadable files, a writer killed midway, a second process changing the same file, and writes
 * that change nothing.
 */
#include "platform/settings.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/folders.h"
#include "support/error_sink.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// Given without a root name; the paths built by the registry functions put HKEY_CURRENT_USER in
// front of the same keys.
constexpr const char* kOptions = "Software\\VORP\\R3\\Options";

// Every test gets a config folder of its own and a store that reads it afresh.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        config_ = TestTempDir() + "/settings-" + info->name();
        // Clears what an earlier run of the same test left behind, such as a settings file or a
        // damaged copy.
        fs::remove_all(config_);
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        // Comes after the folder is set, so that nothing read from the previous folder can answer
        // for the new one.
        SettingsForget();
    }
    void TearDown() override { SettingsForget(); }

    std::string FileText() {
        std::ifstream in(SettingsFilePath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Writes behind the store's back: the text is noticed only if the store holds nothing in
    // memory, so a SettingsForget is needed with no read after it. The stream is a temporary and
    // closes at the end of the statement, which puts the text in the file before the next call.
    void WriteFileText(const std::string& text) {
        fs::create_directories(UserConfigFolder());
        std::ofstream(UserConfigFolder() + "/settings", std::ios::binary) << text;
    }

    std::string config_;
};

}  // namespace

TEST_F(Settings, TypedValuesSurviveAReload) {
    ErrorSink sink;
    // Holds characters that mean something in the file itself: quotes enclose names and texts, and
    // a bracket closes a key line. A control character and a UTF-8 letter are added.
    std::string odd = "tab\tquote\" back\\slash \x01 caf\xc3\xa9 ]";
    // Starts with a zero, so code that took the bytes for a C string would lose all of them.
    const unsigned char bytes[] = {0, 1, 0xfe, 0xff};
    EXPECT_TRUE(SettingsWriteNumber(kOptions, "max_iterations", 250000));
    EXPECT_TRUE(SettingsWriteText("Software\\VORP\\R3\\Recent", "file1", odd.c_str()));
    EXPECT_TRUE(SettingsWriteBinary("Software\\VORP\\R3\\Windows\\Main", "rect", bytes, sizeof bytes));
    // A value of no bytes still exists: the read below has to succeed and give empty content.
    EXPECT_TRUE(SettingsWriteBinary(kOptions, "empty", nullptr, 0));
    EXPECT_TRUE(SettingsWriteText(kOptions, "", "default value"));
    EXPECT_EQ(SettingsFilePath(), config_ + "/VORP/settings");

    SettingsForget();
    SettingValue v;
    ASSERT_TRUE(SettingsRead(kOptions, "MAX_ITERATIONS", &v));  // names ignore case
    EXPECT_EQ(v.kind, SettingKind::kNumber);
    EXPECT_EQ(v.number, 250000u);
    ASSERT_TRUE(SettingsRead("software\\vorp\\r3\\recent", "file1", &v));
    EXPECT_EQ(v.kind, SettingKind::kText);
    EXPECT_EQ(v.bytes, odd);
    ASSERT_TRUE(SettingsRead("Software\\VORP\\R3\\Windows\\Main", "rect", &v));
    EXPECT_EQ(v.kind, SettingKind::kBinary);
    // The length is needed, as without it the string would end at the leading zero.
    EXPECT_EQ(v.bytes, std::string("\x00\x01\xfe\xff", 4));
    ASSERT_TRUE(SettingsRead(kOptions, "empty", &v));
    EXPECT_EQ(v.bytes, "");
    ASSERT_TRUE(SettingsRead(kOptions, "", &v));
    EXPECT_EQ(v.bytes, "default value");
    EXPECT_FALSE(SettingsRead(kOptions, "missing", &v));
    EXPECT_FALSE(SettingsRead("Software\\Nothing", "x", &v));
    EXPECT_TRUE(sink.Empty());
}

TEST_F(Settings, DeletingValuesAndTrees) {
    SettingsWriteNumber("Software\\VORP\\R3\\Windows", "count", 3);
    SettingsWriteNumber("Software\\VORP\\R3\\Windows\\Main", "left", 10);
    // Begins with the same letters as the deleted key but is not below it, so the match has to
    // stop at whole path parts.
    SettingsWriteNumber("Software\\VORP\\R3\\WindowsOther", "keep", 1);
    SettingsWriteNumber(kOptions, "a", 1);
    SettingsWriteNumber(kOptions, "b", 2);
    EXPECT_TRUE(SettingsDeleteValue(kOptions, "A"));
    // Deleting what is not there counts as success, for values and for trees.
    EXPECT_TRUE(SettingsDeleteValue(kOptions, "never there"));
    EXPECT_TRUE(SettingsDeleteTree("Software\\VORP\\R3\\windows"));
    EXPECT_TRUE(SettingsDeleteTree("Software\\VORP\\R3\\Gone"));
    SettingsForget();
    // With a null target the read only tells whether the value exists.
    EXPECT_FALSE(SettingsRead(kOptions, "a", nullptr));
    EXPECT_TRUE(SettingsRead(kOptions, "b", nullptr));
    EXPECT_FALSE(SettingsKeyExists("Software\\VORP\\R3\\Windows"));
    EXPECT_FALSE(SettingsKeyExists("Software\\VORP\\R3\\Windows\\Main"));
    EXPECT_TRUE(SettingsRead("Software\\VORP\\R3\\WindowsOther", "keep", nullptr));
}

TEST_F(Settings, DamagedFileIsReportedAndKeptAside) {
    // A sound file has the heading line, then keys with their values, and "end" as its last line.
    // The truncated case is correct in every line it has; only the missing "end" gives it away.
    struct Case { const char* name; std::string text; } cases[] = {
        {"garbage", "\x89PNG not settings at all"},
        {"truncated", "VORP settings 1\n[Software\\VORP\\R3\\Options]\n\"a\"=dword:00000001\n"},
        {"bad value", "VORP settings 1\n[Software\\VORP\\R3\\Options]\n\"a\"=dword:xyz\nend\n"},
        {"value outside a key", "VORP settings 1\n\"a\"=\"b\"\nend\n"},
        {"text after the end", "VORP settings 1\nend\nmore\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case in an empty folder, since an earlier copy kept aside would change the
        // name expected in the message.
        fs::remove_all(config_);
        SettingsForget();
        WriteFileText(c.text);
        ErrorSink sink;
        EXPECT_FALSE(SettingsRead(kOptions, "a", nullptr));  // starts from the defaults
        std::string file = UserConfigFolder() + "/settings";
        EXPECT_EQ(sink.Last(), "The settings file '" + file + "' is damaged; it was kept as '" + file +
                                   ".damaged' and the settings start from their defaults");
        std::ifstream kept(file + ".damaged", std::ios::binary);
        std::stringstream s;
        s << kept.rdbuf();
        EXPECT_EQ(s.str(), c.text);  // nothing of the damaged file is lost

        EXPECT_TRUE(SettingsWriteNumber(kOptions, "a", 5));  // a fresh file from now on
        SettingsForget();
        SettingValue v;
        ASSERT_TRUE(SettingsRead(kOptions, "a", &v));
        EXPECT_EQ(v.number, 5u);
    }
    // A second damaged file does not overwrite the first one kept aside.
    WriteFileText("junk");
    SettingsForget();
    ErrorSink sink;
    SettingsRead(kOptions, "a", nullptr);
    // The last round of the loop left its own settings.damaged in this folder, so the new one gets
    // a number.
    EXPECT_TRUE(fs::exists(UserConfigFolder() + "/settings.damaged.2"));
}

TEST_F(Settings, AKillDuringAWriteLeavesTheOldOrTheNewFile) {
    // A large value makes each write take long enough for the kill to land inside one.
    std::string big(300000, 'x');
    // Both values are in the file before the first child starts, so they must be found even if it
    // is killed before it has written anything.
    ASSERT_TRUE(SettingsWriteText(kOptions, "big", big.c_str()));
    ASSERT_TRUE(SettingsWriteNumber(kOptions, "counter", 0));
    for (int round = 0; round < 12; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (uint32_t i = 1;; ++i) {
                // Makes the text differ from what is stored, because an unchanged value is not
                // written: i = 1 puts a 'b' at index 1. Where it puts an 'x' on an 'x', as at i =
                // 23, the counter is the only change. The child works on its own copy, so the
                // parent's string keeps its first content.
                big[i % big.size()] = char('a' + i % 26);
                SettingsWriteText(kOptions, "big", big.c_str());
                SettingsWriteNumber(kOptions, "counter", i);
            }
        }
        // From 20 ms in the first round to 20 + 7 * 11 = 97 ms in the last, so the kills land at
        // different points of the writing.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * round));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the writer is really gone before the file is read. The status then shows
        // that a signal ended it and that it did not leave the loop by itself.
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        ErrorSink sink;
        SettingsForget();
        SettingValue v;
        ASSERT_TRUE(SettingsRead(kOptions, "counter", &v)) << "round " << round;
        ASSERT_TRUE(SettingsRead(kOptions, "big", &v)) << "round " << round;
        // Only the length is compared, as the letters depend on how far the child got.
        EXPECT_EQ(v.bytes.size(), big.size());
        EXPECT_TRUE(sink.Empty()) << sink.Last();
    }
}

TEST_F(Settings, ChangesOfAnotherProcessAreKept) {
    ASSERT_TRUE(SettingsWriteNumber(kOptions, "mine", 1));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other process already had the file in memory and changes one value.
        _exit(SettingsWriteNumber(kOptions, "theirs", 2) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // No SettingsForget before this on purpose: the parent's memory knows nothing of "theirs", and
    // writing it out as it stands would drop the other process's value.
    ASSERT_TRUE(SettingsWriteNumber(kOptions, "mine", 3));
    SettingsForget();
    SettingValue v;
    ASSERT_TRUE(SettingsRead(kOptions, "theirs", &v));
    EXPECT_EQ(v.number, 2u);
    ASSERT_TRUE(SettingsRead(kOptions, "mine", &v));
    EXPECT_EQ(v.number, 3u);
}

TEST_F(Settings, RegistryNumbersAndTextsUseTheirDefaults) {
    EXPECT_STREQ(GetRegistryRootPath(), "HKEY_CURRENT_USER\\Software\\VORP\\R3");
    EXPECT_STREQ(BuildRegistryKeyPath("Windows", "Main"), "HKEY_CURRENT_USER\\Software\\VORP\\R3\\Windows\\Main");
    EXPECT_STREQ(BuildRegistryKeyPath("Options", nullptr), "HKEY_CURRENT_USER\\Software\\VORP\\R3\\Options");
    EXPECT_STREQ(BuildRegistryKeyPath(nullptr, nullptr), "HKEY_CURRENT_USER\\Software\\VORP\\R3");

    // Nothing is stored yet, so the default passed in comes back.
    EXPECT_EQ(GetRegistryNumber("Options", nullptr, "max_iterations", 100000), 100000);
    EXPECT_FALSE(fs::exists(UserConfigFolder() + "/settings"));  // reading writes nothing
    SetRegistryNumber("Options", nullptr, "max_iterations", 500);
    SetRegistryNumber("Windows", "Main", "left", -20);
    SetRegistryString("Options", nullptr, "as_text", "123.9");
    SetRegistryString("Recent", nullptr, "file1", "/home/a.movie");

    // Written at once: a fresh reader sees the values.
    SettingsForget();
    EXPECT_EQ(GetRegistryNumber("Options", nullptr, "max_iterations", 100000), 500);
    EXPECT_EQ(GetRegistryNumber("Windows", "Main", "left", 0), -20);
    // The fraction is cut off and not rounded, which would give 124.
    EXPECT_EQ(GetRegistryNumber("Options", nullptr, "as_text", 0), 123);
    // The default 7 stands in only for a missing value; a text that is no number reads as 0.
    EXPECT_EQ(GetRegistryNumber("Recent", nullptr, "file1", 7), 0);
    EXPECT_STREQ(GetRegistryString("Recent", nullptr, "file1", ""), "/home/a.movie");
    EXPECT_STREQ(GetRegistryString("Recent", nullptr, "file2", "none"), "none");
    EXPECT_STREQ(GetRegistryString("Options", nullptr, "max_iterations", ""), "500");
    EXPECT_NE(FileText().find("[Software\\VORP\\R3\\Options]\n"), std::string::npos);
}

TEST_F(Settings, AnUnreadableFileIsReportedAndNeverReplaced) {
    // Makes reading fail for every user, whereas missing permissions would not stop root.
    fs::create_directories(UserConfigFolder() + "/settings");  // a folder where the file should be
    ErrorSink sink;
    EXPECT_FALSE(SettingsRead(kOptions, "a", nullptr));
    EXPECT_EQ(sink.Last(), "Cannot read the settings file '" + UserConfigFolder() +
                               "/settings': Is a directory; settings are not saved in this run");
    // False says the value did not reach the disk, although the next read finds it in memory.
    EXPECT_FALSE(SettingsWriteNumber(kOptions, "a", 1));
    EXPECT_TRUE(SettingsRead(kOptions, "a", nullptr));  // kept in memory for this run
    EXPECT_TRUE(fs::is_directory(UserConfigFolder() + "/settings"));
    // The failed write adds no second message: the trouble with the file is reported once.
    EXPECT_EQ(sink.Texts().size(), 1u);

    // A line break inside a key would split its line in the file, so the key is refused with a
    // message of its own.
    EXPECT_FALSE(SettingsWriteNumber("Bad\nkey", "a", 1));
    EXPECT_EQ(sink.Last(), "Bad settings key 'Bad\nkey'");
}

TEST_F(Settings, WritingAValueAsItStandsLeavesTheFileAlone) {
    ErrorSink sink;
    const unsigned char bytes[] = {7, 0, 9};
    ASSERT_TRUE(SettingsWriteNumber(kOptions, "detect_crash", 0));
    ASSERT_TRUE(SettingsWriteText(kOptions, "workspace", "a.project"));
    ASSERT_TRUE(SettingsWriteBinary(kOptions, "blob", bytes, sizeof bytes));
    struct stat before {};
    ASSERT_EQ(stat(SettingsFilePath().c_str(), &before), 0);
    // Each kind written again with what it holds (the name in another case, as the registry allows),
    // also after another look at the file: the file is neither replaced nor rewritten.
    EXPECT_TRUE(SettingsWriteNumber(kOptions, "DETECT_CRASH", 0));
    EXPECT_TRUE(SettingsWriteText(kOptions, "workspace", "a.project"));
    EXPECT_TRUE(SettingsWriteBinary(kOptions, "blob", bytes, sizeof bytes));
    SettingsForget();
    // The comparison now has to be made with the value read back from the file.
    EXPECT_TRUE(SettingsWriteNumber(kOptions, "detect_crash", 0));
    struct stat after {};
    ASSERT_EQ(stat(SettingsFilePath().c_str(), &after), 0);
    // The inode shows a file replaced by a new one, and the times show one rewritten in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // A value of another kind or content is a change, written at once.
    const struct Change {
        const char* what;
        bool (*write)();
    } changes[] = {
        {"number", [] { return SettingsWriteNumber(kOptions, "detect_crash", 1); }},
        {"number as text", [] { return SettingsWriteText(kOptions, "detect_crash", "1"); }},
        {"text", [] { return SettingsWriteText(kOptions, "workspace", "b.project"); }},
        {"bytes", [] { return SettingsWriteBinary(kOptions, "blob", "\7\0", 2); }},
    };
    for (const Change& c : changes) {
        // Taken anew for each change. The old file still exists while its replacement is written,
        // so the two cannot share an inode number.
        struct stat was {};
        ASSERT_EQ(stat(SettingsFilePath().c_str(), &was), 0);
        EXPECT_TRUE(c.write()) << c.what;
        struct stat now {};
        ASSERT_EQ(stat(SettingsFilePath().c_str(), &now), 0);
        EXPECT_NE(now.st_ino, was.st_ino) << c.what;  // replaced by a rename
    }
    EXPECT_TRUE(sink.Empty());
}
