/*
 * Turns an element tree into SWF records through a table of operations kept per class: a
 * dispatcher finds the row of a unit's class and calls the wanted slot, and the functions in those
 * slots recurse through the dispatchers again. The definitions walk comes first and leaves
 * placements, character ids and export depths in each element's state of the export. Placing,
 * showing, hiding and masking then read that state, and its placed flag separates a first
 * placement from a later update. A sprite gathers its children's frames in a record list of its
 * own and is added to the export after them. RegisterSwfWalkRows fills the table, so it has to run
 * before the first walk.
 */
#include "swf/export_walk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/internet.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/class_row_table.h"
#include "object/object.h"
#include "swf/export_names.h"
#include "swf/frame_export.h"
#include "swf/swf_action.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"
#include "script/script_elements.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/timeline_passes.h"

namespace {

// Combines two rows slot by slot. A slot added to the row type needs a line here too, otherwise a
// merge leaves it out and what a class registered for it is lost.
void Merge(CSwfWalkRow& into, const CSwfWalkRow& row) {
    TakeRowSlot(into.exportDefinitions, row.exportDefinitions);
    TakeRowSlot(into.instancePaths, row.instancePaths);
    TakeRowSlot(into.show, row.show);
    TakeRowSlot(into.hide, row.hide);
    TakeRowSlot(into.placeRecords, row.placeRecords);
    TakeRowSlot(into.removeRecords, row.removeRecords);
    TakeRowSlot(into.reset, row.reset);
    TakeRowSlot(into.hasVariableFeature, row.hasVariableFeature);
    TakeRowSlot(into.hasInstanceName, row.hasInstanceName);
    TakeRowSlot(into.childrenGetPaths, row.childrenGetPaths);
    TakeRowSlot(into.scenesGetPaths, row.scenesGetPaths);
    TakeRowSlot(into.excludesFromComposition, row.excludesFromComposition);
}

using RowTable = CClassRowTable<CSwfWalkRow, &Merge>;

// The table is built on the first call, so a row may be registered while other static objects are
// still being set up.
RowTable& Rows() {
    static RowTable table;
    return table;
}

// Null stands for "not a display element" as well as for a null unit, so callers need one test
// before they use image methods.
CImage* DisplayElement(CObject* unit) { return unit != nullptr && unit->IsElementKind() ? AsImage(unit) : nullptr; }

bool IsSpriteElement(CObject* unit) {
    CImage* image = DisplayElement(unit);
    return image != nullptr && image->IsSprite();
}

// The build array of an element (null when it has none).
CArray* BuildArrayOf(CObject* unit) {
    CImage* image = DisplayElement(unit);
    if (image == nullptr) return nullptr;
    CUnit* build = image->GetBuildArray();
    return build != nullptr && build->IsObject() && build->IsArray() ? static_cast<CArray*>(build) : nullptr;
}

// The element property units of an object (the units its back-linked properties hold).
template <class F>
void ForEachPropertyElement(CObject* unit, F f) {
    for (int32_t i = 0; i < unit->PropertyCount(); ++i) {
        if (!(unit->PropertyFlags(i) & 0x2)) continue;
        CUnit* value = unit->StoredPropertyValue(i);
        if (value == nullptr || !value->IsObject()) continue;
        CObject* object = static_cast<CObject*>(value);
        // A property that holds the unit itself is skipped, since the definitions and reset walks
        // would otherwise call themselves on the same unit without end.
        if (object != unit && object->IsElementKind() && SwfIsActive(object)) f(object);
    }
}

// The index handed to f is the position in the array with inactive items counted, so it can be
// compared with the index of a plain loop over the same array.
template <class F>
void ForEachActiveItem(CObject* unit, F f) {
    if (!unit->IsArray()) return;
    CArray* array = static_cast<CArray*>(unit);
    for (int32_t i = 0; i < array->Count(); ++i) {
        CUnit* item = array->ItemAt(i);
        if (item != nullptr && item->IsObject() && SwfIsActive(static_cast<CObject*>(item)))
            f(static_cast<CObject*>(item), i);
    }
}

// Scale and rotation become 16.16 fixed point and the offsets become twips, 20 to a pixel. The
// casts cut towards zero: a scale of 1.5 gives 98304, and an offset of 12.34 pixels gives 246. The
// caller owns the result.
CSwfMatrix* MakeMatrix(const CSwfElementMatrix& m) {
    return new CSwfMatrix(true, static_cast<int32_t>(m.sx * 65536), static_cast<int32_t>(m.sy * 65536), true,
                          static_cast<int32_t>(m.r0 * 65536), static_cast<int32_t>(m.r1 * 65536),
                          static_cast<int32_t>(m.tx * 20), static_cast<int32_t>(m.ty * 20));
}

// A name set on the placement wins over the element's export name, which is assigned here if it is
// still empty. The pointer leads into the placement's or the state's string, so use it before
// either one changes. Null means the record carries no name.
const char* PlacementName(CSwfExport& ex, CObject* unit, const CSwfPlacement& p) {
    const CSwfWalkRow& row = SwfWalkRowOf(unit);
    if (row.hasInstanceName == nullptr || !row.hasInstanceName(unit)) return nullptr;
    if (p.hasName) return p.name.c_str();
    CSwfElementState& st = ex.State(unit);
    if (st.exportName.empty()) AssignExportName(ex, unit);
    return st.exportName.c_str();
}

// The timeline code of a document or sprite exported as a sprite, for Flash 8.
void BuildTimelineFor(CSwfExport& ex, CObject* element) {
    CArray* build = nullptr;
    if (CImage* image = DisplayElement(element)) build = image->GetOrCreateBuildArray();
    if (build == nullptr) return;
    const CTimelinePasses& passes = TimelinePasses();
    // Scripts go in before the counts are looked at, so a build array that holds frames by then is
    // not recorded a second time. For a movie, the timeline code is made in either case.
    passes.addElementScriptsToFrame(element, build, 4);
    if (CMovie* movie = AsMovie(element)) {
        if (build->Count() == 0) passes.recordTimelineState(element, build, ex.frameRate, 4);
        movie->MakeTimelineCode(0, ex.frameRate, 4);
    } else if (CAnimateFrames* animation = AsAnimateFrames(element)) {
        if (build->Count() == 0) animation->BuildTimeline(nullptr, ex.frameRate, 4);
    } else if (build->Count() == 0) {
        passes.recordTimelineState(element, build, ex.frameRate, 4);
    }
}

// ---- default rows ----

bool HasInstanceNameDefault(CObject* unit) { return IsSpriteElement(unit); }
bool ChildrenGetPathsDefault(CObject*, uint32_t) { return true; }
bool ChildrenGetPathsMovie(CObject*, uint32_t) { return false; }
bool ScenesGetPathsDefault(CObject*, uint32_t) { return false; }
bool ExcludesNothing(CObject*) { return false; }
bool NoVariableFeature(CObject*) { return false; }
bool SpriteVariableFeature(CObject* unit) {
    CImage* image = DisplayElement(unit);
    return image != nullptr && image->IsSprite() && image->FindFeature(431) != nullptr;
}

// A plain unit adds no actions itself. It passes the walk on to the elements in its properties,
// whose own rows decide what a reset means.
void ResetObject(CSwfExport& ex, CObject* unit, CSwfRecordList& actions) {
    ForEachPropertyElement(unit, [&](CObject* o) { SwfReset(ex, o, actions); });
}
void ResetContainer(CSwfExport& ex, CObject* unit, CSwfRecordList& actions) {
    ResetObject(ex, unit, actions);
    ForEachActiveItem(unit, [&](CObject* o, int32_t) { SwfReset(ex, o, actions); });
}

}  // namespace

