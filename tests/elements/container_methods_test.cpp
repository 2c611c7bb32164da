// The Flash 9 display-list methods on an element's children: order, tags, holders and messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_test_support.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/script_context.h"
#include "support/error_sink.h"
#include "values/value_units.h"

using namespace element_test;

namespace {

// Call puts this mode in every script context it makes; the last test uses 4 instead and the
// method is refused.
constexpr int32_t kFlash9Mode = 0x20;

// Calls a method as a Flash 9 project's script does; the answer as text ("null" for none, the name of
// an object).
std::string Call(CImage* e, const char* method, std::initializer_list<CUnit*> args) {
    CScriptContext ctx;
    ctx.exportMode = kFlash9Mode;
    CMethodCall call(&ctx);
    for (CUnit* a : args)
        call.AddArgument(a);
    CUnit* result = DispatchMethod(e, method, call);
    // A null pointer and the null unit both read as "null", so this answer alone doesn't tell a
    // refused call from a method that returns nothing. The tests check the error sink or the child
    // order as well.
    if (result == nullptr || result == GetNullUnit())
        return "null";
    // The reference is held while the text is copied into a std::string, since releasing it may
    // end the life of a result nobody else holds.
    AddReference(result);
    std::string text = result->IsObject() ? std::string(result->GetName()) : result->AsText(nullptr);
    ReleaseReference(result);
    return text;
}

CImage* Named(const char* name) {
    CImage* e = NewBox(0, 0, 10, 10);
    e->SetName(name, 0);
    e->SetEnableSprite(true);
    return e;
}

// Child names in index order, parted by single blanks, so one comparison checks order and count
// together; no children gives an empty string.
std::string Names(CImage* parent) {
    std::string out;
    for (int32_t i = 0; i < parent->Count(); ++i)
        out += std::string(i ? " " : "") + parent->ItemAt(i)->GetName();
    return out;
}

// A parent with a, b and c at indices 0, 1 and 2. The three are plain pointers, so a test
// shouldn't count on one after removing it from the parent.
struct Family {
    Held<CImage> parent{Named("parent")};
    CImage* a;
    CImage* b;
    CImage* c;
    Family() {
        InitElementScripts();
        a = Add("a");
        b = Add("b");
        c = Add("c");
    }
    CImage* Add(const char* name) {
        CImage* e = Named(name);
        parent->AddUnit(e, -1, kItemParent);
        return e;
    }
};

TEST(ContainerMethods, AddingMovesAChildHereOnly) {
    Family f;
    // c is already the last child: adding it again neither doubles it nor changes the order.
    EXPECT_EQ(Call(f.parent.get(), "addChild", {f.c}), "c");
    EXPECT_EQ(Names(f.parent.get()), "a b c");
    Held<CImage> other1{Named("o1")}, other2{Named("o2")};
    Held<CImage> loose{Named("loose")};
    // AddUnit lets two parents hold the same element; addChild must then take it out of both, not
    // just one.
    other1->AddUnit(loose.get(), -1, kItemParent);
    other2->AddUnit(loose.get(), -1, kItemParent);
    EXPECT_EQ(Call(f.parent.get(), "addChild", {loose.get()}), "loose");
    EXPECT_EQ(other1->Count(), 0);
    EXPECT_EQ(other2->Count(), 0);
    EXPECT_EQ(Names(f.parent.get()), "a b c loose");
    EXPECT_EQ(Call(f.parent.get(), "getChildIndex", {other1.get()}), "-1");
    // An element counts as containing itself.
    EXPECT_EQ(Call(f.parent.get(), "contains", {f.parent.get()}), "true");
    EXPECT_EQ(Call(f.parent.get(), "contains", {other1.get()}), "false");
    // The lookup ignores case: "B" finds b.
    EXPECT_EQ(Call(f.parent.get(), "getChildByName", {NewStringUnit("B")}), "b");
    EXPECT_EQ(Call(f.parent.get(), "getChildByName", {NewStringUnit("zz")}), "null");

    ErrorSink errors;
    EXPECT_EQ(Call(f.parent.get(), "addChild", {NewNumberUnit(2)}), "null");
    EXPECT_EQ(errors.Last(), "Argument 0 of type Number cannot be converted into a sprite\n");
}

TEST(ContainerMethods, IndicesAreCheckedAndReported) {
    Family f;
    Held<CImage> d{Named("d")};
    Held<CImage> e{Named("e")};
    ErrorSink errors;
    // With three children, index 3 is still valid and means the end.
    EXPECT_EQ(Call(f.parent.get(), "addChildAt", {d.get(), NewNumberUnit(3)}), "d");
    EXPECT_EQ(Names(f.parent.get()), "a b c d");
    EXPECT_TRUE(errors.Empty()) << errors.Last();
    // There are four children now, so 5 is out of range. The call still answers with e though
    // nothing was inserted; only the message and the order show the failure.
    EXPECT_EQ(Call(f.parent.get(), "addChildAt", {e.get(), NewNumberUnit(5)}), "e");
    EXPECT_EQ(Names(f.parent.get()), "a b c d");
    EXPECT_NE(errors.Last().find("array index 5 out of range 4"), std::string::npos) << errors.Last();
    errors.Clear();

    struct Case {
        const char* method;
        int32_t i, j;
        // The bad index the message must mention. One row has it second, the other first, so both
        // arguments are checked.
        const char* named;
    } cases[] = {{"swapChildrenAt", 0, 5, "5"}, {"swapChildrenAt", -1, 0, "-1"}};
    for (const Case& k : cases) {
        errors.Clear();
        EXPECT_EQ(Call(f.parent.get(), k.method, {NewNumberUnit(k.i), NewNumberUnit(k.j)}), "null");
        EXPECT_NE(errors.Last().find(k.named), std::string::npos) << k.method << ": " << errors.Last();
        EXPECT_EQ(Names(f.parent.get()), "a b c d");
    }
    errors.Clear();
    EXPECT_EQ(Call(f.parent.get(), "getChildAt", {NewNumberUnit(9)}), "null");
    EXPECT_NE(errors.Last().find("9"), std::string::npos) << errors.Last();
}

TEST(ContainerMethods, ReorderingKeepsTags) {
    Family f;
    // Moving c from index 2 to 0 changes its position but must leave this tag alone.
    int32_t tag = f.parent->TagOf(f.c);
    EXPECT_EQ(Call(f.parent.get(), "setChildIndex", {f.c, NewNumberUnit(0)}), "null");
    EXPECT_EQ(Names(f.parent.get()), "c a b");
    EXPECT_EQ(f.parent->TagOf(f.c), tag);
    EXPECT_EQ(Call(f.parent.get(), "swapChildren", {f.c, f.b}), "null");
    EXPECT_EQ(Names(f.parent.get()), "b a c");
    EXPECT_EQ(Call(f.parent.get(), "getChildAt", {NewNumberUnit(1)}), "a");

    ErrorSink errors;
    Held<CImage> stranger{Named("stranger")};
    EXPECT_EQ(Call(f.parent.get(), "removeChild", {stranger.get()}), "null");
    EXPECT_EQ(Call(f.parent.get(), "setChildIndex", {stranger.get(), NewNumberUnit(0)}), "null");
    // Comparing the whole list proves that each refused call reports exactly once.
    EXPECT_EQ(errors.Texts(), (std::vector<std::string>{"Child not found\n", "Child not found\n"}));
    errors.Clear();
    EXPECT_EQ(Call(f.parent.get(), "removeChild", {f.a}), "a");
    // Removing a turned "b a c" into "b c", so index 0 is b.
    EXPECT_EQ(Call(f.parent.get(), "removeChildAt", {NewNumberUnit(0)}), "b");
    EXPECT_EQ(Names(f.parent.get()), "c");
    EXPECT_TRUE(errors.Empty()) << errors.Last();
}

TEST(ContainerMethods, OnlyFlash9ProjectsHaveThem) {
    Family f;
    ErrorSink errors;
    // The context is built by hand because Call would set the Flash 9 mode.
    CScriptContext ctx;
    ctx.exportMode = 4;
    CMethodCall call(&ctx);
    call.AddArgument(f.a);
    DispatchMethod(f.parent.get(), "addChild", call);
    EXPECT_EQ(errors.Last(), "Method 'addChild ( )' requires Flash 9 export mode\n");
}

}  // namespace
