// The kept corpus of the bitmap document fuzz target, replayed: every input loads (or fails) and draws
// without a fault, as it did when it was found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../../fuzz/bitmap_document_run.h"
#include "core/archive.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace {

TEST(BitmapDocumentCorpus, EveryKeptInputLoadsAndDraws) {
    std::filesystem::path corpus = std::filesystem::path(VORP_SOURCE_DIR) / "fuzz" / "corpus" / "bitmap_document";
    ASSERT_TRUE(std::filesystem::is_directory(corpus));
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        // The loader chooses by extension: each input is read as a Bitmap document.
        std::string path = TestTempDir() + "/corpus_input.bitmap";
        PutFile(path, GetFile(entry.path().string()));
        bitmap_document::Run(path.c_str());
        CloseAllArchives();
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

}  // namespace
