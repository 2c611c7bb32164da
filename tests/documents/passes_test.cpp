/*
 * Tests the passes that run over a tree of elements: drawing, updating, preparing and ending a
 * run, restarting, interpolating and listing. Test elements write a line to one shared log as a
 * pass reaches them, and the tests compare the joined log with the exact order expected. A run is
 * opened with PrepareRun and closed with EndRun; in between, an element's variable name is a
 * property of its parent that refers to the element. The last test follows that bookkeeping while
 * a tree is being destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object_file.h"
#include "documents_support.h"
#include "object/child_passes.h"
#include "object/passes.h"
#include "object/property_flags.h"
#include "object/type_tests.h"
#include "support/error_sink.h"
#include "values/value_units.h"

namespace {

// A static inside the function is built at first use and then shared by the elements and tests, so
// a destructor can still write to it while a tree is torn down.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// An element that records its passes and answers the element tests the passes ask.
class TestElement : public CArray {
public:
    std::string variable;
    bool runtimeClone = false;
    explicit TestElement(const char* text) : CArray(true) { SetName(text, 0); }
    // Reports the class as "Sprite" with the sprite capabilities, so class searches such as
    // GetObjectList find these elements under that name. The static record is shared by the
    // instances and outlives the returned reference.
    const CUnitClass& Class() const override {
        static const CUnitClass kClass{224, "Sprite", nullptr, nullptr, nullptr, nullptr, 0, -1,
                                       kCapObject | kCapArray | kCapImage | kCapSprite | kCapDataValue |
                                           kCapDuplicable,
                                       kDefaultDisplayColor, nullptr, nullptr};
        return kClass;
    }
    // The entry is written before the base class draws the children, so a parent stands before its
    // items in the log. Flag 2 marks the shadow pass, which reaches the same element a second
    // time.
    bool Draw(CDrawArgs* args, uint32_t flags) override {
        Log().push_back(std::string(GetName()) + (flags & 2 ? ":shadow" : ""));
        CArray::Draw(args, flags);
        return true;
    }
    void Update(uint32_t flags) override {
        Log().push_back(std::string("update ") + GetName());
        CArray::Update(flags);
    }
    // The pointer is into the element's own string and holds until variable is changed. An empty
    // text stands for no variable.
    const char* GetVariableName() override { return variable.c_str(); }
    bool PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) override {
        return PrepareElementRun(this, flags, target, ctx);
    }
    bool IsRuntimeClone() const override { return runtimeClone; }
};

// With a parent, the new element belongs to it and goes when it is destroyed; with null, the
// caller has to destroy it.
TestElement* Element(CArray* parent, const char* name) {
    TestElement* e = new TestElement(name);
    if (parent != nullptr) AddItem(parent, e);
    return e;
}

// Empties the log as it reads it, so a result covers just what happened since the last call.
std::string Joined() {
    std::string out;
    for (const std::string& s : Log()) out += (out.empty() ? "" : ",") + s;
    Log().clear();
    return out;
}

// The log is static, so entries left by an earlier test, such as those of a final DestroyUnit, are
// cleared first.
struct PassesTest : ::testing::Test {
    void SetUp() override {
        EnsureDocumentsSetup();
        Log().clear();
    }
};

std::string Names(CArray* list) {
    std::string out;
    for (int32_t i = 0; i < list->Count(); ++i) out += (i ? "," : "") + std::string(list->ItemAt(i)->GetName());
    return out;
}

}  // namespace

TEST_F(PassesTest, ShadowsLieBetweenTheItemsBeforeAndTheShadowedItem) {
    CArray* layer = NewArrayOf("Array");
    for (const char* name : {"a", "b", "c", "d", "e"}) Element(layer, name);
    CObject* shadowed = static_cast<CObject*>(layer->ItemAt(2));
    shadowed->DeclareBoolean("shadow_on", true, 0);
    // The hidden item "e" leaves no entry. The result reads "a,b,c:shadow,c,d": the shadow of "c"
    // is drawn after "a" and "b", so it falls on them, and before "c" itself.
    static_cast<CObject*>(layer->ItemAt(4))->visible = 0;
    CDrawArgs args;
    EXPECT_TRUE(layer->Draw(&args, 0));
    EXPECT_EQ(Joined(), "a,b,c:shadow,c,d");
    // Frame lists draw their current frame only.
    SetBoolean(layer, "frames_on", true);
    // The index counts from 0, so 1 is "b".
    layer->currentIndex = 1;
    layer->Draw(&args, 0);
    EXPECT_EQ(Joined(), "b");
    // Updates with flag 8 reach the current frame of a frame list; without 8, no child.
    layer->Update(kUpdateChildren);
    // The layer is a plain Array and writes no entry of its own, so the log shows the child alone.
    EXPECT_EQ(Joined(), "update b");
    layer->Update(kUpdateChange);
    EXPECT_EQ(Joined(), "");
    DestroyUnit(layer);
}

TEST_F(PassesTest, RunVariablesAreDeclaredForTheRunOnly) {
    CArray* project = NewArrayOf("Project");
    TestElement* sprite = Element(project, "holder");
    TestElement* first = Element(sprite, "first");
    TestElement* second = Element(sprite, "second");
    // The two siblings share the holder in which their variables are declared, so the same name
    // collides there.
    first->variable = "hero";
    second->variable = "hero";
    ErrorSink sink;
    EXPECT_FALSE(project->PrepareRun(kPrepareChildren, kRunTargetEditor, nullptr));
    EXPECT_EQ(sink.Last().find("Variable name 'hero' is already declared and cannot be used for element 'second'"),
              0u)
        << sink.Last();
    // The refused run is ended too: "first" had taken "hero" before "second" failed, and the name
    // has to be free for the next run.
    project->EndRun();
    second->variable = "villain";
    sink.Clear();
    // A second run declares the names again; a save in between does not store them.
    ASSERT_TRUE(project->PrepareRun(kPrepareChildren, kRunTargetEditor, nullptr)) << sink.Last();
    EXPECT_EQ(sprite->PropertyValue(sprite->FindProperty("villain")), second);
    EXPECT_EQ(first->runMode, 1);
    // Saved while the run is open, when the holder has "hero" and "villain" as properties. Neither
    // may appear among the strings of the file.
    std::string bytes = SaveToBytes(project, "/tmp/run.project");
    ParsedObjectFile parsed;
    ASSERT_TRUE(ParseObjectFile(bytes, parsed));
    for (const std::string& s : parsed.strings) EXPECT_TRUE(s != "hero" && s != "villain") << s;
    project->EndRun();
    // Ending a run empties the variable's value; the test does not ask for the property itself to
    // be gone.
    EXPECT_TRUE(sprite->PropertyValue(sprite->FindProperty("hero"))->IsNullOrUndefined());
    ASSERT_TRUE(project->PrepareRun(kPrepareChildren, kRunTargetEditor, nullptr)) << sink.Last();
    project->EndRun();
    // Without flag 2 only the object itself is prepared.
    CArray* lone = NewArrayOf("Array");
    TestElement* inner = Element(lone, "inner");
    lone->PrepareRun(0, kRunTargetPlayer, nullptr);
    EXPECT_EQ(lone->runMode, 1);
    EXPECT_EQ(inner->runMode, 0);
    // The leave-run flag prepares the tree without staying in the run: runMode goes from the 1 of
    // the call above back to 0.
    lone->PrepareRun(kPrepareChildren | kPrepareLeaveRun, kRunTargetEditor, nullptr);
    EXPECT_EQ(lone->runMode, 0);
    DestroyUnit(lone);
    DestroyUnit(project);
}

TEST_F(PassesTest, RestartRemovesRunTimeClones) {
    CArray* sprite = Element(nullptr, "s");
    Element(sprite, "kept");
    // The flag is what RestartRun asks about through IsRuntimeClone; "kept" answers false and
    // stays.
    Element(sprite, "clone")->runtimeClone = true;
    sprite->RestartRun();
    EXPECT_EQ(Names(sprite), "kept");
    DestroyUnit(sprite);
}

TEST_F(PassesTest, InterpolationPairsItemsByTag) {
    // Builds a state of two items: a is the value of the first item and of the list's own "alpha",
    // b that of the second, and the tags identify the items across states.
    auto state = [](double a, double b, int32_t tagA, int32_t tagB) {
        CArray* s = NewArrayOf("Array");
        CObject* x = NewObjectOf("Object");
        SetNumber(x, "v", a);
        CObject* y = NewObjectOf("Object");
        SetNumber(y, "v", b);
        s->AddUnit(x, tagA, kItemParent);
        s->AddUnit(y, tagB, kItemParent);
        SetNumber(s, "alpha", a);
        return s;
    };
    CArray* from = state(0, 0, 1, 2);
    CArray* to = state(10, 20, 1, 3);
    CArray* now = state(5, 5, 1, 2);
    // A quarter of the way from 0 to 10 gives 2.5 for the item with tag 1 and for "alpha"; their
    // old value 5 plays no part. Tag 2 has no partner in the second state, whose other tag is 3,
    // so that item keeps its 5 and is not mixed with the 20 at the same position.
    now->Interpolate(from, to, 0.25, 0);
    EXPECT_DOUBLE_EQ(static_cast<CObject*>(now->ItemAt(0))->GetNumberProperty("v"), 2.5);
    EXPECT_DOUBLE_EQ(static_cast<CObject*>(now->ItemAt(1))->GetNumberProperty("v"), 5);  // tag 2 only in one state
    EXPECT_DOUBLE_EQ(now->GetNumberProperty("alpha"), 2.5);
    for (CObject* o : {from, to, now}) DestroyUnit(o);
}

TEST_F(PassesTest, TypeTestsAndObjectLists) {
    CObject* movie = NewObjectOf("Movie");
    EXPECT_TRUE(movie->IsType("movie", nullptr));  // special names ignore case
    CObject* bitmap = NewObjectOf("Bitmap");
    EXPECT_FALSE(bitmap->IsType("bitmap", nullptr));  // class names do not
    EXPECT_TRUE(bitmap->IsType("Bitmap", nullptr));
    DestroyUnit(movie);
    DestroyUnit(bitmap);

    CArray* root = NewArrayOf("Array");
    AddReference(root);  // the sprite list below holds it too
    root->SetName("root", 0);
    CArray* outer = Element(root, "outer");
    Element(outer, "inner");
    CArray* box = NewArrayOf("Array");
    box->SetName("box", 0);
    AddItem(root, box);
    Element(box, "boxed");
    // The first search stays with direct items, so it finds only "outer". The second also goes
    // down, and finds "boxed" through the box although the box is no sprite. The third lists the
    // box as well, because it leads to a match.
    CArray* direct = GetObjectList(root, "Sprite", false, false, false, nullptr);
    EXPECT_EQ(Names(direct), "outer");
    CArray* nested = GetObjectList(root, "Sprite", false, true, false, nullptr);
    EXPECT_EQ(Names(nested), "outer,inner,boxed");
    CArray* branches = GetObjectList(root, "Sprite", false, true, true, nullptr);
    EXPECT_EQ(Names(branches), "outer,inner,box,boxed");
    // Starts from the innermost item, yet the list begins at the root: the search climbs to the
    // top first. The root is listed though it is an Array, while the box between is left out.
    CArray* sprites = GetSpriteList(static_cast<CObject*>(box->ItemAt(0)), true);
    EXPECT_EQ(Names(sprites), "root,outer,inner,boxed");

    ErrorSink sink;
    EXPECT_EQ(root->FindUniqueElement("BOXED", "element", "Sprite", nullptr), box->ItemAt(0));
    // Differs from "boxed" only in case, and the search ignores case, so the name is no longer
    // unique and the answer is null with a report.
    Element(box, "Boxed");
    EXPECT_EQ(root->FindUniqueElement("boxed", "element", "Sprite", nullptr), nullptr);
    EXPECT_EQ(sink.Last(), "More than one element (\"boxed\")");
    EXPECT_EQ(root->FindUniqueElement("nobody", "element", "Sprite", nullptr), nullptr);
    EXPECT_EQ(sink.Last(), "Cannot find element (\"nobody\")");
    // The lists go before the root. Their items survive because the tree still holds them, and the
    // root itself because of the reference taken at the start.
    for (CObject* o : {static_cast<CObject*>(direct), static_cast<CObject*>(nested),
                       static_cast<CObject*>(branches), static_cast<CObject*>(sprites)})
        DestroyUnit(o);
    ReleaseReference(root);
}

TEST_F(PassesTest, RestartRestoresFlaggedProperties) {
    CObject* element = NewObjectOf("Object");
    element->DeclareNumber("x", 1, kPropStartState);
    element->DeclareNumber("speed", 2, 0);
    // The copy is taken before the values change, so it keeps x at 1 and speed at 2 as the state
    // to return to.
    CUnit* copy = element->Clone(kCloneFull);
    ASSERT_TRUE(copy != nullptr && copy->IsObject());
    CObject* start = static_cast<CObject*>(copy);
    SetNumber(element, "x", 50);
    SetNumber(element, "speed", 60);
    // Only x carries the start-state flag: it goes from 50 back to 1, while speed stays at 60.
    RestoreFlaggedProperties(element, start);
    EXPECT_DOUBLE_EQ(element->GetNumberProperty("x"), 1);
    EXPECT_DOUBLE_EQ(element->GetNumberProperty("speed"), 60);
    EXPECT_NE(element->PropertyValue(0), start->PropertyValue(0));  // a copy, not the same unit
    DestroyUnit(start);
    DestroyUnit(element);
}

namespace {

// An element that records each time its run ends, and its destruction.
class EndingElement : public TestElement {
public:
    explicit EndingElement(const char* text) : TestElement(text) {}
    // This body runs before the base class lets go of the items, so "gone" for a parent comes
    // before whatever its children log as they are released.
    ~EndingElement() override { Log().push_back(std::string("gone ") + GetName()); }
    // Logged before the base class passes the end on to the children, so the entries run from the
    // top down.
    void EndRun() override {
        Log().push_back(std::string("end ") + GetName());
        TestElement::EndRun();
    }
};

// Returns the child it made, so that calls can be nested to build a chain.
EndingElement* EndingChild(CArray* parent, const char* name, const char* variable) {
    EndingElement* e = new EndingElement(name);
    e->variable = variable;
    if (parent != nullptr) AddItem(parent, e);
    return e;
}

// Covers both ways a variable can be absent: no such property, or one whose value a finished run
// has emptied.
bool HoldsObject(CObject* holder, const char* variable) {
    int32_t index = holder->FindProperty(variable);
    return index >= 0 && holder->PropertyValue(index)->IsObject();
}

}  // namespace

// A dying nest ends the run of every level below it, down through a level that outlives it: the
// variables that level holds are emptied, and it may declare them again in a later run.
TEST_F(PassesTest, DestroyingANestEndsTheRunOfEveryLevelBelow) {
    EndingElement* a = EndingChild(nullptr, "a", "");
    // A variable is declared in the level above: "vb" in a, "vc" in b and "vd" in c. The top
    // element has an empty name and declares nothing.
    EndingElement* b = EndingChild(a, "b", "vb");
    EndingElement* c = EndingChild(b, "c", "vc");
    EndingElement* d = EndingChild(c, "d", "vd");
    ErrorSink sink;
    ASSERT_TRUE(a->PrepareRun(kPrepareChildren, kRunTargetEditor, nullptr)) << sink.Last();
    EXPECT_EQ(a->PropertyValue(a->FindProperty("vb")), b);
    EXPECT_EQ(c->PropertyValue(c->FindProperty("vd")), d);
    // Keeps c, and with it d, alive when b is destroyed.
    AddReference(c);
    Log().clear();
    DestroyUnit(a);
    // The first four entries are the end of the run passed down from a. Then a goes and releases
    // b, which ends its own levels again before it goes. The extra reference stops the destruction
    // at c, so neither c nor d is "gone".
    EXPECT_EQ(Joined(), "end a,end b,end c,end d,gone a,end b,end c,end d,gone b");
    EXPECT_FALSE(HoldsObject(c, "vd"));
    ASSERT_TRUE(c->PrepareRun(kPrepareChildren, kRunTargetEditor, nullptr)) << sink.Last();
    EXPECT_EQ(c->PropertyValue(c->FindProperty("vd")), d);
    ReleaseReference(c);
    // Dropping the last reference ends c and d, destroys c, and then d ends once more as it is
    // released.
    EXPECT_EQ(Joined(), "end c,end d,gone c,end d,gone d");
    EXPECT_TRUE(sink.Empty()) << sink.Last();

    // Without a declared variable a dying nest ends each level once, as it goes.
    EndingElement* top = EndingChild(nullptr, "top", "");
    // The inner call runs first and hangs "mid" under "top"; the outer one then hangs "low" under
    // "mid".
    EndingChild(EndingChild(top, "mid", ""), "low", "");
    Log().clear();
    DestroyUnit(top);
    EXPECT_EQ(Joined(), "end top,gone top,end mid,gone mid,end low,gone low");
}
