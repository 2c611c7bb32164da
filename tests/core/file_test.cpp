// Files: typed access, variable-length integers, masked texts, lines, sub-files, memory mode, the
// failure texts, and the lookup of names with the program's prefixes through archives and folders.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/file.h"
#include "core/file_list.h"
#include "core/file_constants.h"
#include "core/pool_alloc.h"
#include "orvo_core_error/fake_result_host.h"
#include "platform/files.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

using V = std::vector<uint8_t>;

// Counts by size and not by the length of the buffer, which can be larger: ReadText below keeps 15
// bytes for a file of 14.
V MemoryBytes(const CFile& f) { return V(f.memory.data, f.memory.data + f.size); }

// Everything the file holds, read from where it stands.
std::string ReadRest(CFile& f) {
    // Remaining() counts from the current position, so a sub-file yields only its own stretch and
    // a partly read file only its tail.
    std::string out(static_cast<size_t>(f.Remaining()), '\0');
    if (!out.empty()) {
        EXPECT_TRUE(f.Read(out.data(), static_cast<int32_t>(out.size())));
    }
    return out;
}

// One archive entry as AddEntry takes it, except that the contents are given here as bytes and
// reach AddEntry through a source file.
struct Entry {
    const char* name;
    std::string bytes;
    const char* face;
    int mode;
};

// Writes an archive of the entries (their sources under a scratch folder) to path.
void BuildArchive(const std::string& path, const std::vector<Entry>& entries) {
    std::string scratch = path + ".sources";
    CArchiveFile archive;
    int k = 0;
    for (const Entry& e : entries) {
        // Sources are numbered instead of named after their entries, because entry names may
        // differ only in case, as "main.html" and "Main.html" do below.
        std::string source = scratch + "/" + std::to_string(k++);
        PutFile(source, e.bytes);
        archive.AddEntry(e.name, source.c_str(), e.face, e.mode);
    }
    CFile out(2);
    // A failing ASSERT leaves only this helper; the calling test or SetUp goes on.
    ASSERT_TRUE(out.Create(path.c_str()));
    ASSERT_EQ(archive.Write(out), static_cast<int32_t>(entries.size()));
}

}  // namespace

TEST(File, VariableLengthIntegersAndMaskedTexts) {
    CFile f(2);
    f.AttachMemory(nullptr, 0);
    ErrorSink sink;
    // The values sit on both sides of each change in length: 7 bits fit into one byte, 14 into
    // two, 21 into three and 28 into four. 268435455 is 2^28 - 1, the largest that can be written.
    for (int32_t v : {0, 127, 128, 16383, 16384, 2097151, 2097152, 268435455}) EXPECT_TRUE(f.WriteVarUInt(v));
    EXPECT_FALSE(f.WriteVarUInt(-1));
    EXPECT_FALSE(f.WriteVarUInt(268435456));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Cannot compress negative long",
                                                      "Cannot compress long of 28 bits or more"}));
    // The highest 7 bits come first, and a set high bit says that another byte follows. 128 is 1 *
    // 128 + 0, hence 0x81 0x00. The two refused numbers left no bytes behind.
    EXPECT_EQ(MemoryBytes(f), (V{0x00, 0x7F, 0x81, 0x00, 0xFF, 0x7F, 0x81, 0x80, 0x00, 0xFF, 0xFF, 0x7F, 0x81,
                                 0x80, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}));
    f.Rewind();
    for (uint32_t v : {0u, 127u, 128u, 16383u, 16384u, 2097151u, 2097152u, 268435455u}) EXPECT_EQ(f.ReadVarUInt(), v);
    // Reading exactly up to the end is not an overrun; only asking for more is.
    EXPECT_FALSE(f.overrun);

    // The report mode does not silence a negative number.
    CFile silent(0);
    silent.AttachMemory(nullptr, 0);
    EXPECT_FALSE(silent.WriteVarUInt(-5));
    EXPECT_EQ(sink.Texts().size(), 3u);

    CFile texts(2);
    texts.AttachMemory(nullptr, 0);
    texts.WriteMaskedString("ab");
    texts.WriteMaskedString("");
    // The count in front is stored unmasked, and each byte of the text is combined with kTextMask
    // by exclusive or. An empty text is just the count 0.
    EXPECT_EQ(MemoryBytes(texts), (V{2, 'a' ^ kTextMask, 'b' ^ kTextMask, 0}));
    texts.Rewind();
    EXPECT_STREQ(texts.ReadMaskedString(), "ab");
    EXPECT_STREQ(texts.ReadMaskedString(), "");
    EXPECT_FALSE(texts.overrun);
}

