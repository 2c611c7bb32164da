// The pending frame and playing state of an element's own timeline.

#include "elements/image.h"

namespace {

// The build array holding frames, or null.
CArray* BuildFrames(CImage* element) {
    CUnit* build = element->GetBuildArray();
    if (build == nullptr || !build->IsObject() || !build->IsArray()) return nullptr;
    return static_cast<CArray*>(build);
}

}  // namespace

void CImage::GotoAndStop(const char* frame, CScriptContext* ctx) {
    CArray* frames = BuildFrames(this);
    if (frames == nullptr) return;
    int32_t index = frames->FindFrameIndex(frame, ctx);
    if (index >= 0) Rare().pendingFrame = index;
    Stop();
}

void CImage::GotoAndPlay(const char* frame, CScriptContext* ctx) {
    if (frame == nullptr || frame[0] == 0) return;
    CArray* frames = BuildFrames(this);
    if (frames == nullptr) return;
    int32_t index = frames->FindFrameIndex(frame, ctx);
    if (index >= 0) Rare().pendingFrame = index;
    playingFlag = 1;
}
