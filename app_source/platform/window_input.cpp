// Input of the message windows: the posted-message queue, the window system's events turned into
// messages, timers, focus, capture, cursors, dropped files, and the move and size tracking of child
// frames.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "platform/clock.h"
#include "platform/input_state.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "platform/window_messages.h"

using namespace window_detail;

namespace {

// A timer is identified by the pair (window, id). SetWindowTimer re-arms an existing pair instead
// of adding a second one, and TakeDueTimer and KillWindowTimer find entries by that pair.
struct Timer {
    CPlatformWindow* window;
    uintptr_t id;
    int64_t period;  // clock ticks
    int64_t due;
};

// A drag of a child frame, or a press on one of its caption boxes; window is null when none is
// under way. The starting pointer position and box are kept so that every move is computed from
// the start, and clamping at the minimum size leaves no error behind when the pointer comes back.
struct Tracking {
    CPlatformWindow* window = nullptr;
    uint32_t hit = HTNOWHERE;
    int32_t startX = 0, startY = 0;  // screen
    CWindowBox startBox{0, 0, 0, 0};
};

// The window pointers in here are plain and own nothing. ForgetInputOf clears them for a window
// that goes away, and most readers still test IsLiveWindow before using one.
struct InputState {
    std::deque<CWindowMessage> posted;
    std::vector<Timer> timers;
    CPlatformWindow* focus = nullptr;
    CPlatformWindow* capture = nullptr;
    Tracking tracking;
    // The last pointer position, in the top-level window's coordinates.
    CPlatformWindow* pointerTop = nullptr;
    // Relative to pointerTop, so the three must be changed together; the wheel, dropped files and
    // PointerScreenPosition read them later.
    int32_t pointerX = 0, pointerY = 0;
    uint32_t buttons = 0;  // MK_LBUTTON, MK_RBUTTON, MK_MBUTTON held
    std::map<uintptr_t, std::vector<std::string>> drops;
    // Starts at 1, so a wparam of 0 does not name the first drop.
    uintptr_t nextDrop = 1;
    std::map<uint32_t, std::vector<std::string>> arriving;  // paths of a drop still arriving, per SDL window
    PointerShape shape = PointerShape::kArrow;
    // Indexed by PointerShape and filled by SetPointerShape the first time a shape is used.
    SDL_Cursor* cursors[11] = {};
    bool pointerHidden = false;
    bool textInput = false;
};

InputState g_input;

int64_t Now() { return GetHighResolutionTime(); }

// Multiplies before dividing to keep the fraction: 16 ms at 1,000,000 ticks a second gives 16,000
// ticks. The result is at least 1, so even a timer of 0 ms has its next due time after the present
// one.
int64_t MillisecondsToTicks(uint32_t ms) {
    int64_t f = GetHighResolutionFrequency();
    int64_t t = static_cast<int64_t>(ms) * f / 1000;
    return t < 1 ? 1 : t;
}

// Reads the state when the message is posted, not when it is dispatched. ButtonEvent updates the
// held buttons first, so a button-down message includes its own button and a button-up message
// does not.
uint32_t KeyFlags() {
    uint32_t flags = g_input.buttons;
    if (IsShiftKeyDown()) flags |= MK_SHIFT;
    if (IsControlKeyDown()) flags |= MK_CONTROL;
    return flags;
}

// A message for a dead window is dropped without notice; callers that need to know use
// PostWindowMessage.
void Post(CPlatformWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (IsLiveWindow(w)) g_input.posted.push_back(CWindowMessage{w, message, wparam, lparam});
}

// The screen point of a top-level point.
void TopToScreen(CPlatformWindow* top, int32_t* x, int32_t* y) {
    *x += top->box.x;
    *y += top->box.y;
}

// Goes through screen coordinates, so w need not lie inside top: a window holding the capture may
// belong to another top-level window and still gets correct client coordinates.
void TopToClient(CPlatformWindow* top, CPlatformWindow* w, int32_t* x, int32_t* y) {
    TopToScreen(top, x, y);
    ScreenToClient(w, x, y);
}

// Computes the new box from the starting box and the whole pointer movement. The least size leaves
// room for the frame on both sides plus one caption height, and three caption heights across.
void TrackTo(int32_t screenX, int32_t screenY) {
    Tracking& t = g_input.tracking;
    if (!IsLiveWindow(t.window)) return;
    int32_t dx = screenX - t.startX, dy = screenY - t.startY;
    CWindowBox b = t.startBox;
    int32_t minW = 2 * FrameThickness(t.window->style) + 3 * CaptionHeight();
    int32_t minH = 2 * FrameThickness(t.window->style) + CaptionHeight();
    // The horizontal part comes first and the vertical part in the second switch, so a corner code
    // goes through both. The caption moves both axes here and falls to the default below.
    switch (t.hit) {
        case HTCAPTION: b.x += dx, b.y += dy; break;
        case HTLEFT: case HTTOPLEFT: case HTBOTTOMLEFT:
            // Limiting dx before using it keeps the right edge in place. With x 100, width 300 and
            // minW 120, a drag of +250 is cut to 180, giving x 280 and width 120; the right edge
            // stays at 400.
            dx = std::min(dx, b.width - minW), b.x += dx, b.width -= dx;
            break;
        case HTRIGHT: case HTTOPRIGHT: case HTBOTTOMRIGHT: b.width = std::max(minW, b.width + dx); break;
        default: break;
    }
    switch (t.hit) {
        case HTTOP: case HTTOPLEFT: case HTTOPRIGHT:
            dy = std::min(dy, b.height - minH), b.y += dy, b.height -= dy;
            break;
        case HTBOTTOM: case HTBOTTOMLEFT: case HTBOTTOMRIGHT: b.height = std::max(minH, b.height + dy); break;
        default: break;
    }
    // Relies on the sizing codes being consecutive from HTLEFT to HTBOTTOMRIGHT. A press on a
    // caption box is tracked too, but must not move the window.
    if (t.hit == HTCAPTION || (t.hit >= HTLEFT && t.hit <= HTBOTTOMRIGHT)) SetWindowOuterBox(t.window, b);
}

// Works on a copy because the shared tracking is cleared first: messages sent from here on must
// already find the drag over. The capture is released only if the tracked window still holds it.
void EndTracking(int32_t screenX, int32_t screenY) {
    Tracking t = g_input.tracking;
    g_input.tracking = Tracking{};
    if (g_input.capture == t.window) ReleaseWindowCapture();
    if (!IsLiveWindow(t.window)) return;
    if (t.hit == HTCLOSE || t.hit == HTMAXBUTTON || t.hit == HTMINBUTTON) {
        // A box acts when the button is released over it.
        uint32_t hit = HTNOWHERE;
        CPlatformWindow* top = GetTopLevelWindow(t.window);
        // Releasing elsewhere cancels the press: both the window and the hit-test code must be
        // those of the press. The screen point is turned back into the top-level window's
        // coordinates for the lookup.
        if (WindowAtPoint(top, screenX - top->box.x, screenY - top->box.y, &hit) != t.window || hit != t.hit) return;
        if (t.hit == HTCLOSE)
            Post(t.window, WM_CLOSE, 0, 0);
        else if (t.hit == HTMAXBUTTON)
            SetWindowShowState(t.window, t.window->showState == WindowShowState::kMaximized ? WindowShowState::kNormal
                                                                                               : WindowShowState::kMaximized);
        else
            SetWindowShowState(t.window, t.window->showState == WindowShowState::kMinimized ? WindowShowState::kNormal
                                                                                               : WindowShowState::kMinimized);
    }
}

// The window that gets a pointer event at a point of the top-level window, with the hit-test code.
CPlatformWindow* PointerTarget(CPlatformWindow* top, int32_t x, int32_t y, uint32_t* hit) {
    // The capturing window gets everything as client input, even with the pointer outside it or
    // over its frame, so its client coordinates can be negative or beyond its size.
    if (IsLiveWindow(g_input.capture)) {
        *hit = HTCLIENT;
        return g_input.capture;
    }
    return WindowAtPoint(top, x, y, hit);
}

// While the left button is held the window system keeps giving the pointer to the window pressed
// in; a shown menu window under the pointer takes the moves and the release instead, as it would
// without that grab, so that pressing on a drop-down or menu title, moving onto an entry and
// releasing chooses the entry. An explicit capture or a frame drag keeps its window. On a menu, the
// top-level point becomes the menu's own.
CPlatformWindow* MenuUnderPointer(CPlatformWindow* top, int32_t* x, int32_t* y) {
    // Depends on the left button still being marked as held, so ButtonEvent has to call this
    // before it clears the flag on release.
    if ((g_input.buttons & MK_LBUTTON) == 0 || IsLiveWindow(g_input.capture) || IsLiveWindow(g_input.tracking.window))
        return top;
    int32_t sx = *x, sy = *y;
    TopToScreen(top, &sx, &sy);
    std::vector<CPlatformWindow*>& tops = TopLevelWindows();
    // Goes from the end of the list, so where menus overlap the later one wins.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        CPlatformWindow* w = *it;
        if (w == top || w->popup != PopupKind::kMenu || !w->shown) continue;
        const CWindowBox& b = w->box;
        // Right and bottom edges are exclusive: a menu at x 10 with width 100 takes 10 to 109.
        if (sx < b.x || sy < b.y || sx >= b.x + b.width || sy >= b.y + b.height) continue;
        *x = sx - b.x, *y = sy - b.y;
        return w;
    }
    return top;
}

