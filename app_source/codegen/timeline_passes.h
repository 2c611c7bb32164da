// The timeline passes that turn the elements of a movie into frames before an export or a preview
// run: the registered element scripts go into the first frames of the element's timeline, every
// element gets its start record, scene labels mark where scenes begin, the state of each element is
// recorded frame by frame and removal records end its presence. The passes recurse over the objects
// held in saved properties, the items of containers and the children of display elements, steered by
// the class tests below.
#pragma once

#include <cstdint>

class CArray;
class CFrame;
class CObject;

// ---- class tests ----
// Whether the object takes part in export (every object does).
bool IsExportingObject(CObject* object);
// The sprite test of the passes: enable_sprite for display elements in general; always for
// backgrounds, controls, timeline documents and 3D models; never for other objects.
bool IsTimelineSprite(CObject* object);
// The object is a sprite or a movie-like element.
bool HasTimeline(CObject* object);
// The passes of a parent do not descend into the object.
bool HasOwnTimeline(CObject* object);
// The frame state of the object's children is recorded with it.
bool RecordsChildrenState(CObject* object);
// The page class and the text-field classes (TextField, HTMLElement, EditBox).
bool IsTextElementClass(CObject* object);

// ---- passes ----
// Frame scripts and start records of the object's timeline from the start frame; the frame count.
// The context is the element whose timeline is being built (null: the object itself).
int32_t ExportTimelineFrameScripts(CObject* object, CObject* context, int32_t start, double frameRate,
                                   uint32_t exportMode);
// The display-element form of the above, which the timeline documents run for their own timeline.
int32_t ExportElementFrameScripts(CObject* element, CObject* context, int32_t start, double frameRate,
                                  uint32_t exportMode);
// The start record of the object (in frame a for a sprite, else in frame b) and of those below it.
void RecordStartPlacement(CObject* object, CFrame* a, CFrame* b, bool show, bool force, uint32_t exportMode);
// The container form: only the objects below.
void RecordChildrenStartPlacement(CObject* object, CFrame* a, CFrame* b, bool show, bool force,
                                  uint32_t exportMode);
// Records the object's state from the start frame; the frame where the timeline goes on.
int32_t RecordFrameStateAt(CObject* object, CArray* frames, int32_t start, double frameRate, uint32_t exportMode);
// A key of the element's state (and of its children's where they are recorded with it) in a frame.
void RecordFrameState(CObject* object, CArray* frames, int32_t frame, int32_t keyFlags, int32_t accumulate,
                      bool storePosition, bool storeAlpha, uint32_t exportMode);
void RecordChildrenFrameState(CObject* object, CArray* frames, int32_t frame, int32_t keyFlags, int32_t accumulate,
                              bool storePosition, bool storeAlpha, uint32_t exportMode);
// Gives the key flags to every container above the object up to the nearest one with a timeline (not
// included), the outermost first.
void PlaceParentsInFrame(CObject* object, CArray* frames, int32_t frame, int32_t keyFlags);
// Removal records of the element (and of its children where they are recorded with it) in a frame.
void RemoveFromFrame(CObject* object, CArray* frames, int32_t frame);
void RemoveChildrenFromFrame(CObject* object, CArray* frames, int32_t frame);
// Whether the object (or, with childrenOnly, only what it holds) needs frame code of its own.
bool NeedsFrameCode(CObject* object, bool childrenOnly);
// Puts the element's registered event scripts into the timeline's first frames; true when a script
// was added.
bool AddElementScriptsToFrame(CObject* element, CArray* timeline, uint32_t exportMode);
// The element scripts of a sprite for the program's player; always false.
bool AddChildrenScriptsToFrames(CObject* element);
// Labels each exporting, enabled scene at the frame where it starts and records its state; a scene
// with its delay flag set makes the next one start after it. The largest frame count of the scenes.
int32_t RecordTimelineState(CObject* element, CArray* frames, int32_t start, double frameRate, uint32_t exportMode);

// Installs the passes into the timeline documents (the SWF depth base is left as installed).
void InstallTimelinePasses();
