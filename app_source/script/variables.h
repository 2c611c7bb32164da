// Static variables of script classes (one store per project, plus the program-wide default store)
// and global variables of projects (properties of one global-variables object per project).
#pragma once

#include <cstdint>

class CObject;
class CUnit;
class CScriptContext;

// Declares a static variable of the object's class in its project's store.
void DeclareStaticVariable(CObject* object, const char* name, int32_t typeId, CScriptContext* ctx);
// Whether the object's class name is among the store's class names.
bool HasStaticClass(CUnit* unit, CScriptContext* ctx);
bool HasStaticVariable(CUnit* unit, const char* name, CScriptContext* ctx);
// The value, or null (reported "%s is not a static variable of %s" when the report flag is set).
CUnit* GetStaticVariable(CUnit* unit, const char* name, bool report, CScriptContext* ctx);
// False when the object has no such static variable.
bool SetStaticVariable(CUnit* unit, const char* name, CUnit* value, CScriptContext* ctx);

// The global-variables object of the object's project, or null.
CObject* GetProjectGlobals(CUnit* unit, CScriptContext* ctx);
CUnit* GetGlobalVariable(CUnit* unit, const char* name, CScriptContext* ctx);
bool IsGlobalVariable(CUnit* unit, const char* name, CScriptContext* ctx);
void SetGlobalVariable(CUnit* unit, const char* name, CUnit* value, CScriptContext* ctx);
bool DeclareGlobalVariable(CUnit* unit, const char* name, CUnit* value, CScriptContext* ctx);

// Drops the static store and the global-variables object of a project that is being destroyed.
void ReleaseProjectVariables(CObject* project);
// Empties every store (tests and shutdown).
void ReleaseAllScriptVariables();

// Assigns a value to a typed slot with the conversion rules of declared variables; the message names
// the variable ("variable" or "static property" per the kind of slot). False when refused (reported).
bool AssignTypedSlot(CUnit*& slot, int32_t typeId, CUnit* value, const char* slotKind, const char* variableName,
                     CScriptContext* ctx);
