// The tiling of the main window by its panes (shell/pane_layout.h).
#include "shell/pane_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/display.h"

namespace {

// Asks for the layout of an 800 by 600 client area and compares each pane's box, written as text,
// with one worked out by hand. The wanted sizes travel as an untyped pointer through the
// preferences and are read back in the two callbacks.
std::string Text(const CWindowBox& b) {
    return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" + std::to_string(b.height);
}

struct Sizes {
    int32_t menu, tools, status, panel, index;
};

int32_t Height(MainPane pane, int32_t, void* user) {
    const Sizes& s = *static_cast<Sizes*>(user);
    return pane == MainPane::kMenu ? s.menu : pane == MainPane::kTools ? s.tools : s.status;
}

int32_t Width(MainPane pane, void* user) {
    const Sizes& s = *static_cast<Sizes*>(user);
    return pane == MainPane::kPanel ? s.panel : s.index;
}

}  // namespace

TEST(PaneLayout, ThePanesTileTheClientArea) {
    Sizes sizes{40, 30, 20, 150, 120};
    CPaneLayout layout = LayOutPanes(800, 600, CPanePreferences{&Height, &Width, &sizes});
    // The document gets what the others leave: 800 - 150 - 120 = 530 across and 600 - 40 - 30 - 20
    // = 510 down.
    EXPECT_EQ(Text(layout.Of(MainPane::kDocumentArea)), "150,70 530x510");
    EXPECT_EQ(Text(layout.Of(MainPane::kMenu)), "0,0 800x40");
    EXPECT_EQ(Text(layout.Of(MainPane::kStatus)), "0,580 800x20");
    EXPECT_EQ(Text(layout.Of(MainPane::kTools)), "150,40 650x30");
    EXPECT_EQ(Text(layout.Of(MainPane::kPanel)), "0,70 150x510");
    EXPECT_EQ(Text(layout.Of(MainPane::kIndex)), "680,70 120x510");
    // The corner is as wide as the panel and as high as the tools, which therefore start at x 150.
    EXPECT_EQ(Text(layout.corner), "0,40 150x30");

    // A page that asks for no width gets the screen's less 40.
    Sizes wide{40, 30, 20, 0, 120};
    int32_t screenW = 0, screenH = 0;
    // Without a display size the expected width rests on 1024 and comes to 984.
    const int32_t expected = DisplaySize(&screenW, &screenH) ? screenW - 40 : 1024 - 40;
    EXPECT_EQ(LayOutPanes(800, 600, CPanePreferences{&Height, &Width, &wide}).Of(MainPane::kPanel).width, expected);
}
