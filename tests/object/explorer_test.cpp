// The object explorer's page text (object/explorer.cpp).

#include <gtest/gtest.h>

#include <string>

#include "core/text_string.h"
#include "model_setup.h"
#include "object/array.h"
#include "object/explorer.h"
#include "object/method_call.h"
#include "object/object.h"
#include "orvo_core_error/orvo_core_error.h"
#include "support/error_sink.h"
#include "values/value_units.h"

namespace {

// Puts objects under a root, asks the explorer for one of them by property name and compares the
// page text it returns; further tests catch the dump that goes to the results window and check the
// array of types. What a page shows depends on flags stored on the shown object itself, such as
// object_branch and property_branch, so a test opens a node by setting flags before it calls
// Explore. The root holds the shown objects, and releasing it in TearDown lets them go.
class Explorer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureTypeRegistry(); }
    void SetUp() override {
        root = new CObject(0);
        AddReference(root);
    }
    void TearDown() override { ReleaseReference(root); }

    // Calls the handler directly, without the dispatcher. The page is copied into a string before
    // the result unit, which has no reference yet, is held and released to free it.
    std::string Explore(const char* name) {
        CMethodCall call(nullptr);
        call.AddArgument(NewStringUnit(name));
        CUnit* text = Object_explore(root, call);
        std::string out = text->AsText(nullptr);
        AddReference(text);
        ReleaseReference(text);
        return out;
    }
    // The search moves on by one character after each hit, so overlapping matches count too: "aa"
    // is found twice in "aaa".
    static size_t Count(const std::string& text, const std::string& piece) {
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++n;
        return n;
    }

    CObject* root = nullptr;
};

TEST_F(Explorer, ClosedNodeShowsOnlyItsLine) {
    CObject* shown = new CObject(0);
    shown->SetName("ball", 0);
    root->SetProperty("ball", shown, 2, nullptr);
    EXPECT_EQ(Explore("ball"),
              "<div nowrap><tree name=ball.flags.object_branch><img src=\"small_inactive.bitmap\" hspace=2>"
              "[Object] ball<br>\r\n</div>");

    shown->SetFlag("object_branch", true);
    std::string open = Explore("ball");
    EXPECT_NE(open.find("<spacer width=16><tree type=L name=ball.flags.flags_branch><i>Flags</i><br>\r\n"),
              std::string::npos);
    EXPECT_NE(open.find("<tree type=L name=ball.flags.names_branch><i>Names</i><br>"), std::string::npos);
    EXPECT_NE(open.find("<tree type=T name=ball.flags.property_branch><i>Properties</i><br>"), std::string::npos);
    EXPECT_NE(open.find("<tree type=T name=ball.flags.method_branch><i>Methods</i><br>"), std::string::npos);
    // Opening the object shows the headings of its branches only. Their contents, checkboxes among
    // them, wait for flags of their own.
    EXPECT_EQ(open.find("checkbox"), std::string::npos);  // every branch closed
}

TEST_F(Explorer, PropertiesBranchWithFieldsAndNestedObjects) {
    CObject* shown = new CObject(0);
    root->SetProperty("o", shown, 2, nullptr);
    shown->SetFlag("object_branch", true);
    shown->SetFlag("property_branch", true);
    shown->DeclareNumber("speed", 2, 1);
    CObject* inner = new CObject(0);
    // The object's name differs from its property name on purpose. The row prints the name in
    // quotes and then the property, while the path o.inner is built from property names.
    inner->SetName("in", 0);
    shown->SetProperty("inner", inner, 2, nullptr);
    std::string page = Explore("o");
    EXPECT_NE(page.find("<tree type=I><tree type=T>[Number] <font size=-2><input type=text size=6 name=\"o.speed\">"),
              std::string::npos)
        << page;
    // The last property uses the last-branch tag.
    EXPECT_NE(page.find("<tree type=I><tree type=L><tree name=o.inner.flags.object_branch>[Object] \"in\" inner<br>"),
              std::string::npos)
        << page;
}

TEST_F(Explorer, ObjectsThatReferToEachOtherGiveAFiniteTree) {
    CObject* a = new CObject(0);
    a->SetName("a", 0);
    root->SetProperty("a", a, 2, nullptr);
    CObject* b = new CObject(0);
    b->SetName("b", 0);
    a->SetProperty("b", b, 2, nullptr);
    b->SetProperty("a", a, 0, nullptr);  // not back-linked: a plain reference back up
    for (CObject* o : {a, b}) {
        o->SetFlag("object_branch", true);
        o->SetFlag("property_branch", true);
    }
    // Every branch on the way is open, so following a, b, a and so on would never end. The page
    // has b once below a, and a once more below b as a reference that is not unfolded again.
    std::string page = Explore("a");
    EXPECT_EQ(Count(page, "[Object] \"b\" b"), 1u);
    EXPECT_EQ(Count(page, "[Object] \"a\" a"), 1u);
    // Breaks the cycle of references between a and b; otherwise each would keep the other alive
    // after the root is released.
    b->SetProperty("a", GetNullUnit(), 0, nullptr);
}

