// A select input's drop-down list in the real windows, under an X server of the test's own and
// clicked with xdotool: the list opens below the input as a sub-menu, a click elsewhere hides it while
// that click is handled and destroys it afterwards, the click on the input that closes the list does
// not open it again, a release read only after the list that its press closed is gone still arrives,
// and a click on an option shows that option and closes the list.
#include <gtest/gtest.h>

#include <string>

#include "page/html.h"
#include "page/items/input_items.h"
#include "page/page_host.h"
#include "page/page_test_support.h"
#include "shell/html_window.h"
#include "shell/popup_menus.h"
#include "shell/shell_hosts.h"
#include "shell_fixture.h"
#include "support/test_files.h"

// Outside an X server of its own, a test runs itself under one (skipped without the tools) and ends.
#define RUN_UNDER_OWN_XVFB(test)                                                                                     \
    if (!UnderXvfb()) {                                                                                              \
        if (RunCommand("command -v xvfb-run xdotool >/dev/null") != 0) GTEST_SKIP() << "xvfb-run or xdotool missing"; \
        EXPECT_EQ(RunSelfUnderXvfb(test, "-screen 0 1280x1024x24 -nolisten tcp"), 0);                                \
        return;                                                                                                      \
    }

namespace {

// The watcher: a bare window beside the document area that notes the presses and moves it gets, and
// whether the list was hidden (not yet destroyed) while a press there was handled.
CPlatformWindow* g_list = nullptr;
int g_presses = 0, g_releases = 0, g_moves = 0;
bool g_hiddenDuringPress = false;

intptr_t Watcher(CPlatformWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_LBUTTONDOWN) {
        ++g_presses;
        g_hiddenDuringPress = IsLiveWindow(g_list) && IsHiddenPopup(g_list) && !IsWindowShown(g_list);
    }
    if (message == WM_LBUTTONUP) ++g_releases;
    if (message == WM_MOUSEMOVE) ++g_moves;
    return DefaultWindowProcedure(w, message, wparam, lparam);
}

// Handles messages, as the main loop does, until the condition holds or ten seconds pass.
template <class Condition>
bool PumpUntil(Condition done) {
    for (int i = 0; i < 1000; ++i) {
        CWindowMessage m;
        while (PeekWindowMessage(&m)) DispatchAppMessage(m);
        ReleaseClosedMenus();
        if (done()) return true;
        WaitWindowMessage(10);
    }
    return false;
}

std::string Id(CPlatformWindow* w) { return std::to_string(NativeWindowId(w)); }

// Clicks (or only moves to) a point of a window's client area through the X server.
void ClickAt(CPlatformWindow* window, int32_t x, int32_t y, bool click = true) {
    CPlatformWindow* top = GetTopLevelWindow(window);
    ClientToScreen(window, &x, &y);
    ScreenToClient(top, &x, &y);
    RunCommand("xdotool mousemove --window " + Id(top) + " " + std::to_string(x) + " " + std::to_string(y) +
               (click ? " click 1" : ""));
}

class DropdownInterop : public ShellWindows {
protected:
    CDropdownItem* Dropdown() {
        return page->inputs.empty() ? nullptr : dynamic_cast<CDropdownItem*>(page->inputs[0]);
    }
    // Clicks the input's value and waits for its list's window.
    CPlatformWindow* OpenList() {
        CDropdownItem* d = Dropdown();
        if (d == nullptr) return nullptr;
        ClickAt(pageWindow, d->x + 6, d->y + d->height / 2);
        CPlatformWindow* list = nullptr;
        PumpUntil([&] {
            std::vector<CPlatformWindow*> open = OpenMenuWindows();
            list = open.size() == 1 ? open[0] : nullptr;
            return list != nullptr;
        });
        return list;
    }
    // Moves the pointer onto the watcher and waits for the move: every event before it was handled.
    void Settle() {
        const int moves = g_moves;
        ClickAt(watcher, 40 + (moves % 2), 40, false);
        EXPECT_TRUE(PumpUntil([&] { return g_moves > moves; }));
    }

