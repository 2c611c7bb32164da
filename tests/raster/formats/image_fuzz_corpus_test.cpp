// The kept corpora of the image file fuzz targets, replayed: every input is read (or refused) and what
// was read is written back, without a fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../../fuzz/image_file_run.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace {

TEST(ImageFuzzCorpus, EveryKeptInputReadsAndWritesBack) {
    struct Target {
        const char* folder;
        const char* kind;
    };
    for (Target t : {Target{"bmp", "bmp"}, Target{"gif", "gif"}, Target{"jpeg", "jpg"}, Target{"png", "png"},
                     Target{"tga", "tga"}, Target{"psd", "psd"}}) {
        std::filesystem::path corpus = std::filesystem::path(VORP_SOURCE_DIR) / "fuzz" / "corpus" / t.folder;
        ASSERT_TRUE(std::filesystem::is_directory(corpus)) << t.folder;
        int inputs = 0, read = 0;
        std::string output = TestTempDir() + "/corpus_output." + t.kind;
        for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
            std::string bytes = GetFile(entry.path().string());
            read += image_files::Run(t.kind, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                     output.c_str());
            ++inputs;
        }
        EXPECT_GT(inputs, 0) << t.folder;
        EXPECT_GT(read, 0) << t.folder;
    }
}

}  // namespace
