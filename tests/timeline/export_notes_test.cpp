// The notes an export leaves for the user about what its target cannot carry: kept once each on the
// document while the export runs (those of the export copy included) and shown in the results window
// when it ends.
#include <gtest/gtest.h>

#include <string>

#include "behaviour_support.h"
#include "export/swf8_export.h"
#include "export/swf9_export.h"
#include "object/script_context.h"
#include "support/shown_text.h"

using namespace behaviour_test;

namespace {

constexpr const char* kMorphNote = "Morph effect cannot be exported to Flash 9";

// How many lines of the text are the line.
int32_t LinesEqualTo(const std::string& text, const std::string& line) {
    int32_t count = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, end - at, line) == 0) ++count;
        at = end + 1;
    }
    return count;
}

// Two sprites, each morphed twice by one event to places recorded 40 pixels to the right.
CMovie* MorphMovie() {
    CMovie* movie = Create<CMovie>("Movie");
    std::vector<CImage*> sprites;
    std::vector<std::string> names;
    for (int32_t i = 0; i < 2; ++i) {
        const std::string name = "s" + std::to_string(i);
        CImage* sprite = AddElement(movie, name.c_str());
        sprite->SetPosition(10 + 40 * i, 20);
        sprites.push_back(sprite);
        names.push_back(name);
    }
    CSceneEvent* event = AddEvent(FirstScene(movie), "EventMorphTo", names);
    for (int32_t i = 0; i < 2; ++i) RecordPositions(AddEffect(event, "EffectMorph"), sprites, 40, 2);
    return movie;
}

class ExportNotes : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareBehavioursForExport();
        saved_ = GetErrorOutputHost();
        SetErrorOutputHost(&shown_);
    }
    void TearDown() override {
        SetErrorOutputHost(saved_);
        ReleaseDeferred();
    }
    // What the results window showed during an export of the movie as SWF of the version.
    std::string ShownByExport(CMovie* movie, int32_t version) {
        const std::string path = TestTempDir() + "/export_notes_" + std::to_string(version) + ".swf";
        movie->SetExportFileName(path.c_str(), 0);
        movie->SetPropertyUnit("swf_version", NewNumberUnit(version), 0, nullptr);
        shown_.text.clear();
        const bool written = version >= 9 ? ExportSwf9(movie) : ExportSwf8(movie);
        EXPECT_TRUE(written) << "version " << version << ": " << shown_.text;
        return shown_.text;
    }
    ShownText shown_;
    ErrorOutputHost* saved_ = nullptr;
};

}  // namespace

TEST_F(ExportNotes, AFlashNineExportShowsTheMorphNoteOnceAndFlashEightNone) {
    Held<CMovie> movie(MorphMovie());
    EXPECT_EQ(LinesEqualTo(ShownByExport(movie.get(), 9), kMorphNote), 1) << shown_.text;
    EXPECT_EQ(movie->exportNotes.Count(), 0) << "the notes end with the export";
    EXPECT_EQ(LinesEqualTo(ShownByExport(movie.get(), 8), kMorphNote), 0) << shown_.text;
    EXPECT_EQ(LinesEqualTo(ShownByExport(movie.get(), 9), kMorphNote), 1) << "each export says it again";
}

TEST_F(ExportNotes, NotesLeftBeforeAnExportAreNotShownByIt) {
    Held<CMovie> movie(MorphMovie());
    CScriptContext ctx;
    ctx.SetProject(movie.get());
    ctx.AddProjectNote("Left by ", "a preview");
    ctx.AddProjectNote("Left by ", "a preview");
    ASSERT_EQ(movie->exportNotes.Count(), 1) << "an equal note is kept once";
    const std::string shown = ShownByExport(movie.get(), 8);
    EXPECT_EQ(shown.find("Left by a preview"), std::string::npos) << shown;
}
