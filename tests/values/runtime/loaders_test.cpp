// Loader and MovieClipLoader (values/runtime/loaders.cpp).
#include "values/runtime/loaders.h"

#include "object/property_flags.h"
#include "script/script_test_support.h"

using namespace script_test;

namespace {

TEST(MovieClipLoader, KeepsOneListenerAndWritesFixedProgress) {
    ScriptRunner runner;
    RunSteps(runner, {
        {"var m = new MovieClipLoader()", "", ""},
        {"m.checkPolicyFile", "false", ""},
        {"m.listener", "null", ""},
        {"var a = new Object()", "", ""},
        {"var b = new Object()", "", ""},
        {"m.addListener(a)", "null", ""},
        {"m.addListener(b)", "null", ""},
        {"m.listener == b", "true", ""},
        {"m.removeListener(a)", "null", ""},
        {"m.listener", "null", ""},
        {"m.getProgress(a)", "null", ""},
        {"a.bytesLoaded + \" \" + a.bytesTotal", "100 100", ""},
        {"m.loadClip(\"movie.swf\", a)", "null", ""},
        {"m.unloadClip(a)", "null", ""},
        {"m.addListener(5)", "null", "Argument 0 of type Number cannot be converted into an object"},
        {"var n = new MovieClipLoader(1, 2)", "", ""},
    });
}

// The Loader answers as an Image through its class chain but is not an element yet: it sits on the
// container until the element base reaches the runtime classes. Its element answers are checked apart
// from its class chain, so the change to a real element shows here.
TEST(Loader, ADisplayClassThatLoadsNothing) {
    ScriptRunner runner;
    RunSteps(runner, {
        {"var l = new Loader()", "", ""},
        {"l.content", "null", ""},
        {"l.contentLoaderInfo", "null", ""},
        {"l.load(\"a.swf\")", "null", ""},
        {"l.loadBytes(1, 2)", "null", ""},
        {"l.unload()", "null", ""},
        {"l.close()", "null", ""},
        {"l.isType(\"Image\")", "true", ""},
        {"l.isImage()", "true", ""},
    });
    CUnit* loader = CreateObjectByName("Loader", nullptr);
    AddReference(loader);
    auto* object = static_cast<CObject*>(loader);
    EXPECT_FALSE(object->IsElementKind());
    int32_t content = object->FindProperty("content");
    ASSERT_GE(content, 0);
    // Saved with the element, in run mode too.
    EXPECT_EQ(object->PropertyFlags(content) & (kPropSaved | kPropSavedInRun), kPropSaved | kPropSavedInRun);
    CUnit* copy = loader->Clone(58);
    AddReference(copy);
    EXPECT_EQ(copy->GetTypeId(), kTypeLoader);
    EXPECT_GE(static_cast<CObject*>(copy)->FindProperty("content"), 0);
    ReleaseReference(copy);
    ReleaseReference(loader);
}

}  // namespace
