// Shared set-up of the export tests: the registry and file types, movies made for an export, and the
// stand-in export steps (the copy is cloned as usual; the frames carry labels of the length asked
// for, so that files can be made large; nested movies are queued as the test says).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/swf8_export.h"
#include "support/test_env.h"
#include "timeline/movie.h"

namespace export_test {

void EnsureSetup();

// A new Movie of the stage size with its export file name, held by the caller (count 1).
CMovie* NewMovie(const std::string& exportPath, int32_t width = 320, int32_t height = 240);
void Release(CProject* project);

// What the stand-in steps do.
struct FakePlan {
    int32_t frames = 1;
    int32_t labelLength = 8;  // bytes of the label of each frame (random letters past 8)
    // Nested movies queued during the walk, in queue order: path, width, height.
    struct Nested {
        std::string path;
        int32_t width;
        int32_t height;
    };
    std::vector<Nested> nested;
    // Called at every refresh-sized step of the frames (for re-entry tests).
    void (*onFrame)(CProject* copy, int32_t index) = nullptr;
};
FakePlan& Plan();
// Installs the stand-in steps with a fresh plan; the destructor puts the defaults back.
class FakeSteps {
public:
    FakeSteps();
    ~FakeSteps();
};

// The bytes of the file, or empty.
std::string Read(const std::string& path);
// The SWF file's body, inflated when compressed (the 8 header bytes left out).
std::string SwfBody(const std::string& file);

}  // namespace export_test
