#include "raster/image/image_classes.h"

#include "elements/sprite_method_hooks.h"
#include "object/type_registry.h"
#include "raster/image/bitmap.h"
#include "raster/image/bitmap_data_draw.h"

namespace {

// The selection of a bitmap-backed surface while it is shown, taken: the surface's selection is
// emptied and no longer shown.
bool TakePendingSelection(CUnit* surface, CRect& rect) {
    CBitmap* bitmap = AsBitmap(surface);
    if (bitmap == nullptr || !bitmap->selectionShown)
        return false;
    rect = bitmap->selection;
    bitmap->selection = CRect{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
    bitmap->selectionShown = false;
    return true;
}

}  // namespace

void RegisterImageClasses() {
    CSpriteMethodHooks hooks{};
    hooks.takePendingSelection = &TakePendingSelection;
    SetSpriteMethodHooks(hooks);
    RegisterClassFactory("Bitmap", []() -> CUnit* { return new CBitmap(1); });
    InstallBitmapDataDraw();
}
