#include "shell/main_loop.h"

#include <algorithm>
#include <vector>

#include "elements/pending_jobs.h"
#include "object/cycle_collector.h"
#include "object/deferred_release.h"
#include "object/idle_objects.h"
#include "object/script_context.h"
#include "platform/clock.h"
#include "platform/window_messages.h"
#include "shell/popup_menus.h"
#include "shell/tooltip.h"
#include "shell/window_unit.h"
#include "values/runtime/listener_queue.h"

namespace {

bool g_quit = false;
std::vector<IdleCallback> g_callbacks;
CPlatformWindow* g_pointerWindow = nullptr;
void (*g_sleep)(int32_t) = nullptr;
void (*g_watch)() = nullptr;

// How long the loop waits for input when nothing is listed for idle work.
constexpr int32_t kIdleWaitMilliseconds = 250;

void Sleep(int32_t milliseconds) {
    if (g_sleep != nullptr)
        g_sleep(milliseconds);
    else
        SleepMilliseconds(milliseconds);
}

// A move over another window than the pointer window: the pointer window hears of it, in its own
// client coordinates, as message 1028; with the left button up the target becomes the pointer window.
void ForwardPointer(const CWindowMessage& m) {
    if (m.window == g_pointerWindow) return;
    if (IsLiveWindow(g_pointerWindow)) {
        int32_t x = PointParamX(m.lparam), y = PointParamY(m.lparam);
        ClientToScreen(m.window, &x, &y);
        ScreenToClient(g_pointerWindow, &x, &y);
        SendWindowMessage(g_pointerWindow, kMessagePointerOutside, m.wparam, MakePointParam(x, y));
    }
    if ((m.wparam & MK_LBUTTON) == 0) g_pointerWindow = m.window;
}

}  // namespace

void DispatchAppMessage(const CWindowMessage& message) {
    if (message.message == WM_MOUSEMOVE) ForwardPointer(message);
    // (The second press of a double click is a press too: clicking twice on a drop-down closes its list.)
    const bool press = message.message == WM_LBUTTONDOWN || message.message == WM_NCLBUTTONDOWN ||
                       message.message == WM_LBUTTONDBLCLK || message.message == WM_NCLBUTTONDBLCLK;
    // A press elsewhere hides the open menus before it is handled; they go once it has been.
    if (press) {
        if (!IsOpenPopupMenu(message.window)) HidePopupMenus();
        if (!IsOpenSubMenu(message.window)) HideSubMenus();
    }
    // A system key (Alt with a key) hides the tooltip and closes every menu.
    if (message.message == WM_SYSKEYDOWN) {
        HideToolTip();
        CloseAllPopups();
    }
    TranslateWindowMessage(message);
    DispatchWindowMessageRecord(message);
    if (press) DestroyHiddenPopups();
}

int RunMainLoop() {
    for (;;) {
        CWindowMessage message;
        if (PeekWindowMessage(&message)) {
            DispatchAppMessage(message);
            continue;
        }
        if (g_quit) return 0;
        // Here, outside every handler and modal loop, nothing holds a unit uncounted.
        CollectCyclesWhenIdle();
        if (g_watch != nullptr) g_watch();
        // With nothing to tick, no callback and no job, the loop waits for input or a timer.
        if (IdleObjectCount() == 0 && g_callbacks.empty() && PendingJobCount() == 0) {
            WaitWindowMessage(kIdleWaitMilliseconds);
            continue;
        }
        ProcessIdle();
    }
}

void StepMessageLoop() {
    CWindowMessage message;
    if (PeekWindowMessage(&message))
        DispatchAppMessage(message);
    else
        ProcessIdle();
}

void PumpMessages() {
    CWindowMessage message;
    while (PeekWindowMessage(&message)) {
        TranslateWindowMessage(message);
        DispatchWindowMessageRecord(message);
    }
}

void ProcessIdle() {
    TickIdleObjects();
    // Listener calls of timers and loaders that no movie delivered.
    if (QueuedListenerCallCount() > 0) {
        CScriptContext ctx;
        RunQueuedListenerCalls(&ctx);
    }
    // The live list is walked by position: a callback that removes itself lets the next one slip
    // into its place, to run at the following step.
    for (size_t i = 0; i < g_callbacks.size(); ++i) g_callbacks[i]();
    if (PendingJobCount() == 0)
        Sleep(1);
    else
        RunPendingJobs();
    // The temporaries of the step go.
    ReleaseDeferred();
}

void SetQuitFlag() { g_quit = true; }
bool IsQuitFlagSet() { return g_quit; }

void AddIdleCallback(IdleCallback callback) {
    if (std::find(g_callbacks.begin(), g_callbacks.end(), callback) == g_callbacks.end()) g_callbacks.push_back(callback);
}

void RemoveIdleCallback(IdleCallback callback) {
    g_callbacks.erase(std::remove(g_callbacks.begin(), g_callbacks.end(), callback), g_callbacks.end());
}

int32_t IdleCallbackCount() { return int32_t(g_callbacks.size()); }

CPlatformWindow* GetPointerWindow() { return IsLiveWindow(g_pointerWindow) ? g_pointerWindow : nullptr; }

void SetIdleSleep(void (*sleep)(int32_t)) { g_sleep = sleep; }

void SetLoopWatch(void (*watch)()) { g_watch = watch; }

void ResetMainLoop() {
    g_quit = false;
    g_callbacks.clear();
    g_pointerWindow = nullptr;
    g_watch = nullptr;
}
