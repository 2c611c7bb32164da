// SharedObject: names, flush, and data that survives a new run of the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "script/script_test_support.h"
#include "support/test_env.h"
#include "values/runtime/shared_object.h"

using namespace script_test;

namespace {

// Each test gets a store backed by its own fresh file. Restart points the store at the same path
// again, so what a later step reads must have come through the file.
class SharedObjectTest : public ::testing::Test {
protected:
    // The old file is removed before the store is given its path, so data saved by an earlier test
    // cannot show up in this one.
    void SetUp() override {
        path_ = TestTempDir() + "/data.object";
        std::remove(path_.c_str());
        ResetSharedObjectStore(path_.c_str());
    }
    // Called without a path, so the store no longer points at the test's file.
    void TearDown() override { ResetSharedObjectStore(); }
    // What a new run of the program sees.
    void Restart() { ResetSharedObjectStore(path_.c_str()); }
    std::string path_;
};

TEST_F(SharedObjectTest, FlushedDataComesBackInTheNextRun) {
    {
        ScriptRunner runner;
        RunSteps(runner, {
            {"var so = SharedObject.getLocal('prefs')", "", ""},
            {"so.data.x", "null", ""},
            {"so.data.x = 1", "1", ""},
            {"so.flush()", "true", ""},
        });
    }
    EXPECT_TRUE(FileExists(path_.c_str()));
    // The first runner has already been destroyed, so no variable of the first program is left to
    // supply x.
    Restart();
    ScriptRunner runner;
    RunSteps(runner, {
        {"var so = SharedObject.getLocal('prefs')", "", ""},
        {"so.data.x", "1", ""},
        {"so.clear()", "null", ""},
        {"so.flush()", "true", ""},
    });
    Restart();
    // The second runner still holds its old so, but getLocal is asked again after the restart, so
    // null shows that the clear reached the file.
    RunSteps(runner, {{"SharedObject.getLocal('prefs').data.x", "null", ""}});
}

TEST_F(SharedObjectTest, Names) {
    ScriptRunner runner;
    RunSteps(runner, {
        {"SharedObject.getLocal('a:b')", "null", "Invalid shared object name"},
        {"SharedObject.getLocal('why?')", "null", "Invalid shared object name"},
        {"SharedObject.getLocal('games/chess', '/', false)", "", ""},
    });
}

// Neither program calls flush. The first only fetches the object, and no file appears; the second
// sets y, and the file is written by the time its runner is gone.
TEST_F(SharedObjectTest, OnlyAChangedInstanceIsWrittenWhenDropped) {
    {
        ScriptRunner runner;
        RunSteps(runner, {{"var so = SharedObject.getLocal('p')", "", ""}});
    }
    EXPECT_FALSE(FileExists(path_.c_str()));
    {
        ScriptRunner runner;
        RunSteps(runner, {
            {"var so = SharedObject.getLocal('p')", "", ""},
            {"so.data.y = 'kept'", "kept", ""},
        });
    }
    EXPECT_TRUE(FileExists(path_.c_str()));
    Restart();
    ScriptRunner runner;
    RunSteps(runner, {{"SharedObject.getLocal('p').data.y", "kept", ""}});
}

}  // namespace
