// Script-defined classes: compiling a class declaration into a prototype with its members, methods,
// accessors and constructor, and the object side of such classes: calls that find the class's own
// functions before the built-in methods, construction with its recursion guard, super calls to base
// constructors, overridden methods, getters and setters.
#pragma once

#include <cstdint>

class CActionScript;
class CCollectionUnit;
class CMethodCall;
class CObject;
class CScriptContext;
class CString;
class CUnit;

// Compiles a class statement for the program's own run; the class goes to the owner's local classes,
// or to the type registry when the script owns itself.
bool CompileScriptClass(CActionScript* script, CCollectionUnit* statement, int32_t exportMode, CObject* owner,
                        CScriptContext* ctx);

// obj.name(...): the object's own function, then a project-wide function, then the built-in method.
CUnit* CallObjectMethod(CUnit* unit, const char* name, CMethodCall& call);
// Construction of a new instance with the arguments of new.
void ConstructWithArgs(CObject* object, CMethodCall& call, bool useConstructor);
// super(...) inside a constructor.
void CallBaseConstructor(CObject* object, CMethodCall& call);
// Runs the function held in the named property ("Function '%s' not found").
CUnit* CallObjectFunction(CObject* object, const char* name, CMethodCall& call);
CUnit* CallSuperMethod(CObject* object, const char* name, CMethodCall& call);
CUnit* CallSuperGetter(CObject* object, const char* name, CMethodCall& call);
CUnit* CallSuperSetter(CObject* object, const char* name, CMethodCall& call);
// The script class's dialog page text and export script, from its getDialog and getScript functions.
void GetDialogText(CObject* object, CString& text, CMethodCall& call);
void GetScriptText(CObject* object, CString& code, CObject* project, CObject* target, CMethodCall& call);

// Installs the script engine's answers to the object model (accessor functions, built-in functions).
void InitScriptRuntime();
