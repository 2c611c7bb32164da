// Copies of objects: what a clone takes over is chosen by the clone flags.

#include "object/array.h"
#include "object/object.h"
#include "object/navigation.h"
#include "values/value_units.h"

CUnit* CObject::Clone(uint32_t flags) {
    CObject* copy = new CObject(flags);
    CopyPropertiesTo(copy, flags);
    return copy;
}

namespace {

FunctionOwnerSetter g_setFunctionOwner = nullptr;

bool IsBrushOrPageElement(CUnit* v) { return v->IsA(258) || v->IsA(332); }

}  // namespace

void SetFunctionOwnerSetter(FunctionOwnerSetter setter) { g_setFunctionOwner = setter; }

void CObject::CopyIdentityTo(CObject* copy) const {
    copy->name = name;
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
    copy->visible = visible;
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
    copy->identityWords[1] = identityWords[1];
    if (IsScriptClass()) {
        copy->className = className;
        copy->classNames.Clear();
        for (int32_t i = 0; i < classNames.Count(); ++i)
            copy->classNames.Add(classNames.GetAt(i));
        if (HasSide() || copy->HasSide()) {
            CStringList& bases = copy->EditSide().baseClassNames;
            bases.Clear();
            Side().baseClassNames.CopyTo(bases);
        }
    }
}

void CObject::CopyPropertiesTo(CObject* copy, uint32_t flags) {
    if (flags & 2)
        CopyIdentityTo(copy);

    if (flags & 8) {
        const uint32_t c = flags | 0x10;
        for (int32_t i = 0; i < PropertyCount(); ++i) {
            uint32_t f = PropertyFlags(i);
            if (f & 0x200)
                continue;
            CUnit* v = PropertyValue(i);
            CUnit* stored = nullptr;
            bool owned = true;  // a new unit made for the copy
            if (flags & 0x40000) {
                if (IsBrushOrPageElement(v))
                    stored = v->Clone(c & ~0x40000u);
                else if (!v->IsObject())
                    stored = v->Clone(c);
            } else {
                if ((flags & 0x200) && v->IsString())
                    continue;
                if ((flags & 0x400) && v->IsObject())
                    continue;
                if (flags & 0x100) {
                    if (f & 0x30)
                        stored = v->Duplicate(c);
                } else if (flags & 0x80) {
                    if (f & 0x10)
                        stored = v->Duplicate(c);
                } else if (flags & 0x800000) {
                    if (f & 0x20000)
                        stored = v->Duplicate(c);
                } else if ((flags & 0x40) && (f & 0x4000000)) {
                    if (flags & 0x2000000) {
                        stored = v->Clone(0x1a);
                    } else {
                        stored = v;
                        owned = false;
                    }
                } else if (flags & 0x400000) {
                    if (f & 0x200000)
                        stored = v->Duplicate(c);
                } else if (v->IsFunction()) {
                    stored = v->Clone(flags);
                    if (g_setFunctionOwner != nullptr)
                        g_setFunctionOwner(stored, copy);
                } else {
                    stored = v->Clone(c);
                }
            }
            if (stored == nullptr)
                continue;
            // Held across the store, so a copy that the property refuses or takes in place goes away.
            if (owned)
                AddReference(stored);
            copy->SetProperty(PropertyName(i), stored, f, nullptr);
            if (owned)
                ReleaseReference(stored);
        }
    }

    if (flags & 0x80000)
        for (int32_t i = 0; i < PropertyCount(); ++i)
            if (PropertyFlags(i) & 0x80000)
                copy->SetProperty(PropertyName(i), PropertyValue(i), 0, nullptr);

    if (flags & 0x800)
        copy->copyFlag = 1;
    if (flags & (0x4000 | 0x8000 | 0x10000))
        copy->prototype = this;
    copy->constructorObject = constructorObject != nullptr ? constructorObject : this;
    copy->modified = 0;
}
