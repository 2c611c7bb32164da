// Dragging of elements by the pointer in run mode: a press on a draggable element (or its startDrag)
// makes the canvas remember the element and where it and the pointer were; each move inside the
// canvas then places the element at the same offset from the pointer (or centred on it when locked),
// kept inside the limits of its drag feature; a release (or stopDrag) ends it.

#include <algorithm>
#include <cmath>

#include "raster/image/bitmap.h"

namespace {

int32_t Truncate(double v) { return SaturateToInt32(std::trunc(v)); }

}  // namespace

void CBitmap::BeginDrag(CImage* element, bool lockCentre) {
    if (element == nullptr) return;
    AddReference(element);
    EndDrag(nullptr);
    dragElement = element;
    dragStartX = Truncate(element->GetX());
    dragStartY = Truncate(element->GetY());
    dragPointerX = MouseX();
    dragPointerY = MouseY();
    dragLockCentre = lockCentre;
}

void CBitmap::EndDrag(CImage*) {
    CImage* element = dragElement;
    dragElement = nullptr;
    if (element != nullptr) ReleaseReference(element);
}

void CBitmap::DoDrag(int32_t x, int32_t y) {
    mouseX = x;
    mouseY = y;
    CImage* element = dragElement;
    if (element == nullptr) return;
    AddReference(element);
    element->UpdateOwnerLinks();
    element->RefreshArea();
    int64_t nx = x, ny = y;
    if (!dragLockCentre) {
        nx += int64_t{dragStartX} - dragPointerX;
        ny += int64_t{dragStartY} - dragPointerY;
    }
    CRect limits;
    if (element->GetUseDragLimits() && element->GetDragLimits(limits)) {
        nx = std::min<int64_t>(std::max<int64_t>(nx, limits.left), limits.right);
        ny = std::min<int64_t>(std::max<int64_t>(ny, limits.top), limits.bottom);
    }
    element->SetPosition(static_cast<double>(nx), static_cast<double>(ny));
    element->UpdateMatrix();
    element->RefreshArea();
    ElementShellHooks().SetMouseCursor(kCursorHand);
    ReleaseReference(element);
}

bool CBitmap::OnMouseMove(void* origin, int32_t x, int32_t y, uint32_t keys, int32_t nested) {
    if (dragElement != nullptr && IsRunMode()) {
        int32_t lx = 0, ly = 0;
        const int32_t w = CanvasWidth(), h = CanvasHeight();
        if (GlobalToLocalInt(lx, ly, x, y, false) && lx >= 0 && ly >= 0 && (w <= 0 || (lx < w && ly < h)))
            DoDrag(lx, ly);
    }
    return CImage::OnMouseMove(origin, x, y, keys, nested);
}
