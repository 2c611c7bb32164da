// Message windows of platform/window.h under SDL's offscreen driver: the child tree, frames, painting,
// input turned into messages, timers, focus, capture and dropped files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/device_context.h"
#include "platform/input_state.h"
#include "platform/rect.h"
#include "platform/sdl_library.h"
#include "platform/window.h"
#include "platform/window_messages.h"

namespace {

// One call of the window procedure, as Recorder saw it. The window pointer serves only for
// comparison, so entries of a window that has since been destroyed can still be looked up.
struct Received {
    CPlatformWindow* window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};
std::vector<Received> g_log;
std::map<CPlatformWindow*, uint32_t> g_colors;

// Logs before it answers, so a create that it refuses and each paint are in g_log too. A paint
// carries its device context in wparam and the rectangle to fill in lparam; it is answered here,
// and the rest goes on to DefaultWindowProcedure, which supplies the frame behaviour the tests
// check.
intptr_t Recorder(CPlatformWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    g_log.push_back(Received{w, message, wparam, lparam});
    if (message == WM_PAINT) {
        auto* dc = reinterpret_cast<CDeviceContext*>(wparam);
        auto* area = reinterpret_cast<CRect*>(lparam);
        // A window without an entry is painted white. The count comes first because indexing the
        // map with an absent window would insert it with colour 0.
        dc->FillRect(*area, g_colors.count(w) ? g_colors[w] : 0xFFFFFF);
        return 0;
    }
    // wparam of WM_CREATE holds the createParam of the creation. A test passes 1 there to have its
    // window refused; others leave it alone and get the default answer.
    if (message == WM_CREATE && wparam == 1) return -1;
    return DefaultWindowProcedure(w, message, wparam, lparam);
}

// The time the fixture's tests run on. It moves only when a test assigns it, so a timer cannot
// come due by itself while a test is running.
int64_t g_clock = 0;
int64_t HandClock() { return g_clock; }

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        // SDL reads this variable when its video part starts, so it has to be set before
        // InitWindowSystem.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("VORP_UI_SCALE");
        ASSERT_TRUE(InitWindowSystem()) << WindowSystemError();
        SetHighResolutionClockSource(&HandClock, 1000);
        // The clock, the log and the colours are globals that outlive a test: the timer test, for
        // one, leaves the clock at 1000.
        g_clock = 0;
        GetHighResolutionTime();
        g_log.clear();
        g_colors.clear();
        SetModifierKeys(false, false);
    }
    void TearDown() override {
        QuitWindowSystem();
        SetHighResolutionClockSource(nullptr, 0);
    }
    // Has no frame and sits at 0,0, so its client coordinates, the coordinates of pushed events
    // and the boxes of its direct children share one origin.
    CPlatformWindow* Top(int32_t w = 400, int32_t h = 300) {
        CWindowCreate c;
        c.className = "Top";
        c.style = WS_VISIBLE;
        c.box = CWindowBox{0, 0, w, h};
        c.procedure = &Recorder;
        return CreateMessageWindow(c);
    }
    // The box is relative to the parent's client area, not to the top-level window.
    CPlatformWindow* Child(CPlatformWindow* parent, CWindowBox box, uint32_t style = WS_VISIBLE | WS_CHILD,
                           const char* title = "") {
        CWindowCreate c;
        c.className = "Child";
        c.title = title;
        c.style = style;
        // Without this class style a second quick press would arrive as another WM_LBUTTONDOWN
        // instead of WM_LBUTTONDBLCLK.
        c.classStyle = CS_DBLCLKS;
        c.box = box;
        c.parent = parent;
        c.procedure = &Recorder;
        return CreateMessageWindow(c);
    }
    // Takes every waiting message and dispatches it; returns those taken.
    std::vector<CWindowMessage> Drain() {
        // Holds only what came through the queue. Messages that go straight to the window
        // procedure, such as those of a creation, appear in g_log alone.
        std::vector<CWindowMessage> taken;
        CWindowMessage m;
        while (PeekWindowMessage(&m)) {
            taken.push_back(m);
            // Translation comes before the dispatch, as in any message loop: it is the step that
            // makes WM_CHAR out of a key press.
            TranslateWindowMessage(m);
            DispatchWindowMessageRecord(m);
        }
        return taken;
    }
    static uint32_t IdOf(CPlatformWindow* top) { return SdlWindowId(top); }
    // SDL copies the event into its queue and answers 1 when it was added; 0 means an event filter
    // dropped it. A failed ASSERT here leaves only this helper, and the test goes on.
    static void Push(SDL_Event e) { ASSERT_EQ(Sdl()->PushEvent(&e), 1); }
    // x and y are relative to the top-level window, even when a child lies under them; finding the
    // child is the layer's work. A press with clicks set to 2 is the second one of a double click.
    void PushButton(CPlatformWindow* top, int32_t x, int32_t y, bool down, uint8_t clicks = 1, uint8_t button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = IdOf(top);
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    void PushMove(CPlatformWindow* top, int32_t x, int32_t y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = IdOf(top);
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
    }
    // mod is the modifier state SDL reports along with the key. It is not derived from earlier
    // calls, so a test that holds Ctrl has to pass it with each key.
    void PushKey(CPlatformWindow* top, SDL_Keycode sym, bool down, uint16_t mod = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = IdOf(top);
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        Push(e);
    }
};

