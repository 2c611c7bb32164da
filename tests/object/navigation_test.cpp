// Upward walks over referrers and containers, and the modified mark (object/navigation.cpp).

#include <gtest/gtest.h>

#include "model_setup.h"
#include "object/array.h"
#include "object/navigation.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "support/error_sink.h"
#include "values/value_units.h"

namespace {

// Builds small graphs of objects and checks the walks that climb from an object to its holders,
// the refusal of links that would close a circle, and where the modified mark lands. Objects come
// from Make, which keeps one reference for the test, and are joined as container items through
// AddUnit or as back-linked properties through Hold. An object can therefore be reached from above
// by two kinds of link, referrers and containers, and the tests mix both. The class names must be
// registered before the first Make, which the suite set-up sees to; TearDown drops the test's
// references once the body is done.
class Navigation : public ::testing::Test {
protected:
    // Runs before the first test of the suite; the function-local static inside EnsureTypeRegistry
    // turns a repeated call from another suite into a no-op.
    static void SetUpTestSuite() { EnsureTypeRegistry(); }

    // New objects of registered classes, held by the test.
    CObject* Make(const char* className) {
        // The cast is unchecked and the result is used at once, so className has to name a
        // registered class that derives from CObject.
        CObject* o = static_cast<CObject*>(CreateObjectByName(className, nullptr));
        // This reference keeps the pointer in held_ valid whatever links the test makes or cuts,
        // and it counts as one in checks on refCount.
        AddReference(o);
        held_.push_back(o);
        return o;
    }
    void TearDown() override {
        // Newest first: an object made late in a test is let go before those made earlier.
        for (auto it = held_.rbegin(); it != held_.rend(); ++it)
            ReleaseReference(*it);
    }
    static void Hold(CObject* holder, const char* name, CObject* value) {
        // Going through SetProperty keeps the ancestor check in play, so the refusal tests can use
        // Hold to attempt a link that must fail.
        holder->SetProperty(name, value, 2, nullptr);  // back-linked
    }

