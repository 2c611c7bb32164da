// Image files for the tests: a private folder, loading and saving through the extension dispatch,
// and ImageMagick as the judge of pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../image/bitmap_test_support.h"
#include "object/document_types.h"
#include "orvo_core_error/orvo_core_error.h"
#include "raster/formats/image_formats.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace image_test {

using bitmap_test::Held;

inline std::string ImageDir() {
    static std::string dir = [] {
        std::string d = TestTempDir() + "/image_files";
        RunCommand("mkdir -p '" + d + "'");
        return d;
    }();
    return dir;
}

inline std::string PathOf(const std::string& name) { return ImageDir() + "/" + name; }

// The registry and the table of file types.
inline void EnsureFileTypes() {
    EnsureTypeRegistry();
    if (FileTypeCount() == 0) {
        // Rows whose classes this test executable does not build are left out quietly.
        PushErrorsEnabled(false);
        RegisterFileTypes();
        PopErrorsEnabled();
    }
}

// A new Bitmap element loaded from the file (held by the caller's Held).
inline CBitmap* LoadBitmap(const std::string& path, bool* ok = nullptr) {
    EnsureFileTypes();
    auto* b = new CBitmap(1);
    bool done = b->LoadFile(path.c_str());
    if (ok != nullptr)
        *ok = done;
    return b;
}

// Saves the element to the path through the export dispatch.
inline bool SaveBitmap(CBitmap* b, const std::string& path) {
    EnsureFileTypes();
    b->SetExportFileName(path.c_str(), 0);
    return b->SaveAs();
}

// Runs ImageMagick's convert with the arguments; true on success.
inline bool Convert(const std::string& args) { return RunCommand("convert " + args + " 2>/dev/null") == 0; }

// The number of pixels that differ between two image files ("compare -metric AE"); -1 on failure.
inline long DifferingPixels(const std::string& a, const std::string& b, const std::string& fuzz = "") {
    std::string out;
    std::string command = "compare -metric AE " + (fuzz.empty() ? "" : "-fuzz " + fuzz + " ") + "'" + a + "' '" +
                          b + "' null: 2>&1";
    RunCommand(command, &out);
    if (out.empty() || !(out[0] >= '0' && out[0] <= '9'))
        return -1;
    return std::strtol(out.c_str(), nullptr, 10);
}

// The element's canvas as a PPM file at the path.
inline std::string WritePpm(CBitmap* b, const std::string& name) {
    std::string path = PathOf(name);
    PutFile(path, bitmap_test::AsPpm(b));
    return path;
}

// Whether the program is on the PATH.
inline bool HasProgram(const std::string& name) { return RunCommand("command -v " + name + " >/dev/null") == 0; }

// A test picture: colours that change along x and y.
inline CBitmap* NewGradient(int32_t w, int32_t h, PixelFormat format) {
    EnsureFileTypes();
    CBitmap* b = bitmap_test::NewSizedBitmap(w, h, format);
    CBitmapData* d = b->GetBitmapData();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            d->SetColor(static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1)),
                        static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1)), static_cast<uint8_t>((x * 7 + y * 13) & 255),
                        static_cast<uint8_t>(255 - ((x + y) & 127)));
            d->PixelAt(x, y);
            d->PlotPixel();
        }
    return b;
}

}  // namespace image_test
