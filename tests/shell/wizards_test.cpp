// The wizard list (shell/wizards.h).
#include "shell/wizards.h"

#include <gtest/gtest.h>

#include "object/method_call.h"
#include "object/object.h"
#include "shell/startup.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "values/value_units.h"

namespace {

// The tests assert exact counts, so the list has to be empty when each one starts; releasing it
// after every test keeps a wizard left by one out of the next.
class Wizards : public testing::Test {
protected:
    void SetUp() override { RegisterAllLayers(); }
    void TearDown() override { ReleaseWizardList(); }
};

}  // namespace

TEST_F(Wizards, OneWizardPerClassKeptUntilTheListIsEmptied) {
    CObject* first = GetOrCreateWizard("MenuElement", nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetOrCreateWizard("MenuElement", nullptr), first);
    EXPECT_EQ(CountWizards(), 1);
    EXPECT_TRUE(IsWizard("MenuElement"));
    // Closing leaves the entry in the list, so the count stays 1 until ClearWizards empties it.
    CloseWizards();
    EXPECT_EQ(CountWizards(), 1);
    ClearWizards();
    EXPECT_EQ(CountWizards(), 0);
    EXPECT_FALSE(IsWizard("MenuElement"));

    // The sink must be alive before the failing call, since it records only while it lives. A
    // failed creation returns null and adds no entry.
    ErrorSink sink;
    EXPECT_EQ(GetOrCreateWizard("NoSuchWizard", nullptr), nullptr);
    EXPECT_EQ(sink.Last(), "Unknown type 'NoSuchWizard' cannot be created");
    EXPECT_EQ(CountWizards(), 0);
}

TEST_F(Wizards, ANewWizardWaitsForTheOldOnesToAgreeToClose) {
    CObject* old = GetOrCreateWizard("MenuElement", nullptr);
    ASSERT_NE(old, nullptr);
    // A modified wizard whose save question cannot be asked refuses to close.
    old->modified = true;
    // A refusal yields null and keeps the old wizard listed, so the lookup that follows still
    // finds the same pointer.
    EXPECT_EQ(NewWizard("MenuElement", nullptr), nullptr);
    EXPECT_EQ(GetOrCreateWizard("MenuElement", nullptr), old);
    old->modified = false;
    // With the flag cleared the old wizard gives way and the new one takes its place, which keeps
    // the count at 1.
    CObject* fresh = NewWizard("MenuElement", nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(CountWizards(), 1);
    EXPECT_FALSE(fresh->modified);

    // setWizard with a number does nothing.
    CMethodCall call(nullptr);
    call.AddArgument(NewNumberUnit(3));
    Interface_setWizard(nullptr, call);
    EXPECT_EQ(CountWizards(), 1);
    EXPECT_EQ(GetOrCreateWizard("MenuElement", nullptr), fresh);
}
