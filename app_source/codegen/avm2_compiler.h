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
