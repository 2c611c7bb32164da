/*
 * Fills the start-up table with the timeline classes. Five names get a factory here, a captureless
 * lambda that returns a new heap object built with the argument 1; the record, scene event,
 * effect, action and feature classes add theirs through their own functions, and InstallProjectRun
 * comes last.
 */
#include "timeline/timeline_classes.h"

#include "object/type_registry.h"
#include "timeline/action.h"
#include "timeline/delay.h"
#include "timeline/effect.h"
#include "timeline/feature.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/project.h"
#include "timeline/project_run.h"
#include "timeline/scene_event.h"

void RegisterTimelineClasses() {
    RegisterClassFactory("Project", []() -> CUnit* { return new CProject(1); });
    RegisterClassFactory("Delay", []() -> CUnit* { return new CDelay(1); });
    RegisterClassFactory("Movie", []() -> CUnit* { return new CMovie(1); });
    RegisterClassFactory("AnimateFrames", []() -> CUnit* { return new CAnimateFrames(1); });
    RegisterClassFactory("Frame", []() -> CUnit* { return new CFrame(1); });
    RegisterRecordClasses();
    RegisterSceneEventClasses();
    RegisterEffectClasses();
    RegisterActionClasses();
    RegisterFeatureClasses();
    InstallProjectRun();
}
