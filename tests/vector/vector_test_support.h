// Shared pieces of the vector tests: held objects, white canvases and segment arrays.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/record_pool.h"
#include "core/vector.h"
#include "object/model_setup.h"
#include "raster/bitmap_data.h"
#include "support/held.h"
#include "values/value_units.h"
#include "vector/outline.h"

namespace vector_test {

class Vector : public ::testing::Test {
protected:
    // GoogleTest runs this before each test body, so the registry call is made before a test
    // creates its first object.
    void SetUp() override { EnsureTypeRegistry(); }
};

// A held object, released when the holder goes.
template <class T>
using Held = test_support::Held<T>;

// Holds its own reference to the new unit across SetProperty, then drops it, so afterwards this
// helper has no claim on the unit.
inline void SetNumber(CUnit* o, const char* name, double v) {
    CUnit* u = NewNumberUnit(v);
    AddReference(u);
    o->SetProperty(name, u, 0, nullptr);
    ReleaseReference(u);
}

inline void SetText(CUnit* o, const char* name, const char* v) {
    CUnit* u = NewStringUnit(v);
    AddReference(u);
    o->SetProperty(name, u, 0, nullptr);
    ReleaseReference(u);
}

// A canvas filled white.
struct Canvas {
    CBitmapData data;
    // Order matters: size and format come before the allocation, and the colour is set before the
    // fill that uses it.
    Canvas(int32_t w, int32_t h, PixelFormat format = kPixelBgr) {
        data.SetSize(w, h, format);
        data.AllocatePixels();
        data.SetColor(255, 255, 255, 255);
        data.FillRect(CRect{0, 0, w, h});
    }
    // Red, green, blue of a pixel.
    std::vector<int> At(int32_t x, int32_t y) {
        // PixelAt selects the position and ReadPixel loads the channels into data, so each call
        // overwrites the colour fields the previous one left there. Alpha is not returned.
        data.PixelAt(x, y);
        data.ReadPixel();
        return {data.red, data.green, data.blue};
    }
    // The match is exact: 254, 255, 255 is not white.
    bool White(int32_t x, int32_t y) { return At(x, y) == std::vector<int>{255, 255, 255}; }
};

struct Segments {
    CStructArray* a = AcquireElementArray(sizeof(OutlineSegment));
    // Starts the count at zero whatever the acquired array held.
    Segments() { a->SetCount(0); }
    ~Segments() {
        // Empties the array before giving it back.
        a->SetCount(0);
        ReleaseElementArray(a);
    }
    int32_t Count() const { return a->Count(); }
    // The index goes to SegmentAt unchecked here, so keep it from 0 to Count() - 1.
    OutlineSegment& operator[](int32_t i) { return SegmentAt(a, i); }
};

}  // namespace vector_test
