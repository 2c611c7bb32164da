// libFuzzer target: any bytes loaded as a document with the timeline classes in place: the movie,
// animation and project records with their version fix-ups; then a movie's build frames are applied
// one after another, and an animation first builds its timeline and then applies it; then the
// document plays 30 ticks of 1/20 s from its first frame, looping; last it is walked into SWF records
// for Flash 8 and the file is written in memory.
#include "core/archive.h"
#include "elements/element_tick.h"
#include "fuzz_common.h"
#include "object/array.h"
#include "object/deferred_release.h"
#include "object/document_types.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "swf/export_names.h"
#include "swf/export_walk.h"
#include "swf/swf_export.h"
#include "timeline/frame.h"
#include "timeline/movie.h"
#include "values/runtime/listener_queue.h"
#include "values/value_units.h"

void InitScriptKeywordTables();

namespace {

void ApplyEveryFrame(CUnit* buildUnit) {
    if (buildUnit == nullptr || !buildUnit->IsObject() || !buildUnit->IsArray()) return;
    CArray* build = static_cast<CArray*>(buildUnit);
    for (int32_t i = 0; i < build->Count(); ++i)
        if (CFrame* frame = AsFrame(build->ItemAt(i))) frame->ApplyChanges(1);
}

// Names, definitions and frames of the document, then the compressed file.
void WalkIntoSwf(CProject* project) {
    CSwfExport ex(true);
    AttachSwfExport(project, &ex);
    AssignExportPaths(ex, project, 4);
    ExportSwfContainer(ex, project, nullptr, 0);
    ExportSwfFrames(ex, project, ex.movie->list);
    CByteStream out;
    ex.movie->WriteToStream(out, 8, 11000, 8000, 20);
    AttachSwfExport(project, nullptr);
}

// The first tick shows the current frame; each later one moves on by a frame, wrapping at the end.
void PlayTicks(CProject* project, int32_t ticks) {
    CScriptContext ctx;
    ctx.PushObject(project);
    project->playingFlag = 1;
    project->Tick(0, kTickReal, &ctx);
    for (int32_t i = 0; i < ticks; ++i) {
        project->Tick(20, kTickReal | kTickWrap, &ctx);
        ReleaseDeferred();
    }
    ctx.PopObject();
    ClearQueuedListenerCalls();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzz::Begin();
        fuzz::UseScratchFolders();
        CreateSharedUnits();
        RegisterAllLayers();
        RegisterFileTypes();
        InitScriptKeywordTables();
        InitScriptRuntime();
        return true;
    }();
    (void)ready;
    fuzz::Begin();
    CObject* object = LoadObjectFromMemory(data, fuzz::Size(size), "fuzz.movie");
    if (object != nullptr) {
        AddReference(object);
        if (CAnimateFrames* animation = AsAnimateFrames(object)) animation->BuildTimeline(nullptr, 20, 0);
        if (CProject* project = AsProject(object)) {
            ApplyEveryFrame(project->GetBuildArray());
            PlayTicks(project, 30);
            WalkIntoSwf(project);
        }
        ReleaseReference(object);
    }
    ReleaseDeferred();
    CloseAllArchives();
    return 0;
}
