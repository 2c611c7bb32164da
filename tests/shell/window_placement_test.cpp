// Default and remembered placements of page windows (shell/window_placement.h).
#include "shell/window_placement.h"

#include <algorithm>
#include <functional>

#include "core/drawing.h"
#include "core/registry.h"
#include "object/navigation.h"
#include "object/property_flags.h"
#include "object/type_ids.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "shell/html_window.h"
#include "shell/registry_values.h"
#include "shell/shell_hosts.h"
#include "shell/startup.h"
#include "shell_fixture.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "values/value_units.h"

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

namespace {

std::string BoxText(const CWindowBox& b) { return Text(CRect{b.x, b.y, b.x + b.width, b.y + b.height}); }

std::string RectOf(CObject* object) {
    CRect r{};
    return GetWindowRectProperty(object, &r) ? Text(r) : "none";
}

// An object of a class given by its type id (scripts open beside their holder's window).
struct TypedObject : CObject {
    explicit TypedObject(int32_t typeId) { AddType(typeId); }
};

class OwnerPlacementTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        RegisterAllLayers();  // a saved Rectangle is read back as one
        SetShownInWindowTest(&IsShownInWindow);
        folder = TestTempDir();
    }
    void TearDown() override {
        for (CObject* o : held) ReleaseReference(o);
        SetShownInWindowTest(nullptr);
        SetRegistryNumber("Options", nullptr, "window_positions", 0);
        PlacementTest::TearDown();
    }
    CObject* Hold(CObject* o) {
        AddReference(o);
        held.push_back(o);
        return o;
    }
    // The object's page in a properties window of the document area (700 x 550).
    CWindowUnit* OpenOn(CObject* object) {
        CWindowUnit* unit = OpenPageWindow(object, "<BODY>properties", true, "properties");
        EXPECT_NE(unit, nullptr);
        return unit;
    }
    int32_t DefaultLeft(CWindowUnit* unit) {
        const int32_t width = static_cast<CHTMLWindow*>(unit)->PreferredWidth() + 2 * ScrollBarWidth() +
                              2 * FrameThickness(WS_THICKFRAME);
        return std::max(0, 700 - width);
    }
    std::vector<CObject*> held;
    std::string folder;
};

}  // namespace

// A properties window is placed by the object it shows: at its "window_rect" when it has one, else at
// the right edge of the area; each move or size is stored back, a reset (message 1024) goes back to
// the default, and a reload of the saved object keeps the rectangle.
TEST_F(OwnerPlacementTest, AnObjectKeepsThePlaceOfItsWindow) {
    CObject* shown = Hold(new CObject());
    CWindowUnit* unit = OpenOn(shown);
    ASSERT_NE(unit, nullptr);
    CPlatformWindow* window = unit->WindowHandle();
    const std::string fresh = Text(CRect{DefaultLeft(unit), 0, 700, 550});
    EXPECT_EQ(BoxText(GetWindowOuterBox(window)), fresh);
    EXPECT_EQ(RectOf(shown), fresh);  // placing it was a move
    // The user moves and sizes it: the object keeps the new place, quietly and unmodified.
    SetWindowOuterBox(window, CWindowBox{40, 30, 300, 200});
    EXPECT_EQ(RectOf(shown), "40,30,340,230");
    EXPECT_EQ(shown->modified, 0);
    EXPECT_EQ(shown->PropertyFlags(shown->FindProperty("window_rect")) & 0x600u, 0x600u);
    // Closed and opened again, the window comes back there.
    DestroyMessageWindow(window);
    Pump();
    unit = OpenOn(shown);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(BoxText(GetWindowOuterBox(unit->WindowHandle())), "40,30,340,230");
    // Saved with window positions on and read back, the object still knows the place.
    SetRegistryNumber("Options", nullptr, "window_positions", 1);
    const std::string path = folder + "/placed.object";
    shown->SetFileName(path.c_str(), 0);
    ASSERT_TRUE(shown->SaveFile());
    CObject* reloaded = Hold(new CObject());
    ASSERT_TRUE(reloaded->LoadFile(path.c_str()));
    EXPECT_EQ(RectOf(reloaded), "40,30,340,230");
    // A reset places the window at the object's default again, and that is stored in turn.
    SendWindowMessage(unit->WindowHandle(), kMessagePlace, 0, 0);
    EXPECT_EQ(BoxText(GetWindowOuterBox(unit->WindowHandle())), fresh);
    EXPECT_EQ(RectOf(shown), fresh);
    DestroyMessageWindow(unit->WindowHandle());
    unit = OpenOn(reloaded);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(BoxText(GetWindowOuterBox(unit->WindowHandle())), "40,30,340,230");
    DestroyMessageWindow(unit->WindowHandle());
    Pump();
}

