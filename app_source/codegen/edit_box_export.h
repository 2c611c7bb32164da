// The code-generation side of the EditBox: the Flash 8 functions that keep the field's text and its
// bound script variable in step, and the ActionScript 3 text of its field class.
#pragma once

#include <string>

class CEditBox;

// The Flash 8 snippets of a bound field, as text (all empty when the field has no variable). NAME is
// the field's export name, PATH its instance path (the bare name for link_mode "parent").
struct CEditBoxFlash8Text {
    std::string onChanged;   // the field's onChanged handler: calls set_NAME (empty without set_value)
    std::string enterFrame;  // on the scope object: get_NAME();
    std::string functions;   // on the scope object: get_NAME, and set_NAME with set_value
};
CEditBoxFlash8Text WriteEditBoxFlash8Text(CEditBox* box, const char* name, const char* path, const char* scope);

// The ActionScript 3 snippets of the field's class as text: the embedded font member (with export_font,
// for the source export only: FONTMOVIE is the path of the font's own SWF movie, whose font the
// compiler embeds by its symbol "myFont"; null in the built-in route), the constructor body, and for a
// bound field the change listener, the setter on the scope object and the per-frame reading of the
// variable there. NAME is the field's export name, PREFIX "_elements." or empty (link_mode "parent"),
// LINK the scope's link text, SETTER the setter's name.
struct CEditBoxAs3Text {
    std::string members;
    std::string constructor;
    std::string onChange;        // the field's "change" listener (empty without set_value or variable)
    std::string setter;          // the scope's setter function
    std::string frameDeclare;    // the scope's enter-frame declaration of _text
    std::string frameRead;       // the scope's enter-frame reading of the variable
};
CEditBoxAs3Text WriteEditBoxAs3Text(CEditBox* box, const char* fontMovie, const char* name, const char* prefix,
                                    const char* link, const char* setter);
// Installs the EditBox's row of the class-script walk.
void RegisterEditBoxExport();
