/*
 * Prints the compile errors and the action bytes, as hex, of the program file named by VORP_DUMP;
 * skipped when unset.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include "avm1_test_util.h"
#include "support/test_files.h"
using namespace avm1_test;
TEST(Avm1Debug, Dump) {
    const char* file = getenv("VORP_DUMP");
    if (!file) GTEST_SKIP();
    CSwfRecordList actions;
    auto errors = CompileProgram(GetFile(file), actions);
    for (auto& e : errors) printf("ERR %s\n", e.c_str());
    printf("%s\n", HexOf(actions).c_str());
}
