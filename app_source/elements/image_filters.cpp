// The element's bitmap filters: the "filters" array rebuilt from the features, and the reach the
// filters add to the element's bounds.

#include "elements/image.h"
#include "raster/bitmap_filter.h"

void CImage::UpdateFiltersFromFeatures() {
    if (IsRunMode())
        return;
    // No feature makes a filter unit yet: the array is emptied and the colour transform kept.
    if (CArray* filters = MadeFilters())
        filters->ClearArray(1);
}

CArray* CImage::GetFilters() const {
    CUnit* filters = PropertyUnit(kImageFilters);
    return filters->IsArray() ? static_cast<CArray*>(filters) : nullptr;
}

CArray* CImage::MadeFilters() const {
    // An empty array not made yet holds no filter: it stays unmade.
    const int32_t i = PropertyIndexOf(kImageFilters);
    if (i < 0 || DefaultWaitsForRead(i))
        return nullptr;
    CUnit* filters = PropertyValue(i);
    return filters->IsArray() ? static_cast<CArray*>(filters) : nullptr;
}

void CImage::GrowBoundsByFilters(CRect& rect) {
    CArray* filters = MadeFilters();
    for (int32_t i = 0; filters != nullptr && i < filters->Count(); ++i)
        if (CBitmapFilter* filter = AsBitmapFilter(filters->ItemAt(i)))
            filter->InflateBounds(rect);
}
