// The progress window of long operations on the platform's windows: a small window with a bar and
// "Exporting frame %d of %d". Nothing is shown without a display (no DISPLAY or WAYLAND_DISPLAY).
// Closing it does not stop the operation: the window ignores the request. User-interface thread only.
#pragma once

#include <cstdint>

class CPlatformProgressWindow;

// Null without a display or when the window cannot be made.
CPlatformProgressWindow* OpenPlatformProgressWindow(const char* title);
// Draws the bar at done of total and the text, and shows it at once.
void DrawPlatformProgress(CPlatformProgressWindow* window, int32_t done, int32_t total);
void ClosePlatformProgressWindow(CPlatformProgressWindow* window);
