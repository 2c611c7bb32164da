/*
 * Keeps the state of the one progress window and ends each accepted open, update or close with an
 * idle step. A call that does not fit the state, such as a second open, returns without even that
 * step.
 */
#include "export/export_progress.h"

#include "object/idle_objects.h"
#include "platform/progress_window.h"

namespace {

bool g_open = false;
bool g_shown = false;
int32_t g_refreshes = 0;
int32_t g_done = 0;
int32_t g_total = 0;
CPlatformProgressWindow* g_window = nullptr;
void (*g_idleStep)() = nullptr;

void IdleStep() {
    if (g_idleStep != nullptr)
        g_idleStep();
    else
        TickIdleObjects();
}

}  // namespace

void OpenProgressWindow() {
    if (g_open) return;
    g_open = true;
    g_done = 0;
    g_total = 0;
    // Without a platform window g_window stays null, yet g_open is set and updates still count.
    if (g_shown) g_window = OpenPlatformProgressWindow("Progress");
    IdleStep();
}

void UpdateProgressWindow(int32_t done, int32_t total) {
    if (!g_open) return;
    ++g_refreshes;
    g_done = done;
    g_total = total;
    DrawPlatformProgress(g_window, done, total);
    IdleStep();
}

void RefreshProgressWindow() { UpdateProgressWindow(g_done, g_total); }

void CloseProgressWindow() {
    if (!g_open) return;
    g_open = false;
    // The pointer is cleared first, so code run by the idle step cannot find the closed window.
    CPlatformProgressWindow* window = g_window;
    g_window = nullptr;
    ClosePlatformProgressWindow(window);
    IdleStep();
}

bool IsProgressWindowOpen() { return g_open; }
int32_t ProgressRefreshCount() { return g_refreshes; }
void SetProgressWindowsShown(bool shown) { g_shown = shown; }
void SetProgressIdleStep(void (*step)()) { g_idleStep = step; }
