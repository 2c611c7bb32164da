// The vector classes in the start-up table of classes.
#pragma once

// Builds the gradient table, then the stroke tables, and registers the factories of the vector
// classes with the type registry; start-up calls it before the table is built and before any drawing.
void RegisterVectorClasses();
