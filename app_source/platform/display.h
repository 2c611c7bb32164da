// The screen the program shows its windows on, once the window layer has opened the display.
#pragma once

#include <cstdint>

// The current display mode's size in pixels; false while no display is open (or it gives no size).
bool DisplaySize(int32_t* width, int32_t* height);
// The display's resolution in dots per inch; false while no display is open or it does not tell.
bool DisplayResolution(float* horizontal, float* vertical);
