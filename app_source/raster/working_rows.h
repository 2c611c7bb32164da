// The two program-wide working rows through which pixels of any format are staged when canvases are
// copied, sampled, counted or exported: a colour row of blue, green, red triples and a coverage row of
// one byte per pixel (0 leaves the target pixel, 255 replaces it, values between blend). Both only
// grow. User-interface thread only: a pass that reads, adjusts and writes one row never overlaps
// another.
//
// The run converters move n pixels from a source run to a target run; "key" is a palette index whose
// source pixels leave the target.
#pragma once

#include <cstdint>

// The rows' current memory.
uint8_t* WorkingColorRow();
uint8_t* WorkingAlphaRow();
// Grow the rows to hold at least n pixels; false (the rows unchanged) when memory is short.
bool GrowRowBuffer(int32_t n);
bool GrowColorBuffer(int32_t n);
// Both rows.
bool GrowWorkingRows(int32_t n);

// Adjusts n pixels of the colour row: the six bytes are red, green, blue multipliers, then red, green,
// blue offsets; each component becomes min(255, c * m / 255 + k).
void ApplyColorAdjust(const uint8_t* adjust, int32_t n);

// Run converters.
void Rgb565ToBgr(const uint8_t* source, uint8_t* target, int32_t n);
void Rgb555ToBgr(const uint8_t* source, uint8_t* target, int32_t n);
void SwapRgbBgr(const uint8_t* source, uint8_t* target, int32_t n);
void IndexTo16(const uint8_t* source, uint8_t* target, int32_t n, const uint16_t* table);
void IndexTo16Keyed(const uint8_t* source, uint8_t* target, int32_t n, const uint16_t* table, uint8_t key);
// Palette entries are red first; without a palette this is an internal error.
void IndexToBgr(const uint8_t* source, uint8_t* target, int32_t n, const uint8_t* palette);
void IndexToBgrKeyed(const uint8_t* source, uint8_t* target, int32_t n, const uint8_t* palette, uint8_t key);
void MapIndexRun(const uint8_t* source, uint8_t* target, int32_t n, const uint8_t* map);
void MapIndexRunKeyed(const uint8_t* source, uint8_t* target, int32_t n, const uint8_t* map, uint8_t key);
void CopyIndexRunKeyed(const uint8_t* source, uint8_t* target, int32_t n, uint8_t key);
// Coverage 0 where the source index is the key.
void MaskKeyIndex(const uint8_t* source, uint8_t* coverage, int32_t n, uint8_t key);
// Coverage 0 where the colour row's pixel agrees with the key word in the upper four bits of each
// component.
void MaskMatchingKey(const uint8_t* colors, uint8_t* coverage, int32_t n, uint16_t keyWord);
