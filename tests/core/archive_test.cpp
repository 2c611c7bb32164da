// Content archives: the trailer, the three entry modes, entry lookup by name and face, extraction,
// and an independent reader in Python that must agree with what we write.
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/file_constants.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// Reads from the current position to the end. A failed read gives a marker text instead of an
// empty one, so it cannot pass for an empty entry.
std::string ReadAllOf(CFile& f) {
    std::string out(static_cast<size_t>(f.Remaining()), '\0');
    if (!out.empty() && !f.Read(out.data(), static_cast<int32_t>(out.size()))) return "<read failed>";
    return out;
}

// Source files of varied kinds: empty, text, incompressible, long runs.
std::string SourceBytes(int i) {
    std::string s;
    // The kind follows i % 5, while BuildMany picks the mode by i % 3 and the face by i % 7. These
    // have no common factor, so any 105 consecutive indexes cover every combination.
    switch (i % 5) {
        case 0: break;
        case 1: for (int k = 0; k < i * 3; ++k) s += "text line " + std::to_string(k) + "\n"; break;
        case 2: {
            // A xorshift generator with a fixed seed gives the same noise on each run. The seed
            // must not be zero, or the output would stay zero. Entry 2 gets 700 + 22 = 722 bytes.
            uint32_t x = 2463534242u + static_cast<uint32_t>(i);
            for (int k = 0; k < 700 + i * 11; ++k) {
                x ^= x << 13; x ^= x >> 17; x ^= x << 5;
                s += static_cast<char>(x);
            }
            break;
        }
        // Entry 3 is 1291 bytes of the value 3. From 256 on the value wraps, so entry 258 is
        // filled with 2.
        case 3: s.assign(static_cast<size_t>(1000 + i * 97), static_cast<char>(i)); break;
        // The length is given because the text begins with a zero byte; without it the string
        // would end there and be empty.
        case 4: s = std::string("\0\x01\xff zero bytes inside", 20) + std::to_string(i); break;
    }
    return s;
}

// The vectors run in parallel: index i is the entry's position in the archive as well as the
// number its content was made from.
struct Built {
    std::string archive;
    std::vector<std::string> names;
    std::vector<std::string> contents;
    std::vector<int> modes;
};

Built BuildMany(const std::string& dir, int count) {
    Built b;
    b.archive = dir + "/many.archive";
    CArchiveFile writer;
    for (int i = 0; i < count; ++i) {
        // Names are stored with a backslash, while extraction must produce a real folder, so the
        // tests cover the conversion too.
        std::string name = "folder\\file_" + std::to_string(i) + (i % 2 ? ".png" : ".html");
        std::string source = dir + "/src/" + std::to_string(i);
        std::string bytes = SourceBytes(i);
        PutFile(source, bytes);
        writer.AddEntry(name.c_str(), source.c_str(), i % 7 == 0 ? "lotix" : "", i % 3);
        b.names.push_back(name);
        b.contents.push_back(bytes);
        b.modes.push_back(i % 3);
    }
    CFile out(2);
    EXPECT_TRUE(out.Create(b.archive.c_str()));
    // Write returns the number of entries. The file object goes out of scope on return, before a
    // caller opens the archive.
    EXPECT_EQ(writer.Write(out), count);
    return b;
}

}  // namespace

// With no entries the trailer stands alone, which fixes its layout: ten 32-bit words, of which the
// first eight are zero here.
TEST(Archive, AnEmptyArchiveIsExactlyItsTrailer) {
    std::string path = TestTempDir() + "/empty.archive";
    CArchiveFile writer;
    CFile out(2);
    ASSERT_TRUE(out.Create(path.c_str()));
    EXPECT_EQ(writer.Write(out), 0);
    out.Close();
    std::string bytes = GetFile(path);
    ASSERT_EQ(bytes.size(), 40u);
    for (size_t w = 0; w < 8; ++w) EXPECT_EQ(WordAt(bytes, 4 * w), 0u) << w;
    // This word holds 40, the size of the trailer itself, and the last one holds the format
    // version.
    EXPECT_EQ(WordAt(bytes, 32), 40u);
    EXPECT_EQ(WordAt(bytes, 36), 20071210u);
    CArchiveFile reader;
    ASSERT_TRUE(reader.OpenPath(path.c_str()));
    EXPECT_EQ(reader.Count(), 0);
    EXPECT_EQ(reader.FindEntry("x", nullptr), -1);
}

