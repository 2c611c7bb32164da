#include "elements/display_classes.h"

#include "elements/loader.h"
#include "object/property_flags.h"
#include "object/type_registry.h"

namespace {

// The capabilities common to all the records here; only the Sprite and MovieClip records add
// kCapSprite.
constexpr uint64_t kElementCaps = kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage;

const CUnitClass kDisplayObjectClass = {kTypeDisplayObject, "DisplayObject", nullptr, nullptr, nullptr, "Sprite",
                                        0, 1, kElementCaps, kDefaultDisplayColor, nullptr, nullptr};
const CUnitClass kInteractiveObjectClass = {kTypeInteractiveObject, "InteractiveObject", nullptr, nullptr, nullptr,
                                            "Sprite", 0, 1, kElementCaps, kDefaultDisplayColor, nullptr, nullptr};
const CUnitClass kDisplayObjectContainerClass = {kTypeDisplayObjectContainer, "DisplayObjectContainer", nullptr,
                                                 nullptr, nullptr, "Sprite", 0, 1, kElementCaps,
                                                 kDefaultDisplayColor, nullptr, nullptr};
// Carries the container's type id, in line with CSprite::Chain(), which goes on reporting 253. The
// name and kCapSprite are what set this record apart from the DisplayObjectContainer one.
const CUnitClass kSpriteClass = {kTypeDisplayObjectContainer, "Sprite", "Sprite", "image", nullptr, "Sprite", 0, 1,
                                 kElementCaps | kCapSprite, kDefaultDisplayColor, nullptr, nullptr};
const CUnitClass kMovieClipClass = {kTypeMovieClip, "MovieClip", "Sprite", "image", nullptr, "Sprite", 0, 1,
                                    kElementCaps | kCapSprite, kDefaultDisplayColor, nullptr, nullptr};

// A new element of class T made from a source: constructed with the clone flags, then the source's
// properties, items and element fields copied.
template <class T>
CUnit* CloneElement(CImage* source, uint32_t flags) {
    // T is fixed by the Clone override that calls this, so a subclass without its own Clone would
    // be copied as its base class. For CSprite and CMovieClip, non-zero flags also create the
    // default scripts here, before anything is copied.
    T* copy = new T(flags);
    source->CopyPropertiesTo(copy, flags);
    source->CopyItemsTo(copy, flags);
    source->CopyOnClone(copy, flags);
    return copy;
}

// A fresh sprite of class T for the loader, its default scripts left for the end of the load.
template <class T>
CUnit* FreshSpriteForLoad(CImage* source) {
    // T needs the constructor with scriptsLater, which CSprite and CMovieClip have. Passing true
    // makes it defer the default scripts instead of creating them.
    T* copy = new T(kCloneFresh, true);
    // A fresh copy takes no property and no item: of CopyPropertiesTo and CopyItemsTo only the link
    // to the constructor object is left.
    source->LinkCopyToConstructor(copy);
    source->CopyOnClone(copy, kCloneFresh);
    return copy;
}

}  // namespace

const CObjectDescriptor* CDisplayObject::Chain() {
    // Built once, on the first call, and shared by later objects. Reaching the base through its
    // function ensures that the base chain exists first, whatever the order of static
    // initialisation.
    static const CObjectDescriptor* const chain =
        CImage::ImageChain()->WithType(kTypeDisplayObject)->WithClassName("DisplayObject");
    return chain;
}
// Supplies this class's own chain. Derived classes must use the protected constructor with theirs,
// or their objects would be described as a plain DisplayObject.
CDisplayObject::CDisplayObject(uint32_t flags) : CDisplayObject(flags, Chain()) {}
CDisplayObject::CDisplayObject(uint32_t flags, const CObjectDescriptor* chain) : CImage(flags, chain) {}
const CUnitClass& CDisplayObject::Class() const { return kDisplayObjectClass; }
CUnit* CDisplayObject::Clone(uint32_t flags) { return CloneElement<CDisplayObject>(this, flags); }

const CObjectDescriptor* CInteractiveObject::Chain() {
    static const CObjectDescriptor* const chain =
        CDisplayObject::Chain()->WithType(kTypeInteractiveObject)->WithClassName("InteractiveObject");
    return chain;
}
CInteractiveObject::CInteractiveObject(uint32_t flags) : CInteractiveObject(flags, Chain()) {}
CInteractiveObject::CInteractiveObject(uint32_t flags, const CObjectDescriptor* chain)
    : CDisplayObject(flags, chain) {}
const CUnitClass& CInteractiveObject::Class() const { return kInteractiveObjectClass; }
CUnit* CInteractiveObject::Clone(uint32_t flags) { return CloneElement<CInteractiveObject>(this, flags); }

