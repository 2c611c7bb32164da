#include "export/swf8_export.h"

#include <cstring>
#include <memory>

#include "core/byte_stream.h"
#include "core/pool_alloc.h"
#include "core/random.h"
#include "core/text_string.h"
#include "elements/image.h"
#include "export/amf_writer.h"
#include "export/export_progress.h"
#include "export/export_state.h"
#include "export/html_page.h"
#include "export/swf8_steps.h"
#include "object/array.h"
#include "object/object_hooks.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "orvo_core_error/orvo_core_error.h"
#include "swf/swf_export.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"
#include "timeline/movie.h"
#include "timeline/project.h"
#include "timeline/project_run.h"

namespace {

constexpr uint32_t kExportCloneFlags = 0x405a;
constexpr int32_t kProgressEvery = 10;
// The build array's own flags (typed, held with a back-link), set without notifying anybody.
constexpr uint32_t kBuildArrayFlags = 3 | kSetQuiet;

void DefaultReleaseCopy(CProject*, CProject* copy) { ReleaseReference(copy); }

CSwf8ExportSteps& InstalledSteps() {
    static CSwf8ExportSteps steps = DefaultSwf8ExportSteps();
    return steps;
}

template <class F>
void Fill(F& member, F fallback) {
    if (member == nullptr) member = fallback;
}

// Writes the movie's file so that a failure leaves the old file whole; false after a report.
bool WriteMovieFile(CSwfMovie& movie, const char* path, int32_t version, int32_t width, int32_t height, double rate) {
    CByteStream bytes;
    if (!movie.WriteToStream(bytes, version, width * 20, height * 20, rate)) return false;
    return WriteExportFileSafely(path, std::string(reinterpret_cast<const char*>(bytes.data), bytes.length));
}

// The records of the copy into the movie: the steps from the file attributes to the last frame.
void BuildMovie(const CSwf8ExportSteps& steps, CProject* document, CProject* copy, CSwfMovie& movie,
                CScriptContext& ctx) {
    steps.prepare(copy, &movie, &ctx);
    const char* security = document->GetTextProperty("swf_security");
    movie.AddRecord(MakeSwfFileAttributes(security != nullptr ? security : "local", false));
    steps.writeClickThrough(copy, &movie);
    steps.assembleScripts(copy, &ctx);
    steps.writeInitGlobals(copy, &movie);
    steps.walk(copy, &movie, &ctx);
    int32_t frames = steps.buildFrames(copy, document->runFrameRate);
    for (int32_t i = 0; i < frames; ++i) {
        steps.exportFrame(copy, i, &movie);
        movie.AddRecord(new CSwfShowFrame);
        if (i % kProgressEvery == 0) UpdateProgressWindow(i + 1, frames);
    }
    steps.restoreStartState(copy);
}

}  // namespace

// A movie's or a frame sequence's copy builds its timeline anew (the frame step clears it first), so
// the document's built frames are set aside while it is cloned: copied, they would only be thrown
// away, and the export would hold them twice meanwhile.
CProject* MakeExportCopy(CProject* document, double workingFrameRate) {
    CUnit* built = AsMovie(document) != nullptr || AsAnimateFrames(document) != nullptr ? document->GetBuildArray()
                                                                                         : nullptr;
    const bool setAside = built != nullptr && built->IsArray();
    if (setAside) {
        AddReference(built);
        document->SetPropertyUnit("build_array", new CArray(true), kBuildArrayFlags, nullptr);
    }
    CProject* copy = AsProject(document->Clone(kExportCloneFlags));
    if (setAside) {
        document->SetPropertyUnit("build_array", built, kBuildArrayFlags, nullptr);
        ReleaseReference(built);
    }
    if (copy == nullptr) return nullptr;
    copy->runFrameRate = workingFrameRate;
    copy->runSource = document;
    return copy;
}

CSwf8ExportSteps DefaultSwf8ExportSteps() {
    CSwf8ExportSteps steps{};
    FillRealSwf8ExportSteps(steps);
    steps.releaseCopy = &DefaultReleaseCopy;
    return steps;
}

const CSwf8ExportSteps& Swf8ExportSteps() { return InstalledSteps(); }

