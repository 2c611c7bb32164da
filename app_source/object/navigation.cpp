// Upward walks over the back-links of an object: the objects that hold it in a back-linked property
// (referrers) and the containers that hold it as an item with the parent flag.

#include <cstring>
#include <unordered_set>
#include <vector>

#include "object/array.h"
#include "object/navigation.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/unit_messages.h"
#include "values/value_units.h"

namespace {
// Stays null until SetShownInWindowTest is called; until then GetParentWithWindow finds nothing.
ShownInWindowTest g_isShownInWindow = nullptr;
}

void SetShownInWindowTest(ShownInWindowTest test) { g_isShownInWindow = test; }

// Counts the steps along GetParent, which takes one holder per step, so an object held in several
// places gets the depth of its first way up. A root has depth 0, an item of an array held by a
// root has depth 2.
int32_t CObject::GetDepth() {
    int32_t depth = 0;
    for (CObject* p = GetParent(); p != nullptr; p = p->GetParent())
        ++depth;
    return depth;
}

CObject* CObject::GetRoot() {
    CObject* object = this;
    for (CObject* p = GetParent(); p != nullptr; p = p->GetParent())
        object = p;
    return object;
}

// NoteHeldBy calls this when the object takes its first held object. One level up is enough, since
// HeldAHolder speaks of direct children only: with A holding B, B taking C marks B as a holder and
// A as holding one.
void CObject::MarkHolder() {
    referrers.Mark();
    // What holds this object now holds a holder.
    for (int32_t i = 0; i < ReferrerCount(); ++i)
        ReferrerAt(i)->containers.Mark();
    for (int32_t i = 0; i < ContainerCount(); ++i)
        ContainerAt(i)->containers.Mark();
}

// Looks through every referrer and container, not just the first parent. The object itself counts
// only if a loop leads back to it, so RefusesHolding compares it separately.
bool CObject::HasAncestor(CObject* target) {
    if (target == nullptr)
        return false;
    // An object that only ever held objects which hold nothing is the direct parent of what it is an
    // ancestor of: one look at this object's own parents answers (a new element added to a deep nest
    // costs the same at any depth).
    if (!target->HeldAHolder()) {
        for (int32_t i = 0; i < ReferrerCount(); ++i)
            if (ReferrerAt(i) == target)
                return true;
        for (int32_t i = 0; i < ContainerCount(); ++i)
            if (ContainerAt(i) == target)
                return true;
        return false;
    }
    // Otherwise every ancestor once: parents shared along several ways (diamonds) and cycles are not
    // walked again.
    std::vector<CObject*> pending;
    std::unordered_set<CObject*> seen;
    auto visit = [&](CObject* parent) {
        if (parent == target)
            return true;
        if (seen.insert(parent).second)
            pending.push_back(parent);
        return false;
    };
    // This object is not in seen, so a loop back to it looks at its parents once more and then
    // ends.
    CObject* next = this;
    for (;;) {
        for (int32_t i = 0; i < next->ReferrerCount(); ++i)
            if (visit(next->ReferrerAt(i)))
                return true;
        for (int32_t i = 0; i < next->ContainerCount(); ++i)
            if (visit(next->ContainerAt(i)))
                return true;
        if (pending.empty())
            return false;
        next = pending.back();
        pending.pop_back();
    }
}

CArray* CObject::GetContainer() { return ContainerCount() > 0 ? static_cast<CArray*>(ContainerAt(0)) : nullptr; }

// Never tests the object itself, and follows GetParent, so a match reached only through a second
// holder is not found. No visited set ends the walk: the chain of first parents must not run in a
// loop.
template <typename Test>
static CObject* NearestAncestor(CObject* object, Test test) {
    for (CObject* p = object->GetParent(); p != nullptr; p = p->GetParent())
        if (test(p))
            return p;
    return nullptr;
}

CObject* CObject::GetParentOfType(int32_t typeId) {
    return NearestAncestor(this, [typeId](CObject* p) { return p->IsA(typeId); });
}

CObject* CObject::GetParentOfClass(const char* name) {
    return NearestAncestor(this, [name](CObject* p) { return p->IsClassName(name); });
}

CObject* CObject::GetSelfOrParentOfClass(const char* name) {
    return IsClassName(name) ? this : GetParentOfClass(name);
}

CObject* CObject::GetParentBitmap() {
    return NearestAncestor(this, [](CObject* p) { return p->IsBitmap(); });
}

CObject* CObject::GetSurfaceObject() { return HasSurface() ? this : GetParentSurfaceObject(); }

CObject* CObject::GetParentSurfaceObject() {
    return NearestAncestor(this, [](CObject* p) { return p->HasSurface(); });
}

CObject* CObject::GetMoveableObject() { return IsImage() ? this : GetParentMoveable(); }

