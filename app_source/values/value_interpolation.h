// Mixing two values of the vector, vertex, rotation and colour classes by a fraction, for the
// tweening of animated properties.
#pragma once

class CUnit;

// Sets value to the mix of from and to at fraction t when all three are of one of those classes
// (no clamping: t outside 0..1 extrapolates); false, and nothing changed, otherwise.
bool InterpolateGeometricValue(CUnit* value, CUnit* from, CUnit* to, double t);
