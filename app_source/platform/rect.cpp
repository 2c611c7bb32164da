/*
 * Edits integer rectangles in place by comparing and shifting their four edges. Apart from
 * Normalize, the methods take left <= right and top <= bottom for granted, so edges of unknown
 * order go through Normalize first.
 */
#include "platform/rect.h"

#include <algorithm>

bool CRect::ContainsPoint(int32_t x, int32_t y) const {
    return left <= x && x < right && top <= y && y < bottom;
}

bool CRect::Intersects(const CRect& other) const {
    return !(other.right < left || other.bottom < top || right < other.left || bottom < other.top);
}

bool CRect::Intersect(const CRect& other) {
    if (other.left >= right || other.top >= bottom || left >= other.right || top >= other.bottom)
        return false;
    left = std::max(left, other.left);
    top = std::max(top, other.top);
    right = std::min(right, other.right);
    bottom = std::min(bottom, other.bottom);
    // Still false when an input was itself empty: 5..5 inside 0..10 passes the test above and
    // gives 5..5.
    return left != right && top != bottom;
}

bool CRect::ClipTo(int32_t w, int32_t h) {
    if (right <= 0 || bottom <= 0 || left >= w || top >= h)
        return false;
    // w and h must not be negative, since std::clamp needs its low bound at or below its high one.
    left = std::clamp(left, 0, w);
    right = std::clamp(right, 0, w);
    top = std::clamp(top, 0, h);
    bottom = std::clamp(bottom, 0, h);
    return left < right && top < bottom;
}

void CRect::Union(const CRect& other) {
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

void CRect::Extend(int32_t x, int32_t y) {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
}

void CRect::MoveInside(const CRect& bounds) {
    if (right > bounds.right) {
        int32_t shift = right - bounds.right;
        left -= shift;
        right -= shift;
    }
    if (bottom > bounds.bottom) {
        int32_t shift = bottom - bounds.bottom;
        top -= shift;
        bottom -= shift;
    }
    // A rectangle of 0..50 in bounds 10..40 was shifted to -10..40 above and now becomes 10..40.
    if (left < bounds.left)
        left = bounds.left;
    if (top < bounds.top)
        top = bounds.top;
}

void CRect::CentreSize(int32_t w, int32_t h) {
    // A width of 20 centred on 0..100 gives 50 - 10 - 1 = 39, so 39..59.
    left = (left + right) / 2 - w / 2 - 1;
    top = (top + bottom) / 2 - h / 2 - 1;
    right = left + w;
    bottom = top + h;
}

void CRect::MoveTo(int32_t x, int32_t y) {
    // The far edges come first because they need the old left and top to keep the size.
    right = x + (right - left);
    bottom = y + (bottom - top);
    left = x;
    top = y;
}

void CRect::Normalize() {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}
