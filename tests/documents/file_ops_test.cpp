/*
 * Exercises path splitting and the copy, rename, move and delete functions on real files. A test
 * that touches the disk starts from an emptied folder of its own, writes short texts and then
 * checks the returned flag together with what is left on disk. The list functions take a folder
 * and a list of names, and much of the checking is about names that do not exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/file_ops.h"
#include "core/string_list.h"
#include "core/text_string.h"
#include "platform/trash.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

std::string FreshFolder(const char* name) {
    std::string folder = TestTempDir() + "/ops_" + name;
    // Without an error code this throws if something cannot be removed, so a test does not run on
    // leftovers. A missing folder is no error.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(SplitPath, FolderAndName) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // The cut is at the last separator, which goes to neither part. If that is the first
    // character, the folder is empty and the name keeps it.
    const Case cases[] = {
        {"C:\\a\\b.txt", "C:\\a", "b.txt"},
        {"/home/u/b.txt", "/home/u", "b.txt"},
        {"b.txt", "", "b.txt"},
        {"\\b.txt", "", "\\b.txt"},  // a separator first and no other
        {"/b.txt", "", "/b.txt"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // The outputs start with other text, so an empty result proves that they were overwritten.
        CString folder("x");
        CString name("y");
        SplitPath(&folder, &name, c.path);
        EXPECT_STREQ(folder.data, c.folder) << c.path;
        EXPECT_STREQ(name.data, c.name) << c.path;
    }
    CString name;
    // The folder output is optional: null skips it.
    SplitPath(nullptr, &name, "a/b");
    EXPECT_STREQ(name.data, "b");
}

TEST(FileOps, CopyRenameAndDeleteListed) {
    std::string dir = FreshFolder("copy");
    WriteFile(dir + "/a.txt", "alpha");
    WriteFile(dir + "/b.txt", "old");
    // The target already exists with other text, so this also shows that a copy overwrites.
    EXPECT_TRUE(CopyFileTo((dir + "/a.txt").c_str(), (dir + "/b.txt").c_str()));
    EXPECT_EQ(ReadFile(dir + "/b.txt"), "alpha");
    EXPECT_FALSE(CopyFileTo((dir + "/missing").c_str(), (dir + "/c.txt").c_str()));
    EXPECT_TRUE(RenameFile((dir + "/b.txt").c_str(), (dir + "/c.txt").c_str()));
    EXPECT_TRUE(fs::exists(dir + "/c.txt"));
    EXPECT_FALSE(fs::exists(dir + "/b.txt"));

    CStringList none;
    none.Add("nothing.txt");
    none.Add("other/also-nothing.txt");
    // False because not one listed file was there to delete.
    EXPECT_FALSE(DeleteListedFiles(dir.c_str(), none));

    CStringList list;
    list.Add("elsewhere/a.txt");  // only the file-name part counts
    list.Add("gone.txt");
    // One deleted file is enough for true, although gone.txt is missing.
    EXPECT_TRUE(DeleteListedFiles(dir.c_str(), list));
    EXPECT_FALSE(fs::exists(dir + "/a.txt"));
    EXPECT_TRUE(fs::exists(dir + "/c.txt"));
}

TEST(FileOps, ShellMoveAndCopyIntoFolder) {
    std::string dir = FreshFolder("shell");
    // The target folder is not created here, so the copy has to do it.
    std::string target = dir + "/target";
    WriteFile(dir + "/one.bmp", "1");
    WriteFile(dir + "/two.bmp", "2");
    CStringList list;
    list.Add("one.bmp");
    list.Add("two.bmp");
    // A missing name neither fails the call nor keeps the other files from being handled.
    list.Add("absent.bmp");
    EXPECT_TRUE(ShellCopyFiles(dir.c_str(), list, target.c_str()));
    EXPECT_EQ(ReadFile(target + "/one.bmp"), "1");
    EXPECT_TRUE(fs::exists(dir + "/one.bmp"));
    // New text tells the moved file from the copy already lying in the target.
    WriteFile(dir + "/one.bmp", "new");
    EXPECT_TRUE(ShellMoveFiles(dir.c_str(), list, target.c_str()));
    EXPECT_EQ(ReadFile(target + "/one.bmp"), "new");  // replaced without asking
    EXPECT_FALSE(fs::exists(dir + "/one.bmp"));
    EXPECT_FALSE(fs::exists(dir + "/two.bmp"));
}

TEST(FileOps, ShellDeleteGoesToTheTrash) {
    std::string dir = FreshFolder("trash");
    // The space in the name matters: the trashed file keeps it, while the path in its info file is
    // written with %20.
    WriteFile(dir + "/doc one.txt", "keep me");
    CStringList list;
    list.Add("doc one.txt");
    EXPECT_TRUE(ShellDeleteFiles(dir.c_str(), list));
    EXPECT_FALSE(fs::exists(dir + "/doc one.txt"));
    std::string trash = TrashFolder();
    // XDG_DATA_HOME must be set when this runs, as a null pointer cannot be turned into a string.
    EXPECT_EQ(trash, std::string(getenv("XDG_DATA_HOME")) + "/Trash");
    EXPECT_EQ(ReadFile(trash + "/files/doc one.txt"), "keep me");
    std::string info = ReadFile(trash + "/info/doc one.txt.trashinfo");
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    EXPECT_NE(info.find("/doc%20one.txt\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos);

    // A second file of the same name gets a name of its own.
    WriteFile(dir + "/doc one.txt", "second");
    EXPECT_TRUE(ShellDeleteFiles(dir.c_str(), list));
    EXPECT_EQ(ReadFile(trash + "/files/doc one.txt"), "keep me");
    // The number goes before the extension, and the info file follows the new name.
    EXPECT_EQ(ReadFile(trash + "/files/doc one.2.txt"), "second");
    EXPECT_TRUE(fs::exists(trash + "/info/doc one.2.txt.trashinfo"));

    // Nothing listed exists: an empty list, nothing fails.
    EXPECT_TRUE(ShellDeleteFiles(dir.c_str(), list));
    // Given a single missing path directly, MoveToTrash does report failure, unlike the list call
    // above.
    EXPECT_FALSE(MoveToTrash((dir + "/never-there").c_str()));
}
