/*
 * Creates and destroys objects, keeps their type chain, parent lists and rarely used fields, and
 * shows or hides them together with children or parents. Destruction has two phases: PreDestroy
 * detaches the object from windows, lists and held units, then the destructor frees what is left
 * and runs the first phase itself if nobody did. Changes to parents or class names raise
 * g_nameScopeEpoch, so that kept name lookups are made again. Changes noted while a change scope
 * is open are sorted by whether they lie under its root. Rare fields sit in a side record that
 * EditSide makes on first write.
 */
#include "object/object.h"

#include <cstring>
#include <typeinfo>

#include "core/pool_alloc.h"
#include "core/text_string.h"
#include "object/cycle_collector.h"
#include "object/deferred_release.h"
#include "object/idle_objects.h"
#include "object/object_hooks.h"
#include "object/object_methods.h"
#include "object/property_flags.h"
#include "object/selection.h"
#include "values/runtime/events.h"
#include "values/unit_methods.h"

const CUnitClass kObjectClass = {
    220, "Object", nullptr, nullptr, nullptr, "Object", 0, 0,
    kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, &RegisterObjectMethods,
};

// ---------------------------------------------------------------------------------------------
// Memory

void* AllocateObject(size_t size) {
    int bytes = static_cast<int>(size);
    return PoolAlloc(bytes, false);
}

// Leaves the deferred-release list before the memory goes back, or the list would keep a pointer
// to a freed block. The memory must start with a unit header, as the cast relies on it; null is
// ignored.
void FreeObject(void* memory) {
    if (memory == nullptr) return;
    CancelDeferredRelease(static_cast<CUnit*>(memory));
    PoolFree(memory, 0);
}

void* CObject::operator new(size_t size) { return AllocateObject(size); }

void* CObjectSide::operator new(size_t size) {
    int bytes = static_cast<int>(size);
    return PoolAlloc(bytes, false);
}

void CObjectSide::operator delete(void* p) { PoolFree(p, 0); }

// The destructors have run: the unit header is gone, so the deferred-release list was left by ~CUnit.
void CObject::operator delete(void* p) { PoolFree(p, 0); }

// ---------------------------------------------------------------------------------------------
// Construction and destruction

uint32_t g_nameScopeEpoch = 1;
uint64_t g_objectChangeEpoch = 1;
// Null while no scope is open; CountObjectChange then skips NoteScopedChange.
const CObject* g_changeScopeRoot = nullptr;
uint64_t g_scopeChangesInSubtree = 0;
bool g_changeScopeSpoiled = false;

namespace {

// Whether changed reaches the scope's root up through its holders; an object held twice, or by nobody
// before the root is reached, may be part of another subtree as well.
bool UnderScopeRoot(const CObject* changed) {
    const CObject* at = changed;
    // The limit ends the walk when single holders form a loop. An object 256 or more steps below
    // the root is taken as outside, which spoils the scope rather than miscounting.
    for (int32_t depth = 0; at != nullptr && depth < 256; ++depth) {
        // Tested before the holder count, so the root itself may have several holders or none.
        if (at == g_changeScopeRoot) return true;
        const int32_t referrers = at->ReferrerCount(), containers = at->ContainerCount();
        if (referrers + containers != 1) return false;
        at = referrers == 1 ? at->ReferrerAt(0) : at->ContainerAt(0);
    }
    return false;
}

}  // namespace

void NoteScopedChange(const CObject* changed) {
    // Once a scope is spoiled its count no longer matters, so the walk up is saved.
    if (g_changeScopeSpoiled) return;
    if (UnderScopeRoot(changed))
        ++g_scopeChangesInSubtree;
    else
        g_changeScopeSpoiled = true;
}

void NoteScopedMove(const CObject* changed) {
    if (!g_changeScopeSpoiled && !UnderScopeRoot(changed)) g_changeScopeSpoiled = true;
}

namespace {
// Raised before use, so the first object gets 1 and no object starts with 0.
uint64_t g_objectSerials = 0;
}  // namespace

const CObjectDescriptor* CObject::PlainChain() {
    // Types 1 and 220 and the class name "Object", the same steps for every object.
    static const CObjectDescriptor* const kPlainObject =
        CObjectDescriptor::Root()->WithType(1)->WithType(220)->WithClassName("Object");
    return kPlainObject;
}

CObject::CObject(uint32_t flags) : CObject(flags, PlainChain()) {}

// Only the pointer to the chain is kept, so the descriptor must outlive the object. The flags are
// not used here.
CObject::CObject(uint32_t, const CObjectDescriptor* chain) : serial(++g_objectSerials), descriptor_(chain) {
    unitKind = kUnitKindObject;
    cycleBits = kCycleTraced;
    // One change for the whole chain: nothing can have looked this object's names up before.
    ChangedNameScopes();
}

