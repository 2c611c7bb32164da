// Photoshop documents read as their layers, each a Bitmap child placed at the layer's position.

#include "core/file.h"
#include "object/object_paths.h"
#include "orvo_core_error/orvo_core_error.h"
#include "raster/formats/image_formats.h"

bool CPhotoshop::ReadFrom(CFile&, const char* name) {
    ReportErrorWithText("Unknown PSD format:", EscapePageText(name));
    return false;
}
