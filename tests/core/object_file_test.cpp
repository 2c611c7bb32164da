// The object-file container: trailer, tables, numbers and paths, versions and their messages, the
// projector form appended to another file, packed projects, and damaged files of both readers.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/file_constants.h"
#include "core/object_file.h"
#include "orvo_core_error/fake_result_host.h"
#include "platform/settings.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

using V = std::vector<uint8_t>;

// A small object: class name, a byte, a number, texts and a length-prefixed record.
void WriteSample(CObjectFile& o) {
    o.WriteString("Movie");
    o.WriteByte(7);
    o.WriteNumber(0.1f);
    o.WriteNumber(2.5f);
    o.WriteNumber(0.1f);
    o.WriteString("title");
    o.WriteString("Movie");
    o.OpenRecord();
    o.WriteU32(0xCAFEBABE);
    o.WriteMasked("hid", 3);
    o.CloseRecord(true);
}

// Reads what WriteSample wrote.
void ExpectSample(CObjectFile& o) {
    EXPECT_STREQ(o.ReadString(), "Movie");
    EXPECT_EQ(o.ReadByte(), 7);
    EXPECT_EQ(o.ReadNumber(), 0.1f);
    EXPECT_EQ(o.ReadNumber(), 2.5f);
    EXPECT_EQ(o.ReadNumber(), 0.1f);
    EXPECT_STREQ(o.ReadString(), "title");
    EXPECT_STREQ(o.ReadString(), "Movie");
    EXPECT_EQ(o.ReadVarUInt(), 7u);
    EXPECT_EQ(o.ReadU32(), 0xCAFEBABEu);
    char hid[4] = {};
    o.ReadMasked(hid, 3);
    EXPECT_STREQ(hid, "hid");
    EXPECT_FALSE(o.Overrun());
}

// Everything a loader would touch: the body, the tables, every entry of an embedded archive.
void LoadEverything(const char* path) {
    CObjectFile o;
    if (!o.Open(path)) return;
    CArchiveFile* archive = o.ReadBody();
    if (o.failed) return;
    for (int k = 0; k < 64 && !o.Overrun(); ++k) {
        o.ReadString();
        o.ReadNumber();
        o.ReadPath();
        o.Skip(1);
    }
    if (archive != nullptr) {
        for (int32_t i = 0; i < archive->Count(); ++i) {
            CFile entry(2);
            if (archive->OpenEntry(entry, i)) {
                char buffer[64];
                while (!entry.AtEnd()) entry.Read(buffer, entry.Remaining() < 64 ? entry.Remaining() : 64);
            }
        }
    }
    CloseAllArchives();
}

}  // namespace

TEST(ObjectFile, TrailerTablesAndNumbers) {
    std::string path = TestTempDir() + "/object/sample.object";
    fs::create_directories(TestTempDir() + "/object");
    CObjectFile o;
    o.SetFileName(path.c_str());
    o.InitTrailer();
    WriteSample(o);
    ASSERT_TRUE(o.Finish());
    ASSERT_TRUE(o.SaveToDisk(true));
    std::string bytes = GetFile(path);
    ASSERT_GE(bytes.size(), 44u);
    size_t t = bytes.size() - 44;
    EXPECT_EQ(WordAt(bytes, t + 0), 0u);
    EXPECT_EQ(WordAt(bytes, t + 4), 0u);
    EXPECT_EQ(WordAt(bytes, t + 20), 0u);
    EXPECT_EQ(WordAt(bytes, t + 28), 0u);
    EXPECT_EQ(WordAt(bytes, t + 36), bytes.size() - 44);
    EXPECT_EQ(WordAt(bytes, t + 40), 20071210u);
    // The body inflates with plain zlib to its recorded length; the number table holds the
    // doubles widened from single precision: 0.1 -> 00 00 00 A0 99 99 B9 3F.
    std::vector<uint8_t> body(WordAt(bytes, t + 32));
    uLongf n = body.size();
    ASSERT_EQ(uncompress(body.data(), &n, reinterpret_cast<const Bytef*>(bytes.data()), WordAt(bytes, t + 36)), Z_OK);
    ASSERT_EQ(n, body.size());
    uint32_t numbers = WordAt(bytes, t + 12), strings = WordAt(bytes, t + 16);
    EXPECT_EQ(V(body.begin() + numbers, body.begin() + numbers + 17),
              (V{2, 0x00, 0x00, 0x00, 0xA0, 0x99, 0x99, 0xB9, 0x3F, 0, 0, 0, 0, 0, 0, 0x04, 0x40}));
    // "Movie" stands once (the first entry is reused), "title" once.
    EXPECT_EQ(body[strings], 2);
    EXPECT_EQ(body[strings + 1], 5);
    EXPECT_EQ(body[strings + 2], 'M' ^ kTextMask);

    CObjectFile r;
    ASSERT_TRUE(r.Open(path.c_str()));
    EXPECT_EQ(r.ReadBody(), nullptr);
    EXPECT_FALSE(r.failed);
    ExpectSample(r);
    EXPECT_EQ(r.ReadString(), nullptr);  // past the root record: index beyond the table
}

