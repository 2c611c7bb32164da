/*
 * Runs a project in two ways. A preview clones the edited project, links the two through runCopy
 * and runSource, and runs the clone; a player's run prepares and runs the project itself. Both
 * save the start state, assemble class scripts, build the timeline code, restore the start state,
 * prepare, and play a first tick. After that a project on the idle list is driven by
 * RunningProjectTick, which plays frames by the clock, until StopProjectRun takes the links apart.
 * The script methods and built-in services that InstallProjectRun registers lead into the same
 * functions.
 */
#include "timeline/project_run.h"

#include <cstdio>

#include "core/pool_alloc.h"
#include "core/random.h"
#include "core/registry.h"
#include "elements/image.h"
#include "elements/element_tick.h"
#include "object/child_passes.h"
#include "object/deferred_release.h"
#include "object/idle_objects.h"
#include "object/method_call.h"
#include "object/object_methods.h"
#include "object/object_paths.h"
#include "object/script_context.h"
#include "object/selection.h"
#include "object/undo.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "script/builtins.h"
#include "script/compile.h"
#include "script/event_scripts.h"
#include "timeline/frame.h"
#include "timeline/movie.h"
#include "timeline/project.h"
#include "values/value_units.h"

namespace {

constexpr uint32_t kCloneForRun = 0x805A;
constexpr uint32_t kHideForStart = 0x4008;
constexpr int32_t kRunMode = 2;
constexpr uint32_t kUpdateAfterStart = 10;
constexpr uint32_t kUpdatePlayerStart = 8;

// The start object's counterpart in the run copy: the object at the same path, or null.
CObject* FindInRunCopy(CProject* project, CProject* copy, CObject* startObject) {
    // The project itself yields null, so the timeline is then built without a start object. Other
    // objects are looked up by path, since a pointer into the edited project means nothing in the
    // clone.
    if (startObject == nullptr || startObject == project) return nullptr;
    CString path;
    startObject->GetPath(path, kPathProject, nullptr, false);
    if (path.length == 0) return nullptr;
    return copy->FindByPath(path.data);
}

// The timeline code of the document from the first frame: a movie's frame code, a frame sequence's
// timeline.
void BuildTimelineCode(CProject* document, CObject* startObject, double frameRate, uint32_t mode) {
    if (CMovie* movie = AsMovie(document))
        movie->MakeTimelineCode(0, frameRate, mode);
    else if (CAnimateFrames* animation = AsAnimateFrames(document))
        animation->BuildTimeline(startObject, frameRate, mode);
}

// The run preparation passes of the object model for the editor's and player's run.
bool PrepareForRun(CProject* project, CScriptContext* ctx) {
    project->BeginRun();
    return project->PrepareRun(kPrepareChildren, kRunMode, ctx);
}

// The first tick and the lists a started run joins.
void StartPlaying(CProject* run, bool playing, uint32_t updateFlags, CScriptContext* ctx) {
    run->ResetOrigin();
    if (playing) run->playingFlag = 1;
    // Zero makes the next RunningProjectTick start the clock, so the tick below counts for no run
    // time.
    run->tickCount = 0;
    run->Tick(0, kTickReal, ctx);
    run->Update(updateFlags);
}

void ApplyFrame(CUnit* frame, int32_t flags) {
    if (CFrame* f = AsFrame(frame)) f->ApplyChanges(flags);
}

void PlayFrame(CUnit* frame, CScriptContext* ctx) {
    if (CFrame* f = AsFrame(frame)) f->Play(ctx);
}

CProject* MovieProject(CUnit* self) {
    CObject* object = static_cast<CObject*>(self);
    return AsProject(object->GetMovie() != nullptr ? object->GetMovie() : object);
}

CUnit* StartEvents(CUnit* self, CMethodCall& call, bool showEvents) {
    CProject* project = MovieProject(self);
    if (project == nullptr) return nullptr;
    // The project itself starts with mode 2; for an object inside it, 0 leaves the choice to
    // StartPreviewRun.
    uint32_t mode = self == project ? 2 : 0;
    (void)call;
    StartPreviewRun(project, static_cast<CObject*>(self), mode, showEvents);
    return nullptr;
}

CUnit* Object_showEvents(CUnit* self, CMethodCall& call) { return StartEvents(self, call, true); }
CUnit* Object_startEvents(CUnit* self, CMethodCall& call) { return StartEvents(self, call, false); }

CUnit* Object_stopEvents(CUnit* self, CMethodCall&) {
    if (CProject* project = MovieProject(self)) {
        // Leaving the idle list ends the ticks before the stop. A preview's runCopy stays linked
        // here; finishEvents is the call that takes it apart.
        RemoveIdleObject(project);
        project->Stop();
    }
    return nullptr;
}

CUnit* Object_playEvents(CUnit* self, CMethodCall&) {
    if (CProject* project = MovieProject(self)) {
        project->playingFlag = 1;
        AddIdleObject(project);
    }
    return nullptr;
}

CUnit* Object_isEventsOpen(CUnit* self, CMethodCall&) {
    CProject* project = MovieProject(self);
    return NewBooleanUnit(project != nullptr && project->runCopy != nullptr);
}

// From inside a preview, runSource leads back to the edited project, because StopProjectRun finds
// the clone through that project's runCopy.
CUnit* Object_finishEvents(CUnit* self, CMethodCall&) {
    // Without a stand-alone player window, the run of the movie ends.
    if (CProject* project = MovieProject(self)) StopProjectRun(project->runSource != nullptr ? project->runSource : project);
    return nullptr;
}

// The registry of the object's project, made when the project has none yet.
CEventScripts* ProjectScripts(CUnit* self) {
    CObject* object = static_cast<CObject*>(self);
    CProject* project = AsProject(object->GetProject(nullptr));
    if (project == nullptr) project = MovieProject(self);
    if (project == nullptr) return nullptr;
    if (project->eventScripts == nullptr) project->eventScripts = new CEventScripts(project);
    return project->eventScripts;
}

CUnit* Object_addDirective(CUnit* self, CMethodCall& call) {
    if (CEventScripts* scripts = ProjectScripts(self)) scripts->AddDirective(static_cast<CObject*>(self), call.ArgText(0));
    return NewNumberUnit(0);
}

// addClassFunction and addClassProperty: the code for the language, translated into parts once.
CUnit* AddClassCode(CUnit* self, CMethodCall& call, int32_t events) {
    int32_t mode = LanguageCode(call.ArgText(1), call.ctx);
    if (CEventScripts* scripts = ProjectScripts(self))
        scripts->AddEventScript(static_cast<CObject*>(self), nullptr, events, mode, call.ArgText(0), "soft",
                                kScriptNoDuplicates | kScriptTranslate);
    return NewNumberUnit(0);
}

CUnit* Object_addClassFunction(CUnit* self, CMethodCall& call) { return AddClassCode(self, call, kEventMemberFunctions); }
CUnit* Object_addClassProperty(CUnit* self, CMethodCall& call) { return AddClassCode(self, call, kEventMemberVariables); }

// pollObject and pollRemove of a running script: the project's sprite object keeps the poll objects.
void PollObjectOfProject(CObject* project, CObject* object, bool add) {
    CImage* target = AsImage(project->GetSpriteObject());
    if (target == nullptr) return;
    if (add)
        target->AddPollObject(object);
    else
        target->RemovePollObject(object);
}

// The run-time service that was installed before this one; it answers for projects that are not on
// the idle list.
double (*g_defaultRunTime)(CObject*) = nullptr;

double ProjectRunTime(CObject* project) {
    CProject* running = AsProject(project);
    if (running != nullptr && IsIdleObject(running)) return running->runTime;
    return g_defaultRunTime != nullptr ? g_defaultRunTime(project) : 0;
}

// The restart built-in: the project plays again from its first frame, as the exported movie's
// gotoAndPlay(1) does. Clones made during the run stay: the script that restarts may be one of theirs.
void RestartProject(CObject* project) {
    CImage* movie = dynamic_cast<CImage*>(project);
    if (movie != nullptr) movie->GotoAndPlay("1", nullptr);
}

}  // namespace

