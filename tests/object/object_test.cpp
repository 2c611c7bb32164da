// Objects: type chain and class names, initial state, parents, show and hide, selection.
#include "object/object.h"

#include "object/array.h"

#include <cstring>
#include <string>
#include <vector>

#include "object/object_hooks.h"
#include "object/property_flags.h"
#include "object/selection.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "values/value_units.h"

namespace {

// A class two levels below Object, with its own type id and class name.
struct Sprite : CObject {
    Sprite() {
        AddType(221);
        AddClassName("Array");
        AddType(250);
        AddType(224);
        AddClassName("Image");
        AddType(253);
        AddClassName("Sprite");
    }
};

struct Handled : CObject {
    int placed = 0;
    int removed = 0;
    int redraws = 0;
    void PlaceHandles() override { ++placed; }
    void RemoveHandles(CObject*) override { ++removed; }
    void RequestRedraw() override { ++redraws; }
};

template <class T>
T* Held(T* object) {
    AddReference(object);
    return object;
}

}  // namespace

TEST(ObjectIdentity, NewPlainObject) {
    CObject* object = Held(new CObject());
    EXPECT_TRUE(object->IsA(1));
    EXPECT_TRUE(object->IsA(220));
    EXPECT_FALSE(object->IsA(221));
    EXPECT_EQ(object->GetTypeId(), 220);
    EXPECT_STREQ(object->GetClassName(), "Object");
    EXPECT_TRUE(object->IsClassName("Object"));
    EXPECT_TRUE(object->IsObject());
    EXPECT_TRUE(object->IsVisible());
    EXPECT_EQ(object->enabled, 1);
    EXPECT_TRUE(object->GetDelayFlag());
    EXPECT_TRUE(object->GetStartPlayFlag());
    EXPECT_FALSE(object->GetStartShowFlag());
    EXPECT_FALSE(object->IsSelectable());
    EXPECT_TRUE(object->IsPlainData());
    EXPECT_STREQ(object->GetScriptBaseClass(), "Object");
    EXPECT_EQ(object->Flags().refCount, -1);
    ReleaseReference(object);
}

TEST(ObjectIdentity, TypeChainNeverHoldsAnIdTwice) {
    CObject* object = Held(new CObject());
    object->AddType(230);
    object->AddType(220);  // already there: not even the current id changes
    EXPECT_EQ(object->GetTypeId(), 230);
    EXPECT_EQ(object->TypeChainCount(), 3);
    object->AddClassName("Thing");
    object->AddClassName("Object");
    EXPECT_STREQ(object->GetClassName(), "Thing");
    EXPECT_EQ(object->ClassNames().Count(), 2);
    ReleaseReference(object);

    Sprite* sprite = Held(new Sprite());
    EXPECT_EQ(sprite->GetTypeId(), 253);
    EXPECT_STREQ(sprite->GetClassName(), "Sprite");
    for (int32_t id : {1, 220, 221, 250, 224, 253}) EXPECT_TRUE(sprite->IsA(id)) << id;
    EXPECT_FALSE(sprite->IsA(225));
    EXPECT_TRUE(sprite->IsClassName("Image"));
    EXPECT_FALSE(sprite->IsClassName("image"));
    sprite->AddType(224);  // the chain already holds 224: the sprite keeps reporting 253
    EXPECT_EQ(sprite->GetTypeId(), 253);
    ReleaseReference(sprite);
}

// An interned text is one lasting copy per text, whatever address asks for it: a text asked for
// again at the same address after it changed gets the copy of its new text.
TEST(ObjectIdentity, InternedTextsFollowTheTextNotItsAddress) {
    char buffer[16] = "label";
    const char* label = InternedText(buffer);
    EXPECT_STREQ(label, "label");
    EXPECT_NE(label, buffer);
    EXPECT_EQ(InternedText(buffer), label);
    EXPECT_EQ(InternedText(label), label);
    std::strcpy(buffer, "active");
    const char* active = InternedText(buffer);
    EXPECT_STREQ(active, "active");
    EXPECT_NE(active, label);
    std::string other = "active";
    EXPECT_EQ(InternedText(other.c_str()), active);
    std::strcpy(buffer, "label");
    EXPECT_EQ(InternedText(buffer), label);
}

