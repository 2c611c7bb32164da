// The "Flash 8" compiler: bound script expressions and compiled statement lists become AVM1 action
// records (swf/swf_action.h) appended to an action list that later becomes the body of a DoAction or
// DoInitAction tag. No constant pool is used: every name and text is pushed inline.
#pragma once

#include <cstdint>

class CActionScript;
class CCollectionUnit;
class CObject;
class CScriptContext;
class CScriptUnit;
class CSwfRecordList;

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

// The sum of the encoded sizes of records first .. end - 1 (end -1: to the end of the list).
int32_t SumActionRecordSizes(const CSwfRecordList& actions, int32_t first, int32_t end);