TEST(ObjectFile, BodyNumbersOfEveryLengthReadAtEveryDistanceFromTheEnd) {
    for (int32_t v : {0, 127, 128, 16383, 16384, 2097151, 2097152, 268435455}) {
        for (int32_t after = 0; after <= 4; ++after) {
            CObjectFile o;
            ASSERT_TRUE(o.WriteVarUInt(v));
            const int32_t length = o.body.length;
            for (int32_t i = 0; i < after; ++i) o.WriteByte(0x80);
            o.body.cursor = 0;
            EXPECT_EQ(o.ReadVarUInt(), static_cast<uint32_t>(v)) << v << " " << after;
            EXPECT_EQ(o.body.cursor, length) << v << " " << after;
            EXPECT_FALSE(o.Overrun()) << v << " " << after;
            // Without its last byte, at the end of the body, the number runs past it.
            if (length > 1) {
                CObjectFile cut;
                cut.WriteBytes(o.body.data, length - 1);
                cut.body.cursor = 0;
                cut.ReadVarUInt();
                EXPECT_TRUE(cut.Overrun()) << v;
            }
        }
    }
}

TEST(ObjectFile, LargeStringTablesReadBackEveryText) {
    // Enough texts for indexes of three bytes, of lengths round the word size and past one-byte counts,
    // an empty one among them and a last one that ends the body; the body is kept as it was read.
    std::string path = TestTempDir() + "/object/texts.object";
    fs::create_directories(TestTempDir() + "/object");
    std::vector<std::string> texts;
    const size_t lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 127, 128, 300};
    for (int i = 0; i < 20000; ++i) {
        std::string t = "t" + std::to_string(i) + "[@]'\"";
        t.resize(lengths[i % 11], static_cast<char>('a' + i % 26));
        texts.push_back(t);
    }
    texts.push_back(std::string(5000, 'z'));
    CObjectFile o;
    o.SetFileName(path.c_str());
    o.InitTrailer();
    o.WriteString("Root");
    for (const std::string& t : texts) o.WriteString(t.c_str());
    ASSERT_TRUE(o.Finish());
    ASSERT_TRUE(o.SaveToDisk(true));

    CObjectFile r;
    ASSERT_TRUE(r.Open(path.c_str()));
    r.ReadBody();
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(static_cast<int32_t>(r.trailer[8]), r.body.length);
    const uint8_t* table = r.body.data + r.trailer[4];
    EXPECT_EQ(table[0], 0x81);  // the count of 20002 texts as it was stored
    EXPECT_STREQ(r.ReadString(), "Root");
    for (size_t i = 0; i < texts.size(); ++i) {
        const char* read = r.ReadString();
        ASSERT_NE(read, nullptr) << i;
        ASSERT_EQ(read, texts[i]) << i;
    }
    EXPECT_FALSE(r.Overrun());
}

