// One idle step of the program's main loop, the same in the editor, the player and tests: the idle
// objects tick (running movies, timers, URL loaders), the listener calls still queued (those of
// timers and loaders when no movie delivered them) run, the pending jobs run, and the temporaries of
// the step are released.
#pragma once

void RunIdleStep();