// A unit takes part when its active byte is set, it is an element, or its class has a type keyword
// of its own (plain data units answer "inactive").
bool SwfIsActive(CObject* unit) {
    if (unit == nullptr) return false;
    if (unit->active || unit->IsElementKind()) return true;
    const char* keyword = unit->GetTypeKeyword();
    // A class without a keyword counts as inactive too.
    return keyword != nullptr && std::strcmp(keyword, "inactive") != 0;
}

void RegisterSwfWalkRow(int32_t typeId, const CSwfWalkRow& row) { Rows().Register(typeId, row); }

CSwfWalkRow ReplaceSwfWalkRow(int32_t typeId, const CSwfWalkRow& row) { return Rows().Replace(typeId, row); }

const CSwfWalkRow& SwfWalkRowOf(CObject* unit) { return Rows().RowOf(unit); }

// An empty slot means the unit has nothing to do in this walk. The dispatchers below work alike,
// and the walks call them for children rather than a writer directly, so that a child's own class
// decides how it is written.
void SwfExportDefinitions(CSwfExport& ex, CObject* unit, CSwfPlacementList* list, uint32_t flags) {
    const CSwfWalkRow& row = SwfWalkRowOf(unit);
    if (row.exportDefinitions != nullptr) row.exportDefinitions(ex, unit, list, flags);
}
void SwfShow(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags) {
    const CSwfWalkRow& row = SwfWalkRowOf(unit);
    if (row.show != nullptr) row.show(ex, unit, records, flags);
}
void SwfHide(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags) {
    const CSwfWalkRow& row = SwfWalkRowOf(unit);
    if (row.hide != nullptr) row.hide(ex, unit, records, flags);
}
// The three flags tell which parts of a placement have changed. An implementation may write more
// than was asked: a first placement needs them all.
void SwfPlaceRecords(CSwfExport& ex, CObject* unit, CSwfRecordList& records, bool position, bool transform,
                     bool alpha) {
    const CSwfWalkRow& row = SwfWalkRowOf(unit);
    if (row.placeRecords != nullptr) row.placeRecords(ex, unit, records, position, transform, alpha);
}
void SwfRemoveRecords(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags) {
    const CSwfWalkRow& row = SwfWalkRowOf(unit);
    if (row.removeRecords != nullptr) row.removeRecords(ex, unit, records, flags);
}
void SwfReset(CSwfExport& ex, CObject* unit, CSwfRecordList& actions) {
    const CSwfWalkRow& row = SwfWalkRowOf(unit);
    if (row.reset != nullptr) row.reset(ex, unit, actions);
}

// ---- definitions ----

static SwfClassScriptBuilder g_classScriptBuilder = nullptr;

// Until a builder is set, script classes are walked like other units and no class script is made.
void SetSwfClassScriptBuilder(SwfClassScriptBuilder builder) { g_classScriptBuilder = builder; }

// Elements held in properties are defined with a null list, so they do not show up in the caller's
// placement list as children do.
void ExportSwfProperties(CSwfExport& ex, CObject* unit, CSwfPlacementList*, uint32_t) {
    if (unit->IsScriptClass() && g_classScriptBuilder != nullptr) g_classScriptBuilder(unit, ex.project);
    ForEachPropertyElement(unit, [&](CObject* o) {
        SwfExportDefinitions(ex, o, nullptr, 0);
        // The counter stands at the next free depth, so one less is the highest depth this element
        // took: a counter of 8 records 7. MaskClipDepth reads the value later.
        ex.State(o).exportDepth = ex.DepthCounter() - 1;
    });
}

