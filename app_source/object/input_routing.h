// Input routing: the base forms of the input operations of objects (members of CObject, bodies in
// input_routing.cpp) offer each pointer or key event to the object's children, topmost first. This
// header names the selection by click that an edit click on a selectable element makes.
#pragma once

#include "object/object_forward.h"
