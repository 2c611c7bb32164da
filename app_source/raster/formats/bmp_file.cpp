// Windows bitmap files: 1, 2, 4, 8, 16, 24 and 32 bits per pixel read, the canvas's own bytes written.

#include <cstring>
#include <vector>

#include "core/file.h"
#include "object/object_paths.h"
#include "orvo_core_error/orvo_core_error.h"
#include "raster/formats/image_formats.h"

namespace {

// The bytes are joined one by one, low byte first, so the result depends neither on the machine's
// byte order nor on p being aligned: 0x36, 0x04 gives 0x0436 = 1078.
uint32_t U16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before its shift, because an int of 128 or more shifted left
// by 24 would run into the sign bit.
uint32_t U32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24; }
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

constexpr int32_t kFileHeader = 14;
constexpr int32_t kInfoHeader = 40;

// A 32-bit file whose fourth bytes are all 0 leaves them unused (as most writers of such files do):
// its pixels are opaque. Otherwise the fourth byte is each pixel's alpha, as this class writes it.
void OpaqueWithoutAlpha(CBitmapData* data) {
    // This pass has to see the whole picture before anything is written: one non-zero fourth byte,
    // even in the last row, keeps the alpha of all pixels as it was read.
    for (int32_t y = 0; y < data->height; ++y) {
        const uint8_t* p = data->PixelAddress(0, y);
        for (int32_t x = 0; x < data->width; ++x)
            if (p[x * 4 + 3] != 0)
                return;
    }
    for (int32_t y = 0; y < data->height; ++y) {
        uint8_t* p = data->PixelAddress(0, y);
        for (int32_t x = 0; x < data->width; ++x)
            p[x * 4 + 3] = 255;
    }
}

}  // namespace

PixelFormat CBmp::SaveFormat(PixelFormat format) { return SavedAsCommonFormat(format); }

