// The installed-font list as seen by readers that keep their own kind of entry (the page engine's
// font chooser): a family's name, outline flag and name picture, without the entry type itself.
#pragma once

#include <cstdint>

// One family of the list; the picture is 1 bit per pixel, rows of `previewStride` bytes, most
// significant bit first, a set bit being ink.
struct CInstalledFamily {
    const char* name = "";
    uint8_t truetype = 0;
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* preview = nullptr;
    int32_t previewStride = 0;
};

// Whether the pixel (x, y) of a name picture is ink; false outside it.
inline bool PreviewInkAt(const uint8_t* preview, int32_t stride, int32_t width, int32_t height, int32_t x, int32_t y) {
    return preview != nullptr && x >= 0 && y >= 0 && x < width && y < height &&
           (preview[static_cast<size_t>(y) * stride + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

// The number of families in the list, which its first reader builds.
int32_t InstalledFamilyCount();
// Family i in list order (sorted byte-wise by name); valid for the whole run.
CInstalledFamily InstalledFamilyAt(int32_t i);
