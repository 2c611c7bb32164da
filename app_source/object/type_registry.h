// The program-wide catalogue of classes: one prototype per class, registered at start-up under its type
// id and class name, followed by alias names; new objects are clones of a prototype.
#pragma once

#include <cstdint>

class CUnit;
class CObject;
class CMethodCall;
class CScriptContext;

void RegisterType(CUnit* prototype);
void RegisterTypeWithoutMethods(CUnit* prototype);
void RegisterTypeAlias(CUnit* prototype, const char* name);

bool IsTypeName(const char* name);
bool IsTypeUsable(const char* name, int32_t compileMode);
CUnit* FindPrototypeByName(const char* name);
CUnit* FindClassPrototype(const char* name);
CUnit* FindPrototypeById(int32_t typeId, int32_t reportFlag);
int32_t TypeIdFromName(const char* name);
// The class name of the first entry with the id, in one shared text overwritten by the next call;
// "" when no entry has the id.
const char* TypeNameFromId(int32_t typeId);

CUnit* FindClass(const char* name, CObject* scope, CScriptContext* ctx);
CUnit* FindBaseClass(const char* name, CObject* scope, CScriptContext* ctx);
CUnit* CreateObjectByName(const char* name, CScriptContext* ctx);
// A new unit of a registered prototype, made as CreateObjectByName makes it.
CUnit* CreateFromPrototype(CUnit* prototype);
CUnit* CreateLocalClassInstance(const char* name, CObject* scope, CScriptContext* ctx);
CUnit* CreateObjectById(int32_t typeId);

// A class that a higher layer builds (script units, elements, bitmaps ...) reaches the start-up table
// through a factory its own folder registers before RegisterPrototypes runs: every row of that class
// name gets the factory's unit as its prototype instead of a stand-in. A later registration of the same
// name replaces the earlier one.
using ClassFactory = CUnit* (*)();
void RegisterClassFactory(const char* className, ClassFactory make);

// Display classes whose own folder is not built yet stand in as elements: the element layer installs a
// maker that builds an element of a start-up row (whose chain holds the Image class but not the
// Project class); the maker gives
// it the row's type chain and class names with AddStandInChain and answers StandInClassOfRow.
using ElementStandInMaker = CUnit* (*)(int32_t row, uint32_t flags);
void SetElementStandInMaker(ElementStandInMaker make);
void AddStandInChain(CObject* object, int32_t row);
const struct CUnitClass& StandInClassOfRow(int32_t row);

// The start-up registration of every built-in class and alias, in the fixed order; runs once. The
// layers register their factories first: start-up calls RegisterAllLayers (shell/startup.h).
void RegisterPrototypes();

// Walking the entries in registration order (aliases included).
int32_t RegisteredTypeCount();
int32_t RegisteredTypeIdAt(int32_t i);
const char* RegisteredNameAt(int32_t i);
CUnit* RegisteredPrototypeAt(int32_t i);

// Handlers of the application object's script methods getMasterClass and getTypesWithProperty.
CUnit* Interface_getMasterClass(CUnit* self, CMethodCall& call);
CUnit* Interface_getTypesWithProperty(CUnit* self, CMethodCall& call);
