// The wrapper that runs a test program's own tests again inside xvfb-run (tests/support/xvfb.h): a copy
// that ran nothing is a failure, not a pass.
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ChildTestsPassed, OnlyTestsThatRanAndPassedCount) {
    struct Case {
        const char* output;
        bool passed;
    };
    const Case cases[] = {
        {"[==========] 1 test from 1 test suite ran. (3 ms total)\n[  PASSED  ] 1 test.\n", true},
        {"[==========] 2 tests from 1 test suite ran. (3 ms total)\n[  PASSED  ] 2 tests.\n", true},
        // The test skipped itself: gtest still exits with 0.
        {"[==========] 1 test from 1 test suite ran. (0 ms total)\n[  PASSED  ] 0 tests.\n"
         "[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] A.B\n",
         false},
        {"[  PASSED  ] 1 test.\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] A.C\n", false},
        // The filter matched nothing.
        {"[==========] 0 tests from 0 test suites ran. (0 ms total)\n[  PASSED  ] 0 tests.\n", false},
        {"[  PASSED  ] 1 test.\n[  FAILED  ] 1 test, listed below:\n[  FAILED  ] A.B\n", false},
        {"xvfb-run: error: Xvfb failed to start\n", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ChildTestsPassed(c.output), c.passed) << c.output;
}

// Runs itself in a copy under xvfb-run, where it skips: the wrapper must not call that a pass.
TEST(XvfbInterop, ACopyThatSkippedOrRanNothingIsNotAPass) {
    if (UnderXvfb()) GTEST_SKIP() << "stands for a test that finds nothing to run under the display";
    EXPECT_NE(RunSelfUnderXvfb("XvfbInterop.ACopyThatSkippedOrRanNothingIsNotAPass"), 0);
    EXPECT_NE(RunSelfUnderXvfb("NoSuchSuiteUnderXvfb.*"), 0);
}

TEST(XvfbInterop, ACopyWhoseTestPassedIsAPass) {
    if (UnderXvfb()) {
        EXPECT_NE(getenv("DISPLAY"), nullptr);
        return;
    }
    EXPECT_EQ(RunSelfUnderXvfb("XvfbInterop.ACopyWhoseTestPassedIsAPass"), 0);
}

}  // namespace
