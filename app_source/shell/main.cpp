// Entry point of the program. Until the shell and its windows exist, the program prepares the core
// library and reports that the editor is not available yet.
#include <cstdio>

#include "core/pool_alloc.h"
#include "orvo_core_error/orvo_core_error.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    PoolInit();
    InitErrorOutput();
    printf("Vorpmotion: the core library is ready; the editor window is not built yet.\n");
    return 0;
}
