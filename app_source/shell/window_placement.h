// Where a new page window goes in the document area: a remembered rectangle of its class (registry
// group Windows\<class name>) or a default computed from the open windows and the edition, kept inside
// the area and never shorter than its frame and caption plus 16 pixels.
#pragma once

#include <cstdint>

#include "platform/rect.h"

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
