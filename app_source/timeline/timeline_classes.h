// The timeline classes in the start-up table of classes.
#pragma once

// Registers the factories of the project, movie, frame-sequence, frame, delay and frame-change record
// classes, and installs the project services of the runtime classes; start-up calls it before the
// table is built.
void RegisterTimelineClasses();
