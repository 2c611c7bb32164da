// The kept corpus of the String parsers' fuzz target runs with every test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_files.h"

#include "../../../fuzz/string_parse_fuzz.cpp"

TEST(StringParseCorpus, EveryKeptInputRunsCleanly) {
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VORP_SOURCE_DIR) + "/fuzz/corpus/string_parse")) {
        std::string bytes = GetFile(entry.path().string());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}
