// The document window of a canvas (shell/bitmap_document_window.h): the edit keys of the window reach
// the canvas's selected elements through the window's shortcuts, and pointer, wheel and keys reach the
// canvas at the canvas point under the pointer (also from real X input under Xvfb).
#include "shell/bitmap_document_window.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "elements/scrollbar.h"
#include "object/array.h"
#include "platform/device_context.h"
#include "object/selection.h"
#include "page/page_test_support.h"
#include "platform/files.h"
#include "raster/image/bitmap_test_support.h"
#include "page/html.h"
#include "page/items/layout_item.h"
#include "shell/html_window.h"
#include "shell/popup_menus.h"
#include "shell/shell_hosts.h"
#include "support/error_sink.h"
#include "shell_fixture.h"
#include "support/test_files.h"
#include "support/xvfb.h"

namespace {

using bitmap_test::Held;
using bitmap_test::NewSizedBitmap;
using Calls = std::vector<std::string>;

// A canvas that records the input it is given (and handles none of it).
class RecordingCanvas : public CBitmap {
public:
    RecordingCanvas(int32_t w, int32_t h, double zoom) : CBitmap(1) {
        bitmap_test::SetText(this, "zoom_mode", "in");
        bitmap_test::SetNumber(this, "zoom_factor", zoom);
        CBitmapData* data = GetBitmapData();
        data->SetSize(w, h, kPixelBgra);
        data->AllocatePixels();
        EnsureLoaded(false);
    }
    Calls calls;
    static std::string At(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }
    bool OnMouseButton(void*, int32_t x, int32_t y, int32_t state, int32_t) override {
        calls.push_back((state == 2 ? "press " : "release ") + At(x, y));
        return false;
    }
    bool OnRightButton(void*, int32_t x, int32_t y, int32_t state, int32_t) override {
        calls.push_back((state == 2 ? "right press " : "right release ") + At(x, y));
        return false;
    }
    bool OnDoubleClick(void*, int32_t x, int32_t y, int32_t) override {
        calls.push_back("double " + At(x, y));
        return false;
    }
    bool OnMouseMove(void*, int32_t x, int32_t y, uint32_t keys, int32_t) override {
        calls.push_back("move " + At(x, y) + ((keys & 1) ? " held" : ""));
        return false;
    }
    bool OnKeyDown(uint32_t key, uint32_t) override {
        calls.push_back("key " + std::to_string(key));
        return false;
    }
    bool OnKeyUp(uint32_t key, uint32_t) override {
        calls.push_back("up " + std::to_string(key));
        return false;
    }
    bool OnChar(uint32_t code, bool) override {
        calls.push_back(std::string("char ") + char(code));
        return false;
    }
    Calls Take() {
        Calls taken;
        taken.swap(calls);
        return taken;
    }
};

CWindowUnit* OpenWithKeys(CBitmap* canvas, int32_t& clientX, int32_t& clientY, CPlatformWindow* top);

class BitmapDocumentWindow : public ShellWindows {
protected:
    void SetUp() override {
        ShellWindows::SetUp();
        page_test::InitPageEngine();
    }
    void TearDown() override {
        ClearSelection(false);
        ShellWindows::TearDown();
    }
    // Opens the canvas (100 x 400 pixels at zoom 2: 200 x 800 on the screen, taller than the document
    // area) in its window with the keys, and takes the input the opening gave it.
    CWindowUnit* OpenTall(RecordingCanvas* canvas) {
        CWindowUnit* window = OpenWithKeys(canvas, cx, cy, top);
        Pump();
        canvas->Take();
        return window;
    }
    // The client area's top-left corner in the top window (OpenTall).
    int32_t cx = 0, cy = 0;
    void Keys(std::initializer_list<SDL_Keycode> keys, bool control) {
        if (control) PushKey(SDLK_LCTRL, true);
        for (SDL_Keycode key : keys) {
            PushKey(key, true, control ? KMOD_LCTRL : 0);
            PushKey(key, false, control ? KMOD_LCTRL : 0);
        }
        if (control) PushKey(SDLK_LCTRL, false);
        Pump();
    }
};

TEST_F(BitmapDocumentWindow, EditKeysCopyPasteDeleteUndoAndRedoTheSelectedElements) {
    Held canvas(NewSizedBitmap(20, 20, kPixelBgra));
    auto* element = new CObject(0);
    element->SetName("star", 0);
    canvas->AddUnit(element, -1, kItemParent);
    ASSERT_TRUE(OpenBitmapDocumentWindow(canvas.get(), "picture"));
    CWindowUnit* window = GetActiveWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsA(kTypeBitmapWindow));
    EXPECT_EQ(window->ShownObject(), canvas.get());
    SetWindowFocus(window->WindowHandle());
    AddToSelection(canvas.get(), element, false);