TEST(File, DamagedNumbersAndTextsStayInsideTheFile) {
    ErrorSink sink;
    // Five bytes with the high bit set, then a text whose count runs past the end.
    const uint8_t damaged[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x85, 0x01, 'a'};
    CFile f(2);
    f.AttachMemory(damaged, 5);
    f.ReadVarUInt();
    EXPECT_TRUE(f.overrun);
    EXPECT_EQ(f.Tell(), 4);  // never more than four bytes
    CFile g(2);
    // The count 0x85 0x01 is 5 * 128 + 1 = 641, but a single byte follows. The result is an empty
    // text and not the part that is there.
    g.AttachMemory(damaged + 5, 3);
    EXPECT_STREQ(g.ReadMaskedString(), "");
    EXPECT_TRUE(g.overrun);
    CFile h(2);
    h.AttachMemory(damaged, 2);
    h.ReadVarUInt();  // ends inside the number
    EXPECT_TRUE(h.overrun);
    EXPECT_EQ(h.Tell(), 2);
    // None of these cases is reported. The overrun flag is the only sign, so code that reads
    // damaged data has to check it.
    EXPECT_TRUE(sink.Empty());
}

TEST(File, LinesTypedAccessAndMemoryMode) {
    std::string path = TestTempDir() + "/file_lines.txt";
    PutFile(path, std::string("a\r\nb", 4));
    CFile f(2);
    CString line("old");
    ASSERT_TRUE(f.OpenRead(path.c_str()));
    // True means that a line feed ended the line. The last piece, "b", arrives together with
    // false, so a caller must still use the line after its loop. A further call returns false as
    // well and leaves the line as it was.
    EXPECT_TRUE(f.ReadLine(line));
    EXPECT_STREQ(line.data, "a");
    EXPECT_FALSE(f.ReadLine(line));
    EXPECT_STREQ(line.data, "b");
    EXPECT_FALSE(f.ReadLine(line));
    EXPECT_STREQ(line.data, "b");

    PutFile(path, std::string("x\0y", 3));
    CFile z(2);
    ASSERT_TRUE(z.OpenRead(path.c_str()));
    // There is no line feed in the file, so the result is false even though a text was read. As a
    // C string it ends at the zero byte.
    EXPECT_FALSE(z.ReadLine(line));
    EXPECT_STREQ(line.data, "x");

    PutFile(path, "");
    CFile empty(2);
    ASSERT_TRUE(empty.OpenRead(path.c_str()));
    line = "kept";
    // With nothing to read, the caller's line is not cleared. False alone therefore does not tell
    // an empty file from a last line without a line feed.
    EXPECT_FALSE(empty.ReadLine(line));
    EXPECT_STREQ(line.data, "kept");

    // Typed access round trip in memory mode, then saved to disk.
    CFile m(2);
    m.AttachMemory(nullptr, 0);
    m.WriteByte(1);
    m.WriteU16(0x0302);
    m.WriteU32(0x07060504);
    m.WriteU32BE(0x08090A0B);
    m.WriteU24BE(0x0C0D0E);
    // U16 and U32 are written lowest byte first, the BE forms highest byte first. The values are
    // chosen so that the right orders give 1 to 14 in sequence.
    EXPECT_EQ(MemoryBytes(m), (V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    std::string saved = TestTempDir() + "/file_memory.bin";
    ASSERT_TRUE(m.SaveMemoryAs(saved.c_str()));
    CFile r(2);
    ASSERT_TRUE(r.OpenRead(saved.c_str()));
    EXPECT_EQ(r.size, 14);
    EXPECT_EQ(r.ReadByte(), 1);
    EXPECT_EQ(r.ReadU16(), 0x0302u);
    EXPECT_EQ(r.ReadU32(), 0x07060504u);
    EXPECT_EQ(r.ReadU32BE(), 0x08090A0Bu);
    // Takes the first two of the three bytes that WriteU24BE wrote. 13 of the 14 bytes are now
    // read, so the next read of four has just one left.
    EXPECT_EQ(r.ReadU16BE(), 0x0C0Du);
    EXPECT_FALSE(r.AtEnd());
    // A disk read past the end succeeds, gives zeros and marks the overrun; the position moves on.
    EXPECT_EQ(r.ReadU32(), 0x0Eu);
    EXPECT_TRUE(r.overrun);
    EXPECT_TRUE(r.AtEnd());

    // Whole-file readers.
    CFile t(2);
    const char* text = t.ReadText(saved.c_str());
    ASSERT_NE(text, nullptr);
    // The 14 bytes of the file and a closing zero, which lets the result be used as a C string.
    EXPECT_EQ(t.memory.length, 15);
    EXPECT_EQ(t.memory.data[14], 0);
    EXPECT_TRUE(t.memoryMode);
    // The disk file is closed by now; the text is served from memory.
    EXPECT_EQ(t.handle, -1);
    int32_t n = 0;
    CFile a(2);
    uint8_t* all = a.ReadAll(saved.c_str(), n);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(n, 14);
    EXPECT_EQ(all[13], 14);
    // The buffer belongs to the caller, not to the CFile, and goes back to the pool with its size.
    PoolFree(all, n);
    EXPECT_EQ(FileSizeOf(saved.c_str()), 14);
}

TEST(File, MemoryOverrunAndTakeReportTheExactText) {
    ErrorSink sink;
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    CFile f(2);
    // No file was opened, so the name for the report is set by hand.
    f.path = "mem.bin";
    f.AttachMemory(bytes, 5);
    uint8_t out[10];
    memset(out, 0xAA, sizeof out);
    // In memory mode a read that is too long fails as a whole. The position stays at 0 and all ten
    // output bytes become zero, including the five that could have been filled; a disk read hands
    // over what there is.
    EXPECT_FALSE(f.Read(out, 10));
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_EQ(V(out, out + 10), V(10, 0));
    EXPECT_EQ(sink.Last(), "File buffer overrun: mem.bin");
    const uint8_t* p = f.Take(3);
    ASSERT_NE(p, nullptr);
    // Take returns a pointer into the attached buffer and copies nothing, so the result is good
    // only as long as that buffer is.
    EXPECT_EQ(p, bytes);
    // Three of five bytes are used and two are left, so a second take of three gives null and adds
    // a report.
    EXPECT_EQ(f.Take(3), nullptr);
    EXPECT_EQ(sink.Texts().size(), 2u);
    // Origin 2 counts from the end: 5 - 1 = 4, the position of the last byte.
    EXPECT_EQ(f.Seek(-1, 2), 4);
    EXPECT_EQ(f.ReadByte(), 5);
}

TEST(File, SubFileSeeksAreRelativeToTheirStretch) {
    std::string path = TestTempDir() + "/file_sub.bin";
    std::string content(1200, '\0');
    // Each byte tells its offset modulo 251. At 1060 that is 56, while offset 60 holds 60, so a
    // seek that forgot the start of the sub-file would be noticed.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
    PutFile(path, content);
    CFile whole(2);
    ASSERT_TRUE(whole.OpenRead(path.c_str()));
    CFile sub(2), other(2);
    sub.AttachSubFile(whole.handle, 1000, 100);
    other.AttachSubFile(whole.handle, 10, 5);
    // The sub-file is 100 bytes long, so 40 before its end is 60. The shared handle then stands at
    // 1000 + 60.
    EXPECT_EQ(sub.Seek(-40, 2), 60);
    EXPECT_EQ(lseek(whole.handle, 0, SEEK_CUR), 1060);
    // Sub-files keep their own positions, so reads of both can interleave.
    EXPECT_EQ(other.ReadByte(), 10);
    // The read from the other sub-file has moved the shared handle to another place, so this one
    // has to return to its own position first.
    EXPECT_EQ(sub.ReadByte(), static_cast<uint8_t>(1060 % 251));
    EXPECT_EQ(other.ReadByte(), 11);
    // A sub-file ends at its size, whatever follows it in the shared file.
    EXPECT_EQ(ReadRest(other), std::string("\x0c\x0d\x0e", 3));
    EXPECT_EQ(other.ReadByte(), 0);
    EXPECT_TRUE(other.overrun);
    sub.Close();
    other.Close();
    EXPECT_GE(fcntl(whole.handle, F_GETFD), 0);  // the shared handle stays open

    ErrorSink sink;
    // The sub-file is closed by now. The failing seek returns -1 and reports once.
    EXPECT_EQ(sub.SeekTo(-5), -1);
    EXPECT_EQ(sink.Texts().size(), 1u);
    // A search limited to position 0 tests for a prefix; the rest of the message is not compared.
    EXPECT_EQ(sink.Last().rfind("File seek error: ", 0), 0u);
}

TEST(File, FailureTextsAndReportModes) {
    // The folder itself is missing, so creating the file fails as well as opening it.
    std::string missing = TestTempDir() + "/no_such_folder/x.bin";
    {
        ErrorSink sink;
        CFile f(2);
        EXPECT_FALSE(f.OpenRead(missing.c_str()));
        EXPECT_EQ(sink.Last(), "Cannot open file: " + missing + " ... No such file or directory");
        EXPECT_FALSE(f.Create(missing.c_str()));
        EXPECT_EQ(sink.Last(), "Cannot create file: " + missing + " ... No such file or directory");
        EXPECT_FALSE(f.Open(missing.c_str()));
        EXPECT_EQ(sink.Last(), "Cannot open file: " + missing + " ... No such file or directory");
        EXPECT_FALSE(f.OpenFolder(missing.c_str()));
        EXPECT_EQ(sink.Last(), "Cannot open folder: " + missing + " ... No such file or directory");
        // A prefixed name is searched in several places, so its report gives the name as asked for
        // and no system reason.
        EXPECT_FALSE(f.OpenRead("face:no_such_page.html"));
        EXPECT_EQ(sink.Last(), "Cannot find file: face:no_such_page.html");
        EXPECT_TRUE(f.errorText.length == 0);
    }
    {
        ErrorSink sink;
        FakeResultHost host;
        // Report mode 0 says nothing when a file cannot be opened, and mode 1 shows the text on
        // the host's page. Mode 2, used in the block above, reaches the error sink.
        CFile silent(0), message(1);
        EXPECT_FALSE(silent.OpenRead(missing.c_str()));
        EXPECT_TRUE(host.page.empty());
        EXPECT_FALSE(message.OpenRead(missing.c_str()));
        EXPECT_NE(host.page.find("Cannot open file: " + missing), std::string::npos);
        EXPECT_EQ(ErrorCount(), 0);  // messages do not count as errors
    }
}

TEST(File, PlainRelativeNamesResolveInTheDocumentsFolder) {
    std::string docs = UserDocumentsFolder();
    EXPECT_EQ(docs, TestTempDir() + "/documents/VORP");
    PutFile(docs + "/sub/doc.txt", "in documents");
    CFile f(2);
    // The backslash is taken as a folder separator, and path holds the full resolved name after
    // opening.
    ASSERT_TRUE(f.OpenRead("sub\\doc.txt"));
    EXPECT_EQ(std::string(f.path.data), docs + "/sub/doc.txt");
    EXPECT_EQ(ReadRest(f), "in documents");

    // A name from a document that differs in case from the file on disk still opens.
    CFile c(2);
    ASSERT_TRUE(c.OpenRead((docs + "/SUB/Doc.TXT").c_str()));
    EXPECT_EQ(ReadRest(c), "in documents");

    std::string other = TestTempDir() + "/base_override";
    PutFile(other + "/doc.txt", "override");
    // The base folder now replaces the documents folder for plain relative names. It is a setting
    // of the program and not of one file, so it has to be undone below.
    SetBaseFolder(other.c_str());
    CFile o(2);
    ASSERT_TRUE(o.OpenRead("doc.txt"));
    EXPECT_EQ(ReadRest(o), "override");
    SetBaseFolder("");
}

TEST(File, StringFileOperations) {
    std::string path = TestTempDir() + "/string_file.txt";
    CString s;
    s.AppendBytes(5, "a\0b\nc");
    ASSERT_TRUE(s.SaveToFile(path.c_str()));
    // Appends to what SaveToFile wrote: 5 + 5 bytes make the 10 expected below. The text has a
    // zero byte inside, so saving and loading must go by length.
    ASSERT_TRUE(s.AppendToFile(path.c_str()));
    CString back("old");
    ASSERT_TRUE(back.LoadFromFile(path.c_str()));
    EXPECT_EQ(back.length, 10);
    EXPECT_EQ(std::string(back.data, 10), std::string("a\0b\nca\0b\nc", 10));
    std::string fresh = TestTempDir() + "/string_file_new.txt";
    // Appending to a file that does not exist creates it.
    ASSERT_TRUE(s.AppendToFile(fresh.c_str()));
    EXPECT_EQ(GetFile(fresh).size(), 5u);
    ErrorSink sink;
    EXPECT_FALSE(back.LoadFromFile((TestTempDir() + "/none.txt").c_str()));
    // A failed load leaves the string empty and not with its earlier contents.
    EXPECT_EQ(back.length, 0);
}

// The lookup order of prefixed names against a tree of folders and archives.
class PrefixedLookup : public ::testing::Test {
protected:
    void SetUp() override {
        root = TestTempDir() + "/lookup_program";
        // Every test of this fixture uses the same folder, so files from the one before must go
        // first.
        fs::remove_all(root);
        // Has to be read before SetProgramFolder replaces it; TearDown puts it back.
        saved = ProgramFolder();
        SetProgramFolder(root.c_str());
        PutFile(root + "/faces/common/page.html", "common page");
        PutFile(root + "/faces/common/both.html", "common both");
        PutFile(root + "/faces/qel/both.html", "qel both");
        PutFile(root + "/faces/extras/extra.html", "extra page");
        PutFile(root + "/faces/images/pic.gif", "folder pic");
        // Like pic.gif, this name also exists in an archive with other contents. The text that a
        // lookup returns thus shows which source answered.
        PutFile(root + "/faces/templates/t.cs", "folder template");
        PutFile(root + "/addons/a.addon", "folder addon");
        BuildArchive(root + "/vorp.faces", {{"main.html", "main common", "common", 1},
                                            {"Main.html", "main qel", "qel", 2},
                                            {"only_lotix.html", "lotix page", "lotix", 0}});
        BuildArchive(root + "/vorp.images", {{"logo.png", "archived logo", "", 1}, {"pic.gif", "archived pic", "", 0}});
        BuildArchive(root + "/vorp.addons", {{"b.addon", "archived addon", "", 1}, {"t.cs", "archived template", "", 0}});
    }
    void TearDown() override {
        // The archives are shared by the whole program and refuse a second Open, so each test has
        // to close them for the next one.
        FacesArchive().Close();
        ImagesArchive().Close();
        AddonsArchive().Close();
        CloseAllArchives();
        SetEditionName("common");
        SetProgramFolder(saved.c_str());
    }
    std::string Open(const char* name) {
        // Mode 2 sends a failed lookup to the ErrorSink of the calling test.
        CFile f(2);
        if (!f.OpenRead(name)) return "<failed>";
        return ReadRest(f);
    }
    std::string root, saved;
};

TEST_F(PrefixedLookup, FoldersAloneWhenNoArchiveIsOpen) {
    ErrorSink sink;
    EXPECT_EQ(Open("face:page.html"), "common page");
    // A page that is not in the common folder is also looked for in extras.
    EXPECT_EQ(Open("face:extra.html"), "extra page");
    EXPECT_EQ(Open("image:pic.gif"), "folder pic");
    EXPECT_EQ(Open("plate:t.cs"), "folder template");
    EXPECT_EQ(Open("addon:a.addon"), "folder addon");
    SetEditionName("qel");
    // The same name exists in common; the folder of the current edition goes first.
    EXPECT_EQ(Open("face:both.html"), "qel both");
    EXPECT_TRUE(sink.Empty());
    EXPECT_EQ(Open("image:none.gif"), "<failed>");
    EXPECT_EQ(sink.Last(), "Cannot find file: image:none.gif");
}

TEST_F(PrefixedLookup, ArchivesFirstThenFoldersWithOneReport) {
    OpenContentArchives();
    ASSERT_TRUE(FacesArchive().open);
    ASSERT_TRUE(ImagesArchive().open);
    ASSERT_TRUE(AddonsArchive().open);
    ErrorSink sink;
    // The edition's own entry, then an entry of another face with the same name.
    SetEditionName("qel");
    // Names in the archive are matched without regard to case. Two entries fit here, and the
    // edition picks the one of its own face.
    EXPECT_EQ(Open("face:MAIN.HTML"), "main qel");
    SetEditionName("common");
    EXPECT_EQ(Open("face:main.html"), "main common");
    SetEditionName("vorp");
    // No entry has the face "vorp", so one of another face is used. The next line shows that this
    // works even if the name exists for a single foreign face.
    EXPECT_EQ(Open("face:main.html"), "main common");
    EXPECT_EQ(Open("face:only_lotix.html"), "lotix page");
    EXPECT_EQ(Open("image:pic.gif"), "archived pic");
    // Templates have a folder of their own on disk, but in archives they are found in vorp.addons.
    EXPECT_EQ(Open("plate:t.cs"), "archived template");
    EXPECT_EQ(Open("addon:b.addon"), "archived addon");
    EXPECT_TRUE(sink.Empty());
    // Missing in the archive: reported once, then found in the folders.
    EXPECT_EQ(Open("face:page.html"), "common page");
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"page.html not found in archive"}));
    EXPECT_EQ(Open("addon:a.addon"), "folder addon");
    EXPECT_EQ(sink.Last(), "a.addon not found in archive");
    // A path that does not exist falls back to its file name in the images archive.
    sink.Clear();
    // Only the last part of the name is looked up, after either kind of separator.
    EXPECT_EQ(Open("c:\\old\\machine\\logo.png"), "archived logo");
    EXPECT_EQ(Open((root + "/gone/logo.png").c_str()), "archived logo");
    EXPECT_TRUE(sink.Empty());
    // The archives are opened once.
    EXPECT_FALSE(FacesArchive().Open("vorp.faces"));
    EXPECT_EQ(sink.Last(), "Archive already open");
}

