// Where a new page window goes in the document area: a remembered rectangle of its class (registry
// group Windows\<class name>) or a default computed from the open windows and the edition, kept inside
// the area and never shorter than its frame and caption plus 16 pixels.
#pragma once

#include <cstdint>

#include "platform/rect.h"

class CObject;
class CWindowUnit;

// Page windows, dialogs and panes: at the right edge of the start rectangle, as wide as the page wants.
CRect DefaultPagePlacement(const CRect& start, int32_t preferredWidth);
// Editors: in the edition "common" below the open bitmap windows (or in the lower half) and left of
// the project tool windows (or in the left two thirds), at least half the area each way; the
// remembered rectangle of the class wins.
CRect DefaultHalfPlacement(const CRect& start, const char* className);
// The results window: the same with a third of the area as its least size; in the Lotix edition the
// lower half of the area.
CRect DefaultThirdPlacement(const CRect& start, const char* className);
// The rectangle moved inside the bounds (shrunk to them when larger) and made at least as tall as a
// caption with sizing frame plus 16 pixels.
CRect FitFrameRect(const CRect& bounds, CRect rect);
// The union of the project tool windows' rectangles, in document-area coordinates; false when none.
bool UnionOfToolWindowRects(CRect* out);

// The "window_rect" property of an object: where the window that shows it was last (a Rectangle,
// kept out of undo snapshots and copies and changed without notification). The getter answers false
// when the property holds anything but a Rectangle; the fields are truncated to whole pixels.
void SetWindowRectProperty(CObject* object, const CRect& rect);
bool GetWindowRectProperty(CObject* object, CRect* out);
// The default rectangle in the bounds of a window whose placement the shown object owns, for a page
// of that preferred width: cascaded from the window of its nearest shown ancestor (scripts open in the
// strip left of it), else at the right edge of the bounds.
CRect ObjectDefaultWindowRect(CObject* object, const CRect& bounds, int32_t preferredWidth);
// Places a page window in the document area and repaints it. When the shown object owns the
// placement (kWindowOwnerPlaces), its "window_rect" wins, unless reset asks for its default; else the
// class default for the area's rectangle. Kept inside the area and tall enough (FitFrameRect).
void MoveFrameWindow(CWindowUnit* unit, int32_t reset, int32_t preferredWidth,
                     CRect (*classDefault)(const CRect& start, int32_t preferredWidth));
// The window moved or was sized: a window whose shown object owns its placement stores the rectangle
// in the object's "window_rect".
void StoreMovedWindowRect(CWindowUnit* unit, const CRect& rect);
