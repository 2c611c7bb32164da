// The timeline documents: CMovie (script class "Movie", type id 241), whose children are the movie's
// elements, scenes and build array and which adds the loop behaviour of the timeline; and
// CAnimateFrames (script class "AnimateFrames", type id 242), a frame-sequence animation whose
// "frames" array holds frames of elements shown for each frame's delay.
#pragma once

#include <cstdint>

#include "object/type_ids.h"
#include "timeline/project.h"


constexpr int32_t kTypeAnimateFrames = 242;

class CArray;
class CFrame;

class CMovie : public CProject {
public:
    explicit CMovie(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    bool IsMovie() const override { return true; }
    const char* GetFileType() override { return "movie"; }

    bool IsInitFrameOn() const;
    bool IsWaitMode() const;
    const char* GetLoopMode() const;
    // Files older than 20060506 play in a loop unless they say otherwise.
    void SetLoadedVersion(uint32_t version) override;
    // Converts the frames, scenes and background of older files.
    void UpgradeLoaded(CObjectFile& file) override;
    // The ActionScript frame code of the main timeline from frame a: the loop's scripts and closing
    // frame; the result of the timeline frame scripts.
    int32_t MakeTimelineCode(int32_t first, double frameRate, uint32_t exportMode);
    // The movie records nothing of its own at a frame.
    int32_t RecordFrameStateAt(CArray* frames, int32_t start, double frameRate, uint32_t exportMode) {
        (void)frames, (void)frameRate, (void)exportMode;
        return start;
    }
    // Runs one build frame of the movie: its records in order, then its scripts with the movie as the
    // current object.
    void PlayFrame(int32_t index, CScriptContext* ctx);
    CArray* GetBuild();
};

class CAnimateFrames : public CProject {
public:
    explicit CAnimateFrames(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    bool IsAnimateFrames() const override { return true; }
    const char* GetFileType() override { return "animation"; }

    CArray* GetFrames() const;
    // Reads an animation file, a GIF file or another file whose class gives an animation; reports
    // "%s is not a supported animation" and leaves the frames as they were otherwise.
    bool LoadFile(const char* fileName) override;
    // Files of 20020629 and older kept the frames as the document's own items.
    void UpgradeLoaded(CObjectFile& file) override;
    // Turns the frames into a timeline of change records in the build array.
    void BuildTimeline(CObject* caller, double frameRate, uint32_t exportMode);
    // Without a canvas of its own, the content is what the frames show: the pictures of every frame
    // (with flag 1 those the timeline shows now), or of the current frame while the frames switch is on.
    CRect GetLocalBounds(uint32_t flags) override;
};

CMovie* AsMovie(CUnit* unit);
CAnimateFrames* AsAnimateFrames(CUnit* unit);
