// Runs of a project: the editor's preview of a run copy, the stand-alone player's and a page's run of
// the project itself, the idle tick that plays one frame per frame period on the high-resolution
// clock, and the end of a run.
#pragma once

#include <cstdint>

class CObject;
class CProject;

// Starts a preview run of an editor project from the start object (the project itself or one of its
// objects, or null); the run copy, or null when a run is being started already or its preparation
// failed. The edited project itself never runs.
CProject* StartPreviewRun(CProject* project, CObject* startObject, uint32_t exportMode, bool showEvents);
// Starts (or, when it runs already, resumes) a run of the project itself: the player's and a page's.
// False when the run preparation failed.
bool StartProjectRun(CProject* project);
// The idle tick of a project: a project with a run copy only checks that the copy is still shown;
// a running project plays one frame when more than one frame period has passed since the last.
void RunningProjectTick(CProject* project);
// Ends the project's run: its run copy is stopped, reported and released, and the project leaves the
// idle objects.
void StopProjectRun(CProject* project);
// Outputs the run copy's pending run messages, then "%d errors found" when there were errors.
void ReportRunErrors(CProject* runCopy);
// The run time in seconds of the object's project while it runs, else 0.
double GetProjectRunTime(CObject* object);

// Installs the frame hooks of the element tick and the run methods of every object (showEvents,
// startEvents, stopEvents, playEvents, isEventsOpen, finishEvents), and the restart of the restart
// built-in.
void InstallProjectRun();