// Ends the project's earlier preview, then builds and starts a clone. The project holds a
// reference to the clone through runCopy, and the clone holds one to the project through
// runSource; this ring lasts until StopProjectRun opens it.
CProject* StartPreviewRun(CProject* project, CObject* startObject, uint32_t exportMode, bool showEvents) {
    if (project == nullptr || !project->enabled) return nullptr;
    // Serves as a lock: a start that comes in while this one is at work, say from a script of the
    // clone, is refused by the test above. It is set back at the end on success and failure alike.
    project->enabled = false;
    AddReference(project);
    TrimUndoHistory(8);
    // runCopy has to be free before a new clone takes its place, or the old one's references would
    // never be dropped.
    StopProjectRun(project);
    ClearSelection(false);
    if (project->GetFileName()[0] == 0) project->SaveBackup();
    RandomSeed(-1);
    ResetErrorCount(false);
    if (CUnit* build = project->GetBuildArray(); build != nullptr && build->IsArray())
        static_cast<CArray*>(build)->ClearArray(0);

    CProject* copy = AsProject(project->Clone(kCloneForRun));
    CProject* result = nullptr;
    if (copy != nullptr) {
        project->runCopy = copy;
        AddReference(copy);
        copy->runSource = project;
        AddReference(project);
        copy->eventScripts = new CEventScripts(copy);

        CScriptContext ctx;
        ctx.PushObject(copy);
        copy->stopOnError = GetRegistryNumber("Options", nullptr, "stop_on_error", 1) != 0;
        copy->SetVisible(true);
        copy->playsWithoutEventDisplay = !showEvents;
        copy->SetOwners(nullptr, nullptr, nullptr, nullptr);
        // Building the timeline may change elements, so the start state is saved first and brought
        // back before the preparation.
        copy->SaveStartState(true);
        CObject* start = FindInRunCopy(project, copy, startObject);
        double frameRate = project->GetFrameRate();
        copy->runFrameRate = frameRate;
        // The mode is unsigned, so only 0 is replaced: a start on an object passes 0 and builds
        // with 258, a start on the project passes 2 and keeps it.
        uint32_t mode = exportMode < 1 ? 258 : exportMode;
        // The class scripts of the run copy's elements register themselves with their class code.
        AssembleClassScriptsOf(copy, static_cast<int32_t>(mode), &ctx);
        BuildTimelineCode(copy, start, frameRate, mode);
        copy->HideChildren(kHideForStart);
        copy->RestoreStartState(true);
        if (PrepareForRun(copy, &ctx)) {
            StartPlaying(copy, !showEvents, kUpdateAfterStart, &ctx);
            copy->modified = 0;
            // The "Show events" window joins when the editor's windows exist; meanwhile a run copy
            // counts as shown.
            if (!showEvents) AddIdleObject(copy);
            // The project joins too, yet plays nothing: its tick returns at once while runCopy is
            // set.
            AddIdleObject(project);
            // The preview rate replaces only the pace of the ticks, as the timeline code is
            // already built at the project's own rate. At 20, a frame is due after more than 0.05
            // seconds.
            if (GetRegistryNumber("Options", nullptr, "frame_rate_preview_on", 0) != 0)
                copy->runFrameRate = GetRegistryNumber("Options", nullptr, "frame_rate_preview", 20);
            result = copy;
        } else {
            // A failed preparation is undone like a finished run, so runCopy is null again and the
            // function returns null.
            StopProjectRun(project);
        }
        ctx.PopObject();
    }
    project->enabled = true;
    ReleaseReference(project);
    return result;
}

