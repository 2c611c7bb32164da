// Scripts that leave objects holding each other: the cycle collector frees what no holder outside
// reaches after the run, and what a holder reaches keeps working in later runs.
#include <gtest/gtest.h>

#include <string>

#include "object/cycle_collector.h"
#include "object/deferred_release.h"
#include "object/object.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/interpreter.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "support/error_sink.h"
#include "values/value_units.h"

namespace {

void InitOnce() {
    static bool done = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        InitScriptKeywordTables();
        InitScriptRuntime();
        return true;
    }();
    (void)done;
}

// Runs text on root and returns the errors reported.
std::string RunText(CObject* root, const char* text) {
    ErrorSink sink;
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(text);
    {
        CScriptContext ctx;
        RunScript(script, root, root, 0, &ctx);
    }
    ReleaseDeferred();
    ReleaseReference(script);
    ReleaseDeferred();
    std::string errors;
    for (const std::string& text : sink.Texts()) errors += text;
    return errors;
}

struct Root {
    CObject* object;
    Root() {
        InitOnce();
        CollectCycles();
        object = new CObject(0);
        AddReference(object);
        object->SetName("root", 0);
    }
    ~Root() {
        ReleaseReference(object);
        ReleaseDeferred();
        CollectCycles();
    }
};

TEST(ScriptCycles, CyclesNobodyHoldsGoAfterTheRun) {
    struct Case {
        const char* script;
        int freed;
    } cases[] = {
        {"var o = {}; o.self = o; o = null;", 1},
        {"var a = [true]; a.x = a; a = null;", 1},
        {"var p = {}; var k = []; var c = {}; p.kids = k; c.parent = p; k.push(c); p = null; k = null; c = null;", 3},
        {"class Node { var next; var name; function Node(n) { name = n; } }\n"
         "var n = new Node('a'); var m = new Node('b'); n.next = m; m.next = n; n = null; m = null;",
         2},
        // Through a function held in a property: the function goes with its object.
        {"var o = {}; o.self = o; o.f = function() { return this; }; o = null;", 1},
        // No cycle: counting alone frees it, nothing is left for the collector.
        {"var a = {}; var b = a; b = null; a = null;", 0},
    };
    for (const Case& c : cases) {
        Root root;
        EXPECT_EQ(RunText(root.object, c.script), "") << c.script;
        EXPECT_EQ(CollectCycles(), c.freed) << c.script;
    }
}

TEST(ScriptCycles, ACycleAHolderReachesStaysAndKeepsWorking) {
    Root root;
    EXPECT_EQ(RunText(root.object, "var keep = {}; keep.self = keep; keep.n = 42; keep.list = [keep];\n"
                               "keep.f = function() { return this.n; };\n"
                               "this.held = keep; keep = null;"),
              "");
    EXPECT_EQ(CollectCycles(), 0);
    EXPECT_EQ(RunText(root.object, "this.result = this.held.self.self.list[0].f() + 1;"), "");
    EXPECT_EQ(root.object->GetNumberProperty("result"), 43);
    // The function kept outside the object outlives it and still runs.
    EXPECT_EQ(RunText(root.object, "this.g = this.held.f; this.held = null;"), "");
    EXPECT_EQ(CollectCycles(), 2);
    EXPECT_EQ(RunText(root.object, "this.h = this.g;"), "");
}

TEST(ScriptCycles, ABigGraphMadeByAScriptGoesWhole) {
    Root root;
    EXPECT_EQ(RunText(root.object, "var first = {}; var cur = first;\n"
                               "for (var i = 0; i < 3000; i++) {\n"
                               "  var n = {}; n.prev = cur; cur.next = n; n.list = [cur, first]; cur = n;\n"
                               "}\n"
                               "cur.next = first; this.middle = first.next.next;\n"
                               "first = null; cur = null; n = null;"),
              "");
    EXPECT_EQ(CollectCycles(), 0);
    EXPECT_EQ(RunText(root.object, "this.ok = this.middle.next.prev == this.middle; this.middle = null;"), "");
    EXPECT_TRUE(root.object->GetBooleanProperty("ok"));
    EXPECT_EQ(CollectCycles(), 3001 + 3000);
}

}  // namespace