    // The watcher beside the document area and a page window with a select input of three options.
    void OpenChoices() {
        page_test::InitPageEngine();
        InstallShellHosts();
        CWindowCreate c;
        c.parent = top;
        c.style = WS_CHILD | WS_VISIBLE;
        c.box = CWindowBox{0, 300, 90, 90};
        c.procedure = &Watcher;
        watcher = CreateMessageWindow(c);
        shown = new CObject();
        AddReference(shown);
        CWindowUnit* unit = OpenPageWindow(
            shown, "<BR><BR><SELECT name=choice><OPTION VALUE=1>One<OPTION VALUE=2>Two<OPTION VALUE=3>Three</SELECT>",
            true, "Choices");
        ASSERT_NE(unit, nullptr);
        page = static_cast<CHTMLWindow*>(unit)->Page();
        pageWindow = unit->WindowHandle();
        ASSERT_TRUE(PumpUntil([&] { return page->parseState == 3 && Dropdown() != nullptr; }));
        Settle();
    }
    void CloseChoices() {
        if (pageWindow != nullptr) DestroyMessageWindow(pageWindow);
        ReleaseClosedMenus();
        SetPageHost(nullptr);
        if (shown != nullptr) ReleaseReference(shown);
    }
    // The centre of an option of the open list, in the list window's client coordinates.
    void OptionCentre(int32_t index, int32_t* x, int32_t* y) {
        CDropdownItem* d = Dropdown();
        CItemRect option = static_cast<CButtonItem*>(d->options[size_t(index)])->Bounds();
        *x = (option.left + option.right) / 2 - d->listPage->GetScrollX();
        *y = (option.top + option.bottom) / 2 - d->listPage->GetScrollY();
    }

    CHTML* page = nullptr;
    CPlatformWindow* pageWindow = nullptr;
    CPlatformWindow* watcher = nullptr;
    CObject* shown = nullptr;
};

}  // namespace

TEST_F(DropdownInterop, TheListOpensBelowTheInputAndAClickElsewhereClosesItForGood) {
    RUN_UNDER_OWN_XVFB("DropdownInterop.TheListOpensBelowTheInputAndAClickElsewhereClosesItForGood");
    OpenChoices();

    // Below the input, in screen coordinates, on the sub-menu list.
    CPlatformWindow* list = OpenList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsOpenSubMenu(list));
    EXPECT_FALSE(IsOpenPopupMenu(list));
    CDropdownItem* d = Dropdown();
    int32_t x = d->x + 2, y = d->y + d->height - 2;
    ClientToScreen(pageWindow, &x, &y);
    const CWindowBox box = GetWindowOuterBox(list);
    EXPECT_EQ(box.x, x);
    EXPECT_EQ(box.y, y);
    EXPECT_GT(box.width, 0);
    EXPECT_GT(box.height, 0);
    EXPECT_TRUE(PageHost()->IsPopupMenuWindow(list));

    // A click elsewhere: hidden while handled, then gone.
    g_list = list;
    ClickAt(watcher, 45, 45);
    ASSERT_TRUE(PumpUntil([&] { return g_presses == 1; }));
    EXPECT_TRUE(g_hiddenDuringPress);
    EXPECT_FALSE(IsHiddenPopup(list));
    EXPECT_TRUE(OpenMenuWindows().empty());

    // The click on the input that closes an open list does not open it again.
    list = OpenList();
    ASSERT_NE(list, nullptr);
    d = Dropdown();
    ClickAt(pageWindow, d->x + 6, d->y + d->height / 2);
    Settle();
    EXPECT_TRUE(OpenMenuWindows().empty());
    EXPECT_FALSE(IsOpenSubMenu(list));
    // ...and the next click opens it.
    list = OpenList();
    ASSERT_NE(list, nullptr);

    // A click on an option shows it in the input and closes the list.
    d = Dropdown();
    ASSERT_EQ(d->options.size(), 3u);
    int32_t ox = 0, oy = 0;
    OptionCentre(1, &ox, &oy);
    ClickAt(list, ox, oy);
    ASSERT_TRUE(PumpUntil([&] { return OpenMenuWindows().empty(); }));
    Settle();
    d = Dropdown();
    ASSERT_NE(d, nullptr);
    EXPECT_NE(std::string(d->valueField->editor->sourceText.data).find("Two"), std::string::npos)
        << d->valueField->editor->sourceText.data;

    CloseChoices();
}