void ExportSwfContainer(CSwfExport& ex, CObject* container, CSwfPlacementList* list, uint32_t flags) {
    // A container has no shadow of its own. Without this return, the shadow pass would define its
    // children a second time.
    if (flags & kSwfWalkShadows) return;
    ExportSwfProperties(ex, container, list, 0);
    if (!container->IsArray()) return;
    CArray* array = static_cast<CArray*>(container);
    // The shadow copies of every shadowed child go in together, before the first of them, so that
    // every shadow lies below every shadowed child.
    int32_t firstShadow = -1;
    // Looks for the index of the first shadowed child; it stays -1 when there is none, and the
    // loop below then never meets it.
    ForEachActiveItem(container, [&](CObject* child, int32_t i) {
        CImage* image = DisplayElement(child);
        if (firstShadow < 0 && image != nullptr && image->GetShadowOn()) firstShadow = i;
    });
    for (int32_t i = 0; i < array->Count(); ++i) {
        CUnit* item = array->ItemAt(i);
        if (item == nullptr || !item->IsObject() || !SwfIsActive(static_cast<CObject*>(item))) continue;
        // With children A, B and C, of which B and C are shadowed, the order is A, shadow of B,
        // shadow of C, B, C. Depths are handed out in that order, which puts both shadows under B.
        if (i == firstShadow) {
            ForEachActiveItem(container, [&](CObject* child, int32_t) {
                CImage* image = DisplayElement(child);
                if (image != nullptr && image->GetShadowOn()) SwfExportDefinitions(ex, child, list, kSwfWalkShadows);
            });
        }
        CObject* child = static_cast<CObject*>(item);
        SwfExportDefinitions(ex, child, list, 0);
        // Recorded after the child's whole subtree is defined, so that the depth covers its
        // descendants as well.
        ex.State(child).exportDepth = ex.DepthCounter() - 1;
        ex.RefreshProgress();
    }
}

// A sprite's children are defined with a null list because they live on the sprite's own timeline;
// the children of other elements join the caller's list. The element itself is appended last, so
// its descendants come before it in the list.
void ExportSwfDisplayList(CSwfExport& ex, CObject* element, CSwfPlacementList* list, uint32_t flags) {
    if (flags & kSwfWalkShadows) return;
    CImage* image = DisplayElement(element);
    if (image != nullptr && image->IsSprite()) {
        ExportSwfContainer(ex, element, nullptr, 0);
        BuildSwfPlacementSprite(ex, image, true);
    } else {
        ExportSwfContainer(ex, element, list, 0);
    }
    if (list != nullptr) list->push_back(element);
}

// Serves movies and frame sequences met inside another document. The list gets one entry for the
// whole document, since its contents are placed by its own timeline.
void ExportProjectAsSprite(CSwfExport& ex, CObject* document, CSwfPlacementList* list, uint32_t flags) {
    if (flags & kSwfWalkShadows) return;
    // A document queued for a file of its own is loaded by its parent's code: defining it here too
    // would show it twice.
    const std::vector<CObject*>& queued = ex.ExternalSwfMovies();
    if (std::find(queued.begin(), queued.end(), document) != queued.end()) return;
    ExportAsSwfSprite(ex, document);
    if (list != nullptr) list->push_back(document);
}

// The order matters: the contents are defined, the timeline is built from them, its frames are
// written into the sprite, and the sprite record is added last. A SWF player needs a character
// defined before a record places it, so the contents must come ahead of the sprite.
void ExportAsSwfSprite(CSwfExport& ex, CObject* element) {
    auto* sprite = new CSwfSprite;
    ExportSwfContainer(ex, element, nullptr, 0);
    // A frame sequence keeps its pictures in its frames, not among its children: they are defined
    // here, and its timeline places each in its own frames.
    if (CAnimateFrames* animation = AsAnimateFrames(element))
        if (CArray* frames = animation->GetFrames())
            for (int32_t f = 0; f < frames->Count(); ++f)
                if (CUnit* frame = frames->ItemAt(f); frame != nullptr && frame->IsArray())
                    ExportSwfContainer(ex, static_cast<CObject*>(frame), nullptr, 0);
    BuildTimelineFor(ex, element);
    ExportSwfFrames(ex, element, sprite->list);
    CImage* image = DisplayElement(element);
    double cx = image != nullptr ? image->GetCenterX() : 0, cy = image != nullptr ? image->GetCenterY() : 0;
    // Passing the centre as the offset cancels it in ComputeSwfMatrix, where the centre less the
    // offset becomes 0. The sprite's origin therefore lies at the element's centre, and its
    // contents are measured from there.
    AddSwfPlacement(ex, element, sprite->characterId, ex.NextSwfDepth(), 0, cx, cy, nullptr);
    ex.AddSwfRecord(sprite);
}

// The scroll-tile offsets of an element (pixels), empty without tiles.
static void TileOffsets(CImage* image, std::vector<std::pair<double, double>>& out) {
    out.clear();
    if (image == nullptr || !image->HasExtra()) return;
    CImageExtra& extra = image->Extra();
    // Offsets without a partner are dropped: four x offsets and three y offsets give three tiles.
    int32_t n = std::min(extra.tileOffsetsX.Count(), extra.tileOffsetsY.Count());
    for (int32_t j = 0; j < n; ++j) out.emplace_back(extra.tileOffsetsX.GetDouble(j), extra.tileOffsetsY.GetDouble(j));
}

