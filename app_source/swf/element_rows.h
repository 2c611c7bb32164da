// The walk's rows of the elements that the element exporters write: paintings, bitmaps and Gradient
// elements; and the morph shapes a painting gets from a place record that morphs it.
#pragma once

class CImage;
class CPlaceUnit;
class CSwfExport;
class CSwfRecordList;

// Registers the rows of paintings, bitmaps and Gradient elements on their type ids.
void RegisterSwfElementRows();

// When the record morphs a painting between two states not yet exported for it, the painting's
// placements are taken off the stage (their RemoveObject2 records go to records) and replaced by
// its morph shapes between the states, each at a depth of its own.
void ExportSwfMorphDefinitions(CSwfExport& ex, CImage* element, CPlaceUnit* record, CSwfRecordList& records);
