// libFuzzer target: any bytes loaded as a document with the timeline classes in place: the movie,
// animation and project records with their version fix-ups; then a movie's build frames are applied
// one after another, and an animation first builds its timeline and then applies it; then the
// document plays 30 ticks of 1/20 s from its first frame, looping; last it is walked into SWF records
// for Flash 8 and the file is written in memory. Each document is also walked for its class code in the
// Flash 8 and both Flash 9 modes, and the Flash 8 code of every element is compiled.
#include "codegen/class_scripts.h"
#include "codegen/element_export.h"
#include "core/archive.h"
#include "core/code_string.h"
#include "elements/image.h"
#include "script/event_scripts.h"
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
#include "swf/swf_action.h"
#include "swf/export_walk.h"
#include "swf/swf_export.h"
#include "timeline/frame.h"
#include "timeline/movie.h"
#include "timeline/project.h"
#include "values/runtime/listener_queue.h"
#include "values/value_units.h"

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

// The Flash 8 code registered for the object and the elements below it, compiled.
void CompileRegistered(CEventScripts& registry, CObject* object, int32_t depth) {
    if (object == nullptr || depth > 64) return;
    CCodeString text;
    text.exportMode = 4;
    registry.WriteEventScripts(object, text, 0x1 | 0x2 | 0x4);
    registry.WriteEventScripts(object, text, 0x20);
    if (text.length != 0) delete CompileElementActions(text.data, 0);
    if (!object->IsArray()) return;
    CArray* array = static_cast<CArray*>(object);
    for (int32_t i = 0; i < array->Count(); ++i)
        if (CImage* child = AsImage(array->ItemAt(i))) CompileRegistered(registry, child, depth + 1);
}

// The class-script walk in each mode, with a registry of its own; Flash 8 last, its code compiled.
void AssembleClassCode(CProject* project) {
    CEventScripts* kept = project->eventScripts;
    for (int32_t mode : {0x20, 0x80, 4}) {
        project->eventScripts = nullptr;
        CScriptContext ctx;
        AssembleClassScripts(project, mode, 0, &ctx);
        if (mode == 4 && project->eventScripts != nullptr) CompileRegistered(*project->eventScripts, project, 0);
        delete project->eventScripts;
    }
    project->eventScripts = kept;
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
    fuzz::Start(fuzz::kScratchFolders | fuzz::kAllLayers | fuzz::kFileTypes | fuzz::kScripts);
    CObject* object = LoadObjectFromMemory(data, fuzz::Size(size), "fuzz.movie");
    if (object != nullptr) {
        AddReference(object);
        if (CAnimateFrames* animation = AsAnimateFrames(object)) animation->BuildTimeline(nullptr, 20, 0);
        if (CProject* project = AsProject(object)) {
            ApplyEveryFrame(project->GetBuildArray());
            PlayTicks(project, 30);
            AssembleClassCode(project);
            WalkIntoSwf(project);
        }
        ReleaseReference(object);
    }
    ReleaseDeferred();
    CloseAllArchives();
    return 0;
}
