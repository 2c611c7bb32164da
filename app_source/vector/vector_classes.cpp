#include "vector/vector_classes.h"

#include "core/stroke_tables.h"

void RegisterVectorClasses() {
    BuildStrokeTables();
}