// Records the position before anything else, so that it is current even when a drag swallows the
// move or no window is found.
void PointerMoved(CPlatformWindow* top, int32_t x, int32_t y) {
    top = MenuUnderPointer(top, &x, &y);
    g_input.pointerTop = top;
    g_input.pointerX = x, g_input.pointerY = y;
    // During a frame drag the pointer drives TrackTo directly and no window gets a move message.
    if (IsLiveWindow(g_input.tracking.window)) {
        int32_t sx = x, sy = y;
        TopToScreen(top, &sx, &sy);
        TrackTo(sx, sy);
        return;
    }
    uint32_t hit = HTNOWHERE;
    CPlatformWindow* w = PointerTarget(top, x, y, &hit);
    if (w == nullptr) return;
    int32_t px = x, py = y;
    // Client messages carry client coordinates and the key flags; frame messages carry screen
    // coordinates, with the hit-test code in wparam.
    if (hit == HTCLIENT) {
        TopToClient(top, w, &px, &py);
        Post(w, WM_MOUSEMOVE, KeyFlags(), MakePointParam(px, py));
    } else {
        TopToScreen(top, &px, &py);
        Post(w, WM_NCMOUSEMOVE, hit, MakePointParam(px, py));
    }
}

void ButtonEvent(CPlatformWindow* top, const SDL_MouseButtonEvent& e, bool down) {
    uint32_t flag = e.button == SDL_BUTTON_LEFT ? MK_LBUTTON : e.button == SDL_BUTTON_RIGHT ? MK_RBUTTON
                    : e.button == SDL_BUTTON_MIDDLE ? MK_MBUTTON : 0u;
    // Other buttons are ignored entirely and never enter the held state.
    if (flag == 0) return;
    // A press in a window takes the keys there, as a window manager would (a closed popup menu may
    // have left the keyboard focus nowhere).
    if (down && top->popup == PopupKind::kNone && top->sdl != nullptr) Lib().SetWindowInputFocus(top->sdl);
    int32_t x = e.x, y = e.y;
    // Must stay ahead of the update of the held buttons, because MenuUnderPointer only acts while
    // the left button is marked as held.
    if (!down && flag == MK_LBUTTON) top = MenuUnderPointer(top, &x, &y);
    g_input.pointerTop = top;
    g_input.pointerX = x, g_input.pointerY = y;
    if (down)
        g_input.buttons |= flag;
    else
        g_input.buttons &= ~flag;
    if (IsLiveWindow(g_input.tracking.window)) {
        // Only releasing the left button ends a drag; other button events during it update the
        // held state and go no further.
        if (!down && flag == MK_LBUTTON) {
            int32_t sx = x, sy = y;
            TopToScreen(top, &sx, &sy);
            EndTracking(sx, sy);
        }
        return;
    }
    uint32_t hit = HTNOWHERE;
    CPlatformWindow* w = PointerTarget(top, x, y, &hit);
    if (w == nullptr) return;
    // Sent at once, not posted, so the window can activate itself before the press arrives. Its
    // procedure may destroy the window, hence the second check below.
    if (down) SendWindowMessage(w, WM_MOUSEACTIVATE, 0, MakePointParam(int32_t(hit), int32_t(WM_LBUTTONDOWN)));
    if (!IsLiveWindow(w)) return;
    int32_t px = x, py = y;
    if (hit == HTCLIENT) {
        TopToClient(top, w, &px, &py);
        uint32_t message = 0;
        // Without CS_DBLCLKS the second press arrives as an ordinary WM_LBUTTONDOWN. Frame presses
        // further down do not look at the class style.
        bool twice = e.clicks >= 2 && (w->classStyle & CS_DBLCLKS) != 0;
        if (flag == MK_LBUTTON) message = down ? (twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
        if (flag == MK_RBUTTON) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        // The middle button leaves message at 0: it is only tracked as held and posts nothing.
        if (message != 0) Post(w, message, KeyFlags(), MakePointParam(px, py));
    } else if (flag == MK_LBUTTON) {
        TopToScreen(top, &px, &py);
        uint32_t message = down ? (e.clicks >= 2 ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN) : WM_NCLBUTTONUP;
        Post(w, message, hit, MakePointParam(px, py));
    }
}

// Uses the last recorded pointer position to choose the window, so nothing happens until the
// pointer has been seen over a live window. The posted point is in screen coordinates.
void WheelEvent(const SDL_MouseWheelEvent& e) {
    int32_t notches = e.y;
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    if (notches == 0 || !IsLiveWindow(g_input.pointerTop)) return;
    uint32_t hit = HTNOWHERE;
    CPlatformWindow* w = PointerTarget(g_input.pointerTop, g_input.pointerX, g_input.pointerY, &hit);
    if (w == nullptr) return;
    int32_t sx = g_input.pointerX, sy = g_input.pointerY;
    TopToScreen(g_input.pointerTop, &sx, &sy);
    // Narrowing to 16 bits keeps the sign of a negative turn inside the high word: one notch back
    // is -120, which becomes 0xFF88 and then 0xFF880000 in wparam. Without it the sign would
    // spread into the upper half of a 64-bit wparam.
    uint32_t delta = static_cast<uint16_t>(static_cast<int16_t>(notches * 120));
    Post(w, WM_MOUSEWHEEL, (uintptr_t(delta) << 16) | KeyFlags(), MakePointParam(sx, sy));
}

// The window that takes keys in the top-level window that has the keyboard.
CPlatformWindow* KeyTarget(uint32_t sdlWindowId) {
    CPlatformWindow* top = FindTopLevel(sdlWindowId);
    // A focus window inside another top-level window is passed over, and the top-level window
    // itself gets the key. When the SDL id is unknown, the focus window is taken as it is.
    if (IsLiveWindow(g_input.focus) && (top == nullptr || GetTopLevelWindow(g_input.focus) == top)) return g_input.focus;
    return top;
}

// The flag is what tells apart keys that share a virtual key, such as the two Enter keys or left
// and right Ctrl, which VirtualKeyOfSdlKey maps to the same code.
bool IsExtendedKey(int32_t sym) {
    switch (sym) {
        case SDLK_INSERT: case SDLK_DELETE: case SDLK_HOME: case SDLK_END: case SDLK_PAGEUP: case SDLK_PAGEDOWN:
        case SDLK_LEFT: case SDLK_RIGHT: case SDLK_UP: case SDLK_DOWN: case SDLK_RCTRL: case SDLK_RALT:
        case SDLK_KP_ENTER: case SDLK_KP_DIVIDE:
            return true;
        default:
            return false;
    }
}

void KeyEvent(const SDL_KeyboardEvent& e, bool down) {
    uint32_t vk = VirtualKeyOfSdlKey(e.keysym.sym);
    if (vk == 0) return;
    // Comes before the target lookup, so that Shift and Ctrl are not left marked as down when a
    // key is released while no window takes keys.
    TrackModifierKey(vk, down);
    CPlatformWindow* w = KeyTarget(e.windowID);
    if (w == nullptr) return;
    bool alt = (e.keysym.mod & KMOD_ALT) != 0;
    // Builds the key data: a repeat count of 1 in the low word and the low eight bits of SDL's
    // scancode in bits 16 to 23. For the A key, SDL scancode 4, that is 0x00040001. The numbers
    // are SDL's own, not those of a PC keyboard.
    uint32_t data = 1u | ((uint32_t(e.keysym.scancode) & 0xFF) << 16);
    if (IsExtendedKey(e.keysym.sym)) data |= kKeyDataExtended;
    if (alt) data |= kKeyDataAlt;
    if (!down) data |= kKeyDataWasDown | kKeyDataReleased;
    else if (e.repeat) data |= kKeyDataWasDown;
    // Keys pressed with Alt go out as WM_SYSKEYDOWN, which TranslateWindowMessage ignores, so they
    // give no WM_CHAR from there.
    bool system = alt || vk == VK_MENU || vk == 0x79;  // Alt, F10
    uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    Post(w, message, vk, intptr_t(data));
}

// Decodes one UTF-8 character; 0 at the end.
uint32_t NextCodePoint(const unsigned char*& p) {
    uint32_t c = *p;
    if (c == 0) return 0;
    // The lead byte tells how many bytes follow, and the mask strips its marker bits. C3 A9 has
    // one extra byte: C3 & 1F is 3, and 3 << 6 with 29 added gives E9. A stray continuation byte
    // counts as a character of its own.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra > 0) c &= (0x3F >> extra);
    ++p;
    // Stops at the first byte that is not a continuation byte. The terminating zero is one, so a
    // sequence cut short does not run past the end of the text.
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) c = (c << 6) | (*p & 0x3F);
    return c;
}

