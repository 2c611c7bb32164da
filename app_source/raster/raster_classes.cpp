/*
 * Hands the type registry one factory per raster class name; each BitmapFilter is constructed with
 * the argument 0.
 */
#include "raster/raster_classes.h"

#include "object/type_registry.h"
#include "raster/bitmap_data.h"
#include "raster/bitmap_filter.h"
#include "raster/pixel_math.h"

void RegisterRasterClasses() {
    RegisterClassFactory("BitmapData", []() -> CUnit* { return NewBitmapData(); });
    RegisterClassFactory("BitmapFilter", []() -> CUnit* { return new CBitmapFilter(0); });
}
