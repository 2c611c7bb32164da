// Input routing to children: the run-mode button reaches every visible, enabled, running child; the
// other events stop at the topmost child that takes them; hidden, disabled or stopped children get no
// keys; walks with a source reach hidden children; edit clicks select elements.

#include <string>
#include <vector>

#include "method_test_support.h"
#include "object/property_flags.h"

namespace {

// The tests build a parent whose saved properties hold the children, send the parent one event,
// then check the returned value and who was reached. Probes append "name:event" to this shared log
// as they are asked, so it shows the order of the walk as well as its reach. That order runs from
// the property saved last back to c0. Element children log nothing, and their tests read the
// selection state instead. SetUp empties the log, and a test that sends several events clears it
// between the steps it wants to compare.
std::vector<std::string> g_log;

// A child that records the events it gets and takes them when told to.
class CProbe : public CObject {
public:
    // False lets a walk go on to the next child. HandleSourceMove does not read it and returns
    // true regardless.
    bool takes = true;
    explicit CProbe(const char* name) : CObject(0) {
        SetName(name, 0);
        // Walks for run-mode events pass over a child whose runMode is 0, so a probe starts out as
        // running.
        runMode = 1;
    }
    void Note(const char* event) { g_log.push_back(std::string(GetName()) + ":" + event); }
    bool OnMouseButton(void*, int32_t, int32_t, int32_t, int32_t) override {
        Note("button");
        return takes;
    }
    bool OnRightButton(void*, int32_t, int32_t, int32_t, int32_t) override {
        Note("right");
        return takes;
    }
    bool OnKeyDown(uint32_t, uint32_t) override {
        Note("key");
        return takes;
    }
    bool OnChar(uint32_t, bool) override {
        Note("char");
        return takes;
    }
    bool OnEditMouseMove(void*, int32_t, int32_t, uint32_t, int32_t) override {
        Note("editmove");
        return takes;
    }
    bool HandleSourceMove(int32_t, int32_t, uint32_t) override {
        Note("sourcemove");
        return true;
    }
};

// A display element stand-in: selectable, hit everywhere.
const CUnitClass kElementClass = {
    224, "Image", nullptr, nullptr, nullptr, "Object", 0, 0,
    kCapObject | kCapImage | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, nullptr,
};

// Being selectable and hit at any point, an element can win a click by its place in the parent and
// its visibility alone, so the coordinates in these tests do not matter.
class CElement : public CObject {
public:
    explicit CElement(const char* name) : CObject(0) {
        SetName(name, 0);
        selectableFlag = 1;
    }
    const CUnitClass& Class() const override { return kElementClass; }
    bool HitTest(double, double) override { return true; }
};

class InputRouting : public MethodTest {
protected:
    void SetUp() override {
        MethodTest::SetUp();
        g_log.clear();
    }
    // A parent whose saved properties c0, c1, ... hold the children, c0 saved first.
    static Held<CObject> Parent(std::initializer_list<CObject*> children) {
        Held<CObject> parent(new CObject(0));
        int i = 0;
        for (CObject* child : children) {
            std::string name = "c" + std::to_string(i++);
            parent->SetPropertyUnit(name.c_str(), child, kPropSaved | kPropSavedInRun | kPropInterned, nullptr);
        }
        return parent;
    }
};

TEST_F(InputRouting, TopmostChildThatTakesTheEventGetsItAlone) {
    auto* below = new CProbe("below");
    auto* above = new CProbe("above");
    Held<CObject> parent = Parent({below, above});
    EXPECT_TRUE(parent->OnRightButton(nullptr, 5, 5, 2, 0));
    // The child above is c1, saved last, so it is asked first and its true return ends the walk
    // before c0.
    EXPECT_EQ(g_log, (std::vector<std::string>{"above:right"}));
    g_log.clear();
    above->takes = false;
    EXPECT_TRUE(parent->OnRightButton(nullptr, 5, 5, 2, 0));
    EXPECT_EQ(g_log, (std::vector<std::string>{"above:right", "below:right"}));
    g_log.clear();
    below->takes = false;
    // Once both refuse, the walk runs through c1 and c0 and the parent itself reports the event as
    // not taken.
    EXPECT_FALSE(parent->OnKeyDown(0x41, 0));
    EXPECT_EQ(g_log, (std::vector<std::string>{"above:key", "below:key"}));
}

TEST_F(InputRouting, RunModeButtonReachesEveryVisibleEnabledRunningChild) {
    auto* a = new CProbe("a");
    auto* b = new CProbe("b");
    auto* hidden = new CProbe("hidden");
    hidden->SetVisible(0);
    auto* disabled = new CProbe("disabled");
    disabled->enabled = 0;
    auto* stopped = new CProbe("stopped");
    stopped->runMode = 0;
    Held<CObject> parent = Parent({a, hidden, disabled, stopped, b});
    // Both reached probes return true, yet the walk neither stops at them nor reports the event as
    // taken. In the log b comes before a because b is c4 and a is c0.
    EXPECT_FALSE(parent->OnMouseButton(nullptr, 1, 1, 2, 0));
    EXPECT_EQ(g_log, (std::vector<std::string>{"b:button", "a:button"}));
}

TEST_F(InputRouting, HiddenDisabledOrStoppedChildrenGetNoKeys) {
    auto* hidden = new CProbe("hidden");
    hidden->SetVisible(0);
    auto* disabled = new CProbe("disabled");
    disabled->enabled = 0;
    auto* stopped = new CProbe("stopped");
    stopped->runMode = 0;
    Held<CObject> parent = Parent({hidden, disabled, stopped});
    // These probes keep takes at true, so one that was wrongly asked would show up both in the
    // return value and in the log.
    EXPECT_FALSE(parent->OnKeyDown(0x0D, 0));
    EXPECT_FALSE(parent->OnChar('x', false));
    EXPECT_FALSE(parent->OnKeyUp(0x0D, 0));
    EXPECT_FALSE(parent->OnRightButton(nullptr, 0, 0, 2, 0));
    EXPECT_TRUE(g_log.empty());
    // Edit-mode events ask every visible child.
    stopped->takes = false;
    // Both must refuse for the walk to get past stopped and reach disabled. The hidden probe still
    // takes events, so asking it would turn the result true.
    disabled->takes = false;
    EXPECT_FALSE(parent->OnEditMouseMove(nullptr, 0, 0, 0, 0));
    EXPECT_EQ(g_log, (std::vector<std::string>{"stopped:editmove", "disabled:editmove"}));
}

TEST_F(InputRouting, MoveWalkWithASourceReachesHiddenChildren) {
    auto* source = new CProbe("source");
    source->SetVisible(0);
    auto* other = new CProbe("other");
    Held<CObject> parent = Parent({source, other});
    // Without a source no child is asked, not even the visible one.
    EXPECT_FALSE(parent->RouteMoveEventWithSource(nullptr, 0, 0, 0, 0));
    EXPECT_TRUE(g_log.empty());
    // Only the source gets the move, although it is hidden and the other child lies above it.
    EXPECT_TRUE(parent->RouteMoveEventWithSource(source, 3, 4, 0, 0));
    EXPECT_EQ(g_log, (std::vector<std::string>{"source:sourcemove"}));
    g_log.clear();
    other->takes = false;
    // The ordinary edit walk skips the hidden source, which would have returned true.
    EXPECT_FALSE(parent->OnEditMouseMove(nullptr, 0, 0, 0, 0));
    EXPECT_EQ(g_log, (std::vector<std::string>{"other:editmove"}));
}

TEST_F(InputRouting, NestedChildrenAreAskedThroughTheirParents) {
    auto* leaf = new CProbe("leaf");
    auto* middle = new CObject(0);
    // A plain object does not set this itself as CProbe does, and the key has to pass through
    // middle to reach the leaf.
    middle->runMode = 1;
    middle->SetPropertyUnit("leaf", leaf, kPropSaved | kPropSavedInRun, nullptr);
    Held<CObject> parent = Parent({middle});
    EXPECT_TRUE(parent->OnKeyDown(0x20, 0));
    EXPECT_EQ(g_log, (std::vector<std::string>{"leaf:key"}));
    g_log.clear();
    // The leaf stays enabled, but a disabled parent cuts off everything below it.
    middle->enabled = 0;
    EXPECT_FALSE(parent->OnKeyDown(0x20, 0));
    EXPECT_TRUE(g_log.empty());
}

TEST_F(InputRouting, EditClickSelectsAnElementAndControlToggles) {
    auto* first = new CElement("first");
    auto* second = new CElement("second");
    Held<CObject> parent = Parent({first, second});
    EXPECT_TRUE(parent->OnEditClick(nullptr, 1, 1, 2, 0));
    EXPECT_TRUE(IsSelected(second));
    EXPECT_FALSE(IsSelected(first));
    EXPECT_TRUE(IsSelectionParent(parent.get()));
    SetModifierKeys(false, true);
    // With control held, a click on the element already selected deselects it and still counts as
    // taken.
    EXPECT_TRUE(parent->OnEditClick(nullptr, 1, 1, 2, 0));
    EXPECT_FALSE(IsSelected(second));
    // Hiding the upper element lets the next click fall through to the first.
    second->SetVisible(0);
    SetModifierKeys(false, false);
    EXPECT_TRUE(parent->OnEditClick(nullptr, 1, 1, 2, 0));
    EXPECT_TRUE(IsSelected(first));
}

TEST_F(InputRouting, EditClickSearchesANonSelectableArrayChild) {
    auto* element = new CElement("inside");
    auto* group = new CArray(true);
    group->SetPropertyUnit("content", element, kPropSaved, nullptr);
    Held<CObject> parent = Parent({group});
    EXPECT_TRUE(parent->OnEditClick(nullptr, 0, 0, 2, 0));
    EXPECT_TRUE(IsSelected(element));
    // The selection parent is the array that directly holds the element, not the object that
    // received the click.
    EXPECT_TRUE(IsSelectionParent(group));
    Held<CObject> plain = Parent({new CObject(0)});
    EXPECT_FALSE(plain->OnEditClick(nullptr, 0, 0, 2, 0));
}

}  // namespace
