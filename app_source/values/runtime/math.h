// The Math class: the shared unit's constants (read-only properties) and its functions (script methods).
#pragma once

#include "object/object_forward.h"

// Fills the constant table once (PI, SQRT2, SQRT1_2, E, LN2, LN10, LOG2E, LOG10E with their stored
// values); later calls change nothing. Start-up calls it before the type registry is built.
void InitMathConstants();
// Appends one constant.
void AddMathConstant(const char* name, double value);
// The constant's value into value; false when no constant has the name (exact, case-sensitive).
bool FindMathConstant(const char* name, double& value);

// Registers the Math rows on the prototype (the class descriptor calls it).
void RegisterMathMethods(CUnit* prototype);
