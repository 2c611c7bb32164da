// A request to end the program from outside (SIGTERM, SIGINT, SIGHUP): the handler only notes it; the
// main loop asks and closes the program in its usual order.
#pragma once

#include <cstdint>

// Installs the handlers once.
void WatchTerminationSignals();
// Whether a request came since the last call (the note is cleared).
bool TakeTerminationRequest();
// Whether a request is waiting (the note stays for TakeTerminationRequest).
bool TerminationPending();
// Seconds since 1970 on the wall clock.
int64_t WallClockSeconds();
