// The element's bitmap filters: the "filters" array rebuilt from the features, and the reach the
// filters add to the element's bounds.

#include "elements/image.h"
#include "raster/bitmap_filter.h"

void CImage::UpdateFiltersFromFeatures() {
    if (IsRunMode())
        return;
    // No feature makes a filter unit yet: the array is emptied and the colour transform kept.
    CUnit* filters = PropertyUnit(kImageFilters);
    if (filters->IsArray())
        static_cast<CArray*>(filters)->ClearArray(1);
}

void CImage::GrowBoundsByFilters(CRect& rect) {
    CUnit* filters = PropertyUnit(kImageFilters);
    if (!filters->IsArray())
        return;
    CArray* list = static_cast<CArray*>(filters);
    for (int32_t i = 0; i < list->Count(); ++i)
        if (CBitmapFilter* filter = AsBitmapFilter(list->ItemAt(i)))
            filter->InflateBounds(rect);
}
