// The Flash Player trust file: settings.sol read and written back byte for byte, the trust of an export
// folder, the files left alone, hostile bytes, and the ECMA array of a video's metadata.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/registry.h"
#include "export/amf_writer.h"
#include "export_support.h"
#include "object/object.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "values/value_units.h"

using namespace export_test;
namespace fs = std::filesystem;

namespace amf_fixture {

// High byte first: 500 is 0x01F4 and gives the bytes 01 F4. Only the low 16 bits are kept.
std::string U16(size_t v) { return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string U32(uint32_t v) { return U16(v >> 16) + U16(v & 0xFFFF); }
// A length and the bytes, with no type byte in front. Property names and the name in the header
// have this form.
std::string Name(const std::string& n) { return U16(n.size()) + n; }
// Type byte 0, then the eight bytes of the double from the highest down. 50 has the bits
// 0x4049000000000000, so it becomes 00 40 49 and six zero bytes.
std::string Number(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    std::string out;
    for (int s = 56; s >= 0; s -= 8) out += static_cast<char>((bits >> s) & 0xFF);
    // The zero byte is made by count, because a "\0" literal would be taken as an empty string.
    return std::string(1, '\0') + out;
}
std::string Boolean(bool b) { return std::string{'\1', b ? '\1' : '\0'}; }
// Ends an object: an empty name (length 0) and the marker 9. The length 3 must be given, as the
// literal starts with a zero byte.
const std::string kEnd("\0\0\x09", 3);

// A settings.sol around the top-level properties (each given with its end byte).
std::string Sol(const std::string& properties, const std::string& name = "settings") {
    // The header and properties that the length field counts. The two bytes in front and the four
    // of the field itself are left out, so the field is the file size less 6.
    std::string rest = std::string("TCSO") + std::string("\0\4\0\0\0\0", 6) + Name(name) + std::string(4, '\0') + properties;
    return std::string("\0\xBF", 2) + U32(static_cast<uint32_t>(rest.size())) + rest;
}
// "gain" 50 and an empty trustedPaths, as a player writes them.
std::string GainAndEmptyTrust() {
    // Each top-level property is followed by a zero byte, while those inside an object are not.
    // Here the length field is 59: 24 bytes up to the end of the header, 16 for "gain" and 19 for
    // the empty object. The whole file has 65 bytes.
    return Sol(Name("gain") + Number(50) + std::string(1, '\0') + Name("trustedPaths") + "\3" + kEnd + std::string(1, '\0'));
}

}  // namespace amf_fixture

namespace {

using namespace amf_fixture;

// HOME points at a folder of the test, with the player's settings file.
class TrustFile : public ::testing::Test {
protected:
    // HOME must be changed before the settings path is asked for, so that the path falls in the
    // test's folder. Only the folder is made: each test writes the settings file itself, or relies
    // on its absence. The setting starts switched on.
    void SetUp() override {
        EnsureSetup();
        const char* old = std::getenv("HOME");
        savedHome_ = old != nullptr ? old : "";
        home_ = TestTempDir() + "/home-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home_);
        setenv("HOME", home_.c_str(), 1);
        settings_ = FlashPlayerSettingsPath();
        fs::create_directories(fs::path(settings_).parent_path());
        SetRegistryNumber("Options", nullptr, "disable_security", 1);
    }
    void TearDown() override { setenv("HOME", savedHome_.c_str(), 1); }
    std::string home_, settings_, savedHome_;
};

TEST_F(TrustFile, ReproducedThenTrustedWithOneBooleanAndTheLengthFixed) {
    ErrorSink sink;
    std::string before = GainAndEmptyTrust();
    CAmfWriter amf;
    // Reading and writing with no edit between them must give the same bytes. The trust call
    // further down changes such a file by one entry only.
    ASSERT_TRUE(amf.ReadSolBytes(before, "settings.sol"));
    amf.WriteSol();
    EXPECT_TRUE(amf.IsUnchanged());

    PutFile(settings_, before);
    // An unusual mode, so that a rewrite which lost the file's permissions would show below.
    chmod(settings_.c_str(), 0640);
    EXPECT_TRUE(TrustFolderInFlashPlayer("/srv/exports/movie.swf"));
    std::string after = GetFile(settings_);
    // The folder of the movie, not the movie itself, becomes a true Boolean inside trustedPaths.
    // It adds 14 bytes of name and 2 of value, so the length field goes from 59 to 75.
    std::string expected = Sol(Name("gain") + Number(50) + std::string(1, '\0') + Name("trustedPaths") + "\3" +
                               Name("/srv/exports") + Boolean(true) + kEnd + std::string(1, '\0'));
    EXPECT_EQ(after, expected);
    // The length field is put together from bytes 2 to 5. The casts keep a signed char above 0x7F
    // from spreading its sign over the higher bits.
    EXPECT_EQ(after.size() - 6, (static_cast<uint8_t>(after[2]) << 24 | static_cast<uint8_t>(after[3]) << 16 |
                                 static_cast<uint8_t>(after[4]) << 8 | static_cast<uint8_t>(after[5])));
    struct stat st;
    ASSERT_EQ(stat(settings_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Already trusted: the file is not written again.
    fs::last_write_time(settings_, fs::file_time_type::clock::now() - std::chrono::hours(2));
    // The time is read back instead of reusing the value that was set, since the file system may
    // round it. Being two hours old, it would differ clearly after a rewrite.
    auto stamp = fs::last_write_time(settings_);
    // Another movie in the same folder needs the same entry, which is already there.
    EXPECT_TRUE(TrustFolderInFlashPlayer("/srv/exports/other.swf"));
    EXPECT_EQ(fs::last_write_time(settings_), stamp);
    EXPECT_TRUE(sink.Empty());
}

TEST_F(TrustFile, FilesTheWriterCannotReproduceAreLeftAlone) {
    // The message flag tells whether a refusal must be shown to the user. A well-formed file that
    // has no trustedPaths is refused in silence.
    struct Case {
        const char* what;
        std::string bytes;
        bool message;
    } cases[] = {
        {"strict array", Sol(Name("list") + "\x0A" + U32(1) + Number(1) + std::string(1, '\0') + Name("trustedPaths") +
                             "\3" + kEnd + std::string(1, '\0')),
         true},
        {"strict array nested",
         Sol(Name("trustedPaths") + "\3" + Name("x") + "\x0A" + U32(0) + kEnd + std::string(1, '\0')), true},
        {"non-zero end byte", Sol(Name("gain") + Number(50) + "\1" + Name("trustedPaths") + "\3" + kEnd + std::string(1, '\0')),
         true},
        {"null value", Sol(Name("n") + "\5" + std::string(1, '\0') + Name("trustedPaths") + "\3" + kEnd + std::string(1, '\0')),
         true},
        {"length field off", [] {
             // The lowest byte of the length field: 59 becomes 60, one more than the bytes that
             // follow.
             std::string s = GainAndEmptyTrust();
             s[5] = static_cast<char>(s[5] + 1);
             return s;
         }(),
         true},
        {"truncated", GainAndEmptyTrust().substr(0, 40), true},
        {"wrong signature", "\0\xBFxxxxTCSX" + std::string(20, '\0'), true},
        {"no trustedPaths", Sol(Name("gain") + Number(50) + std::string(1, '\0')), false},
    };
    for (const Case& c : cases) {
        ErrorSink sink;
        PutFile(settings_, c.bytes);
        // The message is output text (standard error without a results window), not an error.
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(TrustFolderInFlashPlayer("/srv/exports/movie.swf")) << c.what;
        std::string shown = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(GetFile(settings_), c.bytes) << c.what;
        // Comparing the two booleans fails the case both when a message is missing and when one
        // appears that should not.
        EXPECT_EQ(shown.find("Flash security settings may prevent animation from working properly") != std::string::npos,
                  c.message)
            << c.what << ": " << shown;
    }
}

TEST_F(TrustFile, NothingIsReadWithoutTheSettingOrTheFile) {
    ErrorSink sink;
    EXPECT_FALSE(TrustFolderInFlashPlayer("/srv/exports/movie.swf"));  // no file: no message
    PutFile(settings_, GainAndEmptyTrust());
    chmod(settings_.c_str(), 0);  // unreadable: reading it would be reported
    // The file now exists and could be given the entry, so the refusal below comes from the
    // setting.
    SetRegistryNumber("Options", nullptr, "disable_security", 0);
    EXPECT_FALSE(TrustFolderInFlashPlayer("/srv/exports/movie.swf"));
    EXPECT_EQ(GetFile(settings_), GainAndEmptyTrust());
    EXPECT_TRUE(sink.Empty());
    chmod(settings_.c_str(), 0600);
}

TEST(AmfReader, HostileBytesFailWithoutOverrun) {
    EnsureSetup();
    std::string deep;
    // Each round opens another object inside the last one and none is closed: 100,000 levels in
    // 400,000 bytes. A reader that called itself for every level without a limit could run out of
    // stack.
    for (int i = 0; i < 100000; ++i) deep += Name("d") + "\3";
    // The other cases promise more than they hold, such as a string of 60000 bytes with three
    // present, or use a type the reader must refuse. The cut header keeps 14 bytes and stops four
    // bytes after the signature.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"deep nesting", Sol(deep)},
        {"deep strict arrays", Sol(Name("a") + [] {
             std::string s;
             // Each array promises one element, which is the next array, so this nests as deeply
             // without any names.
             for (int i = 0; i < 100000; ++i) s += "\x0A" + U32(1);
             return s;
         }())},
        {"count beyond the bytes", Sol(Name("a") + "\x0A" + U32(0xFFFFFFFF) + "\0")},
        {"string beyond the bytes", Sol(Name("s") + "\2" + U16(60000) + "abc")},
        {"name beyond the bytes", Sol(U16(500) + "ab")},
        {"unknown type", Sol(Name("x") + "\x11" + std::string(1, '\0'))},
        {"header cut before the name", Sol("").substr(0, 14)},
        {"nested object cut", Sol(Name("o") + "\3" + Name("n") + Number(1))},
    };
    for (const Case& c : cases) {
        ErrorSink sink;
        // A new reader for each case, so that nothing left from a failed read can affect the next.
        CAmfWriter amf;
        EXPECT_FALSE(amf.ReadSolBytes(c.bytes, "settings.sol")) << c.what;
    }
}

TEST(AmfWriter, EcmaArrayForMetadata) {
    EnsureSetup();
    CObject* object = new CObject(0);
    // The test holds its own reference while the writer reads the object, and gives it up at the
    // end.
    AddReference(object);
    object->DeclareVariable("duration", NewNumberUnit(2.5));
    object->DeclareVariable("width", NewNumberUnit(320));
    object->DeclareVariable("height", NewNumberUnit(240));
    CAmfWriter amf;
    amf.WriteEcmaArray("onMetaData", object);
    // Type 8 and a 32-bit count come before the pairs, which keep the order of declaration. The
    // end marker follows although the count is given.
    std::string expected = Name("onMetaData") + "\x08" + U32(3) + Name("duration") + Number(2.5) + Name("width") +
                           Number(320) + Name("height") + Number(240) + kEnd;
    EXPECT_EQ(amf.output, expected);
    // The sum is 72 bytes. Each pair takes 2 for the name's length, the name, and 9 for the
    // number.
    EXPECT_EQ(amf.output.size(), 2u + 10 + 1 + 4 + (2 + 8 + 9) + (2 + 5 + 9) + (2 + 6 + 9) + 3);
    ReleaseReference(object);
}

}  // namespace

namespace {

using namespace amf_fixture;

// Returns what the node script prints. Standard error is joined to it, so a stray warning also
// breaks the exact comparison in the caller.
std::string ReadWithAmf(const char* kind, const std::string& file) {
    std::string npm = InstallNpmPackages("amf-0.1.0", "amf@0.1.0", "amf/index.js");
    std::string output;
    int status = RunCommand("node " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/export/read_sol.mjs") + " " +
                                ShellQuote(npm) + " " + kind + " " + ShellQuote(file) + " 2>&1",
                            &output);
    EXPECT_EQ(status, 0) << output;
    return output;
}

TEST_F(TrustFile, InteropAmfPackageReadsTheTrustedFileAndTheMetadata) {
    ErrorSink sink;
    PutFile(settings_, GainAndEmptyTrust());
    // The folder name has a space and a letter of two bytes in UTF-8. Its length prefix must count
    // bytes: 15 here, for 14 characters.
    ASSERT_TRUE(TrustFolderInFlashPlayer("/srv/\xC3\xBC exports/movie.swf"));
    std::string size = std::to_string(GetFile(settings_).size());
    EXPECT_EQ(ReadWithAmf("sol", settings_),
              "{\"lengthField\":" + std::to_string(GetFile(settings_).size() - 6) + ",\"size\":" + size +
                  ",\"signature\":\"TCSO\",\"name\":\"settings\",\"values\":{\"gain\":50,\"trustedPaths\":{"
                  "\"/srv/\xC3\xBC exports\":true}}}\n");

    CObject* object = new CObject(0);
    AddReference(object);
    object->DeclareVariable("duration", NewNumberUnit(2.5));
    object->DeclareVariable("width", NewNumberUnit(320));
    object->DeclareVariable("height", NewNumberUnit(240));
    CAmfWriter amf;
    amf.WriteEcmaArray("onMetaData", object);
    // The object can go now, since the bytes are already in amf.output.
    ReleaseReference(object);
    std::string meta = TestTempDir() + "/meta.amf";
    PutFile(meta, "\x02" + amf.output);  // the string type byte an FLV script tag puts first
    // A rest of 0 means that the package found nothing after the array's end marker.
    EXPECT_EQ(ReadWithAmf("meta", meta),
              "{\"name\":\"onMetaData\",\"values\":{\"duration\":2.5,\"width\":320,\"height\":240},\"rest\":0}\n");
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

}  // namespace
