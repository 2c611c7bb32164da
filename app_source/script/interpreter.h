// The interpreter: runs a compiled script for an object by walking its lowered statement lists,
// binding and evaluating each statement afresh every time it runs, carrying out the control
// statements, bounding the statements of every list run by max_iterations and recycling temporaries
// after every statement.
#pragma once

#include <cstdint>

class CActionScript;
class CCollectionUnit;
class CObject;
class CScriptContext;
class CScriptUnit;
class CUnit;
struct CStatementCursor;
struct CStatementInfo;

// Run states of a script unit.
enum : int32_t {
    kRunRunning = 0,
    kRunReturn = 1,
    kRunContinue = 2,
    kRunBreak = 4,
};

// Enclosing constructs of a block run.
enum : int32_t {
    kEnclosingNone = -1,
    kEnclosingLoop = 4,
    kEnclosingSwitch = 8,
};

// Work a higher layer left for later that has to be done before any script runs, installed by that
// layer while some is left (the element layer: pointer moves not yet handed to the elements they
// passed by). Cleared before it is called.
extern void (*g_beforeScriptWork)();
inline void DoWorkBeforeScript() {
    if (g_beforeScriptWork != nullptr) [[unlikely]] {
        void (*work)() = g_beforeScriptWork;
        g_beforeScriptWork = nullptr;
        work();
    }
}

// Compiles the script for the object when needed and runs it (CActionScript::Run). Without a context
// one is made for the call.
bool RunScript(CActionScript* script, CObject* object, CUnit* thisObject, int32_t openFrame, CScriptContext* ctx);
// Runs a script that may still need compiling and lowering (CActionScript::Execute).
bool ExecuteScript(CActionScript* script, CUnit* thisObject, int32_t openFrame, CScriptContext* ctx);
bool ExecuteBlock(CActionScript* script, CScriptUnit* block, int32_t start, CUnit* thisObject, int32_t openFrame,
                  int32_t enclosing, CUnit* switchValue, CScriptContext* ctx);
bool ExecuteStatement(CActionScript* script, CScriptUnit* block, CStatementCursor& cursor,
                      CCollectionUnit* statement, CUnit* thisObject, int32_t openFrame, int32_t enclosing,
                      CUnit* switchValue, CScriptContext* ctx);
// The same for a statement whose record the caller holds.
bool RunStatement(CActionScript* script, CScriptUnit* block, CStatementCursor& cursor, CStatementInfo& info,
                  CUnit* thisObject, int32_t openFrame, int32_t enclosing, CUnit* switchValue, CScriptContext* ctx);
// Binds and evaluates a whole statement with no result wanted.
bool ExecuteExpressionStatement(CActionScript* script, CCollectionUnit& tokens, CUnit* thisObject, int32_t frameKind,
                                CScriptContext* ctx);

// The debugger window's statement hook, called before each statement of a script being debugged
// while a project is known (none until the debugger installs it).
using DebuggerStatementHook = void (*)(CActionScript* script, CScriptUnit* block, int32_t index, CUnit* thisObject,
                                       CScriptContext* ctx);
void SetDebuggerStatementHook(DebuggerStatementHook hook);
