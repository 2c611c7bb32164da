// How the main window's client area is tiled by its seven panes: the menu bar across the top, the
// status bar across the bottom, the tool bar right of the left panel below the menu, the corner box
// above the panel, the panel and the index down the sides, and the document area in the middle.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "shell/main_window_access.h"

// What the panes' pages ask for: a height for a width (menu, status, tools) or a width (panel, index).
struct CPanePreferences {
    int32_t (*preferredHeight)(MainPane pane, int32_t width, void* user);
    int32_t (*preferredWidth)(MainPane pane, void* user);
    void* user;
};

struct CPaneLayout {
    CWindowBox boxes[size_t(MainPane::kCount)];
    // The corner box above the panel, as wide as the panel and as tall as the tool bar.
    CWindowBox corner;
    const CWindowBox& Of(MainPane pane) const { return boxes[size_t(pane)]; }
};

// The panes of a client area of width by height. A page that asks for a width of 0 gets the screen
// width less 40.
CPaneLayout LayOutPanes(int32_t width, int32_t height, const CPanePreferences& preferences);