// Moves the placements the element has gathered so far into a new sprite and leaves a single
// placement of that sprite in their stead. The parts, if given, must be defined beforehand,
// because their placements are read here.
void BuildSwfPlacementSprite(CSwfExport& ex, CImage* element, bool withTimeline, const std::vector<CObject*>* parts) {
    auto* sprite = new CSwfSprite;
    // The parts stand in the sprite from its first frame, where the element's own code finds them.
    if (parts != nullptr)
        for (CObject* part : *parts)
            if (part != nullptr) SwfPlaceRecords(ex, part, sprite->list, true, true, true);
    std::vector<std::pair<double, double>> tiles;
    // Tile copies are made only for a sprite with a timeline; in the other case the list stays
    // empty and the loops over it do nothing.
    if (withTimeline) TileOffsets(element, tiles);
    CSwfElementState& st = ex.State(element);
    double cx = element->GetCenterX(), cy = element->GetCenterY();
    for (const CSwfPlacement& p : st.placements) {
        double x = 0, y = 0;
        // The stored offset counts only under one of these flags; otherwise the placement starts
        // from 0.
        if (p.flags & (4 | 0x100)) x = p.x, y = p.y;
        if (p.flags & 2) x += element->GetShadowOffset(), y += element->GetShadowOffset();
        // Coordinates inside the sprite run from the element's centre. A stored x of 30 with a
        // shadow offset of 4 and a centre at 50 gives 30 + 4 - 50 = -16 pixels, written as -320
        // twips.
        x -= cx, y -= cy;
        const char* name = p.hasName ? p.name.c_str() : nullptr;
        CSwfMatrix m(false, 0, 0, false, 0, 0, static_cast<int32_t>(x * 20), static_cast<int32_t>(y * 20));
        sprite->AddRecord(MakeSwfPlaceObject2(false, false, true, false, p.depth, p.characterId, &m, nullptr, 0, name, 0));
        // The tile copies take the depths just above the original: depth 5 with three tiles fills
        // 6, 7 and 8. They carry no name, so scripts reach the original alone.
        for (size_t j = 0; j < tiles.size(); ++j) {
            CSwfMatrix t(false, 0, 0, false, 0, 0, static_cast<int32_t>((x + tiles[j].first) * 20),
                         static_cast<int32_t>((y + tiles[j].second) * 20));
            sprite->AddRecord(MakeSwfPlaceObject2(false, false, true, false, p.depth + static_cast<int32_t>(j) + 1,
                                                  p.characterId, &t, nullptr, 0, nullptr, 0));
        }
    }
    // These placements now stand inside the sprite. Left in the state, they would be placed a
    // second time outside it, beside the sprite.
    ClearSwfPlacements(ex, element);
    if (withTimeline) {
        BuildTimelineFor(ex, element);
        ExportSwfFrames(ex, element, sprite->list);
    } else {
        // Without a timeline the sprite still needs one shown frame for its contents to appear.
        sprite->AddRecord(new CSwfShowFrame);
    }
    AddSwfPlacement(ex, element, sprite->characterId, ex.NextSwfDepth(), 0, cx, cy, nullptr);
    // Leaves as many depths free as there are tiles, so the export depth the calling walk records
    // afterwards counts them too.
    ex.SetDepthCounter(ex.DepthCounter() + static_cast<int32_t>(tiles.size()));
    ex.AddSwfRecord(sprite);
}

// ---- show, hide, place, remove ----

void ExportSwfChildren(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags) {
    SwfPlaceRecords(ex, unit, records, true, true, true);
    // Referrers are walked upwards without items, and items downwards without referrers. Each
    // direction clears the other's flag, so the walk cannot go up to a holder and come back down
    // to this unit.
    if (flags & kSwfWalkReferrers) ShowSwfReferrers(ex, unit, records, flags);
    // A sprite's items are skipped because its own timeline places them.
    if (!IsSpriteElement(unit) && (flags & kSwfWalkItems))
        ForEachActiveItem(unit, [&](CObject* o, int32_t) { SwfShow(ex, o, records, flags & ~kSwfWalkReferrers); });
}

// Takes away the unit and, if asked, its items. Elements that refer to the unit stay on display
// whatever the flags say.
void HideSwfElement(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags) {
    SwfRemoveRecords(ex, unit, records, 0);
    if (flags & kSwfWalkItems)
        ForEachActiveItem(unit, [&](CObject* o, int32_t) { SwfHide(ex, o, records, flags & ~kSwfWalkReferrers); });
}

// Shows the elements that hold this unit as a property or as a child, so that they are written
// anew along with it. Movies and frame sequences are passed over.
void ShowSwfReferrers(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags) {
    auto show = [&](CObject* holder) {
        if (holder == nullptr || DisplayElement(holder) == nullptr) return;
        if (holder->IsMovie() || holder->IsAnimateFrames()) return;
        SwfShow(ex, holder, records, flags & ~kSwfWalkItems);
    };
    for (int32_t i = 0; i < unit->ReferrerCount(); ++i) show(unit->ReferrerAt(i));
    for (int32_t i = 0; i < unit->ContainerCount(); ++i) show(unit->ContainerAt(i));
}

// The plain form, with neither matrix nor colour transform, so the three flags have no effect. A
// character id of -1 marks a placement without a character, which is skipped.
void WriteSwfPlaceRecords(CSwfExport& ex, CObject* unit, CSwfRecordList& records, bool, bool, bool) {
    CSwfElementState& st = ex.State(unit);
    for (const CSwfPlacement& p : st.placements) {
        if (p.characterId == -1) continue;
        records.Add(MakeSwfPlaceObject2(false, false, true, false, p.depth, p.characterId, nullptr, nullptr, 0,
                                        PlacementName(ex, unit, p), 0));
    }
}

void WriteSwfRemoveRecords(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t) {
    CSwfElementState& st = ex.State(unit);
    for (const CSwfPlacement& p : st.placements)
        if (p.characterId != -1 && p.depth != -1) records.Add(MakeSwfRemoveObject2(p.depth));
    // The next ExportElementToSwf must write a full first placement again, because a move needs
    // something at that depth and removal has just emptied it.
    if (DisplayElement(unit) != nullptr) st.placed = 0;
}

