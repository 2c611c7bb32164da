/*
 * Turns a raster element into SWF records: a bitmap character, and a rectangle shape that shows
 * it. ExportBitmapElementSwf goes through ExportSwfBitmapShape, which reuses the character
 * registered for a linked file or has ExportSwfBitmapCharacter make one, with ExportSwfBitmapData
 * choosing the encoding; the shape and its placement follow. The record makers read the canvas
 * without checking the element's state fully, so Usable runs before ExportSwfBitmapData picks one.
 * A record belongs to the code holding it until a movie takes it, and whatever is not added is
 * deleted here.
 */
#include "swf/swf_bitmap_export.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/pool_alloc.h"
#include "object/array.h"
#include "raster/bitmap_data.h"
#include "raster/formats/image_formats.h"
#include "raster/image/bitmap.h"
#include "swf/swf_record.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"

namespace {

// Only the text from the last dot counts, so "a.jpg.png" is no JPEG; a null name or one without a
// dot gives false.
bool HasJpegExtension(const char* name) {
    const char* dot = name != nullptr ? std::strrchr(name, '.') : nullptr;
    return dot != nullptr && (CompareNoCase(dot, ".jpg") == 0 || CompareNoCase(dot, ".jpeg") == 0);
}

// The element is linked to its file: it was loaded from one that it names.
const char* LinkedFile(CBitmap* bitmap) {
    if (!bitmap->HasLoadFile())
        return nullptr;
    const char* name = bitmap->GetLoadFileName();
    // An empty name counts as no link, so unrelated elements never share a character under it.
    return name != nullptr && name[0] != 0 ? name : nullptr;
}

// The fallback is used both without a project and with a project that lacks the property.
double ProjectNumber(CSwfExportTarget& target, const char* name, double fallback) {
    CObject* project = target.GetSwfProject();
    return project != nullptr && project->FindProperty(name) >= 0 ? project->GetNumberProperty(name) : fallback;
}

// Never returns null, so callers can pass the result straight to strcmp.
const char* ProjectText(CSwfExportTarget& target, const char* name) {
    CObject* project = target.GetSwfProject();
    const char* text = project != nullptr ? project->GetTextProperty(name) : nullptr;
    return text != nullptr ? text : "";
}

// A plain Bitmap of the element's size holding a copy of its pixels in the format.
CBitmap* CopyInFormat(CBitmap* bitmap, CBitmap* made, PixelFormat format) {
    // Only the size, the palette and the pixel memory are set up here; the callers fill in the
    // pixels with CopyPixelsTo. The result carries one reference that the caller must release.
    int32_t w = bitmap->CanvasWidth(), h = bitmap->CanvasHeight();
    AddReference(made);
    // The order counts: size and format come first, and an indexed copy gets its palette before
    // its pixels. The first step to fail skips the rest.
    bool ok = made->SetBitmapSize(w, h, format) && (format != kPixelIndexed || made->AllocatePalette()) &&
              made->AllocateBitmap();
    if (!ok) {
        ReleaseReference(made);
        return nullptr;
    }
    return made;
}

// Calls visit(x, y, r, g, b, a, key) for every pixel, rows from the top.
template <class Visit>
void ForEachPixel(CBitmap* bitmap, bool useKey, Visit visit) {
    CBitmapData* data = bitmap->GetBitmapData();
    for (int32_t y = 0; y < data->height; ++y)
        for (int32_t x = 0; x < data->width; ++x) {
            // PixelAt selects the pixel and ReadPixel loads it into the colour fields used below.
            // A pixel that cannot be read is still visited, as transparent black, so the visitor
            // fills every position of its output.
            if (data->PixelAt(x, y) == nullptr || data->ReadPixel() == nullptr) {
                visit(x, y, 0, 0, 0, 0, false);
                continue;
            }
            uint8_t a = data->format == kPixelBgra ? data->alpha : 255;
            // IsKeyPixel takes no coordinates, so it is asked right after the pixel has been read.
            bool key = useKey && bitmap->IsKeyPixel();
            visit(x, y, data->red, data->green, data->blue, a, key);
        }
}

// Loading comes before the canvas is looked at, since the data pointer is fetched only afterwards.
// A canvas with a zero side is refused too.
bool Usable(CBitmap* bitmap) {
    if (bitmap == nullptr || !bitmap->EnsureLoaded(false))
        return false;
    CBitmapData* data = bitmap->GetBitmapData();
    return data != nullptr && data->HasPixels() && data->width > 0 && data->height > 0;
}

// The alpha comes from the element's canvas, one byte per pixel, as the JPEG data carries none.
// The JPEG must therefore have the canvas's size, which both callers see to.
CSwfCharacterTag* JpegRecord(CBitmap* bitmap, const uint8_t* jpeg, int32_t length, bool withAlpha) {
    if (!withAlpha)
        return MakeSwfDefineBitsJpeg2(jpeg, length);
    CByteStream alpha;
    if (!GetAlphaMask(bitmap, bitmap->PrepareTransparency(), alpha))
        return nullptr;
    return MakeSwfDefineBitsJpeg3(jpeg, length, alpha.data, alpha.length);
}

}  // namespace