TEST(ObjectFile, EmptyTablesAndStringIndexes) {
    CObjectFile o;
    o.SetFileName((TestTempDir() + "/object/empty.object").c_str());
    o.InitTrailer();
    o.WriteString("Unit");
    ASSERT_TRUE(o.Finish());
    EXPECT_EQ(o.trailer[3], 1u);
    EXPECT_EQ(o.body.data[1], 0);  // the number table is the single byte 0
    EXPECT_EQ(static_cast<int32_t>(o.trailer[8]), o.body.length);
    EXPECT_EQ(o.trailer[10], 20071210u);

    // Text indexes: a repeated text is stored again unless it is the first entry; paths are shared.
    CObjectFile s;
    s.SetFileName("/docs/x.movie");
    s.InitTrailer();
    s.WriteString("first");
    s.WriteString("again");
    s.WriteString("again");
    s.WriteString("first");
    s.WritePath("/docs/pic.bmp");
    s.WritePath("/docs/pic.bmp");
    EXPECT_EQ(s.strings.count, 4);
    EXPECT_EQ(V(s.body.data, s.body.data + s.body.length), (V{0, 1, 2, 0, 3, 3}));

    // A number of 28 bits or more fails the save.
    ErrorSink sink;
    CObjectFile big;
    big.SetFileName((TestTempDir() + "/object/big.object").c_str());
    big.InitTrailer();
    EXPECT_FALSE(big.WriteVarUInt(1 << 28));
    EXPECT_FALSE(big.Finish());
    EXPECT_FALSE(big.SaveToDisk(true));
    EXPECT_FALSE(fs::exists(TestTempDir() + "/object/big.object"));
    EXPECT_EQ(sink.Last(), "Cannot compress long of 28 bits or more");
}

TEST(ObjectFile, PathsAreStoredRelativeToTheDocumentsFolder) {
    std::string root = TestTempDir() + "/paths_doc";
    PutFile(root + "/a/b/c.bmp", "image");
    PutFile(root + "/a/d/x.bmp", "beside");
    std::string doc = root + "/a/d/e.movie";
    CObjectFile o;
    o.SetFileName(doc.c_str());
    o.InitTrailer();
    o.WritePath((root + "/a/b/c.bmp").c_str());
    o.WritePath((root + "/a/d/x.bmp").c_str());
    o.WritePath("image:x.gif");
    o.WritePath("d:\\y.bmp");
    o.WritePath("c:\\old\\machine\\x.bmp");
    o.WritePath("");
    ASSERT_TRUE(o.Finish());
    EXPECT_STREQ(o.strings.GetAt(0), "..\\b\\c.bmp");
    EXPECT_STREQ(o.strings.GetAt(1), "..\\d\\x.bmp");
    EXPECT_STREQ(o.strings.GetAt(2), "image:x.gif");
    EXPECT_STREQ(o.strings.GetAt(3), "d:\\y.bmp");
    ASSERT_TRUE(o.SaveToDisk(true));

    // The file-based form of the same rule: two folders up from the document itself.
    CFilePath relative((root + "/a/b/c.bmp").c_str());
    relative.MakeRelative(doc.c_str());
    relative.ToBackslashes();
    EXPECT_STREQ(relative.data, "..\\..\\b\\c.bmp");
    relative.MakeAbsolute(doc.c_str());
    EXPECT_EQ(std::string(relative.data), root + "/a/b/c.bmp");

    CObjectFile r;
    ASSERT_TRUE(r.Open(doc.c_str()));
    r.ReadBody();
    EXPECT_EQ(std::string(r.ReadPath()), root + "/a/b/c.bmp");
    EXPECT_EQ(std::string(r.ReadPath()), root + "/a/d/x.bmp");
    EXPECT_STREQ(r.ReadPath(), "image:x.gif");
    EXPECT_STREQ(r.ReadPath(), "d:/y.bmp");
    // A Windows path that does not exist here finds the file of that name beside the document.
    EXPECT_EQ(std::string(r.ReadPath()), root + "/a/d/x.bmp");
    EXPECT_STREQ(r.ReadPath(), "");  // an empty path is not made into the document's folder
}

