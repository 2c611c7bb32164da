// The steps of the SWF 8 export on the export copy: the copy is prepared for the walk (names and
// instance paths, the start state), the code generation writes the background, the click-through
// button and the "_init_globals" sprite, the element export walk defines the characters, the copy's
// timeline is built with its frame code and written frame by frame, and every movie the walk queued
// for a file of its own is built in an export of its own after the main file.
#include "export/swf8_steps.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "codegen/as3_classes.h"
#include "codegen/element_export.h"
#include "core/string_list.h"
#include "elements/image.h"
#include "export/html_page.h"
#include "object/array.h"
#include "object/child_passes.h"
#include "object/script_context.h"
#include "script/event_scripts.h"
#include "script/keyword_tables.h"
#include "swf/export_names.h"
#include "swf/export_walk.h"
#include "swf/frame_export.h"
#include "swf/swf_export.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"
#include "timeline/frame.h"
#include "timeline/movie.h"
#include "timeline/project.h"

namespace {

constexpr uint32_t kModeFlash8 = 4;
// The run flags of the export's run preparation: the children too, without scroll tiles.
constexpr uint32_t kExportRunFlags = kPrepareChildren | kPrepareNoTiles;

// The queued movies of each export taken so far. The last queued is taken first; building one may
// queue more (the component files of its bitmaps), which are taken next.
std::unordered_map<const CSwfExport*, std::unordered_set<const CObject*>>& TakenMovies() {
    static std::unordered_map<const CSwfExport*, std::unordered_set<const CObject*>> taken;
    return taken;
}

// The document's timeline and frame code from frame 0 in a fresh build array: a movie's frame code,
// a frame sequence's timeline; other documents keep what their build array holds. The frames, or -1
// when the document has no build array.
int32_t BuildTimeline(CProject* document, double frameRate) {
    CMovie* movie = AsMovie(document);
    CAnimateFrames* animation = AsAnimateFrames(document);
    if (movie != nullptr || animation != nullptr) document->GetOrCreateBuildArray()->ClearArray(0);
    if (movie != nullptr)
        movie->MakeTimelineCode(0, frameRate, kModeFlash8);
    else if (animation != nullptr)
        animation->BuildTimeline(nullptr, frameRate, kModeFlash8);
    CUnit* build = document->GetBuildArray();
    if (build == nullptr || !build->IsObject() || !build->IsArray()) return -1;
    return static_cast<CArray*>(build)->Count();
}

// A frame of the document's build array with its label (the driver adds the ShowFrame).
void WriteFrame(CSwfExport& ex, CProject* document, int32_t index, CSwfRecordList& records) {
    CUnit* build = document->GetBuildArray();
    if (build == nullptr || !build->IsArray()) return;
    CFrame* frame = AsFrame(static_cast<CArray*>(build)->GetFrame(index));
    if (frame == nullptr) return;
    if (frame->labelFlag) records.Add(MakeSwfFrameLabel(frame->GetName()));
    ExportFrameToSwf(frame, ex, records);
}

// Names and instance paths of everything below the root; the words of the script language and the
// class names are taken first, so that no generated name equals one of them.
void AssignNames(CSwfExport& ex, CObject* root) {
    std::vector<std::string> keywords;
    CollectScriptKeywords(keywords);
    for (const std::string& word : keywords) ex.RegisterExportName(word.c_str(), 0);
    AssignExportPaths(ex, root, kModeFlash8);
}

// The class names of the copy's elements, recorded until the run ends: each element's class script
// and the NewObject that makes its instance use the name. An ActionScript 2 class lives in _global,
// where a timeline variable of the same name would hide it, so the class names avoid every name the
// export has handed out so far as well as each other; the document takes its name first.
void BeginClassNames(CProject* copy, const CSwfExport& ex) {
    if (copy->eventScripts == nullptr) return;
    CStringList& used = copy->eventScripts->UsedNames();
    for (const std::string& name : ex.UsedNames()) used.Add(name.c_str());
    AssignAs3ClassName(copy, nullptr, true, used);
    BeginAs3Classes(used);
}

CProject* RealMakeCopy(CProject* document, double workingFrameRate) {
    CProject* copy = MakeExportCopy(document, workingFrameRate);
    if (copy != nullptr && copy->eventScripts == nullptr) copy->eventScripts = new CEventScripts(copy);
    return copy;
}

void RealPrepare(CProject* copy, CSwfMovie*, CScriptContext*) {
    CSwfExport* ex = SwfExportOf(copy);
    copy->ApplyBitmapSize();
    copy->SetOwners(nullptr, nullptr, nullptr, nullptr);
    copy->SaveStartState(true);
    if (ex == nullptr) return;
    AssignNames(*ex, copy);
    BeginClassNames(copy, *ex);
}

void RealWriteClickThrough(CProject* copy, CSwfMovie* movie) { WriteClickThrough(copy, movie->list); }

void RealAssembleScripts(CProject* copy, CScriptContext* ctx) {
    copy->PrepareRun(kExportRunFlags, kModeFlash8, ctx);
    AssembleClassScriptsOf(copy, kModeFlash8, ctx);
}

void RealWriteInitGlobals(CProject* copy, CSwfMovie*) { WriteInitGlobals(copy); }

void RealWalk(CProject* copy, CSwfMovie*, CScriptContext*) {
    if (CSwfExport* ex = SwfExportOf(copy)) ExportSwfContainer(*ex, copy, nullptr, 0);
}

int32_t RealBuildFrames(CProject* copy, double workingFrameRate) {
    copy->SetOwners(nullptr, nullptr, nullptr, nullptr);
    if (CSwfExport* ex = SwfExportOf(copy)) ex->frameRate = workingFrameRate;
    return BuildTimeline(copy, workingFrameRate);
}

void RealExportFrame(CProject* copy, int32_t index, CSwfMovie* movie) {
    if (CSwfExport* ex = SwfExportOf(copy)) WriteFrame(*ex, copy, index, movie->list);
}

void RealRestoreStartState(CProject* copy) { copy->RestoreStartState(true); }

// A queued movie document in an export of its own: the background, the definitions and its frames
// (at least one) into a movie whose character ids start again at 1. While it is built the copy
// points at that export, so that the code generation names and places its elements there.
struct CNestedExport {
    CSwfExport ex{true};
    CProject* document = nullptr;
    CProject* copy = nullptr;
    CSwfExport* main = nullptr;
};

void BuildNestedMovie(CNestedExport& nested, double frameRate) {
    CSwfExport& ex = nested.ex;
    ex.source = nested.main;
    ex.frameRate = frameRate;
    ex.progress = nested.main->progress;
    ex.progressContext = nested.main->progressContext;
    AttachSwfExport(nested.copy, &ex);
    AttachSwfExport(nested.document, &ex);
    CProject* document = nested.document;
    document->SetOwners(nullptr, nullptr, nullptr, nullptr);
    AssignNames(ex, document);
    WriteClickThrough(document, ex.movie->list);
    ExportSwfContainer(ex, document, nullptr, 0);
    int32_t frames = BuildTimeline(document, frameRate);
    for (int32_t i = 0; i < frames; ++i) {
        WriteFrame(ex, document, i, ex.movie->list);
        ex.AddSwfRecord(new CSwfShowFrame);
    }
    if (frames <= 0) ex.AddSwfRecord(new CSwfShowFrame);
    document->swfExport = nullptr;
    AttachSwfExport(nested.copy, nested.main);
}

// A queued movie is written beside the main file, under the name its loading lines ask for.
std::string NestedMoviePath(CProject* copy, CObject* document) {
    std::string main = copy->runSource != nullptr ? copy->runSource->GetExportFileName() : "";
    size_t slash = main.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : main.substr(0, slash + 1);
    return folder + ExternalMovieFileName(document);
}

bool RealTakeNestedMovie(CProject* copy, CSwfNestedMovie& out) {
    CSwfExport* ex = SwfExportOf(copy);
    if (ex == nullptr) return false;
    std::unordered_set<const CObject*>& taken = TakenMovies()[ex];
    const std::vector<CObject*>& queue = ex->ExternalSwfMovies();
    for (size_t i = queue.size(); i-- > 0;) {
        if (!taken.insert(queue[i]).second) continue;
        CProject* document = AsProject(queue[i]);
        if (document == nullptr) continue;
        // A component file's records are made already: its movie is handed over as it is, to the
        // name it was given in the component folder.
        CSwfExport* own = document->swfExport;
        if (own != nullptr && own != ex) {
            if (own->movie == nullptr) continue;
            ExportCanvasSize(document, out.width, out.height);
            out.movie = own->movie.release();
            out.path = document->GetExportFileName();
            out.entry = nullptr;
            return true;
        }
        auto* nested = new CNestedExport;
        nested->document = document;
        nested->copy = copy;
        nested->main = ex;
        BuildNestedMovie(*nested, copy->runFrameRate);
        int32_t width = 0, height = 0;
        ExportCanvasSize(document, width, height);
        out.movie = nested->ex.movie.get();
        out.path = NestedMoviePath(copy, document);
        out.width = width;
        out.height = height;
        out.entry = nested;
        return true;
    }
    TakenMovies().erase(ex);
    return false;
}

// The nested export owns its movie; an entry without one (made by other steps) owns the movie itself.
void RealReleaseNestedMovie(CSwfNestedMovie& entry) {
    if (entry.entry == nullptr) delete entry.movie;
    delete static_cast<CNestedExport*>(entry.entry);
    entry.entry = nullptr;
    entry.movie = nullptr;
}

void RealEndRun(CProject* copy) {
    copy->StopRun(true);
    copy->PrepareRun(kPrepareChildren | kPrepareLeaveRun, kModeFlash8, nullptr);
    copy->EndRun();
    EndAs3Classes();
}

}  // namespace

void FillRealSwf8ExportSteps(CSwf8ExportSteps& steps) {
    steps.makeCopy = &RealMakeCopy;
    steps.prepare = &RealPrepare;
    steps.writeClickThrough = &RealWriteClickThrough;
    steps.assembleScripts = &RealAssembleScripts;
    steps.writeInitGlobals = &RealWriteInitGlobals;
    steps.walk = &RealWalk;
    steps.buildFrames = &RealBuildFrames;
    steps.exportFrame = &RealExportFrame;
    steps.restoreStartState = &RealRestoreStartState;
    steps.takeNestedMovie = &RealTakeNestedMovie;
    steps.releaseNestedMovie = &RealReleaseNestedMovie;
    steps.endRun = &RealEndRun;
}
