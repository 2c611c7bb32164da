// CBitmapFilter (script class "BitmapFilter", type id 390): the base of the filter units an element keeps
// in its "filters" array (blur, glow, drop shadow, bevel ...). The cached drawing of an element asks each
// filter how far it draws outside its source and then applies it to the cache; the BitmapData script
// methods "applyFilter" and "generateFilterRect" go through the same two operations.
#pragma once

#include <cstdint>

#include "object/object.h"
#include "platform/rect.h"

class CBitmapData;

constexpr int32_t kTypeBitmapFilter = 390;

class CBitmapFilter : public CObject {
public:
    explicit CBitmapFilter(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    CUnit* Duplicate(uint32_t flags) override { return Clone(flags); }

    // Grows the rectangle by the margin the filter draws outside its source. The base filter draws
    // nothing and leaves it.
    virtual void InflateBounds(CRect& rect);
    // Draws the filtered source into the destination (which may be the source itself), within the clip
    // (null: the whole destination) and shifted by the offset. The base filter draws nothing.
    virtual void Apply(CBitmapData* source, CBitmapData* destination, const CRect* clip, int32_t offsetX,
                       int32_t offsetY);
};

// The unit as a filter when it is one, else null.
CBitmapFilter* AsBitmapFilter(CUnit* unit);

extern const CUnitClass kBitmapFilterClass;
