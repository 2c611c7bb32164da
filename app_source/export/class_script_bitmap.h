// The ActionScript 3 class code of plain Bitmap elements in the class-script walk: the code that makes
// the element's picture at run time, from a file embedded by the compiler or from a SWF file downloaded
// when the movie runs, and the scroll-tile copies placed beside it.
#pragma once

#include <cstdint>
#include <string>

class CBitmap;
class CObject;
struct CClassScriptWalk;

// Registers the element's picture code for the walk's mode (AS3 source only; nothing for the image-file
// classes and other kinds derived from Bitmap).
void WriteBitmapElementCode(CClassScriptWalk& walk, CBitmap* element);
// Registers the code that places the element's scroll-tile copies, each made by the creation text and
// moved by (dx, dy).
void WriteBitmapTileCopiesCode(CClassScriptWalk& walk, CBitmap* element, const std::string& creation, double dx,
                               double dy);

// Installs the Bitmap's child-code row of the class-script walk.
void InstallBitmapClassScripts();
