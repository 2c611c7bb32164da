// Tweening of value classes: mixing two values of the vector, vertex, rotation and colour classes by a
// fraction, and following a smooth curve through a list of key values.
#pragma once

#include <cstdint>

class CUnit;
class CCollectionUnit;

// Sets value to the mix of from and to at fraction t when all three are of one of those classes
// (no clamping: t outside 0..1 extrapolates); false, and nothing changed, otherwise.
bool InterpolateGeometricValue(CUnit* value, CUnit* from, CUnit* to, double t);

// Sets value to the point at parameter t of the quadratic B-spline (order 3) whose control values are
// the items of values, with the integer knot vector knots (items + 3 knots). Number follows the
// numbers, Vector2D its x and y, ColorValue its red, green and blue (alpha and the set flag stay);
// Vector3D and Vertex3D keep their value, as does every other class. False, with nothing changed, when
// the class has no curve or an item is not of the value's class.
bool InterpolateValueCurve(CUnit* value, CCollectionUnit* values, const int32_t* knots, double t);