// Paints are left out so that a test can compare the whole sequence without depending on when a
// repaint happens.
std::vector<uint32_t> MessagesTo(CPlatformWindow* w) {
    std::vector<uint32_t> out;
    for (const Received& r : g_log)
        if (r.window == w && r.message != WM_PAINT) out.push_back(r.message);
    return out;
}

}  // namespace

constexpr uint32_t kOverlapped = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW;

TEST_F(WindowTest, ChildWindowsStackInZOrderAndFramesAnswerTheirHitCodes) {
    CPlatformWindow* top = Top();
    ASSERT_NE(top, nullptr);
    CPlatformWindow* a = Child(top, CWindowBox{10, 10, 200, 150}, kOverlapped, "A");
    CPlatformWindow* b = Child(top, CWindowBox{100, 50, 200, 150}, kOverlapped, "B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const int32_t f = FrameThickness(kOverlapped), cap = CaptionHeight();
    EXPECT_EQ(f, 4);
    EXPECT_EQ(cap, 18);
    // With a border of 4 and a caption of 18, the outer 200 x 150 leaves a client area of 192 x
    // 124.
    CWindowBox client = GetClientBox(a);
    EXPECT_EQ(client.width, 200 - 2 * f);
    EXPECT_EQ(client.height, 150 - 2 * f - cap);

    uint32_t hit = 0;
    // The point lies in the client areas of both: A covers 10 to 209 by 10 to 159, B covers 100 to
    // 299 by 50 to 199.
    EXPECT_EQ(WindowAtPoint(top, 150, 100, &hit), b);  // the later child is in front
    EXPECT_EQ(hit, HTCLIENT);
    BringWindowToTop(a);
    EXPECT_EQ(WindowAtPoint(top, 150, 100, &hit), a);
    // The child list runs from back to front, so the window in front is the last one.
    EXPECT_EQ(GetChildWindows(top).back(), a);

    // A's last pixel is 209,159, since its box starts at 10,10 and is 200 x 150. The caption point
    // is 5 below the top border, at y = 19, and the close box is hit at x = 201, 5 in from the
    // right border.
    struct Case { int32_t x, y; uint32_t hit; } cases[] = {
        {60, 10 + f + 5, HTCAPTION}, {10, 80, HTLEFT}, {10, 10, HTTOPLEFT}, {209, 159, HTBOTTOMRIGHT},
        {100, 159, HTBOTTOM}, {50, 100, HTCLIENT}, {10 + 200 - f - 5, 10 + f + 5, HTCLOSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowAtPoint(top, c.x, c.y, &hit), a) << c.x << "," << c.y;
        EXPECT_EQ(hit, c.hit) << c.x << "," << c.y;
    }
    // Past B's right and bottom ends but still within the 400 x 300 parent; the next point is
    // outside the parent as well, and there no window answers.
    EXPECT_EQ(WindowAtPoint(top, 390, 290, &hit), top);
    EXPECT_EQ(WindowAtPoint(top, 500, 10, &hit), nullptr);

    int32_t x = 0, y = 0;
    ClientToScreen(a, &x, &y);
    EXPECT_EQ(x, 10 + f);
    EXPECT_EQ(y, 10 + f + cap);
}

TEST_F(WindowTest, ACreateAnswerOfMinusOneFailsTheWindow) {
    CPlatformWindow* top = Top();
    CWindowCreate c;
    c.style = WS_CHILD | WS_VISIBLE;
    c.box = CWindowBox{0, 0, 10, 10};
    c.parent = top;
    c.procedure = &Recorder;
    // Reaches Recorder as wparam of WM_CREATE, which it answers with -1.
    c.createParam = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateMessageWindow(c), nullptr);
    // The refused window must not stay behind in its parent's list either.
    EXPECT_TRUE(GetChildWindows(top).empty());
}

