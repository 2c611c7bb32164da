// Scroll bars: layout, input and drawing (elements/scrollbar.h).
#include "elements/scrollbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/editor_commands.h"
#include "raster/bitmap_data.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "values/value_units.h"

namespace {

struct Bars {
    Bars() : bars(NewScrollbar()) {
        AddReference(bars);
        bars->SetEnabled(true);
    }
    ~Bars() { ReleaseReference(bars); }
    CScrollbar* operator->() { return bars; }
    void Lay(int32_t w, int32_t h, int32_t limitX, int32_t limitY, bool centre = false) {
        bars->SetFrame(CRect{0, 0, w, h}, nullptr, nullptr);
        bars->SetLimitX(limitX);
        bars->SetLimitY(limitY);
        bars->Layout(centre);
    }
    CScrollbar* bars;
};

std::string Text(const CRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

std::vector<std::pair<CObject*, uint32_t>> g_updates;
void RecordUpdate(CObject* object, uint32_t flags) { g_updates.emplace_back(object, flags); }

}  // namespace

TEST(ScrollbarLayout, BarsShowWhereTheContentDoesNotFit) {
    struct Case {
        int32_t w, h, limitX, limitY;
        bool enabled, horizontal, vertical;
    } cases[] = {
        {200, 100, 200, 100, true, false, false},  // fits exactly
        {200, 100, 201, 100, true, true, true},    // one pixel wider: the bar takes height, then width
        {200, 100, 300, 50, true, true, false},
        {200, 100, 190, 90, true, false, false},
        {200, 100, 190, 95, true, false, false},
        {200, 100, 182, 100, true, false, false},
        {200, 100, 182, 101, true, true, true},    // the vertical bar makes the horizontal one necessary
        {200, 100, 5000, 5000, false, false, false},  // "enable" false shows nothing
    };
    for (const Case& c : cases) {
        Bars b;
        b->SetEnabled(c.enabled);
        b.Lay(c.w, c.h, c.limitX, c.limitY);
        EXPECT_EQ(b->HorizontalShown(), c.horizontal) << c.limitX << "x" << c.limitY;
        EXPECT_EQ(b->VerticalShown(), c.vertical) << c.limitX << "x" << c.limitY;
    }
}

TEST(ScrollbarLayout, ZonesFollowThePosition) {
    Bars b;
    b.Lay(200, 100, 300, 50);
    EXPECT_EQ(b->Thickness(), 19);
    EXPECT_EQ(b->HorizontalArrow(), 15);
    EXPECT_EQ(Text(b->ZoneRect(CScrollbar::kHBar)), "0,81,200,100");
    EXPECT_EQ(Text(b->ZoneRect(CScrollbar::kLeftArrowZone)), "1,82,16,99");
    EXPECT_EQ(Text(b->ZoneRect(CScrollbar::kRightArrowZone)), "184,82,199,99");
    // The thumb touches the first arrow at 0 and the second at the end.
    EXPECT_EQ(Text(b->ZoneRect(CScrollbar::kHThumb)), "16,82,128,99");
    EXPECT_EQ(Text(b->ZoneRect(CScrollbar::kPageRightZone)), "129,83,183,98");
    b->SetPosX(1000);
    EXPECT_EQ(b->GetPosX(), 100);
    b->Layout(false);
    EXPECT_EQ(Text(b->ZoneRect(CScrollbar::kHThumb)), "72,82,184,99");
    // A wider view pulls the position back so the content's end meets its edge.
    b.Lay(250, 100, 300, 50);
    EXPECT_EQ(b->GetPosX(), 50);
    // A thin frame makes thin bars; a short bar gets shorter arrows and no thumb when its track is
    // shorter than the smallest thumb.
    b.Lay(30, 12, 100, 0);
    EXPECT_EQ(b->Thickness(), 12);
    EXPECT_EQ(b->HorizontalArrow(), 10);  // (12 - 4) * 3 / 4 + 4
    b.Lay(30, 100, 100, 50);
    EXPECT_EQ(b->HorizontalArrow(), 14);  // 30 / 2 - 1
    EXPECT_GE(b->ZoneRect(CScrollbar::kHThumb).left, b->ZoneRect(CScrollbar::kHThumb).right);
}

TEST(ScrollbarLayout, CentringLeavesANegativePosition) {
    Bars b;
    b.Lay(200, 100, 101, 51, true);
    EXPECT_EQ(b->GetPosX(), -49);  // (101 - 200) / 2, toward zero
    EXPECT_EQ(b->GetPosY(), -24);
    b->CenterView(200, 100);
    EXPECT_EQ(b->GetPosX(), -49);
    b.Lay(200, 100, 101, 51, false);
    EXPECT_EQ(b->GetPosX(), -49);  // once centred, layout no longer pulls it back
}

TEST(ScrollbarInput, PressesStepsRepeatsDragsAndTheWheel) {
    EditorHooks().UpdateWindowsOf = &RecordUpdate;
    g_updates.clear();
    Bars b;
    CObject owner(0);
    b->SetFrame(CRect{0, 0, 200, 100}, &owner, nullptr);
    b->SetLimitX(300);
    b->SetLimitY(50);
    b->Layout(false);
    b->SetPosX(50);
    b->Layout(false);
    struct Step {
        const char* what;
        int32_t x, y, kind;  // kind 2 press, 1 release, 0 a timer tick
        int32_t pos;
        bool handled;
    } steps[] = {
        {"left arrow", 5, 90, 2, 45, true},
        {"tick 1", 0, 0, 0, 45, false},
        {"tick 2", 0, 0, 0, 45, false},
        {"tick 3", 0, 0, 0, 45, false},
        {"tick 4 repeats", 0, 0, 0, 40, true},
        {"tick 5 repeats", 0, 0, 0, 35, true},
        {"release far away", 500, 500, 1, 35, true},
        {"tick after release", 0, 0, 0, 35, false},
        {"right arrow", 190, 90, 2, 40, true},
        {"release", 190, 90, 1, 40, true},
        {"page right", 180, 90, 2, 100, true},  // by (200 - 19) / 2, clamped
        {"release", 180, 90, 1, 100, true},
        {"page left", 20, 90, 2, 10, true},
        {"release", 20, 90, 1, 10, true},
        {"the content", 50, 20, 2, 10, false},
        {"a release without a press", 50, 20, 1, 10, false},
    };
    for (const Step& s : steps) {
        bool handled = s.kind == 0 ? b->OnTimerTick() : b->OnMouseButton(nullptr, s.x, s.y, s.kind, 0);
        if (s.kind != 0) b->Layout(false);
        EXPECT_EQ(handled, s.handled) << s.what;
        EXPECT_EQ(b->GetPosX(), s.pos) << s.what;
    }
    EXPECT_EQ(g_updates.size(), 4u);
    EXPECT_EQ(g_updates[0].first, &owner);
    EXPECT_EQ(g_updates[0].second, 0x60u);

    // The thumb follows the pointer: the thumb at 10 starts at 16 + 10 * 56 / 100 = 21.
    b->SetPosX(0);
    b->Layout(false);
    ASSERT_TRUE(b->OnMouseButton(nullptr, 20, 90, 2, 0));
    EXPECT_TRUE(b->OnMouseMove(nullptr, 48, 10, 0, 0));
    EXPECT_EQ(b->GetPosX(), 50);
    EXPECT_TRUE(b->OnMouseMove(nullptr, 1000, 10, 0, 0));
    EXPECT_EQ(b->GetPosX(), 100);
    b->OnMouseButton(nullptr, 0, 0, 1, 0);
    EXPECT_TRUE(b->OnMouseMove(nullptr, 50, 95, 0, 0));   // over the bar
    EXPECT_FALSE(b->OnMouseMove(nullptr, 50, 20, 0, 0));  // over the content

    // A notch away from the person moves 60 up; the wheel is always taken.
    Bars tall;
    tall.Lay(100, 100, 50, 500);
    tall->SetPosY(100);
    EXPECT_TRUE(tall->OnMouseWheel(120));
    EXPECT_EQ(tall->GetPosY(), 40);
    EXPECT_TRUE(tall->OnMouseWheel(-120));
    EXPECT_EQ(tall->GetPosY(), 100);
    Bars none;
    none.Lay(100, 100, 10, 10);
    EXPECT_TRUE(none->OnMouseWheel(120));
    EXPECT_EQ(none->GetPosY(), 0);
    ResetEditorHooks();
}

TEST(ScrollbarInput, AThumblessBarDoesNotDrag) {
    Bars b;
    // A track of 40 - 2 * 15 - 2 = 8 pixels between the arrows: shorter than the smallest thumb.
    b.Lay(40, 100, 100, 50);
    EXPECT_FALSE(b->OnMouseButton(nullptr, 20, 90, 2, 0));  // the track has no thumb to take
    EXPECT_EQ(b->ActivePart(), 0);
    EXPECT_TRUE(b->OnMouseMove(nullptr, 20, 90, 0, 0));   // over the bar, nothing moves
    EXPECT_EQ(b->GetPosX(), 0);
}

namespace {

// The canvas as a binary PPM file.
void WritePpm(CBitmapData& data, const std::string& path) {
    std::string out = "P6\n" + std::to_string(data.width) + " " + std::to_string(data.height) + "\n255\n";
    for (int32_t y = 0; y < data.height; ++y)
        for (int32_t x = 0; x < data.width; ++x) {
            const uint8_t* p = data.PixelAt(x, y);
            out += char(p[2]);
            out += char(p[1]);
            out += char(p[0]);
        }
    PutFile(path, out);
}

}  // namespace

// PIL draws the same bars from the written rules of their layout and drawing; ImageMagick counts the
// pixels that differ.
TEST(ScrollbarDrawingInterop, EqualsAReferenceDrawnFromTheRules) {
    struct Case {
        const char* name;
        int32_t w, h, limitX, limitY, posX, posY, width;
        int32_t pressX, pressY;  // a press that holds a part, or -1
    } cases[] = {
        {"both", 200, 100, 300, 300, 50, 80, 19, -1, -1},
        {"left-held", 200, 100, 300, 300, 50, 80, 19, 5, 90},
        {"page-left-held", 200, 100, 600, 300, 400, 80, 19, 30, 90},
        {"down-held", 200, 100, 300, 300, 50, 80, 19, 190, 75},
        {"page-up-held", 200, 160, 300, 900, 0, 600, 19, 190, 30},
        {"thin", 120, 60, 500, 500, 100, 100, 9, -1, -1},
        {"no-thumb", 40, 100, 100, 50, 10, 0, 19, -1, -1},
        {"wide", 300, 120, 2000, 100, 900, 0, 24, -1, -1},
    };
    std::string script = VORP_FIXTURES_DIR;
    script += "/shell/scrollbar_reference.py";
    for (const Case& c : cases) {
        CBitmapData data;
        ASSERT_TRUE(data.Resize(c.w + 10, c.h + 10, kPixelBgra, true));
        data.SetColor(255, 255, 255, 255);
        data.FillRect(CRect{0, 0, c.w + 10, c.h + 10});
        Bars b;
        b->SetPropertyUnit("width", NewNumberUnit(c.width), 0, nullptr);
        b.Lay(c.w, c.h, c.limitX, c.limitY);
        b->SetPosX(c.posX);
        b->SetPosY(c.posY);
        b->Layout(false);
        if (c.pressX >= 0) b->OnMouseButton(nullptr, c.pressX, c.pressY, 2, 0);
        b->Layout(false);
        b->Paint(&data, nullptr);
        const std::string ours = TestTempDir() + "/scrollbar-" + c.name + ".ppm";
        const std::string reference = TestTempDir() + "/scrollbar-" + c.name + "-reference.png";
        WritePpm(data, ours);
        char args[256];
        snprintf(args, sizeof args, " %d %d %d %d %d %d %d %d %d %d", c.w + 10, c.h + 10, c.w, c.h, c.limitX, c.limitY,
                 b->GetPosX(), b->GetPosY(), b->ActivePart(), c.width);
        std::string output;
        ASSERT_EQ(RunCommand("/usr/bin/python3 '" + script + "' '" + reference + "'" + args + " 2>&1", &output), 0)
            << output;
        output.clear();
        RunCommand("compare -metric AE '" + ours + "' '" + reference + "' null: 2>&1", &output);
        EXPECT_EQ(output, "0") << c.name;
    }
}

TEST(ScrollbarLayout, BarsAreScaledForTheDisplay) {
    setenv("VORP_UI_SCALE", "2", 1);
    Bars wide;
    unsetenv("VORP_UI_SCALE");
    wide.Lay(400, 200, 1000, 100);
    EXPECT_EQ(wide->Thickness(), 38);
    Bars normal;
    normal.Lay(400, 200, 1000, 100);
    EXPECT_EQ(normal->Thickness(), 19);
}
