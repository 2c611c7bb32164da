// The timeline classes in the start-up table of classes.
#pragma once

// Registers the factories of the project, movie, frame-sequence, frame, delay and frame-change record
// classes; start-up calls it before the table is built.
void RegisterTimelineClasses();
