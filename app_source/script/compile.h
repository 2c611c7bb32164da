// The compile entry points of a script unit, its text accessors and its script methods (openActions,
// getActionScript, compile, compileText, execute, callFunction, clearScript).
#pragma once

#include <cstdint>

class CActionScript;
class CObject;
class CString;
class CScriptContext;
class CUnit;

// Compiles the gathered source once (CActionScript::Compile): true at once while compiled.
bool CompileScript(CActionScript* script, int32_t exportMode, CScriptContext* ctx);
// Reads the file and compiles its text in a fresh context named after the file.
bool CompileFile(CActionScript* script, const char* fileName, int32_t exportMode);
// The whole pipeline for one source: comments, component names, defines, the splitter.
bool CompileSource(CActionScript* script, const char* source, int32_t& line, int32_t exportMode, int32_t flags2,
                   CScriptContext* ctx);
// Tokenizes, checks and appends one statement to a statement list. The end text is null or a text
// that lives as long as the program (the splitter's ";"): the statement shows it without a copy.
bool CompileStatement(CActionScript* script, class CScriptUnit* list, const char* text, int32_t line,
                      int32_t exportMode, const char* endText, CScriptContext* ctx);

// 4 for "as2", 32 for "as3", 2 for "native"; any other name is reported and gives 0.
int32_t LanguageCode(const char* name, CScriptContext* context);

// The code of the script's items, one per line, then its own text.
void GatherSource(CActionScript* script, CString& source);
// Whether there is anything to compile: a text or items.
bool ScriptHasCode(CActionScript* script);
void AppendScriptText(CActionScript* script, const char* text);
int32_t ScriptTextLength(CActionScript* script);

// The script methods of the ActionScript class.
void RegisterActionScriptMethods(CUnit* prototype);
// Opens the script's editing window (the window framework installs it; none by default).
using OpenScriptWindowHook = void (*)(CActionScript* script);
void SetOpenScriptWindowHook(OpenScriptWindowHook hook);
// Writes the code of the script's items (the actions that fill a script), one per line (none by default).
using WriteItemsCodeHook = void (*)(CActionScript* script, CString& code);
void SetWriteItemsCodeHook(WriteItemsCodeHook hook);
WriteItemsCodeHook GetWriteItemsCodeHook();