TEST_F(PrefixedLookup, MissingArchiveLeavesItClosed) {
    // Must happen before the archives are opened. The missing archive is not an error, and a later
    // lookup goes to the folders without the "not found in archive" report.
    fs::remove(root + "/vorp.addons");
    ErrorSink sink;
    OpenContentArchives();
    EXPECT_FALSE(AddonsArchive().open);
    EXPECT_EQ(Open("addon:a.addon"), "folder addon");
    EXPECT_TRUE(sink.Empty());
}

TEST_F(PrefixedLookup, APackedDocumentsArchiveAnswersPlainNamesFirst) {
    OpenContentArchives();
    BuildArchive(root + "/packed.archive", {{"pic.gif", "packed pic", "", 0}, {"page.html", "packed page", "", 1}});
    auto* packed = new CArchiveFile;
    ASSERT_TRUE(packed->OpenPath((root + "/packed.archive").c_str()));
    RegisterArchive(packed);
    ErrorSink sink;
    EXPECT_EQ(Open("pic.gif"), "packed pic");
    EXPECT_EQ(Open("PAGE.html"), "packed page");
    // Never the program's own prefixed names.
    EXPECT_EQ(Open("image:pic.gif"), "archived pic");
    EXPECT_EQ(Open("face:page.html"), "common page");
    // Any distinct address will do as the owner: here it only has to be the same one when the
    // archive is closed. The sink is not a CObject, so nothing may be read through this pointer.
    auto* owner = reinterpret_cast<CObject*>(&sink);
    SetArchiveOwner(packed, owner);
    EXPECT_EQ(RegisteredArchiveCount(), 1);
    CloseArchiveOfOwner(owner);
    EXPECT_EQ(RegisteredArchiveCount(), 0);
    // Afterwards the plain name falls back to the images archive.
    EXPECT_EQ(Open("pic.gif"), "archived pic");
    // The page exists only under faces, which a name without its prefix does not reach.
    EXPECT_EQ(Open("page.html"), "<failed>");
}

