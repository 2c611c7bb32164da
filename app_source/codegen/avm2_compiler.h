// The "Flash 9" compiler: a script's bound statement lists become AVM2 instructions of one method body
// of the ABC writer (codegen/abc_writer.h). Names, numbers and texts become pool entries; the locals of
// the compiled code live in registers from 1 on (register 0 is `this`); the counters of the stack
// depth, the locals and the scope depth become the method's max_stack, local count and scope depth.
#pragma once

#include <cstdint>

#include "core/byte_stream.h"

class CAbcWriter;
class CActionScript;
class CObject;
class CScriptContext;

// The code of one method body and the counters its header needs.
struct CAvm2MethodCode {
    CByteStream code;
    int32_t maxStack = 1;
    int32_t localCount = 1;  // registers in use, `this` included
    int32_t scopeDepth = 0;  // scopes the code pushes above its initial depth
};

// Appends the code of the script's top-level statements to out (nothing is written for a script
// without code). False when the script cannot be compiled; errors inside expressions are reported
// through ctx and the compilation goes on.
bool CompileScriptToAvm2(CActionScript* script, CAbcWriter& writer, CAvm2MethodCode& out, CObject* owner,
                         CScriptContext* ctx);

// How the script's own top-level variables are kept: in registers of the compiled method, or as
// variables of the script's global object (slots), which the methods and classes compiled from the
// same script reach by name, or as variables of the class being compiled (pending slot traits; the
// code is its instance initialiser, with `this` on the scope stack, and sets their initial values).
enum : int32_t {
    kAvm2VariablesInRegisters = 0,
    kAvm2VariablesAsGlobals = 5,
    kAvm2VariablesAsMembers = 6,
};
bool CompileScriptToAvm2(CActionScript* script, CAbcWriter& writer, CAvm2MethodCode& out, CObject* owner,
                         CScriptContext* ctx, int32_t variableMode);

// Every function declared at the script's top level becomes a method body of the writer and a pending
// method trait of the class being compiled (static functions as class traits, getters and setters
// as accessors). Answers the last method index, -1 when there is none; ok turns false when the script
// cannot be lowered or a function cannot be compiled (the error was reported).
int32_t CompileMethodsToAvm2(CActionScript* script, CAbcWriter& writer, CObject* owner, int32_t initialScopeDepth,
                             CScriptContext* ctx, bool& ok);

// Every class declared at the script's top level becomes a class of the writer and a global of kind
// class: its variables slots, its methods traits, the function named as the class its constructor
// (the variables' initial values first). Call before filling the pending traits of another class.
// False after a reported error.
bool CompileClassesToAvm2(CActionScript* script, CAbcWriter& writer, CObject* owner, CScriptContext* ctx);
