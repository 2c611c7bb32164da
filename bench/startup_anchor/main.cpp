// The anchor of the start-up benchmark: a program linked to every library the program links, which
// prints one line and ends. What the program's start-up costs beyond this is its own work.
#include <cstdio>

int main() {
    std::puts("ready");
    return 0;
}