TEST(ObjectFile, VersionsAndShortFiles) {
    std::string dir = TestTempDir() + "/object_versions";
    ErrorSink sink;
    PutFile(dir + "/short.object", std::string(43, '\0'));
    CObjectFile s;
    EXPECT_FALSE(s.Open((dir + "/short.object").c_str()));
    EXPECT_EQ(sink.Last(), "Corrupted file: " + dir + "/short.object");

    std::string trailer(44, '\0');
    SetWordAt(trailer, 40, 20071201);
    PutFile(dir + "/old.object", trailer);
    CObjectFile old;
    EXPECT_TRUE(old.Open((dir + "/old.object").c_str()));
    EXPECT_EQ(old.Version(), 20071201u);
    for (uint32_t v : kReadableVersions) {
        SetWordAt(trailer, 40, v);
        PutFile(dir + "/v.object", trailer);
        CObjectFile any;
        EXPECT_TRUE(any.Open((dir + "/v.object").c_str())) << v;
    }

    FakeResultHost host;
    SetWordAt(trailer, 40, 20050101);
    PutFile(dir + "/new.object", trailer);
    CObjectFile unknown;
    int errors = ErrorCount();
    EXPECT_FALSE(unknown.Open((dir + "/new.object").c_str()));
    EXPECT_EQ(ErrorCount(), errors);  // a message, not an error
    EXPECT_NE(host.page.find("The file format of '" + dir + "/new.object' is not supported by this version of Vorpmotion"),
              std::string::npos);
}

TEST(ObjectFile, DamagedBodiesAreCorruptedFiles) {
    std::string dir = TestTempDir() + "/object_damage";
    fs::create_directories(dir);
    std::string path = dir + "/good.object";
    CObjectFile o;
    o.SetFileName(path.c_str());
    o.InitTrailer();
    WriteSample(o);
    ASSERT_TRUE(o.Finish());
    ASSERT_TRUE(o.SaveToDisk(true));
    std::string good = GetFile(path);
    size_t t = good.size() - 44;
    ErrorSink sink;
    struct Case {
        const char* what;
        size_t word;
        uint32_t value;
    } cases[] = {
        {"body longer than recorded", 32, WordAt(good, t + 32) + 1},
        {"body shorter than recorded", 32, WordAt(good, t + 32) - 1},
        {"compressed body past the trailer", 36, static_cast<uint32_t>(t + 1)},
        {"huge claimed body", 32, 0x7FFFFFF0u},
        {"string table outside the body", 16, 0x10000u},
        {"archive outside the file", 4, 0x10000u},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        SetWordAt(bad, t + c.word, c.value);
        PutFile(dir + "/bad.object", bad);
        CObjectFile r;
        sink.Clear();
        ASSERT_TRUE(r.Open((dir + "/bad.object").c_str())) << c.what;
        EXPECT_EQ(r.ReadBody(), nullptr) << c.what;
        EXPECT_TRUE(r.failed) << c.what;
        EXPECT_EQ(sink.Last(), "Corrupted file: " + dir + "/bad.object") << c.what;
        EXPECT_EQ(sink.Texts().size(), 1u) << c.what;
    }
}