// Reads each entry back in two ways, through OpenEntry and through ExtractToStream, and then the
// whole archive once more through ExtractAll.
TEST(Archive, HundredsOfEntriesOfEveryModeRoundTrip) {
    std::string dir = TestTempDir() + "/archive_many";
    Built b = BuildMany(dir, 300);
    CArchiveFile reader;
    ASSERT_TRUE(reader.OpenPath(b.archive.c_str()));
    ASSERT_EQ(reader.Count(), 300);
    EXPECT_EQ(WordAt(GetFile(b.archive), GetFile(b.archive).size() - 4), 20071210u);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(b.names[static_cast<size_t>(i)]);
        int32_t k = reader.FindEntry(b.names[static_cast<size_t>(i)].c_str(), nullptr);
        // The names are all different, so the lookup must return the position at which the entry
        // was added.
        ASSERT_EQ(k, i);
        EXPECT_EQ(reader.modes.GetInt(k), b.modes[static_cast<size_t>(i)]);
        EXPECT_EQ(reader.uncompressedSizes.GetInt(k), static_cast<int32_t>(b.contents[static_cast<size_t>(i)].size()));
        CFile entry(2);
        ASSERT_TRUE(reader.OpenEntry(entry, k));
        // Only mode 0 is read straight from the archive; entries of the other two modes are opened
        // in memory.
        EXPECT_EQ(entry.memoryMode, b.modes[static_cast<size_t>(i)] != 0);
        EXPECT_EQ(ReadAllOf(entry), b.contents[static_cast<size_t>(i)]);
        CByteStream stream;
        ASSERT_TRUE(reader.ExtractToStream(stream, k));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.data), stream.length), b.contents[static_cast<size_t>(i)]);
    }
    // Entries of one archive can be read interleaved.
    CFile first(2), second(2);
    // Entries 3 and 6 both have mode 0, so neither is in memory and each has to keep its own
    // position in the archive.
    ASSERT_TRUE(reader.OpenEntry(first, 3));   // stored
    ASSERT_TRUE(reader.OpenEntry(second, 6));  // stored
    std::string a, c;
    // The lengths differ, 1291 bytes against 18 short lines, so the loop goes on until both have
    // ended.
    while (!first.AtEnd() || !second.AtEnd()) {
        if (!first.AtEnd()) a += static_cast<char>(first.ReadByte());
        if (!second.AtEnd()) c += static_cast<char>(second.ReadByte());
    }
    EXPECT_EQ(a, b.contents[3]);
    EXPECT_EQ(c, b.contents[6]);

    // Extracting everything writes each entry under its name.
    std::string out = dir + "/extracted";
    fs::create_directories(out + "/folder");
    ErrorSink sink;
    EXPECT_TRUE(reader.ExtractAll(out.c_str()));
    EXPECT_TRUE(sink.Empty());
    // A sample of the kinds and modes: 0 and 150 are empty and stored, 1 is text in mode 1, 2 is
    // noise in mode 2, and 299 starts with a zero byte.
    for (int i : {0, 1, 2, 150, 299}) EXPECT_EQ(GetFile(out + "/folder/file_" + std::to_string(i) + (i % 2 ? ".png" : ".html")),
                                                b.contents[static_cast<size_t>(i)]);
}

