// Start-up of the code generation: the timeline passes, the AVM1 compiler behind the frame code and
// the frame scripts of the SWF walk, and what the walk tells the compiler and the frame code about
// exported elements (names, instance paths, the movie that receives records).
#pragma once

// Installs everything above; called once at start-up after the SWF layer's rows.
void RegisterCodegen();
