// The SWF 8 export driver: writes a document as a SWF file for Flash Player 8 and below (AVM1) from
// an export copy, frame by frame with progress, then the SWF files of nested movies.
//
// The work on the copy (cloning, code generation, the element export walk, the timeline and frame
// records) is done by the steps below. The defaults are the real steps (swf8_steps.h); tests put
// stand-ins in their place. While the steps run the copy points at the export (CProject::swfExport)
// whose movie is the one the steps receive.
#pragma once

#include <cstdint>
#include <string>

class CProject;
class CScriptContext;
class CSwfExport;
class CSwfMovie;

// A nested movie taken from the copy's queue: its SWF movie, the file it goes to and its canvas size
// in pixels. The walk keeps its own handle (the queued element's reference) in entry.
struct CSwfNestedMovie {
    CSwfMovie* movie = nullptr;
    std::string path;
    int32_t width = 0;
    int32_t height = 0;
    void* entry = nullptr;
};

struct CSwf8ExportSteps {
    // The export copy of the document (becoming its run copy): a clone with the working frame rate and
    // a link to the document. Null when it cannot be made.
    CProject* (*makeCopy)(CProject* document, double workingFrameRate);
    // Hands the copy the movie being built and prepares it: canvas size, owner links, start state,
    // the script keywords in its used names, the class-code pass and the instance paths.
    void (*prepare)(CProject* copy, CSwfMovie* movie, CScriptContext* ctx);
    // SetBackgroundColor and, with click_through, the button over the stage.
    void (*writeClickThrough)(CProject* copy, CSwfMovie* movie);
    // The copy's run state and its scripts for AVM1; errors are reported through the context.
    void (*assembleScripts)(CProject* copy, CScriptContext* ctx);
    // The "_init_globals" DoInitAction sprite.
    void (*writeInitGlobals)(CProject* copy, CSwfMovie* movie);
    // The element export walk: character definitions and class scripts; queues nested movies.
    void (*walk)(CProject* copy, CSwfMovie* movie, CScriptContext* ctx);
    // Sets the owner links again and builds the timeline and its frame code at the working frame
    // rate; the number of built frames, or -1 when the copy has no build array.
    int32_t (*buildFrames)(CProject* copy, double workingFrameRate);
    // The placement, removal and action records of frame `index` (the driver adds the ShowFrame).
    void (*exportFrame)(CProject* copy, int32_t index, CSwfMovie* movie);
    // Restores the copy's start state with its children.
    void (*restoreStartState)(CProject* copy);
    // Takes the last queued nested movie off the copy's queue; false when the queue is empty.
    bool (*takeNestedMovie)(CProject* copy, CSwfNestedMovie& out);
    // Releases the entry's reference and destroys its SWF movie.
    void (*releaseNestedMovie)(CSwfNestedMovie& entry);
    // The copy's end-of-run pass; the class names given since the preparation are forgotten.
    void (*endRun)(CProject* copy);
    // Closes the windows of the copy and releases the driver's reference to it.
    void (*releaseCopy)(CProject* document, CProject* copy);
};

// The steps in use, and the defaults described above.
const CSwf8ExportSteps& Swf8ExportSteps();
CSwf8ExportSteps DefaultSwf8ExportSteps();
// Installs the steps (a null member takes the default's).
void SetSwf8ExportSteps(const CSwf8ExportSteps& steps);

// frame_rate_export (at least 1) when frame_rate_export_on is set, else the frame rate.
double GetExportFrameRate(CProject* document);

// The start every export run of a document shares: false when an export or generation of it is
// running (nothing is done then); else the document is marked busy, a preview run stops, the random
// generator is seeded, the error count, the results window and the export notes are reset, the context
// is bound to the document and the progress window opens. The end (after the driver closed the progress
// window and released its copy): the export notes are shown in the results window, windows are queued
// for an update, the pool returns its free blocks and the document is ready again.
bool BeginDocumentExport(CProject* document, CScriptContext& ctx);
void EndDocumentExport(CProject* document);
// Lets the export's walk refresh the progress window (after each child and every 10 frames).
void AttachExportProgress(CSwfExport& ex);

// Exports the document to its export file name. False when an export of it is running (nothing is
// done then: no window, the error count untouched) or when the main file was not written (reported);
// script errors are reported and still give true.
bool ExportSwf8(CProject* document);