// Each level clears that many low bits and sets them again, so 255 stays 255 at every quality.
// Entry 0 stays 0, which keeps transparent pixels fully transparent. Above 90 the table changes
// nothing.
void BuildLosslessQualityTable(double quality, uint8_t table[256]) {
    static const uint8_t masks[6] = {255, 252, 248, 240, 224, 192};
    static const uint8_t adds[6] = {0, 3, 7, 15, 31, 63};
    int32_t level = quality <= 30 ? 4 : quality <= 50 ? 3 : quality <= 70 ? 2 : quality <= 90 ? 1 : 0;
    table[0] = 0;
    for (int32_t v = 1; v < 256; ++v) {
        // Values below 128 lose one bit more. At quality 60 the level is 2: 200 gives (200 & 248)
        // + 7 = 207, while 100 uses level 3 and gives (100 & 240) + 15 = 111.
        int32_t l = std::min(level + (quality <= 90 && v < 128 ? 1 : 0), 5);
        table[v] = static_cast<uint8_t>((v & masks[l]) + adds[l]);
    }
}

bool GetAlphaMask(CBitmap* bitmap, bool applyKey, CByteStream& out) {
    CBitmapData* data = bitmap != nullptr ? bitmap->GetBitmapData() : nullptr;
    if (data == nullptr || !data->HasPixels())
        return false;
    // The whole mask is sized before the walk, because the visitor writes by index into this
    // block.
    uint8_t* bytes = out.SetLength(data->width * data->height);
    if (bytes == nullptr)
        return false;
    ForEachPixel(bitmap, applyKey, [&](int32_t x, int32_t y, uint8_t, uint8_t, uint8_t, uint8_t a, bool key) {
        bytes[static_cast<int64_t>(y) * data->width + x] = key ? 0 : a;
    });
    return true;
}

CSwfCharacterTag* ExportSwfLossless(CBitmap* bitmap, double quality) {
    CBitmap* temp = CopyInFormat(bitmap, new CBitmap(1), kPixelIndexed);
    if (temp == nullptr)
        return nullptr;
    auto* counts = static_cast<int32_t*>(std::calloc(kHistogramBins, sizeof(int32_t)));
    if (counts == nullptr) {
        ReleaseReference(temp);
        return nullptr;
    }
    bitmap->histogramValid = false;
    int32_t distinct = bitmap->CountColors(counts);
    // Quality is a percentage of the distinct colours: 200 colours at 50 ask for 100 entries, and
    // 1000 colours at 100 are cut to 255. BuildPalette then returns the count that the colour
    // table below uses.
    int32_t count = std::clamp(static_cast<int32_t>(distinct * quality / 100), 2, 255);
    count = temp->BuildPalette(counts, count);
    std::free(counts);
    // The map is built against the copy's palette, so it has to follow BuildPalette and come
    // before the pixels are copied.
    bitmap->BuildPaletteMap(temp);
    bitmap->CopyPixelsTo(temp);
    CBitmapData* data = temp->GetBitmapData();
    bool keyed = bitmap->PrepareTransparency();
    int32_t keyIndex = bitmap->keyIndex;
    // The key index refers to the element's own palette; when the colours were remapped, it is
    // translated to the entry of the new palette.
    if (bitmap->paletteMapValid && bitmap->paletteIndexMap != nullptr)
        keyIndex = bitmap->paletteIndexMap[keyIndex];
    uint8_t table[256 * 4] = {};
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* rgb = data->palette + i * 3;
        // The key entry is zero in its colour as well as its alpha, since the format stores
        // colours multiplied by alpha.
        bool clear = keyed && i == keyIndex;
        table[i * 4] = clear ? 0 : rgb[0];
        table[i * 4 + 1] = clear ? 0 : rgb[1];
        table[i * 4 + 2] = clear ? 0 : rgb[2];
        table[i * 4 + 3] = clear ? 0 : 255;
    }
    CByteStream rows;
    // Whole strides are written, so any padding at the end of a row goes along with the pixels.
    for (int32_t y = 0; y < data->height; ++y)
        rows.WriteBytes(data->SeekPixel(0, y), data->stride);
    // Only a keyed image needs record type 36, whose colour table has alpha; type 20 is the opaque
    // one.
    CSwfCharacterTag* tag = MakeSwfDefineBitsLossless(keyed ? 36 : 20, 3, data->width, data->height, rows.data,
                                                      rows.length, table, count);
    ReleaseReference(temp);
    return tag;
}

