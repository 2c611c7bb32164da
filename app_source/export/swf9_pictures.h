// The pictures of a Flash 9 export's elements. An element's class is a Sprite; what the element draws
// itself (a painting's shapes, a bitmap's filled rectangle) is defined in the movie as the SWF 8 export
// defines it, wrapped into a sprite of one frame and bound to a class of its own, which the element's
// constructor creates and adds as its first child.
#pragma once

#include <string>

class CAbcWriter;
class CObject;
class CStringList;
class CSwfExport;

// Defines the element's own picture and binds it to a new class (its name made unique against the
// names in use); the name of that class, empty when the element draws nothing of its own.
std::string DefineSwf9ElementPicture(CSwfExport& ex, CObject* element, CAbcWriter& writer, CStringList& used);