TEST_F(WindowTest, PaintingComposesChildrenOverTheirParentInsideItsClientArea) {
    CPlatformWindow* top = Top(300, 200);
    CPlatformWindow* pane = Child(top, CWindowBox{0, 0, 150, 100});
    // Covers 50 to 249 by 40 to 139 and so sticks out of the 150 x 100 pane to the right and
    // below.
    CPlatformWindow* framed = Child(pane, CWindowBox{50, 40, 200, 100}, kOverlapped, "Framed");
    // Recorder looks the colours up when a paint arrives, so they are set before Drain handles the
    // paints.
    g_colors[top] = 0x0000FF;
    g_colors[pane] = 0x00FF00;
    g_colors[framed] = 0xFF0000;
    Drain();
    // The pointer is kept across the later move and read again, so this relies on the layer
    // composing into the same bitmap.
    const CDeviceContext* shown = GetComposedBitmap(top);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetPixel(250, 150), 0x0000FFu);  // the top-level window's own client
    EXPECT_EQ(shown->GetPixel(10, 10), 0x00FF00u);    // the pane
    // Past the border of 4 and the caption of 18, then 10 in and 5 down.
    EXPECT_EQ(shown->GetPixel(50 + 10, 40 + 4 + 18 + 5), 0xFF0000u);  // the framed child's client
    EXPECT_EQ(shown->GetPixel(50 + 2, 40 + 30), 0xC8D0D4u);  // its sizing border
    // What lies outside the pane is cut off by it: the top-level window shows there.
    EXPECT_EQ(shown->GetPixel(200, 80), 0x0000FFu);

    // Moving the framed child paints the place it left again.
    SetWindowOuterBox(framed, CWindowBox{0, 0, 60, 60});
    Drain();
    // This point was under the framed child before the move; with its box now 60 x 60 at the
    // pane's origin, the pane must have been painted here again.
    EXPECT_EQ(shown->GetPixel(120, 90), 0x00FF00u);
    EXPECT_EQ(MessagesTo(framed).back(), uint32_t(WM_SIZE));
}