TEST(ObjectFile, AppendedToAnotherFileAndPacked) {
    std::string dir = TestTempDir() + "/projector";
    std::string exe = dir + "/player";
    PutFile(exe, std::string(1000, 'E'));
    PutFile(dir + "/res/pic.gif", "GIF89a picture");
    PutFile(dir + "/res/tune.wav", "RIFF sound");
    CObjectFile o;
    o.SetFileName(exe.c_str());
    o.packed = true;
    o.InitTrailer();
    o.trailer[7] = 1000;
    WriteSample(o);
    o.WritePath((dir + "/res/pic.gif").c_str());
    o.AddToArchive((dir + "/res/pic.gif").c_str());
    o.AddToArchive((dir + "/res/tune.wav").c_str());
    ASSERT_TRUE(o.Finish());
    uint32_t compressed = o.trailer[9];
    ASSERT_TRUE(o.SaveToDisk(false));
    std::string bytes = GetFile(exe);
    EXPECT_EQ(bytes.substr(0, 1000), std::string(1000, 'E'));
    size_t t = bytes.size() - 44;
    EXPECT_EQ(WordAt(bytes, t + 28), 1000u);
    EXPECT_EQ(WordAt(bytes, t + 4), 1000u + compressed);
    EXPECT_EQ(WordAt(bytes, t + 8), t - 1000 - compressed);

    fs::remove_all(dir + "/res");  // the packed files now travel only inside the file
    CObjectFile r;
    ASSERT_TRUE(r.Open(exe.c_str()));
    CArchiveFile* archive = r.ReadBody();
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(r.packed);
    ExpectSample(r);
    EXPECT_STREQ(r.ReadPath(), "pic.gif");
    EXPECT_EQ(RegisteredArchiveCount(), 1);
    // The packed files open by their plain names through the registered archive, even after the
    // object file is gone.
    {
        CObjectFile gone;
    }
    CFile pic(2);
    ASSERT_TRUE(pic.OpenRead("pic.gif"));
    std::string got(static_cast<size_t>(pic.size), '\0');
    ASSERT_TRUE(pic.Read(got.data(), pic.size));
    EXPECT_EQ(got, "GIF89a picture");
    CloseAllArchives();
    EXPECT_EQ(RegisteredArchiveCount(), 0);
}

TEST(ObjectFile, SettingsValuesHoldWholeObjects) {
    CObjectFile o;
    o.SetFileName("registry");
    o.InitTrailer();
    WriteSample(o);
    ASSERT_TRUE(o.Finish());
    ASSERT_TRUE(o.SaveToRegistry("Software\\VORP\\R3\\Objects", "sample"));
    CObjectFile r;
    ASSERT_TRUE(r.LoadFromRegistry("Software\\VORP\\R3\\Objects", "sample", o.file.size));
    r.ReadBody();
    ASSERT_FALSE(r.failed);
    ExpectSample(r);
    ErrorSink sink;
    CObjectFile s;
    EXPECT_FALSE(s.LoadFromRegistry("Software\\VORP\\R3\\Objects", "sample", 20));
    EXPECT_EQ(sink.Last(), "Corrupted file: sample");
}

// The variable-length count of n, written by hand: seven bits a byte, high groups first, the
// continuation bit on every byte but the last.
std::string CountBytes(size_t n) {
    std::string out;
    if (n >= 1u << 21) out += static_cast<char>(0x80 | (n >> 21));
    if (n >= 1u << 14) out += static_cast<char>(0x80 | ((n >> 14) & 0x7F));
    if (n >= 1u << 7) out += static_cast<char>(0x80 | ((n >> 7) & 0x7F));
    out += static_cast<char>(n & 0x7F);
    return out;
}

TEST(ObjectFile, NestedRecordsCarryTheirExactLengths) {
    // Payload sizes around each count width; every record also holds the next one, and a record
    // beside it follows the outermost.
    const size_t sizes[] = {0, 1, 126, 127, 128, 16383, 16384, (1u << 21) - 1, 1u << 21};
    for (size_t inner : sizes) {
        SCOPED_TRACE(inner);
        CObjectFile o;
        o.WriteByte(0xEE);
        o.OpenRecord();
        o.WriteByte(1);
        o.OpenRecord();
        o.WriteByte(2);
        o.OpenRecord();
        std::string payload(inner, '\x5A');
        o.WriteBytes(payload.data(), static_cast<int32_t>(payload.size()));
        o.CloseRecord(true);
        o.CloseRecord(true);
        o.CloseRecord(true);
        o.OpenRecord();
        o.WriteByte(3);
        o.CloseRecord(true);
        o.WriteByte(0xFF);

        std::string innermost = CountBytes(inner) + payload;
        std::string middle = "\x02" + innermost;
        middle = CountBytes(middle.size()) + middle;
        std::string outer = "\x01" + middle;
        std::string expected = "\xEE" + CountBytes(outer.size()) + outer + "\x01\x03\xFF";
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(o.body.data), static_cast<size_t>(o.body.length)),
                  expected);
        EXPECT_EQ(o.body.cursor, o.body.length);
        EXPECT_FALSE(o.failed);
    }
}