CSwfCharacterTag* ExportSwfLosslessArgb(CBitmap* bitmap, double quality) {
    CBitmapData* data = bitmap->GetBitmapData();
    uint8_t table[256];
    BuildLosslessQualityTable(quality, table);
    bool keyed = bitmap->PrepareTransparency();
    // Counted in 64 bits because stream lengths are 32-bit: a square canvas passes up to 23170
    // pixels a side, and a larger one gives null instead of a wrapped size.
    const int64_t bytes = int64_t{data->width} * data->height * 4;
    if (bytes > 0x7FFFFFF0)
        return nullptr;
    CByteStream pixels;
    uint8_t* out = pixels.SetLength(static_cast<int32_t>(bytes));
    if (out == nullptr)
        return nullptr;
    ForEachPixel(bitmap, keyed, [&](int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool key) {
        uint8_t* p = out + (static_cast<int64_t>(y) * data->width + x) * 4;
        // Alpha goes through the table as well, and the colours are then multiplied by it. At
        // quality 60, red 200 with alpha 128 becomes alpha 135 and red 207 * 135 / 255 = 109. A
        // key pixel takes table[0], so all its four bytes are 0.
        int32_t alpha = table[key ? 0 : a];
        p[0] = static_cast<uint8_t>(alpha);
        p[1] = static_cast<uint8_t>(table[r] * alpha / 255);
        p[2] = static_cast<uint8_t>(table[g] * alpha / 255);
        p[3] = static_cast<uint8_t>(table[b] * alpha / 255);
    });
    return MakeSwfDefineBitsLossless(36, 5, data->width, data->height, out, pixels.length, nullptr, 0);
}

CSwfCharacterTag* ExportSwfJpeg(CBitmap* bitmap, int32_t quality) {
    // Decided from the element, because the BGR copy made next has no alpha left to ask about.
    bool withAlpha = bitmap->PrepareTransparency() || bitmap->GetBitmapData()->format == kPixelBgra;
    auto* jpeg = static_cast<CJpeg*>(CopyInFormat(bitmap, new CJpeg(1), kPixelBgr));
    if (jpeg == nullptr)
        return nullptr;
    bitmap->CopyPixelsTo(jpeg);
    // Encoded in memory: nothing is written to disk.
    CFile file(0);
    file.memoryMode = true;
    // The encoder gets a quality from 1 to 100, so a setting of 0 is encoded as 1.
    bool ok = jpeg->WriteTo(file, std::clamp(quality, 1, 100));
    // The copy is released before the result is checked, so success and failure both free it.
    ReleaseReference(jpeg);
    if (!ok || file.memory.length <= 0)
        return nullptr;
    return JpegRecord(bitmap, file.memory.data, file.memory.length, withAlpha);
}

