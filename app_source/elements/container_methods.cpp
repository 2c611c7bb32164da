// The display-list methods of Flash 9 scripts on an element's children (addChild and its siblings).
// The children are the element's items; their order is the stacking order, the last item on top.
#include <cstdio>

#include "elements/image.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/script_context.h"
#include "values/value_units.h"

namespace {

constexpr int32_t kFlash9 = 0x20 | 0x80;

// The cast is unchecked, so the methods below may only be registered on a prototype whose
// instances derive from CImage.
CImage* Element(CUnit* self) { return static_cast<CImage*>(self); }

// Takes the child out of every container that holds it (this element too unless skipped).
void RemoveFromHolders(CObject* child, CArray* skip, CScriptContext* ctx) {
    // Runs from the last holder to the first, because each removal shortens the list being walked.
    // Counting up would step over the holder that moves into the freed place.
    for (int32_t i = child->ContainerCount() - 1; i >= 0; --i) {
        // One removal can shorten the list by more than one entry. If three holders drop to one
        // after i = 2, then i = 1 is passed over and i = 0 is still handled.
        if (i >= child->ContainerCount())
            continue;
        CObject* holder = child->ContainerAt(i);
        // Holders that are not arrays are left alone, since only CArray offers RemoveUnit.
        if (holder != skip && holder->IsArray())
            static_cast<CArray*>(holder)->RemoveUnit(child, ctx);
    }
}

// This element is not skipped when the holders are cleared, so adding a child it already has moves
// that child to the top: A, B, C becomes B, C, A when A is added.
void AppendChild(CImage* element, CObject* child, CScriptContext* ctx) {
    // The extra reference keeps the child alive between leaving its last holder and joining this
    // element. It may be given back only after AddUnit.
    AddReference(child);
    RemoveFromHolders(child, nullptr, ctx);
    element->AddUnit(child, -1, kItemParent);
    element->SetModified(nullptr);
    ReleaseReference(child);
}

// An index equal to Count() is accepted and puts the child on top. With three children, 0 to 3
// pass, while 4 goes to CheckIndex and the child stays with its present holders.
void InsertChildAt(CImage* element, int32_t index, CObject* child, CScriptContext* ctx) {
    if (index < 0 || index > element->Count()) {
        element->CheckIndex(index, ctx);
        return;
    }
    AddReference(child);
    // This element is skipped here, so the step does not shorten its own list and the index
    // checked above still fits.
    RemoveFromHolders(child, element, ctx);
    element->InsertUnit(index, child, -1);
    element->SetModified(nullptr);
    ReleaseReference(child);
}

// Stricter than the test in InsertChildAt, as it asks for an existing position: with three
// children 3 fails, and with none every index fails.
bool IndexInRange(CImage* element, int32_t index, CScriptContext* ctx) {
    if (index >= 0 && index < element->Count())
        return true;
    char text[96];
    // The longest text is 12 characters, an 11-character number and 16 more, 39 in all, so the
    // buffer is never filled.
    std::snprintf(text, sizeof text, "Child index %d is out of range", index);
    ReportScriptError(text, ctx);
    return false;
}

// A null child gives -1 without a report, whereas a child that is not an item is reported first.
// Callers need only test for a negative result.
int32_t ChildIndex(CImage* element, CUnit* child, CScriptContext* ctx) {
    int32_t i = child != nullptr ? element->IndexOf(child) : -1;
    if (i < 0 && child != nullptr)
        ReportScriptError("Child not found", ctx);
    return i;
}

// Folds a missing argument and a unit that is not an object into one null, so callers have a
// single case to test before the cast result is used.
CObject* SpriteArg(CMethodCall& call, int32_t i) {
    CUnit* unit = call.ArgSprite(i);
    return unit != nullptr && unit->IsObject() ? static_cast<CObject*>(unit) : nullptr;
}

CUnit* Image_addChild(CUnit* self, CMethodCall& call) {
    CObject* child = SpriteArg(call, 0);
    if (child == nullptr)
        return GetNullUnit();
    AppendChild(Element(self), child, call.ctx);
    Element(self)->Update(1);
    return child;
}

CUnit* Image_addChildAt(CUnit* self, CMethodCall& call) {
    CObject* child = SpriteArg(call, 0);
    int32_t index = call.ArgInteger(1);
    if (child == nullptr)
        return GetNullUnit();
    InsertChildAt(Element(self), index, child, call.ctx);
    return child;
}

CUnit* Image_contains(CUnit* self, CMethodCall& call) {
    CObject* child = SpriteArg(call, 0);
    return NewBooleanUnit(child != nullptr && (child == self || Element(self)->IndexOf(child) >= 0));
}

// An item held without a reference is answered as null.
CUnit* ItemAnswer(CImage* element, int32_t i) {
    if (element->ArrayFlag(i) & kItemUncounted)
        return GetNullUnit();
    return element->ItemAt(i);
}

CUnit* Image_getChildAt(CUnit* self, CMethodCall& call) {
    int32_t index = call.ArgInteger(0);
    // A bad index has been reported by now and returns a plain nullptr, unlike the null unit that
    // ItemAnswer gives for an uncounted item.
    if (!IndexInRange(Element(self), index, call.ctx))
        return nullptr;
    return ItemAnswer(Element(self), index);
}

CUnit* Image_getChildByName(CUnit* self, CMethodCall& call) {
    CImage* element = Element(self);
    const char* name = call.ArgText(0);
    // The scan starts at the bottom of the stacking order and stops at the first match, so of two
    // children with the same name the lower one is answered.
    for (int32_t i = 0; i < element->Count(); ++i)
        if (element->ItemAt(i)->NameEqualsNoCase(name))
            return ItemAnswer(element, i);
    return GetNullUnit();
}

CUnit* Image_getChildIndex(CUnit* self, CMethodCall& call) {
    // IndexOf is asked directly rather than through ChildIndex, so looking up something that is
    // not a child reports no error.
    return NewIntegerUnit(Element(self)->IndexOf(call.Arg(0)));
}

CUnit* Image_removeChild(CUnit* self, CMethodCall& call) {
    CObject* child = SpriteArg(call, 0);
    int32_t i = ChildIndex(Element(self), child, call.ctx);
    if (i < 0)
        return nullptr;
    return Element(self)->RemovePos(i, true, call.ctx);
}

CUnit* Image_removeChildAt(CUnit* self, CMethodCall& call) {
    // The index goes to RemovePos without a check here, and a null result is turned into the null
    // unit for the script.
    CUnit* removed = Element(self)->RemovePos(call.ArgInteger(0), true, call.ctx);
    return removed != nullptr ? removed : GetNullUnit();
}

CUnit* Image_setChildIndex(CUnit* self, CMethodCall& call) {
    CImage* element = Element(self);
    CObject* child = SpriteArg(call, 0);
    int32_t index = call.ArgInteger(1);
    int32_t i = ChildIndex(element, child, call.ctx);
    // Both the child and its new position must pass before anything moves, so a failed call leaves
    // the order as it was.
    if (i < 0 || !IndexInRange(element, index, call.ctx))
        return nullptr;
    element->MoveItem(i, index);
    return nullptr;
}

CUnit* Image_swapChildren(CUnit* self, CMethodCall& call) {
    CImage* element = Element(self);
    int32_t a = ChildIndex(element, SpriteArg(call, 0), call.ctx);
    if (a < 0)
        return nullptr;
    // The second child is looked up before any swap, so its absence leaves the first in place.
    int32_t b = ChildIndex(element, SpriteArg(call, 1), call.ctx);
    if (b < 0)
        return nullptr;
    element->SwapAt(a, b);
    return nullptr;
}

CUnit* Image_swapChildrenAt(CUnit* self, CMethodCall& call) {
    CImage* element = Element(self);
    int32_t i = call.ArgInteger(0);
    int32_t j = call.ArgInteger(1);
    // The test stops at the first bad index, so a call with two bad ones reports only the first.
    if (!IndexInRange(element, i, call.ctx) || !IndexInRange(element, j, call.ctx))
        return nullptr;
    element->SwapAt(i, j);
    return nullptr;
}

}  // namespace

void RegisterImageContainerMethods(CUnit* prototype) {
    // The two counts in each row equal the number of arguments its method reads. Change them
    // together with the method.
    static const MethodRow rows[] = {
        {"addChild", &Image_addChild, 1, 1, "", kFlash9},
        {"addChildAt", &Image_addChildAt, 2, 2, "", kFlash9},
        {"contains", &Image_contains, 1, 1, "", kFlash9},
        {"getChildAt", &Image_getChildAt, 1, 1, "", kFlash9},
        {"getChildByName", &Image_getChildByName, 1, 1, "", kFlash9},
        {"getChildIndex", &Image_getChildIndex, 1, 1, "", kFlash9},
        {"removeChild", &Image_removeChild, 1, 1, "", kFlash9},
        {"removeChildAt", &Image_removeChildAt, 1, 1, "", kFlash9},
        {"setChildIndex", &Image_setChildIndex, 2, 2, "", kFlash9},
        {"swapChildren", &Image_swapChildren, 2, 2, "", kFlash9},
        {"swapChildrenAt", &Image_swapChildrenAt, 2, 2, "", kFlash9},
    };
    RegisterMethodTable(prototype, rows);
}
