// The stroke angle and length tables (core/stroke_tables.cpp).
#include "core/stroke_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

class StrokeTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildStrokeTables(); }
};

TEST_F(StrokeTables, TableEntries) {
    EXPECT_EQ(strokeAngleTable[0][5], 0);
    EXPECT_EQ(strokeAngleTable[5][0], 249);  // the constant is a little above two pi
    EXPECT_EQ(strokeAngleTable[1][1], 124);
    EXPECT_EQ(strokeLengthTable[3][4], 5);
    EXPECT_EQ(strokeLengthTable[511][511], 722);
}

// The fill renderer compares i^2 + j^2 with a squared limit instead of reading the length table:
// every entry must be the whole square root.
TEST_F(StrokeTables, LengthEntriesAreWholeSquareRoots) {
    int32_t wrong = 0;
    for (int64_t i = 0; i < kStrokeTableSize; ++i)
        for (int64_t j = 0; j < kStrokeTableSize; ++j) {
            const int64_t n = i * i + j * j, r = strokeLengthTable[i][j];
            wrong += r * r <= n && (r + 1) * (r + 1) > n ? 0 : 1;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(StrokeTables, LengthsAndAnglesOfTheListedVectors) {
    struct Case { int32_t a, b, length, angle; };
    const Case cases[] = {
        {3, 4, 5, 102}, {-3, 4, 5, -102}, {600, 0, 600, 249}, {1023, 1, 1022, 249},
        {0, 0, 0, 0}, {5, 0, 5, 249}, {0, -5, 5, 500}, {-5, 0, 5, -249},
        {1, 1, 1, 124}, {1, -1, 1, 376}, {-1, -1, 1, 624}, {-1, 1, 1, -124},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrokeLength(c.a, c.b), c.length) << c.a << "," << c.b;
        EXPECT_EQ(StrokeAngle(c.a, c.b), c.angle) << c.a << "," << c.b;
    }
}

TEST_F(StrokeTables, SinCos) {
    int32_t s = 0, c = 0;
    SinCos256(250, s, c);
    EXPECT_EQ(s, 256);
    EXPECT_EQ(c, 0);
    SinCos256(0, s, c);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(c, 256);
    SinCos256(500, s, c);
    EXPECT_EQ(c, -256);
}

// Random vectors up to 8,000 sixteenths: within the scaling step of hypot and atan2 (each component
// of a scaled-down vector loses less than one step d, the table entry less than one more).
TEST_F(StrokeTables, WithinTheirStepOfHypotAndAtan2) {
    std::mt19937 rng(19);
    std::uniform_int_distribution<int32_t> coord(-8000, 8000);
    for (int n = 0; n < 100000; ++n) {
        int32_t a = coord(rng), b = coord(rng);
        int32_t A = std::abs(a), B = std::abs(b);
        int32_t d = (A < 512 && B < 512) ? 1 : (B < A ? A : B) / 512 + 1;
        double length = std::hypot(double(a), double(b));
        int32_t got = StrokeLength(a, b);
        ASSERT_LE(got, length + 1e-9) << a << "," << b;
        ASSERT_GT(got, length - (1 + std::sqrt(2.0)) * d) << a << "," << b;
        // The angle in 1/1000 turn, folded the same way: within one unit plus the step's angle error.
        double exact = std::atan2(double(a), double(b)) * 1000 / 6.28318530718;
        if (exact < -250) exact += 1000;
        double slack = 1.5 + 1000.0 / 6.28318530718 * std::atan(double(d) / std::max(1.0, length / d - 1));
        ASSERT_NEAR(StrokeAngle(a, b), exact, slack) << a << "," << b;
    }
}

}  // namespace
