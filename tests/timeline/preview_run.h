// A preview run on the test clock for the tests that compare the preview with a player: the preview's
// trace lines (the results window's messages), ticks 34 ms apart, and the small movies' parts those
// tests share (a script holder in a scene, a picture that is a sprite itself).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "behaviour_support.h"
#include "object/idle_objects.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/clock.h"
#include "raster/image/bitmap_test_support.h"
#include "script/action_script.h"
#include "timeline/project_run.h"

namespace behaviour_test {

// The preview's trace lines: the results window's messages.
class TraceHost : public ErrorOutputHost {
public:
    std::vector<std::string> lines;
    CResultWindow* ShowResultWindow() override { return reinterpret_cast<CResultWindow*>(this); }
    void AppendMessage(CResultWindow*, const char* text) override {
        std::string line = text != nullptr ? text : "";
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    void ActivateWindow(CResultWindow*, bool) override {}
    void RaiseWindow(CResultWindow*) override {}
    void RefreshResultWindow() override {}
    void* GetMainWindowHandle() override { return nullptr; }
};

inline int64_t g_previewMilliseconds = 0;
inline int64_t PreviewClock() { return g_previewMilliseconds; }

// Starts the movie's run on the test clock with its traces collected; ends it when it goes.
class PreviewRun {
public:
    explicit PreviewRun(CMovie* movie) : movie_(movie), saved_(GetErrorOutputHost()) {
        SetErrorOutputHost(&host_);
        g_previewMilliseconds = 0;
        SetHighResolutionClockSource(&PreviewClock, 1000);
        StartProjectRun(movie_);
    }
    ~PreviewRun() { End(); }
    PreviewRun(const PreviewRun&) = delete;
    PreviewRun& operator=(const PreviewRun&) = delete;
    // One tick at the frame's time; deferred releases are done after it unless told otherwise.
    void Tick(int32_t frame, bool release = true) {
        g_previewMilliseconds = 34 * static_cast<int64_t>(frame);
        TickIdleObjects();
        if (release) ReleaseDeferred();
    }
    // Ends the run and answers every line traced, those of its end included.
    std::vector<std::string> Finish() {
        End();
        return host_.lines;
    }

private:
    void End() {
        if (ended_) return;
        ended_ = true;
        StopProjectRun(movie_);
        SetHighResolutionClockSource(nullptr, 0);
        SetErrorOutputHost(saved_);
    }
    CMovie* movie_;
    ErrorOutputHost* saved_;
    TraceHost host_;
    bool ended_ = false;
};

// The lines the preview traces in the frames it plays.
inline std::vector<std::string> PreviewFrameTraces(CMovie* movie, int32_t frames) {
    PreviewRun run(movie);
    for (int32_t f = 0; f < frames; ++f) run.Tick(f);
    return run.Finish();
}

// A script holder in the scene with the text.
inline void AddScript(CArray* scene, const char* text) {
    CObject* holder = static_cast<CObject*>(CreateObjectByName("ScriptObject", nullptr));
    scene->AddUnit(holder, -1, kItemParent);
    CActionScript* script = dynamic_cast<CActionScript*>(holder->PropertyValue(holder->FindProperty("script")));
    ASSERT_NE(script, nullptr);
    script->SetText(text);
}

// A picture of the size that is a sprite itself, shown from the start at (x, y).
inline void AddShownSprite(CMovie* movie, const char* name, int32_t width, int32_t height, double x, double y) {
    CBitmap* sprite = bitmap_test::NewSizedBitmap(width, height, kPixelBgr);
    bitmap_test::FillCanvas(sprite, 250, 160, 40);
    sprite->SetName(name, 0);
    sprite->SetEnableSprite(true);
    sprite->startShowFlag = true;
    movie->AddUnit(sprite, -1, kItemParent);
    sprite->SetPosition(x, y);
    AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(sprite)->flags = kRecordStart | kRecordShow;
}

}  // namespace behaviour_test
