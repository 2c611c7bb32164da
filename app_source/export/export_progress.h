// The progress window of exports and other long operations. At most one is open. Each operation ends
// with one idle step (ticks of idle objects, through the step the shell installs) so that movies,
// window updates and redraws go on during the operation. The window itself is a platform window,
// shown only where windows are switched on (the program, script_runner --windows) and a display
// exists; the open state and the refreshes are kept either way.
#pragma once

#include <cstdint>

void OpenProgressWindow();
// Refreshes the open window with done of total; nothing without an open window.
void UpdateProgressWindow(int32_t done, int32_t total);
// Refreshes the open window with the counts it shows (steps that know no counts: the export walk's
// children); nothing without an open window.
void RefreshProgressWindow();
void CloseProgressWindow();
bool IsProgressWindowOpen();
// Refreshes since the process started.
int32_t ProgressRefreshCount();

// Whether the progress window is drawn in a platform window (off until switched on).
void SetProgressWindowsShown(bool shown);
// The idle step run by the operations above (the main loop's; until one is installed the idle
// objects tick).
void SetProgressIdleStep(void (*step)());
