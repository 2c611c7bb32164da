// Add-ons: script files that extend the program at start-up. Every "*.addon" file of the program's
// "addons" folder, then every add-on entry of the add-ons archive that the folder did not supply, is
// compiled in three passes: ActionScript 2 (compiled and lowered), ActionScript 3 classes (their
// source kept for the export) and native (run once, so its classes, functions and variables become
// part of the system for the rest of the run).
#pragma once

#include "script/statement_list.h"

class CScriptContext;
class CStringList;

// Compiles the add-ons of the folder, then, when asked, those of the add-ons archive.
void LoadAddons(bool includeArchive);
// Compiles and runs one add-on in its three passes; each pass counts its own errors.
void CompileAddon(const char* text, CScriptContext* ctx);

// The names and ActionScript 3 texts of the add-on classes, parallel, kept for the whole run.
CStringList& AddonClassNames();
CStringList& AddonClassTexts();

// The names of the add-on classes the ActionScript 2 pass emitted, kept for the whole run; the code
// generators keep each class's records under the same row.
CStringList& AddonAs2ClassNames();
// The class emitter of the ActionScript 2 pass, installed by the code generators; without one the pass
// emits no classes.
void SetAddonAs2ClassCompiler(ActionScript2ClassCompiler compiler);
