#include "timeline/timeline_passes.h"

namespace {

CTimelinePasses Plain() {
    CTimelinePasses passes{};
    passes.addElementScriptsToFrame = [](CObject*, CArray*, uint32_t) { return 0; };
    passes.needsInitFrame = [](CObject*, uint32_t) { return false; };
    passes.exportTimelineFrameScripts = [](CObject*, CArray*, int32_t, double, uint32_t) { return 0; };
    passes.getSwfDepthBase = [](CObject*) { return 0; };
    passes.recordTimelineState = [](CObject*, CArray*, double, uint32_t) {};
    passes.recordFrameState = [](CObject*, CArray*, int32_t frame, double, uint32_t) { return frame; };
    return passes;
}

CTimelinePasses g_passes = Plain();

template <class F>
void Take(F& slot, F value) {
    if (value != nullptr) slot = value;
}

}  // namespace

void SetTimelinePasses(const CTimelinePasses& passes) {
    Take(g_passes.addElementScriptsToFrame, passes.addElementScriptsToFrame);
    Take(g_passes.needsInitFrame, passes.needsInitFrame);
    Take(g_passes.exportTimelineFrameScripts, passes.exportTimelineFrameScripts);
    Take(g_passes.getSwfDepthBase, passes.getSwfDepthBase);
    Take(g_passes.recordTimelineState, passes.recordTimelineState);
    Take(g_passes.recordFrameState, passes.recordFrameState);
}

const CTimelinePasses& TimelinePasses() { return g_passes; }

void ResetTimelinePasses() { g_passes = Plain(); }
