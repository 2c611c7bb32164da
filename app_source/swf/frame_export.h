// A frame of a timeline written as SWF: its frame-change records become PlaceObject2, RemoveObject2,
// FrameLabel and AVM1 action records, its scripts one DoAction, then the records exporters attached
// to the frame. Also the AVM1 sequences that show, hide, play and restart an element by its name.
#pragma once

#include <cstdint>

class CFrame;
class CObject;
class CSwfExport;
class CSwfRecordList;
class CUnit;

void ExportFrameToSwf(CFrame* frame, CSwfExport& ex, CSwfRecordList& records);

// The SWF export of single records (the frame writes each of its effects through these).
void ExportPlaceUnitToSwf(CUnit* record, CSwfExport& ex, CSwfRecordList& records, CSwfRecordList& actions);
void ExportRemoveUnitToSwf(CUnit* record, CSwfExport& ex, CSwfRecordList& records, CSwfRecordList& actions);
void ExportLabelUnitToSwf(CUnit* record, CSwfRecordList& records, int32_t at);

// Push 0, Push p, GetVariable, Push "play" or "stop", CallMethod, Pop (elements with a timeline).
void AppendElementPlayActions(CSwfExport& ex, CSwfRecordList& actions, CObject* element, bool play);
// Push 1, Push 1, Push p, GetVariable, Push "gotoAndPlay" or "gotoAndStop", CallMethod, Pop.
void AppendElementGotoActions(CSwfExport& ex, CSwfRecordList& actions, CObject* element, bool play);
// Push p, Push 7 (_visible), Push 1 or 0, SetProperty.
void AppendElementVisibleActions(CSwfExport& ex, CSwfRecordList& actions, CObject* element, bool visible);

// What later parts of the export fill in: the AVM1 compiler of frame scripts (appends the actions of
// one script, with the owner as this) and the scripted event handlers of an element at a frame.
struct CSwfFrameHooks {
    bool (*compileScript)(CUnit* script, CObject* owner, CSwfRecordList& actions);
    void (*exportScriptedHandlers)(CSwfExport& ex, CObject* element, CSwfRecordList& records);
};
void SetSwfFrameHooks(const CSwfFrameHooks& hooks);
void ResetSwfFrameHooks();

// Installs the frame writer, the depth base and the play and stop writers into the timeline.
void InstallSwfFrameExport();