// The Windows-1252 byte of a character, 0 when it has none.
uint32_t AnsiByte(uint32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    // Entry i belongs to byte 0x80 + i, and 0 marks bytes without a character. U+2019 stands at
    // index 18 and so gives 0x92.
    static const uint16_t kHigh[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                       0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    for (uint32_t i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == c) return 0x80 + i;
    return 0;
}

// Posts one WM_CHAR for each character, not for each UTF-8 byte; a character outside Windows-1252
// becomes a single question mark.
void TextEvent(const SDL_TextInputEvent& e) {
    CPlatformWindow* w = KeyTarget(e.windowID);
    if (w == nullptr) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text);
    while (uint32_t c = NextCodePoint(p)) {
        uint32_t byte = AnsiByte(c);
        if (byte == 0) byte = '?';
        Post(w, WM_CHAR, byte, 1);
    }
}

// Collects the paths between begin and complete for each SDL window, then delivers them as one
// drop, so the receiver gets a single WM_DROPFILES however many files there are.
void DropEvent(const SDL_DropEvent& e) {
    if (e.type == SDL_DROPBEGIN) {
        g_input.arriving[e.windowID].clear();
    } else if (e.type == SDL_DROPFILE) {
        if (e.file != nullptr) g_input.arriving[e.windowID].push_back(e.file);
    } else if (e.type == SDL_DROPCOMPLETE) {
        std::vector<std::string> paths = std::move(g_input.arriving[e.windowID]);
        g_input.arriving.erase(e.windowID);
        CPlatformWindow* top = FindTopLevel(e.windowID);
        if (top != nullptr && !paths.empty()) {
            // The position is only usable if the pointer was last seen in this top-level window;
            // otherwise the drop goes to its top left corner.
            int32_t x = g_input.pointerTop == top ? g_input.pointerX : 0;
            int32_t y = g_input.pointerTop == top ? g_input.pointerY : 0;
            SimulateFileDrop(top, x, y, paths);
        }
    }
    // SDL hands over the string and expects it to be freed with its own function. This covers
    // dropped text too, which is otherwise ignored.
    if (e.file != nullptr) Lib().free(e.file);
}

