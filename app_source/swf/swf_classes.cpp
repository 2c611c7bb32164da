/*
 * Gathers the SWF layer's separate registration steps into one call for start-up.
 */
#include "swf/swf_classes.h"

#include "swf/edit_text_export.h"
#include "swf/element_rows.h"
#include "swf/export_walk.h"
#include "swf/frame_export.h"

void RegisterSwfClasses() {
    RegisterSwfWalkRows();
    RegisterSwfElementRows();
    RegisterEditTextRows();
    InstallSwfFrameExport();
}
