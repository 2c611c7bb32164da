/*
 * Keeps two process-wide flags that start as released; SetModifierKeys overwrites the pair, while
 * TrackModifierKey changes at most one per call.
 */
#include "platform/input_state.h"

namespace {
bool g_shift = false;
bool g_control = false;
}  // namespace

bool IsShiftKeyDown() { return g_shift; }
bool IsControlKeyDown() { return g_control; }

void SetModifierKeys(bool shift, bool control) {
    g_shift = shift;
    g_control = control;
}

void TrackModifierKey(uint32_t virtualKey, bool down) {
    if (virtualKey == kVirtualKeyShift) g_shift = down;
    if (virtualKey == kVirtualKeyControl) g_control = down;
}
