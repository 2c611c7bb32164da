// The Object and Array methods reached from script expressions, as pages and add-ons call them.

#include "method_test_support.h"
#include "object/property_flags.h"
#include "script/expression_entry.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"

namespace {

class ScriptCalls : public MethodTest {
protected:
    void SetUp() override {
        MethodTest::SetUp();
        // The static's initializer runs at the first SetUp only, so the keyword tables and the
        // runtime are set up once per process, however many tests use the fixture.
        static bool done = [] {
            InitScriptKeywordTables();
            InitScriptRuntime();
            return true;
        }();
        (void)done;
    }
    static std::string Eval(CObject* object, const char* text) {
        CUnit* result = EvaluateExpressionText(object, text, object, 0);
        std::string out = result != nullptr ? result->AsText(nullptr) : "<none>";
        // The text is already copied into out, so the returned string does not depend on the
        // result unit once deferred releases run.
        ReleaseDeferred();
        return out;
    }
};

TEST_F(ScriptCalls, ArrayAndObjectMethodsFromExpressions) {
    Held<CObject> page(Named("page"));
    Held<CArray> list = MakeArray({N(2), N(10), N(1)});
    page->SetPropertyUnit("list", list.get(), kPropBackLink, nullptr);
    EXPECT_EQ(Eval(page.get(), "list.slice(-2).join(\"-\")"), "10-1");
    EXPECT_EQ(Eval(page.get(), "list.push(7)"), "4");
    // NUMERIC matters here: compared as text, descending order would put 7 before 10. Compared as
    // numbers, 2,10,1,7 becomes 10,7,2,1, which leaves 7 at the zero-based index 1 checked below.
    Eval(page.get(), "list.sort(Array.NUMERIC | Array.DESCENDING)");
    EXPECT_EQ(Texts(list.get()), "10,7,2,1");
    EXPECT_EQ(Eval(page.get(), "list.indexOf(7)"), "1");
    EXPECT_EQ(Eval(page.get(), "list.getParentList().length"), "1");
    EXPECT_EQ(Eval(page.get(), "this.propertyCount()"), "1");
    EXPECT_EQ(Eval(page.get(), "list.isArray()"), "true");
    EXPECT_EQ(Eval(page.get(), "list.isProject()"), "false");
}

}  // namespace
