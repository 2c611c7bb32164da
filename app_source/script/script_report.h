// Error reports of the script engine, tied to the script context's location when there is one.
// Formatted reports use the unit runtime's formatter, ReportUnitError (object/unit_messages.h).
#pragma once

#include "object/unit_messages.h"

class CScriptContext;

// Reports the text (at the context's location) and returns false.
bool ScriptError(const char* text, CScriptContext* context);
