// The Flash 8 export of buttons: one movie clip per button holding its state clips ("normal",
// "mouse_over", "button_down", "hot_zone", "button_on", "animation") and ActionScript 2 handlers that
// switch them on mouse events, run the four action lists on the link target and, for check and radio
// buttons, keep "checked" and mirror it into the bound variable; and the minimal getURL button.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swf/export_walk.h"

class CButton;
class CImage;
class CObject;
class CSwfExport;
class CSwfExportTarget;

// One handler the export registers on a button.
struct CButtonHandler {
    int32_t events;     // event flags of the registry (0x2 constructor code, 0x200 enter frame, 0x2000 mouse)
    std::string name;   // the handler name; empty for the constructor and enter-frame code
    std::string code;
};

// The handlers of a button, in registration order, with the link target written as linkPath.
void BuildButtonHandlers(CButton* button, const char* linkPath, std::vector<CButtonHandler>& out);

// The element walk's export of a button (nothing in the shadow pass, flag 2).
void ExportButtonSwf(CSwfExport& ex, CObject* unit, CSwfPlacementList* list, uint32_t flags);

// A button over an invisible width x height pixel area whose release opens the URL in the window (a
// DefineButton2 whose only state is the hit area), its definitions added to the target's movie: the
// links of rich text and the click-through. Its character id, or 0 when the area is empty.
int32_t ExportSwfGetUrl(CSwfExportTarget& target, double width, double height, const char* url, const char* window);

// ---- ActionScript 3 (button_as3.cpp) ----
// A button's class is a Sprite whose five state sets are child sprites of classes of their own; its
// snippets switch them on the mouse events, move the button by its offsets, run the four action lists
// on the link target, and for check and radio buttons keep "checked" and follow the bound variable.

// The state sets in the order the class writes them.
enum ButtonStateSet : int32_t { kSetNormal, kSetMouseOver, kSetButtonDown, kSetButtonOn, kSetHotZone, kSetCount };
// The sets the class creates: those with items; the button on set only for check and radio buttons;
// the hot zone also when the button is always hot.
void ButtonSetsPresent(CButton* button, bool present[kSetCount]);
// The set itself.
CImage* ButtonStateSetOf(CButton* button, int32_t set);

// One snippet of a button's class (or of its link target's class when target is set).
struct CButtonAs3Snippet {
    int32_t events = 0;   // the registry's event flags
    std::string name;     // the listener's event ("rollOver", "rollOut", "mouseDown", "mouseUp"); empty otherwise
    std::string code;
    CObject* target = nullptr;  // null: the button
    int32_t flags = 0;          // registration flags
};

// What the snippets need besides the button.
struct CButtonAs3Names {
    int32_t mode = 0;
    std::string className;               // the button's class
    std::string setClasses[kSetCount];   // the class of each present set
    std::string linkPath;                // the link target's path for the mode
    CObject* linkTarget = nullptr;       // null or the button: the actions run inline
    // Translates an action text for the mode with the button as owner (null: kept as it is).
    std::string (*translate)(void* user, const std::string& code) = nullptr;
    void* user = nullptr;
};

// The button's snippets in registration order.
void BuildButtonAs3Snippets(CButton* button, const CButtonAs3Names& names, std::vector<CButtonAs3Snippet>& out);

// The pictures of the state sets for the ActionScript 3 export: each present set becomes a sprite of one
// frame drawn where the button's own picture would draw it; its character id, or 0 for an absent set.
// With only a set's number, that set alone.
void ExportButtonStateSprites(CSwfExport& ex, CButton* button, int32_t ids[kSetCount], int32_t only = -1);

// Registers the buttons' ActionScript 3 class code on the class-script row of buttons.
void RegisterButtonAs3();

// Registers the button export on the walk's row of buttons (and the class code above).
void RegisterButtonExport();
