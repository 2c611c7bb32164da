// An element's values at a frame of a timeline: read from its latest place record at or before the
// frame (counted from the element's "frame_delay"), the record's own value when it marks the value
// absolute, else the element's accumulated value.
#pragma once

#include <cstdint>

class CArray;
class CImage;
class CPlaceUnit;

double GetXAtFrame(CImage* element, CArray* frames, int32_t frame);
double GetYAtFrame(CImage* element, CArray* frames, int32_t frame);
double GetScaleXAtFrame(CImage* element, CArray* frames, int32_t frame);
double GetScaleYAtFrame(CImage* element, CArray* frames, int32_t frame);
double GetSheerXAtFrame(CImage* element, CArray* frames, int32_t frame);
double GetSheerYAtFrame(CImage* element, CArray* frames, int32_t frame);
double GetRotationAtFrame(CImage* element, CArray* frames, int32_t frame);
double GetAlphaAtFrame(CImage* element, CArray* frames, int32_t frame);
// The six bytes of the first record that sets a colour, or null.
const uint8_t* GetColorTintAtFrame(CImage* element, CArray* frames, int32_t frame);
// Writes the element's accumulated values into its place record at the frame; that record.
CPlaceUnit* WriteAccumulatedValuesAtFrame(CImage* element, CArray* frames, int32_t frame);
