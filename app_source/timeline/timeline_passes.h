// The timeline passes that build a document's frames before a preview or an export (the element
// scripts put into the first frames, the frame scripts of the elements, the recorded start states, the
// SWF depth base). The code generators install them; until then they record nothing.
#pragma once

#include <cstdint>
#include <vector>

class CArray;
class CFrame;
class CObject;
class CSwfExport;
class CSwfRecord;
class CSwfRecordList;

struct CTimelinePasses {
    // Puts the element's registered event scripts into the timeline; the frames used before it.
    int32_t (*addElementScriptsToFrame)(CObject* element, CArray* frames, uint32_t exportMode);
    // Whether the element's children need an initialisation frame.
    bool (*needsInitFrame)(CObject* element, uint32_t exportMode);
    // Generates the timeline frame scripts of the elements; its result.
    int32_t (*exportTimelineFrameScripts)(CObject* element, CArray* frames, int32_t first, double frameRate,
                                          uint32_t exportMode);
    // The SWF depth base of the movie.
    int32_t (*getSwfDepthBase)(CObject* movie);
    // Records the document's timeline state into its frames.
    void (*recordTimelineState)(CObject* document, CArray* frames, double frameRate, uint32_t exportMode);
    // Records an object's frame state at a frame; the frame where the timeline goes on.
    int32_t (*recordFrameState)(CObject* object, CArray* frames, int32_t frame, double frameRate, uint32_t exportMode);
    // Writes one frame into an SWF record list (CFrame::ExportToSwf); the SWF export installs it.
    void (*exportFrameToSwf)(CFrame* frame, CSwfExport* exportState, CSwfRecordList* records);
    // Frees SWF records a frame still holds.
    void (*releaseSwfRecords)(std::vector<CSwfRecord*>& records);
};

// Installs the passes (a null member keeps the one installed).
void SetTimelinePasses(const CTimelinePasses& passes);
const CTimelinePasses& TimelinePasses();
// Back to the passes that record nothing (keeping those installed with InstallBaseTimelinePasses).
void ResetTimelinePasses();
// Installs passes that a reset keeps (the SWF export's frame writer and depth base, at start-up).
void InstallBaseTimelinePasses(const CTimelinePasses& passes);
