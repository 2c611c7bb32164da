// The outline of one character of a text in the font selected into a device context, as native
// glyph records (platform/glyph_records.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/glyph_records.h"

class CDeviceContext;

// The outline of the character at pos in the font selected into dc: for a multi-byte character set
// one UTF-8 character is decoded (pos is left on its last byte) and asked for as a 16-bit unit;
// otherwise the byte at pos is asked for in the font's code page. With no buffer (or size 0) the
// answer is the size the outline needs; otherwise the bytes written; kGlyphError on failure.
int32_t GetCharGlyphOutline(CDeviceContext* dc, const char* text, int& pos, int charset, CGlyphMetrics* metrics,
                            uint32_t bufferSize, void* buffer, const CGlyphMatrix* matrix);

// Walks the contours of a native outline buffer of size bytes, calling on the visitor:
//   Start(start point)                  a contour begins;
//   Line(point)                         a straight piece to the point;
//   Curve(control, a, b, implied)       a quadratic piece whose end is b, or when implied is set the
//                                       midpoint of the on-curve points a and b (the caller computes it);
//   End(start point)                    the contour ends (it closes back to its start).
// A contour whose byte size is smaller than its header or reaches past the buffer ends the walk, and
// so does, within its contour, a curve record reaching past the contour's end. Contours of another
// type than kGlyphContourType and curve records of another kind are stepped over by their sizes.
// Returns the number of contours walked.
template <class Visitor>
int WalkGlyphOutline(const void* buffer, uint32_t size, Visitor& visitor) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    auto read = [bytes](uint32_t offset, auto& value) { std::memcpy(&value, bytes + offset, sizeof value); };
    int contours = 0;
    uint32_t pos = 0;
    while (bytes != nullptr && size >= sizeof(CGlyphContourHeader) && pos <= size - sizeof(CGlyphContourHeader)) {
        CGlyphContourHeader header;
        read(pos, header);
        if (header.byteSize < sizeof(CGlyphContourHeader) || header.byteSize > size - pos)
            break;
        const uint32_t end = pos + header.byteSize;
        pos = end;
        if (header.type != kGlyphContourType)
            continue;
        contours++;
        visitor.Start(header.start);
        uint32_t at = end - header.byteSize + static_cast<uint32_t>(sizeof(CGlyphContourHeader));
        while (at + sizeof(CGlyphCurveHeader) <= end) {
            CGlyphCurveHeader curve;
            read(at, curve);
            const uint32_t first = at + static_cast<uint32_t>(sizeof(CGlyphCurveHeader));
            const uint32_t n = curve.pointCount;
            if (n * sizeof(CGlyphPoint) > end - first)
                break;
            auto point = [&](uint32_t i) {
                CGlyphPoint p;
                read(first + i * static_cast<uint32_t>(sizeof(CGlyphPoint)), p);
                return p;
            };
            if (curve.kind == kGlyphCurveLine) {
                for (uint32_t i = 0; i < n; i++)
                    visitor.Line(point(i));
            } else if (curve.kind == kGlyphCurveQSpline) {
                // Control point i; the end is the last point when i is the one before it, otherwise
                // the midpoint of points i and i + 1, and point i + 1 stays for the next piece.
                for (uint32_t i = 0; i < n; i++) {
                    CGlyphPoint control = point(i);
                    if (i + 1 >= n)
                        visitor.Curve(control, control, control, false);  // a lone point ends on itself
                    else if (i + 1 == n - 1)
                        visitor.Curve(control, control, point(++i), false);
                    else
                        visitor.Curve(control, control, point(i + 1), true);
                }
            }
            at = first + n * static_cast<uint32_t>(sizeof(CGlyphPoint));
        }
        visitor.End(header.start);
    }
    return contours;
}