TEST_F(PrefixedLookup, PagesAndTemplatesLoadThroughTheirPrefixes) {
    OpenContentArchives();
    ErrorSink sink;
    CString page;
    ASSERT_TRUE(page.LoadPage("main"));  // "face:main.html", found in the archive
    EXPECT_STREQ(page.data, "main common");
    // A name that is already a path is loaded as it stands, and the new text replaces the page
    // loaded before.
    ASSERT_TRUE(page.LoadPage((root + "/faces/extras/extra.html").c_str()));
    EXPECT_STREQ(page.data, "extra page");
    CString plate;
    ASSERT_TRUE(plate.LoadTemplate("t.cs"));
    // The folder holds another t.cs; the archive goes first here as well.
    EXPECT_STREQ(plate.data, "archived template");
    EXPECT_TRUE(sink.Empty());
}

TEST(FileList, FindFilesListsMatchesInNameOrder) {
    std::string dir = TestTempDir() + "/listing";
    PutFile(dir + "/b.addon", "b");
    PutFile(dir + "/A.ADDON", "a");
    PutFile(dir + "/c.txt", "c");
    fs::create_directories(dir + "/sub.addon");
    CFileList list;
    // FullPath joins this folder with the name of an entry.
    list.folder = dir.c_str();
    EXPECT_TRUE(list.FindFiles((dir + "\\*.addon").c_str()));
    // The pattern ignores case, so A.ADDON matches, and folders are listed along with files.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_STREQ(list.Entry(0).name, "A.ADDON");
    EXPECT_STREQ(list.Entry(1).name, "b.addon");
    EXPECT_EQ(list.Entry(1).sizeLow, 1u);
    EXPECT_EQ(list.Entry(2).attributes & kFileAttributeDirectory, kFileAttributeDirectory);
    EXPECT_EQ(std::string(list.FullPath(1)), dir + "/b.addon");
    CFileList none;
    EXPECT_FALSE(none.FindFiles((dir + "/*.none").c_str()));
    EXPECT_TRUE(list.FindFiles((dir + "/*.none").c_str()));  // entries were already there
    // A folder that does not exist gives the same result as one without matches.
    EXPECT_FALSE(none.FindFiles((dir + "/missing_folder/*").c_str()));
}

