// The integer rectangle of windows, device contexts and bitmaps. Valid when zero-filled.
#pragma once

#include <cstdint>

// Integer rectangle; right and bottom are exclusive for point tests.
struct CRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }

    bool ContainsPoint(int32_t x, int32_t y) const;
    // Overlap test where touching edges count.
    bool Intersects(const CRect& other) const;
    // Clips to the overlap; false (and unchanged) when they do not overlap, else whether the result is non-empty.
    bool Intersect(const CRect& other);
    // Clamps to 0..w, 0..h; false (and unchanged) when entirely outside, else whether anything is left.
    bool ClipTo(int32_t w, int32_t h);
    void Union(const CRect& other);
    void Extend(int32_t x, int32_t y);
    // Shifts the rectangle left/up to end on the bounds, then raises left/top onto them (shrinking it).
    void MoveInside(const CRect& bounds);
    // A w x h rectangle centred on this one (one pixel up and left of the exact centre).
    void CentreSize(int32_t w, int32_t h);
    void MoveTo(int32_t x, int32_t y);
    void Normalize();
};
