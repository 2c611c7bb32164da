// The cycle collector on objects linked by hand: cycles nothing else holds go, what a holder outside
// reaches stays, and the candidate list does not grow with objects that left memory.
#include <gtest/gtest.h>

#include "object/array.h"
#include "object/cycle_collector.h"
#include "object/deferred_release.h"
#include "object/object.h"
#include "support/test_env.h"
#include "values/value_units.h"

namespace {

CObject* NewHeld() {
    CObject* object = new CObject(0);
    AddReference(object);
    return object;
}

// Properties set as a script sets them.
void Link(CObject* from, const char* name, CUnit* to) { from->SetPropertyUnit(name, to, 0, nullptr); }

TEST(CycleCollector, ObjectHoldingItselfGoesAndOneHeldFromOutsideStays) {
    CreateSharedUnits();
    CollectCycles();
    CObject* lost = NewHeld();
    Link(lost, "self", lost);
    CObject* kept = NewHeld();
    Link(kept, "self", kept);
    Link(kept, "n", NewNumberUnit(42));
    CObject* holder = NewHeld();
    Link(holder, "kept", kept);
    ReleaseReference(lost);
    ReleaseReference(kept);
    EXPECT_EQ(CollectCycles(), 1);
    ASSERT_EQ(kept->refCount, 2);
    EXPECT_EQ(kept->GetNumberProperty("n"), 42);
    EXPECT_EQ(static_cast<CObject*>(kept->PropertyValue(kept->FindProperty("self"))), kept);
    // Once the holder lets go, the rest of the cycle goes too.
    ReleaseReference(holder);
    EXPECT_EQ(CollectCycles(), 1);
    EXPECT_EQ(CycleCandidateCount(), 0);
}

TEST(CycleCollector, ParentAndChildrenThroughAnArray) {
    CreateSharedUnits();
    CollectCycles();
    CObject* parent = NewHeld();
    CArray* kids = new CArray(true);
    AddReference(kids);
    Link(parent, "kids", kids);
    for (int i = 0; i < 3; ++i) {
        CObject* child = NewHeld();
        Link(child, "parent", parent);
        kids->AddUnit(child, -1, 0);
        ReleaseReference(child);
    }
    ReleaseReference(kids);
    ReleaseReference(parent);
    ReleaseDeferred();
    EXPECT_EQ(CollectCycles(), 5);
}

TEST(CycleCollector, ObjectsOfOtherClassesAreLeftToTheirOwners) {
    CreateSharedUnits();
    CollectCycles();
    // An object of a derived class is never followed: its cycle stays, and so does what it holds.
    struct Special : CObject {};
    CObject* special = new Special();
    AddReference(special);
    CObject* plain = NewHeld();
    Link(special, "plain", plain);
    Link(plain, "special", special);
    ReleaseReference(plain);
    ReleaseReference(special);
    EXPECT_EQ(CollectCycles(), 0);
    // Broken by hand, both go as counting frees them.
    special->ClearProperties();
}

TEST(CycleCollector, TheCandidatesShedObjectsThatLeftMemory) {
    CreateSharedUnits();
    CollectCycles();
    for (int i = 0; i < 100000; ++i) {
        CObject* object = NewHeld();
        AddReference(object);
        ReleaseReference(object);  // a candidate
        ReleaseReference(object);  // gone
    }
    EXPECT_LE(CycleCandidateCount(), 2 * kCycleCandidateBound);
    EXPECT_EQ(CollectCycles(), 0);
    EXPECT_EQ(CycleCandidateCount(), 0);
}

TEST(CycleCollector, ABigGraphGoesWholeOrStaysWhole) {
    CreateSharedUnits();
    CollectCycles();
    constexpr int kNodes = 20000;
    // A ring of nodes, each also holding an array of two earlier nodes.
    CObject* first = NewHeld();
    CObject* current = first;
    CObject* middle = nullptr;
    for (int i = 1; i < kNodes; ++i) {
        CObject* node = NewHeld();
        Link(node, "prev", current);
        Link(current, "next", node);
        CArray* list = new CArray(true);
        list->AddUnit(current, -1, 0);
        list->AddUnit(first, -1, 0);
        Link(node, "list", list);
        if (i == kNodes / 2) {
            middle = node;
            AddReference(middle);
        }
        ReleaseReference(current);
        current = node;
    }
    Link(current, "next", first);
    // The loop let go of every node but the last (the first one included).
    ReleaseReference(current);
    ReleaseDeferred();
    EXPECT_EQ(CollectCycles(), 0);
    ASSERT_NE(middle->FindProperty("next"), -1);
    ReleaseReference(middle);
    EXPECT_EQ(CollectCycles(), 2 * kNodes - 1);
}

// A hold for the length of a call lists nothing when the unit ends as it began; what happened to
// the unit meanwhile still reaches the collector, also when a collection ran during the hold.
TEST(CycleCollector, AHoldListsTheUnitOnlyWhenItMayHaveBecomeGarbage) {
    CreateSharedUnits();
    CollectCycles();
    CObject* kept = NewHeld();
    Link(kept, "self", kept);
    {
        CUnitHold hold(kept);
        EXPECT_EQ(kept->refCount, 3);
    }
    EXPECT_EQ(kept->refCount, 2);
    EXPECT_EQ(CycleCandidateCount(), 0);

    // The owner lets go while the unit is held: that release lists it, and the cycle goes later.
    {
        CUnitHold hold(kept);
        ReleaseReference(kept);
    }
    EXPECT_EQ(CollectCycles(), 1);

    // A collection during the hold finds the unit held and takes it off the list: the end of the
    // hold lists it again, or the cycle would stay for good.
    CObject* lost = NewHeld();
    Link(lost, "self", lost);
    {
        CUnitHold hold(lost);
        ReleaseReference(lost);
        EXPECT_EQ(CollectCycles(), 0);
        EXPECT_EQ(CycleCandidateCount(), 0);
    }
    EXPECT_EQ(CycleCandidateCount(), 1);
    EXPECT_EQ(CollectCycles(), 1);

    // The last reference is the hold's: its end frees the unit.
    struct Watched : CObject {
        bool* gone = nullptr;
        ~Watched() override { *gone = true; }
    };
    bool gone = false;
    auto* only = new Watched();
    only->gone = &gone;
    { CUnitHold hold(only); }
    EXPECT_TRUE(gone);
    { CUnitHold hold(nullptr); }
}

}  // namespace
