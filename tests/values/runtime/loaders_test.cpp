// MovieClipLoader (values/runtime/loaders.cpp); the Loader element is tested with the elements.
#include "values/runtime/loaders.h"

#include "script/script_test_support.h"

using namespace script_test;

namespace {

// The steps share one loader and run in order. It keeps a single listener: adding b replaces a,
// and removing a empties the field although b was the one held. getProgress writes 100 and 100
// into the object it is given before loadClip has been called, and a number is refused as a
// listener.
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

}  // namespace