void SetSwf8ExportSteps(const CSwf8ExportSteps& given) {
    CSwf8ExportSteps steps = given;
    CSwf8ExportSteps d = DefaultSwf8ExportSteps();
    Fill(steps.makeCopy, d.makeCopy);
    Fill(steps.prepare, d.prepare);
    Fill(steps.writeClickThrough, d.writeClickThrough);
    Fill(steps.assembleScripts, d.assembleScripts);
    Fill(steps.writeInitGlobals, d.writeInitGlobals);
    Fill(steps.walk, d.walk);
    Fill(steps.buildFrames, d.buildFrames);
    Fill(steps.exportFrame, d.exportFrame);
    Fill(steps.restoreStartState, d.restoreStartState);
    Fill(steps.takeNestedMovie, d.takeNestedMovie);
    Fill(steps.releaseNestedMovie, d.releaseNestedMovie);
    Fill(steps.endRun, d.endRun);
    Fill(steps.releaseCopy, d.releaseCopy);
    InstalledSteps() = steps;
}

double GetExportFrameRate(CProject* document) {
    if (!document->GetBooleanProperty("frame_rate_export_on")) return document->GetFrameRate();
    double rate = document->GetNumberProperty("frame_rate_export");
    return rate >= 1 ? rate : 1;
}

bool BeginDocumentExport(CProject* document, CScriptContext& ctx) {
    if (!IsExportReady(document)) return false;
    SetExportReady(document, false);
    // A preview run ends first; a project that runs itself (the player's, a page's) goes on.
    if (document->runCopy != nullptr) StopProjectRun(document);
    RandomSeed(-1);
    ResetErrorCount(true);
    document->exportNotes.Clear();
    ctx.SetProject(document);
    OpenProgressWindow();
    return true;
}

void EndDocumentExport(CProject* document) {
    // What the export could not carry over to its target, each said once.
    for (int32_t i = 0; i < document->exportNotes.Count(); ++i) OutputMessage(document->exportNotes.GetAt(i));
    document->exportNotes.Clear();
    if (ObjectHooks().UpdateWindowsOfTree != nullptr) ObjectHooks().UpdateWindowsOfTree(document, 4);
    PoolReleaseFree();
    SetExportReady(document, true);
}

void AttachExportProgress(CSwfExport& ex) {
    ex.progress = [](void*) { RefreshProgressWindow(); };
}

bool ExportSwf8(CProject* document) {
    CScriptContext ctx;
    if (!BeginDocumentExport(document, ctx)) return false;
    const CSwf8ExportSteps steps = Swf8ExportSteps();  // a step may install others meanwhile
    document->runFrameRate = document->GetFrameRate();
    CString path(document->GetExportFileName());
    bool written = false;
    CProject* copy = steps.makeCopy(document, document->runFrameRate);
    if (copy != nullptr) {
        AddReference(copy);
        document->runCopy = copy;
        // The export the walk and the code generation write into while the copy points at it.
        CSwfExport ex(true);
        ex.frameRate = document->runFrameRate;
        AttachExportProgress(ex);
        AttachSwfExport(copy, &ex);
        CSwfMovie& movie = *ex.movie;
        BuildMovie(steps, document, copy, movie, ctx);
        int32_t width = 0, height = 0;
        ExportCanvasSize(document, width, height);
        int32_t version = static_cast<int32_t>(document->GetNumberProperty("swf_version"));
        document->runFrameRate = GetExportFrameRate(document);
        written = WriteMovieFile(movie, path.data, version, width, height, document->runFrameRate);
        ex.movie = std::make_unique<CSwfMovie>(false);  // the written records are freed
        // Nested movies, last queued first; each file written joins the document's exported files.
        CSwfNestedMovie nested;
        while (steps.takeNestedMovie(copy, nested)) {
            if (nested.movie != nullptr &&
                WriteMovieFile(*nested.movie, nested.path.c_str(), version, nested.width, nested.height,
                               document->runFrameRate))
                AddExportFile(document, nested.path.c_str());
            steps.releaseNestedMovie(nested);
            nested = CSwfNestedMovie();
        }
        steps.endRun(copy);
        AttachSwfExport(copy, nullptr);
    }
    CloseProgressWindow();
    document->SetExportFileName(path.data, 0);
    if (copy != nullptr) {
        document->runCopy = nullptr;
        steps.releaseCopy(document, copy);
    }
    if (written) {
        AddExportFile(document, path.data);
        TrustFolderInFlashPlayer(path.data);
    }
    EndDocumentExport(document);
    return written;
}
