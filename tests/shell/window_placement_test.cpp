// Default and remembered placements of page windows (shell/window_placement.h).
#include "shell/window_placement.h"

#include "core/registry.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "shell/registry_values.h"
#include "shell_fixture.h"

namespace {

std::string Text(const CRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom);
}

class PlacementTest : public ShellWindows {
protected:
    void SetUp() override {
        ShellWindows::SetUp();
        SettingsDeleteTree((std::string(kRegistryBaseKey) + "\\Windows").c_str());
        SetEditionName("common");
    }
    void TearDown() override {
        SetEditionName("common");
        ShellWindows::TearDown();
    }
};

}  // namespace

TEST_F(PlacementTest, EditorsAndResultsFollowTheEditionAndTheOpenWindows) {
    const CRect area{0, 0, 900, 600};
    // No window open: the lower half, the left two thirds.
    EXPECT_EQ(Text(DefaultHalfPlacement(area, "ScriptEditor")), "0,300,600,600");
    EXPECT_EQ(Text(DefaultThirdPlacement(area, "ResultWindow")), "0,300,600,600");
    // Bitmap windows 200 high: below them; the least size raises the top.
    RecordingUnit& picture = NewUnit(kTypeBitmapWindow, "picture");
    Open(picture, CWindowBox{0, 0, 300, 450});
    EXPECT_EQ(Text(DefaultHalfPlacement(area, "ScriptEditor")), "0,300,600,600");  // at least half as high
    EXPECT_EQ(Text(DefaultThirdPlacement(area, "ResultWindow")), "0,400,600,600");  // a third
    DestroyMessageWindow(picture.WindowHandle());
    // The Lotix edition puts the results in the lower half.
    SetEditionName("Lotix");
    EXPECT_EQ(Text(DefaultThirdPlacement(area, "ResultWindow")), "0,300,900,600");
    // A remembered rectangle wins.
    SaveWindowRect("Windows", "ResultWindow", CRect{10, 20, 310, 220});
    EXPECT_EQ(Text(DefaultThirdPlacement(area, "ResultWindow")), "10,20,310,220");
    EXPECT_EQ(Text(DefaultPagePlacement(area, 250)), "650,0,900,600");
}

TEST_F(PlacementTest, ARectangleIsKeptInsideTheAreaAndTallEnough) {
    const CRect area{0, 0, 800, 500};
    struct Case { CRect in; const char* out; } cases[] = {
        {{700, 400, 900, 600}, "600,300,800,500"},  // partly outside: moved in
        {{-50, -50, 1000, 700}, "0,0,800,500"},     // larger: shrunk to the area
        {{10, 10, 200, 15}, "10,10,200,52"},        // never less than caption, frame and 16
    };
    for (const Case& c : cases) EXPECT_EQ(Text(FitFrameRect(area, c.in)), c.out) << Text(c.in);
}
