// Seams of the object tree to the window framework and the script engine, filled in by their owners.
#pragma once

#include "object/object_forward.h"

// Whether some open window shows the object (the window registry's test).
using ShownInWindowTest = bool (*)(CObject* object);
void SetShownInWindowTest(ShownInWindowTest test);

// Gives a user-defined function copied with an object's properties its new owner.
using FunctionOwnerSetter = void (*)(CUnit* function, CObject* owner);
void SetFunctionOwnerSetter(FunctionOwnerSetter setter);
