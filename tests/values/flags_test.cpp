// The Flags value: named switches, their text, comparison, copies and access as properties.
#include "values/flags.h"

#include "support/error_sink.h"
#include "support/test_env.h"
#include "values/value_units.h"

// Checks a value that keeps the names of the switches that are on, in the order they were set. Its
// text, its script properties, comparison and cloning all work from that list, and a recycled unit
// must come back with it empty.
TEST(Flags, SwitchingOnAndOff) {
    CFlags* flags = NewFlagsUnit();
    EXPECT_STREQ(flags->AsText(nullptr), "none");
    flags->Set("a", true);
    flags->Set("b", true);
    // Setting a name twice adds no second entry, and switching off an absent one does nothing.
    flags->Set("a", true);
    flags->Set("missing", false);
    EXPECT_STREQ(flags->AsText(nullptr), "a,b");
    EXPECT_TRUE(flags->Contains("a"));
    EXPECT_FALSE(flags->Contains("A"));
    flags->Set("a", false);
    EXPECT_STREQ(flags->AsText(nullptr), "b");
    RecycleUnit(flags);
    // Back from the pool it is empty.
    CFlags* again = NewFlagsUnit();
    EXPECT_EQ(again, flags);
    EXPECT_STREQ(again->AsText(nullptr), "none");
    RecycleUnit(again);
}

TEST(Flags, PropertiesAreTheFlags) {
    ErrorSink sink;
    CFlags* flags = NewFlagsUnit();
    // A name that was never set reads as false without an error. Each read makes a new Boolean,
    // which the test must recycle.
    CUnit* read = flags->GetProperty("anything", nullptr);
    EXPECT_STREQ(read->GetClassName(), "Boolean");
    EXPECT_FALSE(read->AsBoolean(nullptr));
    RecycleUnit(read);
    CUnit* yes = NewBooleanUnit(true);
    // The -1 is no failure here: the read below finds the flag on.
    EXPECT_EQ(flags->SetProperty("locked", yes, 0, nullptr), -1);
    EXPECT_EQ(yes->refCount, 0);  // the value is not stored
    read = flags->GetProperty("locked", nullptr);
    EXPECT_TRUE(read->AsBoolean(nullptr));
    RecycleUnit(read);
    EXPECT_TRUE(sink.Empty());
    RecycleUnit(yes);
    RecycleUnit(flags);
}

TEST(Flags, EqualityComparesTheCommonFirstNames) {
    CFlags* a = NewFlagsUnit();
    CFlags* ab = NewFlagsUnit();
    CFlags* ba = NewFlagsUnit();
    CFlags* empty = NewFlagsUnit();
    a->Set("a", true);
    ab->Set("a", true);
    ab->Set("b", true);
    ba->Set("b", true);
    ba->Set("a", true);
    // Names are compared by position up to the end of the shorter list, so an empty one equals a,
    // while a,b and b,a differ at once.
    EXPECT_TRUE(a->Equals(ab));
    EXPECT_TRUE(a->Equals(empty));
    EXPECT_FALSE(ab->Equals(ba));
    CUnit* number = NewNumberUnit(0);
    EXPECT_FALSE(empty->Equals(number));
    for (CUnit* unit : {static_cast<CUnit*>(a), static_cast<CUnit*>(ab), static_cast<CUnit*>(ba),
                        static_cast<CUnit*>(empty), number})
        RecycleUnit(unit);
}

TEST(Flags, ClonesCopyNamesOnlyWithFlagTwo) {
    CFlags* flags = NewFlagsUnit();
    flags->Set("x", true);
    CUnit* fresh = flags->Clone(1);
    // 58 contains the bit of value 2 and 1 does not, so only this clone carries x.
    CUnit* full = flags->Clone(58);
    EXPECT_STREQ(fresh->AsText(nullptr), "none");
    EXPECT_STREQ(full->AsText(nullptr), "x");
    CString page;
    flags->WriteValueField(page, "flags");
    EXPECT_EQ(page.length, 0);
    for (CUnit* unit : {static_cast<CUnit*>(flags), fresh, full}) RecycleUnit(unit);
}
