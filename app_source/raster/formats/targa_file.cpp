// Truevision TGA files: colour-mapped, true-colour and grey images, plain or run-length encoded.

#include <cstring>
#include <vector>

#include "core/file.h"
#include "object/object_paths.h"
#include "orvo_core_error/orvo_core_error.h"
#include "raster/formats/image_formats.h"

namespace {

// Low byte first: the bytes 0x40, 0x01 give 320. Nothing is bounds-checked here; ReadFrom calls it
// only on header offsets that its 18-byte minimum covers.
uint32_t U16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }

}  // namespace

PixelFormat CTarga::SaveFormat(PixelFormat format) { return SavedAsCommonFormat(format); }

// Reads everything left in the file into memory, decodes the 18-byte header, sets up the canvas
// and palette, then unpacks pixels by the offset `at`. A bad header or a failed allocation returns
// false, while pixel data that ends early still succeeds and leaves the rest of the canvas zero.
bool CTarga::ReadFrom(CFile& file, const char* name) {
    CString kept(name);
    int32_t size = file.Remaining();
    // A negative size must not reach the cast to size_t, where it would become a huge length.
    std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
    if (size < 18 || !file.Read(bytes.data(), size)) {
        ReportErrorWithText("Bad file format: ", EscapePageText(kept.data));
        return false;
    }
    const uint8_t* p = bytes.data();
    std::memcpy(header, p, 18);
    int32_t idLength = p[0];
    int32_t mapType = p[1];
    int32_t type = p[2];
    int32_t mapLength = static_cast<int32_t>(U16(p + 5));
    int32_t entrySize = p[7];
    int32_t width = static_cast<int32_t>(U16(p + 12));
    int32_t height = static_cast<int32_t>(U16(p + 14));
    int32_t depth = p[16];
    bool topDown = (p[17] & 0x20) != 0;
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3. The switch lets only these six
    // through, which the later `type >= 9` test relies on.
    switch (type) {
        case 1:
        case 9:
            if (depth != 8) {
                ReportError("Format not supported");
                return false;
            }
            // The palette loop below steps three bytes per entry, so only 24-bit map entries can
            // be taken.
            if (entrySize != 24) {
                ReportError("Targa type not supported");
                return false;
            }
            break;
        case 2:
        case 10:
            if (depth != 16 && depth != 24 && depth != 32) {
                ReportError("Targa type not supported");
                return false;
            }
            break;
        case 3:
        case 11:
            if (depth != 8) {
                ReportError("Targa type not supported");
                return false;
            }
            break;
        default: ReportError("Targa type not supported"); return false;
    }
    // Depth 8 covers both mapped and grey images; a grey one becomes an indexed canvas with a grey
    // ramp as its palette.
    PixelFormat format = depth == 8 ? kPixelIndexed : depth == 16 ? kPixel555 : depth == 32 ? kPixelBgra : kPixelBgr;
    FreshCanvas();
    if (!CheckHeaderSize(kept.data, width, height, format) || !SetBitmapSize(width, height, format))
        return false;
    CBitmapData* data = GetBitmapData();
    int64_t at = 18 + idLength;
    if (type == 1 || type == 9) {
        if (!AllocatePalette())
            return false;
        // The map's own length is honoured: entries past it stay black.
        for (int32_t i = 0; i < mapLength && i < 256; ++i) {
            int64_t e = at + static_cast<int64_t>(i) * 3;
            // An entry cut off by the end of the file is dropped whole, and the loop ends there.
            if (e + 2 >= size)
                break;
            // Map entries are stored blue, green, red, while the palette is red first.
            data->palette[i * 3] = p[e + 2];
            data->palette[i * 3 + 1] = p[e + 1];
            data->palette[i * 3 + 2] = p[e];
        }
    } else if (type == 3 || type == 11) {
        if (!AllocatePalette())
            return false;
        FillGreyPalette(data);
    }
    if (!AllocateBitmap())
        return false;
    // The palette loop left `at` on the map, so it is stepped over here, also for true-colour
    // images that carry one. Entries of 15 bits occupy two bytes; 256 entries of 24 bits skip 768
    // bytes.
    if (mapType != 0)
        at += static_cast<int64_t>(mapLength) * (entrySize == 15 ? 16 : entrySize) / 8;
    int32_t bpp = data->bytesPerPixel;
    bool encoded = type >= 9;
    // A run-length packet may go on into the next row: the run state outlives the row.
    int32_t runLeft = 0;
    bool repeat = false;
    const uint8_t* value = nullptr;
    // Stands in for a pixel past the end of the data, four bytes being the widest pixel. Its
    // address also marks a repeat value that could not be read, which the row test below compares.
    static const uint8_t kZero[4] = {0, 0, 0, 0};
    for (int32_t r = 0; r < height; ++r) {
        // The canvas comes zero-filled. Once the file's data has run out, every pixel left would be
        // written as zero (unless a run still repeats a value read before the end): the rows stop
        // there, so a short file announcing a huge image costs its allocation, not a fill of it.
        if (at + bpp > size && !(encoded && repeat && runLeft > 0 && value != kZero))
            break;
        // File row 0 is the bottom row unless the top-down bit is set: with height 10 it goes to
        // canvas row 9.
        uint8_t* target = data->PixelAddress(0, topDown ? r : height - 1 - r);
        for (int32_t x = 0; x < width; ++x, target += bpp) {
            const uint8_t* source;
            if (!encoded) {
                source = at + bpp <= size ? p + at : kZero;
                at += bpp;
            } else {
                if (runLeft == 0) {
                    // Past the end the packet header reads as 0, a literal run of one pixel, so
                    // the loop still moves on and writes zero.
                    uint8_t h = at < size ? p[at] : 0;
                    ++at;
                    repeat = (h & 0x80) != 0;
                    // The low seven bits hold the count less one: 0x83 repeats one value over 4
                    // pixels, 0x02 is followed by 3 literal pixels.
                    runLeft = (h & 0x7F) + 1;
                    if (repeat) {
                        value = at + bpp <= size ? p + at : kZero;
                        at += bpp;
                    }
                }
                if (repeat) {
                    source = value;
                } else {
                    source = at + bpp <= size ? p + at : kZero;
                    at += bpp;
                }
                --runLeft;
            }
            std::memcpy(target, source, static_cast<size_t>(bpp));
            if (bpp == 2)
                target[1] &= 0x7F;  // the attribute bit is no colour
        }
    }
    FinishRead(kept.data);
    return true;
}

