/*
 * Checks the filter texts made for file dialogs, then the requests and results of the dialog
 * calls, without a user. The filter builders leave their text in a shared buffer, so a check has
 * to read it before the next build. A dialog test queues an answer, makes the call and inspects
 * LastFileDialogRequest to see what the dialog would have been given. Remembered folders carry
 * over from call to call, and several tests depend on that order.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/string_list.h"
#include "object/document_dialogs.h"
#include "object/document_types.h"
#include "platform/file_dialog.h"

namespace {

// The length is passed explicitly because filter texts contain zero bytes, at which a plain C
// string would end.
std::string Bytes(const char* buffer, int32_t length) { return std::string(buffer, static_cast<size_t>(length)); }

// A literal with its embedded zero bytes.
template <size_t N>
std::string Lit(const char (&text)[N]) {
    // N includes the literal's closing zero, which is dropped, while zeros written inside stay:
    // "a\0b" has N = 4 and gives three characters.
    return std::string(text, N - 1);
}

// Queued answers and remembered folders outlive a single test. Both are reset beforehand, or a
// check for an empty folder would see one chosen by an earlier test. Clearing the answers again
// afterwards keeps an unused one from reaching a later dialog call.
struct DialogTest : ::testing::Test {
    void SetUp() override {
        ClearFileDialogAnswers();
        ForgetDialogFolders();
    }
    void TearDown() override { ClearFileDialogAnswers(); }
};

// Queues nothing by itself: the step still has to go to PushFileDialogAnswer. A nonzero pick is
// the filter index the user switches to, counted from one; 0 leaves the type as it was.
FileDialogScript Choose(std::string name, int32_t pick = 0) {
    FileDialogScript step;
    step.names.push_back(std::move(name));
    step.pickIndex = pick;
    return step;
}

}  // namespace

TEST(FileFilters, ExportFiltersByteForByte) {
    const CStringList* list = BuildExportFileFilter("Project");
    ASSERT_NE(list, nullptr);
    // Each description and pattern ends in a zero and one more zero ends the list.
    // FileFilterLength leaves that last zero out, so the extra byte brings it into the comparison.
    EXPECT_EQ(Bytes(FileFilterBuffer(), FileFilterLength() + 1),
              Lit("Movie ... (*.exe *.swf *.svg *.gif)\0*.exe;*.swf;*svg;*.gif;*.as\0"
                          "Executable (*.exe)\0*.exe\0Flash (*.swf)\0*.swf\0Website (*.gif)\0*.gif\0"
                          "Jpeg (*.jpg)\0*.jpg\0Portable (*.png)\0*.png\0Screensaver (*.scr)\0*.scr\0"
                          "Vector (*.svg)\0*.svg\0\0"));
    // The returned list holds one extension for each single-type entry, in the order of the
    // entries. The combined entry at the front has no counterpart in it, which matters when an
    // index is turned from one into the other.
    EXPECT_STREQ(list->Join(",", nullptr), "exe,swf,gif,jpg,png,scr,svg");

    list = BuildExportFileFilter("Sound");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Bytes(FileFilterBuffer(), FileFilterLength()),
              Lit("Sound ... (*.wav *.mp3 *.au)\0*.wav;*.mp3;*.au\0Windows (*.wav)\0*.wav\0"
                          "Music (*.mp3)\0*.mp3\0Sun (*.au)\0*.au\0"));
    EXPECT_STREQ(BuildExportFileFilter("Video")->Join(",", nullptr), "avi,flv,mov,mpg,mp4,vob,wmv");
    EXPECT_STREQ(BuildExportFileFilter("Bitmap")->Join(",", nullptr), "bmp,gif,jpg,png,tga");
    EXPECT_STREQ(BuildExportFileFilter("Script")->Join(",", nullptr), "as,cs,vb");
    // Kinds compare exactly.
    EXPECT_EQ(BuildExportFileFilter("project"), nullptr);
    // An unknown kind also resets the length, so the text of the preceding Script build is no
    // longer reported.
    EXPECT_EQ(FileFilterLength(), 0);
}

// Every export kind and the open filter without a kind, exactly as the dialogs receive them.
TEST(FileFilters, AllFilterTextsByteForByte) {
    struct Case {
        const char* kind;
        // A std::string rather than a char pointer, since the expected text has zeros inside it.
        std::string bytes;
    };
    const Case exports[] = {
        {"Bitmap", Lit("Bitmap ... (*.bmp *.gif *.jpg *.png *.tga)\0*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.tga\0"
                       "Bitmap (*.bmp)\0*.bmp\0Graphics (*.gif)\0*.gif\0Jpeg (*.jpg)\0*.jpg\0"
                       "Portable (*.png)\0*.png\0Truecolor (*.tga)\0*.tga\0")},
        {"Video", Lit("Video ... (*.avi *.flv *.mpg *.wmv)\0*.avi;*.flv;*.mpg;*.mov;*.mp4;*.vob;*.wmv\0"
                      "Windows (*.avi)\0*.avi\0Flash (*.flv)\0*.flv\0Quicktime (*.mov)\0*.mov\0"
                      "Mpeg-1 (*.mpg)\0*.mpg\0Mpeg-4 (*.mp4)\0*.mp4\0Mpeg-2 (*.vob)\0*.vob\0"
                      "Windows (*.wmv)\0*.wmv\0")},
        {"Script", Lit("Script ... (*.as *.cs *.vb)\0*.as;*.cs;*.vb\0")},
    };
    for (const Case& c : exports) {
        ASSERT_NE(BuildExportFileFilter(c.kind), nullptr) << c.kind;
        // The expected texts above stop after the zero of their last pattern, so the zero that
        // closes the list is added here.
        EXPECT_EQ(Bytes(FileFilterBuffer(), FileFilterLength() + 1), c.bytes + std::string(1, '\0')) << c.kind;
    }

    BuildOpenFileFilter(nullptr);
    EXPECT_EQ(Bytes(FileFilterBuffer(), FileFilterLength() + 1),
              Lit("Common files\0*.project;*.movie;*.animation;*.bitmap;*.paint;*.svg;*.swf;*.wmf;*.bmp;*.gif;"
                  "*.jpe;*.jpg;*.png;*.psd;*.tga;*.wav;*.mp3;*.au;*.avi;*.flv;*.mov;*.mpg;*.wmv\0"
                  "Bitmaps ... (*.bmp *.gif *.jpg *.png *.psd *.tga)\0"
                  "*.bitmap;*.bmp;*.gif;*.jpe;*.jpg;*.png;*.psd;*.tga\0"
                  "Vectors ... (*.paint *.svg *.swf *.wmf)\0*.paint;*.svg;*.swf;*.wmf\0"
                  "Animations ... (*.gif *.movie *.animation *.swf)\0*.gif;*.movie;*.animation;*.swf\0"
                  "Video ... (*.avi *.flv *.mov *.mpg *.wmv)\0"
                  "*.3gp;*.asf;*.avi;*.flv;*.mov;*.mp4;*.mpg;*.mpeg;*.vob;*.wmv\0"
                  "Models ... (*.3ds *.obj)\0*.model;*.3ds;*.obj\0"
                  "Sounds ... (*.wav *.mp3 *.au)\0*.wav;*.mp3;*.au\0"
                  "Compilers ... (*.exe)\0*.exe\0All files\0*.*\0\0"));
    // A kind that has no group of its own still gets a single entry, followed by the entry for all
    // files.
    BuildOpenFileFilter("Lotix");
    EXPECT_EQ(Bytes(FileFilterBuffer(), FileFilterLength()), Lit("Database (*.Lotix)\0*.Lotix\0All files\0*.*\0"));
    BuildOpenFileFilter("sound");
    EXPECT_EQ(Bytes(FileFilterBuffer(), FileFilterLength()),
              Lit("Sounds ... (*.wav *.mp3 *.au)\0*.wav;*.mp3;*.au\0All files\0*.*\0"));
}

TEST(FileFilters, OpenFilters) {
    BuildOpenFileFilter(nullptr);
    // The parser receives just a pointer, so it depends on the double zero to find the end of the
    // list.
    std::vector<FileDialogFilter> all = ParseFilterList(FileFilterBuffer());
    ASSERT_EQ(all.size(), 9u);  // common, seven groups, all files
    EXPECT_EQ(all[0].description, "Common files");
    EXPECT_EQ(all[0].pattern,
              "*.project;*.movie;*.animation;*.bitmap;*.paint;*.svg;*.swf;*.wmf;*.bmp;*.gif;*.jpe;*.jpg;*.png;"
              "*.psd;*.tga;*.wav;*.mp3;*.au;*.avi;*.flv;*.mov;*.mpg;*.wmv");
    // Index 0 is the common entry and the groups take 1 to 7, so this is the last group before the
    // entry for all files.
    EXPECT_EQ(all[7].description, "Compilers ... (*.exe)");
    EXPECT_EQ(all[8].description, "All files");
    EXPECT_EQ(all[8].pattern, "*.*");

    BuildOpenFileFilter("BITMAP");  // ignoring case
    EXPECT_EQ(Bytes(FileFilterBuffer(), FileFilterLength()),
              Lit("Bitmaps ... (*.bmp *.gif *.jpg *.png *.psd *.tga)\0"
                          "*.bitmap;*.bmp;*.gif;*.jpe;*.jpg;*.png;*.psd;*.tga\0All files\0*.*\0"));
    BuildOpenFileFilter("Model");  // "model" must match exactly: an entry of its own
    EXPECT_EQ(Bytes(FileFilterBuffer(), FileFilterLength()),
              Lit("Model file (*.Model)\0*.Model\0All files\0*.*\0"));
    BuildOpenFileFilter("model");
    EXPECT_EQ(ParseFilterList(FileFilterBuffer())[0].pattern, "*.model;*.3ds;*.obj");
    // The kind is given in lower case, yet the description shows the fixed spelling with its
    // capital.
    BuildOpenFileFilter("lotix");
    EXPECT_EQ(ParseFilterList(FileFilterBuffer())[0].description, "Database (*.Lotix)");
    BuildOpenFileFilter("script");
    EXPECT_EQ(ParseFilterList(FileFilterBuffer())[0].pattern, "*.as;*.cs;*.vb");
}

TEST_F(DialogTest, SaveDialogTitleFilterAndPreselection) {
    // The answer has to be queued before the call, which consumes it instead of waiting for a
    // user.
    PushFileDialogAnswer(Choose("/work/out/Intro.swf"));
    // The title is put together from the verb and the description, and the start path is split
    // into folder and preselected name. Without an extension argument the filters are those of the
    // export kind.
    const char* chosen = SaveFileDialog("Export", "/work/old/Intro.SWF", "Project", nullptr);
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen, "/work/out/Intro.swf");
    const FileDialogRequest& request = LastFileDialogRequest();
    EXPECT_EQ(request.title, "Export Project As");
    EXPECT_EQ(request.folder, "/work/old");
    EXPECT_EQ(request.name, "Intro.SWF");
    // The extension SWF is matched without regard to case. The added 2 comes from the index
    // counting from one and from the combined entry standing first.
    EXPECT_EQ(request.index, 3);  // swf is entry 1 of the list: filter index 1 + 2
    EXPECT_TRUE(request.overwritePrompt);
    // The combined entry and seven single types.
    EXPECT_EQ(request.filters.size(), 8u);

    // Picking another type replaces the extension in the name box.
    PushFileDialogAnswer(Choose("Intro.swf", 4));  // "Website (*.gif)"
    chosen = SaveFileDialog("Export", "/work/old/Intro.swf", "Project", nullptr);
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen, "/work/old/Intro.gif");
    // Index 0 or 1 leaves the name alone.
    FileDialogRequest plain = LastFileDialogRequest();
    std::string name = "a.swf";
    // Both the return value and the name are checked, as the name is passed by reference and could
    // be changed in place.
    EXPECT_FALSE(FileDialogTypeChanged(plain, 1, name));
    EXPECT_EQ(name, "a.swf");
}

TEST_F(DialogTest, SaveDialogWithExtensionAndRememberedFolder) {
    // The chosen folder differs from the start folder, so the later check can tell which of the
    // two was remembered.
    PushFileDialogAnswer(Choose("/docs/a/Movie 1.movie"));
    // With an extension argument the dialog offers one filter made from description and extension
    // in place of the export list.
    ASSERT_NE(SaveFileDialog("Save", "/docs/Movie 1.movie", "Movie", "movie"), nullptr);
    EXPECT_EQ(LastFileDialogRequest().filters.size(), 1u);
    EXPECT_EQ(LastFileDialogRequest().filters[0].description, "Movie (*.movie)");
    EXPECT_EQ(LastFileDialogRequest().filters[0].pattern, "*.movie");
    // Without a start path the remembered folder of the description is used.
    FileDialogScript cancel;
    cancel.cancel = true;
    PushFileDialogAnswer(cancel);
    // A cancelled dialog returns null but its request is still recorded, so the folder and name it
    // was offered can be checked. The name chosen last is remembered along with the folder.
    EXPECT_EQ(SaveFileDialog("Save", "", "Movie", "movie"), nullptr);
    EXPECT_EQ(LastFileDialogRequest().folder, "/docs/a");
    EXPECT_EQ(LastFileDialogRequest().name, "Movie 1.movie");
    // No answer queued and no runner: cancelled.
    EXPECT_EQ(SaveFileDialog("Save", "", "Other", "x"), nullptr);
}

TEST_F(DialogTest, OpenDialogRemembersPerDescription) {
    PushFileDialogAnswer(Choose("/pictures/x/cat.png"));
    ASSERT_NE(OpenFileDialog("Open", "bitmap"), nullptr);
    EXPECT_EQ(LastFileDialogRequest().title, "Open bitmap");
    EXPECT_TRUE(LastFileDialogRequest().mustExist);
    // Nothing has been chosen for this description yet, so there is no folder to start from.
    EXPECT_EQ(LastFileDialogRequest().folder, "");
    PushFileDialogAnswer(Choose("dog.png"));  // relative to the dialog's folder
    const char* second = OpenFileDialog("Open", "bitmap");
    EXPECT_EQ(LastFileDialogRequest().folder, "/pictures/x");
    EXPECT_EQ(LastFileDialogRequest().name, "cat.png");
    EXPECT_STREQ(second, "/pictures/x/dog.png");
    PushFileDialogAnswer(Choose("a.wav"));
    // The answer's path does not matter here; the call is made for the folder in its request.
    OpenFileDialog("Open", "sound");
    EXPECT_EQ(LastFileDialogRequest().folder, "");  // another description

    CStringList list;
    FileDialogScript many;
    // Both bare names are resolved against the folder that OpenFileDialog remembered for bitmap.
    // The two functions therefore share that memory, and the sound dialog in between has not
    // disturbed it.
    many.names = {"a.png", "b.png"};
    PushFileDialogAnswer(many);
    EXPECT_TRUE(OpenFilesDialog(list, "Import", "bitmap"));
    EXPECT_TRUE(LastFileDialogRequest().multiple);
    EXPECT_STREQ(list.Join(",", nullptr), "/pictures/x/a.png,/pictures/x/b.png");

    PushFileDialogAnswer(Choose("/tmp/f"));
    // An absolute answer comes back unchanged; the kind in the request tells a folder dialog from
    // a file dialog.
    EXPECT_STREQ(BrowseForFolder("Choose folder"), "/tmp/f");
    EXPECT_EQ(LastFileDialogRequest().kind, FileDialogKind::kFolder);
}
