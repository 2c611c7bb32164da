// Paths and URLs: splitting, joining, re-basing, with Windows paths from old documents and the
// paths of this system side by side.
#include <filesystem>
#include <fstream>
#include <string>

#include "core/paths.h"
#include "platform/files.h"
#include "support/test_env.h"

namespace {

// Checks the path and URL operations, most of them through one table. An Op value picks the call,
// Apply makes it on a fresh CFilePath, and the table test compares the text that comes back. The
// later tests take what a single path, argument and result cannot express: round trips, the
// absolute-path test, the free helper functions, length limits, and a lookup among real files.
// That lookup depends on the program folder and edition name set for the whole process, so its
// test sets both again before it ends.
enum class Op { FileName, Folder, Extension, BaseName, SetExt, AddDefaultExt, Append, Parent, MoveTo, Absolute,
                Relative, UrlHost, UrlPath, Blanks };

// For operations that take no argument, arg is null. The expected text is either what a getter
// wrote or the path itself after an edit, depending on op.
struct PathCase {
    Op op;
    const char* path;
    const char* arg;
    const char* expected;
};

// Getters return out, while the editing operations return p after changing it in place. Returning
// std::string copies the text before both locals are destroyed.
std::string Apply(const PathCase& c) {
    CFilePath p(c.path);
    CString out("unchanged");
    switch (c.op) {
        case Op::FileName: p.GetFileName(out); return out.data;
        case Op::Folder: p.GetFolder(out); return out.data;
        case Op::Extension: p.GetExtension(out); return out.data;
        case Op::BaseName: p.GetBaseName(out); return out.data;
        case Op::SetExt: p.SetExtension(c.arg); return p.data;
        case Op::AddDefaultExt: p.AddDefaultExtension(c.arg); return p.data;
        case Op::Append: p.AppendComponent(c.arg); return p.data;
        case Op::Parent: p.ToParentFolder(); return p.data;
        case Op::MoveTo: p.MoveToFolder(c.arg); return p.data;
        case Op::Absolute: p.MakeAbsolute(c.arg); return p.data;
        case Op::Relative: p.MakeRelative(c.arg); return p.data;
        case Op::UrlHost: p.GetUrlHost(out); return out.data;
        case Op::UrlPath: p.GetUrlPath(out); return out.data;
        case Op::Blanks: p.ReplaceBlanks(); return p.data;
    }
    // Each Op returns inside the switch, so only a value outside the enumeration gets here.
    return "";
}

// In the relative cases each base component past the shared folders costs one "..", and the base's
// last component counts even when the path has it too. So c:\a\d\x.bmp against c:\a\d gives
// ..\d\x.bmp, and a base ending in d\e.movie costs two steps. The steps are written with
// backslashes while the rest keeps its own separators, as in ..\..\b/c.bmp. Going back, each ".."
// drops one base component and the result has forward slashes.
const PathCase kCases[] = {
    // Splitting, in the Windows form old documents carry.
    {Op::FileName, "c:\\a\\b.txt", nullptr, "b.txt"},
    {Op::FileName, "ftp://h", nullptr, ""},
    {Op::FileName, "c:\\a\\", nullptr, "a\\"},
    {Op::FileName, "", nullptr, "unchanged"},
    {Op::FileName, "/home/u/b.txt", nullptr, "b.txt"},
    {Op::Folder, "c:\\a\\b.txt", nullptr, "c:\\a"},
    {Op::Folder, "b.txt", nullptr, "unchanged"},
    {Op::Folder, "/home/u/b.txt", nullptr, "/home/u"},
    {Op::Folder, "ftp://h", nullptr, "ftp://h"},
    {Op::Extension, "page.html#top", nullptr, "html"},
    {Op::Extension, "c:\\x.y\\pic", nullptr, ""},
    {Op::BaseName, "a.b.c", nullptr, "a"},
    {Op::BaseName, "page#x.y", nullptr, "page#x.y"},
    {Op::BaseName, "/doc/movie.movie", nullptr, "movie"},
    {Op::SetExt, "c:\\x.y\\pic", "png", "c:\\x.y\\pic.png"},
    {Op::SetExt, "pic.bmp", "png", "pic.png"},
    {Op::SetExt, "pic.bmp", "", "pic"},
    {Op::SetExt, "/x.y/pic", ".png", "/x.y/pic.png"},
    {Op::AddDefaultExt, "main_menu", "html", "main_menu.html"},
    {Op::AddDefaultExt, "main.htm", "html", "main.htm"},
    {Op::AddDefaultExt, "http://", "html", "http://"},
    // Joining keeps the separator the path already uses.
    {Op::Append, "c:\\a", "b", "c:\\a\\b"},
    {Op::Append, "/a", "b", "/a/b"},
    {Op::Append, "/a/", "b", "/a/b"},
    {Op::Append, "", "b", "b"},
    {Op::Parent, "c:\\a", nullptr, "c:\\"},
    {Op::Parent, "c:\\a\\b", nullptr, "c:\\a"},
    {Op::Parent, "/a/b", nullptr, "/a"},
    {Op::Parent, "/a", nullptr, "/"},
    {Op::MoveTo, "c:\\old\\x.bmp", "/new", "/new/x.bmp"},
    {Op::MoveTo, "x.bmp", "/new/", "/new/x.bmp"},
    {Op::Blanks, "/my docs/a b.txt", nullptr, "/my docs/a_b.txt"},
    // Relative and absolute, against a folder and against a file.
    {Op::Relative, "c:\\a\\b\\c.bmp", "c:\\a\\d", "..\\b\\c.bmp"},
    {Op::Relative, "c:\\a\\d\\x.bmp", "c:\\a\\d", "..\\d\\x.bmp"},
    {Op::Relative, "c:\\a\\b\\c.bmp", "c:\\a\\d\\e.movie", "..\\..\\b\\c.bmp"},
    {Op::Relative, "d:\\x.bmp", "c:\\a\\e.movie", "d:\\x.bmp"},
    {Op::Relative, "C:\\A\\B\\c.bmp", "c:\\a\\d", "..\\B\\c.bmp"},
    {Op::Relative, "/home/u/a/b/c.bmp", "/home/u/a/d/e.movie", "..\\..\\b/c.bmp"},
    {Op::Relative, "/x.bmp", "/a/e.movie", "..\\..\\x.bmp"},
    {Op::Relative, "relative/x.bmp", "/a/e.movie", "relative/x.bmp"},
    {Op::Absolute, "..\\b\\c.bmp", "c:\\a\\d", "c:/a/b/c.bmp"},
    {Op::Absolute, "..\\d\\x.bmp", "c:\\a\\d", "c:/a/d/x.bmp"},
    {Op::Absolute, "..\\..\\b\\c.bmp", "c:\\a\\d\\e.movie", "c:/a/b/c.bmp"},
    {Op::Absolute, "..\\..\\b\\c.bmp", "/home/u/a/d/e.movie", "/home/u/a/b/c.bmp"},
    {Op::Absolute, "..\\..\\x.bmp", "/a/e.movie", "/x.bmp"},
    {Op::Absolute, "../b/c.bmp", "/a/d", "/a/b/c.bmp"},
    {Op::Absolute, "image:x.gif", "/a/d", "image:x.gif"},
    {Op::Absolute, "x.bmp", "relative", "x.bmp"},
    // URLs.
    {Op::UrlPath, "ftp://h/dir", nullptr, "/dir/"},
    {Op::UrlPath, "ftp://h/a.html", nullptr, "/a.html"},
    {Op::UrlPath, "ftp://h", nullptr, "/"},
    {Op::UrlPath, "dir/x", nullptr, "dir/x"},
    {Op::UrlHost, "ftp://h/dir", nullptr, "h"},
    {Op::UrlHost, "h/dir", nullptr, "h"},
};

}  // namespace

