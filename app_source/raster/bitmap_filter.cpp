/*
 * Provides the neutral base for filters: its bounds and drawing operations do nothing until a
 * derived class overrides them, and a checked cast leads from a plain unit to them.
 */
#include "raster/bitmap_filter.h"

const CUnitClass kBitmapFilterClass = {
    kTypeBitmapFilter, "BitmapFilter", nullptr, nullptr, nullptr, nullptr, 0, 0,
    kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, nullptr};

CBitmapFilter::CBitmapFilter(uint32_t flags) : CObject(flags) {
    AddType(kTypeBitmapFilter);
    AddClassName("BitmapFilter");
}

const CUnitClass& CBitmapFilter::Class() const { return kBitmapFilterClass; }

CUnit* CBitmapFilter::Clone(uint32_t flags) {
    // Creates the base class itself, so a derived filter needs its own Clone to keep its type.
    CBitmapFilter* copy = new CBitmapFilter(flags & 1);
    CopyPropertiesTo(copy, flags);
    return copy;
}

void CBitmapFilter::InflateBounds(CRect&) {}

void CBitmapFilter::Apply(CBitmapData*, CBitmapData*, const CRect*, int32_t, int32_t) {}

CBitmapFilter* AsBitmapFilter(CUnit* unit) {
    return unit != nullptr && unit->IsObject() ? dynamic_cast<CBitmapFilter*>(unit) : nullptr;
}
