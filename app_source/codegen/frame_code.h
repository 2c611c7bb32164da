// Flash 8 code of single elements: the AS2 class script of an element compiled into the export's
// SWF movie, and the DoAction records that stop or play an element's own timeline.
#pragma once

#include <cstdint>

class CObject;
class CScriptContext;
class CSwfRecordList;

// Writes the element's class scripts for Flash 8; when there are any and they compile (their classes
// go into the export copy's SWF movie), adds a DoAction that stores a new instance of the element's
// class, made without arguments, in the element's export variable. False when nothing was added.
bool BuildClassScript(CObject* element, CObject* exportCopy, CScriptContext* ctx);

// Appends to the record list a DoAction that calls the element's stop (or play) method. Nothing is
// appended when the element cannot be referenced (the reference reports why); false then.
bool AppendElementStopRecords(CObject* element, CSwfRecordList& records, CScriptContext* ctx);
bool AppendElementPlayRecords(CObject* element, CSwfRecordList& records, CScriptContext* ctx);