TEST_F(WindowTest, PointerInputBecomesClientMessagesOfTheWindowUnderIt) {
    CPlatformWindow* top = Top();
    CPlatformWindow* pane = Child(top, CWindowBox{20, 30, 100, 100});
    // Drops the messages of the creation, since the whole sequence is compared below.
    g_log.clear();
    PushMove(top, 30, 50);
    PushButton(top, 30, 50, true);
    PushButton(top, 30, 50, false);
    PushButton(top, 30, 50, true, 2);
    PushButton(top, 30, 50, false, 2);
    PushButton(top, 31, 51, true, 1, SDL_BUTTON_RIGHT);
    Drain();
    // Each press is preceded by WM_MOUSEACTIVATE. The second left press becomes WM_LBUTTONDBLCLK
    // in place of a button-down message, and its release is an ordinary WM_LBUTTONUP.
    std::vector<uint32_t> expected = {WM_MOUSEMOVE,  WM_MOUSEACTIVATE, WM_LBUTTONDOWN,   WM_LBUTTONUP, WM_MOUSEACTIVATE,
                                      WM_LBUTTONDBLCLK, WM_LBUTTONUP,  WM_MOUSEACTIVATE, WM_RBUTTONDOWN};
    EXPECT_EQ(MessagesTo(pane), expected);
    for (const Received& r : g_log)
        if (r.window == pane && r.message == WM_LBUTTONDOWN) {
            // The pane starts at 20,30, so the point 30,50 becomes 10,20.
            EXPECT_EQ(PointParamX(r.lparam), 10);
            EXPECT_EQ(PointParamY(r.lparam), 20);
            // The flags of a press already include the button that is going down.
            EXPECT_EQ(r.wparam & MK_LBUTTON, MK_LBUTTON);
        }

    // With the capture, moves outside the window still reach it, in its own (negative) coordinates.
    g_log.clear();
    // The point 5,10 lies left of and above the pane at 20,30, giving -15,-20. The coordinates
    // have to be read as signed 16-bit halves of lparam, or they would come out as large positive
    // numbers.
    SetWindowCapture(pane);
    PushMove(top, 5, 10);
    Drain();
    ReleaseWindowCapture();
    ASSERT_EQ(MessagesTo(pane), std::vector<uint32_t>{WM_MOUSEMOVE});
    EXPECT_EQ(PointParamX(g_log.back().lparam), -15);
    EXPECT_EQ(PointParamY(g_log.back().lparam), -20);

    // A wheel notch towards the person gives -120 in the high word.
    g_log.clear();
    // The wheel event below is given no position, so this move is what puts the pointer over the
    // pane.
    PushMove(top, 30, 50);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = IdOf(top);
    wheel.wheel.y = -1;
    Push(wheel);
    Drain();
    ASSERT_EQ(MessagesTo(pane), (std::vector<uint32_t>{WM_MOUSEMOVE, WM_MOUSEWHEEL}));
    // The cast to 16 bits keeps the sign; the shifted value alone would be a positive number.
    EXPECT_EQ(static_cast<int16_t>(g_log.back().wparam >> 16), -120);
}

TEST_F(WindowTest, KeysBecomeVirtualKeysOfTheFocusWindowAndTextBecomesCharacters) {
    CPlatformWindow* top = Top();
    CPlatformWindow* pane = Child(top, CWindowBox{0, 0, 100, 100});
    // Keys follow the focus, not the pointer: the events name the top-level window, yet the
    // messages must reach the pane.
    SetWindowFocus(pane);
    EXPECT_EQ(GetWindowFocus(), pane);
    PushKey(top, SDLK_LCTRL, true, KMOD_LCTRL);
    PushKey(top, SDLK_c, true, KMOD_LCTRL);
    PushKey(top, SDLK_c, false, KMOD_LCTRL);
    PushKey(top, SDLK_LCTRL, false);
    PushKey(top, SDLK_DELETE, true);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = IdOf(top);
    // Six bytes of UTF-8 that make three characters. Each arrives as one WM_CHAR with a
    // single-byte code, the euro sign as 0x80, its place in Windows code page 1252.
    std::strcpy(text.text.text, "a\xC3\xA9\xE2\x82\xAC");  // a, e acute, euro sign
    Push(text);
    // The events are only queued so far, so clearing here removes what the creation and the focus
    // change logged and loses none of the keys.
    g_log.clear();
    Drain();
    std::vector<Received> keys;
    // WM_KEYDOWN, WM_KEYUP and WM_CHAR have consecutive numbers, so the range picks just these
    // three.
    for (const Received& r : g_log)
        if (r.window == pane && r.message >= WM_KEYDOWN && r.message <= WM_CHAR) keys.push_back(r);
    // The letter key is reported as 'C' although SDL names it in lower case. With Ctrl held its
    // character is 3, C being the third letter. Ctrl and Delete give no character of their own.
    struct Want { uint32_t message; uintptr_t key; } want[] = {
        {WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'C'}, {WM_CHAR, 3}, {WM_KEYUP, 'C'}, {WM_KEYUP, VK_CONTROL},
        {WM_KEYDOWN, VK_DELETE}, {WM_CHAR, 'a'}, {WM_CHAR, 0xE9}, {WM_CHAR, 0x80},
    };
    // Has to stop the test on a mismatch, because want is indexed by the size of keys and entries
    // 3 and 5 are read below.
    ASSERT_EQ(keys.size(), std::size(want));
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].message, want[i].message) << i;
        EXPECT_EQ(keys[i].wparam, want[i].key) << i;
    }
    // Entry 3 is the release of C, entry 5 the press of Delete, which counts as an extended key.
    EXPECT_EQ(uint32_t(keys[3].lparam) & kKeyDataReleased, kKeyDataReleased);
    EXPECT_EQ(uint32_t(keys[5].lparam) & kKeyDataExtended, kKeyDataExtended);
    // The release of Ctrl must also have cleared the modifier state that the layer keeps.
    EXPECT_FALSE(IsControlKeyDown());
}

