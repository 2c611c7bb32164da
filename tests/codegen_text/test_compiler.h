// A compiler for the writer's tests: the comment pass, the splitter and the tokenizer of the script
// engine, with the end-of-block pass that settles the scope and initialiser marks of declarations.
// Installed as the engine's compile entry, so TranslateScriptText and the add-on loader reach it.
#pragma once

#include <cstdint>

class CActionScript;
class CScriptContext;

namespace codegen_test {

bool CompileForTest(CActionScript* script, int32_t exportMode, CScriptContext* ctx);
// Installs CompileForTest, and lowering and running entries that only count their calls.
void InstallTestEngine();
extern int g_lowerCalls;
extern int g_executeCalls;
// The script texts the run entry was called with, in order, joined by "|".
const char* ExecutedTexts();
void ResetEngineRecord();
// Keyword tables, shared units and the registry prototypes.
void InitEngineForTest();

}  // namespace codegen_test
