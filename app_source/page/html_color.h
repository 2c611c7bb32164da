// Page colours: the colour parser of the page language ("#" forms, "rgb", the HTML 4 names, the shade
// names of the user interface and colours stored under the HTML colour key of the settings), and the
// two script methods of the application object that store and read named colours.
#pragma once

#include <cstdint>

class CUnit;
class CColorValue;

// The colour of a page-language text as 0x00BBGGRR; unknown text gives 0xC0C0C0, a malformed "#"
// form 0. Never fails.
uint32_t ParseHTMLColor(const char* text);

// Stores the colour as the override named `name` (settings group "Options\Colors", key "HTML").
bool StoreHTMLColor(const char* name, CColorValue* colour);

// Registers setHTMLColor and getHTMLColor on the application object's prototype.
void RegisterHtmlColorMethods(CUnit* prototype);

// Installs the parser as the colour-text parser of the values layer.
void RegisterPageColors();
