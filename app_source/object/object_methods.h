// The script methods of the class "Object", which every object answers: questions about the object,
// its properties and its place in the tree, documents and files, the clipboard and the undo history.
//
// A few methods belong to parts of the program that build on the object model (the window registry,
// the timeline's events, event listeners, the exporters). Their rows are registered here all the same;
// the owning part installs its handler under the method's name with SetObjectMethodService, and until
// it does the method answers a neutral value (null, false, an empty text or 0).
#pragma once

#include <cstdint>

#include "object/method_table.h"
#include "object/object_forward.h"

// Registers the rows of "Object" for the prototype (the type registry calls it through the class
// descriptor).
void RegisterObjectMethods(CUnit* prototype);

// The rows in registration order (160).
extern const MethodRow kObjectMethods[];
extern const int32_t kObjectMethodCount;

// The texts a script-declared class adds through its own functions: getDialog's text, and getScript's
// code for a project and a target object. The script engine installs them at start-up; until then
// getDialog answers "" and getScript the code it was given.
struct ScriptClassTexts {
    void (*dialog)(CObject* object, CString& text, CMethodCall& call);
    void (*script)(CObject* object, CString& code, CObject* project, CObject* target, CMethodCall& call);
};
void SetScriptClassTexts(const ScriptClassTexts& texts);

// Installs (or, with null, removes) the handler that serves an Object method owned by another part.
void SetObjectMethodService(const char* methodName, MethodHandler handler);
MethodHandler FindObjectMethodService(const char* methodName);
