// Input routing: the order in which elements are offered pointer and key events, the pointer state
// of each element, the event names its features receive, drags started by presses and selection by
// edit clicks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "element_test_support.h"
#include "object/model_setup.h"
#include "object/property_flags.h"
#include "object/selection.h"
#include "script/action_script.h"
#include "values/value_units.h"

using namespace element_test;

namespace {

std::string& Trace() {
    static std::string trace;
    return trace;
}

// What a feature's actions do in these tests: the trace records "element:event"; a feature whose
// actions text is "remove" takes its element out of its parent.
bool RecordActions(CObject* feature, CActionScript* actions, CObject* self) {
    if (!Trace().empty())
        Trace() += " ";
    Trace() += std::string(self->GetName()) + ":" + feature->GetTextProperty("event");
    if (std::strcmp(actions->GetText(), "remove") == 0)
        if (CObject* parent = self->GetParent(); parent != nullptr && parent->IsArray())
            static_cast<CArray*>(parent)->RemoveUnit(self, nullptr);
    return true;
}

// Actions without code do nothing: every feature here has a text.
void AddEvent(CImage* e, int32_t featureType, const char* event, const char* actionsText = "record", double key = 0) {
    CObject* f = e->AddFeature(featureType == kTypeFeatureEventMouse ? "FeatureEventMouse" : "FeatureEventKeyboard");
    ASSERT_NE(f, nullptr);
    f->SetProperty("event", NewStringUnit(event), 0, nullptr);
    f->SetProperty("key", NewNumberUnit(key), 0, nullptr);
    CActionScript* actions = new CActionScript(1);
    actions->SetText(actionsText);
    f->SetProperty("actions", actions, 0, nullptr);
}

// A sprite 0..100 x 0..50 at (x, y) whose mouse features record every pointer event.
CImage* NewTracedSprite(const char* name, double x, double y) {
    CImage* e = NewBox(0, 0, 100, 50);
    e->SetName(name, 0);
    e->SetPosition(x, y);
    e->SetEnableSprite(true);
    e->runMode = 1;
    for (const char* event : {"onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver",
                              "onDragOut", "onMouseDown", "onMouseUp"})
        AddEvent(e, kTypeFeatureEventMouse, event);
    AddEvent(e, kTypeFeatureEventKeyboard, "onKeyDown", "record", 65);
    return e;
}

struct Scene {
    Held<FakeCanvas> canvas{new FakeCanvas()};
    CImage* a = nullptr;  // below
    CImage* b = nullptr;  // on top, overlapping a on x 50..100
    Scene() {
        canvas->runMode = 1;
        a = canvas->Put(NewTracedSprite("A", 0, 0));
        b = canvas->Put(NewTracedSprite("B", 50, 0));
        ElementInputHooks().RunFeatureActions = &RecordActions;
        Trace().clear();
    }
    ~Scene() { ResetElementInputHooks(); }
    void Press(int32_t x, int32_t y) { canvas->OnMouseButton(nullptr, x, y, 2, 0); }
    void Release(int32_t x, int32_t y) { canvas->OnMouseButton(nullptr, x, y, 1, 0); }
    void Move(int32_t x, int32_t y, uint32_t keys = 0) { canvas->OnMouseMove(nullptr, x, y, keys, 0); }
};

}  // namespace

