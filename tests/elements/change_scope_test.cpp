// Change scopes: changes made under one element are charged to that element's subtree (its stamp and
// those of the elements above it move; the count outside scopes stays), anything else counts for
// everybody; a button's hot area follows both kinds of change.
#include <gtest/gtest.h>

#include <string>

#include "element_test_support.h"
#include "elements/buttons/button.h"
#include "elements/change_scope.h"
#include "object/child_passes.h"
#include "object/deferred_release.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "support/unit_setters.h"
#include "values/value_units.h"

using namespace element_test;

namespace {

// A sprite holding two elements a and b, each holding one box.
struct Pair {
    Held<CImage> sprite{AsImage(CreateObjectByName("Sprite", nullptr))};
    CImage* a = NewBox(0, 0, 10, 10);
    CImage* b = NewBox(0, 0, 10, 10);
    CImage* boxA = NewBox(0, 0, 5, 5);
    CImage* boxB = NewBox(0, 0, 5, 5);
    Pair() {
        a->AddUnit(boxA, -1, kItemParent);
        b->AddUnit(boxB, -1, kItemParent);
        sprite->AddUnit(a, -1, kItemParent);
        sprite->AddUnit(b, -1, kItemParent);
    }
};

}  // namespace

TEST(ElementChangeScope, ChargesChangesUnderItsRootAndCountsOthersForEverybody) {
    InitElementScripts();
    struct Case {
        const char* what;
        int changed;  // 0 a box under the scope's root, 1 a box elsewhere, 2 both, 3 nothing
        bool heldTwice;
        bool charged;
    } cases[] = {
        {"a change under the root", 0, false, true},
        {"a change elsewhere", 1, false, false},
        {"one change under the root and one elsewhere", 2, false, false},
        {"a change of an element held by two containers", 0, true, false},
        {"no change", 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair p;
        Held<CImage> other{AsImage(CreateObjectByName("Sprite", nullptr))};
        if (c.heldTwice)
            other->AddUnit(p.boxA, -1, kItemParent);
        const uint64_t sprite0 = p.sprite->SubtreeStamp(), a0 = p.a->SubtreeStamp(), b0 = p.b->SubtreeStamp();
        const uint64_t all0 = ElementGeometryEpoch(), outside0 = ElementEpochOutsideScopes();
        {
            CElementChangeScope scope(p.a);
            if (c.changed == 0 || c.changed == 2)
                test_support::SetNumber(p.boxA, "x", 3);
            if (c.changed == 1 || c.changed == 2)
                test_support::SetNumber(p.boxB, "x", 3);
        }
        if (c.changed != 3) {
            EXPECT_NE(ElementGeometryEpoch(), all0);
        }
        EXPECT_EQ(ElementEpochOutsideScopes() == outside0, c.charged || c.changed == 3);
        EXPECT_EQ(p.a->SubtreeStamp() != a0, c.charged);
        EXPECT_EQ(p.sprite->SubtreeStamp() != sprite0, c.charged);
        EXPECT_EQ(p.b->SubtreeStamp(), b0);
    }
}

TEST(ElementChangeScope, NestedScopeLeavesTheChargeToTheOuterOne) {
    InitElementScripts();
    Pair p;
    const uint64_t a0 = p.a->SubtreeStamp(), outside0 = ElementEpochOutsideScopes();
    {
        CElementChangeScope outer(p.a);
        {
            CElementChangeScope inner(p.boxA);
            test_support::SetNumber(p.boxA, "x", 3);
        }
        test_support::SetNumber(p.boxA, "y", 3);
    }
    EXPECT_NE(p.a->SubtreeStamp(), a0);
    EXPECT_EQ(ElementEpochOutsideScopes(), outside0);
}

namespace {

// Two buttons side by side whose mouse-over set (200 x 40) is wider than their normal set (100 x 40);
// their actions log o (over) and x (out) with the button's name into the sprite's "log".
struct WideOverButtons {
    // The element classes are registered before the first member is made.
    bool ready = (InitElementScripts(), true);
    Held<CImage> sprite{AsImage(CreateObjectByName("Sprite", nullptr))};
    CButton* buttons[2] = {};
    WideOverButtons() {
        test_support::SetText(sprite.get(), "log", "");
        for (int i = 0; i < 2; ++i) {
            auto* b = static_cast<CButton*>(static_cast<CObject*>(CreateObjectByName("Button", nullptr)));
            b->GetNormalElements()->AddUnit(NewBox(0, 0, 100, 40), -1, kItemParent);
            b->GetMouseOverElements()->AddUnit(NewBox(0, 0, 200, 40), -1, kItemParent);
            const std::string n = i == 0 ? "A" : "B";
            b->GetMouseOverActions()->SetText(("this.log += \"o" + n + "\";").c_str());
            b->GetMouseOutActions()->SetText(("this.log += \"x" + n + "\";").c_str());
            b->SetPosition(0, i * 100);
            sprite->AddUnit(b, -1, kItemParent);
            buttons[i] = b;
        }
        EXPECT_TRUE(sprite->PrepareRun(kPrepareChildren, 2, nullptr));
    }
    ~WideOverButtons() { sprite->PrepareRun(kPrepareChildren | kPrepareLeaveRun, 2, nullptr); }
    void Move(int32_t x, int32_t y) {
        sprite->OnMouseMove(nullptr, x, y, 0, 0);
        ReleaseDeferred();
    }
    std::string Log() {
        CUnit* v = sprite->GetProperty("log", nullptr);
        AddReference(v);
        std::string s = v->AsText(nullptr);
        ReleaseReference(v);
        return s;
    }
};

}  // namespace

TEST(ElementChangeScope, ButtonHotAreasFollowTheirOwnChangesAndChangesElsewhere) {
    WideOverButtons w;
    CButton* a = w.buttons[0];
    CButton* b = w.buttons[1];
    test_support::SetBool(a, "mouse_over_move", true);
    test_support::SetNumber(a, "mouse_over_offset", 10);
    // Entering A moves its mouse-over set up and left by 10: A's hot area grows with it, so the pointer
    // at x -5 is still inside (the area is shrunk by 4 for moves).
    w.Move(50, 20);
    w.Move(-5, 20);
    EXPECT_EQ(w.Log(), "oA");
    // B's hot area, kept across A's changes, is its own: lit just inside its right edge, not past it.
    const CRect hotB = b->GetLocalBounds(0);
    // (The topmost button, B, is offered each move first.)
    w.Move(hotB.right - 5, 120);
    EXPECT_EQ(w.Log(), "oAoBxA");
    w.Move(hotB.right - 4, 120);
    EXPECT_EQ(w.Log(), "oAoBxAxB");
    // A change of B's set outside any scope: B's hot area follows at once.
    AsImage(b->GetMouseOverElements())->SetScaleX(0.5);
    const CRect narrowB = b->GetLocalBounds(0);
    ASSERT_LT(narrowB.right, hotB.right);
    w.Move(narrowB.right - 4, 120);
    EXPECT_EQ(w.Log(), "oAoBxAxB");
    w.Move(narrowB.right - 5, 120);
    EXPECT_EQ(w.Log(), "oAoBxAxBoB");
}
