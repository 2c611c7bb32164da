// Copies of objects: what a clone takes over is chosen by the clone flags.

#include "object/array.h"
#include "object/object.h"
#include "object/navigation.h"
#include "object/property_copy.h"
#include "object/property_flags.h"
#include "object/type_ids.h"
#include "values/value_units.h"

// The same flags reach the constructor and CopyPropertiesTo. With neither kCloneIdentity nor
// kCloneProperties set, the copy is still linked to its constructor.
CUnit* CObject::Clone(uint32_t flags) {
    CObject* copy = new CObject(flags);
    CopyPropertiesTo(copy, flags);
    return copy;
}

namespace {

FunctionOwnerSetter g_setFunctionOwner = nullptr;

bool IsBrushOrPageElement(CUnit* v) { return v->IsA(kTypeBrush) || v->IsA(kTypeHTMLElement); }

}  // namespace

void SetFunctionOwnerSetter(FunctionOwnerSetter setter) { g_setFunctionOwner = setter; }

void CObject::CopyIdentityTo(CObject* copy) const {
    copy->name = name;
    // Runs when either object has side data. If just the copy has some, its file names and
    // identity text are still replaced by what Side() gives here, so no old ones stay behind.
    if (HasSide() || copy->HasSide()) {
        const CObjectSide& from = Side();
        CObjectSide& to = copy->EditSide();
        to.fileName = from.fileName;
        to.loadFileName = from.loadFileName;
        to.exportFileName = from.exportFileName;
        to.identityText = from.identityText;
    }
    for (int i = 0; i < 3; ++i)
        copy->stateBytes[i] = stateBytes[i];
    copy->SetVisible(visible);
    copy->runMode = runMode;
    copy->active = active;
    copy->enabled = enabled;
    copy->delayFlag = delayFlag;
    copy->startShowFlag = startShowFlag;
    copy->startPlayFlag = startPlayFlag;
    copy->keepPlaceFlag = keepPlaceFlag;
    copy->selectableFlag = selectableFlag;
    copy->classByte = classByte;
    copy->classInstance = classInstance;
    copy->loadFileFlag = loadFileFlag;
    copy->stateByte4 = stateByte4;
    copy->copyFlag = copyFlag;
    if (IsScriptClass()) {
        copy->descriptor_ = copy->descriptor_->WithClassNamesOf(descriptor_);
        if (HasSide() || copy->HasSide()) {
            CStringList& bases = copy->EditSide().baseClassNames;
            bases.Clear();
            Side().baseClassNames.CopyTo(bases);
        }
    }
}

void CObject::CopyPropertiesTo(CObject* copy, uint32_t flags) {
    if (flags & kCloneIdentity)
        CopyIdentityTo(copy);

    if (flags & kCloneProperties) {
        // Values inside the properties are copied with their items even when the caller did not
        // ask for items.
        const uint32_t c = flags | kCloneItems;
        // A shared default is never changed in place: the copy holds the same one.
        auto copyOf = [&](CUnit* v, bool duplicate, PropertyCopy& out) {
            if (IsSharedDefault(v)) {
                out.unit = v;
                out.made = false;
            } else {
                out.unit = duplicate ? v->Duplicate(c) : v->Clone(c);
            }
        };
        // Picks what the copy gets for one property; out.unit left untouched means nothing was
        // chosen. The first matching mode wins: with kCloneForPaste and kCloneStartState both set,
        // a property flagged just kPropStartState is not taken. Where an existing unit is handed
        // on instead of a new one, made is set to false.
        auto choose = [&](int32_t, CUnit* v, uint32_t f, PropertyCopy& out) {
            if (flags & kCloneAppearance) {
                // Brushes and page elements are cloned with the appearance flag removed, so that
                // this filter does not apply again to their own properties. Other objects are left
                // out, and plain values are cloned.
                if (IsBrushOrPageElement(v))
                    out.unit = v->Clone(c & ~kCloneAppearance);
                else if (!v->IsObject())
                    copyOf(v, false, out);
                return;
            }
            if ((flags & kCloneWithoutTexts) && v->IsString())
                return;
            if ((flags & kCloneWithoutObjects) && v->IsObject())
                return;
            if (flags & kCloneForPaste) {
                if (f & (kPropPasteCopy | kPropPasteCopy2))
                    copyOf(v, true, out);
            } else if (flags & kClonePasteOnly) {
                if (f & kPropPasteCopy)
                    copyOf(v, true, out);
            } else if (flags & kCloneStartState) {
                if (f & kPropStartState)
                    copyOf(v, true, out);
            } else if ((flags & kCloneShareShared) && (f & kPropSharedOnClone)) {
                // Both the clone flag and the property flag are needed here. A property without
                // kPropSharedOnClone goes on to the position and function cases.
                if (flags & kCloneSharedAsClones) {
                    out.unit = v->Clone(kCloneSnapshot);
                } else {
                    out.unit = v;
                    out.made = false;
                }
            } else if (flags & kClonePosition) {
                if (f & kPropPositionCopy)
                    copyOf(v, true, out);
            } else if (v->IsFunction()) {
                // A function is cloned with the caller's own flags, without the added kCloneItems,
                // and is then given the copy as its owner if a setter is registered.
                out.unit = v->Clone(flags);
                if (g_setFunctionOwner != nullptr)
                    g_setFunctionOwner(out.unit, copy);
            } else {
                copyOf(v, false, out);
            }
        };
        CopyEachProperty(this, copy, choose, [](int32_t) {});
    }

    // Hands over the source's value itself, not a clone. It comes after the property pass, so for
    // these names it has the last word.
    if (flags & kCloneSharedWithCopies)
        for (int32_t i = 0; i < PropertyCount(); ++i)
            if (PropertyFlags(i) & kPropSharedWithCopies)
                copy->SetProperty(PropertyName(i), PropertyValue(i), 0, nullptr);

    // Must follow CopyIdentityTo, which would overwrite this mark with the source's copyFlag.
    if (flags & kCloneMarkCopy)
        copy->copyFlag = 1;
    if (flags & kClonePrototype)
        copy->prototype = this;
    LinkCopyToConstructor(copy);
}
