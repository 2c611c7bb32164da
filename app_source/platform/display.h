// The screen the program shows its windows on, once the window layer has opened the display.
//
// The resolution comes from SDL; where SDL gives none (an X server without output sizes, such as
// Xvfb) from the X screen's size in millimetres; otherwise it is taken as 96 dots per inch. The
// environment variable VORP_UI_SCALE (a factor such as 1.5 or 2) overrides all of them. The scale
// multiplies the fixed pixel metrics of pages and bars.
#pragma once

#include <cstdint>

// The current display mode's size in pixels; false while no display is open (or it gives no size).
bool DisplaySize(int32_t* width, int32_t* height);
// The display's resolution in dots per inch from SDL or, under the x11 driver, the X screen; false when
// neither tells (also while no display is open).
bool DisplayResolution(float* horizontal, float* vertical);

// The resolution the program lays itself out for: VORP_UI_SCALE × 96 when that is set to a factor
// from 0.5 to 8, else DisplayResolution's vertical value when it lies from 48 to 960, else 96.
float DisplayDotsPerInch();
// The factor of VORP_UI_SCALE, else DisplayDotsPerInch() / 96 rounded to a quarter (100 dots per inch
// scale by 1, 144 by 1.5, 192 by 2).
float DisplayScale();
// A fixed pixel metric scaled for the display, rounded to the nearest pixel (never below 1 for a
// positive metric).
int32_t ScaledMetric(int32_t pixels);
// Forgets the resolution read from the X screen (tests that start another display).
void ForgetDisplayResolution();
