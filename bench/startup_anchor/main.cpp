// The anchor of the start-up benchmark: a program linked to every library the program links, which
// also loads the window system library the way the program does (it is loaded at run time, with the
// libraries it needs), prints one line and ends. What the program's start-up costs beyond this is its
// own work.
#include <cstdio>

#include "platform/sdl_library.h"

int main() {
    std::puts(Sdl() != nullptr ? "ready" : "ready (no window system library)");
    return 0;
}