    std::vector<CObject*> held_;
};

// x is held twice, by a's property and by b's item list, so GetParent has to choose: the referrer
// a wins while it exists, and b is the fallback.
TEST_F(Navigation, ReferrerComesBeforeContainer) {
    CObject* a = Make("Object");
    CArray* b = static_cast<CArray*>(Make("Array"));
    CObject* x = Make("Object");
    b->AddUnit(x, -1, kItemParent);
    Hold(a, "child", x);
    EXPECT_EQ(x->GetParent(), a);
    EXPECT_EQ(x->GetFirstReferrer(), a);
    EXPECT_EQ(x->GetContainer(), b);
    // Overwriting the back-linked property with null also removes a from x's referrers. Only the
    // container b is left above x, hence depth 1 with b as the root.
    a->SetProperty("child", GetNullUnit(), 0, nullptr);
    EXPECT_EQ(x->GetParent(), b);
    EXPECT_EQ(x->GetDepth(), 1);
    EXPECT_EQ(x->GetRoot(), b);
}

// The chain is project, then movie through a property, then element as an item, so a climb from
// element has to cross both kinds of link.
TEST_F(Navigation, ProjectsAndMovies) {
    CObject* project = Make("Project");
    CObject* movie = Make("Movie");
    CObject* element = Make("Image");
    Hold(project, "movie", movie);
    static_cast<CArray*>(movie)->AddUnit(element, -1, kItemParent);

    // GetParentMovie looks above the object and finds nothing over the root, while GetMovie may
    // answer the object itself.
    EXPECT_EQ(project->GetParentMovie(), nullptr);
    EXPECT_EQ(project->GetMovie(), project);
    EXPECT_EQ(element->GetParentMovie(), movie);
    EXPECT_EQ(element->GetProject(nullptr), project);  // the outermost project-like container wins
    EXPECT_EQ(element->GetParentOfType(240), movie);
    // The nearest match wins here, unlike in GetProject: the climb meets the movie first and
    // stops, although the project above it would match as well.
    EXPECT_EQ(element->GetParentOfClass("Project"), movie);  // a movie is a project too
    EXPECT_EQ(element->GetSelfOrParentOfClass("Image"), element);
    EXPECT_EQ(element->GetParentBitmap(), movie);
    EXPECT_EQ(element->GetMoveableObject(), element);
    EXPECT_EQ(element->GetExportMovie(), project);
    EXPECT_TRUE(element->HasAncestor(project));
    EXPECT_FALSE(project->HasAncestor(element));

    CObject* loose = Make("Object");
    EXPECT_EQ(loose->GetProject(nullptr), nullptr);
    CScriptContext ctx;
    // The cast only fits the pointer to the field's type; the check below compares plain
    // addresses. An object with no holders takes its project from the context, and gets null
    // without one.
    ctx.project = reinterpret_cast<CProject*>(project);
    EXPECT_EQ(loose->GetProject(&ctx), project);
}

// x lies in list and list lies in frame. Without climbing only the direct parent list is tested,
// so "Frame" is found only when the second argument is true.
TEST_F(Navigation, ParentTypeNamesWithAndWithoutClimbing) {
    CObject* frame = Make("Frame");
    CArray* list = static_cast<CArray*>(Make("Array"));
    CObject* x = Make("Object");
    static_cast<CArray*>(frame)->AddUnit(list, -1, kItemParent);
    list->AddUnit(x, -1, kItemParent);
    EXPECT_FALSE(x->IsParentOfTypeName("Frame", false));
    EXPECT_TRUE(x->IsParentOfTypeName("Frame", true));
    EXPECT_TRUE(x->IsParentOfTypeName("Array", false));
}

TEST_F(Navigation, ModifiedMarkLandsOnTheRootsOnly) {
    CObject* project = Make("Project");
    CObject* other = Make("Object");
    CArray* frame = static_cast<CArray*>(Make("Frame"));
    CObject* element = Make("Image");
    Hold(project, "frame", frame);
    Hold(other, "shared", frame);  // a second holder: both roots hear of it
    frame->AddUnit(element, -1, kItemParent);
    // Building the graph may itself leave marks, so both roots are cleared before the one call
    // under test.
    project->modified = other->modified = 0;

    element->SetModified(nullptr);
    EXPECT_EQ(element->modified, 0);
    EXPECT_EQ(frame->modified, 0);
    EXPECT_EQ(project->modified, 1);
    EXPECT_EQ(other->modified, 1);

    project->modified = 0;
    project->runMode = 1;
    element->SetModified(nullptr);
    EXPECT_EQ(project->modified, 0);  // a running project ignores changes
    project->runMode = 0;

    // A page unit stops the climb without being marked.
    CObject* page = Make("HTML");
    CObject* shown = Make("Object");
    Hold(page, "object", shown);
    shown->SetModified(nullptr);
    EXPECT_EQ(page->modified, 0);
    EXPECT_EQ(shown->modified, 0);
}

TEST_F(Navigation, WindowThroughTheContainerChain) {
    CArray* document = static_cast<CArray*>(Make("Movie"));
    CObject* element = Make("Image");
    document->AddUnit(element, -1, kItemParent);
    int window = 0;
    EXPECT_EQ(element->GetWindow(), nullptr);
    document->EditSide().window = &window;
    EXPECT_EQ(element->GetWindow(), &window);
    // With the document's own window gone, the next answer can come only from the view object.
    document->EditSide().window = nullptr;
    CObject* view = Make("Object");
    view->EditSide().window = &window;
    document->EditSide().viewObject = view;
    EXPECT_EQ(element->GetWindow(), &window);
    // Unlinked while the view is still alive: it was made last, so TearDown lets go of it first.
    document->EditSide().viewObject = nullptr;
}

TEST_F(Navigation, ParentWithWindowAsksTheWindowRegistry) {
    CArray* document = static_cast<CArray*>(Make("Movie"));
    CObject* element = Make("Image");
    document->AddUnit(element, -1, kItemParent);
    EXPECT_EQ(element->GetParentWithWindow(), nullptr);
    // Static, so that the lambda below can read it without a capture.
    static CObject* shown = nullptr;
    shown = document;
    SetShownInWindowTest([](CObject* o) { return o == shown; });
    EXPECT_EQ(element->GetParentWithWindow(), document);
    // The test function is set outside the fixture and would outlast this test, so it is taken out
    // again.
    SetShownInWindowTest(nullptr);
}

TEST_F(Navigation, BackLinkedPropertiesRefuseAnAncestor) {
    ErrorSink sink;
    CObject* top = Make("Object");
    top->SetName("top", 0);
    CObject* middle = Make("Object");
    middle->SetName("middle", 0);
    Hold(top, "m", middle);
    Hold(middle, "up", top);
    EXPECT_EQ(sink.Last(), "Parent 'top' cannot be added to child 'middle'");
    EXPECT_EQ(middle->FindProperty("up"), -1);
    middle->DeclareNumber("slot", 0, 0);
    middle->SetProperty("slot", NewNumberUnit(1), 0, nullptr);
    // An existing back-linked property refuses too.
    middle->SetProperty("link", GetNullUnit(), 2, nullptr);
    sink.Clear();
    // An object counts as its own ancestor: putting middle into middle is refused with the same
    // message, and the property keeps its null.
    Hold(middle, "link", middle);
    EXPECT_EQ(sink.Last(), "Parent 'middle' cannot be added to child 'middle'");
    EXPECT_EQ(middle->GetProperty("link", nullptr), GetNullUnit());
    // The refused "up" link left no referrer behind on top.
    EXPECT_EQ(top->ReferrerCount(), 0);
    // Without the back-link flag nothing is refused: the property holds no parent.
    middle->SetProperty("plain", top, 0, nullptr);
    EXPECT_EQ(middle->GetProperty("plain", nullptr), top);
    // top holds middle through "m" and middle holds top through "plain"; this cuts the circle,
    // whose references would otherwise keep both alive after TearDown.
    middle->SetProperty("plain", GetNullUnit(), 0, nullptr);
}

// Containers made holders in different orders: the refusal must not depend on which link came first,
// nor on shared parents (diamonds), however deep the nest.
TEST_F(Navigation, ContainersRefuseAnAncestorWhateverTheOrderOfTheLinks) {
    ErrorSink sink;
    auto array = [this](const char* name) {
        CArray* a = static_cast<CArray*>(Make("Array"));
        a->SetName(name, 0);
        return a;
    };
    // The child became a holder only after its parent took it: the grandparent is still found.
    CArray* top = array("top");
    CArray* middle = array("middle");
    CArray* bottom = array("bottom");
    top->AddUnit(middle, -1, kItemParent);
    middle->AddUnit(bottom, -1, kItemParent);
    EXPECT_TRUE(bottom->HasAncestor(top));
    EXPECT_FALSE(top->HasAncestor(bottom));
    EXPECT_EQ(bottom->AddUnit(top, -1, kItemParent), -1);
    EXPECT_EQ(sink.Last(), "Parent 'top' cannot be added to child 'bottom'");
    // A back-linked property and a container on the same way up.
    CObject* leaf = Make("Object");
    leaf->SetName("leaf", 0);
    Hold(bottom, "leaf", leaf);
    EXPECT_TRUE(leaf->HasAncestor(top));
    CArray* loose = array("loose");
    // loose goes above top after leaf was linked at the bottom, so the answer for leaf must take
    // in links made later and higher up.
    loose->AddUnit(top, -1, kItemParent);
    EXPECT_TRUE(leaf->HasAncestor(loose));
    sink.Clear();
    Hold(leaf, "up", loose);
    EXPECT_EQ(sink.Last(), "Parent 'loose' cannot be added to child 'leaf'");

    // Thirty diamonds stacked: each level's two arrays both hold the next level's pair.
    std::vector<CArray*> level = {array("a0"), array("b0")};
    CArray* root = level[0];
    // Every step up offers two parents, so one bottom array has 2^30 routes to the top pair. A
    // check that followed each route separately would not finish in reasonable time.
    for (int32_t depth = 1; depth <= 30; ++depth) {
        std::vector<CArray*> next = {array("a"), array("b")};
        for (CArray* parent : level)
            for (CArray* child : next)
                ASSERT_GE(parent->AddUnit(child, -1, kItemParent), 0);
        level = next;
    }
    EXPECT_TRUE(level[1]->HasAncestor(root));
    // A negative answer is the hard case, since the search cannot stop early at a match.
    EXPECT_FALSE(level[1]->HasAncestor(top));
    sink.Clear();
    EXPECT_EQ(level[0]->AddUnit(root, -1, kItemParent), -1);
    EXPECT_EQ(sink.Last(), "Parent 'a0' cannot be added to child 'a'");
}

TEST_F(Navigation, ASecondInterfaceObjectReleasesTheFirst) {
    CObject* window = Make("Object");
    CObject* first = Make("Object");
    CObject* second = Make("Object");
    window->SetInterfaceObject(first, 4);
    EXPECT_EQ(first->refCount, 3);  // the test, the interface link, the property "object"
    EXPECT_EQ(window->GetProperty("object", nullptr), first);
    window->SetInterfaceObject(second, 2);
    // The count falls from 3 to 1: replacing the interface object drops both the interface link
    // and the "object" property's reference.
    EXPECT_EQ(first->refCount, 1);
    EXPECT_EQ(window->GetInterfaceObject(), second);
    EXPECT_EQ(window->Side().interfaceFlags, 2u);
    EXPECT_EQ(window->GetProperty("object", nullptr), second);
}

}  // namespace