// The clip depth of a mask element that does not blend by alpha: the export depth of the sibling
// element_count places after it in its parent (the last sibling when there are fewer); 0 for any
// other element.
static int32_t MaskClipDepth(CSwfExport& ex, CImage* image) {
    // The property is tested for before it is read; a mask without allow_alpha gets no clip depth.
    if (!image->IsA(335) || !image->HasProperty("allow_alpha") || image->GetBooleanProperty("allow_alpha")) return 0;
    CObject* parent = image->GetParent();
    if (parent == nullptr || !parent->IsArray()) return 0;
    CArray* siblings = static_cast<CArray*>(parent);
    int32_t at = -1;
    for (int32_t i = 0; i < siblings->Count(); ++i)
        if (siblings->ItemAt(i) == image) at = i;
    if (at < 0 || siblings->Count() < 2) return 0;
    // A mask that does not state a count covers one sibling.
    int32_t count = image->HasProperty("element_count") ? static_cast<int32_t>(image->GetNumberProperty("element_count")) : 1;
    // A mask at index 2 of five siblings with a count of 3 would reach index 5 and is held at 4. A
    // negative count becomes 0, which points back at the mask itself and gives 0 below.
    int32_t target = std::min(at + std::max(count, 0), siblings->Count() - 1);
    CUnit* sibling = siblings->ItemAt(target);
    if (sibling == nullptr || !sibling->IsObject() || sibling == image) return 0;
    // The depth was stored by the definitions walk, so that walk has to be over for the sibling
    // before the mask is placed.
    return ex.State(static_cast<CObject*>(sibling)).exportDepth;
}

// The extra placements of an element whose parent has scroll tiles, before its first placement.
static void AddTilePlacements(CSwfExport& ex, CImage* image) {
    CImage* parent = image->transformParent;
    if (parent == nullptr || !parent->HasScrollTiles()) return;
    std::vector<std::pair<double, double>> tiles;
    TileOffsets(parent, tiles);
    // A copy, because AddSwfPlacement adds to this same list while the loop runs. Two placements
    // and three tiles add six, making eight in total.
    std::vector<CSwfPlacement> original = ex.State(image).placements;
    for (const CSwfPlacement& p : original)
        for (const auto& t : tiles)
            AddSwfPlacement(ex, image, p.characterId, ex.NextSwfDepth(), p.flags, p.x + t.first, p.y + t.second, nullptr);
}

// Three ways out: a unit that is no display element gets plain records; a first placement, or any
// later one of an element that is not a sprite, gets a place record; a sprite already on display
// is moved by script actions instead.
void ExportElementToSwf(CSwfExport& ex, CObject* element, CSwfRecordList& records, bool position, bool transform,
                        bool alpha) {
    CImage* image = DisplayElement(element);
    if (image == nullptr) return WriteSwfPlaceRecords(ex, element, records, position, transform, alpha);
    // Done only before the first placement, since each further call would add another set of tile
    // copies.
    if (!ex.State(image).placed) AddTilePlacements(ex, image);
    CSwfElementState& st = ex.State(image);
    if (!st.placed || !image->IsSprite()) {
        // Nothing stands at the depth yet to take missing parts from, so a first placement states
        // them all.
        if (!st.placed) position = transform = alpha = true;
        // Alpha is scaled to 0..255 and cut: 0.5 gives 127.
        int32_t alpha255 = static_cast<int32_t>(image->GetAccumulatedAlpha() * 255);
        const uint8_t* tint = image->GetInheritedColorTint();
        bool throughParents = !image->HasAbsoluteComponent();
        for (const CSwfPlacement& p : st.placements) {
            if (p.characterId == -1) continue;
            CSwfElementMatrix m = ComputeSwfMatrix(image, p.flags, p.x, p.y, throughParents);
            // A tint is written on every update, even when alpha is not asked for. Without one,
            // the transform is made only for alpha, with colour values that leave the picture
            // unchanged.
            std::unique_ptr<CSwfColorTransform> cx;
            if (tint != nullptr)
                cx = std::make_unique<CSwfColorTransform>(true, true, tint[0], tint[1], tint[2], 0, tint[3], tint[4],
                                                          tint[5], alpha255);
            else if (alpha)
                cx = std::make_unique<CSwfColorTransform>(true, false, 0, 0, 0, 0, 255, 255, 255, alpha255);
            std::unique_ptr<CSwfMatrix> matrix;
            if (position || transform) matrix.reset(MakeMatrix(m));
            // The morph ratio 0..1 is spread over 16 bits: 0.5 gives 32767.
            int32_t ratio = static_cast<int32_t>(st.morphRatio * 65535);
            int32_t clip = MaskClipDepth(ex, image);
            // The placed flag turns the record into a move of what already stands at this depth. A
            // null matrix or colour transform is left out of the record, so the player keeps the
            // old one.
            records.Add(MakeSwfPlaceObject2(clip != 0, st.ratioSet != 0, true, st.placed != 0, p.depth, p.characterId,
                                            matrix.get(), cx.get(), ratio, PlacementName(ex, image, p), clip));
        }
    } else {
        for (const CSwfPlacement& p : st.placements) {
            CSwfElementMatrix m = ComputeSwfMatrix(image, p.flags, p.x, p.y, false);
            // Writes the call name._p(tx, ty, horizontal scale, vertical scale, rotation, alpha).
            // Arguments are pushed last first, so alpha goes in first and tx last, followed by the
            // count of 6; changing the pushes means changing that count. Scales and alpha are
            // percentages, and rotation is in degrees.
            auto* action = new CSwfDoAction;
            auto* floats = new CSwfActionPushFloats;
            floats->Add(image->GetAccumulatedAlpha() * 100);
            // The angle comes from where the x axis ends up: sx 0 with r0 2 gives 90 degrees, and
            // its length below gives a horizontal scale of 200.
            floats->Add(std::atan2(m.r0, m.sx) * 180 / 3.14159265359);
            // A mirrored sprite keeps its mirror in the vertical scale; as a plain length it would
            // show turned by 180 degrees.
            double vertical = std::sqrt(m.sy * m.sy + m.r1 * m.r1) * 100;
            // A negative determinant means the matrix mirrors. With sx 1 and sy -1 it is -1, so
            // the call gets rotation 0 and a vertical scale of -100.
            if (m.sx * m.sy - m.r0 * m.r1 < 0) vertical = -vertical;
            floats->Add(vertical);
            floats->Add(std::sqrt(m.sx * m.sx + m.r0 * m.r0) * 100);
            floats->Add(m.ty);
            floats->Add(m.tx);
            action->AddRecord(floats);
            action->AddRecord(MakeSwfActionPushInteger(6));
            if (st.exportName.empty()) AssignExportName(ex, image);
            action->AddRecord(MakeSwfActionPushString(st.exportName.c_str()));
            action->AddRecord(MakeSwfAction(0x1C));
            action->AddRecord(MakeSwfActionPushString("_p"));
            action->AddRecord(MakeSwfAction(0x52));
            action->AddRecord(MakeSwfAction(0x17));
            records.Add(action);
        }
    }
    st.placed = 1;
}

