// Registration of the script methods every unit answers (copy, getType, toString, the class tests...),
// of the class-test methods of objects (isSprite, canBeDragged, ...) and of the Number methods
// (toHex, toChar, toUTF8). Each registers its class's rows on the given prototype.
#pragma once

#include "object/object_forward.h"

void RegisterUnitMethods(CUnit* prototype);
void RegisterObjectTestMethods(CUnit* prototype);
void RegisterNumberMethods(CUnit* prototype);
