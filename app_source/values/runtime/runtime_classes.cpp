/*
 * Enters the runtime classes in the type registry under their script names. The Math constants and
 * the capability table are filled first, then each class gets a factory that returns its
 * prototype, and the event-dispatcher methods are installed last. Some factories hand out one
 * shared unit, the others build a new object on each call.
 */
#include "values/runtime/runtime_classes.h"

#include <utility>

#include "object/type_registry.h"
#include "values/runtime/byte_array.h"
#include "values/runtime/date.h"
#include "values/runtime/events.h"
#include "values/runtime/load_vars.h"
#include "values/runtime/loaders.h"
#include "values/runtime/math.h"
#include "values/runtime/shared_object.h"
#include "values/runtime/stage.h"
#include "values/runtime/timer.h"
#include "values/runtime/url_loader.h"

namespace {

// The prototype of each event class: its kind, with no properties of its own.
template <int32_t Kind>
CUnit* MakeEventPrototype() {
    return new CEvent(Kind, false);
}

// The fold over the comma operator expands to one registration per kind, in rising order. A
// factory takes no arguments, so each kind needs its own instance of MakeEventPrototype.
template <int32_t... Kinds>
void RegisterEventClasses(std::integer_sequence<int32_t, Kinds...>) {
    (RegisterClassFactory(EventClassName(Kinds), &MakeEventPrototype<Kinds>), ...);
}

}  // namespace

void RegisterRuntimeClasses() {
    InitMathConstants();
    CreateCapabilities();
    // This factory and the next two return the address of a static unit, so its caller must never
    // delete the result.
    RegisterClassFactory("Capabilities", [] () -> CUnit* { return GetCapabilitiesUnit(); });
    RegisterClassFactory("ExternalInterface", [] () -> CUnit* { return GetExternalInterfaceUnit(); });
    RegisterClassFactory("Mouse", [] () -> CUnit* { return GetMouseUnit(); });
    RegisterClassFactory("Date", [] () -> CUnit* { return NewDateUnit(); });
    RegisterClassFactory("Timer", [] () -> CUnit* { return new CTimer(1); });
    RegisterClassFactory("ByteArray", [] () -> CUnit* { return new CByteArray(1); });
    RegisterClassFactory("SharedObject", [] () -> CUnit* { return new CSharedObject(1); });
    RegisterClassFactory("LoadVars", [] () -> CUnit* { return new CLoadVars(1); });
    RegisterClassFactory("LocalConnection", [] () -> CUnit* { return new CLocalConnection(1); });
    RegisterClassFactory("FileReference", [] () -> CUnit* { return new CFileReference(1); });
    RegisterClassFactory("URLRequest", [] () -> CUnit* { return new CURLRequest(1); });
    RegisterClassFactory("URLVariables", [] () -> CUnit* { return new CURLVariables(1); });
    RegisterClassFactory("URLLoader", [] () -> CUnit* { return new CURLLoader(1); });
    // The sequence runs from 0 to kEventKindCount - 1, so event kinds must be numbered from 0
    // without gaps; a count of 3 would register 0, 1 and 2.
    RegisterEventClasses(std::make_integer_sequence<int32_t, kEventKindCount>());
    // With false the constructor sets the type and class name but declares no instance properties.
    RegisterClassFactory("Stage", [] () -> CUnit* { return new CStage(0, false); });
    RegisterClassFactory("MovieClipLoader", [] () -> CUnit* { return new CMovieClipLoader(0, false); });
    InstallEventDispatcherMethods();
}
