// What the page drawing files share: the state of one drawing pass and the item passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rect.h"

class CDeviceContext;
class CHTML;
class CLayoutItem;
class CObject;
class CTabControlItem;
class CUnit;

namespace page_draw {

struct DrawPass {
    CDeviceContext* dc = nullptr;
    CRect clip{};
    uint32_t flags = 0;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
};

// The item's rectangle moved by minus the scroll position meets the clip (touching counts).
bool Inside(const DrawPass& pass, const CLayoutItem* item);
CRect CanvasRect(const DrawPass& pass, const CLayoutItem* item);
// An attribute expression evaluated with the script engine's error reports switched off.
CUnit* EvaluateQuiet(CHTML* page, const char* text, CObject* object);
bool IsUndefinedValue(CUnit* value);
// Sets the items of a tab page not visible up to the end of its tab control; the index of that end.
size_t SkipTabPage(std::vector<CLayoutItem*>& items, size_t index);
// The tab whose caption equals the value of the control's bound name, else tab 0 (-1 without tabs).
void ComputeCurrentTab(CHTML* page, CTabControlItem* control);
// From a tab control at index to the TABPAGE item of its current page; the pages before it are set
// not visible. The index of that TABPAGE item.
size_t SkipToCurrentPage(std::vector<CLayoutItem*>& items, size_t index, int32_t currentTab);
// The tab strip: frames (step 7) and captions with hit rectangles (step 9).
void DrawTabFrames(CHTML* page, const DrawPass& pass, CTabControlItem* control);
void DrawTabCaptions(CHTML* page, const DrawPass& pass, CTabControlItem* control);
// Step 9: every item in page order.
void DrawItems(CHTML* page, const DrawPass& pass);

}  // namespace page_draw
