// The tooltip window (shell/tooltip.h).
#include "shell/tooltip.h"

#include "platform/display.h"
#include "shell_fixture.h"

namespace {

class ToolTipTest : public ShellWindows {
protected:
    void TearDown() override {
        DestroyToolTip();
        ShellWindows::TearDown();
    }
    // Lets the clock run for ticks of 55 ms, handling the messages after each.
    void Ticks(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            ShellClock() += 55;
            Pump();
        }
    }
    CWindowBox Shown() { return GetWindowOuterBox(CurrentToolTip()->window); }
};

}  // namespace

TEST_F(ToolTipTest, AFirstTooltipWaitsEighteenTicksAFollowingOneSix) {
    PushMove(100, 100);
    Pump();
    ShowToolTip("two\nlines\r", top);
    ASSERT_NE(CurrentToolTip(), nullptr);
    EXPECT_EQ(CurrentToolTip()->text, "twolines");
    Ticks(17);
    EXPECT_EQ(CurrentToolTip()->state, 1);
    EXPECT_FALSE(IsWindowShown(CurrentToolTip()->window));
    Ticks(1);
    EXPECT_EQ(CurrentToolTip()->state, 2);
    EXPECT_TRUE(IsWindowShown(CurrentToolTip()->window));
    CWindowBox box = Shown();
    EXPECT_EQ(box.x, 100);
    EXPECT_EQ(box.y, 100 + 32 - box.height / 2);

    ShowToolTip("next", top);
    Ticks(5);
    EXPECT_EQ(CurrentToolTip()->state, 1);
    Ticks(1);
    EXPECT_EQ(CurrentToolTip()->state, 2);

    // Alt with a key hides it, and it stays hidden until a new text comes.
    PushKey(SDLK_f, true, KMOD_LALT);
    Pump();
    EXPECT_EQ(CurrentToolTip()->state, 3);
    EXPECT_FALSE(IsWindowShown(CurrentToolTip()->window));
    Ticks(30);
    EXPECT_EQ(CurrentToolTip()->state, 3);
}

TEST_F(ToolTipTest, ItStaysOnTheScreenAndChangesWindowWithItsOwner) {
    int32_t screenW = 0, screenH = 0;
    ASSERT_TRUE(DisplaySize(&screenW, &screenH));
    // The pointer's screen place is the top-level window's corner plus the point.
    SetWindowOuterBox(top, CWindowBox{0, 0, screenW, screenH});
    PushMove(screenW - 3, 100);
    Pump();
    ShowToolTip("a tooltip near the right edge", top);
    Ticks(18);
    CWindowBox box = Shown();
    EXPECT_EQ(box.x + box.width, screenW);

    PushMove(300, screenH - 2);
    Pump();
    ShowToolTip("near the bottom", top);
    Ticks(6);
    box = Shown();
    EXPECT_EQ(box.y + box.height, screenH);
    EXPECT_EQ(box.x, 312);

    // Another owner: the old window goes, a new one starts idle.
    const ToolTipWindow* old = CurrentToolTip();
    EXPECT_EQ(old->owner, top);
    ShowToolTip("elsewhere", area);
    EXPECT_EQ(CurrentToolTip()->owner, area);
    EXPECT_EQ(CurrentToolTip()->countdown, 18);
    EXPECT_FALSE(IsWindowShown(CurrentToolTip()->window));
}
