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

class CImage;

namespace export_test {

void EnsureSetup();

// A new Movie of the stage size with its export file name, held by the caller (count 1).
CMovie* NewMovie(const std::string& exportPath, int32_t width = 320, int32_t height = 240);
void Release(CProject* project);
// Adds to the holder a painting of one brush: an orange rectangle with a blue rounded line 4 pixels
// wide, from (x0, y0) to (x1, y1); shown from the start.
CImage* AddPainting(CArray* holder, const char* name, double x0, double y0, double x1, double y1);

// Our preview of the movie's first frame, drawn on white on a stage of width x height like the
// editor's, into a PNG.
void DrawPreview(CMovie* movie, int32_t width, int32_t height, const std::string& png);

// Adds to the holder a plain Bitmap of w x h pixels in four colour quarters (red, green, blue and
// yellow: top left, top right, bottom left, bottom right), its top left corner at (x, y), with the
// export mode; shown from the start.
CImage* AddBitmap(CArray* holder, const char* name, int32_t w, int32_t h, double x, double y, const char* exportMode);

// A movie of `frames` frames (at least 3) on the real timeline, for long exports: four paintings, each
// moved across and turned in every frame by one move of the movie's first scene. Its export file name
// as NewMovie.
CMovie* NewLongMovie(const std::string& exportPath, int32_t frames);

// The real export steps, with a call after the records of each frame (for tests that act at a given
// frame of an export under way); the destructor puts the defaults back.
class FrameWatch {
public:
    explicit FrameWatch(void (*onFrame)(CProject* copy, int32_t index));
    ~FrameWatch();
};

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
// The header fields and tags of an uncompressed SWF body.
struct Tag {
    int32_t code;
    std::string body;
};
struct SwfHeader {
    int32_t width = 0, height = 0;  // twips
    int32_t rate = 0;               // 8.8
    int32_t frames = 0;
    std::vector<Tag> tags;
};
SwfHeader Parse(const std::string& body);
// The tags of the file, counted by code.
int32_t CountTags(const SwfHeader& h, int32_t code);
// A fresh folder of the test folder.
std::string Folder(const std::string& name);
// Plays the job (its JSON text, written into the folder) in Ruffle; the driver's output, whose lines a
// traced text starts with "TRACE ".
std::string PlayJob(const std::string& dir, const std::string& job);
// The texts the output traced, in order.
std::vector<std::string> TracedLines(const std::string& output);

// The SWF file's body, inflated when compressed (the 8 header bytes left out).
std::string SwfBody(const std::string& file);

// A tool of Apache Royale's ("mxmlc", "swfdump"), installed into the build tree on first use.
std::string RoyaleTool(const char* tool);
// mxmlc's options for our ActionScript 3: SWF output, not strict, the one-line stubs of the player's
// classes.
std::string RoyaleCompilerOptions();

}  // namespace export_test
