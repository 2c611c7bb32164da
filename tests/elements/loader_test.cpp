// The Loader element and the EventDispatcher class: real classes of the element chain.
#include <gtest/gtest.h>

#include "elements/image.h"
#include "elements/loader.h"
#include "object/property_flags.h"
#include "object/type_ids.h"
#include "script/script_test_support.h"
#include "values/runtime/loaders.h"

using namespace script_test;

// A script drives one Loader, then a second is made by name and checked from C++ through its type
// ids, its dynamic type and its clone. The load, unload and close calls all yield null and leave
// an ordinary element behind, whose x starts at 0 and can be assigned.
TEST(Loader, AnElementThatLoadsNothing) {
    ScriptRunner runner;
    RunSteps(runner, {
        {"var l = new Loader()", "", ""},
        {"l.content", "null", ""},
        {"l.contentLoaderInfo", "null", ""},
        {"l.load(\"a.swf\")", "null", ""},
        {"l.loadBytes(1, 2)", "null", ""},
        {"l.unload()", "null", ""},
        {"l.close()", "null", ""},
        {"l.isImage()", "true", ""},
        {"l.x", "0", ""},
        {"l.x = 12", "12", ""},
        {"l.x", "12", ""},
        {"var m = new Loader(1)", "", ""},
    });
    CUnit* loader = CreateObjectByName("Loader", nullptr);
    AddReference(loader);
    CLoader* element = dynamic_cast<CLoader*>(loader);
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->IsElementKind());
    EXPECT_TRUE(element->IsA(kTypeImage));
    EXPECT_TRUE(element->IsA(kTypeEventDispatcher));
    // A position other than the default 0 shows that the clone takes over state and is not just a
    // new Loader.
    element->SetX(7);
    CUnit* copy = loader->Clone(58);
    AddReference(copy);
    ASSERT_EQ(copy->GetTypeId(), kTypeLoader);
    CLoader* copied = dynamic_cast<CLoader*>(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetX(), 7);
    int32_t content = copied->FindProperty("content");
    ASSERT_GE(content, 0);
    // Masking first means that both save flags must be present on the clone's content row, while
    // other flags may differ.
    EXPECT_EQ(copied->PropertyFlags(content) & (kPropSaved | kPropSavedInRun), kPropSaved | kPropSavedInRun);
    ReleaseReference(copy);
    ReleaseReference(loader);
}

// The dispatcher also acts as an array: push(3) on an empty one returns the new length, 1. It is
// not an element kind, yet a Sprite casts to it, so the class sits below the elements in the
// chain.
TEST(EventDispatcher, ARealClassBelowEveryElement) {
    ScriptRunner runner;
    RunSteps(runner, {
        {"var d = new EventDispatcher(1)", "", ""},
        {"d.hasEventListener(\"ping\")", "false", ""},
        {"d.push(3)", "1", ""},
        {"d.length", "1", ""},
    });
    CUnit* made = CreateObjectByName("EventDispatcher", nullptr);
    AddReference(made);
    CEventDispatcher* dispatcher = dynamic_cast<CEventDispatcher*>(made);
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_FALSE(dispatcher->IsElementKind());
    EXPECT_STREQ(dispatcher->GetClassName(), "EventDispatcher");
    CUnit* copy = made->Clone(58);
    AddReference(copy);
    EXPECT_NE(dynamic_cast<CEventDispatcher*>(copy), nullptr);
    ReleaseReference(copy);
    ReleaseReference(made);
    CUnit* sprite = CreateObjectByName("Sprite", nullptr);
    AddReference(sprite);
    EXPECT_NE(dynamic_cast<CEventDispatcher*>(sprite), nullptr);
    ReleaseReference(sprite);
}