TEST(Paths, Table) {
    for (const PathCase& c : kCases) {
        // The operation is printed as its position in Op, counted from 0, so "op 8" means MoveTo.
        // Reordering the enumerators changes these numbers.
        EXPECT_EQ(Apply(c), c.expected) << "op " << static_cast<int>(c.op) << " on '" << c.path << "' with '"
                                        << (c.arg ? c.arg : "") << "'";
    }
}

// For example, /home/u/a/b/c.bmp against /home/u/a/d/e.movie becomes ..\..\b/c.bmp, and the two
// steps up remove e.movie and d on the way back.
TEST(Paths, RelativeAndAbsoluteAreInverse) {
    const char* bases[] = {"/home/u/a/d/e.movie", "/home/u/a/d", "/e.movie", "c:\\a\\d\\e.movie"};
    const char* paths[] = {"/home/u/a/b/c.bmp", "/home/u/a/d/x.bmp", "/home/u/a/d/sub/y.bmp", "/z.bmp",
                           "c:\\a\\b\\c.bmp", "c:\\q.bmp"};
    for (const char* base : bases) {
        for (const char* path : paths) {
            CFilePath p(path);
            p.MakeRelative(base);
            // Pairs skipped here get no check, so what MakeRelative must produce is pinned by the
            // Relative rows of the table.
            if (IsAbsolutePath(p.data)) continue;  // not relative to this base (another drive)
            p.MakeAbsolute(base);
            CFilePath expected(path);
            // MakeAbsolute answers with forward slashes, so c:\q.bmp has to be compared as
            // c:/q.bmp.
            expected.NormalizeSeparators();
            EXPECT_EQ(std::string(p.data), expected.data) << path << " against " << base;
        }
    }
}

