// Export-mode bits: what every code generator is writing for.
#pragma once

#include <cstdint>

enum : int32_t {
    kExportPlayer = 1,            // the program's own player
    kExportEditor = 2,            // the editor
    kExportFlash8 = 4,            // SWF with AVM1 code
    kExportCSharp = 8,            // C#
    kExportFlash9Source = 0x20,   // Flash 9 through ActionScript 3 source and an outside compiler
    kExportFlash9Abc = 0x80,      // Flash 9 with the built-in ABC compiler
};