// Picks between resuming and a full start. While runMode is set the prepared state is kept and the
// project only plays on, rejoining the idle list if it had left it.
bool StartProjectRun(CProject* project) {
    if (project == nullptr) return false;
    if (project->runMode && IsIdleObject(project)) {
        project->playingFlag = 1;
        return true;
    }
    if (project->runMode) {
        project->playingFlag = 1;
        AddIdleObject(project);
        return true;
    }
    RandomSeed(-1);
    ResetErrorCount(false);
    CScriptContext ctx;
    ctx.PushObject(project);
    project->SetVisible(true);
    project->SetOwners(nullptr, nullptr, nullptr, nullptr);
    project->SaveStartState(true);
    project->tickCount = 0;
    project->runFrameRate = project->GetFrameRate();
    if (project->eventScripts == nullptr) project->eventScripts = new CEventScripts(project);
    AssembleClassScriptsOf(project, kRunMode, &ctx);
    BuildTimelineCode(project, nullptr, project->runFrameRate, kRunMode);
    project->HideChildren(kHideForStart);
    project->RestoreStartState(true);
    bool ok = PrepareForRun(project, &ctx);
    if (ok) {
        StartPlaying(project, true, kUpdatePlayerStart, &ctx);
        AddIdleObject(project);
    }
    ctx.PopObject();
    return ok;
}