// Gives the matrix that carries a placement's own coordinates outwards: x' = sx*x + r1*y + tx and
// y' = r0*x + sy*y + ty. With throughParents it goes on through enclosing elements until a sprite,
// a project or an excluded class ends the chain.
CSwfElementMatrix ComputeSwfMatrix(CObject* element, int32_t flags, double xOffset, double yOffset,
                                   bool throughParents) {
    CSwfElementMatrix r;
    CImage* image = DisplayElement(element);
    if (image == nullptr) return r;
    image->UpdateMatrix();
    const CMatrix* m = image->GetMatrix();
    double cx = image->GetCenterX(), cy = image->GetCenterY();
    // Distance from the placement's corner to the centre that the element turns about. With a
    // centre at 50, an offset of 30, a scale of 2 and m->tx at 100, tx becomes 100 - 20*2 = 60.
    double dx = cx - xOffset, dy = cy - yOffset;
    if (!m->IsNotIdentity()) {
        r.tx = m->tx - dx;
        r.ty = m->ty - dy;
    } else {
        r.sx = m->a, r.sy = m->d, r.r0 = m->c, r.r1 = m->b;
        r.tx = m->tx - dx * m->a - dy * m->b;
        r.ty = m->ty - dx * m->c - dy * m->d;
    }
    CImage* parent = image->transformParent;
    // A sprite is placed with a matrix of its own, which its contents inherit in the player;
    // composing it here as well would apply it twice.
    if (throughParents && parent != nullptr && !parent->IsSprite() && AsProject(parent) == nullptr) {
        const CSwfWalkRow& row = SwfWalkRowOf(parent);
        if (row.excludesFromComposition == nullptr || !row.excludesFromComposition(parent)) {
            // The flag value 1 keeps the parent's call from subtracting the sprite's centre, which
            // is taken off once, at the end of the outermost call.
            CSwfElementMatrix p = ComputeSwfMatrix(parent, 1, 0, 0, true);
            CSwfElementMatrix c;
            c.sx = p.sx * r.sx + p.r1 * r.r0;
            c.r1 = p.sx * r.r1 + p.r1 * r.sy;
            c.r0 = p.r0 * r.sx + p.sy * r.r0;
            c.sy = p.r0 * r.r1 + p.sy * r.sy;
            c.tx = p.sx * r.tx + p.r1 * r.ty + p.tx;
            c.ty = p.r0 * r.tx + p.sy * r.ty + p.ty;
            r = c;
        }
    }
    // Added after the parents are composed, so they do not stretch or turn the shadow's distance:
    // an offset of 4 stays 4 under a parent scaled by 2.
    if (flags & 2) {
        r.tx += image->GetShadowOffset();
        r.ty += image->GetShadowOffset();
    }
    if (flags != 1) {
        // Contents of a sprite are measured from its centre, the origin that ExportAsSwfSprite and
        // BuildSwfPlacementSprite give it.
        CImage* sprite = image->spriteAncestor;
        if (sprite != nullptr && sprite != image && AsProject(sprite) == nullptr) {
            r.tx -= sprite->GetCenterX();
            r.ty -= sprite->GetCenterY();
        }
    }
    return r;
}

// Writes the call _root.name.reset() with no arguments and drops its result. Elements that are not
// sprites add nothing, so the display row can call this for whatever it meets.
void ResetSwfSpriteActions(CSwfExport& ex, CObject* element, CSwfRecordList& actions) {
    if (!IsSpriteElement(element)) return;
    CSwfElementState& st = ex.State(element);
    if (st.exportName.empty()) AssignExportName(ex, element);
    actions.Add(MakeSwfActionPushInteger(0));
    actions.Add(MakeSwfActionPushString("_root"));
    actions.Add(MakeSwfAction(0x1C));
    actions.Add(MakeSwfActionPushString(st.exportName.c_str()));
    actions.Add(MakeSwfAction(0x4E));
    actions.Add(MakeSwfActionPushString("reset"));
    actions.Add(MakeSwfAction(0x52));
    actions.Add(MakeSwfAction(0x17));
}