    // Ctrl+C then Ctrl+V: a copy of the element joins the canvas, selected.
    Keys({SDLK_c, SDLK_v}, true);
    ASSERT_EQ(canvas->Count(), 2);
    CUnit* copy = canvas->ItemAt(1);
    EXPECT_STREQ(static_cast<CObject*>(copy)->GetName(), "star");
    EXPECT_TRUE(IsSelected(copy));
    // Delete takes the selected copy out again.
    Keys({SDLK_DELETE}, false);
    EXPECT_EQ(canvas->Count(), 1);
    // Ctrl+Z with nothing selected undoes the canvas's last step (the deletion), Ctrl+A redoes it.
    Keys({SDLK_z}, true);
    EXPECT_EQ(canvas->Count(), 2);
    Keys({SDLK_a}, true);
    EXPECT_EQ(canvas->Count(), 1);
    DestroyMessageWindow(window->WindowHandle());
}

// Opens the canvas in a bitmap window with the keys; the client area's top-left corner in the top
// window's coordinates.
CWindowUnit* OpenWithKeys(CBitmap* canvas, int32_t& clientX, int32_t& clientY, CPlatformWindow* top) {
    if (!OpenBitmapDocumentWindow(canvas, "picture")) return nullptr;
    CWindowUnit* window = GetActiveWindow();
    SetWindowFocus(window->WindowHandle());
    int32_t x = 0, y = 0, tx = 0, ty = 0;
    ClientToScreen(window->WindowHandle(), &x, &y);
    ClientToScreen(top, &tx, &ty);
    clientX = x - tx, clientY = y - ty;
    return window;
}

TEST_F(BitmapDocumentWindow, PointerWheelAndKeysReachTheCanvasAtTheCanvasPoint) {
    Held canvas(new RecordingCanvas(100, 400, 2));
    auto* recorder = static_cast<RecordingCanvas*>(canvas.get());
    CWindowUnit* window = OpenTall(recorder);
    ASSERT_NE(window, nullptr);
    struct Case {
        const char* what;
        std::function<void()> input;
        Calls calls;
    } cases[] = {
        // A screen pixel shows the canvas pixel under it: (21, 41) is canvas (10, 20).
        {"press and release", [&] { PushButton(cx + 21, cy + 41, true); PushButton(cx + 21, cy + 41, false); },
         {"press 10,20", "release 10,20"}},
        {"a drag", [&] { PushButton(cx + 4, cy + 4, true); PushMove(cx + 30, cy + 9, SDL_BUTTON_LMASK); PushButton(cx + 30, cy + 9, false); },
         {"press 2,2", "move 15,4 held", "release 15,4"}},
        {"a double click", [&] { PushButton(cx + 8, cy + 8, true, 2); PushButton(cx + 8, cy + 8, false, 2); },
         {"double 4,4", "release 4,4"}},
        {"the right button", [&] {
             SDL_Event e{};
             e.type = SDL_MOUSEBUTTONDOWN;
             e.button.windowID = SdlWindowId(top);
             e.button.button = SDL_BUTTON_RIGHT;
             e.button.clicks = 1;
             e.button.x = cx + 10;
             e.button.y = cy + 12;
             Push(e);
             e.type = SDL_MOUSEBUTTONUP;
             Push(e);
         },
         {"right press 5,6", "right release 5,6"}},
        // Keys and typed text.
        {"keys", [&] {
             PushKey(SDLK_LEFT, true);
             PushKey(SDLK_LEFT, false);
             SDL_Event text{};
             text.type = SDL_TEXTINPUT;
             text.text.windowID = SdlWindowId(top);
             text.text.text[0] = 'q';
             Push(text);
         },
         {"key 37", "up 37", "char q"}},
    };
    for (const Case& c : cases) {
        c.input();
        Pump();
        EXPECT_EQ(recorder->Take(), c.calls) << c.what;
    }
    // A held key's repeats reach the canvas too.
    SDL_Event held{};
    held.type = SDL_KEYDOWN;
    held.key.windowID = SdlWindowId(top);
    held.key.keysym.sym = SDLK_RIGHT;
    Push(held);
    held.key.repeat = 1;
    Push(held);
    Pump();
    EXPECT_EQ(recorder->Take(), (Calls{"key 39", "key 39"}));

    // The wheel scrolls the view 60 pixels a notch, no further than the canvas's bottom; the view
    // and the pointer then meet the canvas further down. (Canvas rows from 60 on are blue.)
    auto* bitmapWindow = static_cast<CBitmapDocumentWindow*>(window);
    CBitmapData* data = canvas->GetBitmapData();
    for (int32_t y = 60; y < 400; ++y)
        for (int32_t x = 0; x < 100; ++x) memcpy(data->PixelAddress(x, y), "\xFF\x00\x00\xFF", 4);
    bitmapWindow->Update(0);
    // (The horizontal bar, when shown, takes its thickness from the view.)
    CScrollbar* bars = bitmapWindow->Scrollbars();
    const int32_t room =
        800 - GetClientBox(window->WindowHandle()).height + (bars->HorizontalShown() ? bars->Thickness() : 0);
    ASSERT_GT(room, 120);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SdlWindowId(top);
    wheel.wheel.y = -2;
    PushMove(cx + 5, cy + 5);
    Push(wheel);
    Pump();
    EXPECT_EQ(bitmapWindow->ScrollY(), 120);
    CDeviceContext view;
    ASSERT_TRUE(view.CreateBitmap(200, 4, 32));
    bitmapWindow->OnPaint(&view, CRect{0, 0, 200, 4});
    EXPECT_EQ(view.GetPixel(10, 0) & 0xFFFFFF, 0xFF0000u);  // blue, as 0x00BBGGRR
    recorder->Take();
    PushButton(cx + 21, cy + 41, true);
    Pump();
    EXPECT_EQ(recorder->Take(), (Calls{"press 10,80"}));
    PushButton(cx + 21, cy + 41, false);
    wheel.wheel.y = -100;
    Push(wheel);
    Pump();
    EXPECT_EQ(bitmapWindow->ScrollY(), room);
    wheel.wheel.y = 100;
    Push(wheel);
    Pump();
    EXPECT_EQ(bitmapWindow->ScrollY(), 0);
    DestroyMessageWindow(window->WindowHandle());
}

