// Horizontal scale rulers (a sound's time ruler, a timeline's frame ruler) and the step between their
// labels.
#pragma once

#include <cstdint>

#include "platform/rect.h"

class CBitmap;

// The value step between major ticks: 1 or 5 times a power of ten, the smallest that keeps ticks at
// least minimumPixels apart when total spans pixels (a value of exactly 10^k stays, exactly
// 5 x 10^(k-1) becomes 10^k). 0 when the figures give no step.
double NiceRulerStep(double total, double pixels, double minimumPixels);

// Draws ticks and labels into the canvas of the bitmap inside the rectangle, following the canvas's
// horizontal scroll position: labelStep is added from one major tick to the next, the spacings are
// pixel distances; frameNumbers labels a frame timeline (the first label "1", later ones before
// their ticks).
void DrawRuler(CBitmap* canvas, const CRect& rect, double labelStep, double majorSpacing, double minorSpacing,
               bool frameNumbers);