const CUnitClass& CObject::Class() const { return kObjectClass; }

// Tells whether the property records show everything the object is tied to. Values kept outside
// their units or a finished first phase rule that out; without a side record none of the pointers
// tested below can exist.
bool CObject::IsPlainTraced() const {
    if (keptRows_ != 0 || (unitBits & kUnitBitPreDestroyed)) return false;
    if (side_ == nullptr) return true;
    // Windows, views, interface objects, listeners and class tables reach an object by plain
    // pointers its holders cannot see: such an object is left to them.
    const CObjectSide& side = *side_;
    return side.window == nullptr && side.secondWindow == nullptr && side.viewObject == nullptr &&
           side.interfaceObject == nullptr && side.listenerRegistry == nullptr && side.localClasses.Count() == 0;
}

// A unit held by two counting records is visited twice, so the visits match the references this
// object has taken. Records that take no reference, and the shared default marker, are left out.
void CObject::VisitCountedRecords(void (*visit)(CUnit* held, void* arg), void* arg) const {
    for (int32_t i = 0; i < propertyCount; ++i) {
        const CPropertyRecord& record = properties[i];
        if (!(record.flags & kPropNoReference) && record.value != nullptr && record.value != &g_defaultOnRead)
            visit(record.value, arg);
    }
}

bool CObject::VisitHeldUnits(void (*visit)(CUnit* held, void* arg), void* arg) {
    // The exact type is required because a derived class may hold units in fields this walk does
    // not know. A null visit only asks the question.
    if (typeid(*this) != typeid(CObject) || !IsPlainTraced()) return false;
    if (visit != nullptr) VisitCountedRecords(visit, arg);
    return true;
}

void CObject::PreDestroy() {
    // Set first, so that the destructor does not run this phase a second time.
    unitBits |= kUnitBitPreDestroyed;
    // These virtual calls reach a derived class's own forms only while that class is still whole;
    // when the destructor runs this phase, the base forms answer.
    Deactivate();
    EndRun();
    RemoveIdleObject(this);
    ObjectHooks().LeaveIdleLists(this);
    if (Side().listenerRegistry != nullptr) ForgetEventListeners(this);
    // Any object can be the project a script's statics and globals were kept for; a later object at
    // the same address must not find them.
    ObjectHooks().ForgetScriptVariables(this);
    ForgetUndo();
    ForgetRedo();
    RemoveFromSelection(this, false);
    // A dying selection parent takes the selection with it: nothing may point at it afterwards.
    if (IsSelectionParent(this)) ClearSelection(false);
    if (side_ && side_->secondWindow != nullptr) {
        ObjectHooks().DestroyWindow(side_->secondWindow);
        side_->secondWindow = nullptr;
    }
    if (side_ && side_->interfaceObject != nullptr) {
        CObject* held = side_->interfaceObject;
        // Cleared before the release, so that code run by the release no longer finds the
        // interface object here.
        side_->interfaceObject = nullptr;
        ReleaseReferenceTagged(held, "CObject::~CObject");
    }
    // The properties go last: the steps above still find the object's values.
    ClearProperties();
}

CObject::~CObject() {
    if (cycleBits & kCycleBuffered) ForgetCycleCandidate(this);
    // An object deleted directly, without DestroyUnit, still leaves every list it is on.
    if (!(unitBits & kUnitBitPreDestroyed)) CObject::PreDestroy();
    // An inline table is part of the object's own block and must not go to the pool by itself.
    if (properties != nullptr && !(unitBits & kUnitBitInlineTable)) PoolFree(properties, propertyCapacity);
}

// ---------------------------------------------------------------------------------------------
// Identity

bool CObject::IsA(int32_t id) const { return descriptor_->IsA(id); }

bool CObject::IsClassName(const char* text) const { return descriptor_->IsClassName(text); }

// Switches to another descriptor instead of changing the current one, which other objects may
// share.
void CObject::AddType(int32_t id) { descriptor_ = descriptor_->WithType(id); }

void CObject::AddClassName(const char* text) {
    const CObjectDescriptor* next = descriptor_->WithClassName(text);
    // The same descriptor back means the name was already there; kept name lookups then stay
    // valid.
    if (next == descriptor_) return;
    descriptor_ = next;
    ChangedNameScopes();
}

bool CObject::NameEqualsNoCase(const char* text) const {
    return text != nullptr && CompareNoCase(name.data, text) == 0;
}

const char* CObject::GetScriptBaseClass() const {
    const char* base = Class().scriptBaseClass;
    return base != nullptr ? base : "Object";
}

// ---------------------------------------------------------------------------------------------
// Parents

