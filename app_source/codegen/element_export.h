// Small routines the Flash 8 export shares between the element exporters and the export driver: a
// piece of generated ActionScript compiled into one DoAction, the scripted handler functions of an
// element, the "_init_globals" sprite that runs the project's global and class code once before the
// first frame, and the background colour with the click-through button.
#pragma once

#include <cstdint>

class CObject;
class CProject;
class CSwfDoAction;
class CSwfRecordList;

// The depth of the click-through button on the main timeline: above every placed element and every
// clip made at run time, so that it receives the releases on the stage.
constexpr int32_t kClickThroughDepth = 16383;

// A new DoAction holding the compiled text, or null when the text is empty or compiles to nothing.
// Compile errors are reported through a context of their own; what was compiled still counts.
CSwfDoAction* CompileElementActions(const char* text, int32_t callMode);
// The same compiled in the context of the element's movie.
CSwfDoAction* CompileElementActionsAt(CObject* element, const char* text, int32_t callMode);
// Appends a DoAction that makes the code an anonymous function stored as the element's member of
// the handler name; false (nothing appended) when the code compiles to nothing.
bool WriteScriptedHandlerFunction(CObject* element, CSwfRecordList& records, const char* code,
                                  const char* handlerName);
// The handler functions of the element's snippets registered as Flash 8 function members (event flag
// 0x10000), in registration order.
void ExportScriptedHandlers(CObject* element, CSwfRecordList& records);
// Adds the "_init_globals" sprite with its ExportAssets entry and DoInitAction (the project's globals,
// class definitions and array method templates), then the records of the used AS2 add-on classes
// with new character ids; the add-on records stay their classes' own.
void WriteInitGlobals(CProject* project);
// Appends the SetBackgroundColor record and, when "click_through" is set, the click-through button.
void WriteClickThrough(CProject* project, CSwfRecordList& records);
// The button that covers the stage and opens "click_through_url" in "click_through_target", placed
// over the stage on the main timeline (the record list).
void WriteClickThroughButton(CProject* project, CSwfRecordList& records);