void ExportSwfFrames(CSwfExport& ex, CObject* element, CSwfRecordList& records) {
    // The build array is read, not created, so BuildTimelineFor has to run first for a sprite
    // whose timeline is not yet built.
    CArray* build = BuildArrayOf(element);
    int32_t n = build != nullptr ? build->Count() : 0;
    for (int32_t i = 0; i < n; ++i) {
        CFrame* frame = AsFrame(build->ItemAt(i));
        if (frame == nullptr) continue;
        // The label goes ahead of the frame's ShowFrame, since that record closes the frame and a
        // later label would name the next one.
        if (frame->labelFlag) records.Add(MakeSwfFrameLabel(frame->GetName()));
        ExportFrameToSwf(frame, ex, records);
        records.Add(new CSwfShowFrame);
        ex.RefreshFrameProgress(i);
    }
    // An empty timeline still shows one frame. Outside ActionScript 3 the whole list is then
    // ShowFrame, the stop action, ShowFrame.
    if (n == 0) records.Add(new CSwfShowFrame);
    // A sprite of one frame stops on a second of its own; a movie whose code is ActionScript 3 runs no
    // action records, and binds its pictures to sprites, which show their first frame only.
    if (n <= 1 && !ex.actionScript3) {
        auto* stop = new CSwfDoAction;
        stop->AddRecord(MakeSwfAction(0x07));
        records.Add(stop);
        records.Add(new CSwfShowFrame);
    }
}

// Makes text fit between quotes in script source; null gives an empty string. It goes through the
// text once, so a backslash it adds is not escaped again: it's becomes it\'s.
std::string EscapeScriptString(const char* text) {
    std::string out;
    for (const char* p = text != nullptr ? text : ""; *p != 0; ++p) {
        switch (*p) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\'': out += "\\'"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += *p;
        }
    }
    return out;
}

// Writes the script that creates a clip and loads a movie file into it. The name goes in as it
// stands, both as an identifier and inside a string, so it must be a valid variable name; the file
// name is escaped.
std::string ExternalMovieLoadScript(const char* name, const char* file, double centreX, double centreY, bool shown) {
    std::string n(name != nullptr ? name : "");
    std::string f = EscapeScriptString(file);
    char x[64], y[64];
    // This format keeps six significant digits, so a centre of 1234.5678 is written as 1234.57.
    std::snprintf(x, sizeof x, "%g", centreX);
    std::snprintf(y, sizeof y, "%g", centreY);
    std::string s;
    // The test keeps a frame that is played again from creating the clip and loading the file
    // anew. The brace is closed at the end of the _y line.
    s += "if (!" + n + "){\r\n";
    s += "this.createEmptyMovieClip (\"" + n + "\", this.getNextHighestDepth());\r\n";
    if (shown) {
        s += n + ".loadMovie (\"" + f + "\", 1);\r\n";
    } else {
        // A movie that starts hidden stays so once loaded, as one defined inside does: loading resets
        // the clip's visibility, so it is hidden again once the movie has arrived.
        s += "var " + n + "_loader = new MovieClipLoader ();\r\n";
        s += n + "_loader.onLoadInit = function (clip){clip._visible = false;};\r\n";
        s += n + "_loader.loadClip (\"" + f + "\", " + n + ");\r\n";
        s += n + "._visible = false;\r\n";
    }
    s += n + "._x = " + x + ";\r\n";
    s += n + "._y = " + y + ";}\r\n";
    return s;
}

std::string ExternalMovieFileName(CObject* document) {
    const char* given = document->GetExportFileName();
    std::string name(given != nullptr ? given : "");
    // Folders go before the extension is looked for, so a dot in a folder name cannot be taken for
    // one. out.d/clip.v2.fla gives clip.v2.swf, and a name with nothing before its only dot gives
    // movie.swf.
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    if (name.empty()) name = "movie";
    return name + ".swf";
}

// Sends a document to a file of its own and gives the enclosing sprite the code that loads it.
// False means nothing was done and the document is to be exported in place.
bool AssembleProjectClassScript(CSwfExport& ex, CObject* document, CEventScriptRegistry& registry, uint32_t mode) {
    CImage* image = DisplayElement(document);
    if (!(mode & 4) || image == nullptr || !image->IsExportExternal()) return false;
    // The nearest enclosing sprite, the project's own timeline included.
    CObject* parent = document->GetParentSprite();
    // Without an enclosing sprite there is no timeline to carry the loading code.
    if (parent == nullptr || parent == document) return false;
    // ExportProjectAsSprite looks in this queue, so the document has to be entered before the
    // definitions walk reaches it.
    ex.AddExternalSwfMovie(document);
    CSwfElementState& st = ex.State(document);
    if (st.exportName.empty()) AssignExportName(ex, document);
    // The file name is loaded as an address.
    std::string file = PercentEncodePath(ExternalMovieFileName(document));
    std::string text = ExternalMovieLoadScript(st.exportName.c_str(), file.c_str(), image->GetCenterX(),
                                               image->GetCenterY(), document->GetStartShowFlag());
    registry.AddEventScript(parent, 2, 4, text.c_str(), 0, 0);
    return true;
}

