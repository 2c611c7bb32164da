#include "raster/image/image_classes.h"

#include "object/type_registry.h"
#include "raster/image/bitmap.h"
#include "raster/image/bitmap_data_draw.h"

void RegisterImageClasses() {
    RegisterClassFactory("Bitmap", []() -> CUnit* { return new CBitmap(1); });
    InstallBitmapDataDraw();
}
