/*
 * A signal handler stores one flag and ordinary code reads it later, so no closing work runs in
 * signal context, where few calls are allowed.
 */
#include "platform/termination.h"

#include <csignal>
#include <ctime>

namespace {

volatile std::sig_atomic_t g_requested = 0;

extern "C" void NoteTermination(int) { g_requested = 1; }

}  // namespace

void WatchTerminationSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = &NoteTermination;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes interrupted system calls such as read go on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool TakeTerminationRequest() {
    if (g_requested == 0) return false;
    g_requested = 0;
    return true;
}

bool TerminationPending() { return g_requested != 0; }

int64_t WallClockSeconds() { return static_cast<int64_t>(std::time(nullptr)); }
