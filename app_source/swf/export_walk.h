// The element export walk: every unit class answers the walk's operations through a row of its
// class (rows are registered by type id at start-up and merged along the type chain, the most
// derived row winning slot by slot). The rows write character definitions into the export's movie,
// record placements, and write PlaceObject2, RemoveObject2 and AVM1 action records into the frame
// being written. Timelines are written frame by frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swf/swf_export.h"
#include "swf/swf_forward.h"

class CObject;
class CImage;
class CSwfRecordList;
class CEventScriptRegistry;
class CMaskUnit;

// Show and hide flags of the walk.
constexpr uint32_t kSwfWalkItems = 0x40;      // the element's items too
constexpr uint32_t kSwfWalkReferrers = 0x80;  // the element's referrers too
constexpr uint32_t kSwfWalkShadows = 2;       // definitions: the shadow copies

using CSwfPlacementList = std::vector<CObject*>;

struct CSwfWalkRow {
    // The definitions (character tags) of the unit; the placement list is the caller's (may be null).
    void (*exportDefinitions)(CSwfExport& ex, CObject* unit, CSwfPlacementList* list, uint32_t flags);
    // Export name and instance paths below a parent with these components.
    void (*instancePaths)(CSwfExport& ex, CObject* unit, const std::vector<std::string>& parent, bool isRoot,
                          uint32_t mode);
    void (*show)(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags);
    void (*hide)(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags);
    void (*placeRecords)(CSwfExport& ex, CObject* unit, CSwfRecordList& records, bool position, bool transform,
                         bool alpha);
    void (*removeRecords)(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags);
    // Appends the unit's reset actions.
    void (*reset)(CSwfExport& ex, CObject* unit, CSwfRecordList& actions);
    bool (*hasVariableFeature)(CObject* unit);
    bool (*hasInstanceName)(CObject* unit);
    bool (*childrenGetPaths)(CObject* unit, uint32_t mode);
    bool (*scenesGetPaths)(CObject* unit, uint32_t mode);
    // A parent answering true keeps its matrix out of its children's SWF matrices.
    bool (*excludesFromComposition)(CObject* unit);
};

// Registers (or merges into) the row of a type id; null slots keep what the less derived rows give.
void RegisterSwfWalkRow(int32_t typeId, const CSwfWalkRow& row);
// Puts the row in place of the type's row as a whole; the row it replaced (all null when none).
CSwfWalkRow ReplaceSwfWalkRow(int32_t typeId, const CSwfWalkRow& row);
// The merged row of the unit's class.
const CSwfWalkRow& SwfWalkRowOf(CObject* unit);
// The default rows (objects, containers, display elements, timeline documents) and the hooks the
// timeline reaches the walk through.
void RegisterSwfWalkRows();

// ---- the operations as the walk calls them ----
void SwfExportDefinitions(CSwfExport& ex, CObject* unit, CSwfPlacementList* list, uint32_t flags);
void SwfShow(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags);
void SwfHide(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags);
void SwfPlaceRecords(CSwfExport& ex, CObject* unit, CSwfRecordList& records, bool position, bool transform,
                     bool alpha);
void SwfRemoveRecords(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags);
void SwfReset(CSwfExport& ex, CObject* unit, CSwfRecordList& actions);

// The class script of a unit of a script-declared class, built for the export when its definitions are
// exported (installed by the code generation; none until then).
using SwfClassScriptBuilder = void (*)(CObject* unit, CObject* exportCopy);
void SetSwfClassScriptBuilder(SwfClassScriptBuilder builder);

// ---- the default behaviours ----
void ExportSwfProperties(CSwfExport& ex, CObject* unit, CSwfPlacementList* list, uint32_t flags);
void ExportSwfContainer(CSwfExport& ex, CObject* container, CSwfPlacementList* list, uint32_t flags);
void ExportSwfDisplayList(CSwfExport& ex, CObject* element, CSwfPlacementList* list, uint32_t flags);
void ExportProjectAsSprite(CSwfExport& ex, CObject* document, CSwfPlacementList* list, uint32_t flags);
void ExportAsSwfSprite(CSwfExport& ex, CObject* element);
// The element's sprite: its recorded placements, with the timeline its frames; parts (defined already)
// are placed in it first, each at its own depth and under its instance name.
void BuildSwfPlacementSprite(CSwfExport& ex, CImage* element, bool withTimeline,
                             const std::vector<CObject*>* parts = nullptr);
void ExportSwfChildren(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags);
void HideSwfElement(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags);
void ShowSwfReferrers(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags);
void WriteSwfPlaceRecords(CSwfExport& ex, CObject* unit, CSwfRecordList& records, bool position, bool transform,
                          bool alpha);
void WriteSwfRemoveRecords(CSwfExport& ex, CObject* unit, CSwfRecordList& records, uint32_t flags);
void ExportElementToSwf(CSwfExport& ex, CObject* element, CSwfRecordList& records, bool position, bool transform,
                        bool alpha);
void ResetSwfSpriteActions(CSwfExport& ex, CObject* element, CSwfRecordList& actions);

// The SWF matrix of an element in pixels: scale x, scale y, rotate-skew 0, rotate-skew 1, translate
// x, translate y. Flags: 1 a parent's part of a composition, 2 a shadow copy.
struct CSwfElementMatrix {
    double sx = 1, sy = 1, r0 = 0, r1 = 0, tx = 0, ty = 0;
};
CSwfElementMatrix ComputeSwfMatrix(CObject* element, int32_t flags, double xOffset, double yOffset,
                                   bool throughParents);

// A mask record of a frame: kind 1 defines the mask animation as a sprite exported under a name of
// its own and adds the actions that attach it to a new clip and make that the target's mask; kind 2
// removes the target's mask; kind 3 removes it and hides the target. The actions go into the frame's
// list, the definitions into the export's movie.
void ExportMaskUnitToSwf(CSwfExport& ex, CMaskUnit& record, CSwfRecordList& actions);

// Writes the element's timeline (its build array) frame by frame into the record list.
void ExportSwfFrames(CSwfExport& ex, CObject* element, CSwfRecordList& records);

// The lines a parent sprite gets to load a movie exported to a file of its own, at the next free
// depth; the file name is escaped as a script string. A movie not shown at the start is loaded hidden.
std::string ExternalMovieLoadScript(const char* name, const char* file, double centreX, double centreY,
                                    bool shown = true);
// The class-script part of a timeline document in Flash 8 (mode bit 4): a document exported to a
// file of its own inside a parent sprite joins the export's external movies and gives the parent the
// lines that load it (event flag 2, mode 4); false when it is not such a document.
bool AssembleProjectClassScript(CSwfExport& ex, CObject* document, CEventScriptRegistry& registry, uint32_t mode);
// The file an externally exported document is written to: its export file name without the folder,
// with the extension swf.
std::string ExternalMovieFileName(CObject* document);
// Quotes a text as a script string literal's body (backslash, quotes and line breaks escaped).
std::string EscapeScriptString(const char* text);

// Whether a unit counts as active for the walk.
bool SwfIsActive(CObject* unit);