void WindowEvent(const SDL_WindowEvent& e) {
    CPlatformWindow* top = FindTopLevel(e.windowID);
    if (top == nullptr) return;
    switch (e.event) {
        case SDL_WINDOWEVENT_EXPOSED: InvalidateAll(top); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: TopLevelResized(top, e.data1, e.data2); break;
        // Every conversion between window and screen coordinates adds this corner, so it has to
        // follow the window as the user moves it.
        case SDL_WINDOWEVENT_MOVED: top->box.x = e.data1, top->box.y = e.data2; break;
        // Only asks: the window stays open until its procedure acts on WM_CLOSE.
        case SDL_WINDOWEVENT_CLOSE: Post(top, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: Post(top, WM_ACTIVATE, 1, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Post(top, WM_ACTIVATE, 0, 0); break;
        default: break;
    }
}

// Turns one event of the window system into messages.
void HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT: WindowEvent(e.window); break;
        case SDL_MOUSEMOTION:
            // Events for an SDL window the layer does not know, such as one just destroyed, are
            // dropped here.
            if (CPlatformWindow* top = FindTopLevel(e.motion.windowID)) PointerMoved(top, e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (CPlatformWindow* top = FindTopLevel(e.button.windowID)) ButtonEvent(top, e.button, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEWHEEL: WheelEvent(e.wheel); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: KeyEvent(e.key, e.type == SDL_KEYDOWN); break;
        case SDL_TEXTINPUT: TextEvent(e.text); break;
        case SDL_DROPBEGIN:
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPCOMPLETE: DropEvent(e.drop); break;
        default: break;
    }
}

// Messages whose window died while they waited are discarded on the way, so a caller never
// receives one for a window already dead at that moment.
bool TakePosted(CWindowMessage* out) {
    while (!g_input.posted.empty()) {
        CWindowMessage m = g_input.posted.front();
        g_input.posted.pop_front();
        if (IsLiveWindow(m.window)) {
            *out = m;
            return true;
        }
    }
    return false;
}

bool TakeDueTimer(CWindowMessage* out) {
    if (g_input.timers.empty()) return false;
    int64_t now = Now();
    for (Timer& t : g_input.timers) {
        if (t.due > now) continue;
        // Counts from now, not from the missed due time, so a late timer fires once and does not
        // catch up. With period 100, due 1000 and now 1350, one message is given and the next is
        // due at 1450.
        t.due = now + t.period;
        *out = CWindowMessage{t.window, WM_TIMER, t.id, 0};
        // The served timer goes last, so that timers of equal period take turns.
        Timer served = t;
        // The copy is needed because erasing invalidates t, and the loop's iterators with it; that
        // is also why the function returns straight after the push.
        g_input.timers.erase(std::find_if(g_input.timers.begin(), g_input.timers.end(),
                                          [&](const Timer& x) { return x.window == served.window && x.id == served.id; }));
        g_input.timers.push_back(served);
        return true;
    }
    return false;
}

// SDL sends SDL_TEXTINPUT events only while text input is on, so TextEvent depends on this having
// run.
void StartTextInputOnce() {
    if (!g_input.textInput && SdlVideoRunning()) {
        Lib().StartTextInput();
        g_input.textInput = true;
    }
}

}  // namespace

namespace window_detail {

// Removes every trace of a window from the input state except its drops. Without this, a new
// window allocated at the same address could inherit old messages or timers, as it would pass the
// liveness test. The focus is dropped without a WM_KILLFOCUS.
void ForgetInputOf(CPlatformWindow* w) {
    if (g_input.focus == w) g_input.focus = nullptr;
    // Goes through the release function, so that SDL's own mouse capture ends as well.
    if (g_input.capture == w) ReleaseWindowCapture();
    if (g_input.tracking.window == w) g_input.tracking = Tracking{};
    if (g_input.pointerTop == w) g_input.pointerTop = nullptr;
    auto& timers = g_input.timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [w](const Timer& t) { return t.window == w; }), timers.end());
    auto& posted = g_input.posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(), [w](const CWindowMessage& m) { return m.window == w; }),
                 posted.end());
}

