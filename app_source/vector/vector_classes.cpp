/*
 * Registers factories that create BrushStroke, Brush and Gradient objects by class name; a new
 * BrushStroke starts with kind 0.
 */
#include "vector/vector_classes.h"

#include "object/type_registry.h"
#include "vector/brush.h"
#include "vector/gradient.h"
#include "vector/stroke_stream.h"

void RegisterVectorClasses() {
    RegisterClassFactory("BrushStroke", []() -> CUnit* { return NewBrushStrokeUnit(0); });
    RegisterClassFactory("Brush", []() -> CUnit* { return new CBrush(true); });
    RegisterClassFactory("Gradient", []() -> CUnit* { return new CGradient(true); });
}
