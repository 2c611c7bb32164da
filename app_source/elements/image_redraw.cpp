// The element's part of redraw and invalidation: a changed element invalidates its area in the canvas
// it is drawn in, through its owner links, up to the element that owns that canvas.

#include <vector>

#include "elements/image.h"
#include "object/passes.h"

namespace {

// A rectangle without width or height is empty, and so is an inverted one: left 10 with right 10
// already counts.
bool Empty(const CRect& r) { return r.left >= r.right || r.top >= r.bottom; }

CImage* ImageOf(CObject* object) { return object != nullptr ? dynamic_cast<CImage*>(object) : nullptr; }

}  // namespace

// With flag set only the change mark and the base class redraw happen here. Without it RedrawSelf
// also works out the area and invalidates it.
void CImage::Redraw(bool flag) {
    if (flag) {
        appearanceChanged = 1;
        CObject::Redraw(true);
        return;
    }
    RedrawSelf();
}

void CImage::RedrawSelf() {
    // The links are brought up to date first, because canvasOwner is read below to choose who
    // receives the area.
    UpdateOwnerLinks();
    CRect bounds = GetWindowBounds(135);
    CObject::Redraw(true);
    appearanceChanged = 1;
    if (!Empty(bounds))
        if (CImage* root = ImageOf(canvasOwner))
            root->InvalidateRect(bounds, false);
    if (!HasSurface())
        RedrawItems();
}

// The rectangle climbs by recursion. Each step through transformParent passes true, so that parent
// maps it by its own transform; a canvas owner gets false and takes the coordinates as they are.
void CImage::InvalidateRect(const CRect& rect, bool transformed) {
    CRect r = rect;
    if (transformed)
        LocalRectToGlobal(r, rect, false, true);
    if (HasAbsoluteComponent()) {
        if (spriteAncestor != nullptr)
            spriteAncestor->InvalidateRect(r, true);
        else if (CImage* root = ImageOf(canvasOwner))
            root->InvalidateRect(r, false);
        return;
    }
    if (CImage* page = ImageOf(RedrawTarget())) {
        CRect mapped;
        // Mapping starts from rect, not r, so it is applied once when transformed is true and
        // still applied when it is false.
        LocalRectToGlobal(mapped, rect, false, true);
        page->InvalidateRect(mapped, false);
    } else if (transformParent != nullptr) {
        transformParent->InvalidateRect(r, true);
    } else if (CImage* root = ImageOf(canvasOwner)) {
        root->InvalidateRect(r, false);
    } else if (CImage* parent = ImageOf(owner)) {
        parent->InvalidateRect(r, false);
    }
}

void CImage::CollectPaletteUsers(CBitmap* target, std::vector<CObject*>& list) {
    auto consider = [target, &list](CObject* unit) {
        CImage* image = ImageOf(unit);
        if (image != nullptr && image->IsVisible() && image->PaletteMapStale(target))
            list.push_back(unit);
    };
    ForEachSavedChild(this, consider);
    ForEachObjectItem(this, consider);
}


// Unlike RedrawSelf, this leaves out the base class redraw and the items.
void CImage::RefreshArea() {
    UpdateOwnerLinks();
    CRect bounds = GetWindowBounds(135);
    if (!Empty(bounds))
        if (CImage* root = ImageOf(canvasOwner))
            root->InvalidateRect(bounds, false);
    appearanceChanged = 1;
}