// Only child windows are tracked, and a maximised one cannot be moved by its caption. The capture
// makes SDL keep reporting the pointer outside the top-level window, so the drag continues and its
// release is seen.
void BeginFrameTracking(CPlatformWindow* w, uint32_t hitTest, int32_t screenX, int32_t screenY) {
    if (w->parent == nullptr) return;
    bool moves = hitTest == HTCAPTION && w->showState != WindowShowState::kMaximized;
    bool sizes = hitTest >= HTLEFT && hitTest <= HTBOTTOMRIGHT;
    bool box = hitTest == HTCLOSE || hitTest == HTMAXBUTTON || hitTest == HTMINBUTTON;
    if (!moves && !sizes && !box) return;
    g_input.tracking = Tracking{w, hitTest, screenX, screenY, w->box};
    SetWindowCapture(w);
}

}  // namespace window_detail

bool PostWindowMessage(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (!IsLiveWindow(window)) return false;
    Post(window, message, wparam, lparam);
    return true;
}

bool PeekWindowMessage(CWindowMessage* message) {
    if (TakePosted(message)) return true;
    const SdlLibrary* sdl = SdlIfLoaded();
    if (sdl != nullptr && SdlVideoRunning()) {
        StartTextInputOnce();
        SDL_Event event;
        // One event may post no message or several. The loop reads on until something is queued,
        // and the rest waits for the next calls, which take it before any newer input.
        while (sdl->PollEvent(&event) != 0) {
            HandleEvent(event);
            if (TakePosted(message)) return true;
        }
    }
    if (TakeDueTimer(message)) return true;
    PaintInvalidWindows();
    // Painting runs window procedures, which may post messages, so the queue is looked at once
    // more before answering that nothing waits.
    return TakePosted(message);
}