// Guards against a writer and reader that share the same mistake: a separate program parses the
// archive, and its listing is compared with the source data.
TEST(ArchiveInterop, APythonReaderListsTheSameEntries) {
    std::string dir = TestTempDir() + "/archive_python";
    Built b = BuildMany(dir, 240);
    // The mask and the first key byte are passed as arguments, so the script follows the constants
    // of the C++ code. The cast to uint8_t keeps a key byte above 127 from being printed as a
    // negative number.
    std::string command = std::string(kSystemPython) + " " VORP_FIXTURES_DIR "/files/read_archive.py " + b.archive +
                          " " + std::to_string(kTextMask) + " " +
                          std::to_string(static_cast<uint8_t>(kArchiveKey[0]));
    std::string output;
    ASSERT_EQ(RunCommand(command, &output), 0);
    std::istringstream listing(output);
    std::string line;
    size_t i = 0;
    while (std::getline(listing, line)) {
        // Stops at a surplus line before it indexes past the vectors; missing lines show up in the
        // count after the loop.
        ASSERT_LT(i, b.names.size());
        const std::string& content = b.contents[i];
        char crc[16];
        // Eight lower-case hex digits with leading zeros, the form the script's output is compared
        // with as text.
        snprintf(crc, sizeof crc, "%08lx",
                 crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
        // Repeats the rule of BuildMany, since Built does not record the face.
        std::string face = i % 7 == 0 ? "lotix" : "";
        std::string mode = std::to_string(b.modes[i]);
        std::istringstream fields(line);
        std::string name, gotFace, gotMode, size, stored, gotCrc;
        std::getline(fields, name, '\t');
        std::getline(fields, gotFace, '\t');
        std::getline(fields, gotMode, '\t');
        std::getline(fields, size, '\t');
        // Read only to get past the column; the stored size is not compared.
        std::getline(fields, stored, '\t');
        std::getline(fields, gotCrc, '\t');
        EXPECT_EQ(name, b.names[i]);
        EXPECT_EQ(gotFace, face);
        EXPECT_EQ(gotMode, mode);
        EXPECT_EQ(size, std::to_string(content.size()));
        EXPECT_EQ(gotCrc, crc) << name;
        ++i;
    }
    EXPECT_EQ(i, b.names.size());
}

// Two entries share a name and differ in face, so the index returned shows which rule decided the
// lookup.
TEST(Archive, FindEntryByNameAndFace) {
    std::string dir = TestTempDir() + "/archive_faces";
    PutFile(dir + "/a", "common main");
    PutFile(dir + "/b", "lotix main");
    PutFile(dir + "/c", "other");
    CArchiveFile writer;
    writer.AddEntry("main.html", (dir + "/a").c_str(), "common", 0);
    writer.AddEntry("main.html", (dir + "/b").c_str(), "lotix", 1);
    writer.AddEntry("images\\x.png", (dir + "/c").c_str(), "", 2);
    CFile out(2);
    ASSERT_TRUE(out.Create((dir + "/faces.archive").c_str()));
    ASSERT_EQ(writer.Write(out), 3);
    out.Close();
    CArchiveFile r;
    ASSERT_TRUE(r.OpenPath((dir + "/faces.archive").c_str()));
    // Neither the name nor the face is case-sensitive.
    EXPECT_EQ(r.FindEntry("Main.HTML", "lotix"), 1);
    EXPECT_EQ(r.FindEntry("Main.HTML", "LOTIX"), 1);
    // No entry has this face, and the lookup still succeeds with the "common" entry at 0 instead
    // of returning -1.
    EXPECT_EQ(r.FindEntry("main.html", "qel"), 0);
    EXPECT_EQ(r.FindEntry("main.html", nullptr), 0);
    // Slash and backslash count as the same separator, whichever one was stored.
    EXPECT_EQ(r.FindEntry("IMAGES/X.PNG", nullptr), 2);
    // The whole name has to match; a leading part of it is not enough.
    EXPECT_EQ(r.FindEntry("main.htm", nullptr), -1);
    r.Close();
    // Closing forgets the entries, so a name that was found before now gives -1.
    EXPECT_EQ(r.FindEntry("main.html", nullptr), -1);
}

// Unpacks the raw bytes with zlib itself, because reading through CArchiveFile would hide the
// extra byte.
TEST(Archive, ACompressedEntryHoldsTheFileAndOneZeroByte) {
    std::string dir = TestTempDir() + "/archive_ten";
    PutFile(dir + "/ten", "0123456789");
    CArchiveFile writer;
    writer.AddEntry("ten.txt", (dir + "/ten").c_str(), "", 1);
    CFile out(2);
    ASSERT_TRUE(out.Create((dir + "/ten.archive").c_str()));
    ASSERT_EQ(writer.Write(out), 1);
    out.Close();
    std::string bytes = GetFile(dir + "/ten.archive");
    uint32_t stored = static_cast<uint32_t>(writer.storedSizes.GetInt(0));
    std::vector<uint8_t> inflated(64);
    // Goes in as the capacity of the buffer, 64, and comes back as the number of bytes written:
    // ten digits and the closing zero, 11.
    uLongf n = inflated.size();
    // The data of the first entry begins at the start of the file, so no offset is needed.
    ASSERT_EQ(uncompress(inflated.data(), &n, reinterpret_cast<const Bytef*>(bytes.data()), stored), Z_OK);
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(inflated[10], 0);

    CArchiveFile r;
    ASSERT_TRUE(r.OpenPath((dir + "/ten.archive").c_str()));
    // The recorded size leaves the zero byte out, and so does the opened entry, which ends after
    // ten bytes.
    EXPECT_EQ(r.uncompressedSizes.GetInt(0), 10);
    CFile entry(2);
    ASSERT_TRUE(r.OpenEntry(entry, 0));
    EXPECT_EQ(entry.size, 10);
    EXPECT_EQ(ReadAllOf(entry), "0123456789");
}

// Starts from one good archive and changes a single thing at a time, so each message can be traced
// to its cause.
TEST(Archive, DamageAndUnknownVersionsAreReported) {
    std::string dir = TestTempDir() + "/archive_damage";
    PutFile(dir + "/src", "abc");
    CArchiveFile writer;
    writer.AddEntry("a", (dir + "/src").c_str(), "", 1);
    CFile out(2);
    ASSERT_TRUE(out.Create((dir + "/good.archive").c_str()));
    ASSERT_EQ(writer.Write(out), 1);
    out.Close();
    std::string good = GetFile(dir + "/good.archive");

    std::string old = good;
    // The version is the last word, lowest byte first. Both numbers have the same upper half, so
    // replacing the two low bytes is enough.
    old[old.size() - 4] = static_cast<char>(20071201 & 0xFF);
    old[old.size() - 3] = static_cast<char>((20071201 >> 8) & 0xFF);
    PutFile(dir + "/old.archive", old);
    ErrorSink sink;
    CArchiveFile r;
    EXPECT_FALSE(r.OpenPath((dir + "/old.archive").c_str()));
    EXPECT_EQ(sink.Last(), "Unknown archive version");
    EXPECT_FALSE(r.open);

    // One byte less than the 40-byte trailer. The end of the file is intact, so the version is
    // still right and only the length can be at fault.
    PutFile(dir + "/short.archive", good.substr(good.size() - 39));
    CArchiveFile s;
    EXPECT_FALSE(s.OpenPath((dir + "/short.archive").c_str()));
    EXPECT_EQ(sink.Last(), "Corrupted file: " + dir + "/short.archive");

    // A count that the tables cannot hold.
    std::string counted = good;
    // Twelve bytes from the end is offset 28 of the trailer, the low byte of the entry count. It
    // now claims 127 entries where there is one.
    counted[counted.size() - 12] = static_cast<char>(0x7F);
    PutFile(dir + "/count.archive", counted);
    CArchiveFile c;
    EXPECT_FALSE(c.OpenPath((dir + "/count.archive").c_str()));
    EXPECT_EQ(sink.Last(), "Corrupted file: " + dir + "/count.archive");

    // An unreadable source enters the archive with size 0, after one report.
    sink.Clear();
    CArchiveFile w2;
    w2.AddEntry("gone", (dir + "/no_such_source").c_str(), "", 1);
    CFile out2(2);
    ASSERT_TRUE(out2.Create((dir + "/gone.archive").c_str()));
    // The missing source still counts as an entry, so the positions of entries added after it
    // would not shift.
    EXPECT_EQ(w2.Write(out2), 1);
    out2.Close();
    EXPECT_EQ(sink.Texts().size(), 1u);
    CArchiveFile g;
    ASSERT_TRUE(g.OpenPath((dir + "/gone.archive").c_str()));
    EXPECT_EQ(g.uncompressedSizes.GetInt(0), 0);
    CFile e(2);
    // An entry of size 0 opens normally and is simply empty.
    ASSERT_TRUE(g.OpenEntry(e, 0));
    EXPECT_EQ(e.size, 0);
}

// Two names lead out of the target folder, one through the parent and one as an absolute path. The
// good entry comes last to show that extraction goes on after a refusal.
TEST(Archive, ExtractAllStaysInsideItsFolder) {
    std::string dir = TestTempDir() + "/archive_escape";
    PutFile(dir + "/src", "payload");
    CArchiveFile writer;
    writer.AddEntry("..\\outside.txt", (dir + "/src").c_str(), "", 0);
    writer.AddEntry("/abs.txt", (dir + "/src").c_str(), "", 0);
    writer.AddEntry("inside.txt", (dir + "/src").c_str(), "", 1);
    CFile out(2);
    ASSERT_TRUE(out.Create((dir + "/escape.archive").c_str()));
    ASSERT_EQ(writer.Write(out), 3);
    out.Close();
    CArchiveFile r;
    ASSERT_TRUE(r.OpenPath((dir + "/escape.archive").c_str()));
    fs::create_directories(dir + "/target");
    ErrorSink sink;
    // The result is false as soon as some entry was refused, even though others were written.
    EXPECT_FALSE(r.ExtractAll((dir + "/target").c_str()));
    // The first name was added with a backslash and is reported with a slash, so it is converted
    // before the message is made.
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Bad file name in archive: ../outside.txt",
                                                      "Bad file name in archive: /abs.txt"}));
    // The place where the first entry would have landed, one level above the target.
    EXPECT_FALSE(fs::exists(dir + "/outside.txt"));
    EXPECT_EQ(GetFile(dir + "/target/inside.txt"), "payload");
}

