// Type tests by name and the collecting walks that list the sprites, sounds and other objects of a
// tree, with the lookup of a uniquely named element.
#pragma once

#include <cstdint>

class CArray;
class CObject;
class CScriptContext;

// Asks the "isType" function of an instance of a script-declared class; true when it answers true.
// The script engine installs the caller; until then such classes answer by the built-in rules.
using ScriptIsTypeCaller = bool (*)(CObject* object, const char* typeName, CScriptContext* ctx);
void SetScriptIsTypeCaller(ScriptIsTypeCaller caller);

// Lists built by the script methods of every object; each is a new Array.
CArray* GetSpriteList(CObject* object, bool addRoot);
CArray* GetPhysicsList(CObject* object);
CArray* GetScriptList(CObject* object);
CArray* GetProjectList(CObject* object);
CArray* GetSoundList(CObject* object);
CArray* GetSlideShowList(CObject* object);
CArray* GetEditBoxList(CObject* object);
// getObjectList(type, add_this, climb_tree, show_branches).
CArray* GetObjectList(CObject* object, const char* typeName, bool addThis, bool climb, bool branches,
                      CScriptContext* ctx);