bool WaitWindowMessage(int32_t milliseconds) {
    if (!g_input.posted.empty()) return true;
    int64_t wait = milliseconds;
    if (!g_input.timers.empty()) {
        int64_t now = Now(), f = GetHighResolutionFrequency();
        // Shortens the wait to the nearest timer. At 1,000,000 ticks a second, 5000 ticks left
        // give 5 ms; under 1000 ticks rounds down to 0, which returns true at once below, as does
        // an overdue timer.
        for (const Timer& t : g_input.timers) wait = std::min<int64_t>(wait, (t.due - now) * 1000 / (f > 0 ? f : 1));
    }
    if (wait <= 0) return true;
    const SdlLibrary* sdl = SdlIfLoaded();
    if (sdl == nullptr || !SdlVideoRunning()) {
        // No window system: only a timer can bring anything.
        SleepMilliseconds(int32_t(wait));
        return !g_input.timers.empty();
    }
    SDL_Event event;
    if (sdl->WaitEventTimeout(&event, int(wait)) == 0) return false;
    // Waiting has already taken the event out of SDL's queue, so it must be handled here or be
    // lost. It may produce no message, so true does not promise one.
    HandleEvent(event);
    return true;
}

// Printable keys are left out because TextEvent already posts their characters; adding them here
// would give them twice.
void TranslateWindowMessage(const CWindowMessage& message) {
    if (message.message != WM_KEYDOWN) return;
    uint32_t vk = uint32_t(message.wparam);
    uint32_t typed = 0;
    if (vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) typed = vk;
    else if (vk >= 'A' && vk <= 'Z' && IsControlKeyDown()) typed = vk - 'A' + 1;
    if (typed != 0) Post(message.window, WM_CHAR, typed, message.lparam);
}

