#include "swf/swf_classes.h"

#include "swf/element_rows.h"
#include "swf/export_walk.h"
#include "swf/frame_export.h"

void RegisterSwfClasses() {
    RegisterSwfWalkRows();
    RegisterSwfElementRows();
    InstallSwfFrameExport();
}