TEST_F(WindowTest, TimersTickOnTheClockUntilKilled) {
    CPlatformWindow* top = Top();
    // Both timers start at clock 0. Timer 1 is due at 83 and then at 166, so 165 gives nothing; at
    // 200 it is overdue and timer 2 comes due with it.
    SetWindowTimer(top, 1, 83);
    SetWindowTimer(top, 2, 200);
    auto timers = [&] {
        std::vector<uintptr_t> ids;
        for (const CWindowMessage& m : Drain())
            if (m.message == WM_TIMER) ids.push_back(m.wparam);
        // The order of timers that are due together is not part of the test.
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    g_clock = 82;
    EXPECT_TRUE(timers().empty());
    g_clock = 83;
    EXPECT_EQ(timers(), std::vector<uintptr_t>{1});
    g_clock = 165;
    EXPECT_TRUE(timers().empty());
    g_clock = 200;
    EXPECT_EQ(timers(), (std::vector<uintptr_t>{1, 2}));
    KillWindowTimer(top, 1);
    g_clock = 1000;
    // Several periods of 200 have passed since the last tick, yet a late timer ticks once and does
    // not catch up.
    EXPECT_EQ(timers(), std::vector<uintptr_t>{2});
}

TEST_F(WindowTest, DroppedFilesGoWholeToTheAcceptingWindowUnderThePointer) {
    CPlatformWindow* top = Top();
    CPlatformWindow* left = Child(top, CWindowBox{0, 0, 100, 100});
    CPlatformWindow* right = Child(top, CWindowBox{100, 0, 100, 100});
    AcceptDroppedFiles(left, true);
    // 2,011 characters, far more than the 260 of the classic Windows path limit, so a fixed buffer
    // of that size would cut it short.
    const std::string longPath = "/tmp/" + std::string(2000, 'x') + ".movie";
    auto drop = [&](int32_t x) {
        // SDL's drop events are given no position here, so the layer has to take the target from
        // the last pointer move.
        PushMove(top, x, 50);
        SDL_Event e{};
        e.drop.windowID = IdOf(top);
        e.type = SDL_DROPBEGIN;
        Push(e);
        for (const std::string& path : {std::string("/tmp/a.bitmap"), longPath, std::string("/tmp/c d.movie")}) {
            e.type = SDL_DROPFILE;
            // SDL leaves the string of a drop event to whoever takes the event, to be freed there,
            // so each event gets a heap copy of its own.
            e.drop.file = strdup(path.c_str());
            Push(e);
        }
        e.type = SDL_DROPCOMPLETE;
        // The last path now belongs to the event already pushed; the closing event must not carry
        // it a second time.
        e.drop.file = nullptr;
        Push(e);
        std::vector<CWindowMessage> drops;
        for (const CWindowMessage& m : Drain())
            if (m.message == WM_DROPFILES) drops.push_back(m);
        return drops;
    };
    std::vector<CWindowMessage> onLeft = drop(50);
    ASSERT_EQ(onLeft.size(), 1u);
    EXPECT_EQ(onLeft[0].window, left);
    // wparam is an id for asking about the files. It holds until FinishDrop, after which the count
    // is 0, so the paths are read before that.
    uintptr_t id = onLeft[0].wparam;
    ASSERT_EQ(DroppedFileCount(id), 3);
    EXPECT_STREQ(DroppedFileAt(id, 0), "/tmp/a.bitmap");
    EXPECT_EQ(std::string(DroppedFileAt(id, 1)), longPath);
    EXPECT_STREQ(DroppedFileAt(id, 2), "/tmp/c d.movie");
    FinishDrop(id);
    EXPECT_EQ(DroppedFileCount(id), 0);
    // Neither the right pane nor the window around it takes files.
    EXPECT_TRUE(drop(150).empty());
    (void)right;
}

TEST_F(WindowTest, CaptionsMoveBordersSizeAndBoxesCloseAndMaximize) {
    CPlatformWindow* top = Top();
    CPlatformWindow* doc = Child(top, CWindowBox{10, 10, 200, 150}, kOverlapped, "Doc");
    // Drag the caption by 30, 20.
    PushButton(top, 60, 20, true);
    // The press at 60,20 is in the caption, which covers y from 14 to 31. The pointer moves by
    // 30,20, which takes the box from 10,10 to 40,30 with its size unchanged.
    PushMove(top, 90, 40);
    PushButton(top, 90, 40, false);
    Drain();
    CWindowBox box = GetWindowOuterBox(doc);
    EXPECT_EQ(box.x, 40);
    EXPECT_EQ(box.y, 30);
    EXPECT_EQ(box.width, 200);
    // Drag the bottom-right corner by 10, 5.
    PushButton(top, 40 + 199, 30 + 149, true);
    // The press took the last pixel of the window, 239,179. Pulling it by 10,5 makes 200 x 150
    // into 210 x 155, while the top-left corner stays.
    PushMove(top, 40 + 209, 30 + 154);
    PushButton(top, 40 + 209, 30 + 154, false);
    Drain();
    box = GetWindowOuterBox(doc);
    EXPECT_EQ(box.width, 210);
    EXPECT_EQ(box.height, 155);
    std::vector<uint32_t> seen = MessagesTo(doc);
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_SIZE), seen.end());

    // The maximise box fills the parent; pressing it again restores.
    const int32_t boxY = 30 + 4 + 5;
    // Counted from the right edge at 250: border 4, margin 2, close box 16, gap 2, then half of a
    // 16-wide box, which gives 218.
    const int32_t maxX = 40 + 210 - 4 - 2 - 16 - 2 - 8;
    PushButton(top, maxX, boxY, true);
    PushButton(top, maxX, boxY, false);
    Drain();
    EXPECT_EQ(GetWindowShowState(doc), WindowShowState::kMaximized);
    box = GetWindowOuterBox(doc);
    EXPECT_EQ(box.width, 400);
    EXPECT_EQ(box.height, 300);
    // Brings back the box from before the maximising. The close box position below is worked out
    // from that box, so it would miss a window still maximised.
    SetWindowShowState(doc, WindowShowState::kNormal);
    EXPECT_EQ(GetWindowOuterBox(doc).width, 210);

    // A press on the close box that is released elsewhere closes nothing; a click closes the window.
    const int32_t closeX = 40 + 210 - 4 - 2 - 8;
    // Pressing alone must not close: the release decides, and only when it too is on the box. The
    // point 100,100 is inside the window but off the box.
    PushButton(top, closeX, boxY, true);
    PushButton(top, 100, 100, false);
    Drain();
    EXPECT_TRUE(IsLiveWindow(doc));
    PushButton(top, closeX, boxY, true);
    PushButton(top, closeX, boxY, false);
    Drain();
    EXPECT_FALSE(IsLiveWindow(doc));
    // The window is gone by now; its pointer is only compared with the entries in the log.
    EXPECT_EQ(MessagesTo(doc).back(), uint32_t(WM_DESTROY));
}

