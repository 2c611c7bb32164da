// A window unit that records the operations the framework calls on it, and a fixture with a
// top-level window whose document area child holds the document and tool windows.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "object/object.h"
#include "platform/clock.h"
#include "platform/input_state.h"
#include "platform/sdl_library.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "shell/main_loop.h"
#include "shell/main_window_access.h"
#include "shell/window_registry.h"
#include "shell/window_unit.h"
#include "support/xvfb.h"

// Gives shell tests a small window tree and units that log what is done to them. A test makes
// units in the fixture, opens them as child windows, pushes SDL events and pumps the queue; the
// calls that reach the units are then compared as text. Time comes from a counter that the test
// sets by hand. The clock source, modifier keys, main loop and window registry are shared by the
// whole process, so they are reset both before and after each test.
class RecordingUnit : public CWindowUnit {
public:
    explicit RecordingUnit(int32_t typeId = 0, const char* name = "") : CWindowUnit(0) {
        if (typeId != 0) AddType(typeId);
        SetName(name, 0);
    }
    std::vector<std::string> calls;
    std::vector<uint32_t> updates;
    // Bare pointers without a reference: look inside an object only while something else keeps it
    // alive.
    std::vector<CObject*> dropped;
    bool handlesKeys = false;
    bool agreesToClose = true;
    // Close queries are counted here and updates kept in their own list, so neither shows up in
    // calls.
    int32_t queries = 0;

    void Note(const std::string& s) { calls.push_back(s); }
    bool Create() override { Note("create"); return true; }
    void Place(int32_t reset) override { Note("place " + std::to_string(reset)); }
    bool QueryClose() override { ++queries; return agreesToClose; }
    bool OnMouseButton(void*, int32_t x, int32_t y, int32_t state, int32_t) override {
        Note("button " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(state));
        return true;
    }
    bool OnDoubleClick(void*, int32_t x, int32_t y, int32_t) override {
        Note("double " + std::to_string(x) + "," + std::to_string(y));
        return true;
    }
    bool OnMouseMove(void*, int32_t x, int32_t y, uint32_t flags, int32_t) override {
        Note("move " + std::to_string(x) + "," + std::to_string(y) + ((flags & 0x80) ? " outside" : ""));
        return true;
    }
    bool OnMouseWheel(int32_t delta) override { Note("wheel " + std::to_string(delta)); return true; }
    // Keys are logged in decimal, so 'A' appears as "key 65". The answer comes from handlesKeys,
    // which lets a test play a unit that leaves the key to others.
    bool OnKeyDown(uint32_t key, uint32_t) override { Note("key " + std::to_string(key)); return handlesKeys; }
    bool CopySelection() override { Note("copy"); return true; }
    bool Paste() override { Note("paste"); return true; }
    bool DeleteSelection() override { Note("delete"); return true; }
    bool Undo() override { Note("undo"); return true; }
    bool Redo() override { Note("redo"); return true; }
    void OnTimer() override { Note("timer"); }
    void OnDroppedObject(CObject* object) override {
        dropped.push_back(object);
        Note(std::string("dropped ") + object->GetClassName());
    }
    void Update(uint32_t flags) override { updates.push_back(flags); }
    void OnWindowDestroyed() override { Note("destroyed"); }
};

// A static inside an inline function is one object for all the sources that include this header.
inline int64_t& ShellClock() {
    static int64_t clock = 0;
    return clock;
}

class ShellWindows : public testing::Test {
protected:
    void SetUp() override {
        // (Tests that run under an X server of their own keep its driver.)
        if (!UnderXvfb()) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("VORP_UI_SCALE");
        // The environment is settled before this call because SDL picks its video driver while it
        // initialises.
        ASSERT_TRUE(InitWindowSystem()) << WindowSystemError();
        RegisterWindowClasses();
        ShellClock() = 0;
        SetHighResolutionClockSource([] { return ShellClock(); }, 1000);
        // The result is dropped; the call takes a first reading from the new source while the
        // counter still stands at 0.
        GetHighResolutionTime();
        SetModifierKeys(false, false);
        ResetMainLoop();
        WindowRegistry::Reset();
        CWindowCreate c;
        c.style = WS_VISIBLE;
        c.box = CWindowBox{0, 0, 800, 600};
        c.procedure = &DefaultWindowProcedure;
        top = CreateMessageWindow(c);
        ASSERT_NE(top, nullptr);
        c.parent = top;
        c.style = WS_CHILD | WS_VISIBLE;
        // Reaches from 100,50 to the top window's lower right corner at 800,600.
        c.box = CWindowBox{100, 50, 700, 550};
        area = CreateMessageWindow(c);
        SetMainWindow(&mainUnit);
        SetMainPane(MainPane::kDocumentArea, area);
    }
    void TearDown() override {
        // The shell lets go of mainUnit first, since it is a member of the fixture and dies with
        // it.
        SetMainWindow(nullptr);
        QuitWindowSystem();
        WindowRegistry::Reset();
        ResetMainLoop();
        SetHighResolutionClockSource(nullptr, 0);
        SetModifierKeys(false, false);
    }
    // A document window of a unit the fixture keeps (the window's reference is not dropped by it).
    CPlatformWindow* Open(RecordingUnit& unit, CWindowBox box = CWindowBox{0, 0, 300, 200}) {
        // The unit belongs to the fixture, so its count must not run out when a window lets go of
        // it.
        AddReference(&unit);
        return RegisterChildWindow(&unit, box.x, box.y, box.width, box.height, true);
    }
    void Pump() {
        // Messages posted by a handler are taken in the same call, so a handler that always posts
        // another would keep this from returning.
        CWindowMessage m;
        while (PeekWindowMessage(&m)) DispatchAppMessage(m);
    }
    // SDL answers 1 for a queued event, 0 for a filtered one and a negative number on error. A
    // failed assertion leaves only this function, and the caller runs on.
    void Push(SDL_Event e) { ASSERT_EQ(Sdl()->PushEvent(&e), 1); }
    // The event is addressed to the top window, so x and y count from its corner even when a child
    // is meant: 110,60 hits 10,10 of the area.
    void PushButton(int32_t x, int32_t y, bool down, uint8_t clicks = 1) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SdlWindowId(top);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    // The buttons are SDL's mask of those held down, as in a drag, not a button number.
    void PushMove(int32_t x, int32_t y, uint32_t buttons = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SdlWindowId(top);
        e.motion.state = buttons;
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
    }
    void PushKey(SDL_Keycode sym, bool down, uint16_t mod = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SdlWindowId(top);
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        Push(e);
    }

    // Units live in the fixture, so that every window is gone before its unit.
    RecordingUnit& NewUnit(int32_t typeId, const char* name) { return units.emplace_back(typeId, name); }

    // A deque, because adding at its end leaves references to earlier elements valid; a vector
    // could move the units away from the references NewUnit gave out.
    std::deque<RecordingUnit> units;
    RecordingUnit mainUnit{0, "main"};
    CPlatformWindow* top = nullptr;
    CPlatformWindow* area = nullptr;
};
