/*
 * Precomputes a direction and a length for each pair of small magnitudes, then answers vector
 * queries by folding signs away, scaling large vectors down into the tables and undoing both on
 * the result.
 */
#include "core/stroke_tables.h"

#include <cmath>
#include <cstdlib>

uint16_t strokeAngleTable[kStrokeTableSize][kStrokeTableSize];
uint16_t strokeLengthTable[kStrokeTableSize][kStrokeTableSize];

namespace {

constexpr double kTwoPi = 6.28318530718;

// The divisor that brings (A, B) into the tables: 1 when both fit.
inline int32_t TableStep(int32_t a, int32_t b) {
    if (a < kStrokeTableSize && b < kStrokeTableSize)
        return 1;
    // Dividing by this step keeps both indexes below 512: (1000, 3) gives 1000 / 512 + 1 = 2 and
    // indexes 500 and 1.
    return (b < a ? a : b) / kStrokeTableSize + 1;
}

// |v| without overflow for the most negative value (which no caller gives; it is kept in range).
inline int32_t Magnitude(int32_t v) {
    int64_t m = v < 0 ? -int64_t{v} : int64_t{v};
    return m > INT32_MAX ? INT32_MAX : static_cast<int32_t>(m);
}

void FillStrokeTables() {
    for (int32_t i = 0; i < kStrokeTableSize; ++i)
        for (int32_t j = 0; j < kStrokeTableSize; ++j)
            strokeAngleTable[i][j] = static_cast<uint16_t>(std::atan2(double(i), double(j)) * 1000 / kTwoPi);
    for (int32_t i = 0; i < kStrokeTableSize; ++i)
        for (int32_t j = 0; j < kStrokeTableSize; ++j)
            strokeLengthTable[i][j] = static_cast<uint16_t>(std::hypot(double(i), double(j)));
}

}  // namespace

void BuildStrokeTables() {
    // The comma expression makes the filling part of the static's initialisation, which the
    // language runs once while other threads wait.
    static const bool built = (FillStrokeTables(), true);
    (void)built;
}

int32_t StrokeLength(int32_t a, int32_t b) {
    BuildStrokeTables();
    int32_t A = Magnitude(a), B = Magnitude(b);
    int32_t d = TableStep(A, B);
    if (d == 1)
        return strokeLengthTable[A][B];
    // For (600, 800) the step is 2, the entry at [300][400] is 500 and the result 1000.
    return d * strokeLengthTable[A / d][B / d];
}

int32_t StrokeAngle(int32_t a, int32_t b) {
    BuildStrokeTables();
    int32_t A = Magnitude(a), B = Magnitude(b);
    int32_t d = TableStep(A, B);
    int32_t t = strokeAngleTable[A / d][B / d];
    int32_t e = a < 0 ? -t : t;
    // Mirrors the angle for negative b: (-1, -1) has t = 124, e = -124 and gives 624.
    return b < 0 ? 500 - e : e;
}

void SinCos256(int32_t angle, int32_t& sine, int32_t& cosine) {
    double r = angle * kTwoPi / 1000;
    sine = static_cast<int32_t>(std::sin(r) * 256);
    cosine = static_cast<int32_t>(std::cos(r) * 256);
}