TEST_F(WindowTest, PostedMessagesOfADestroyedWindowAreDropped) {
    CPlatformWindow* top = Top();
    CPlatformWindow* pane = Child(top, CWindowBox{0, 0, 10, 10});
    // Posted while the window lives, then left in the queue when it is destroyed; the message must
    // not come out of Drain.
    EXPECT_TRUE(PostWindowMessage(pane, WM_USER, 1, 2));
    DestroyMessageWindow(pane);
    EXPECT_FALSE(PostWindowMessage(pane, WM_USER, 1, 2));
    for (const CWindowMessage& m : Drain()) EXPECT_NE(m.message, uint32_t(WM_USER));
    // A stale pointer is answered with 0 and must not reach the window procedure.
    EXPECT_EQ(SendWindowMessage(pane, WM_USER, 0, 0), 0);
}

#include <dlfcn.h>
#include <unistd.h>

#include "support/test_env.h"
#include "support/test_files.h"
#include "support/xvfb.h"

namespace {

// Handles the window system's events until the condition holds or two seconds pass.
template <class Condition>
bool PumpUntil(Condition done) {
    // 200 rounds with a pause of 10 ms make the two seconds. The condition is tested after the
    // queue has been emptied, so it sees the effect of all messages waiting in that round.
    for (int i = 0; i < 200; ++i) {
        CWindowMessage m;
        while (PeekWindowMessage(&m)) {
            TranslateWindowMessage(m);
            DispatchWindowMessageRecord(m);
        }
        if (done()) return true;
        usleep(10000);
    }
    return false;
}

bool Logged(CPlatformWindow* w, uint32_t message) {
    for (const Received& r : g_log)
        if (r.window == w && r.message == message) return true;
    return false;
}

}  // namespace