// One leading backslash is not enough to be absolute, but two are, and so is a scheme such as
// image:. Null and empty text must give false.
TEST(Paths, AbsoluteTests) {
    EXPECT_TRUE(IsAbsolutePath("/x"));
    EXPECT_TRUE(IsAbsolutePath("c:\\x"));
    EXPECT_TRUE(IsAbsolutePath("\\\\server\\x"));
    EXPECT_TRUE(IsAbsolutePath("image:x.gif"));
    EXPECT_FALSE(IsAbsolutePath("\\x"));
    EXPECT_FALSE(IsAbsolutePath("a/b"));
    EXPECT_FALSE(IsAbsolutePath(""));
    EXPECT_FALSE(IsAbsolutePath(nullptr));
}

// Each returned pointer is compared before the next call, so nothing here relies on an earlier
// result staying intact. The base name ends at the first dot and the extension starts after the
// last.
TEST(Paths, SharedBuffersAndUnquotedUrls) {
    EXPECT_STREQ(FileNameOf("c:\\a\\b.txt"), "b.txt");
    EXPECT_STREQ(FileNameOf(""), "");
    EXPECT_STREQ(BaseNameOf("/a/b.c.d"), "b");
    EXPECT_STREQ(ExtensionOf("/a/b.c.D"), "D");
    EXPECT_STREQ(ExtensionOf(nullptr), "");
    EXPECT_TRUE(CFilePath("/a/B.PNG").HasExtension("png"));
    EXPECT_STREQ(CUrlPath("'x/y'").data, "x/y");
    EXPECT_STREQ(CUrlPath("\"x/y\"").data, "x/y");
    CUrlPath url("a\\b");
    url.NormalizeSeparators();
    EXPECT_STREQ(url.data, "a/b");
    CFilePath joined("http://h");
    joined.AppendUrlComponent("x");
    EXPECT_STREQ(joined.data, "http://h/x");
}

TEST(Paths, Abbreviate) {
    CString out;
    // With no folder to drop, the name stays whole and gains dots, even though the result is
    // longer than the limit.
    CFilePath("abcdefghij").Abbreviate(out, 5);
    EXPECT_STREQ(out.data, "abcdefghij...");
    out = "";
    CFilePath("/short").Abbreviate(out, 20);
    EXPECT_STREQ(out.data, "/short");
    out = "";
    // The 35 characters shrink to exactly 20: leading folders give way to "..." while the last
    // folder and the file name stay.
    CFilePath("/home/user/projects/demo/file.movie").Abbreviate(out, 20);
    EXPECT_STREQ(out.data, "/.../demo/file.movie");
}

TEST(Paths, FaceFilesResolveInTheEditionThenInCommon) {
    namespace fs = std::filesystem;
    std::string root = TestTempDir() + "/paths_program";
    fs::create_directories(root + "/faces/common");
    fs::create_directories(root + "/faces/lotix");
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // lookup.
    std::ofstream(root + "/faces/common/page.html") << "common";
    std::ofstream(root + "/faces/lotix/only.html") << "lotix";
    std::string saved = ProgramFolder();
    SetProgramFolder(root.c_str());
    SetEditionName("lotix");
    CFilePath a("only.html"), b("page.html"), c("missing.html"), d("/abs/x.html");
    EXPECT_TRUE(a.ResolveFaceFile());
    EXPECT_EQ(std::string(a.data), root + "/faces/lotix/only.html");
    EXPECT_TRUE(b.ResolveFaceFile());
    EXPECT_EQ(std::string(b.data), root + "/faces/common/page.html");
    // A failed lookup must also leave the path as it was.
    EXPECT_FALSE(c.ResolveFaceFile());
    EXPECT_STREQ(c.data, "missing.html");
    // An absolute path is accepted as it stands; the test creates no such file.
    EXPECT_TRUE(d.ResolveFaceFile());
    // The checks above are EXPECT, not ASSERT, so a failed one still lets these two calls run.
    SetEditionName("common");
    SetProgramFolder(saved.c_str());
}
