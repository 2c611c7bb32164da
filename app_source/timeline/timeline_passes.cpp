/*
 * Keeps two tables of function pointers: the passes in use, and the base that a reset copies back
 * over them. Both start from stubs that fill every member, and installing skips null members, so
 * code that fetches the table can call a member without a null test.
 */
#include "timeline/timeline_passes.h"

namespace {

CTimelinePasses Plain() {
    CTimelinePasses passes{};
    passes.addElementScriptsToFrame = [](CObject*, CArray*, uint32_t) { return 0; };
    passes.needsInitFrame = [](CObject*, uint32_t) { return false; };
    passes.exportTimelineFrameScripts = [](CObject*, CArray*, int32_t, double, uint32_t) { return 0; };
    passes.getSwfDepthBase = [](CObject*) { return 0; };
    passes.recordTimelineState = [](CObject*, CArray*, double, uint32_t) {};
    // Handing back the frame it was given means that the timeline does not advance.
    passes.recordFrameState = [](CObject*, CArray*, int32_t frame, double, uint32_t) { return frame; };
    passes.exportFrameToSwf = [](CFrame*, CSwfExport*, CSwfRecordList*) {};
    // Without the SWF export no record can have been attached.
    passes.releaseSwfRecords = [](std::vector<CSwfRecord*>& records) { records.clear(); };
    return passes;
}

// What a reset returns to: the passes that record nothing, with the members a higher layer installed
// at start-up as its own (InstallBaseTimelinePasses).
CTimelinePasses g_base = Plain();
// Must stay below g_base, since the two are initialised in the order of their definitions and this
// one copies the other.
CTimelinePasses g_passes = g_base;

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
    Take(g_passes.exportFrameToSwf, passes.exportFrameToSwf);
    Take(g_passes.releaseSwfRecords, passes.releaseSwfRecords);
}

const CTimelinePasses& TimelinePasses() { return g_passes; }

void ResetTimelinePasses() { g_passes = g_base; }

void InstallBaseTimelinePasses(const CTimelinePasses& passes) {
    // The new base is built in g_passes from the old base alone, so that passes set only for now
    // do not become permanent. The saved table then returns with the new members on top: if only
    // getSwfDepthBase is given, that slot changes in both tables and the others keep what they
    // had.
    CTimelinePasses saved = g_passes;
    g_passes = g_base;
    SetTimelinePasses(passes);
    g_base = g_passes;
    g_passes = saved;
    SetTimelinePasses(passes);
}
