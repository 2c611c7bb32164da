// The code-generation side of the EditBox: the Flash 8 functions that keep the field's text and its
// bound script variable in step.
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

// Installs the EditBox's row of the class-script walk.
void RegisterEditBoxExport();
