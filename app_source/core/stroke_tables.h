// Integer measures of short vectors for the anti-aliased renderers: lengths and directions of vectors
// in 1/16 pixel are looked up in two 512 x 512 tables instead of calling hypot and atan2 per pixel.
// Angles are in 1/1000 turn. The tables are built on first use and read-only afterwards: StrokeLength
// and StrokeAngle build them, and code that reads them directly calls BuildStrokeTables first.
#pragma once

#include <cstdint>

constexpr int32_t kStrokeTableSize = 512;

// [i][j] = trunc(atan2(i, j) x 1000 / 6.28318530718): 0 for i = 0, 249 for j = 0.
extern uint16_t strokeAngleTable[kStrokeTableSize][kStrokeTableSize];
// [i][j] = trunc(hypot(i, j)).
extern uint16_t strokeLengthTable[kStrokeTableSize][kStrokeTableSize];

// Fills the angle table, then the length table, once; later calls return at once. Thread-safe.
void BuildStrokeTables();

// The length of (a, b), exact to the step A / 512 + 1 for vectors outside the table.
int32_t StrokeLength(int32_t a, int32_t b);
// The table counterpart of atan2(a, b) in 1/1000 turn, in [-249, 749].
int32_t StrokeAngle(int32_t a, int32_t b);
// The sine and cosine of an angle in 1/1000 turn, times 256, truncated.
void SinCos256(int32_t angle, int32_t& sine, int32_t& cosine);
