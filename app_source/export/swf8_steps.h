// The steps of the SWF 8 export driver that work on the export copy through the element export walk
// and the code generation (see CSwf8ExportSteps).
#pragma once

#include "export/swf8_export.h"

// Sets every step but the copy's release to the real one.
void FillRealSwf8ExportSteps(CSwf8ExportSteps& steps);
// The clone the export works on: the document's identity, properties and items, with the working
// frame rate and a link to the document. Null when it cannot be made.
CProject* MakeExportCopy(CProject* document, double workingFrameRate);