TEST(File, FilesOfTwoGibibytesOrMoreAreRefused) {
    std::string path = TestTempDir() + "/huge.bin";
    {
        std::ofstream(path) << "";
    }
    // 2^31 is the first size beyond a signed 32-bit number. One byte less, tried below, is
    // 0x7FFFFFFF and still opens.
    fs::resize_file(path, (int64_t{1} << 31));  // sparse: takes no disk space
    ErrorSink sink;
    CFile f(2);
    EXPECT_FALSE(f.OpenRead(path.c_str()));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"File too large (2 GiB or more): " + path}));
    // The refused file is not left open.
    EXPECT_EQ(f.handle, -1);
    fs::resize_file(path, (int64_t{1} << 31) - 1);
    CFile g(2);
    EXPECT_TRUE(g.OpenRead(path.c_str()));
    EXPECT_EQ(g.size, 0x7FFFFFFF);
    fs::remove(path);
}

TEST(File, LinesOfALongFileOnDiskAndInMemory) {
    std::string path = TestTempDir() + "/long_lines.txt";
    std::string text;
    // Every third line ends with a bare line feed and the others with CR and LF; both must give
    // the same text without a CR.
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
    text += std::string(5000, 'z');  // a last line longer than one chunk, without a line feed
    PutFile(path, text);
    for (bool inMemory : {false, true}) {
        CFile f(2);
        if (inMemory) {
            ASSERT_NE(f.ReadText(path.c_str()), nullptr);
        } else {
            ASSERT_TRUE(f.OpenRead(path.c_str()));
        }
        CString line;
        int lines = 0;
        // The loop ends at the last line, which has no line feed. It is not counted in lines, but
        // its 5000 characters are in line afterwards.
        while (f.ReadLine(line)) {
            // Stops at the first wrong line, for instance one cut where two chunks of the file
            // meet.
            ASSERT_EQ(std::string(line.data), "line " + std::to_string(lines)) << inMemory;
            ++lines;
        }
        EXPECT_EQ(lines, 3000);
        EXPECT_EQ(line.length, 5000);
        EXPECT_TRUE(f.AtEnd());
        EXPECT_FALSE(f.ReadLine(line));
    }
}
