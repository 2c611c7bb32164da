// Message helpers shared by the unit and object sources.
#pragma once

#include "object/object_forward.h"

// Formats a message into the shared message buffer and reports it at the context's location
// (untagged without a context). Returns false.
bool ReportUnitError(CScriptContext* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Units belong to the main thread. A unit of the class made on another thread is reported (the text
// names the class) and false returned; the unit is still made, for the caller to drop.
bool CheckMadeOnMainThread(const char* className);

// In a strict export, the project note that every variable must be declared for the export's language.
void AddDeclarationNote(CScriptContext* ctx);
