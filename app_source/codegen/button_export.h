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

// Registers the button export on the walk's row of buttons.
void RegisterButtonExport();
