// Error reports of the script engine, tied to the script context's location when there is one.
#pragma once

class CScriptContext;

// Reports the text (at the context's location) and returns false.
bool ScriptError(const char* text, CScriptContext* context);
// Formats into the shared message buffer, then reports it; returns false.
bool ScriptErrorF(CScriptContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
