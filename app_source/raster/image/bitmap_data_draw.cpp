// "draw" of BitmapData: a source element draws itself into the buffer through one Bitmap element that is
// made on the first call and kept, holding the buffer only while the source draws.
#include "raster/image/bitmap_data_draw.h"

#include <cstring>
#include <unordered_set>

#include "object/passes.h"
#include "raster/bitmap_data_methods.h"
#include "raster/image/bitmap.h"
#include "values/matrix_value.h"

namespace {

CBitmap* KeptSurface() {
    static CBitmap* kept = nullptr;
    if (kept == nullptr) {
        kept = new CBitmap(1);
        AddReference(kept);
    }
    return kept;
}

bool SharesPixels(const CBitmapData* a, const CBitmapData* b) {
    return a != nullptr && a->pixels != nullptr &&
           (a == b || (a->pixels < b->pixels + b->byteSize && b->pixels < a->pixels + a->byteSize));
}

// Whether the object or an item below it is a Bitmap whose pixels are the buffer's.
bool TreeReadsBuffer(CObject* object, const CBitmapData* target, std::unordered_set<const CObject*>& seen,
                     int32_t depth) {
    if (depth > 256 || !seen.insert(object).second)
        return false;
    if (CBitmap* bitmap = AsBitmap(object); bitmap != nullptr && SharesPixels(bitmap->GetBitmapData(), target))
        return true;
    if (!object->IsArray())
        return false;
    bool found = false;
    ForEachObjectItem(static_cast<CArray*>(object), [&](CObject* item) {
        found = found || TreeReadsBuffer(item, target, seen, depth + 1);
    });
    return found;
}

bool DrawElementIntoBuffer(CBitmapData* target, CUnit* source, CMatrix* matrix, const CRect* clip) {
    CImage* element = AsImage(source);
    if (element == nullptr || target == nullptr || !target->HasPixels())
        return false;
    // A Bitmap drawn into its own buffer, itself or from anywhere in the source's tree, reads and writes
    // the same rows: the tree draws into a copy, which then replaces the pixels.
    CBitmapData* scratch = nullptr;
    std::unordered_set<const CObject*> seen;
    if (TreeReadsBuffer(element, target, seen, 0)) {
        scratch = target->Clone(0x3A);
        AddReference(scratch);
    }
    CBitmap* surface = KeptSurface();
    CBitmap::SetBitmapData(surface, scratch != nullptr ? scratch : target);
    // The source draws through a copy of the given matrix, then gets its own back.
    CMatrix* given = NewMatrixUnit();
    given->a = matrix->a, given->b = matrix->b, given->c = matrix->c, given->d = matrix->d;
    given->tx = matrix->tx, given->ty = matrix->ty;
    CMatrix* old = element->ReplaceMatrix(given, true);
    bool drawn = element->DrawIntoCanvas(surface, clip, 0, 0, kDrawIntoBitmapData);
    CMatrix* used = element->ReplaceMatrix(old, false);
    ReleaseReference(old);
    ReleaseReference(used);
    // The surface lets the buffer go until the next call.
    CBitmap::SetBitmapData(surface, NewBitmapData());
    if (scratch != nullptr) {
        // The source may have made its canvas afresh meanwhile: only pixels of the same geometry go back.
        if (target->pixels != nullptr && scratch->pixels != nullptr && target->byteSize == scratch->byteSize &&
            target->format == scratch->format)
            std::memcpy(target->pixels, scratch->pixels, static_cast<size_t>(target->byteSize));
        ReleaseReference(scratch);
    }
    return drawn;
}

}  // namespace

void InstallBitmapDataDraw() { SetBitmapDataDrawHook(&DrawElementIntoBuffer); }