// Real X input through xdotool: a click reaches the child window under it in its client coordinates,
// typed keys reach the focus window as virtual keys and characters, and the screen shows the children
// the layer composed.
TEST(WindowInterop, XInputReachesChildWindowsAndTheScreenShowsThem) {
    // Outside the virtual display the test only starts a copy of itself there and checks its exit
    // code; the copy takes the path below.
    if (!UnderXvfb()) {
        EXPECT_EQ(RunSelfUnderXvfb("WindowInterop.XInput*", "-screen 0 1280x1024x24 -nolisten tcp"), 0);
        return;
    }
    // This test has no fixture, so it starts and stops the window system and clears the shared log
    // itself, and it runs on the real clock.
    ASSERT_TRUE(InitWindowSystem()) << WindowSystemError();
    g_log.clear();
    g_colors.clear();
    CWindowCreate c;
    c.style = WS_VISIBLE;
    c.box = CWindowBox{0, 0, 300, 200};
    c.procedure = &Recorder;
    CPlatformWindow* top = CreateMessageWindow(c);
    ASSERT_NE(top, nullptr);
    c.parent = top;
    c.style = WS_CHILD | WS_VISIBLE;
    c.box = CWindowBox{50, 40, 100, 80};
    CPlatformWindow* pane = CreateMessageWindow(c);
    // The low byte is red: 0x0000FF is read back from the screen as srgb(255,0,0).
    g_colors[top] = 0x0000FF;
    g_colors[pane] = 0x00FF00;
    SetWindowFocus(pane);
    const std::string id = std::to_string(NativeWindowId(top));
    ASSERT_NE(id, "0");
    // The condition never holds, so this handles events for the full two seconds, giving the
    // window time to appear before xdotool aims at it.
    PumpUntil([] { return false; });

    // The pane is at 50,40, so 60,50 in the window is 10,10 in the pane.
    ASSERT_EQ(RunCommand("xdotool mousemove --window " + id + " 60 50 click 1"), 0);
    // The release follows the press, so once it is logged the press has been handled too.
    ASSERT_TRUE(PumpUntil([&] { return Logged(pane, WM_LBUTTONUP); }));
    for (const Received& r : g_log)
        if (r.window == pane && r.message == WM_LBUTTONDOWN) {
            EXPECT_EQ(PointParamX(r.lparam), 10);
            EXPECT_EQ(PointParamY(r.lparam), 10);
        }

    g_log.clear();
    // This gives the X focus to the top-level window; within it, the layer's own focus, set above,
    // leads the keys to the pane.
    ASSERT_EQ(RunCommand("xdotool windowfocus --sync " + id + " type --delay 20 'aZ'"), 0);
    ASSERT_TRUE(PumpUntil([&] {
        int chars = 0;
        for (const Received& r : g_log) chars += r.window == pane && r.message == WM_CHAR;
        return chars >= 2;
    }));
    std::string typed;
    bool keyA = false;
    for (const Received& r : g_log) {
        if (r.window == pane && r.message == WM_CHAR) typed += char(r.wparam);
        // The virtual key of a letter is its capital whether or not Shift is held; only the
        // character tells a from A.
        if (r.window == pane && r.message == WM_KEYDOWN && r.wparam == 'A') keyA = true;
    }
    EXPECT_EQ(typed, "aZ");
    EXPECT_TRUE(keyA);

    // The screen shows the pane over its window.
    const std::string shot = TestTempDir() + "/window-shot.png";
    ASSERT_EQ(RunCommand("import -window " + id + " '" + shot + "'"), 0);
    std::string pixels;
    RunCommand("convert '" + shot + "' -format '%[pixel:p{60,50}] %[pixel:p{10,10}]' info:", &pixels);
    EXPECT_EQ(pixels, "srgb(0,255,0) srgb(255,0,0)");
    QuitWindowSystem();
}

