/*
 * Defines the Loader element, an image element with its own class record and type chain and two
 * properties that start as null units. Its close, load, loadBytes and unload methods accept a call
 * and return null without doing anything.
 */
#include "elements/loader.h"

#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "values/runtime/loaders.h"
#include "values/value_units.h"

namespace {

CUnit* Nothing(CUnit*, CMethodCall&) { return nullptr; }

void RegisterLoaderMethods(CUnit* prototype) {
    static const MethodRow rows[] = {
        {"close", &Nothing, 0, 0, "", -1},
        {"load", &Nothing, 1, 2, "", -1},
        {"loadBytes", &Nothing, 1, 2, "", -1},
        {"unload", &Nothing, 0, 0, "", -1},
    };
    RegisterMethodTable(prototype, rows);
}

const CUnitClass kLoaderClass = {
    kTypeLoader, "Loader", nullptr, nullptr, nullptr, "Sprite", 0, 1,
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage, kDefaultDisplayColor, nullptr,
    &RegisterLoaderMethods,
};

}  // namespace

// The chain is built on the first call and shared by all later loaders.
const CObjectDescriptor* CLoader::LoaderChain() {
    static const CObjectDescriptor* const chain = CImage::ImageChain()->WithType(kTypeLoader)->WithClassName("Loader");
    return chain;
}

CLoader::CLoader(uint32_t flags, bool instance) : CImage(flags, LoaderChain()) {
    // Without instance the two properties are not created.
    if (!instance) return;
    SetPropertyUnit("content", GetNullUnit(), kPropSaved | kPropSavedInRun, nullptr);
    SetPropertyUnit("contentLoaderInfo", GetNullUnit(), 0, nullptr);
}

const CUnitClass& CLoader::Class() const { return kLoaderClass; }

CUnit* CLoader::Clone(uint32_t flags) {
    // The copy is made as an instance, so both properties exist before the source's properties are
    // copied, followed by its items.
    CLoader* copy = new CLoader(flags, true);
    CopyPropertiesTo(copy, flags);
    CopyItemsTo(copy, flags);
    CopyOnClone(copy, flags);
    return copy;
}