bool PointerScreenPosition(int32_t* x, int32_t* y) {
    if (IsLiveWindow(g_input.pointerTop)) {
        *x = g_input.pointerX, *y = g_input.pointerY;
        TopToScreen(g_input.pointerTop, x, y);
        return true;
    }
    if (!SdlVideoRunning()) return false;
    int gx = 0, gy = 0;
    Lib().GetGlobalMouseState(&gx, &gy);
    *x = gx, *y = gy;
    return true;
}

// Null takes the focus away from any window. Setting the window that already has it sends nothing.
void SetWindowFocus(CPlatformWindow* window) {
    if (window != nullptr && !IsLiveWindow(window)) return;
    CPlatformWindow* old = g_input.focus;
    if (old == window) return;
    // Set before the messages go out, so that a procedure asking GetWindowFocus during
    // WM_KILLFOCUS sees the new window.
    g_input.focus = window;
    if (IsLiveWindow(old)) SendWindowMessage(old, WM_KILLFOCUS, reinterpret_cast<uintptr_t>(window), 0);
    // Checked again because the old window's WM_KILLFOCUS handler may have destroyed the new one.
    if (IsLiveWindow(window)) {
        CPlatformWindow* top = GetTopLevelWindow(window);
        if (top->sdl != nullptr && top->popup == PopupKind::kNone && top->shown) Lib().RaiseWindow(top->sdl);
        SendWindowMessage(window, WM_SETFOCUS, reinterpret_cast<uintptr_t>(old), 0);
    }
}

CPlatformWindow* GetWindowFocus() { return IsLiveWindow(g_input.focus) ? g_input.focus : nullptr; }

void TakeWindowSystemKeyboard(CPlatformWindow* window) {
    if (!IsLiveWindow(window) || !SdlVideoRunning()) return;
    CPlatformWindow* top = GetTopLevelWindow(window);
    if (top->sdl != nullptr && top->popup == PopupKind::kNone && top->shown) Lib().SetWindowInputFocus(top->sdl);
}

// Replaces any earlier capture without telling the window that held it.
void SetWindowCapture(CPlatformWindow* window) {
    if (!IsLiveWindow(window)) return;
    g_input.capture = window;
    if (SdlVideoRunning()) Lib().CaptureMouse(SDL_TRUE);
}

void ReleaseWindowCapture() {
    if (g_input.capture == nullptr) return;
    g_input.capture = nullptr;
    if (SdlVideoRunning()) Lib().CaptureMouse(SDL_FALSE);
}

CPlatformWindow* GetWindowCapture() { return IsLiveWindow(g_input.capture) ? g_input.capture : nullptr; }

// Setting an existing timer again changes its period and restarts it from now.
void SetWindowTimer(CPlatformWindow* window, uintptr_t id, uint32_t milliseconds) {
    if (!IsLiveWindow(window)) return;
    int64_t period = MillisecondsToTicks(milliseconds);
    for (Timer& t : g_input.timers)
        if (t.window == window && t.id == id) {
            t.period = period;
            t.due = Now() + period;
            return;
        }
    g_input.timers.push_back(Timer{window, id, period, Now() + period});
}

// Timer messages are made on demand by TakeDueTimer and do not wait in the posted queue, so no
// tick is left queued after this.
void KillWindowTimer(CPlatformWindow* window, uintptr_t id) {
    auto& timers = g_input.timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.window == window && t.id == id; }),
                 timers.end());
}

// The shape is remembered even without a running window system, so GetPointerShape answers the
// same either way.
void SetPointerShape(PointerShape shape) {
    g_input.shape = shape;
    if (!SdlVideoRunning()) return;
    // The order must match PointerShape, whose value is the index; a new shape needs an entry
    // here, a larger cursors array and a higher limit below.
    static const SDL_SystemCursor kSystem[11] = {
        SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_CROSSHAIR,
        SDL_SYSTEM_CURSOR_HAND,   SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZENWSE,
        SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZEALL, SDL_SYSTEM_CURSOR_NO};
    size_t i = static_cast<size_t>(shape);
    if (i >= 11) return;
    if (g_input.cursors[i] == nullptr) g_input.cursors[i] = Lib().CreateSystemCursor(kSystem[i]);
    if (g_input.cursors[i] != nullptr) Lib().SetCursor(g_input.cursors[i]);
}