// Pressing on the input, moving onto an entry of the list it opens and releasing there chooses the
// entry, though the window system gives the release to the window pressed in.
TEST_F(DropdownInterop, PressingOnTheInputAndReleasingOnAnEntryChoosesIt) {
    RUN_UNDER_OWN_XVFB("DropdownInterop.PressingOnTheInputAndReleasingOnAnEntryChoosesIt");
    OpenChoices();
    CDropdownItem* d = Dropdown();
    ASSERT_NE(d, nullptr);
    int32_t x = d->x + 6, y = d->y + d->height / 2;
    CPlatformWindow* topLevel = GetTopLevelWindow(pageWindow);
    ClientToScreen(pageWindow, &x, &y);
    ScreenToClient(topLevel, &x, &y);
    RunCommand("xdotool mousemove --window " + Id(topLevel) + " " + std::to_string(x) + " " + std::to_string(y) +
               " mousedown 1");
    CPlatformWindow* list = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        std::vector<CPlatformWindow*> open = OpenMenuWindows();
        list = open.size() == 1 ? open[0] : nullptr;
        return list != nullptr && IsWindowShown(list);
    }));
    d = Dropdown();
    ASSERT_EQ(d->options.size(), 3u);
    int32_t ox = 0, oy = 0;
    OptionCentre(2, &ox, &oy);
    ClientToScreen(list, &ox, &oy);
    // Over the entry in two steps, so that the list sees moves before the release.
    RunCommand("xdotool mousemove " + std::to_string(ox) + " " + std::to_string(oy - 2) + " mousemove " +
               std::to_string(ox) + " " + std::to_string(oy) + " mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return OpenMenuWindows().empty(); }));
    Settle();
    d = Dropdown();
    ASSERT_NE(d, nullptr);
    EXPECT_NE(std::string(d->valueField->editor->sourceText.data).find("Three"), std::string::npos)
        << d->valueField->editor->sourceText.data;
    CloseChoices();
}

// A press elsewhere closes the list: its window is hidden while the press is handled and destroyed
// after. A release that the window system sent while the list was still open, but that the program
// reads only after the list is gone, arrives all the same, time after time.
TEST_F(DropdownInterop, TheReleaseOfAPressThatClosedTheListArrives) {
    RUN_UNDER_OWN_XVFB("DropdownInterop.TheReleaseOfAPressThatClosedTheListArrives");
    OpenChoices();
    const SdlLibrary* sdl = Sdl();
    ASSERT_NE(sdl, nullptr);
    for (int round = 0; round < 30; ++round) {
        CPlatformWindow* list = OpenList();
        ASSERT_NE(list, nullptr) << "round " << round;
        // Until SDL has taken in which window has the keys.
        ASSERT_TRUE(PumpUntil([&] {
            const std::string keys = CommandOutput("xdotool getwindowfocus 2>&1");
            CPlatformWindow* holder = keys.find(Id(list)) == 0 ? list : top;
            SDL_Window* seen = sdl->GetKeyboardFocus();
            return seen != nullptr && sdl->GetWindowID(seen) == SdlWindowId(holder);
        })) << "round " << round;
        const int presses = g_presses, releases = g_releases;
        int32_t x = 40 + (round % 2), y = 45;
        ClickAt(watcher, x, y, false);
        RunCommand("xdotool mousedown 1");
        // SDL reads the press; the events before it are given back in order.
        std::vector<SDL_Event> taken;
        bool pressed = false;
        for (int i = 0; i < 1000 && !pressed; ++i) {
            SDL_Event e;
            while (!pressed && sdl->PollEvent(&e) != 0) {
                pressed = e.type == SDL_MOUSEBUTTONDOWN;
                if (!pressed) taken.push_back(e);
            }
            if (!pressed) sdl->WaitEventTimeout(nullptr, 10);
        }
        ASSERT_TRUE(pressed) << "round " << round;
        for (SDL_Event& e : taken) ASSERT_EQ(sdl->PushEvent(&e), 1);
        // The release reaches the program before the press is handled, and is read after.
        RunCommand("xdotool mouseup 1");
        DispatchAppMessage(CWindowMessage{watcher, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(x, y)});
        EXPECT_TRUE(IsHiddenPopup(list) || !IsLiveWindow(list));
        ReleaseClosedMenus();
        ASSERT_TRUE(PumpUntil([&] { return g_releases > releases; })) << "round " << round;
        EXPECT_EQ(g_presses, presses + 1);
        EXPECT_TRUE(OpenMenuWindows().empty());
    }
    CloseChoices();
}