// A remembered place outside the (smaller) area is moved into it; anything but a Rectangle counts as
// no place.
TEST_F(OwnerPlacementTest, ARememberedPlaceIsKeptInsideTheArea) {
    struct Case { const char* name; std::function<void(CObject*)> remember; const char* placed; } cases[] = {
        {"outside", [](CObject* o) { SetWindowRectProperty(o, CRect{600, 450, 900, 650}); }, "400,350,700,550"},
        {"larger", [](CObject* o) { SetWindowRectProperty(o, CRect{-20, -20, 900, 900}); }, "0,0,700,550"},
        {"text", [](CObject* o) { o->SetPropertyUnit("window_rect", NewStringUnit("1,2,3,4"), 0, nullptr); }, ""},
    };
    for (const Case& c : cases) {
        CObject* shown = Hold(new CObject());
        c.remember(shown);
        CWindowUnit* unit = OpenOn(shown);
        ASSERT_NE(unit, nullptr);
        const std::string expected = *c.placed != 0 ? c.placed : Text(CRect{DefaultLeft(unit), 0, 700, 550});
        EXPECT_EQ(BoxText(GetWindowOuterBox(unit->WindowHandle())), expected) << c.name;
        DestroyMessageWindow(unit->WindowHandle());
        Pump();
    }
}

// Without the owner-places flag the window class places the window (a page window at the right edge,
// as wide as its page wants) and moves leave the object alone.
TEST_F(OwnerPlacementTest, WithoutTheFlagTheClassPlacesTheWindow) {
    CObject* shown = Hold(new CObject());
    CWindowUnit* unit = OpenOn(shown);
    ASSERT_NE(unit, nullptr);
    unit->SetWindowFlags(unit->WindowFlags() & ~kWindowOwnerPlaces);
    SetWindowRectProperty(shown, CRect{10, 10, 200, 200});
    SetWindowOuterBox(unit->WindowHandle(), CWindowBox{40, 30, 300, 200});
    EXPECT_EQ(RectOf(shown), "10,10,200,200");
    SendWindowMessage(unit->WindowHandle(), kMessagePlace, 0, 0);
    const int32_t wants = static_cast<CHTMLWindow*>(unit)->PreferredWidth();
    EXPECT_EQ(BoxText(GetWindowOuterBox(unit->WindowHandle())), Text(CRect{700 - wants, 0, 700, 550}));
    EXPECT_EQ(RectOf(shown), "10,10,200,200");
    DestroyMessageWindow(unit->WindowHandle());
    Pump();
}

// Below a shown holder a window cascades from the holder's place (down by a frame and caption, its
// left edge out by half a scroll bar and a frame, never past the area's left edge); scripts open in
// the strip left of the holder's window.
TEST_F(OwnerPlacementTest, InnerObjectsCascadeFromTheirHoldersWindow) {
    const int32_t frame = FrameThickness(WS_THICKFRAME), down = frame + CaptionHeight(), out = ScrollBarWidth() / 2 + frame;
    const CRect area{0, 0, 700, 500};
    struct Case { CRect holder; int32_t typeId; CRect expected; } cases[] = {
        {{300, 40, 650, 400}, 0, {300 - out, 40 + down, 650, 400}},
        {{2, 40, 200, 300}, 0, {0, 40 + down, 200 + out - 2, 300}},
        {{300, 40, 650, 400}, kTypeScriptElement, {0, 0, 300, 500}},
        {{300, 40, 650, 400}, kTypeScriptObject, {0, 0, 300, 500}},
        {{300, 40, 650, 400}, kTypeClassElement, {0, 0, 300, 500}},
    };
    for (const Case& c : cases) {
        CObject* holder = Hold(new CObject());
        CObject* inner = Hold(c.typeId != 0 ? new TypedObject(c.typeId) : new CObject());
        holder->SetPropertyUnit("inner", inner, kPropBackLink, nullptr);
        // Not shown: the right edge of the area.
        EXPECT_EQ(Text(ObjectDefaultWindowRect(inner, area, 100)), Text(CRect{700 - 100 - 2 * ScrollBarWidth() - 2 * frame, 0, 700, 500}));
        SetWindowRectProperty(holder, c.holder);
        CWindowUnit* unit = OpenOn(holder);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(Text(ObjectDefaultWindowRect(inner, area, 100)), Text(c.expected)) << c.typeId << " " << Text(c.holder);
        DestroyMessageWindow(unit->WindowHandle());
        Pump();
    }
}