// The scroll bars along the right and bottom edges take presses over them (the canvas does not hear
// of them) and are drawn over the view; the right button ends a drawing tool, and otherwise (when the
// canvas leaves it) opens the window's right-click menu at the pointer on its release.
TEST_F(BitmapDocumentWindow, ScrollBarsAndTheRightClickMenu) {
    Held canvas(new RecordingCanvas(100, 400, 2));
    auto* recorder = static_cast<RecordingCanvas*>(canvas.get());
    CWindowUnit* window = OpenTall(recorder);
    ASSERT_NE(window, nullptr);
    auto* bitmapWindow = static_cast<CBitmapDocumentWindow*>(window);
    const CWindowBox client = GetClientBox(window->WindowHandle());
    CDeviceContext view;
    ASSERT_TRUE(view.CreateBitmap(client.width, client.height, 32));
    bitmapWindow->OnPaint(&view, CRect{0, 0, client.width, client.height});
    CScrollbar* bars = bitmapWindow->Scrollbars();
    ASSERT_TRUE(bars->VerticalShown());
    // The canvas is black; the bar's face is not.
    EXPECT_NE(view.GetPixel(client.width - bars->Thickness() / 2, client.height / 2) & 0xFFFFFF, 0u);
    const auto pressAt = [&](CScrollbar::Zone zone) {
        const CRect r = bars->ZoneRect(zone);
        const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        PushButton(cx + x, cy + y, true);
        PushButton(cx + x, cy + y, false);
        Pump();
    };
    pressAt(CScrollbar::kDownArrowZone);
    EXPECT_EQ(bitmapWindow->ScrollY(), 5);
    pressAt(CScrollbar::kPageDownZone);
    EXPECT_GT(bitmapWindow->ScrollY(), 5);
    pressAt(CScrollbar::kUpArrowZone);
    EXPECT_TRUE(recorder->Take().empty());

    // A drawing tool: the press does nothing, the release switches to "move point" and shows it.
    SetProgramFolder(VORP_SOURCE_DIR);
    InstallShellHosts();
    const auto rightClick = [&](int32_t x, int32_t y) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = SdlWindowId(top);
        e.button.button = SDL_BUTTON_RIGHT;
        e.button.clicks = 1;
        e.button.x = cx + x;
        e.button.y = cy + y;
        Push(e);
        e.type = SDL_MOUSEBUTTONUP;
        Push(e);
        Pump();
    };
    SetCurrentTool("line");
    rightClick(10, 12);
    EXPECT_TRUE(IsCurrentTool("move point"));
    Calls calls = recorder->Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("move 5,", 0), 0u) << calls[0];
    EXPECT_TRUE(OpenMenuWindows().empty());

    // Another tool: the canvas hears of both, and the menu opens at the pointer.
    rightClick(10, 12);
    calls = recorder->Take();
    EXPECT_EQ(calls.size(), 2u);
    std::vector<CPlatformWindow*> menus = OpenMenuWindows();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_TRUE(IsOpenPopupMenu(menus[0]));
    // The program's page: the edit entries, then Properties.
    auto* menu = static_cast<CHTMLWindow*>(GetWindowUnitOf(menus[0]));
    std::string words;
    for (CLayoutItem* item : menu->Page()->items)
        if (item->GetKind() == kItemChar) words += std::string(static_cast<CCharItem*>(item)->text.data) + "|";
    EXPECT_NE(words.find("Undo"), std::string::npos) << words;
    EXPECT_NE(words.find("Properties"), std::string::npos) << words;
    int32_t sx = 10, sy = 12;
    ClientToScreen(window->WindowHandle(), &sx, &sy);
    const CWindowBox box = GetWindowOuterBox(menus[0]);
    EXPECT_EQ(box.x, sx);
    EXPECT_EQ(box.y, sy);
    // A second right click closes it before opening another.
    rightClick(20, 12);
    menus = OpenMenuWindows();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(GetWindowOuterBox(menus[0]).x, sx + 10);
    CloseAllPopups();
    ReleaseClosedMenus();
    SetCurrentTool("select");
    SetPageHost(nullptr);
    SetProgramFolder(nullptr);
    DestroyMessageWindow(window->WindowHandle());
}