CObject* CObject::GetParent() {
    // A referrer goes before a container, and the first entry of a list before later ones.
    // GetDepth, GetRoot and the nearest-ancestor walks all follow this choice.
    if (referrers.Count() > 0) return ReferrerAt(0);
    if (containers.Count() > 0) return ContainerAt(0);
    return nullptr;
}

bool CObject::HasParents() const { return referrers.Count() > 0 || containers.Count() > 0; }

// Reads the first record of the first referrer that holds this object. An object held only by
// containers gives 0.
uint32_t CObject::GetHolderPropertyFlags() const {
    if (referrers.Count() == 0) return 0;
    const CObject* holder = ReferrerAt(0);
    for (int32_t i = 0; i < holder->propertyCount; ++i) {
        if (holder->properties[i].value == this) return holder->properties[i].flags;
    }
    return 0;
}

// Takes out at most one entry. The name-scope count rises even when the holder was not listed.
void CObject::RemoveReferrer(CObject* holder) {
    int32_t i = referrers.Find(holder);
    if (i != -1) referrers.RemoveAt(i);
    ChangedNameScopes();
}

void CObject::RemoveContainer(CObject* container) {
    int32_t i = containers.Find(container);
    if (i != -1) containers.RemoveAt(i);
    ChangedNameScopes();
}

void CObject::SetInterfaceObject(CObject* object) {
    // Also keeps a null stored in an object without an interface object from making a side record.
    if (object == GetInterfaceObject()) return;
    AddReference(object);
    CObjectSide& side = EditSide();
    CObject* old = side.interfaceObject;
    side.interfaceObject = object;
    // Released last: the field already holds the new object if the release runs other code.
    if (old != nullptr) ReleaseReference(old);
}

// ---------------------------------------------------------------------------------------------
// The side record

const CObjectSide& CObject::EmptySide() {
    static const CObjectSide* empty = new CObjectSide;  // never changed, never freed
    return *empty;
}

// For writing only; reading through it would give every object a record of its own. Side() reads
// without making one.
CObjectSide& CObject::EditSide() {
    if (!side_) side_.reset(new CObjectSide);
    return *side_;
}

void CObject::ClearCachedPointer() {
    if (side_) side_->cachedPointer = nullptr;
}

void CObject::SetOwnWindow(void* window) {
    if (window != nullptr || side_) EditSide().window = window;
}

void CObject::SetViewObject(CObject* view) {
    if (view != nullptr || side_) EditSide().viewObject = view;
}

// ---------------------------------------------------------------------------------------------
// Show and hide

void CObject::Show(uint32_t flags) {
    // Parents come first, then the object, then the children: 0x18 does all three. Children are
    // visited even when the object was already visible, while 0x20 repeats the redraw for it.
    if (flags & 0x10) ShowParents();
    if (!visible || (flags & 0x20)) {
        SetVisible(true);
        RequestRedraw();
    }
    if (flags & 8) ShowChildren(flags);
}

void CObject::Hide(uint32_t flags) {
    // The lock counts only for calls that carry 0x1000, and it leaves the children alone too.
    if ((flags & 0x1000) && hideLock) return;
    if (visible) {
        RemoveFromSelection(this, true);
        // Asked for while the object is still visible; Show asks only after the switch is on, so
        // both requests find it visible.
        RequestRedraw();
        SetVisible(false);
    }
    if (flags & 8) HideChildren(flags);
}

void CObject::ShowChildren(uint32_t flags) {
    BuildSavedPropertyList(false);
    for (int32_t i = 0; i < savedIndices.Count(); ++i) {
        CUnit* value = VisitedPropertyValue(savedIndices.At(i));
        // The parents flag is taken off, or each child would climb back up through this object:
        // 0x18 becomes 8, which still reaches the grandchildren.
        if (value != nullptr && value->IsObject()) static_cast<CObject*>(value)->Show(flags & ~0x10u);
    }
}

void CObject::HideChildren(uint32_t flags) {
    BuildSavedPropertyList(false);
    for (int32_t i = 0; i < savedIndices.Count(); ++i) {
        CUnit* value = VisitedPropertyValue(savedIndices.At(i));
        // 0x1000 is passed on, so a child with its own hide lock stays visible.
        if (value != nullptr && value->IsObject()) static_cast<CObject*>(value)->Hide(flags & ~0x10u);
    }
}

// Turns on every holder on every way up, without asking for a redraw. A sprite ends its way:
// neither it nor what is above it is changed from there.
void CObject::ShowParents() {
    for (int32_t i = 0; i < referrers.Count(); ++i) {
        CObject* parent = ReferrerAt(i);
        if (parent->IsSprite()) continue;
        parent->SetVisible(true);
        parent->ShowParents();
    }
    for (int32_t i = 0; i < containers.Count(); ++i) {
        CObject* parent = ContainerAt(i);
        if (parent->IsSprite()) continue;
        parent->SetVisible(true);
        parent->ShowParents();
    }
}
