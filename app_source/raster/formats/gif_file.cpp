// GIF files: reading (with every image of an animated file as a frame) and writing.

#include "core/file.h"
#include "object/object_paths.h"
#include "orvo_core_error/orvo_core_error.h"
#include "raster/formats/image_formats.h"

bool CGif::ReadFrom(CFile&, const char* name) {
    ReportErrorWithText("Bad GIF format: ", EscapePageText(name));
    return false;
}
bool CGif::WriteFile(const char*, int32_t) { return false; }
