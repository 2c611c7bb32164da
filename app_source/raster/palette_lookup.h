// Choosing palettes by popularity over 15-bit colours. The nearest-entry lookup of a canvas is a
// member of CBitmapData (bitmap_data.h).
#pragma once

#include <cstdint>

constexpr int32_t kColorBins = 32768;

// Compacts the 32,768 histogram counts in place into (count, colour) pairs, counts in the histogram
// itself and colours in `colors`; keeps the N most popular in decreasing order of count (earlier
// colours first among equal counts), or all of them in increasing colour order when there are no more
// than N. Returns the number kept.
int32_t SelectPopularColors(int32_t* counts, uint16_t* colors, int32_t n);

// A palette of at most n entries from a histogram: the palette (768 bytes, red first) is cleared and
// entry i becomes the i-th popular 15-bit colour. Returns the number of entries; 0 when the scratch
// memory cannot be had. The histogram is consumed.
int32_t BuildPaletteFromHistogram(uint8_t* palette, int32_t* histogram, int32_t n);