TEST(ObjectFile, AFailedRecordKeepsASingleZeroForItsCount) {
    CObjectFile o;
    o.OpenRecord();
    o.WriteByte(9);
    o.OpenRecord();
    o.WriteByte(7);
    o.CloseRecord(false);
    o.CloseRecord(true);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.body.data), static_cast<size_t>(o.body.length)),
              std::string("\x03\x09\x00\x07", 4));
}

TEST(ObjectFile, FindRealInListSearchesFromItsRememberedPosition) {
    CVector list;
    for (double d : {1.0, 2.0, 1.0, 3.0}) list.PushDouble(d);
    EXPECT_EQ(FindRealInList(list, 1.0), 0);
    EXPECT_EQ(list.hint, -1);
    EXPECT_EQ(FindRealInList(list, 3.0), 3);
    EXPECT_EQ(list.hint, 2);
    EXPECT_EQ(FindRealInList(list, 1.0), 2);  // from the remembered position on
    EXPECT_EQ(FindRealInList(list, 2.0), 1);  // wraps round
    EXPECT_EQ(FindRealInList(list, 9.0), -1);
    CVector empty;
    EXPECT_EQ(FindRealInList(empty, 1.0), -1);
}

// A few hundred truncated and bit-flipped files through both readers: every one either loads or
// is refused with a report, and none reads outside what it holds (the sanitizer build checks).
TEST(DamagedFiles, TruncatedAndBitFlippedFilesNeverCrashTheReaders) {
    std::string dir = TestTempDir() + "/damaged";
    PutFile(dir + "/res/a.txt", std::string(300, 'a'));
    PutFile(dir + "/res/b.bin", "binary\x01\x02");
    std::string packedPath = dir + "/packed.object";
    {
        CObjectFile o;
        o.SetFileName(packedPath.c_str());
        o.packed = true;
        o.InitTrailer();
    WriteSample(o);
        o.AddToArchive((dir + "/res/a.txt").c_str());
        o.AddToArchive((dir + "/res/b.bin").c_str());
        ASSERT_TRUE(o.Finish());
        ASSERT_TRUE(o.SaveToDisk(true));
    }
    std::string archivePath = dir + "/plain.archive";
    {
        CArchiveFile w;
        w.AddEntry("a.txt", (dir + "/res/a.txt").c_str(), "", 0);
        w.AddEntry("b.bin", (dir + "/res/b.bin").c_str(), "common", 1);
        w.AddEntry("c.txt", (dir + "/res/a.txt").c_str(), "", 2);
        CFile out(2);
        ASSERT_TRUE(out.Create(archivePath.c_str()));
        ASSERT_EQ(w.Write(out), 3);
    }
    const std::string originals[2] = {GetFile(packedPath), GetFile(archivePath)};
    std::string damaged = dir + "/damaged.bin";
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int cases = 0;
    PushErrorsEnabled(false);
    for (int round = 0; round < 400; ++round) {
        const std::string& original = originals[round % 2];
        std::string bytes = original;
        if (round % 4 < 2) {
            bytes.resize(next() % original.size());
        } else {
            int flips = 1 + static_cast<int>(next() % 4);
            for (int f = 0; f < flips; ++f) {
                // Most flips hit the directory and trailer, where the offsets and counts live.
                size_t span = next() % 3 == 0 ? original.size() : std::min<size_t>(original.size(), 120);
                size_t at = original.size() - 1 - next() % span;
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << (next() % 8)));
            }
        }
        PutFile(damaged, bytes);
        if (round % 2 == 0) {
            LoadEverything(damaged.c_str());
        } else {
            CArchiveFile a;
            if (a.OpenPath(damaged.c_str())) {
                for (int32_t i = 0; i < a.Count(); ++i) {
                    CByteStream s;
                    a.ExtractToStream(s, i);
                    CFile e(2);
                    if (a.OpenEntry(e, i)) {
                        while (!e.AtEnd()) e.ReadByte();
                    }
                }
            }
        }
        ++cases;
    }
    PopErrorsEnabled();
    EXPECT_EQ(cases, 400);
}
