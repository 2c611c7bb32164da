// libFuzzer target: any bytes loaded as a document, then the element tree it holds walked as the
// canvas walks it: owner links, every matrix, window bounds and the point mappings of each element,
// and one topmost hit test at a point taken from the input.
#include <cstring>
#include <vector>

#include "core/archive.h"
#include "elements/image.h"
#include "fuzz_common.h"
#include "object/deferred_release.h"
#include "object/document_types.h"
#include "object/object.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "values/value_units.h"

namespace {

// Every element below the root, breadth first, at most limit of them.
void CollectElements(CImage* root, std::vector<CImage*>& out, size_t limit) {
    out.push_back(root);
    for (size_t at = 0; at < out.size() && out.size() < limit; ++at) {
        CImage* e = out[at];
        for (int32_t i = 0; i < e->Count() && out.size() < limit; ++i)
            if (CImage* child = AsImage(e->ItemAt(i)))
                out.push_back(child);
    }
}

void WalkElements(CImage* root, double px, double py) {
    root->SetOwners(nullptr, nullptr, nullptr, nullptr);
    std::vector<CImage*> all;
    CollectElements(root, all, 2000);
    for (CImage* e : all) {
        e->UpdateMatrix();
        // Flag 4: the element's own content only (the children are visited on their own).
        CRect bounds = e->GetWindowBounds(4 | 2);
        (void)bounds;
        double gx, gy, lx, ly;
        e->LocalToGlobal(gx, gy, px, py, true);
        e->GlobalToLocal(lx, ly, gx, gy, true);
        int32_t ix, iy;
        e->GlobalToLocalInt(ix, iy, static_cast<int32_t>(px), static_cast<int32_t>(py), false);
        e->GetAccumulatedAlpha();
        e->GetGlobalX();
        e->GetParentLocalY();
    }
    root->GetWindowBounds(1);
    root->FindElementAt(px, py);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Start(fuzz::kScratchFolders | fuzz::kAllLayers | fuzz::kFileTypes | fuzz::kScripts);
    // The hit-test point: two bytes near the end of the input, which the loader does not read (the
    // trailer is the last 44 bytes).
    double px = 0, py = 0;
    if (size >= 46) {
        px = static_cast<int8_t>(data[size - 46]) * 4.0;
        py = static_cast<int8_t>(data[size - 45]) * 4.0;
    }
    CObject* object = LoadObjectFromMemory(data, fuzz::Size(size), "fuzz.vorp");
    if (object != nullptr) {
        if (CImage* root = AsImage(object))
            WalkElements(root, px, py);
        else if (object->IsArray())
            for (int32_t i = 0; i < static_cast<CArray*>(object)->Count(); ++i)
                if (CImage* e = AsImage(static_cast<CArray*>(object)->ItemAt(i)))
                    WalkElements(e, px, py);
        DestroyUnit(object);
    }
    ReleaseDeferred();
    CloseAllArchives();
    return 0;
}