// The entry's name is harmless here; it is the target folder that already holds a link under that
// name.
TEST(Archive, ExtractAllNeverWritesThroughALink) {
    std::string dir = TestTempDir() + "/archive_link";
    PutFile(dir + "/src", "payload");
    PutFile(dir + "/victim.txt", "keep me");
    CArchiveFile writer;
    writer.AddEntry("entry.txt", (dir + "/src").c_str(), "", 0);
    CFile out(2);
    ASSERT_TRUE(out.Create((dir + "/link.archive").c_str()));
    ASSERT_EQ(writer.Write(out), 1);
    out.Close();
    CArchiveFile r;
    ASSERT_TRUE(r.OpenPath((dir + "/link.archive").c_str()));
    fs::create_directories(dir + "/target");
    // A link placed where the entry goes, pointing at a file outside the folder.
    fs::create_symlink(dir + "/victim.txt", dir + "/target/entry.txt");
    ErrorSink sink;
    EXPECT_FALSE(r.ExtractAll((dir + "/target").c_str()));
    ASSERT_EQ(sink.Texts().size(), 1u);
    // A result of 0 from rfind with position 0 means that the message starts with this text. What
    // follows the dots is left open.
    EXPECT_EQ(sink.Texts()[0].rfind("Cannot create file: " + dir + "/target/entry.txt ... ", 0), 0u) << sink.Texts()[0];
    // The content shows that the file behind the link was neither overwritten nor emptied.
    EXPECT_EQ(GetFile(dir + "/victim.txt"), "keep me");
}
