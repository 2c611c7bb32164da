// The runtime library's classes in the start-up table of classes, and what start-up prepares for them.
#pragma once

// Fills the Math constants and the capability table, registers the factories of Date, Timer, Event and
// its 16 subclasses, Stage, Capabilities, ExternalInterface, Mouse, Loader and MovieClipLoader with the
// type registry, and installs the event-dispatcher methods every object answers. Start-up calls it
// before the table is built.
void RegisterRuntimeClasses();