void RunningProjectTick(CProject* project) {
    if (project->runCopy != nullptr) {
        // The run copy's windows are updated when the editor has them; until then it counts as shown.
        return;
    }
    int64_t counter = GetHighResolutionTime();
    // The first call only sets the clock's zero point; StartPlaying has already ticked the first
    // frame.
    if (project->tickCount == 0) {
        project->runTime = 0;
        project->lastFrameTime = 0;
        project->startCounter = counter;
    } else {
        int64_t frequency = GetHighResolutionFrequency();
        // Seconds since the first call: 25000000 counts at 10000000 per second make 2.5. A
        // frequency of 0 gives 0, and then no frame falls due.
        project->runTime = frequency > 0 ? static_cast<double>(counter - project->startCounter) / frequency : 0;
        double rate = project->runFrameRate;
        // At 20 frames per second a frame is due once more than 0.05 seconds have passed. The last
        // frame time becomes the present time, so a stall of a second brings one frame and not
        // twenty.
        if (rate > 0 && project->runTime - project->lastFrameTime > 1.0 / rate) {
            project->lastFrameTime = project->runTime;
            AddReference(project);
            {
                CScriptContext ctx;
                ctx.PushObject(project);
                project->Tick(rate, kTickReal | kTickWrap, &ctx);
                ctx.PopObject();
            }
            ReleaseReference(project);
        }
    }
    if (project->errorReported && project->stopOnError) {
        // Destroying the run's window ends the run; without one the run stops here.
        CProject* source = project->runSource;
        // In a preview this project is the clone, and StopProjectRun drops references to it, so
        // the function leaves without touching it again.
        if (source != nullptr) {
            StopProjectRun(source);
            return;
        }
        RemoveIdleObject(project);
        project->Stop();
    }
    ++project->tickCount;
}

// Takes a preview apart in a fixed order: off the idle list, stopped, the leave-run pass, errors
// reported, scripts deleted, links cleared, references dropped. Without a run copy it does little
// more than take the project off the idle list.
void StopProjectRun(CProject* project) {
    if (project == nullptr) return;
    // Keeps the project alive while the clone's reference to it is dropped below; that might be
    // the last one.
    AddReference(project);
    if (CProject* copy = project->runCopy) {
        RemoveIdleObject(copy);
        ShowPointer();
        copy->StopRun(true);
        copy->PrepareRun(kPrepareChildren | kPrepareLeaveRun, kRunMode, nullptr);
        copy->EndRun();
        // The messages are stored in the clone, so they go out before its reference is released.
        ReportRunErrors(copy);
        delete copy->eventScripts;
        copy->eventScripts = nullptr;
        project->runCopy = nullptr;
        if (copy->runSource == project) {
            copy->runSource = nullptr;
            ReleaseReference(project);
        }
        ReleaseReference(copy);
    }
    RemoveIdleObject(project);
    ReleaseReference(project);
    PoolReleaseFree();
}

void ReportRunErrors(CProject* runCopy) {
    if (runCopy == nullptr) return;
    for (const std::string& message : runCopy->runMessages) OutputMessage(message.c_str());
    runCopy->runMessages.clear();
    if (ErrorCount() != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%d errors found", ErrorCount());
        OutputMessage(text);
    }
}

// Being on the idle list is the test for running, so a stopped project yields 0 although its
// runTime still holds the last value.
double GetProjectRunTime(CObject* object) {
    if (object == nullptr) return 0;
    CProject* project = AsProject(object->GetMovie() != nullptr ? object->GetMovie() : object);
    if (project == nullptr || !IsIdleObject(project)) return 0;
    return project->runTime;
}

void InstallProjectRun() {
    SetElementFrameHooks({&ApplyFrame, &PlayFrame});
    SetObjectMethodService("showEvents", &Object_showEvents);
    SetObjectMethodService("startEvents", &Object_startEvents);
    SetObjectMethodService("stopEvents", &Object_stopEvents);
    SetObjectMethodService("playEvents", &Object_playEvents);
    SetObjectMethodService("isEventsOpen", &Object_isEventsOpen);
    SetObjectMethodService("finishEvents", &Object_finishEvents);
    SetObjectMethodService("addDirective", &Object_addDirective);
    SetObjectMethodService("addClassFunction", &Object_addClassFunction);
    SetObjectMethodService("addClassProperty", &Object_addClassProperty);
    BuiltinServices& services = GetBuiltinServices();
    // On a second installation the service is already ProjectRunTime; storing that as the default
    // would make the function call itself without end.
    if (services.projectRunTime != &ProjectRunTime) g_defaultRunTime = services.projectRunTime;
    services.projectRunTime = &ProjectRunTime;
    services.pollObject = &PollObjectOfProject;
    services.restartProject = &RestartProject;
}