// Writes an uncompressed file: type 1 with a 256-entry map for an indexed canvas, type 2
// otherwise. Rejects a canvas without pixels, an indexed one without a palette and formats outside
// the indexed to BGRA range before the file is created.
bool CTarga::WriteFile(const char* fileName, int32_t) {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr || !data->HasPixels() || data->format < kPixelIndexed || data->format > kPixelBgra ||
        (data->format == kPixelIndexed && data->palette == nullptr))
        return false;
    CFile file;
    if (!file.Create(fileName))
        return false;
    bool indexed = data->format == kPixelIndexed;
    // Clearing the header also leaves the top-down bit at 0, which is why the rows below go out
    // bottom first.
    std::memset(header, 0, sizeof header);
    header[1] = indexed ? 1 : 0;
    header[2] = indexed ? 1 : 2;
    if (indexed) {
        // This is the high byte of the map length, so 1 here with 0 in the low byte means 256.
        header[6] = 1;  // 256 entries
        header[7] = 24;
    }
    header[12] = static_cast<uint8_t>(data->width);
    header[13] = static_cast<uint8_t>(data->width >> 8);
    header[14] = static_cast<uint8_t>(data->height);
    header[15] = static_cast<uint8_t>(data->height >> 8);
    header[16] = static_cast<uint8_t>(data->bytesPerPixel * 8);
    // Width and height have two bytes each in the header, so a side above 65535 fails instead of
    // being written truncated.
    bool ok = data->width <= 65535 && data->height <= 65535 && file.Write(header, 18);
    if (ok && indexed) {
        uint8_t map[768];
        for (int32_t i = 0; i < 256; ++i) {
            map[i * 3] = data->palette[i * 3 + 2];
            map[i * 3 + 1] = data->palette[i * 3 + 1];
            map[i * 3 + 2] = data->palette[i * 3];
        }
        ok = file.Write(map, 768);
    }
    for (int32_t y = data->height - 1; ok && y >= 0; --y)
        ok = file.Write(data->PixelAddress(0, y), data->width * data->bytesPerPixel);
    // CloseWritten stands first so that the file is closed even when an earlier write failed; the
    // other order would skip it.
    return file.CloseWritten() && ok;
}
