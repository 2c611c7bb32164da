/*
 * Runs the registration functions of the layers in one fixed order, once per process. The static
 * flag makes repeated calls harmless, so every entry point may call it without asking whether
 * another already did.
 */
#include "shell/startup.h"

#include "codegen/button_export.h"
#include "codegen/codegen_setup.h"
#include "elements/buttons/button.h"
#include "elements/display_classes.h"
#include "page/fields/text_field.h"
#include "elements/text/text_element.h"
#include "export/export_dispatch.h"
#include "object/type_registry.h"
#include "page/html.h"
#include "page/html_color.h"
#include "raster/image/image_classes.h"
#include "raster/formats/image_formats.h"
#include "raster/raster_classes.h"
#include "script/script_prototypes.h"
#include "swf/swf_classes.h"
#include "timeline/timeline_classes.h"
#include "vector/paint/paint.h"
#include "vector/vector_classes.h"
#include "values/runtime/runtime_classes.h"

void RegisterAllLayers() {
    // The flag is set before the first registration, so a call made from inside one of them
    // returns at once instead of starting the sequence again.
    static bool done = false;
    if (done) return;
    done = true;
    // Bottom up: each layer's classes and rows, then the table that lists them in its fixed order.
    RegisterRuntimeClasses();
    RegisterScriptClasses();
    RegisterRasterClasses();
    RegisterVectorClasses();
    RegisterElementClasses();
    RegisterImageClasses();
    RegisterPaintClasses();
    RegisterTextClasses();
    RegisterButtonClasses();
    RegisterImageFileClasses();
    RegisterPageColors();
    RegisterPageClasses();
    RegisterFieldClasses();
    RegisterTimelineClasses();
    RegisterSwfClasses();
    RegisterCodegen();
    RegisterButtonExport();
    RegisterExportLayer();
    // This stays last, because the table is built from what the calls above registered; a new
    // layer's call belongs above it.
    RegisterPrototypes();
}
