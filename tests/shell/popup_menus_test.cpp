// Popup menu lists and placement (shell/popup_menus.h).
#include "shell/popup_menus.h"

#include "shell_fixture.h"

namespace {

// Checks where a popup menu's box lands in a work area, and how long open menus live while input
// arrives. Placement is tested as plain arithmetic on a table of cases. The lifetime test uses
// real windows: it registers menus as open, pushes SDL events and pumps them, while a child
// window's procedure samples the menu's state and passes it back through a file-level variable.
int32_t FixedHeight(int32_t, void* user) { return *static_cast<int32_t*>(user); }

std::string Text(const CWindowBox& b) {
    return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" + std::to_string(b.height);
}

bool g_hiddenDuringClick = false;
CPlatformWindow* g_menu = nullptr;
intptr_t ClickWatcher(CPlatformWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // The state has to be sampled here, since by the time the pump returns the menu is already
    // destroyed.
    if (message == WM_LBUTTONDOWN) g_hiddenDuringClick = IsHiddenPopup(g_menu) && !IsWindowShown(g_menu);
    return DefaultWindowProcedure(w, message, wparam, lparam);
}

class PopupMenuTest : public ShellWindows {
protected:
    CPlatformWindow* Menu() {
        CWindowCreate c;
        c.className = "OrvoPopupMenu";
        c.style = WS_POPUP | WS_VISIBLE;
        c.popup = PopupKind::kMenu;
        c.box = CWindowBox{10, 10, 80, 60};
        c.procedure = &DefaultWindowProcedure;
        return CreateMessageWindow(c);
    }
};

}  // namespace

TEST(PopupMenuPlace, MenusStayInsideTheWorkArea) {
    const CRect work{0, 0, 1280, 800};
    struct Case {
        // The menu starts at px,py; qx is the edge it ends at when it has to open leftwards. At px
        // 1200 a width of 200 would reach 1400, past 1280, so it starts at 1150 - 200 = 950, or
        // with one edge at 1280 - 200 = 1080. A negative x is raised to 0, but a y of -5 stays.
        int32_t px, py, qx;
        bool oneEdge;
        int32_t w, h;
        const char* placed;
    } cases[] = {
        {100, 100, 100, true, 200, 300, "100,100 200x300"},
        {1200, 100, 1150, false, 200, 300, "950,100 200x300"},  // leftwards from the opener's other edge
        {1200, 100, 1200, true, 200, 300, "1080,100 200x300"},  // one edge: ends at the right edge
        {1200, 100, 100, false, 200, 300, "0,100 200x300"},     // leftwards but not past 0
        {100, 700, 100, true, 200, 300, "100,500 200x300"},     // moved up to sit on the bottom
        {100, 700, 100, true, 200, 1000, "100,0 200x800"},      // taller than the area: cut to it
        {-20, -5, -20, true, 200, 100, "0,-5 200x100"},
    };
    for (const Case& c : cases) {
        // The height callback gets an untyped, non-const pointer, so the const case's height is
        // copied first.
        int32_t h = c.h;
        EXPECT_EQ(Text(PlacePopupMenu(work, c.px, c.py, c.qx, c.oneEdge, c.w, &FixedHeight, &h)), c.placed) << c.px;
    }
}

TEST_F(PopupMenuTest, AClickElsewhereHidesTheMenusUntilItIsHandledThenDestroysThem) {
    CWindowCreate c;
    c.style = WS_CHILD | WS_VISIBLE;
    c.parent = top;
    c.procedure = &ClickWatcher;
    // Covers the point 10,10 of the top window, so the click pushed below reaches the watcher.
    c.box = CWindowBox{0, 0, 50, 50};
    CreateMessageWindow(c);
    g_menu = Menu();
    AddOpenPopupMenu(g_menu);
    EXPECT_TRUE(IsOpenPopupMenu(g_menu));
    g_hiddenDuringClick = false;
    PushButton(10, 10, true);
    Pump();
    EXPECT_TRUE(g_hiddenDuringClick);
    EXPECT_FALSE(IsLiveWindow(g_menu));
    EXPECT_FALSE(IsOpenPopupMenu(g_menu));
    EXPECT_FALSE(IsHiddenPopup(g_menu));

    // A click on the menu itself leaves it open for its page to handle.
    CPlatformWindow* menu = Menu();
    AddOpenPopupMenu(menu);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    // The event names the menu's own SDL window, so 5,5 counts from the menu's corner.
    e.button.windowID = SdlWindowId(menu);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    e.button.x = 5;
    e.button.y = 5;
    Push(e);
    Pump();
    EXPECT_TRUE(IsOpenPopupMenu(menu));
    EXPECT_TRUE(IsWindowShown(menu));

    // Alt with a key closes every menu.
    CPlatformWindow* sub = Menu();
    AddOpenSubMenu(sub);
    PushKey(SDLK_x, true, KMOD_LALT);
    Pump();
    EXPECT_FALSE(IsLiveWindow(menu));
    EXPECT_FALSE(IsLiveWindow(sub));
    EXPECT_FALSE(IsOpenSubMenu(sub));
}
