// Show and hide passed from a container to its items and children.
#include "object/array.h"

namespace {

// The items a show or hide reaches: the current frame alone while frames are on, else every item.
template <class Visit>
void ForEachShownItem(CArray* array, Visit visit) {
    if (array->GetBooleanProperty("frames_on")) {
        int32_t i = array->currentIndex;
        if (i >= 0 && i < array->Count() && array->ItemAt(i)->IsObject()) visit(static_cast<CObject*>(array->ItemAt(i)));
        return;
    }
    for (int32_t i = 0; i < array->Count(); ++i) {
        if (array->ItemAt(i)->IsObject()) visit(static_cast<CObject*>(array->ItemAt(i)));
    }
}

}  // namespace

void CArray::ShowChildren(uint32_t flags) {
    ForEachShownItem(this, [flags](CObject* item) { item->Show(flags & ~0x10u); });
    CObject::ShowChildren(flags);
}

void CArray::HideChildren(uint32_t flags) {
    ForEachShownItem(this, [flags](CObject* item) { item->Hide(flags & ~0x10u); });
    CObject::HideChildren(flags);
}
