// Tests that need a real display: the test program runs itself again inside `xvfb-run -a`, with the
// window system driver of SDL, for one filter of its tests; those tests skip themselves elsewhere.
#pragma once

#include <string>

// Whether this process runs inside the display RunSelfUnderXvfb made.
bool UnderXvfb();
// Runs the tests matching the filter in a copy of this program under xvfb-run; its exit status (0 when
// they passed), -1 when it could not be started. The copy's output is written to standard output.
int RunSelfUnderXvfb(const std::string& filter);
// Runs a shell command while this program answers the clipboard requests of the display, so that a
// command such as xclip can read what this program placed on the clipboard. Appends the command's
// standard output to output when given; the exit status, -1 when it failed or ran over 10 seconds.
int RunServingClipboard(const std::string& command, std::string* output);