const CObjectDescriptor* CDisplayObjectContainer::Chain() {
    // With this step the chain holds 224, 251, 252 and 253, which is why adding 224 again for the
    // sprite brings in no new type.
    static const CObjectDescriptor* const chain = CInteractiveObject::Chain()
                                                      ->WithType(kTypeDisplayObjectContainer)
                                                      ->WithClassName("DisplayObjectContainer");
    return chain;
}
CDisplayObjectContainer::CDisplayObjectContainer(uint32_t flags) : CDisplayObjectContainer(flags, Chain()) {}
CDisplayObjectContainer::CDisplayObjectContainer(uint32_t flags, const CObjectDescriptor* chain)
    : CInteractiveObject(flags, chain) {}
const CUnitClass& CDisplayObjectContainer::Class() const { return kDisplayObjectContainerClass; }
CUnit* CDisplayObjectContainer::Clone(uint32_t flags) { return CloneElement<CDisplayObjectContainer>(this, flags); }

const CObjectDescriptor* CSprite::Chain() {
    // 224 is in the chain already: the sprite keeps reporting 253.
    static const CObjectDescriptor* const chain =
        CDisplayObjectContainer::Chain()->WithType(kTypeImage)->WithClassName("Sprite");
    return chain;
}
CSprite::CSprite(uint32_t flags, bool scriptsLater) : CSprite(flags, scriptsLater, Chain()) {}
// The load mark has to be in the flags before the base constructors run, because CImage receives
// them there. With flags of 0 no mark is added, even when scriptsLater is true.
CSprite::CSprite(uint32_t flags, bool scriptsLater, const CObjectDescriptor* chain)
    : CDisplayObjectContainer(flags != 0 && scriptsLater ? flags | kElementFreshForLoad : flags, chain) {
    // Zero flags neither create nor defer scripts, which is the case for the factory objects
    // registered below. Otherwise exactly one of the two calls is made.
    if (flags != 0) {
        if (scriptsLater)
            DeferDefaultScripts();
        else
            CreateDefaultScripts();
    }
}
const CUnitClass& CSprite::Class() const { return kSpriteClass; }
CUnit* CSprite::Clone(uint32_t flags) { return CloneElement<CSprite>(this, flags); }
CUnit* CSprite::CloneForLoad() { return FreshSpriteForLoad<CSprite>(this); }

const CObjectDescriptor* CMovieClip::Chain() {
    static const CObjectDescriptor* const chain =
        CSprite::Chain()->WithType(kTypeMovieClip)->WithClassName("MovieClip");
    return chain;
}
// The CSprite constructor has already created or deferred its scripts when this body runs. With
// scriptsLater the body adds nothing, so the deferral made there stands.
CMovieClip::CMovieClip(uint32_t flags, bool scriptsLater) : CSprite(flags, scriptsLater, Chain()) {
    // Makes nothing that the sprite part made already.
    if (flags != 0 && !scriptsLater)
        CreateDefaultScripts();
}
const CUnitClass& CMovieClip::Class() const { return kMovieClipClass; }
CUnit* CMovieClip::Clone(uint32_t flags) { return CloneElement<CMovieClip>(this, flags); }
CUnit* CMovieClip::CloneForLoad() { return FreshSpriteForLoad<CMovieClip>(this); }

// CImage is built with its own chain first, and the row's types are added once the object exists.
// The row must be one that StandInClassOfRow knows, since Class() looks it up on each call.
CElementStandIn::CElementStandIn(int32_t row, uint32_t flags) : CImage(flags), row_(row) {
    AddStandInChain(this, row);
}
const CUnitClass& CElementStandIn::Class() const { return StandInClassOfRow(row_); }
// CloneElement cannot serve here, because this constructor needs the row as well as the flags. The
// three copy steps are the same and in the same order, so a change to one belongs in the other.
CUnit* CElementStandIn::Clone(uint32_t flags) {
    CElementStandIn* copy = new CElementStandIn(row_, flags);
    CopyPropertiesTo(copy, flags);
    CopyItemsTo(copy, flags);
    CopyOnClone(copy, flags);
    return copy;
}

// The factories from DisplayObject to MovieClip pass 0, which for the last two means an object
// without default scripts. Image and Loader are made with 1 instead.
void RegisterElementClasses() {
    RegisterClassFactory("EventDispatcher", []() -> CUnit* { return new CEventDispatcher(0); });
    RegisterClassFactory("Image", []() -> CUnit* { return new CImage(1); });
    RegisterClassFactory("Loader", []() -> CUnit* { return new CLoader(1, false); });
    RegisterClassFactory("DisplayObject", []() -> CUnit* { return new CDisplayObject(0); });
    RegisterClassFactory("InteractiveObject", []() -> CUnit* { return new CInteractiveObject(0); });
    RegisterClassFactory("DisplayObjectContainer", []() -> CUnit* { return new CDisplayObjectContainer(0); });
    RegisterClassFactory("Sprite", []() -> CUnit* { return new CSprite(0); });
    RegisterClassFactory("MovieClip", []() -> CUnit* { return new CMovieClip(0); });
    SetElementStandInMaker([](int32_t row, uint32_t flags) -> CUnit* { return new CElementStandIn(row, flags); });
}