namespace {

// Program-wide, so that the names of mask clips stay unique from one export to the next.
int32_t g_maskCounter = 0;

// An element of the timeline being written, looked up by its export name.
void PushElementReference(CSwfExport& ex, CObject* element, CSwfRecordList& actions) {
    if (ex.State(element).exportName.empty()) AssignExportName(ex, element);
    actions.Add(MakeSwfActionPushString(ex.State(element).exportName.c_str()));
    actions.Add(MakeSwfAction(0x1C));
}

// target.setMask(mask): the mask's value is already pushed.
void AppendSetMask(CSwfExport& ex, CObject* target, CSwfRecordList& actions) {
    actions.Add(MakeSwfActionPushInteger(1));
    PushElementReference(ex, target, actions);
    actions.Add(MakeSwfActionPushString("setMask"));
    actions.Add(MakeSwfAction(0x52));
    actions.Add(MakeSwfAction(0x17));
}

// The mask animation defined as a sprite and exported under a name, then the actions that make an
// empty clip, attach the animation to it and make it the target's mask.
void ApplySwfMask(CSwfExport& ex, CMaskUnit& record, CObject* target, CSwfRecordList& actions) {
    CObject* animation = record.GetAnimation();
    if (animation == nullptr) return;
    // Defining the animation leaves the placement whose character id and depth are read next;
    // without one there is nothing to mask with, and no action is written.
    SwfWalkRowOf(animation).exportDefinitions(ex, animation, nullptr, 0);
    const std::vector<CSwfPlacement>& placements = ex.State(animation).placements;
    if (placements.empty()) return;
    const int32_t id = placements[0].characterId, depth = placements[0].depth;
    // Both names draw on one counter: the first mask gets __e0 and __m1, the next __e2 and __m3.
    const std::string exportName = "__e" + std::to_string(g_maskCounter++);
    const std::string instance = "__m" + std::to_string(g_maskCounter++);
    record.instanceName = instance.c_str();
    // attachMovie finds a character by its exported name, so this record follows the definition it
    // refers to.
    ex.AddSwfRecord(new CSwfExportAssets(id, exportName.c_str()));
    // this.createEmptyMovieClip(instance, depth)
    actions.Add(MakeSwfActionPushInteger(depth));
    actions.Add(MakeSwfActionPushString(instance.c_str()));
    actions.Add(MakeSwfActionPushInteger(2));
    actions.Add(MakeSwfActionPushString("this"));
    actions.Add(MakeSwfAction(0x1C));
    actions.Add(MakeSwfActionPushString("createEmptyMovieClip"));
    actions.Add(MakeSwfAction(0x52));
    actions.Add(MakeSwfAction(0x17));
    // instance.attachMovie(exportName, instance, 1)
    actions.Add(MakeSwfActionPushInteger(1));
    actions.Add(MakeSwfActionPushString(instance.c_str()));
    actions.Add(MakeSwfActionPushString(exportName.c_str()));
    actions.Add(MakeSwfActionPushInteger(3));
    actions.Add(MakeSwfActionPushString(instance.c_str()));
    actions.Add(MakeSwfAction(0x1C));
    actions.Add(MakeSwfActionPushString("attachMovie"));
    actions.Add(MakeSwfAction(0x52));
    actions.Add(MakeSwfAction(0x17));
    // target.setMask(instance)
    actions.Add(MakeSwfActionPushString(instance.c_str()));
    actions.Add(MakeSwfAction(0x1C));
    AppendSetMask(ex, target, actions);
}

}  // namespace

// Kind 1 builds the mask clip and sets it; kind 2 calls setMask with 0; kind 3 calls it with null
// and then hides the target. Other kinds write nothing, as does a record without a target.
void ExportMaskUnitToSwf(CSwfExport& ex, CMaskUnit& record, CSwfRecordList& actions) {
    CObject* target = record.GetTargetElement();
    if (target == nullptr) return;
    switch (record.kind) {
        case 1: ApplySwfMask(ex, record, target, actions); break;
        case 2:
            actions.Add(MakeSwfActionPushInteger(0));
            AppendSetMask(ex, target, actions);
            break;
        case 3:
            actions.Add(MakeSwfActionPushNull());
            AppendSetMask(ex, target, actions);
            AppendElementVisibleActions(ex, actions, target, false);
            break;
        default: break;
    }
}

// The object row fills all the slots that Merge lists, and the later rows set just those that
// differ. The braces leave the remaining slots null, so each of those rows relies on being merged
// with a more general one.
void RegisterSwfWalkRows() {
    CSwfWalkRow object{};
    object.exportDefinitions = ExportSwfProperties;
    object.instancePaths = AssignInstancePathsObject;
    object.show = ExportSwfChildren;
    object.hide = HideSwfElement;
    object.placeRecords = WriteSwfPlaceRecords;
    object.removeRecords = WriteSwfRemoveRecords;
    object.reset = ResetObject;
    object.hasVariableFeature = NoVariableFeature;
    object.hasInstanceName = HasInstanceNameDefault;
    object.childrenGetPaths = ChildrenGetPathsDefault;
    object.scenesGetPaths = ScenesGetPathsDefault;
    object.excludesFromComposition = ExcludesNothing;
    RegisterSwfWalkRow(kTypeObject, object);

    CSwfWalkRow container{};
    container.exportDefinitions = ExportSwfContainer;
    container.instancePaths = AssignInstancePathsContainer;
    container.reset = ResetContainer;
    RegisterSwfWalkRow(kTypeArray, container);

    CSwfWalkRow display{};
    display.exportDefinitions = ExportSwfDisplayList;
    display.placeRecords = ExportElementToSwf;
    // Children and properties are reset before the sprite itself.
    display.reset = [](CSwfExport& ex, CObject* unit, CSwfRecordList& actions) {
        ResetContainer(ex, unit, actions);
        ResetSwfSpriteActions(ex, unit, actions);
    };
    display.hasVariableFeature = SpriteVariableFeature;
    RegisterSwfWalkRow(kTypeImage, display);

    // A project is written by the driver as the root; inside a movie, movies and frame sequences
    // become sprites of their own timelines.
    CSwfWalkRow project{};
    project.exportDefinitions = ExportSwfContainer;
    RegisterSwfWalkRow(kTypeProject, project);
    CSwfWalkRow document{};
    document.exportDefinitions = ExportProjectAsSprite;
    RegisterSwfWalkRow(kTypeAnimateFrames, document);
    // Set after the frame sequence row is registered, so that the children of a movie get no paths
    // while those of a frame sequence keep the default.
    document.childrenGetPaths = ChildrenGetPathsMovie;
    RegisterSwfWalkRow(kTypeMovie, document);
}