PointerShape GetPointerShape() { return g_input.shape; }

// A plain on or off state, not a counter as in the Windows ShowCursor: one call to show undoes any
// number of calls to hide.
void ShowPointer(bool show) {
    if (g_input.pointerHidden == !show) return;
    g_input.pointerHidden = !show;
    if (SdlVideoRunning()) Lib().ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void AcceptDroppedFiles(CPlatformWindow* window, bool accept) {
    if (IsLiveWindow(window)) window->acceptsDrops = accept;
}

int32_t DroppedFileCount(uintptr_t drop) {
    auto it = g_input.drops.find(drop);
    return it == g_input.drops.end() ? 0 : int32_t(it->second.size());
}

// The text belongs to the stored drop and stays valid until FinishDrop is called for it. An
// unknown drop or an index out of range gives null.
const char* DroppedFileAt(uintptr_t drop, int32_t index) {
    auto it = g_input.drops.find(drop);
    if (it == g_input.drops.end() || index < 0 || size_t(index) >= it->second.size()) return nullptr;
    return it->second[size_t(index)].c_str();
}

// The receiver of WM_DROPFILES has to call this, since nothing else here removes the stored paths.
void FinishDrop(uintptr_t drop) { g_input.drops.erase(drop); }

// Drops from the window system end here too. The search climbs from the window at the point
// through its parents to the first that accepts files, so accepting on a parent covers its
// children; with none, the drop is discarded.
void SimulateFileDrop(CPlatformWindow* topLevel, int32_t x, int32_t y, const std::vector<std::string>& paths) {
    uint32_t hit = HTNOWHERE;
    CPlatformWindow* w = WindowAtPoint(topLevel, x, y, &hit);
    while (w != nullptr && !w->acceptsDrops) w = w->parent;
    if (w == nullptr || paths.empty()) return;
    uintptr_t id = g_input.nextDrop++;
    g_input.drops[id] = paths;
    Post(w, WM_DROPFILES, id, 0);
}

// Letters and digits use their ASCII codes, letters in upper case: SDL's 'c' becomes 'C'. Left and
// right modifiers share one virtual key. A key that gives 0 is ignored by KeyEvent.
uint32_t VirtualKeyOfSdlKey(int32_t sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return uint32_t('A' + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return uint32_t('0' + (sym - SDLK_0));
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return VK_F1 + uint32_t(sym - SDLK_F1);
    // SDL numbers the keypad from 1 to 9 with 0 after 9, so keypad 0 cannot be part of this range
    // and has its own case.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return VK_NUMPAD0 + 1 + uint32_t(sym - SDLK_KP_1);
    switch (sym) {
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT: case SDLK_RALT: return VK_MENU;
        case SDLK_PAUSE: return VK_PAUSE;
        case SDLK_CAPSLOCK: return VK_CAPITAL;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_END: return VK_END;
        case SDLK_HOME: return VK_HOME;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_KP_0: return VK_NUMPAD0;
        case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
        case SDLK_KP_PLUS: return VK_ADD;
        case SDLK_KP_MINUS: return VK_SUBTRACT;
        case SDLK_KP_PERIOD: return VK_DECIMAL;
        case SDLK_KP_DIVIDE: return VK_DIVIDE;
        case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
        case SDLK_SCROLLLOCK: return VK_SCROLL;
        // From here on the punctuation keys are paired with the VK_OEM codes as on a US keyboard.
        case SDLK_SEMICOLON: return VK_OEM_1;
        case SDLK_EQUALS: return VK_OEM_PLUS;
        case SDLK_COMMA: return VK_OEM_COMMA;
        case SDLK_MINUS: return VK_OEM_MINUS;
        case SDLK_PERIOD: return VK_OEM_PERIOD;
        case SDLK_SLASH: return VK_OEM_2;
        case SDLK_BACKQUOTE: return VK_OEM_3;
        case SDLK_LEFTBRACKET: return VK_OEM_4;
        case SDLK_BACKSLASH: return VK_OEM_5;
        case SDLK_RIGHTBRACKET: return VK_OEM_6;
        case SDLK_QUOTE: return VK_OEM_7;
        default: return 0;
    }
}
