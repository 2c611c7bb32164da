// The ActionScript 3 source's code of paintings in the class-script walk: a painting's picture is a SWF
// movie of its own in the component folder, embedded by the compiler or downloaded when the movie runs,
// and created by the painting's constructor.
#pragma once

class CPaint;
struct CClassScriptWalk;

// Registers the painting's picture code for the walk's mode (AS3 source only; nothing for an empty
// painting) and, when the walk may write files, writes its file.
void WritePaintElementCode(CClassScriptWalk& walk, CPaint* paint);

// Installs the Paint's child-code row of the class-script walk.
void InstallPaintClassScripts();
