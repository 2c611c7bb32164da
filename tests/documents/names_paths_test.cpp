/*
 * Tests how objects are named and found: cleaned and default names, file, export and work folder
 * names, paths through a tree, and the choice of class by file extension. The tests build small
 * trees, call one naming method and compare the exact text, since those texts end up in files,
 * reports and option lists. Settings and the current folder are shared by the whole process, so
 * tests that change a setting first give it a known value, and the fixture clears the folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/registry.h"
#include "documents_support.h"
#include "object/document_types.h"
#include "object/object_names.h"
#include "object/object_paths.h"
#include "object/property_flags.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "support/error_sink.h"
#include "values/value_units.h"

namespace {

// The current folder outlives a test and is one of the places GetWorkDirectory looks, so one left
// set by an earlier test would change the folders expected here.
struct NamesTest : ::testing::Test {
    void SetUp() override {
        EnsureDocumentsSetup();
        ClearCurrentFolder();
    }
};

}  // namespace

TEST_F(NamesTest, SetNameReplacesPathCharacters) {
    CArray* sprite = NewArrayOf("Sprite");
    // The brackets and @ are the marks GetPath writes around names and tags, so a name may not
    // hold them. Here [ and ] become ( and ), @ becomes %, and both kinds of quote become a
    // backquote.
    sprite->SetName("a[1]@b 'c' \"d\"", 0);
    EXPECT_STREQ(sprite->name.data, "a(1)%b `c` `d`");
    CArray* fresh = NewArrayOf("Sprite");
    fresh->SetName("Untitled", 0);
    // The name comes from the file's last part without its extension: /work/Other.sprite gives
    // "Other".
    fresh->SetFileName("/work/Other.sprite", 0);
    EXPECT_STREQ(fresh->GetName(), "Other");  // an "Untitled" object is still unnamed
    DestroyUnit(sprite);
    DestroyUnit(fresh);
}

TEST_F(NamesTest, DefaultNamesCountPerClassAcrossRuns) {
    // The stored number is the next one to hand out, so a start at 1 makes the first default name
    // "Sprite 1" whatever earlier runs left in the store.
    SetRegistryNumber("Windows", "Sprite", "count", 1);
    CArray* first = NewArrayOf("Sprite");
    first->SetDefaultName();
    CArray* second = NewArrayOf("Sprite");
    second->SetDefaultName();
    EXPECT_STREQ(first->GetName(), "Sprite 1");
    EXPECT_STREQ(second->GetName(), "Sprite 2");
    EXPECT_EQ(first->namedFlag, 0);  // a default name does not name the object
    // The counter lives in the settings store: a new run goes on from it.
    SettingsForget();
    // Two names were given before the settings were forgotten, so the stored count stands at 3.
    CArray* third = NewArrayOf("Sprite");
    third->SetDefaultName();
    EXPECT_STREQ(third->GetName(), "Sprite 3");
    // A named object keeps its name; without counts the display name alone is used.
    third->SetDefaultName();
    EXPECT_STREQ(third->GetName(), "Sprite 3");
    SetRegistryNumber("Options", nullptr, "use_element_counts", 0);
    CArray* plain = NewArrayOf("Sprite");
    plain->SetDefaultName();
    EXPECT_STREQ(plain->GetName(), "Sprite");
    // Put back because the option is shared: later default names would otherwise come without a
    // number.
    SetRegistryNumber("Options", nullptr, "use_element_counts", 1);
    for (CObject* o : {static_cast<CObject*>(first), static_cast<CObject*>(second), static_cast<CObject*>(third),
                       static_cast<CObject*>(plain)})
        DestroyUnit(o);
}

TEST_F(NamesTest, FileNamesAndWorkFolders) {
    // An empty option counts as unset, which lets the documents folder be the last resort in the
    // checks below.
    SetRegistryString("Options", nullptr, "work_directory", "");
    CArray* movie = NewArrayOf("Movie");
    // A bare name is completed on both sides: the documents folder goes in front and the class's
    // extension behind, while the object's own name becomes "Trailer".
    movie->SetFileName("Trailer", 0);
    std::string expected = std::string(UserDocumentsFolder()) + "/Trailer.movie";
    EXPECT_STREQ(movie->GetFileName(), expected.c_str());
    EXPECT_STREQ(movie->GetName(), "Trailer");
    CObject* plain = NewObjectOf("Object");
    plain->SetName("Notes", 0);
    // Unset: derived from the name with the class's file type, without setting it.
    EXPECT_STREQ(plain->GetFileName(), (std::string(UserDocumentsFolder()) + "/Notes.object").c_str());
    EXPECT_EQ(plain->stateBytes[1], 0);

    // Work folders in their order: parent, option, current folder, own file, documents.
    CArray* child = NewArrayOf("Sprite");
    // The child has no file of its own, so its folder comes from the movie, whose file lies in the
    // documents folder.
    AddItem(movie, child);
    EXPECT_STREQ(child->GetWorkDirectory(), UserDocumentsFolder());
    SetRegistryString("Options", nullptr, "work_directory", "/opt/work");
    EXPECT_STREQ(plain->GetWorkDirectory(), "/opt/work");
    EXPECT_STREQ(child->GetWorkDirectory(), UserDocumentsFolder());  // the parent's document folder first
    SetRegistryString("Options", nullptr, "work_directory", "");
    CObject* other = NewObjectOf("Object");
    other->SetFileName("/data/reports/Q1.object", 0);
    // Makes /data/reports the current folder for objects that have nothing nearer, such as plain,
    // which has neither a parent nor a file name set.
    other->SetCurrentFolderFromFile();
    EXPECT_STREQ(plain->GetWorkDirectory(), "/data/reports");
    ClearCurrentFolder();
    // With the current folder cleared, other still answers from its own file, while plain falls
    // through to the documents folder.
    EXPECT_STREQ(other->GetWorkDirectory(), "/data/reports");
    EXPECT_STREQ(plain->GetWorkDirectory(), UserDocumentsFolder());

    // Export names: the URL form lower-cases the file part and turns blanks into underscores.
    CObject* page = NewObjectOf("Object");
    // Flag 8 asks for the URL form. The folder "/Site Root" keeps its capitals and blank; only "My
    // Page.HTML" changes, to "my_page.html".
    page->SetExportFileName("/Site Root/My Page.HTML", 8);
    EXPECT_STREQ(page->Side().exportFileName.data, "/Site Root/my_page.html");
    CObject* picture = NewObjectOf("Object");
    picture->SetLoadFileName("/pictures/Cat Photo.png", 0);
    // With no export name set, the load file's name is used unchanged, capitals and blank
    // included. An object that has just a name, like named below, gets the URL form instead: "Big
    // Title" becomes "big_title".
    EXPECT_STREQ(picture->GetExportFileName(), "/pictures/Cat Photo.png");
    EXPECT_STREQ(picture->GetName(), "Cat Photo");
    CObject* named = NewObjectOf("Object");
    named->SetName("Big Title", 0);
    EXPECT_STREQ(named->GetExportFileName(), (std::string(UserDocumentsFolder()) + "/big_title").c_str());
    EXPECT_STREQ(named->GetPropertiesPage(), "properties_object");
    // The child is not in this list because the movie holds it and frees it; destroying it here
    // too would free it twice.
    for (CObject* o : {static_cast<CObject*>(movie), plain, other, page, picture, named}) DestroyUnit(o);
}

TEST_F(NamesTest, ObjectPathsWriteAndResolve) {
    CArray* project = NewArrayOf("Project");
    project->SetName("P", 0);
    CArray* scene = NewArrayOf("Sprite");
    scene->SetName("Scene 1", 0);
    // The second argument is the tag that a path writes after @. The tags 3, 5 and 17 differ from
    // the positions 0, 1 and 0, so a path that wrote positions would fail.
    project->AddUnit(scene, 3, kItemParent);
    CArray* a = NewArrayOf("Sprite");
    a->SetName("A", 0);
    project->AddUnit(a, 5, kItemParent);
    CArray* button = NewArrayOf("Sprite");
    button->SetName("Button 2", 0);
    scene->AddUnit(button, 17, kItemParent);
    CObject* label = NewObjectOf("Object");
    // The label is a property of the button, not an item, so its step in a path is ".label" rather
    // than a bracketed name and tag.
    SetObject(button, "label", label, kPropSaved | kPropBackLink);

    CString path;
    // The second argument picks the start of the path: 1 writes "project", 0 writes "root", and 2
    // writes a path relative to the object given as third argument.
    a->GetPath(path, 1, nullptr, true);
    EXPECT_STREQ(path.data, "project[A@5]");
    EXPECT_EQ(button->FindByPath("project[a]"), a);  // without the tag: by name, ignoring case
    path.Empty();
    label->GetPath(path, 1, nullptr, true);
    EXPECT_STREQ(path.data, "project[Scene 1@3][Button 2@17].label");
    // The search starts at a, which lies on another branch than the label: an absolute path is
    // followed from the top, wherever it is asked.
    EXPECT_EQ(a->FindByPath(path.data), label);
    path.Empty();
    label->GetPath(path, 0, nullptr, true);
    EXPECT_STREQ(path.data, "root[Scene 1@3][Button 2@17].label");
    EXPECT_EQ(a->FindByPath(path.data), label);
    // A stale tag still finds the item by its name; a wrong name and tag find nothing.
    EXPECT_EQ(a->FindByPath("project[Scene 1@99][Button 2@17]"), button);
    EXPECT_EQ(a->FindByPath("project[Nothing@99]"), nullptr);
    EXPECT_EQ(a->FindByPath("elsewhere[A@5]"), nullptr);
    EXPECT_EQ(a->FindByPath(""), nullptr);
    // Relative: two levels up from the label, then down again.
    EXPECT_EQ(label->FindByPath("relative\\\\[Button 2@17].label"), label);
    // One backslash climbs one holder, here from the label to the button, and ".label" leads back
    // down.
    EXPECT_EQ(label->FindByPath("relative\\.label"), label);
    path.Empty();
    project->GetPath(path, 2, label, false);
    // Three climbs lead from the label to the project: button, scene, project. The six backslashes
    // in the source are three in the text.
    EXPECT_STREQ(path.data, "relative\\\\\\");

    // Names with path characters cannot be written; FindByPathOrEmpty never answers null.
    ErrorSink sink;
    // Assigned directly, because SetName would turn the @ into % and GetPath would have nothing to
    // refuse.
    button->name = "x@y";
    path.Empty();
    button->GetPath(path, 1, nullptr, true);
    EXPECT_EQ(sink.Last(), "Object name cannot contain '[' or ']' or '@': x@y");
    CObject* empty = FindByPathOrEmpty(a, "project[Nothing]");
    ASSERT_NE(empty, nullptr);
    // The object answered for a failed search carries the count -1, which tells it from a found
    // one; the test does not destroy it.
    EXPECT_EQ(empty->refCount, -1);
    EXPECT_EQ(FindByPathOrEmpty(a, "project[A]"), a);
    DestroyUnit(project);
}

TEST_F(NamesTest, OptionLinesEscapeNames) {
    CArray* project = NewArrayOf("Project");
    project->SetName("Show", 0);
    CArray* sprite = NewArrayOf("Sprite");
    // Assigned directly so that the markup reaches the option line whatever SetName does to names.
    sprite->name = "<script>x</script>";
    AddItem(project, sprite);
    CString out;
    WriteObjectOptions(out, sprite, "Sprite", false);
    EXPECT_EQ(std::string(out.data).find("<script>"), std::string::npos) << out.data;
    EXPECT_NE(std::string(out.data).find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos) << out.data;
    // A search backwards from position 0 can match only at the very start, so this tests the
    // beginning of the line. The name occurs twice, in the path inside the value and in the shown
    // text, and both have to be escaped.
    EXPECT_EQ(std::string(out.data).rfind("<option value='root[&lt;script&gt;", 0), 0u) << out.data;
    DestroyUnit(project);
}

TEST_F(NamesTest, DocumentTypesByExtension) {
    struct Row {
        const char* extension;
        const char* className;
    };
    // "JPG" in capitals shows that the extension's case does not matter, and it shares the class
    // Bitmap with "bitmap".
    const Row rows[] = {{"movie", "Movie"},    {"project", "Project"}, {"animation", "AnimateFrames"}, {"script", "ActionScript"},
                        {"object", "Object"},  {"array", "Array"},     {"bitmap", "Bitmap"},
                        {"JPG", "Bitmap"},     {"wmf", "Paint"},       {"obj", "Model"},
                        {"mpeg", "Video"},     {"au", "Sound"},        {"html", "HTML"}};
    for (const Row& row : rows) {
        std::string name = std::string("/x/file.") + row.extension;
        CObject* made = CreateDocumentForFile(name.c_str());
        ASSERT_NE(made, nullptr) << row.extension;
        EXPECT_STREQ(made->GetClassName(), row.className) << row.extension;
        DestroyUnit(made);
    }
    const char* order[] = {"movie", "project", "animation", "lotix", "script", "swf", "object", "array", "event",
                           "layer", "bitmap", "bmp", "gif", "jpg", "jpe", "jpeg", "png", "psd", "tga", "paint",
                           "wmf", "svg", "model", "3ds", "obj", "video", "3gp", "asf", "avi", "fli", "flc",
                           "flv", "mov", "mp4", "mpeg", "mpg", "viv", "vob", "wmv", "sound", "mp3", "wav", "au",
                           "htm", "html", "doc", "txt", "bat", "class", "addon", "cpp", "cs", "as", "c", "h",
                           "dialog"};
    // Rows whose class is registered keep the table's order.
    static_assert(sizeof(order) / sizeof(order[0]) == 56, "one row per extension of the table");
    // Starts below row 0 so that the first row found passes the strict comparison.
    int32_t last = -1;
    int32_t registered = 0;
    for (const char* extension : order) {
        int32_t row = FindFileType(extension);
        // A negative row means the extension is not in the table as registered here; it is left
        // out of the order and the count.
        if (row < 0) continue;
        EXPECT_GT(row, last) << extension;
        last = row;
        ++registered;
    }
    // The rows found rise strictly, so they are distinct. If their number equals the table's size,
    // they fill it and no extension is missing from the list above.
    EXPECT_EQ(FileTypeCount(), registered);  // no row beyond the table
    // The fragment after # is cut off, the dot in the folder "b.c" is ignored, and of "tar" and
    // "GZ" the last one counts, with its case kept.
    EXPECT_STREQ(FileTypeOf("/a/b.c/name.tar.GZ#frag"), "GZ");
    ErrorSink sink;
    EXPECT_EQ(CreateDocumentForFile("/x/file.xyz"), nullptr);
    EXPECT_EQ(sink.Last(), "Unknown file format: /x/file.xyz");
    EXPECT_EQ(CreateDocumentForFile("/x/<b>.xyz"), nullptr);
    EXPECT_EQ(sink.Last(), "Unknown file format: /x/&lt;b&gt;.xyz");  // names from outside stay text
    EXPECT_EQ(CreateObjectForFile("/x/noextension"), nullptr);
    EXPECT_EQ(sink.Last(), "Unknown file format: /x/noextension");
    // Image files go to the raster readers, which report the missing file.
    sink.Clear();
    EXPECT_EQ(LoadObjectFile("/x/picture.png", false), nullptr);
    EXPECT_NE(sink.Last().find("/x/picture.png"), std::string::npos) << sink.Last();
    sink.Clear();
    EXPECT_EQ(LoadObjectFile("/x/anim.GIF", false), nullptr);
    EXPECT_NE(sink.Last().find("/x/anim.GIF"), std::string::npos) << sink.Last();
}

TEST_F(NamesTest, DocumentsLoadByExtension) {
    std::string dir = FreshFolder("bytype");
    CArray* movie = NewArrayOf("Movie");
    movie->SetFileName((dir + "/Clip.movie").c_str(), 0);
    // A stored value shows that the contents come back, not just an object of the right class.
    SetNumber(movie, "speed", 3);
    ASSERT_TRUE(movie->SaveFile());
    DestroyUnit(movie);
    ErrorSink sink;
    CObject* loaded = LoadObjectFile((dir + "/Clip.movie").c_str(), true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetClassName(), "Movie");
    EXPECT_FLOAT_EQ(loaded->GetNumberProperty("speed"), 3);
    // The loader hands over an object that nothing holds yet, so the caller destroys it directly
    // instead of releasing a reference.
    EXPECT_EQ(loaded->refCount, 0);
    DestroyUnit(loaded);
    EXPECT_EQ(LoadObjectFile((dir + "/missing.movie").c_str(), true), nullptr);
    // Without a window host a document cannot be opened.
    EXPECT_EQ(LoadDocument((dir + "/Clip.movie").c_str()), nullptr);
}