// Real X input through xdotool: a drag, the wheel, a key and a typed letter over a bitmap window.
TEST_F(BitmapDocumentWindow, XInputReachesTheCanvasUnderXvfb) {
    if (!UnderXvfb()) GTEST_SKIP() << "runs inside xvfb-run only";
    Held canvas(new RecordingCanvas(100, 400, 2));
    auto* recorder = static_cast<RecordingCanvas*>(canvas.get());
    int32_t cx = 0, cy = 0;
    auto* window = static_cast<CBitmapDocumentWindow*>(OpenWithKeys(canvas.get(), cx, cy, top));
    ASSERT_NE(window, nullptr);
    const std::string id = std::to_string(NativeWindowId(top));
    ASSERT_NE(id, "0");
    const auto pumpUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 500; ++i) {
            Pump();
            if (done()) return true;
            usleep(10000);
        }
        return false;
    };
    const auto seen = [&](const std::string& call) {
        return [&, call] { return std::find(recorder->calls.begin(), recorder->calls.end(), call) != recorder->calls.end(); };
    };
    // Half a second for the window to show.
    for (int i = 0; i < 50; ++i, usleep(10000)) Pump();
    recorder->Take();
    const auto at = [&](int32_t x, int32_t y) { return " --window " + id + " " + std::to_string(cx + x) + " " + std::to_string(cy + y); };
    ASSERT_EQ(RunCommand("xdotool mousemove" + at(21, 41) + " mousedown 1 mousemove" + at(41, 61) + " mouseup 1"), 0);
    ASSERT_TRUE(pumpUntil(seen("release 20,30")));
    Calls pressed;
    for (const std::string& call : recorder->Take())
        if (call.rfind("move", 0) != 0 || call.find("held") != std::string::npos) pressed.push_back(call);
    EXPECT_EQ(pressed, (Calls{"press 10,20", "move 20,30 held", "release 20,30"}));

    // A notch of the wheel towards the person scrolls the view 60 pixels down.
    ASSERT_EQ(RunCommand("xdotool click --window " + id + " 5"), 0);
    ASSERT_TRUE(pumpUntil([&] { return window->ScrollY() == 60; }));

    ASSERT_EQ(RunCommand("xdotool windowfocus --sync " + id + " key Left type q"), 0);
    ASSERT_TRUE(pumpUntil(seen("char q")));
    Calls keys;
    for (const std::string& call : recorder->Take())
        if (call.rfind("move", 0) != 0) keys.push_back(call);
    EXPECT_EQ(keys, (Calls{"key 37", "up 37", "key 81", "char q", "up 81"}));
    DestroyMessageWindow(window->WindowHandle());
}

}  // namespace

TEST(BitmapDocumentWindowInterop, XInputReachesTheCanvas) {
    EXPECT_EQ(RunSelfUnderXvfb("BitmapDocumentWindow.XInput*", "-screen 0 1280x1024x24 -nolisten tcp"), 0);
}