// Reusing the file's bytes avoids a second lossy encoding. They are read, decoded and compared
// with the canvas, and null sends the caller on to a fresh encoding.
CSwfCharacterTag* ExportSwfSourceJpeg(CBitmap* bitmap) {
    const char* name = LinkedFile(bitmap);
    CBitmapData* data = bitmap->GetBitmapData();
    if (name == nullptr || data == nullptr)
        return nullptr;
    CFile file(0);
    int32_t size = 0;
    uint8_t* bytes = file.ReadAll(name, size);
    if (bytes == nullptr)
        return nullptr;
    if (size <= 0) {
        PoolFree(bytes, size);
        return nullptr;
    }
    // The file must still decode to the canvas: same size, and the same pixels (a later edit of the
    // canvas would otherwise be lost).
    auto* decoded = new CJpeg(1);
    AddReference(decoded);
    CFile memory(0);
    memory.AttachMemory(bytes, size);
    bool same = decoded->ReadFrom(memory, name);
    CBitmapData* fresh = decoded->GetBitmapData();
    same = same && fresh != nullptr && fresh->HasPixels() && fresh->width == data->width &&
           fresh->height == data->height;
    // The first unreadable or differing pixel clears the flag, which ends both loops.
    for (int32_t y = 0; same && y < data->height; ++y)
        for (int32_t x = 0; same && x < data->width; ++x) {
            if (data->PixelAt(x, y) == nullptr || data->ReadPixel() == nullptr || fresh->PixelAt(x, y) == nullptr ||
                fresh->ReadPixel() == nullptr)
                same = false;
            else
                same = data->red == fresh->red && data->green == fresh->green && data->blue == fresh->blue;
        }
    // Released only after the comparison, since fresh belongs to the decoded picture.
    ReleaseReference(decoded);
    CSwfCharacterTag* tag = same ? JpegRecord(bitmap, bytes, size, bitmap->PrepareTransparency()) : nullptr;
    // The raw bytes are freed once JpegRecord has used them, with the size they were read with.
    PoolFree(bytes, size);
    return tag;
}

CSwfCharacterTag* ExportSwfBitmapData(CSwfExportTarget& target, CBitmap* bitmap) {
    if (!Usable(bitmap))
        return nullptr;
    bool isJpegFile = HasJpegExtension(bitmap->GetLoadFileName());
    const char* modeText = bitmap->GetTextProperty("compression_mode");
    // A missing mode is treated as "project".
    const char* mode = modeText != nullptr ? modeText : "project";
    double quality = bitmap->GetNumberProperty("compression_quality");
    if (std::strcmp(mode, "project") == 0) {
        mode = "auto";
        quality = ProjectNumber(target, "compression_quality", quality);
    }
    // Palette images reach their full colour count at quality 90 already: 90 * 10 / 9 = 100, and
    // 45 gives 50.
    double paletteQuality = quality * 10 / 9;
    if (std::strcmp(mode, "gif") == 0)
        return ExportSwfLossless(bitmap, paletteQuality);
    if (std::strcmp(mode, "jpeg") == 0)
        return ExportSwfJpeg(bitmap, static_cast<int32_t>(quality));
    if (std::strcmp(mode, "zip") == 0)
        return ExportSwfLosslessArgb(bitmap, quality);
    // From here on the mode is automatic. An indexed canvas already has a palette, so it stays a
    // palette image.
    if (bitmap->GetBitmapData()->format == kPixelIndexed)
        return ExportSwfLossless(bitmap, paletteQuality);
    // Only a quality of exactly 100 takes the source file; when the canvas no longer matches it,
    // the choice below goes on as usual.
    if (isJpegFile && quality == 100)
        if (CSwfCharacterTag* source = ExportSwfSourceJpeg(bitmap))
            return source;
    // Both encodings are made and the shorter body wins, with a tie going to the lossless one. The
    // loser is deleted here because no movie holds it.
    CSwfCharacterTag* jpeg = ExportSwfJpeg(bitmap, static_cast<int32_t>(quality));
    CSwfCharacterTag* lossless = ExportSwfLosslessArgb(bitmap, quality);
    if (jpeg == nullptr)
        return lossless;
    if (lossless == nullptr || jpeg->body.length < lossless->body.length) {
        delete lossless;
        return jpeg;
    }
    delete jpeg;
    return lossless;
}

int32_t ExportSwfBitmapCharacter(CSwfExportTarget& target, CBitmap* bitmap) {
    if (!Usable(bitmap))
        return -1;
    CSwfCharacterTag* tag = ExportSwfBitmapData(target, bitmap);
    if (tag == nullptr)
        return -1;
    // Read before the record is handed over or deleted.
    int32_t id = tag->GetCharacterId();
    if (CSwfMovie* movie = target.GetSwfMovie())
        movie->AddRecord(tag);
    else
        delete tag;
    // An unlinked element has no key to register, so each export of it defines a character of its
    // own.
    if (const char* file = LinkedFile(bitmap))
        target.RegisterSwfBitmapCharacter(file, id);
    return id;
}

