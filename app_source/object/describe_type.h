// The answer of describeType for any unit (objects answer the same way).
#pragma once

#include "object/object_forward.h"

// A new XML element "type" named after the unit's class, holding an "extendsClass" element of type
// "Object".
CUnit* DescribeType(CUnit* unit);
