// Script methods of the application object that answer questions about the installation, and calling
// a method handler outside a dispatch.
#pragma once

#include "object/method_table.h"

// Registers isInternationalVersion on the application class's prototype; the application class calls
// this from its method registration.
void RegisterSystemMethods(CUnit* applicationPrototype);

// Calls a method handler: on the object with the call's arguments when an object is given, else as a
// plain function without arguments when there is a handler; null when there is none.
CUnit* InvokeMethodHandler(CUnit* object, MethodHandler handler, CMethodCall* call);
