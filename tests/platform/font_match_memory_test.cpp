/*
 * Checks the stored font matches: answers written with Save must come back from Load unchanged,
 * and Load must refuse the file once the surroundings it was made in differ or its bytes are
 * damaged. Both tests first make a real match, so that fontconfig is running, and then save the
 * same two sample answers to a file of their own. The second test changes one thing at a time,
 * expects a refusal, undoes the change and expects the file to load again.
 */
#include "platform/font_match_memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fonts.h"
#include "support/test_env.h"

namespace {

// A match through the font layer, which starts fontconfig and keeps its answer in the user's cache.
void MatchAFace() {
    CLogFont d{};
    d.height = -12;
    snprintf(d.faceName, sizeof d.faceName, "%s", "DejaVu Sans");
    DeleteFont(CreateFontIndirect(d));
}

// The key contains zero bytes, so its length is given: 5 + 1 + 10 + 1 + 5 = 22. The literal is
// split because \0 followed directly by 400 would be read as the octal escape \040.
const std::string kKey("Arial\0sans-serif\0" "400ro", 22);
const std::string kMissingKey("NoSuchFace\0serif\0" "700io", 22);

CFontMatchMemory Sample() {
    CFontMatchMemory memory;
    CFontMatch found;
    found.ok = true;
    found.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    found.index = 2;
    found.family = "DejaVu Sans";
    found.weight = 80;
    found.slant = 100;
    found.format = "TrueType";
    memory.Add(kKey, found);
    // A default match has ok false and is stored like any other answer.
    memory.Add(kMissingKey, CFontMatch{});
    return memory;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next Load.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

TEST(FontMatchMemory, AnswersComeBackWhileNothingTheyWereMadeFromChanged) {
    MatchAFace();
    // The program's own answers went to the cache folder.
    CFontMatchMemory own;
    EXPECT_TRUE(own.Load(FontMatchMemoryPath()));
    EXPECT_EQ(FontMatchMemoryPath(), std::string(getenv("XDG_CACHE_HOME")) + "/VORP/font-matches");

    const std::string path = TestTempDir() + "/memory/font-matches";
    // The test does not create the memory folder itself; Save has to.
    ASSERT_TRUE(Sample().Save(path));
    CFontMatchMemory read;
    ASSERT_TRUE(read.Load(path));
    const CFontMatch* found = read.Find(kKey);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->ok);
    EXPECT_EQ(found->file, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_EQ(found->index, 2);
    EXPECT_EQ(found->family, "DejaVu Sans");
    EXPECT_EQ(found->weight, 80);
    EXPECT_EQ(found->slant, 100);
    EXPECT_EQ(found->format, "TrueType");
    const CFontMatch* missing = read.Find(kMissingKey);
    ASSERT_NE(missing, nullptr);  // "nothing acceptable" is an answer too
    EXPECT_FALSE(missing->ok);
    // The whole key counts, not just the part before its first zero byte.
    EXPECT_EQ(read.Find(std::string("Arial")), nullptr);
}

TEST(FontMatchMemory, AnyChangeOrDamageAsksAnew) {
    MatchAFace();
    const std::string path = TestTempDir() + "/memory2/font-matches";
    ASSERT_TRUE(Sample().Save(path));
    auto loads = [&] {
        // A fresh memory each time, so the answer can only come from the file.
        CFontMatchMemory memory;
        const bool ok = memory.Load(path);
        EXPECT_EQ(ok, memory.Find(kKey) != nullptr);  // a refused file leaves nothing behind
        return ok;
    };
    ASSERT_TRUE(loads());

    // A variable that steers fontconfig.
    const char* was = getenv("FC_LANG");
    const std::string old = was ? was : "";
    setenv("FC_LANG", "zh-cn", 1);
    EXPECT_FALSE(loads());
    if (was)
        setenv("FC_LANG", old.c_str(), 1);
    else
        unsetenv("FC_LANG");
    // Loading again also shows that a refusal leaves the file itself untouched.
    EXPECT_TRUE(loads());

    // A user's own configuration appearing where fontconfig would read it.
    const std::string user = std::string(getenv("XDG_CONFIG_HOME")) + "/fontconfig";
    // The result is not checked because the folder may already exist; the next mkdir fails if this
    // one is missing.
    mkdir(getenv("XDG_CONFIG_HOME"), 0700);
    ASSERT_EQ(mkdir(user.c_str(), 0700), 0);
    WriteAll(user + "/fonts.conf", "<fontconfig/>\n");
    EXPECT_FALSE(loads());
    unlink((user + "/fonts.conf").c_str());
    rmdir(user.c_str());
    EXPECT_TRUE(loads());

    // Damage: the file cut anywhere, another version, a stamp that no longer fits.
    const std::string whole = ReadAll(path);
    // Starts with an empty file and tries every third length.
    for (size_t length = 0; length < whole.size(); length += 3) {
        WriteAll(path, whole.substr(0, length));
        EXPECT_FALSE(loads()) << "cut at " << length;
    }
    std::string version = whole;
    version.replace(version.find(" 1\n"), 3, " 2\n");
    WriteAll(path, version);
    EXPECT_FALSE(loads());
    std::string stamp = whole;
    const size_t line = stamp.find("\nd 1 ");
    ASSERT_NE(line, std::string::npos);
    // The character after "\nd 1 " is changed to a neighbouring digit, 9 to 8 and others up by
    // one, so the line keeps its form and length and only the value is wrong.
    stamp[line + 5] = stamp[line + 5] == '9' ? '8' : static_cast<char>(stamp[line + 5] + 1);
    WriteAll(path, stamp);
    EXPECT_FALSE(loads());
    WriteAll(path, whole);
    EXPECT_TRUE(loads());
}
