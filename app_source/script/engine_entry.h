// The script engine's compile, lowering and run entry points as the code generators and the add-on
// loader reach them. The compiler installs them once at start-up; until then each reports that no
// compiler is there and fails.
#pragma once

#include <cstdint>

class CActionScript;
class CObject;
class CScriptContext;

struct CScriptEngineEntry {
    // Compiles the script's text for the export mode (once until the script is reset).
    bool (*compile)(CActionScript* script, int32_t exportMode, CScriptContext* ctx) = nullptr;
    // Runs the lowering pass over the compiled statements.
    bool (*lower)(CActionScript* script, int32_t exportMode, CScriptContext* ctx) = nullptr;
    // Runs the script for the object in a frame of its own.
    bool (*execute)(CActionScript* script, CObject* thisObject, CScriptContext* ctx) = nullptr;
};

void SetScriptEngineEntry(const CScriptEngineEntry& entry);
const CScriptEngineEntry& GetScriptEngineEntry();

bool EngineCompile(CActionScript* script, int32_t exportMode, CScriptContext* ctx);
bool EngineLower(CActionScript* script, int32_t exportMode, CScriptContext* ctx);
bool EngineExecute(CActionScript* script, CObject* thisObject, CScriptContext* ctx);