TEST(ObjectIdentity, NamesAndFlags) {
    CObject* object = Held(new CObject());
    object->SetName("Ball", 0);
    EXPECT_STREQ(object->GetName(), "Ball");
    EXPECT_TRUE(object->NameEqualsNoCase("bALL"));
    object->SetFlag("locked", true);
    object->SetFlag("hidden", true);
    object->SetFlag("locked", true);
    EXPECT_TRUE(object->HasFlag("locked"));
    EXPECT_STREQ(object->Flags().AsText(nullptr), "locked,hidden");
    object->SetFlag("locked", false);
    EXPECT_FALSE(object->HasFlag("locked"));
    ReleaseReference(object);
}

// Objects given the same name one after another keep equal names, each its own: a name stored
// again is shown from its one lasting text, and a change to one object's name leaves the others'.
// Replaced characters, "Untitled" (which does not count as named) and the empty name repeat too.
TEST(ObjectIdentity, RepeatedNamesStayEachObjectsOwn) {
    struct Case {
        const char* given;
        const char* stored;
        bool named;
    };
    const Case cases[] = {
        {"When movie starts", "When movie starts", true},
        {"Untitled", "Untitled", false},
        {"a[1]@'x\"", "a(1)%`x`", true},
        {"", "", true},
    };
    for (const Case& c : cases) {
        CObject* objects[4];
        for (CObject*& o : objects) {
            o = Held(new CObject());
            o->SetName(c.given, 0);
        }
        for (CObject* o : objects) {
            EXPECT_STREQ(o->GetName(), c.stored) << c.given;
            EXPECT_EQ(o->namedFlag != 0, c.named) << c.given;
        }
        objects[1]->SetName("Other", 0);
        objects[2]->name.MakeUpper();
        objects[3]->name.Truncate(1);
        EXPECT_STREQ(objects[0]->GetName(), c.stored) << c.given;
        EXPECT_STREQ(objects[1]->GetName(), "Other") << c.given;
        EXPECT_EQ(std::string(objects[2]->GetName()).size(), std::strlen(c.stored)) << c.given;
        EXPECT_EQ(std::string(objects[3]->GetName()), std::string(c.stored).substr(0, 1)) << c.given;
        objects[1]->SetName(c.given, 0);
        EXPECT_STREQ(objects[1]->GetName(), c.stored) << c.given;
        for (CObject* o : objects) ReleaseReference(o);
    }
    // A plain name that repeats is held once, in no block of the objects' own.
    CObject* repeated[3];
    for (CObject*& o : repeated) {
        o = Held(new CObject());
        o->SetName("On every frame", 0);
    }
    EXPECT_EQ(repeated[1]->name.data, repeated[2]->name.data);
    EXPECT_EQ(repeated[2]->name.capacity, 0);
    for (CObject* o : repeated) ReleaseReference(o);
}

// SetName puts the name in an ordinary "name" property where the object has one and may hold its
// name there (a plain object or array, an instance of a script class); otherwise in the name field,
// whatever properties the object has.
TEST(ObjectIdentity, NameGoesToTheNamePropertyOnlyWhereItIsOrdinary) {
    struct Case {
        const char* what;
        CObject* object;
        bool declares;
        bool inProperty;
    };
    CObject* instance = new CObject();
    instance->AddType(230);
    instance->classInstance = 1;
    CObject* other = new CObject();
    other->AddType(230);
    // An array held by a typed property keeps its name in the field: "name" is no ordinary
    // property of it, though it has one.
    CObject* holder = Held(new CObject());
    CArray* typedHeld = new CArray(false);
    holder->SetPropertyUnit("list", typedHeld, kPropBackLink | kPropTyped | kPropSaved, nullptr);
    const Case cases[] = {
        {"plain object", new CObject(), true, true},
        {"plain object without the property", new CObject(), false, false},
        {"plain array", new CArray(false), true, true},
        {"array held by a typed property", typedHeld, true, false},
        {"script class instance", instance, true, true},
        {"other class", other, true, false},
    };
    for (const Case& c : cases) {
        Held(c.object);
        if (c.declares) c.object->DeclareText("name", "declared", 0);
        c.object->SetName("Given", 0);
        EXPECT_STREQ(c.object->GetName(), "Given") << c.what;
        EXPECT_STREQ(c.object->name.data, c.inProperty ? "" : "Given") << c.what;
        if (c.declares) {
            EXPECT_STREQ(c.object->GetTextProperty("name"), c.inProperty ? "Given" : "declared") << c.what;
        }
        ReleaseReference(c.object);
    }
    ReleaseReference(holder);
}

