/*
 * Writes paintings, bitmaps and gradients as SWF definitions and swaps a painting's placements for
 * morph shapes. Registration puts one callback on each type's walk row, and the callback's flags
 * tell it whether this is the shadow pass, in which only paintings write anything. Outside that
 * pass an element's own definitions come before its display list or list entry.
 */
#include "swf/element_rows.h"

#include "elements/image.h"
#include "object/type_ids.h"
#include "raster/image/bitmap.h"
#include "swf/export_walk.h"
#include "swf/swf_bitmap_component.h"
#include "swf/swf_bitmap_export.h"
#include "swf/swf_export.h"
#include "swf/swf_gradient.h"
#include "swf/swf_paint_export.h"
#include "timeline/frame_records.h"
#include "vector/gradient.h"
#include "vector/paint/paint.h"

namespace {

// The element's own shapes (its shadow in the shadow pass), then its children and, for a sprite,
// the sprite that wraps them.
void ExportPaintDefinitions(CSwfExport& ex, CObject* unit, CSwfPlacementList* list, uint32_t flags) {
    // A class that only shares the painting's type id (a stand-in) has no shapes of its own.
    if (auto* paint = dynamic_cast<CPaint*>(unit)) ExportPaintSwf(ex, paint, flags & kSwfWalkShadows);
    if (flags & kSwfWalkShadows) return;
    ExportSwfDisplayList(ex, unit, list, 0);
}

void ExportBitmapDefinitions(CSwfExport& ex, CObject* unit, CSwfPlacementList* list, uint32_t flags) {
    if (flags & kSwfWalkShadows) return;
    if (CBitmap* bitmap = AsBitmap(unit)) {
        // The external route needs both the setting and a successful load; a bitmap that fails to
        // load goes through the ordinary export instead.
        if (bitmap->IsExportExternal() && bitmap->EnsureLoaded(false))
            ExportExternalBitmapSwf(ex, bitmap);
        else
            ExportBitmapElementSwf(ex, bitmap, nullptr, 0);
    }
    ExportSwfDisplayList(ex, unit, list, 0);
}

void ExportGradientDefinitions(CSwfExport& ex, CObject* unit, CSwfPlacementList* list, uint32_t flags) {
    if (flags & kSwfWalkShadows) return;
    if (auto* gradient = dynamic_cast<CGradient*>(unit)) ExportGradientElementSwf(ex, gradient, nullptr, 0);
    // The unit joins the list even when the cast above fails; a null list is allowed.
    if (list != nullptr) list->push_back(unit);
}

}  // namespace

void RegisterSwfElementRows() {
    CSwfWalkRow paint{};
    paint.exportDefinitions = ExportPaintDefinitions;
    RegisterSwfWalkRow(kTypePaint, paint);
    CSwfWalkRow bitmap{};
    bitmap.exportDefinitions = ExportBitmapDefinitions;
    RegisterSwfWalkRow(kTypeBitmap, bitmap);
    CSwfWalkRow gradient{};
    gradient.exportDefinitions = ExportGradientDefinitions;
    RegisterSwfWalkRow(kTypeGradient, gradient);
}

void ExportSwfMorphDefinitions(CSwfExport& ex, CImage* element, CPlaceUnit* record, CSwfRecordList& records) {
    auto* paint = dynamic_cast<CPaint*>(element);
    if (!record->morphSet || record->morphA == nullptr || record->morphB == nullptr || paint == nullptr) return;
    CSwfElementState& st = ex.State(element);
    // A repeated record with the same pair of states keeps the existing morph shapes and their
    // depths.
    if (st.morphStart == record->morphA && st.morphEnd == record->morphB) return;
    // The old placements have to be taken off the stage before ClearSwfPlacements drops them from
    // the state.
    if (st.placed) WriteSwfRemoveRecords(ex, element, records, 0);
    st.placed = 0;
    ClearSwfPlacements(ex, element);
    ExportPaintSwfMorphShape(ex, paint, record->morphA, record->morphB, 0);
    // Depth -1 marks a placement that has no depth yet; those without a character are skipped, and
    // depths already set stay.
    for (CSwfPlacement& p : ex.State(element).placements)
        if (p.characterId != -1 && p.depth == -1) p.depth = ex.NextSwfDepth();
    CSwfElementState& now = ex.State(element);
    now.morphStart = record->morphA;
    now.morphEnd = record->morphB;
}
