// The "Flash 8" compiler: bound script expressions and compiled statement lists become AVM1 action
// records (swf/swf_action.h) appended to an action list that later becomes the body of a DoAction or
// DoInitAction tag. No constant pool is used: every name and text is pushed inline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CActionScript;
class CCollectionUnit;
class CObject;
class CScriptContext;
class CScriptUnit;
class CSwfRecordList;
struct CAddonClassRecords;

// Call modes: 3 compiles the body of a class method, where `this` is in register 1.
constexpr int32_t kAvm1CallMethodBody = 3;
// Branch flags handed down the statement compiler: inside a loop body, a switch body, a function body.
enum : int32_t {
    kAvm1InLoop = 4,
    kAvm1InSwitch = 8,
    kAvm1InFunction = 16,
    kAvm1AllBranches = -1,
};

// Appends the code of statements first .. end - 1 of the list (null: the script's own top-level list;
// end 0: all) to the action list. A script without code gives true at once; a script not yet compiled
// or lowered is compiled and lowered for the Flash 8 export first, and a failure there gives false
// before anything is appended. Errors inside expressions are reported through ctx and do not stop the
// compilation.
bool CompileStatementsToAvm1(CActionScript* script, CScriptUnit* list, int32_t first, int32_t end,
                             CSwfRecordList& actions, CObject* owner, int32_t mode, int32_t callMode,
                             int32_t branchFlags, CScriptContext* ctx);

// Appends the code of one bound expression (the list BindExpression fills) to the action list. The
// expression leaves its value on the stack, except an assignment whose value is not used and a call
// whose result is discarded.
void CompileExpressionToAvm1(CActionScript* script, CObject* owner, CSwfRecordList& actions,
                             CCollectionUnit& expression, int32_t callMode, CScriptContext* ctx);

// The instance path of an element, from the stage down, as the export walk assigns it: false (or an
// empty path) when the element has none. Installed by the export walk; without it only root timelines
// can be named by a script.
using Avm1InstancePathQuery = bool (*)(CObject* element, std::vector<std::string>& path);
void SetAvm1InstancePathQuery(Avm1InstancePathQuery query);

// Appends the records that push the element from _root along its instance path; false, with the
// error reported through ctx (naming the function when one is given), when it has none.
bool EmitAvm1ElementReference(CObject* element, CSwfRecordList& actions, const char* functionName,
                              CScriptContext* ctx);

// The sum of the encoded sizes of records first .. end - 1 (end -1: to the end of the list).
int32_t SumActionRecordSizes(const CSwfRecordList& actions, int32_t first, int32_t end);

// The methods installed once per movie on Array.prototype (findValue, findLastValue, removeAll,
// removeLastValue, removeValue, indexOf, lastIndexOf), hidden from for-in: the "_init_globals" sprite
// runs these records, and calls of the methods are then ordinary CallMethod actions.
void AppendAvm1MethodTemplates(CSwfRecordList& actions, CScriptContext* ctx);

// Emits a class statement as an AS2 class: a DefineSprite, an ExportAssets naming it after the class and
// a DoInitAction defining the class in _global, appended to the records. False, with nothing appended,
// after "Flash 8 export does not support class inheritance". Mode and flag have no effect.
bool EmitAs2ClassAvm1(CActionScript* script, CCollectionUnit* statement, CSwfRecordList& records, CObject* owner,
                      int32_t mode, int32_t flag, CScriptContext* ctx);
// Installs the class emitter as the lowering's hook for Flash 8 class statements; the records it makes
// wait until TakeAs2ClassRecords hands them to a movie.
void InstallAvm1ClassCompiler();
void TakeAs2ClassRecords(CSwfRecordList& records);

// Installs the class emitter of the add-ons' ActionScript 2 pass: each class it emits joins the add-on
// classes, its three records kept for the run.
void InstallAddonAs2ClassCompiler();
// The records of the add-on class of that name; all null when no add-on emitted it.
CAddonClassRecords AddonAs2ClassRecords(const char* name);