CSwfDefineShape* ExportSwfBitmapFill(CBitmap* bitmap, int32_t characterId, int32_t width, int32_t height, bool repeat,
                                     bool smooth, bool fit) {
    // Shape coordinates are in twips, 20 to a pixel. A scale of 20 therefore shows one bitmap
    // pixel as one movie pixel.
    auto* shape = new CSwfDefineShape(CRect{0, 0, width * 20, height * 20});
    double scaleX = 20, scaleY = 20;
    int32_t cw = bitmap->CanvasWidth(), ch = bitmap->CanvasHeight();
    if (fit && cw > 0 && ch > 0 && width > 0 && height > 0) {
        // Stretches the canvas to the requested size, plus a small surplus: a canvas 100 wide
        // shown at 200 gets 200 * 20 / 100 + 2 / 200 = 40.01.
        scaleX = width * 20.0 / cw + 2.0 / width;
        scaleY = height * 20.0 / ch + 2.0 / height;
    }
    // The scales are 16.16 fixed point, so 20 is stored as 1310720.
    auto* matrix = new CSwfMatrix(true, static_cast<int32_t>(scaleX * 65536), static_cast<int32_t>(scaleY * 65536),
                                  false, 0, 0, -4, -4);
    shape->AddFillStyle(new CSwfBitmapFill(characterId, matrix, repeat, smooth));
    shape->EndShape();
    AddFilledRectangleRecords(*shape, width * 20, height * 20);
    return shape;
}

// A missing property or an unknown value means no smoothing.
bool IsSmoothRender(CSwfExportTarget& target, CBitmap* bitmap) {
    const char* smooth = bitmap->GetTextProperty("smooth_render");
    if (smooth != nullptr && std::strcmp(smooth, "on") == 0)
        return true;
    if (smooth != nullptr && std::strcmp(smooth, "project") == 0)
        return std::strcmp(ProjectText(target, "swf_quality"), "best") == 0;
    return false;
}

bool ExportSwfBitmapShape(CSwfExportTarget& target, CBitmap* bitmap, int32_t width, int32_t height, bool repeat,
                          bool smooth, bool fit, int32_t x, int32_t y, int32_t* outId, int32_t* outDepth,
                          CObject* owner, uint32_t ownerFlags) {
    if (bitmap == nullptr)
        return false;
    const char* file = LinkedFile(bitmap);
    // A hit skips the encoding; the shape is still made anew, so linked elements can differ in
    // size, repeat and smoothing.
    int32_t id = file != nullptr ? target.FindSwfBitmapCharacter(file) : -1;
    if (id == -1)
        id = ExportSwfBitmapCharacter(target, bitmap);
    if (id == -1)
        return false;
    CSwfDefineShape* shape = ExportSwfBitmapFill(bitmap, id, width, height, repeat, smooth, fit);
    int32_t shapeId = shape->GetCharacterId();
    if (CSwfMovie* movie = target.GetSwfMovie())
        movie->AddRecord(shape);
    else
        delete shape;
    // The depth is taken only once there is a shape to place, so a failed export uses none up.
    int32_t depth = target.NextSwfDepth();
    if (owner != nullptr)
        target.AddSwfPlacement(owner, shapeId, depth, ownerFlags, x, y);
    else
        target.AddSwfPlacement(bitmap, shapeId, depth, 256, x, y);
    if (outId != nullptr)
        *outId = shapeId;
    if (outDepth != nullptr)
        *outDepth = depth;
    return true;
}

void ExportBitmapElementSwf(CSwfExportTarget& target, CBitmap* bitmap, CArray* exportList, uint32_t flags) {
    if ((flags & 2) != 0 || !Usable(bitmap))
        return;
    bool smooth = IsSmoothRender(target, bitmap);
    // The canvas's own size with fit off gives an unscaled picture.
    if (!ExportSwfBitmapShape(target, bitmap, bitmap->CanvasWidth(), bitmap->CanvasHeight(), false, smooth, false, 0,
                              0))
        return;
    // Appended only after success, so the list gets no element that placed nothing.
    if (exportList != nullptr)
        exportList->AddUnit(bitmap, -1, 0);
}
