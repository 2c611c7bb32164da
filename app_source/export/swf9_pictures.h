// The pictures of a Flash 9 export's elements. An element's class is a Sprite; what the element draws
// itself (a painting's shapes, a bitmap's filled rectangle) is defined in the movie as the SWF 8 export
// defines it, wrapped into a sprite of one frame and bound to a class of its own, which the element's
// constructor creates and adds as its first child. Rich text is the player's edit text, as in the SWF 8
// export; an edit box's class is its own text field.
#pragma once

#include <string>

class CAbcWriter;
class CObject;
class CStringList;
class CSwfExport;

// An element's picture.
struct CSwf9Picture {
    std::string className;  // empty when the element draws nothing of its own
    // A text field's settings that its edit text cannot carry, as ActionScript 3 lines on "_field", the
    // picture's first child; empty for other elements.
    std::string fieldCode;
};

// Defines the element's own picture and binds it to a new class (its name made unique against the
// names in use).
CSwf9Picture DefineSwf9ElementPicture(CSwfExport& ex, CObject* element, CAbcWriter& writer, CStringList& used);
// The element's picture as a SWF movie of its own (version 6, the element's bounds, one frame a second),
// placed at depth 1 where the element's class shows it: the file an ActionScript 3 source embeds.
// False when the element draws nothing of its own (buttons, edit boxes) or the file cannot be written.
bool WriteSwf9PictureFile(CObject* exportCopy, CObject* element, const char* path);
// The constructor lines that create the picture and add it as the element's first child (with the
// field's settings after it); empty without a picture.
std::string Swf9PictureCreation(const CSwf9Picture& picture);