bool CBmp::ReadFrom(CFile& file, const char* name) {
    CString kept(name);
    int32_t size = file.Remaining();
    std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
    // Passing this test guarantees 54 bytes, which covers the fixed header fields read below; the
    // last of them, the colour count, lies at bytes 46 to 49.
    if (size < kFileHeader + kInfoHeader || !file.Read(bytes.data(), size) || bytes[0] != 'B' || bytes[1] != 'M') {
        ReportErrorWithText("Bad file format: ", EscapePageText(kept.data));
        return false;
    }
    const uint8_t* p = bytes.data();
    uint32_t pixelOffset = U32(p + 10);
    uint32_t headerSize = U32(p + 14);
    // Both sizes are signed in the file and widened to 64 bits here, so negating the height and
    // multiplying the width by the pixel size cannot overflow.
    int64_t width = static_cast<int32_t>(U32(p + 18));
    int64_t height = static_cast<int32_t>(U32(p + 22));
    uint32_t bits = U16(p + 28);
    uint32_t compression = U32(p + 30);
    uint32_t colorsUsed = U32(p + 46);
    // Keeps the whole header inside the file. The mask test below depends on it: a header of 52
    // bytes ends at byte 66, just behind the third mask at 62 to 65.
    if (headerSize < kInfoHeader || headerSize > static_cast<uint32_t>(size - kFileHeader)) {
        ReportErrorWithText("Bad file format: ", EscapePageText(kept.data));
        return false;
    }
    // Sixteen-bit files with the 5:5:5 masks spelt out are plain 5:5:5 files.
    bool masks555 = compression == 3 && bits == 16 && headerSize >= 52 && U32(p + 54) == 0x7C00 &&
                    U32(p + 58) == 0x03E0 && U32(p + 62) == 0x001F;
    if (compression != 0 && !masks555) {
        ReportErrorWithText("Compression not supported: ", EscapePageText(kept.data));
        return false;
    }
    // Rows in the file are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes
    // and are stored as 16, 10 pixels of 1 bit take 2 and are stored as 4.
    int32_t rowBytes;
    switch (bits) {
        case 1: rowBytes = static_cast<int32_t>(((width + 7) / 8 + 3) & ~3ll); break;
        case 2: rowBytes = static_cast<int32_t>(((width + 3) / 4 + 3) & ~3ll); break;
        case 4: rowBytes = static_cast<int32_t>(((width + 1) / 2 + 3) & ~3ll); break;
        case 8: rowBytes = static_cast<int32_t>((width + 3) & ~3ll); break;
        case 16: rowBytes = static_cast<int32_t>((width * 2 + 3) & ~3ll); break;
        case 24: rowBytes = static_cast<int32_t>((width * 3 + 3) & ~3ll); break;
        case 32: rowBytes = static_cast<int32_t>(width * 4); break;
        default: ReportErrorWithText("Color depth not supported: ", EscapePageText(kept.data)); return false;
    }
    bool topDown = height < 0;
    if (topDown)
        height = -height;
    // Depths of 8 bits and less all become one index byte per pixel; the row loop unpacks the
    // narrower ones.
    PixelFormat format = bits == 16 ? kPixel555 : bits == 24 ? kPixelBgr : bits == 32 ? kPixelBgra : kPixelIndexed;
    FreshCanvas();
    if (!CheckHeaderSize(kept.data, width, height, format) ||
        !SetBitmapSize(static_cast<int32_t>(width), static_cast<int32_t>(height), format))
        return false;
    CBitmapData* data = GetBitmapData();
    int64_t tableAt = kFileHeader + headerSize;
    if (masks555 && headerSize == kInfoHeader)
        tableAt += 12;  // the three masks follow a 40-byte header
    int64_t entries = 0;
    if (bits <= 8) {
        // A colour count of 0, or one too large for the depth, means the full table: 16 entries
        // for 4 bits.
        entries = int64_t{1} << bits;
        if (colorsUsed != 0 && colorsUsed < static_cast<uint32_t>(entries))
            entries = colorsUsed;
        if (!AllocatePalette())
            return false;
        // Entries are four bytes, blue first, while the canvas palette holds three, red first. The
        // loop also stops at the end of the file.
        for (int64_t i = 0; i < entries && tableAt + i * 4 + 3 < size; ++i) {
            const uint8_t* e = p + tableAt + i * 4;
            data->palette[i * 3] = e[2];
            data->palette[i * 3 + 1] = e[1];
            data->palette[i * 3 + 2] = e[0];
        }
    }
    int64_t pixelsAt = tableAt + entries * 4;
    // The stored offset is used only when it points behind the colour table and into the file;
    // otherwise the pixels are taken to follow the table directly.
    if (pixelOffset >= pixelsAt && pixelOffset < static_cast<uint32_t>(size))
        pixelsAt = pixelOffset;
    if (!AllocateBitmap())
        return false;
    int32_t w = static_cast<int32_t>(width);
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
    for (int32_t r = 0; r < data->height; ++r) {
        int64_t at = pixelsAt + static_cast<int64_t>(r) * rowBytes;
        // The rows past the end of the file stay as the fresh canvas has them, zero.
        if (at >= size)
            break;
        // Clearing first makes the missing part of a row cut short by the end of the file zero
        // instead of a repeat of the row before.
        std::fill(row.begin(), row.end(), 0);
        std::memcpy(row.data(), p + at, static_cast<size_t>(std::min<int64_t>(rowBytes, size - at)));
        // The file's first row is the bottom one unless its height was negative: with height 3,
        // row 0 goes to y = 2.
        uint8_t* target = data->PixelAddress(0, topDown ? r : data->height - 1 - r);
        switch (bits) {
            case 1:
                // The leftmost pixel sits in the highest bit: x = 10 is bit 5 of byte 1.
                for (int32_t x = 0; x < w; ++x) target[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
                break;
            case 2:
                for (int32_t x = 0; x < w; ++x) target[x] = (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
                break;
            case 4:
                for (int32_t x = 0; x < w; ++x) target[x] = (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
                break;
            default: std::memcpy(target, row.data(), static_cast<size_t>(w) * data->bytesPerPixel); break;
        }
    }
    if (bits == 32)
        OpaqueWithoutAlpha(data);
    FinishRead(kept.data);
    return true;
}

bool CBmp::WriteFile(const char* fileName, int32_t) {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr || !data->HasPixels() || data->format < kPixelIndexed || data->format > kPixelBgra ||
        (data->format == kPixelIndexed && data->palette == nullptr))
        return false;
    CFile file;
    if (!file.Create(fileName))
        return false;
    int32_t rowBytes = data->stride;
    bool indexed = data->format == kPixelIndexed;
    // 1078 is the two headers, 14 + 40, plus 256 palette entries of 4 bytes; without a palette the
    // pixels start at 54.
    uint32_t offset = indexed ? 1078 : 54;
    // Fields not set below stay zero, which stands for no compression and, in the colour count,
    // for a full table.
    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(data->height) + offset);
    Put32(header + 10, offset);
    Put32(header + 14, kInfoHeader);
    Put32(header + 18, static_cast<uint32_t>(data->width));
    Put32(header + 22, static_cast<uint32_t>(data->height));
    Put16(header + 26, 1);
    Put16(header + 28, static_cast<uint32_t>(data->bytesPerPixel * 8));
    bool ok = file.Write(header, 54);
    if (ok && indexed) {
        uint8_t table[1024];
        for (int32_t i = 0; i < 256; ++i) {
            table[i * 4] = data->palette[i * 3 + 2];
            table[i * 4 + 1] = data->palette[i * 3 + 1];
            table[i * 4 + 2] = data->palette[i * 3];
            table[i * 4 + 3] = 0;
        }
        ok = file.Write(table, 1024);
    }
    // The positive height in the header promises the bottom row first. Each row goes out with its
    // full stride, matching the file size computed above.
    for (int32_t y = data->height - 1; ok && y >= 0; --y)
        ok = file.Write(data->PixelAddress(0, y), rowBytes);
    // The close comes first in the condition so that it also runs after a failed write.
    return file.CloseWritten() && ok;
}