TEST_F(Explorer, SilentArrayShowsOnlyItsItems) {
    CArray* list = new CArray(true);
    root->SetProperty("list", list, 2, nullptr);
    // With silent_array the page leaves out the Flags heading, and array_branch is the flag that
    // opens the list of items.
    list->SetFlag("silent_array", true);
    list->SetFlag("array_branch", true);
    CObject* item = new CObject(0);
    item->SetName("first", 0);
    list->AddUnit(item, -1, kItemParent);
    list->AddUnit(NewNumberUnit(3), -1, 0);
    std::string page = Explore("list");
    EXPECT_EQ(page.find("Flags"), std::string::npos);
    EXPECT_NE(page.find("<a OnMouseUp=window.selectDrop(list,null)>Array</a>"), std::string::npos);
    // Items are addressed by index, as in (list[0]). The object comes first with type T, and the
    // number after it is last and gets type L.
    EXPECT_NE(page.find("<tree type=I><tree type=T> <tree name=(list[0]).flags.object_branch>"), std::string::npos);
    EXPECT_NE(page.find("<a OnDblClick=(list[0]).open()>[Object] first</a>"), std::string::npos);
    EXPECT_NE(page.find("<tree type=I><tree type=L> [Number] "), std::string::npos);
}

TEST_F(Explorer, MissingPropertyGivesAnEmptyTree) {
    ErrorSink sink;
    // The enclosing div is still returned for a name that is not there. The message ends in two
    // quotes with nothing between them because the root has no name.
    EXPECT_EQ(Explore("nothing"), "<div nowrap></div>");
    EXPECT_EQ(sink.Last(), "'nothing' is not a property of Object:''");
}

// Catches what goes to the results window.
class ResultPage : public ErrorOutputHost {
public:
    // The former host is saved before this one takes its place, and the destructor puts it back,
    // so an object of this class should live no longer than the test that needs it.
    ResultPage() : saved_(GetErrorOutputHost()) { SetErrorOutputHost(this); }
    ~ResultPage() override { SetErrorOutputHost(saved_); }
    // The pointer is only a token that is not null. The methods below that receive it ignore it,
    // and nothing may read through it as a CResultWindow.
    CResultWindow* ShowResultWindow() override { return reinterpret_cast<CResultWindow*>(this); }
    void AppendMessage(CResultWindow*, const char* text) override { page += text; }
    void ActivateWindow(CResultWindow*, bool) override {}
    void RaiseWindow(CResultWindow*) override {}
    void RefreshResultWindow() override {}
    void* GetMainWindowHandle() override { return nullptr; }
    std::string page;

private:
    ErrorOutputHost* saved_;
};

TEST_F(Explorer, DebugPropertiesWritesADumpToTheResults) {
    root->SetName("thing", 0);
    root->DeclareNumber("n", 2, 1);
    CObject* child = new CObject(0);
    child->SetName("kid", 0);
    root->SetProperty("child", child, 2, nullptr);
    ResultPage results;
    CMethodCall call(nullptr);
    call.AddArgument(NewStringUnit("Dump"));
    // The dump goes to the host, not to the caller, so the handler returns a null pointer and the
    // text has to be read from results.page.
    EXPECT_EQ(Object_debugProperties(root, call), nullptr);
    // The argument "Dump" takes the place of the object's name in the heading, and the name itself
    // appears as a row. The child is shown by its name alone, without its own rows, and as the
    // last row it has type L.
    EXPECT_EQ(results.page,
              "<~><div nowrap><tree type='-'>[Object] Dump<br>\r\n"
              "<tree type=T>[String] name = \"thing\"<br>\r\n"
              "<tree type=T>[Number] n = 2<br>\r\n"
              "<tree type=L>[Object] child = 'kid'<br>\r\n"
              "</div></~>\n");
}

TEST_F(Explorer, TypesArrayHoldsOneObjectPerClass) {
    CArray* types = MakeTypesArray();
    AddReference(types);
    EXPECT_STREQ(types->GetName(), "Array of types");
    EXPECT_TRUE(types->HasFlag("silent_array"));
    // A lower bound rather than an exact number, so registering another class does not break the
    // test.
    EXPECT_GT(types->Count(), 150);
    for (int32_t i = 0; i < types->Count(); ++i) {
        // Neither 220 nor 221, the id of Array, may appear among the entries, though the list is
        // itself an array.
        int32_t id = types->ItemAt(i)->GetTypeId();
        EXPECT_NE(id, 220);
        EXPECT_NE(id, 221);
    }
    ReleaseReference(types);
}

}  // namespace
