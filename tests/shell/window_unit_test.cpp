// The child-window procedure and the base message dispatch of window units (shell/window_unit.h).
#include "shell/window_unit.h"

#include <fstream>

#include "shell/startup.h"
#include "object/document_types.h"
#include "orvo_core_error/orvo_core_error.h"
#include "shell_fixture.h"
#include "support/error_sink.h"
#include "support/test_env.h"

namespace {

// Drives one recording unit through its window and compares the calls it notes with the expected
// ones. Most tests begin with OpenUnit, which opens the window, finds its client corner and
// empties the list; the creation test registers the window itself to see the first calls. Input is
// pushed as events or sent as messages, and Taken handles what is waiting, then returns and clears
// the list. Tests about timers read the list directly, because Taken leaves timer calls out.
class WindowUnitTest : public ShellWindows {
protected:
    // The unit's window at 0,0 of the document area: its client corner in the top-level window.
    void OpenUnit() {
        window = Open(unit);
        ASSERT_NE(window, nullptr);
        int32_t x = 0, y = 0;
        ClientToScreen(window, &x, &y);
        clientX = x, clientY = y;
        Pump();
        unit.calls.clear();
    }
    std::vector<std::string> Taken() {
        Pump();
        std::vector<std::string> out;
        // Timer and pointer-move calls come as side effects of pumping and of placing the pointer,
        // so they would only disturb the comparisons.
        for (const std::string& c : unit.calls)
            if (c != "timer" && c.rfind("move", 0) != 0) out.push_back(c);
        unit.calls.clear();
        return out;
    }
    // Runs while the fixture is being constructed, before SetUp.
    RecordingUnit& unit = NewUnit(kTypeBitmapWindow, "doc");
    CPlatformWindow* window = nullptr;
    int32_t clientX = 0, clientY = 0;
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(WindowUnitTest, CreationBindsTheUnitStartsItsTimerAndPlacesIt) {
    AddReference(&unit);
    window = RegisterChildWindow(&unit, 0, 0, 300, 200, true);
    ASSERT_NE(window, nullptr);
    // Nothing has been pumped yet, so both calls were made inside RegisterChildWindow.
    EXPECT_EQ(unit.calls, (Calls{"create", "place 0"}));
    EXPECT_EQ(GetWindowUnitOf(window), &unit);
    EXPECT_EQ(unit.WindowHandle(), window);
    unit.calls.clear();
    // The clock is set by hand, so the timer needs no real waiting; this jump gives exactly one
    // call.
    ShellClock() = 83;
    Pump();
    EXPECT_EQ(unit.calls, Calls{"timer"});
    PostWindowMessage(window, kMessagePlace, 0, 0);
    // A placement asked for by message arrives as 1, which tells it from the 0 at creation.
    EXPECT_EQ(Taken(), Calls{"place 1"});
}

TEST_F(WindowUnitTest, ButtonsAndWheelReachTheUnitInClientCoordinates) {
    OpenUnit();
    PushButton(clientX + 10, clientY + 20, true);
    PushButton(clientX + 10, clientY + 20, false);
    PushButton(clientX + 10, clientY + 20, true, 2);
    PushButton(clientX + 10, clientY + 20, false, 2);
    // A press is noted as 2 and a release as 1. The press with a click count of 2 becomes "double"
    // in place of a second press, while its release is reported as usual.
    EXPECT_EQ(Taken(), (Calls{"button 10,20 2", "button 10,20 1", "double 10,20", "button 10,20 1"}));

    // A wheel notch towards the person: -120, and the message still goes on to the default procedure.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SdlWindowId(top);
    wheel.wheel.y = -1;
    // The wheel event is given no position, so the pointer is first put over the unit's window.
    PushMove(clientX + 5, clientY + 5);
    Push(wheel);
    EXPECT_EQ(Taken(), Calls{"wheel -120"});
    // The upper half of wparam is a signed 16-bit distance: 0xFF88 is 65416, and less 65536 that
    // is -120. False means the unit did not use the message up.
    EXPECT_FALSE(unit.DispatchWindowMessage(window, WM_MOUSEWHEEL, uintptr_t(0xFF88) << 16, 0));
}

TEST_F(WindowUnitTest, UnhandledKeysRunTheShortcuts) {
    OpenUnit();
    struct Case {
        SDL_Keycode key;
        uint16_t mod;
        bool handled;
        Calls calls;
    } cases[] = {
        {SDLK_c, KMOD_LCTRL, false, {"key 67", "copy"}},
        {SDLK_c, KMOD_LCTRL, true, {"key 67"}},           // handled by the unit: no second copy
        {SDLK_DELETE, KMOD_LSHIFT, false, {"key 46", "copy", "delete"}},
        {SDLK_DELETE, 0, false, {"key 46", "delete"}},
        {SDLK_INSERT, KMOD_LSHIFT, false, {"key 45", "paste"}},
        {SDLK_INSERT, KMOD_LCTRL | KMOD_LSHIFT, false, {"key 45", "paste", "copy"}},
        {SDLK_z, KMOD_LCTRL, false, {"key 90", "undo"}},
        {SDLK_a, KMOD_LCTRL, false, {"key 65", "redo"}},  // Ctrl+A redoes
        {SDLK_v, KMOD_LCTRL, false, {"key 86", "paste"}},
        {SDLK_v, 0, false, {"key 86"}},
    };
    for (const Case& c : cases) {
        unit.handlesKeys = c.handled;
        SetModifierKeys((c.mod & KMOD_LSHIFT) != 0, (c.mod & KMOD_LCTRL) != 0);
        // The modifier state is read when the key is handled: send the key itself only.
        SendWindowMessage(window, WM_KEYDOWN, VirtualKeyOfSdlKey(c.key), 1);
        // The unit is offered the key before any shortcut runs, hence "key" comes first.
        // Shift+Delete must copy before it deletes, or there would be nothing left to copy.
        EXPECT_EQ(Taken(), c.calls) << c.key << " " << c.mod;
    }
    // The modifier state belongs to no window, so it is released here whatever the last row held.
    SetModifierKeys(false, false);
}

TEST_F(WindowUnitTest, OnlyTimerOneReachesTheUnit) {
    OpenUnit();
    SendWindowMessage(window, WM_TIMER, 2, 0);
    EXPECT_TRUE(unit.calls.empty());
    SendWindowMessage(window, WM_TIMER, 1, 0);
    // Read without Taken, which would drop the timer call.
    EXPECT_EQ(unit.calls, Calls{"timer"});
}

TEST_F(WindowUnitTest, DroppedFilesLoadInOrderAndABadOneIsSkipped) {
    RegisterAllLayers();
    // The file types of classes not built yet are left out quietly, as at start-up.
    PushErrorsEnabled(false);
    RegisterFileTypes();
    PopErrorsEnabled();
    // The area stops taking drops, which leaves the unit's own window to receive them.
    AcceptDroppedFiles(area, false);
    OpenUnit();
    AcceptDroppedFiles(window, true);
    std::string good = VORP_FIXTURES_DIR;
    good += "/documents/v20071201.project";
    const std::string bad = TestTempDir() + "/broken.project";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // drop.
    std::ofstream(bad) << "not a project";
    ErrorSink sink;
    SimulateFileDrop(top, clientX + 5, clientY + 5, {good, bad, good});
    Calls calls = Taken();
    // The file after the bad one still loads, and the same path given twice loads twice.
    EXPECT_EQ(calls, (Calls{"dropped Project", "dropped Project"}));
    EXPECT_FALSE(sink.Texts().empty());
}

TEST_F(WindowUnitTest, ClosingAsksTheUnitAndDestroyingUnbindsIt) {
    OpenUnit();
    unit.agreesToClose = false;
    PostWindowMessage(window, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_TRUE(IsLiveWindow(window));
    // Sent, not posted, because the answer is needed: 0 refuses the end of the session.
    EXPECT_EQ(SendWindowMessage(window, WM_QUERYENDSESSION, 0, 0), 0);
    unit.agreesToClose = true;
    PostWindowMessage(window, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(IsLiveWindow(window));
    EXPECT_EQ(unit.WindowHandle(), nullptr);
    // The closing question may be noted too, so just the last call is compared.
    EXPECT_EQ(unit.calls.back(), "destroyed");
    EXPECT_TRUE(WindowRegistry::Windows().empty());
}
