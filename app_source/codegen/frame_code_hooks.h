// The services the frame code generation asks of its neighbours: the event-script registry of each
// object, the names and records of the SWF export walk, the class-source writer and the AVM1
// compiler. Each group is a table of function pointers installed by the code that provides it; until
// then every member answers as if there were nothing (no snippets, no names, no records).
#pragma once

#include <cstdint>

class CActionScript;
class CCodeString;
class CObject;
class CScriptContext;
class CString;
class CSwfDoInitAction;
class CSwfExportAssets;
class CSwfRecord;
class CSwfRecordList;
class CSwfSprite;

// The three records the AS2 class emission made for an add-on class when its script was compiled;
// they belong to the add-on class, not to any one export.
struct CAddonClassRecords {
    CSwfSprite* sprite = nullptr;
    CSwfExportAssets* exportAssets = nullptr;
    CSwfDoInitAction* initAction = nullptr;
};

// Called for each snippet that a walk over a registry selects, in registration order.
using EventScriptVisitor = void (*)(void* user, const char* code, const char* handlerName);

// The event-script registry of an object.
struct CEventScriptHooks {
    // Appends to the text (written for text.exportMode) the code of the object's snippets whose event
    // flags share a bit with the selector, with the handler functions the selector implies.
    void (*writeEventScripts)(CObject* object, CCodeString& text, uint32_t selector);
    // Registers a snippet on the object (export copy, source object or null, event flags, export mode,
    // code, handler name or null, registration flags).
    void (*addEventScript)(CObject* object, CObject* exportCopy, CObject* source, uint32_t eventFlags,
                           uint32_t exportMode, const char* code, const char* handlerName, uint32_t flags);
    // Visits the object's snippets whose event flags include the bit.
    void (*forEachEventScript)(CObject* object, uint32_t eventBit, EventScriptVisitor visit, void* user);
    // The AS2 add-on classes the export uses, in list order.
    int32_t (*usedAddonClassCount)(CObject* exportCopy);
    CAddonClassRecords (*usedAddonClassAt)(CObject* exportCopy, int32_t index);
};

// What the SWF export walk and the class writers know of an exported element.
struct CExportWalkHooks {
    // The element's export variable name; "" before the names are assigned.
    const char* (*exportName)(CObject* element);
    // The element's export class name; "" when it has none.
    const char* (*exportClassName)(CObject* element);
    // Appends a record to the SWF movie of the export copy, which then owns it.
    void (*addSwfRecord)(CObject* exportCopy, CSwfRecord* record);
    // Appends the element's ActionScript class scripts written for the export mode to the text.
    void (*writeClassScript)(CObject* element, CObject* exportCopy, CString& text, uint32_t exportMode,
                             CScriptContext* ctx);
    // Writes a button that covers a stage of the size and opens the URL in the target on release, in a
    // sprite of its own; the sprite's character id, or -1 when none was written.
    int32_t (*exportSwfGetUrl)(CObject* exportCopy, int32_t width, int32_t height, const char* url,
                               const char* target);
};

// The AVM1 compiler.
struct CFrameCodeCompiler {
    // Compiles the whole script into the action list (owner, mode, call mode, every branch flag);
    // false when it could not be compiled (the compiler reports why).
    bool (*compileStatements)(CActionScript* script, CSwfRecordList& actions, CObject* owner, int32_t mode,
                              int32_t callMode, CScriptContext* ctx);
    // Compiles a class script of the owner in the Flash 8 mode, its classes emitted as AS2 classes into
    // the SWF movie of the export copy; false after a reported error (inheritance among them).
    bool (*compileClassScript)(CActionScript* script, CObject* owner, CObject* exportCopy, CScriptContext* ctx);
    // Appends the records that push the element (a function name or null for the report); false after
    // a reported error.
    bool (*emitElementReference)(CObject* element, CSwfRecordList& actions, const char* functionName,
                                 CScriptContext* ctx);
    // Appends the records that install the array method templates once for the movie.
    void (*appendMethodTemplates)(CSwfRecordList& actions, CScriptContext* ctx);
};

// Installers: a null member keeps the one installed. The getters never answer a null member.
void SetEventScriptHooks(const CEventScriptHooks& hooks);
const CEventScriptHooks& EventScriptHooks();
void SetExportWalkHooks(const CExportWalkHooks& hooks);
const CExportWalkHooks& ExportWalkHooks();
void SetFrameCodeCompiler(const CFrameCodeCompiler& compiler);
const CFrameCodeCompiler& FrameCodeCompiler();
// Back to the members that answer as if there were nothing.
void ResetFrameCodeHooks();
