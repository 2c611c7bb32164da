// The script engine's classes in the start-up table of classes.
#pragma once

// Registers the factories of the script engine's classes (expression, operator, command, comment and
// script units, ActionScript, the script and actions elements) with the type registry; start-up calls
// it before the table is built.
void RegisterScriptClasses();
