// Pointer moves through many items: an element with many items keeps, for each item, the rectangle
// (in the element's own coordinates) outside which a move does nothing in the item's subtree but note
// the point in each element it passes (mouseX, mouseY). A move outside that rectangle is not handed
// down at once: the item is marked as owing it, and the owed moves are handed down, as they would
// have been, before anything else can look at or change those elements (a script, a tick, a press or
// key, a read of mouseX or mouseY). A stage of many buttons thus pays only for the buttons the pointer
// is near.
#pragma once

#include <cstdint>

#include "core/geometry.h"

class CImage;

// The kept rectangles of one element's items (CImageRare::moveReach).
class CMoveReach;
struct CMoveReachDeleter {
    void operator()(CMoveReach* reach) const;
};

// Offers a move to the items of element (not showing frames) from the last to the first, each at
// (x, y) or, for an absolute component, the outer point, as RouteElementMouseMove does, handing it down at once only to the items the point may
// concern. Answers false without offering anything when the element has too few items to keep
// rectangles for (the caller offers the move itself); otherwise taken is what the items answered.
bool RouteItemsByReach(CImage* element, void* origin, int32_t outerX, int32_t outerY, int32_t x, int32_t y,
                       uint32_t keys, bool& taken);

// GetLocalBounds(1) of element (not showing frames) from the kept rectangles of its items: false
// when the element has too few items, or is of a class whose bounds are not its content's.
bool ShownBoundsByReach(CImage* element, CRect& bounds);

// Hands down every owed move (see above). Cheap when none is owed.
extern bool g_movesOwed;
void HandDownOwedMovesSlow();
inline void HandDownOwedMoves() {
    if (g_movesOwed) [[unlikely]]
        HandDownOwedMovesSlow();
}
