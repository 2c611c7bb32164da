// The passes over compiled statement lists: hoisting and scope marks at the end of each splitter run,
// and the lowering that copies every statement into the block's lowered list, rewriting for, for-in
// and for-each loops into condition loops, turning function declarations and function values into
// Function units with their parameter lists and handing class declarations to the class compiler.
#pragma once

#include <cstdint>

#include "script/keyword_tables.h"

class CActionScript;
class CCollectionUnit;
class CFunctionUnit;
class CObject;
class CScriptContext;
class CScriptUnit;

// The mark of a lowered for loop's step statement, carried by its token list.
constexpr int32_t kLoopStepMark = 107;

// Lowering-only token kinds.
enum : int32_t {
    kTokenEnumStart = 170,
    kTokenStoreObject = 171,
    kTokenStorePosition = 172,
    kTokenEnumHasNext = 174,
    kTokenEnumValue = 175,
    kTokenEnumName = 176,
    kTokenEnumMember = 177,
    kTokenSwap = 178,
};

// The pass at the end of each splitter run over the statements it added: declarations hoisted to the
// script's top list, declarations in nested lists made local, plain initialisers marked.
bool FinishStatementList(CScriptUnit* list, CScriptUnit* top, int32_t first, int32_t exportMode, bool classBody,
                         CScriptContext* ctx);

// Lowers statements first .. end (end -1: all) of the list (null: the script's top list) into its
// lowered list. False when a class declaration failed to compile.
bool LowerStatements(CActionScript* script, CScriptUnit* list, int32_t first, int32_t end, int32_t exportMode,
                     CObject* owner, CScriptContext* ctx);

// Lowers the blocks of the lowered list's last statement and turns a function value in it into a
// Function unit.
bool LowerFunctionExpressions(CActionScript* script, CScriptUnit* list, int32_t exportMode, CObject* owner,
                              CScriptContext* ctx);

// Reads a parameter list from the token at index; the index of the token after the list (and a
// return type), or -1 after a reported error.
int32_t ParseParameterList(CFunctionUnit* function, CCollectionUnit& tokens, int32_t index, CScriptContext* ctx);

// Compiles a class declaration for an ActionScript 2 export: into the owner's project's classes, or
// without an owner into the program-wide list of compiled classes (installed by the code generators;
// without one such classes are dropped). False when the class failed to compile.
using ActionScript2ClassCompiler = bool (*)(CActionScript* script, CCollectionUnit* statement, CObject* owner,
                                            CScriptContext* ctx);
void SetActionScript2ClassCompiler(ActionScript2ClassCompiler compiler);

// Appends a statement to the lowered list; with a compiled statement's index its text, line and file
// name come along.
void AddLowered(CScriptUnit* list, CCollectionUnit* statement, int32_t index);
void AddLoweredFrom(CScriptUnit* list, CCollectionUnit* statement, CScriptUnit* source, int32_t index);
// Puts a super constructor call first in the lowered list; whether a compiled statement holds one.
void InsertSuperCall(CScriptUnit* list);
bool HasSuperCall(CScriptUnit* list);

// A Function unit for a declaration statement (statement token, name, "(", parameters, ")", block).
CFunctionUnit* MakeDeclaredFunction(CActionScript* script, CCollectionUnit& statement, CObject* owner,
                                    int32_t exportMode, CScriptContext* ctx);