// SDL's wakeup of its wait can be sent to a window the program destroyed a moment before, over a
// second connection; the server's BadWindow answer must not end the program.
TEST(WindowInterop, ASendToADestroyedWindowDoesNotEndTheProgram) {
    if (!UnderXvfb()) {
        // No reset of the server when SDL's connections close: the last send connects after that.
        EXPECT_EQ(RunSelfUnderXvfb("WindowInterop.ASend*", "-screen 0 640x480x24 -nolisten tcp -noreset"), 0);
        return;
    }
    // The test needs a real X window, whose id it sends to.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(InitWindowSystem()) << WindowSystemError();
    CWindowCreate c;
    c.style = WS_VISIBLE;
    c.box = CWindowBox{0, 0, 60, 40};
    c.procedure = &Recorder;
    CPlatformWindow* top = CreateMessageWindow(c);
    ASSERT_NE(top, nullptr);
    // Read while the window exists; afterwards only the number is used.
    const uint64_t gone = NativeWindowId(top);
    ASSERT_NE(gone, 0u);
    DestroyMessageWindow(top);
    CWindowMessage m;
    while (PeekWindowMessage(&m)) DispatchWindowMessageRecord(m);

    // A client message (type 33, 8-bit data) in Xlib's 192-byte event record, sent over a connection
    // of its own to the destroyed window.
    auto sendToGone = [gone](const char* when) {
        // RTLD_NOLOAD yields a handle only if the library is already in the process. That way the
        // call uses the same Xlib as SDL, and with it the same process-wide error handler.
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(x11, nullptr);
        auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
        auto send = reinterpret_cast<int (*)(void*, unsigned long, int, long, void*)>(dlsym(x11, "XSendEvent"));
        auto sync = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
        auto close = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
        ASSERT_TRUE(open != nullptr && send != nullptr && sync != nullptr && close != nullptr);
        // A null name means the display given by DISPLAY.
        void* display = open(nullptr);
        ASSERT_NE(display, nullptr) << when;
        alignas(8) unsigned char event[192] = {};
        const int type = 33, format = 8;
        std::memcpy(event, &type, sizeof type);
        // On 64-bit Linux, format follows the type, serial, send flag, display, window and message
        // type, which with padding take 48 bytes.
        std::memcpy(event + 48, &format, sizeof format);
        send(display, static_cast<unsigned long>(gone), 0, 0, event);
        // Waits until the server has handled the send, so its BadWindow answer is read and the
        // error handler runs here, before the connection closes.
        sync(display, 0);
        close(display);
        dlclose(x11);
    };
    // The first send happens while SDL's connections are open, the second after QuitWindowSystem
    // has closed them; the program has to survive both.
    sendToGone("open");

    // Still running, and the layer still makes windows.
    CPlatformWindow* next = CreateMessageWindow(c);
    EXPECT_NE(next, nullptr);
    if (next != nullptr) DestroyMessageWindow(next);
    // SDL puts back the handler it found when it closes its connections, where the answer to its
    // last wakeup is read: that is ours, not Xlib's, which would end the program.
    QuitWindowSystem();
    sendToGone("closed");
}
