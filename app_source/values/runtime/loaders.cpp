/*
 * Lets scripts create and call a MovieClipLoader while no clip is loaded: loadClip and unloadClip
 * change nothing, and getProgress reports a finished load at once. The methods only store the
 * listener, in the object's "listener" property.
 */
#include "values/runtime/loaders.h"

#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/type_ids.h"
#include "values/value_units.h"

namespace {

constexpr int32_t kEveryMode = -1;

void RegisterMovieClipLoaderMethods(CUnit* prototype);

const CUnitClass kMovieClipLoaderClass = {
    kTypeMovieClipLoader, "MovieClipLoader", nullptr, nullptr, nullptr, "Object", 0, -1,
    kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, &RegisterMovieClipLoaderMethods,
};

CUnit* Nothing(CUnit*, CMethodCall&) { return nullptr; }

CObject* Self(CUnit* self) { return static_cast<CObject*>(self); }

CUnit* MovieClipLoader_addListener(CUnit* self, CMethodCall& call) {
    // There is one slot, so a second listener replaces the first; an argument that is no object
    // leaves it unchanged.
    if (CUnit* listener = call.ArgObject(0)) Self(self)->SetPropertyUnit("listener", listener, 0, call.ctx);
    return nullptr;
}

CUnit* MovieClipLoader_removeListener(CUnit* self, CMethodCall& call) {
    // Whichever object is given, the listener goes.
    if (call.ArgObject(0) != nullptr) Self(self)->SetPropertyUnit("listener", GetNullUnit(), 0, call.ctx);
    return nullptr;
}

CUnit* MovieClipLoader_getProgress(CUnit*, CMethodCall& call) {
    CUnit* target = call.ArgObject(0);
    if (target == nullptr) return nullptr;
    // The figures go on the object passed in, not on the loader: 100 of 100, which reads as
    // complete.
    Self(target)->DeclareNumber("bytesLoaded", 100, kPropTyped);
    Self(target)->DeclareNumber("bytesTotal", 100, kPropTyped);
    return nullptr;
}

CUnit* MovieClipLoader_loadClip(CUnit*, CMethodCall& call) {
    // The first argument is read as text and dropped; the second is not looked at.
    call.ArgText(0);
    return nullptr;
}

void RegisterMovieClipLoaderMethods(CUnit* prototype) {
    static const MethodRow rows[] = {
        {"addListener", &MovieClipLoader_addListener, 1, 1, "", kEveryMode},
        {"removeListener", &MovieClipLoader_removeListener, 1, 1, "", kEveryMode},
        {"getProgress", &MovieClipLoader_getProgress, 1, 1, "", kEveryMode},
        {"loadClip", &MovieClipLoader_loadClip, 2, 2, "", kEveryMode},
        {"unloadClip", &Nothing, 1, 1, "", kEveryMode},
    };
    RegisterMethodTable(prototype, rows);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MovieClipLoader

CMovieClipLoader::CMovieClipLoader(uint32_t flags, bool instance) : CObject(flags) {
    AddType(kTypeMovieClipLoader);
    AddClassName("MovieClipLoader");
    // A prototype gets the type and the class name but no properties of its own.
    if (!instance) return;
    DeclareBoolean("checkPolicyFile", false, kPropTyped);
    SetPropertyUnit("listener", GetNullUnit(), 0, nullptr);
}

const CUnitClass& CMovieClipLoader::Class() const { return kMovieClipLoaderClass; }

CUnit* CMovieClipLoader::Clone(uint32_t flags) {
    // Passes true, so the copy has the instance properties even when its source is a prototype.
    CMovieClipLoader* copy = new CMovieClipLoader(flags, true);
    CopyPropertiesTo(copy, flags);
    return copy;
}

// Arguments to the constructor are ignored; the declared defaults stand.
void CMovieClipLoader::ConstructWithArgs(CMethodCall&, CScriptContext*) {}
