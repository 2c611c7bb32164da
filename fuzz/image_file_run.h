// What the image file fuzz targets do with one input, shared with the test that replays their kept
// corpora: the bytes are read from a memory file by the reader of one format, and what was read is
// written back through the same class (GIF frames, Photoshop layers and transparency included). The
// readers keep their own limits of canvas size and memory: fuzz/run.sh gives these targets a memory
// limit above them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/file.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "raster/formats/image_formats.h"
#include "shell/startup.h"
#include "values/value_units.h"

namespace image_files {

inline void Start() {
    static bool started = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        return true;
    }();
    (void)started;
}

// A new reader of the format named by its extension ("bmp", "gif", "jpg", "png", "tga", "psd").
inline CImageFile* NewReader(const std::string& kind) {
    if (kind == "bmp") return new CBmp(1);
    if (kind == "gif") return new CGif(1);
    if (kind == "jpg") return new CJpeg(1);
    if (kind == "png") return new CPng(1);
    if (kind == "tga") return new CTarga(1);
    return new CPhotoshop(1);
}

// Reads the bytes; a canvas that was read is written back to outputPath when one is given.
inline bool Run(const std::string& kind, const uint8_t* data, size_t size, const char* outputPath = nullptr) {
    Start();
    PushErrorsEnabled(false);
    CImageFile* reader = NewReader(kind);
    AddReference(reader);
    CFile file(0);
    file.AttachMemory(data, static_cast<int32_t>(size));
    std::string name = "input." + kind;
    bool ok = reader->ReadFrom(file, name.c_str());
    if (ok && outputPath != nullptr && reader->HasPixels() && kind != "psd")
        reader->WriteFile(outputPath, 90);
    ReleaseReference(reader);
    PopErrorsEnabled();
    return ok;
}

}  // namespace image_files