// The rarely used fields live in a side record: reading them, or clearing what is not there, makes
// none; the first write does, and copies take the file names and a script class's bases with them.
TEST(ObjectIdentity, RareFieldsLiveInASideRecordMadeOnFirstWrite) {
    CObject* object = Held(new CObject());
    EXPECT_FALSE(object->HasSide());
    EXPECT_STREQ(object->Side().loadFileName.data, "");
    EXPECT_EQ(object->GetInterfaceObject(), nullptr);
    EXPECT_EQ(object->FindLocalClass("Nothing", nullptr), nullptr);
    EXPECT_FALSE(object->HasFlag("locked"));
    object->SetFlag("locked", false);
    object->ClearCachedPointer();
    object->ClearLocalClasses();
    EXPECT_FALSE(object->HasSide());

    object->SetLoadFileName("/pictures/cat.png", 0);
    EXPECT_TRUE(object->HasSide());
    EXPECT_STREQ(object->Side().loadFileName.data, "/pictures/cat.png");
    object->classInstance = 1;
    object->EditSide().baseClassNames.Add("Object");
    CObject* copy = static_cast<CObject*>(object->Clone(kCloneFull));
    AddReference(copy);
    EXPECT_STREQ(copy->Side().loadFileName.data, "/pictures/cat.png");
    EXPECT_EQ(copy->Side().baseClassNames.Count(), 1);
    // A copy of an object without a side record has none either.
    CObject* plain = Held(new CObject());
    CObject* plainCopy = static_cast<CObject*>(plain->Clone(kCloneFull));
    AddReference(plainCopy);
    EXPECT_FALSE(plainCopy->HasSide());
    for (CObject* o : {object, copy, plain, plainCopy}) ReleaseReference(o);
}

TEST(ObjectParents, BackLinkedPropertiesMakeParents) {
    CObject* holder = Held(new CObject());
    CObject* child = Held(new CObject());
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_FALSE(child->HasParents());
    holder->SetPropertyUnit("child", child, kPropBackLink | kPropTyped | kPropSaved, nullptr);
    EXPECT_EQ(child->GetParent(), holder);
    EXPECT_EQ(child->GetHolderPropertyFlags(), kPropBackLink | kPropTyped | kPropSaved);
    EXPECT_EQ(child->refCount, 2);
    // Replacing the value removes the back-link.
    holder->SetPropertyUnit("child", GetNullUnit(), 0, nullptr);
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->refCount, 1);
    holder->SetPropertyUnit("child", child, 0, nullptr);
    ReleaseReference(child);
    // Destroying the holder releases the child and its back-link with it.
    ReleaseReference(holder);
}

TEST(ObjectShowHide, ShowAndHideWithChildrenAndLock) {
    Handled* parent = Held(new Handled());
    Handled* child = Held(new Handled());
    parent->SetPropertyUnit("part", child, kPropBackLink | kPropSaved, nullptr);
    parent->Hide(8);
    EXPECT_FALSE(parent->IsVisible());
    EXPECT_FALSE(child->IsVisible());
    EXPECT_EQ(parent->redraws, 1);
    parent->Show(0);
    EXPECT_TRUE(parent->IsVisible());
    EXPECT_FALSE(child->IsVisible());
    parent->Show(8);
    EXPECT_TRUE(child->IsVisible());
    // Showing what is shown redraws only when asked to redo the work.
    int redraws = parent->redraws;
    parent->Show(0);
    EXPECT_EQ(parent->redraws, redraws);
    parent->Show(0x20);
    EXPECT_EQ(parent->redraws, redraws + 1);
    // The hide lock holds against hide requests that respect it.
    child->hideLock = 1;
    child->Hide(0x1000);
    EXPECT_TRUE(child->IsVisible());
    child->Hide(0);
    EXPECT_FALSE(child->IsVisible());
    // Showing with the parents flag makes the holders visible again.
    parent->Hide(0);
    child->Show(0x10);
    EXPECT_TRUE(parent->IsVisible());
    ReleaseReference(child);
    ReleaseReference(parent);
}

TEST(ObjectShowHide, HidingDeselects) {
    CObject* container = Held(new CObject());
    Handled* item = Held(new Handled());
    AddToSelection(container, item, false);
    EXPECT_TRUE(IsSelected(item));
    EXPECT_EQ(item->placed, 1);
    item->Hide(0);
    EXPECT_FALSE(IsSelected(item));
    EXPECT_EQ(item->removed, 1);
    EXPECT_EQ(GetSelectionParent(), nullptr);
    ReleaseReference(item);
    ReleaseReference(container);
}

