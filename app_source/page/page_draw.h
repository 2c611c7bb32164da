// Page drawing: a laid-out page (CHTML) drawn into the memory device context of its own canvas, the
// plain-text pass of editors and text fields, and pages drawn as elements into other canvases.
//
// The page unit calls RedrawPage after every layout and every change of look; painting the window then
// only copies the canvas. Drawing also records which items are visible (the pointer code hit-tests
// those) and where the tabs of tab controls lie.
#pragma once

#include <cstdint>

#include "platform/rect.h"

class CBitmap;
class CDeviceContext;
class CHTML;
class CUnit;

// Draw flags.
constexpr uint32_t kPageDrawRenderNow = 0x2;        // passed on to the final invalidation
constexpr uint32_t kPageDrawNoInvalidate = 0x10;    // no invalidation at the end
constexpr uint32_t kPageDrawInputsOnly = 0x40;      // tab controls and embedded inputs only
constexpr uint32_t kPageDrawSkipTextInputs = 0x80;  // text and ELEMENT inputs neither refreshed nor drawn
constexpr uint32_t kPageDrawProgressOnly = 0x1000;  // font changes and progress bars only

// The page unit's redraw (page_unit.cpp): draws the canvas through RenderPageCanvas and moves
// the parse state on.
void RedrawPage(CHTML* page, uint32_t flags);
// Draws the whole canvas (0, 0, canvas width, canvas height); nothing without a device context.
void RenderPageCanvas(CHTML* page, uint32_t flags);
// Draws the items that meet the clip rectangle (canvas pixels); plain-text pages go to DrawPlainText.
void DrawPage(CHTML* page, CDeviceContext* dc, const CRect& clip, uint32_t flags);
// Redraws the whole canvas of a page in plain-text mode.
void DrawPlainText(CHTML* page, uint32_t flags);
// The page as an element of a movie drawn into the target canvas; whether anything was drawn.
bool DrawPageIntoCanvas(CHTML* page, CBitmap* target, const CRect* clip, int32_t scrollX, int32_t scrollY,
                        uint32_t flags);
// The key colour (0x00BBGGRR) for a page without background drawn over the target at that rectangle.
uint32_t ChooseTextBackground(CBitmap* target, const CRect& rect, uint32_t textColor);
// Whether a picture item holds a playable unit.
bool HasPlayingPicture(CHTML* page);

// The editors ask the next full draw to scroll the selected object's button into view.
void SetScrollToSelectionPending(bool pending);
bool IsScrollToSelectionPending();

// What drawing asks of the page unit's other parts. Each may be left null: drawing then takes the
// page's own fields (border, background on) and skips the caret and selection.
struct PageDrawHooks {
    // The text-box border code: 0 none, 2 plain, 3 raised, 4 sunken (others draw nothing).
    int32_t (*borderType)(CHTML* page) = nullptr;
    // "border_color" as 0x00BBGGRR (black when not hooked).
    uint32_t (*borderColor)(CHTML* page) = nullptr;
    // The page's background test ("background").
    bool (*hasBackground)(CHTML* page) = nullptr;
    // Gradient i of the page's "gradient_array" when it is drawable, else null.
    CUnit* (*gradient)(CHTML* page, int32_t index) = nullptr;
    // Whether the caret is shown and currently drawn in the canvas; and clearing its drawn flag.
    bool (*caretInCanvas)(CHTML* page) = nullptr;
    void (*clearCaretDrawn)(CHTML* page) = nullptr;
    // Draws a selection highlight that was in the canvas again.
    void (*redrawSelection)(CHTML* page) = nullptr;
    // Resets an embedded editor's state before its text is replaced from its binding.
    void (*resetEditor)(CHTML* editor) = nullptr;
    // Brings an embedded input's page up to date for drawing (the page unit's update with flag 16);
    // unhooked, drawing parses, lays out and draws it itself.
    void (*updatePage)(CHTML* page) = nullptr;
    // Whether the unit is an object selected in the editor (scroll to selection).
    bool (*isSelectedObject)(CUnit* unit) = nullptr;
};
void SetPageDrawHooks(const PageDrawHooks& hooks);
const PageDrawHooks& GetPageDrawHooks();

// The page's "background" check. A text field (TextField, EditBox, HTMLElement) being drawn into
// another canvas with its "background" off lets what lies under it show, as in the player; its own
// canvas keeps the background colour. Other pages answer the hook (on when it is not set).
bool PageHasBackground(CHTML* page);
// The page being drawn into another canvas (the stage), or null.
CHTML* PageDrawnIntoCanvas();
void SetPageDrawnIntoCanvas(CHTML* page);
