// The display's resolution and the scale of the fixed pixel metrics (platform/display.h).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/display.h"
#include "platform/window.h"

TEST(DisplayScale, TheUiScaleVariableOverridesTheResolution) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(InitWindowSystem());
    struct Case { const char* scale; float dpi; int32_t bar; } cases[] = {
        {"2", 192.0f, 38}, {"1.5", 144.0f, 29}, {"1", 96.0f, 19},
        // Nonsense or out-of-range factors are not taken: the offscreen display tells no resolution.
        {"0", 96.0f, 19}, {"abc", 96.0f, 19}, {"100", 96.0f, 19}, {nullptr, 96.0f, 19},
    };
    for (const Case& c : cases) {
        if (c.scale != nullptr)
            setenv("VORP_UI_SCALE", c.scale, 1);
        else
            unsetenv("VORP_UI_SCALE");
        EXPECT_FLOAT_EQ(DisplayDotsPerInch(), c.dpi) << (c.scale ? c.scale : "unset");
        EXPECT_EQ(ScaledMetric(19), c.bar) << (c.scale ? c.scale : "unset");
    }
    setenv("VORP_UI_SCALE", "2", 1);
    EXPECT_EQ(ScaledMetric(1), 2);
    setenv("VORP_UI_SCALE", "0.5", 1);
    EXPECT_EQ(ScaledMetric(1), 1);  // a metric never vanishes
    unsetenv("VORP_UI_SCALE");
    QuitWindowSystem();
}

#include "support/xvfb.h"

// Xvfb gives SDL no resolution of its own: the display takes it from the X screen's millimetres.
TEST(DisplayInterop, AnXScreenAt192DotsPerInchGivesTwiceTheMetrics) {
    if (!UnderXvfb()) {
        EXPECT_EQ(RunSelfUnderXvfb("DisplayInterop.AnXScreen*", "-screen 0 1280x1024x24 -dpi 192 -nolisten tcp"), 0);
        return;
    }
    unsetenv("VORP_UI_SCALE");
    ForgetDisplayResolution();
    ASSERT_TRUE(InitWindowSystem()) << WindowSystemError();
    float h = 0, v = 0;
    ASSERT_TRUE(DisplayResolution(&h, &v));
    EXPECT_NEAR(v, 192.0f, 1.0f);
    EXPECT_NEAR(DisplayDotsPerInch(), 192.0f, 1.0f);
    EXPECT_EQ(ScaledMetric(19), 38);
    int32_t w = 0, hgt = 0;
    ASSERT_TRUE(DisplaySize(&w, &hgt));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(hgt, 1024);
    QuitWindowSystem();
}

// A default X screen (about 100 dots per inch) keeps the metrics of 96.
TEST(DisplayInterop, AScreenNear96DotsPerInchKeepsTheMetrics) {
    if (!UnderXvfb()) {
        EXPECT_EQ(RunSelfUnderXvfb("DisplayInterop.AScreenNear96*", "-screen 0 1280x1024x24 -dpi 100 -nolisten tcp"), 0);
        return;
    }
    unsetenv("VORP_UI_SCALE");
    ForgetDisplayResolution();
    ASSERT_TRUE(InitWindowSystem()) << WindowSystemError();
    EXPECT_NEAR(DisplayDotsPerInch(), 100.0f, 1.0f);
    EXPECT_EQ(DisplayScale(), 1.0f);
    EXPECT_EQ(ScaledMetric(19), 19);
    QuitWindowSystem();
}
