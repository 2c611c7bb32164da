// The start-up prototypes of the script engine's classes, for the type registry.
#pragma once

class CUnit;

// A new prototype for the registry row of that class name, or null when the class is not the
// script engine's.
CUnit* MakeScriptPrototype(const char* className);