TEST(ElementInput, RoutingTrace) {
    EnsureTypeRegistry();
    struct Case {
        const char* what;
        std::function<void(Scene&)> run;
        const char* trace;
    };
    const Case cases[] = {
        {"topmost first", [](Scene& s) { s.Press(75, 10); }, "B:onPress B:onMouseDown A:onPress A:onMouseDown"},
        {"only the hit element runs press events", [](Scene& s) { s.Press(10, 10); },
         "B:onMouseDown A:onPress A:onMouseDown"},
        {"right and bottom edges are outside", [](Scene& s) { s.Press(100, 10), s.Press(10, 50); },
         "B:onPress B:onMouseDown A:onMouseDown B:onMouseDown A:onMouseDown"},
        {"left and top edges are inside", [](Scene& s) { s.a->SetPosition(0, 0), s.Press(0, 0); },
         "B:onMouseDown A:onPress A:onMouseDown"},
        {"press, release outside, release outside again",
         [](Scene& s) {
             s.b->SetVisible(0);
             s.Press(10, 10);
             s.Release(300, 300);
             s.Release(300, 300);
         },
         "A:onPress A:onMouseDown A:onReleaseOutside A:onMouseUp A:onMouseUp"},
        {"press and release inside", [](Scene& s) { s.b->SetVisible(0), s.Press(10, 10), s.Release(20, 20); },
         "A:onPress A:onMouseDown A:onRelease A:onMouseUp"},
        {"one roll over for two moves, then out", [](Scene& s) { s.b->SetVisible(0), s.Move(10, 10), s.Move(20, 20), s.Move(300, 10); },
         "A:onRollOver A:onRollOut"},
        {"drag out and over with the button held",
         [](Scene& s) { s.b->SetVisible(0), s.Move(10, 10, 1), s.Move(300, 10, 1), s.Move(10, 10, 1); },
         "A:onDragOver A:onDragOut A:onDragOver"},
        {"a disabled child gets presses only",
         [](Scene& s) {
             s.b->SetVisible(0);
             s.a->enabled = 0;
             s.Move(10, 10);
             s.canvas->OnKeyDown(65, 0);
             s.canvas->OnDoubleClick(nullptr, 10, 10, 0);
             s.canvas->OnRightButton(nullptr, 10, 10, 2, 0);
             s.Press(10, 10);
         },
         "A:onPress A:onMouseDown"},
        {"keys reach keyboard features of their code", [](Scene& s) { s.canvas->OnKeyDown(65, 0), s.canvas->OnKeyDown(66, 0); },
         "B:onKeyDown A:onKeyDown"},
        {"frames_on: keys reach only the current item, even invisible",
         [](Scene& s) {
             s.canvas->SetProperty("frames_on", NewBooleanUnit(true), 0, nullptr);
             s.canvas->SetCurrentIndex(0);
             s.a->SetVisible(0);
             s.canvas->OnKeyDown(65, 0);
         },
         "A:onKeyDown"},
        {"no events in edit mode",
         [](Scene& s) {
             s.a->runMode = 0, s.b->runMode = 0;
             s.Press(75, 10), s.Move(75, 10), s.Release(75, 10), s.canvas->OnKeyDown(65, 0);
         },
         ""},
        {"an onPress that removes its element ends cleanly",
         [](Scene& s) {
             AddEvent(s.b, kTypeFeatureEventMouse, "onPress", "remove");
             s.Press(75, 10);
             s.Press(75, 10);
         },
         "B:onPress B:onPress B:onMouseDown A:onPress A:onMouseDown A:onPress A:onMouseDown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        c.run(scene);
        EXPECT_EQ(Trace(), c.trace);
    }
}

TEST(ElementInput, PointerPositionsAndAbsoluteChildren) {
    EnsureTypeRegistry();
    Scene s;
    // A parent at (200, 100) holds two children at its origin: the first with an absolute x.
    CImage* parent = s.canvas->Put(NewBox(0, 0, 400, 400));
    parent->SetPosition(200, 100);
    parent->runMode = 1;
    CImage* absolute = NewBox(0, 0, 10, 10);
    CImage* plain = NewBox(0, 0, 10, 10);
    parent->AddUnit(plain, -1, kItemParent);
    parent->AddUnit(absolute, -1, kItemParent);
    absolute->UnpackAbsoluteFlags(1);
    absolute->runMode = plain->runMode = 1;
    parent->SetOwners(s.canvas.get(), s.canvas.get(), nullptr, nullptr);
    s.Move(230, 140);
    EXPECT_EQ(parent->mouseX, 30);
    EXPECT_EQ(parent->mouseY, 40);
    EXPECT_EQ(absolute->mouseX, 230);   // the outer x
    EXPECT_EQ(plain->mouseX, 30);       // the next child: the local x again
    EXPECT_EQ(plain->mouseY, 40);
    s.Press(231, 141);
    EXPECT_EQ(absolute->mouseX, 230);   // presses do not move the pointer state
}

// A move sees the changes made since the one before: a sprite's bounds, which records hold objects,
// whether an element is a sprite with features.
TEST(ElementInput, MovesSeeChangesMadeBetweenThem) {
    EnsureTypeRegistry();
    Scene s;
    s.b->SetVisible(0);
    s.Move(150, 10);
    EXPECT_EQ(Trace(), "");
    // A grows to 0..200 through a new child: the same point is now inside it.
    CImage* wide = NewBox(0, 0, 200, 50);
    wide->runMode = 1;
    s.a->AddUnit(wide, -1, kItemParent);
    s.Move(150, 10);
    EXPECT_EQ(Trace(), "A:onRollOver");
    EXPECT_EQ(wide->mouseX, 150);
    // Hidden again, the child no longer counts: the same point is outside.
    wide->Hide(0);
    s.Move(150, 10);
    EXPECT_EQ(Trace(), "A:onRollOver A:onRollOut");

    // Objects put into saved records after the first move are offered the next one: an element, and
    // an array that was empty when the move before reached it.
    CImage* holder = s.canvas->Put(NewBox(0, 0, 10, 10));
    holder->SetPosition(300, 200);
    holder->runMode = 1;
    s.Move(310, 220);
    EXPECT_EQ(holder->mouseX, 10);
    CImage* inRecord = NewBox(0, 0, 10, 10);
    inRecord->runMode = 1;
    holder->SetPropertyUnit("extra", inRecord, kPropSaved | kPropSavedInRun, nullptr);
    CArray* list = new CArray(true);
    list->runMode = 1;
    holder->SetPropertyUnit("list", list, kPropSaved | kPropSavedInRun, nullptr);
    s.Move(312, 224);
    EXPECT_EQ(inRecord->mouseX, 12);
    EXPECT_EQ(inRecord->mouseY, 24);
    CImage* inList = NewBox(0, 0, 10, 10);
    inList->runMode = 1;
    list->AddUnit(inList, -1, 0);
    s.Move(305, 206);
    EXPECT_EQ(inRecord->mouseX, 5);
    EXPECT_EQ(inList->mouseX, 5);
    EXPECT_EQ(inList->mouseY, 6);

    // The holder, which had nothing to do on a move, becomes a sprite with a feature: the next move
    // rolls over it.
    holder->SetName("H", 0);
    holder->SetEnableSprite(true);
    AddEvent(holder, kTypeFeatureEventMouse, "onRollOver");
    Trace().clear();
    s.Move(305, 206);
    EXPECT_EQ(Trace(), "H:onRollOver");
}

// An element with many items hands a move at once only to the items whose bounds hold the point; the
// others have it before their mouseX is read, and items replaced, hidden or given features between
// moves are met as they are.
TEST(ElementInput, ManyItemsNoteEveryMove) {
    EnsureTypeRegistry();
    Scene s;
    s.a->SetVisible(false);
    s.b->SetVisible(false);
    CImage* row = s.canvas->Put(NewBox(0, 0, 10, 10));
    row->runMode = 1;
    std::vector<CImage*> items;
    for (int32_t i = 0; i < 20; ++i) {
        CImage* item = NewBox(0, 0, 10, 10);
        item->SetPosition(20 * i, 0);
        item->runMode = 1;
        row->AddUnit(item, -1, kItemParent);
        items.push_back(item);
    }
    s.Move(45, 5);
    for (int32_t i : {0, 2, 19})
        EXPECT_EQ(items[static_cast<size_t>(i)]->MouseX(), 45 - 20 * i) << i;
    // One item replaced, one hidden, one given a feature that traces its moves.
    row->RemoveUnit(items[5], nullptr);
    CImage* fresh = NewBox(0, 0, 10, 10);
    fresh->SetName("F", 0);
    fresh->runMode = 1;
    row->AddUnit(fresh, -1, kItemParent);
    items[6]->SetVisible(false);
    items[7]->SetName("G", 0);
    AddEvent(items[7], kTypeFeatureEventMouse, "onMouseMove");
    s.Move(300, 5);
    EXPECT_EQ(Trace(), "G:onMouseMove");
    EXPECT_EQ(fresh->MouseX(), 300);
    EXPECT_EQ(items[6]->MouseX(), 45 - 120);  // hidden: the move before is its last
    EXPECT_EQ(items[8]->MouseX(), 300 - 160);
    EXPECT_EQ(items[8]->MouseY(), 5);
}

TEST(ElementInput, DraggableSpritesStartAndEndDragsInAProject) {
    EnsureTypeRegistry();
    Scene s;
    s.b->SetVisible(0);
    s.a->EnsureDragFeature();
    s.canvas->selectableFlag = 1;
    // Without a project at the top of the chain, no drag starts.
    s.Press(10, 10);
    s.Release(10, 10);
    EXPECT_TRUE(s.canvas->drags.empty());
    // The hand cursor over a sprite with mouse features.
    s.Move(10, 10);
    ASSERT_FALSE(s.canvas->cursors.empty());
    EXPECT_EQ(s.canvas->cursors.back(), kCursorHand);
    // Inside a project: a press starts the drag and the release ends it.
    Held<CUnit> project(CreateObjectByName("Project", nullptr));
    ASSERT_TRUE(project->IsArray());
    static_cast<CArray*>(project.get())->AddUnit(s.canvas.get(), -1, kItemParent);
    s.Press(10, 10);
    s.Release(300, 300);
    ASSERT_EQ(s.canvas->drags.size(), 2u);
    EXPECT_EQ(s.canvas->drags[0], "begin A");
    EXPECT_EQ(s.canvas->drags[1], "end A");
    static_cast<CArray*>(project.get())->RemoveUnit(s.canvas.get(), nullptr);
}

TEST(ElementInput, EditClickSelectsTheTopmostHitChild) {
    EnsureTypeRegistry();
    Scene s;
    s.a->runMode = s.b->runMode = 0;
    s.canvas->OnEditClick(nullptr, 75, 10, 2, 0);
    EXPECT_TRUE(IsSelected(s.b));
    EXPECT_FALSE(IsSelected(s.a));
    s.canvas->OnEditClick(nullptr, 10, 10, 2, 0);
    EXPECT_TRUE(IsSelected(s.a));
    EXPECT_TRUE(Trace().empty());
    ClearSelection(false);
}
