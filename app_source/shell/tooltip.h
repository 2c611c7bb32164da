// The one tooltip of the program: a small bordered window below the pointer that shows a page item's
// text after a delay (18 ticks of 55 ms for a first tooltip, 6 for one that follows another closely).
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

class CFont;

struct ToolTipWindow {
    CPlatformWindow* owner = nullptr;
    CPlatformWindow* window = nullptr;
    CFont* font = nullptr;
    int32_t state = 0;  // 0 idle, 1 waiting to show, 2 shown, 3 hidden by the person's action
    int32_t countdown = 0;
    int32_t charset = 0;
    std::string text;
};

// Shows the text for the owner window after the delay (a tooltip of another owner goes first).
void ShowToolTip(const char* text, CPlatformWindow* owner);
void HideToolTip();
void DestroyToolTip();
// The current tooltip, or null (tests).
const ToolTipWindow* CurrentToolTip();

intptr_t ToolTipWindowProc(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
