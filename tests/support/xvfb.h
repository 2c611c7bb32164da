// Tests that need a real display: the test program runs itself again inside `xvfb-run -a`, with the
// window system driver of SDL, for one filter of its tests; those tests skip themselves elsewhere.
#pragma once

#include <string>

// Whether this process runs inside the display RunSelfUnderXvfb made.
bool UnderXvfb();
// Whether the output of a copy of a test program shows tests that ran and passed: at least one passed,
// none failed and none skipped itself.
bool ChildTestsPassed(const std::string& output);
// Runs the tests matching the filter in a copy of this program under xvfb-run: 0 when at least one of
// them ran and all passed; the copy's exit status when it failed, -1 when it could not be started, 1
// when its tests skipped themselves or none matched. The copy's output is written to standard output.
// serverArgs, when given, are the X server's arguments (xvfb-run's own default otherwise).
int RunSelfUnderXvfb(const std::string& filter, const std::string& serverArgs = "");
// Runs a shell command while this program answers the clipboard requests of the display, so that a
// command such as xclip can read what this program placed on the clipboard. Appends the command's
// standard output to output when given; the exit status, -1 when it failed or ran over 10 seconds.
int RunServingClipboard(const std::string& command, std::string* output);
