// The Object methods as scripts call them: names, properties by name, the tree, the clipboard, undo,
// and the methods whose work belongs to other parts of the program (served once installed).

#include <cstdio>
#include <fstream>
#include <string>

#include "method_test_support.h"
#include "object/object_methods.h"
#include "object/object_names.h"
#include "object/property_flags.h"
#include "support/error_sink.h"
#include "support/test_env.h"

namespace {

class ObjectMethods : public MethodTest {
protected:
    void TearDown() override {
        // OptionalLinks installs a local function for this method. Clearing it here also covers a
        // test that ends early.
        SetObjectMethodService("isOpen", nullptr);
        MethodTest::TearDown();
    }
};

// A file that cannot be opened for reading counts as missing.
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

TEST_F(ObjectMethods, SaveSetsTheFileNameFirst) {
    Held<CObject> o(Named("doc"));
    std::string path = TestTempDir() + "/saved.object";
    // Removes what an earlier run may have left, so that finding the file proves this save wrote
    // it.
    std::remove(path.c_str());
    EXPECT_TRUE(Call(o.get(), "save", {S(path.c_str())})->AsBoolean(nullptr));
    EXPECT_TRUE(Exists(path));
    EXPECT_STREQ(Call(o.get(), "getFileName")->AsText(nullptr), path.c_str());
    EXPECT_TRUE(Call(o.get(), "isFile")->AsBoolean(nullptr));
    std::remove(path.c_str());
    // With no argument, save uses the file name set by the first call, so the deleted file comes
    // back at the same path.
    EXPECT_TRUE(Call(o.get(), "save")->AsBoolean(nullptr));
    EXPECT_TRUE(Exists(path));
}

TEST_F(ObjectMethods, ExportExtensionTests) {
    Held<CObject> o(Named("p"));
    o->SetPropertyUnit("export_extension", S("as"), 0, nullptr);
    // One match among the arguments is enough: "swf" differs from the stored "as", but the second
    // argument equals it. The comparison is case-sensitive, and an empty argument list matches
    // nothing.
    EXPECT_TRUE(Call(o.get(), "isExportExtension", {S("swf"), S("as")})->AsBoolean(nullptr));
    EXPECT_FALSE(Call(o.get(), "isExportExtension", {S("AS")})->AsBoolean(nullptr));
    EXPECT_FALSE(Call(o.get(), "isExportExtension")->AsBoolean(nullptr));
    EXPECT_TRUE(Call(o.get(), "isScriptExport")->AsBoolean(nullptr));
    o->SetPropertyUnit("export_extension", S("swf"), 0, nullptr);
    EXPECT_FALSE(Call(o.get(), "isScriptExport")->AsBoolean(nullptr));
}

TEST_F(ObjectMethods, PropertiesByName) {
    Held<CObject> o(Named("o"));
    EXPECT_FALSE(Call(o.get(), "getActivePropertyName", {N(0)}));
    o->SetPropertyUnit("plain", N(1), 0, nullptr);
    o->SetPropertyUnit("kept", S("k"), kPropSaved, nullptr);
    o->SetPropertyUnit("run", S("r"), kPropSavedInRun, nullptr);
    Call(o.get(), "setProperty", {S("added"), S("v")});
    // The four are plain, kept, run and added, numbered from 0 in the order they were set, so
    // index 3 is "added".
    EXPECT_EQ(Call(o.get(), "propertyCount")->AsNumber(nullptr), 4);
    EXPECT_STREQ(Call(o.get(), "getPropertyName", {N(3)})->AsText(nullptr), "added");
    // Only properties with a saved flag count as active, here kept and run. They are numbered
    // among themselves, so run has index 1 although it is index 2 in the full list.
    EXPECT_EQ(Call(o.get(), "activePropertyCount")->AsNumber(nullptr), 2);
    EXPECT_STREQ(Call(o.get(), "getActivePropertyName", {N(1)})->AsText(nullptr), "run");
    EXPECT_FALSE(Call(o.get(), "getActivePropertyName", {N(2)}));
    EXPECT_TRUE(Call(o.get(), "isProperty", {S("kept")})->AsBoolean(nullptr));
    // The object does have a name, but SetName does not store it as a property.
    EXPECT_FALSE(Call(o.get(), "isProperty", {S("name")})->AsBoolean(nullptr));
    EXPECT_STREQ(Call(o.get(), "getProperty", {S("kept")})->AsText(nullptr), "k");
    EXPECT_FALSE(Call(o.get(), "hasObjectProperties")->AsBoolean(nullptr));
    o->SetPropertyUnit("child", Named("c"), 0, nullptr);
    EXPECT_TRUE(Call(o.get(), "hasObjectProperties")->AsBoolean(nullptr));

    ErrorSink sink;
    EXPECT_FALSE(Call(o.get(), "getPropertyName", {N(5)}));
    // The child made five properties, so the valid indexes are 0 to 4 and 5 is the first one
    // refused. The message gives the index and then the count.
    EXPECT_EQ(sink.Last(), "{Object}o property index 5 out of range 5");
    EXPECT_FALSE(Call(o.get(), "getPropertyName", {N(-1)}));
    EXPECT_EQ(sink.Texts().size(), 2u);
}

TEST_F(ObjectMethods, ClipboardOfPropertiesAndObjects) {
    Held<CObject> o(Named("o"));
    o->SetPropertyUnit("colour", S("red"), 0, nullptr);
    // The clipboard is still empty, and pasting from it leaves the value alone.
    Call(o.get(), "pasteProperty", {S("colour")});
    EXPECT_STREQ(o->GetTextProperty("colour"), "red");

    Call(o.get(), "copyProperty", {S("colour")});
    ASSERT_EQ(ItemClipboardCount(), 1);
    CUnit* copied = ItemClipboardAt(0);
    o->SetPropertyUnit("colour", S("blue"), 0, nullptr);
    // The clipboard holds its own copy, so the change to blue does not reach it.
    EXPECT_STREQ(copied->AsText(nullptr), "red");
    Call(o.get(), "pasteProperty", {S("colour")});
    EXPECT_STREQ(o->GetTextProperty("colour"), "red");
    // Pasting makes another copy, so the object and the clipboard do not share a unit.
    EXPECT_NE(o->PropertyValue(o->FindProperty("colour")), ItemClipboardAt(0));

    Held<CObject> a(Named("a"));
    Held<CObject> b(Named("b"));
    Call(a.get(), "copyForPaste");
    Call(b.get(), "copyForPaste");
    // copyForPaste adds to what is there: the copied colour plus a and b make three. onCopyThis
    // replaces the whole content, which leaves one.
    EXPECT_EQ(ItemClipboardCount(), 3);
    Call(b.get(), "onCopyThis");
    ASSERT_EQ(ItemClipboardCount(), 1);
    EXPECT_EQ(ItemClipboardAt(0), b.get());
    // The clipboard's reference keeps an object alive after its last holder lets go.
    CObject* loose = Named("loose");
    Call(loose, "onCopyThis");
    EXPECT_STREQ(ItemClipboardAt(0)->GetName(), "loose");
}

TEST_F(ObjectMethods, ParentListHoldsItsObjects) {
    Held<CArray> container(new CArray(true));
    CObject* child = Named("child");
    container->AddUnit(child, -1, kItemParent);
    Held<CUnit> list = Call(child, "getParentList");
    auto* parents = static_cast<CArray*>(list.get());
    ASSERT_EQ(parents->Count(), 1);
    EXPECT_EQ(parents->ItemAt(0), container.get());
    // The list counts its items, so a parent stays alive for as long as the list holds it.
    EXPECT_EQ((parents->ArrayFlag(0) & kItemUncounted), 0u);
    EXPECT_EQ(Call(child, "getParent").get(), container.get());
    EXPECT_TRUE(Call(child, "hasParents")->AsBoolean(nullptr));
    // The container has no parent of its own, so the climb ends there.
    EXPECT_EQ(Call(child, "getRoot").get(), container.get());
    EXPECT_FALSE(Call(child, "getSurface"));
    EXPECT_FALSE(Call(child, "hasParentProject")->AsBoolean(nullptr));
}

// A project stand-in: an object of the project class family.
const CUnitClass kProjectClass = {
    240, "Project", nullptr, nullptr, nullptr, "Object", 0, 0,
    kCapObject | kCapProject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, nullptr,
};
class CTestProject : public CObject {
public:
    CTestProject() : CObject(0) {
        // The type id and class name are added to the object as well as being reported by Class(),
        // and both must agree with kProjectClass.
        AddType(240);
        AddClassName("Project");
    }
    const CUnitClass& Class() const override { return kProjectClass; }
};

CUnit* AlwaysOpen(CUnit*, CMethodCall&) { return NewBooleanUnit(true); }

TEST_F(ObjectMethods, OptionalLinks) {
    Held<CTestProject> project(new CTestProject());
    auto* holder = new CArray(true);
    // The array hangs under the project through this property, which gives the leaf a path of two
    // steps up to its root.
    project->SetPropertyUnit("content", holder, kPropBackLink, nullptr);
    CObject* leaf = Named("leaf");
    holder->AddUnit(leaf, -1, kItemParent);
    // The first link resolves, so the second is not needed. The call further down with "elsewhere"
    // shows the second being used when the first finds nothing.
    EXPECT_EQ(Call(leaf, "resolveOptionalLink", {S("root"), S("anything")}).get(), project.get());
    std::string link = Call(leaf, "getRootLink")->AsText(nullptr);
    EXPECT_FALSE(link.empty());
    // The link text made from the leaf leads back to the same leaf when resolved from the root.
    EXPECT_EQ(Call(project.get(), "resolveLink", {S(link.c_str())}).get(), leaf);
    EXPECT_EQ(Call(project.get(), "resolveOptionalLink", {S("elsewhere"), S(link.c_str())}).get(), leaf);
    // A method owned by the window registry answers false until the registry serves it.
    EXPECT_FALSE(Call(leaf, "isOpen")->AsBoolean(nullptr));
    SetObjectMethodService("isOpen", &AlwaysOpen);
    EXPECT_TRUE(Call(leaf, "isOpen")->AsBoolean(nullptr));
    EXPECT_EQ(Call(leaf, "getRootProject").get(), project.get());
    EXPECT_TRUE(Call(project.get(), "isSurface")->AsBoolean(nullptr));
    EXPECT_TRUE(Call(project.get(), "isProject")->AsBoolean(nullptr));
    EXPECT_TRUE(Call(project.get(), "isElement")->AsBoolean(nullptr));
}

TEST_F(ObjectMethods, StatesAndIdentity) {
    Held<CObject> o(Named("dir/sub/clip.part.movie"));
    // The title drops the folders and then everything from the first dot, so
    // "dir/sub/clip.part.movie" gives "clip". A name with a # keeps its dots, as "take#1.2" shows.
    EXPECT_STREQ(Call(o.get(), "getTitle")->AsText(nullptr), "clip");
    o->SetName("dir/take#1.2", 0);
    EXPECT_STREQ(Call(o.get(), "getTitle")->AsText(nullptr), "take#1.2");
    Call(o.get(), "play");
    EXPECT_TRUE(Call(o.get(), "isPlaying")->AsBoolean(nullptr));
    // The row for stop sets no fixed count, so the two extra arguments are accepted.
    Call(o.get(), "stop", {N(1), N(2)});
    EXPECT_FALSE(Call(o.get(), "isPlaying")->AsBoolean(nullptr));
    Call(o.get(), "changed");
    EXPECT_TRUE(Call(o.get(), "isChanged")->AsBoolean(nullptr));
    Call(o.get(), "saved");
    EXPECT_FALSE(Call(o.get(), "isChanged")->AsBoolean(nullptr));
    Call(o.get(), "hide");
    EXPECT_FALSE(Call(o.get(), "isShowing")->AsBoolean(nullptr));
    Call(o.get(), "show");
    EXPECT_TRUE(Call(o.get(), "isShowing")->AsBoolean(nullptr));
    for (const char* test : {"isHTML", "isBitmap", "isButton", "isMovie", "isLayer", "isSprite", "isElement",
                             "isSoftClass", "canBeShown", "canBeTiled", "hasDuration", "hasWindow", "canUnpack"})
        EXPECT_FALSE(Call(o.get(), test)->AsBoolean(nullptr)) << test;
    EXPECT_TRUE(Call(o.get(), "create")->AsBoolean(nullptr));
}

TEST_F(ObjectMethods, ExportFileSizeInWords) {
    struct Case {
        int bytes;
        const char* text;
    };
    // Sizes are divided by 1024 and shown with one decimal: 20000 / 1024 is 19.53, shown as 19.5,
    // and 2000000 / 1048576 is 1.907, shown as 1.9. Since 9999 is still given in bytes, the change
    // to kilobytes does not come at 1024.
    const Case cases[] = {{0, "0 bytes"}, {9999, "9999 bytes"}, {20000, "19.5 kilobytes"},
                          {2000000, "1.9 megabytes"}};
    Held<CObject> o(Named("o"));
    EXPECT_STREQ(Call(o.get(), "getExportFileSize")->AsText(nullptr), "0 bytes");
    std::string path = TestTempDir() + "/export.swf";
    for (const Case& c : cases) {
        {
            // The inner block closes the stream, so the bytes are on disk before the size is asked
            // for.
            std::ofstream out(path, std::ios::binary);
            out << std::string(static_cast<size_t>(c.bytes), 'x');
        }
        Call(o.get(), "setExportFileName", {S(path.c_str())});
        EXPECT_STREQ(Call(o.get(), "getExportFileSize")->AsText(nullptr), c.text);
    }
}

TEST_F(ObjectMethods, SelectAndUndoThroughScripts) {
    Held<CArray> a(new CArray(true));
    CObject* x = Named("x");
    a->AddUnit(x, -1, kItemParent);
    Call(x, "select");
    EXPECT_TRUE(Call(x, "isSelected")->AsBoolean(nullptr));
    Call(a.get(), "deselectAll");
    EXPECT_FALSE(IsSelected(x));
    x->SetPropertyUnit("size", N(3), 0, nullptr);
    // Stores the state with size 3. Undo returns to it, and redo brings back the size of 4 set
    // afterwards.
    Call(x, "saveUndo");
    Call(x, "setName", {S("renamed")});
    x->SetPropertyUnit("size", N(4), 0, nullptr);
    Call(x, "onUndo");
    EXPECT_EQ(x->GetNumberProperty("size"), 3);
    Call(x, "onRedo");
    EXPECT_EQ(x->GetNumberProperty("size"), 4);
    Call(x, "clearUndos");
    EXPECT_EQ(UndoHistoryCount(), 0);
    EXPECT_EQ(RedoHistoryCount(), 0);
    Call(a.get(), "selectAll");
    EXPECT_TRUE(IsSelected(x));
    // Cut works on the selection made by selectAll, so it empties the array and moves x to the
    // clipboard, still under its new name.
    Call(a.get(), "onCut");
    EXPECT_EQ(a->Count(), 0);
    ASSERT_EQ(ItemClipboardCount(), 1);
    EXPECT_STREQ(ItemClipboardAt(0)->GetName(), "renamed");
}

// A window host whose modal dialog sets the copy folder and confirms.
class CDialogHost : public DocumentWindowHost {
public:
    std::string folder;
    bool confirm = true;
    std::string shownPage;
    bool RaiseFloatingWindow(CObject*) override { return false; }
    void CloseWindowsInside(CObject*, CObject*) override {}
    bool OpenDialogWindow(CObject*, const char*, bool, const char*, const char*) override { return false; }
    // The return value says that the page was shown, while result carries the answer of the user.
    // The object passed in holds the dialog's settings, and the folder is written back into it as
    // the user's input would be.
    bool ShowModalPage(CObject* object, const char* page, bool& result) override {
        shownPage = page;
        EXPECT_STREQ(object->GetTextProperty("mode"), "copy");
        EXPECT_TRUE(object->GetBooleanProperty("bitmaps"));
        object->SetPropertyUnit("folder", NewStringUnit(folder.c_str()), 0, nullptr);
        result = confirm;
        return true;
    }
    void SetWindowTitle(CObject*, const char*) override {}
    void DestroyOwnWindow(CObject*) override {}
};

TEST_F(ObjectMethods, MoveContentAsksForAnExistingFolder) {
    Held<CObject> o(Named("o"));
    ErrorSink sink;
    Call(o.get(), "moveContent");  // no window host: no dialog, nothing reported
    EXPECT_TRUE(sink.Texts().empty());
    CDialogHost host;
    // The host is a local variable, so the previous one must be put back before the test ends or
    // the global pointer would outlive it.
    DocumentWindowHost* saved = GetDocumentWindowHost();
    SetDocumentWindowHost(&host);
    host.folder = TestTempDir() + "/missing-folder";
    Call(o.get(), "moveContent");
    EXPECT_EQ(host.shownPage, "popup_copy_content");
    EXPECT_EQ(sink.Last(), "Destination " + host.folder + " does not exist");
    sink.Clear();
    // The folder is still the missing one, so the silence shows that a cancelled dialog ends the
    // method before the folder is checked.
    host.confirm = false;
    Call(o.get(), "moveContent");
    EXPECT_TRUE(sink.Texts().empty());
    host.confirm = true;
    host.folder = TestTempDir();
    Call(o.get(), "moveContent");
    EXPECT_TRUE(sink.Texts().empty());
    SetDocumentWindowHost(saved);
}

TEST_F(ObjectMethods, GetScriptWantsAProjectAndAnObject) {
    Held<CObject> o(Named("o"));
    ErrorSink sink;
    // The arguments are checked in order. The first must be a project, so a plain object is
    // refused there, and the number in second place is reported only once a real project comes
    // first.
    EXPECT_FALSE(Call(o.get(), "getScript", {o.get(), o.get(), S("code")}));
    EXPECT_EQ(sink.Last(), "Argument 0 of type Object cannot be converted into a Project");
    Held<CTestProject> project(new CTestProject());
    EXPECT_FALSE(Call(o.get(), "getScript", {project.get(), N(1), S("code")}));
    EXPECT_EQ(sink.Last(), "Argument 1 of type Number cannot be converted into an object");
    sink.Clear();
    EXPECT_STREQ(Call(o.get(), "getScript", {project.get(), o.get(), S("code")})->AsText(nullptr), "code");
    EXPECT_TRUE(sink.Texts().empty());
}

}  // namespace