TEST(Selection, AddRemoveAndParents) {
    CObject* first = Held(new CObject());
    CObject* second = Held(new CObject());
    CObject* a = Held(new CObject());
    CObject* b = Held(new CObject());
    CObject* c = Held(new CObject());
    AddToSelection(first, a, true);
    AddToSelection(first, b, true);
    EXPECT_EQ(SelectionCount(), 2);
    EXPECT_TRUE(IsSelectionParent(first));
    EXPECT_EQ(GetLastClicked(), b);
    // Selecting an item again moves it to the end.
    AddToSelection(first, a, false);
    EXPECT_EQ(SelectedAt(1), a);
    EXPECT_EQ(SelectionCount(), 2);
    // An item of another container clears the selection first.
    AddToSelection(second, c, false);
    EXPECT_EQ(SelectionCount(), 1);
    EXPECT_TRUE(IsSelectionParent(second));
    EXPECT_FALSE(IsSelected(a));
    // Removing what is not selected changes nothing.
    RemoveFromSelection(a, true);
    EXPECT_EQ(SelectionCount(), 1);
    ClearSelectionIfParent(first);
    EXPECT_EQ(SelectionCount(), 1);
    ClearSelectionIfParent(second);
    EXPECT_EQ(SelectionCount(), 0);
    EXPECT_EQ(GetSelectionParent(), nullptr);
    EXPECT_EQ(GetLastClicked(), nullptr);
    for (CObject* object : {first, second, a, b, c}) ReleaseReference(object);
}

TEST(Selection, DestroyedObjectsLeaveTheSelection) {
    CObject* container = Held(new CObject());
    CObject* item = Held(new CObject());
    CObject* other = Held(new CObject());
    AddToSelection(container, item, false);
    AddToSelection(container, other, false);
    ReleaseReference(item);
    EXPECT_EQ(SelectionCount(), 1);
    EXPECT_EQ(SelectedAt(0), other);
    // A destroyed selection parent takes the selection with it.
    ReleaseReference(container);
    EXPECT_EQ(SelectionCount(), 0);
    EXPECT_EQ(GetSelectionParent(), nullptr);
    ReleaseReference(other);
}

TEST(Selection, WindowUpdatesAreQueued) {
    static std::vector<uint32_t> updates;
    updates.clear();
    auto saved = ObjectHooks().UpdateWindowsOfTree;
    ObjectHooks().UpdateWindowsOfTree = [](CObject*, uint32_t flags) { updates.push_back(flags); };
    CObject* container = Held(new CObject());
    CObject* item = Held(new CObject());
    AddToSelection(container, item, true);
    RemoveFromSelection(item, true);
    AddToSelection(container, item, false);
    ClearSelection(true);
    EXPECT_EQ(updates, (std::vector<uint32_t>{1, 33, 1}));
    ObjectHooks().UpdateWindowsOfTree = saved;
    ReleaseReference(item);
    ReleaseReference(container);
}

TEST(ObjectShowHide, ContainersPassToTheirItems) {
    auto* array = Held(new CArray(true));
    CObject* first = new CObject();
    CObject* second = new CObject();
    array->AddUnit(first, -1, kItemParent);
    array->AddUnit(second, -1, kItemParent);
    array->Hide(8);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_FALSE(second->IsVisible());
    // With frames on, only the current frame is shown.
    CUnit* on = NewBooleanUnit(true);
    array->SetPropertyUnit("frames_on", on, 0, nullptr);
    array->currentIndex = 1;
    array->Show(8);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_TRUE(second->IsVisible());
    ReleaseReference(array);
}

TEST(Selection, SelectedDescendant) {
    auto* root = Held(new CArray(true));
    auto* group = new CArray(true);
    CObject* leaf = new CObject();
    root->AddUnit(group, -1, kItemParent);
    group->AddUnit(leaf, -1, kItemParent);
    EXPECT_EQ(GetSelectedDescendant(root), nullptr);
    AddToSelection(group, leaf, false);
    EXPECT_EQ(GetSelectedDescendant(root), leaf);
    EXPECT_EQ(GetSelectedDescendant(group), leaf);
    EXPECT_EQ(GetSelectedDescendant(leaf), nullptr);
    ClearSelection(false);
    ReleaseReference(root);
}