CObject* CObject::GetParentMoveable() {
    return NearestAncestor(this, [](CObject* p) { return p->IsImage(); });
}

CObject* CObject::GetSpriteObject() { return IsImage() && IsSprite() ? this : GetParentSprite(); }

CObject* CObject::GetParentSprite() {
    return NearestAncestor(this, [](CObject* p) { return p->IsImage() && p->IsSprite(); });
}

CObject* CObject::GetMovie() { return IsProject() ? this : GetParentMovie(); }

CObject* CObject::GetParentMovie() {
    return NearestAncestor(this, [](CObject* p) { return p->IsProject(); });
}

// Each enclosing movie asks the one above it, so the outermost project wins: for an object in M2
// inside M1 the calls go to M2, then to M1, which returns itself. ctx serves only an object that
// neither is a project nor lies in one.
CObject* CObject::GetProject(CScriptContext* ctx) {
    CObject* movie = GetParentMovie();
    if (movie != nullptr)
        return movie->GetProject(nullptr);
    if (IsProject())
        return this;
    if (ctx != nullptr)
        return reinterpret_cast<CObject*>(ctx->project);  // a project is an object (single inheritance)
    return nullptr;
}

// Gives the nearest enclosing movie that is exported externally, else the outermost one: with M2
// inside M1 and neither external, M1 finds no movie above it and GetMovie returns M1 itself.
CObject* CObject::GetExportMovie() {
    CObject* movie = GetParentMovie();
    if (movie == nullptr)
        return GetMovie();
    if (movie->IsExportExternal())
        return movie;
    return movie->GetExportMovie();
}

CObject* CObject::GetParentWithWindow() {
    return NearestAncestor(this, [](CObject* p) { return g_isShownInWindow != nullptr && g_isShownInWindow(p); });
}

// Asks about the holders of this object, not about what it holds. Without climb only the direct
// holders are tested.
bool CObject::IsParentOfTypeName(const char* name, bool climb) {
    for (int32_t i = 0; i < ReferrerCount(); ++i) {
        CObject* r = ReferrerAt(i);
        if (r->IsType(name) || (climb && r->IsParentOfTypeName(name, climb)))
            return true;
    }
    for (int32_t i = 0; i < ContainerCount(); ++i) {
        CObject* c = ContainerAt(i);
        if (c->IsType(name) || (climb && c->IsParentOfTypeName(name, climb)))
            return true;
    }
    return false;
}

// True means the caller must not store the unit. With A holding B, B refuses A as its ancestor,
// and A refuses itself. Null and units that are no objects cannot close a loop.
bool CObject::RefusesHolding(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject())
        return false;
    CObject* object = static_cast<CObject*>(unit);
    if (object != this && !HasAncestor(object))
        return false;
    ReportUnitError(nullptr, "Parent '%s' cannot be added to child '%s'", object->GetName(), GetName());
    return true;
}

void CObject::SetInterfaceObject(CObject* object, uint32_t flags) {
    // A second interface object replaces the first, whose reference is given back.
    SetInterfaceObject(object);
    // Written even when the object is the same as before and the call above returned early.
    EditSide().interfaceFlags = flags;
    SetPropertyUnit("object", object != nullptr ? static_cast<CUnit*>(object) : GetNullUnit(), 0x40, nullptr);
}

// The request climbs every way up, and only an object without holders sets the mark: a change to
// an item of a document's array marks the document, not the item. An HTML holder is not told but
// still counts as a holder, so an object held by nothing else marks nobody.
void CObject::SetModified(CObject* source) {
    if (runMode)
        return;
    for (int32_t i = 0; i < ReferrerCount(); ++i) {
        CObject* r = ReferrerAt(i);
        if (!r->IsHTML())
            r->SetModified(source);
    }
    for (int32_t i = 0; i < ContainerCount(); ++i) {
        CObject* c = ContainerAt(i);
        if (!c->IsHTML())
            c->SetModified(source);
    }
    if (ReferrerCount() == 0 && ContainerCount() == 0)
        modified = 1;
}

void CObject::Rebuild(bool flag) {
    if (runMode || !flag)
        return;
    for (int32_t i = 0; i < ReferrerCount(); ++i)
        ReferrerAt(i)->Rebuild(flag);
    for (int32_t i = 0; i < ContainerCount(); ++i)
        ContainerAt(i)->Rebuild(flag);
}

void* CObject::GetWindow() {
    const CObjectSide& side = Side();
    if (side.window != nullptr)
        return side.window;
    if (side.viewObject != nullptr)
        return side.viewObject->GetWindow();
    // Only containers are asked, in list order; a referrer's window is not looked for.
    for (int32_t i = 0; i < ContainerCount(); ++i)
        if (void* w = ContainerAt(i)->GetWindow())
            return w;
    return nullptr;
}
