// Native glyph outlines turned into brush strokes: the walk of contours and curve records, the
// mapping of points, and buffers that lie about their sizes.

#include <gtest/gtest.h>

#include "elements/text/text_element.h"
#include "text_test_support.h"

using namespace text_test;

namespace {

// One row of the table in AppendGlyphOutlineCases. The buffer goes to AppendGlyphOutline with its
// size falsified by sizeChange, and the strokes left in the brush must read back as expected. An
// empty expected text also demands a null return value.
struct AppendCase {
    const char* name;
    OutlineBuffer buffer;
    int32_t sizeChange;  // added to the buffer's size when passed
    double slant, scale, offsetX, offsetY;
    const char* expected;
};

// Three corners of a 10 by 10 square. The closed form also ends on the start point (0,0), while
// the open one stops at (10,10) and leaves the last edge to the code under test. Both must give
// the same strokes.
OutlineBuffer Square(bool closed) {
    OutlineBuffer b;
    b.Contour(0, 0);
    if (closed)
        b.Curve(kGlyphCurveLine, {10 * kOne, 0, 10 * kOne, 10 * kOne, 0, 0});
    else
        b.Curve(kGlyphCurveLine, {10 * kOne, 0, 10 * kOne, 10 * kOne});
    return b;
}

// Overwrites the size at the head of the contour that b.contour points to. The buffer is taken by
// value, so the caller's copy keeps its true size.
OutlineBuffer WithSize(OutlineBuffer b, uint32_t size) {
    std::memcpy(b.bytes.data() + b.contour, &size, sizeof size);
    return b;
}

}  // namespace

TEST_F(Text, AppendGlyphOutlineCases) {
    OutlineBuffer two;
    two.Contour(0, 0).Curve(kGlyphCurveQSpline, {5 * kOne, 10 * kOne, 10 * kOne, 0});
    OutlineBuffer three;
    // Controls (2,10) and (8,10) have no point on the curve between them, so one is implied at
    // their midpoint (5,10). The curve then becomes two pieces, the second ending at (10,0).
    three.Contour(0, 0).Curve(kGlyphCurveQSpline, {2 * kOne, 10 * kOne, 8 * kOne, 10 * kOne, 10 * kOne, 0});
    OutlineBuffer slanted;
    // With scale 0.2 and slant 0.1, y becomes -10 and x becomes 10 * 0.2 + 0.1 * 10 = 3. Adding
    // the slant of the unscaled y to the scaled x would give 7 instead.
    slanted.Contour(10 * kOne, -50 * kOne);
    OutlineBuffer shortCurve;  // a record claiming five points where one follows
    shortCurve.Contour(0, 0).Curve(kGlyphCurveLine, {kOne, kOne});
    // The first curve record starts right after the contour header and its point count sits two
    // bytes in, low byte first.
    std::memcpy(shortCurve.bytes.data() + sizeof(CGlyphContourHeader) + 2, "\x05\x00", 2);
    OutlineBuffer twoContours = Square(true);
    twoContours.Contour(kOne, kOne).Curve(kGlyphCurveLine, {2 * kOne, kOne});
    OutlineBuffer secondPast = twoContours;
    // Counts the bytes from the second contour's head to the end of the buffer, plus one, so that
    // contour claims to end a single byte too far. The first contour stays valid and must survive.
    uint32_t past = secondPast.Size() - static_cast<uint32_t>(secondPast.contour) + 1;
    std::memcpy(secondPast.bytes.data() + secondPast.contour, &past, sizeof past);
    // The type follows the four-byte size in the contour header. The size stays correct, so the
    // walk can still find where the contour ends.
    OutlineBuffer otherType = Square(true);
    uint32_t type = 99;
    std::memcpy(otherType.bytes.data() + 4, &type, sizeof type);

    // In the expected texts 5 marks a start or an end point on the outline, 6 a spline's control
    // point and 9 the close of a contour.
    const AppendCase cases[] = {
        {"a contour ending on its start gets no closing line", Square(true), 0, 0, 1, 0, 0,
         "5(0.00,0.00) 5(10.00,0.00) 5(10.00,10.00) 5(0.00,0.00) 9"},
        {"an open contour is closed back to its start", Square(false), 0, 0, 1, 0, 0,
         "5(0.00,0.00) 5(10.00,0.00) 5(10.00,10.00) 5(0.00,0.00) 9"},
        {"two spline points make one piece", two, 0, 0, 1, 0, 0,
         "5(0.00,0.00) 6(5.00,10.00) 5(10.00,0.00) 5(0.00,0.00) 9"},
        {"three spline points meet at the midpoint", three, 0, 0, 1, 0, 0,
         "5(0.00,0.00) 6(2.00,10.00) 5(5.00,10.00) 6(8.00,10.00) 5(10.00,0.00) 5(0.00,0.00) 9"},
        {"slant acts on the final y", slanted, 0, 0.1, 0.2, 0, 0, "5(3.00,-10.00) 9"},
        {"offsets move every point", Square(true), 0, 0, 0.5, 100, 200,
         "5(100.00,200.00) 5(105.00,200.00) 5(105.00,205.00) 5(100.00,200.00) 9"},
        {"an empty outline appends nothing", OutlineBuffer{}, 0, 0, 1, 0, 0, ""},
        {"a contour smaller than its header is refused", WithSize(Square(true), 8), 0, 0, 1, 0, 0, ""},
        {"a contour past the buffer is refused", Square(true), -1, 0, 1, 0, 0, ""},
        {"a curve record past its contour ends the contour", shortCurve, 0, 0, 1, 0, 0, "5(0.00,0.00) 9"},
        {"a later contour past the buffer keeps the earlier ones", secondPast, 0, 0, 1, 0, 0,
         "5(0.00,0.00) 5(10.00,0.00) 5(10.00,10.00) 5(0.00,0.00) 9"},
        {"a contour of another type is stepped over", otherType, 0, 0, 1, 0, 0, ""},
    };
    for (const AppendCase& c : cases) {
        Held<CBrush> brush(NewBrush("b"));
        // The sum is made in signed arithmetic so that a sizeChange of -1 shortens the size.
        uint32_t size = static_cast<uint32_t>(static_cast<int32_t>(c.buffer.Size()) + c.sizeChange);
        CBrushStroke* last = CTextElement::AppendGlyphOutline(brush.get(), c.buffer.bytes.data(), size, c.slant,
                                                              c.scale, c.scale, c.offsetX, c.offsetY);
        EXPECT_EQ(StreamText(brush.get()), c.expected) << c.name;
        if (c.expected[0] == 0) {
            EXPECT_EQ(last, nullptr) << c.name;
        } else {
            // Fatal, because the next check reads through the pointer.
            ASSERT_NE(last, nullptr) << c.name;
            EXPECT_EQ(last->kind, kStrokeCloseFont) << c.name;
        }
    }
}
