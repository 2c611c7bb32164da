// The keyboard state the editor reads while it handles one event: whether Shift and Control are held.
// The window layer keeps it up to date from the key messages it delivers; tests set it directly.
#pragma once

#include <cstdint>

// Virtual-key codes of the modifier keys, as documents and key messages carry them.
constexpr uint32_t kVirtualKeyShift = 0x10;
constexpr uint32_t kVirtualKeyControl = 0x11;

bool IsShiftKeyDown();
bool IsControlKeyDown();
void SetModifierKeys(bool shift, bool control);
// Follows a key-down or key-up message: the modifier keys change the state, other keys do not.
void TrackModifierKey(uint32_t virtualKey, bool down);
