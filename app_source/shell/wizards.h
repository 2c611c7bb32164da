// The wizards: objects that guide the person through building one kind of thing, kept in one list of
// the program and found by class name (the first match).
#pragma once

#include <cstdint>

class CArray;
class CObject;
class CScriptContext;
class CUnit;
class CMethodCall;

CArray* GetWizardList();
int32_t CountWizards();
bool IsWizard(const char* className);
// The first wizard of the class; a new one (with its default name) when there is none; null when no
// class has that name (reported).
CObject* GetOrCreateWizard(const char* className, CScriptContext* ctx);
// Opens the wizard, first closing the windows of all wizards when it is not shown.
CObject* OpenWizard(const char* className, CScriptContext* ctx);
// A fresh wizard of the class once every wizard agreed to close; null when one refused.
CObject* NewWizard(const char* className, CScriptContext* ctx);
CObject* LoadWizard(const char* fileName);
void SetWizard(CObject* object);
void CloseWizards();
void ClearWizards();
bool QueryCloseWizards();
CObject* GetActiveWizard();
// The list is released (end of the run, tests).
void ReleaseWizardList();

CUnit* Interface_isWizard(CUnit* self, CMethodCall& call);
CUnit* Interface_getWizard(CUnit* self, CMethodCall& call);
CUnit* Interface_openWizard(CUnit* self, CMethodCall& call);
CUnit* Interface_newWizard(CUnit* self, CMethodCall& call);
CUnit* Interface_loadWizard(CUnit* self, CMethodCall& call);
CUnit* Interface_setWizard(CUnit* self, CMethodCall& call);
CUnit* Interface_countWizards(CUnit* self, CMethodCall& call);
CUnit* Interface_clearWizards(CUnit* self, CMethodCall& call);
CUnit* Interface_closeWizards(CUnit* self, CMethodCall& call);
CUnit* Interface_getMenuWizard(CUnit* self, CMethodCall& call);
CUnit* Interface_getSongPlayerWizard(CUnit* self, CMethodCall& call);
CUnit* Interface_LotixWizard(CUnit* self, CMethodCall& call);
