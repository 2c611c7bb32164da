/*
 * Manages the memory and geometry of a raster buffer and presents it to scripts as a unit. SetSize
 * records the geometry without allocating, so it comes before the allocating methods, which size
 * their blocks by byteSize. Pixels may lie in a block of their own, behind the header in one
 * block, or in a top-down section with a device context; the owns flags and dibSection tell Free
 * which blocks to give back. Pixel, header and section blocks pass through one pair of helpers
 * that count them against a budget shared by all canvases; palettes and lookup tables are not
 * counted.
 */
#include "raster/bitmap_data.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/object_file.h"
#include "core/pool_alloc.h"
#include "object/method_call.h"
#include "object/object.h"
#include "object/script_context.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/device_context.h"
#include "platform/memory.h"
#include "raster/bitmap_data_methods.h"
#include "raster/pixel_math.h"
#include "values/rectangle_value.h"
#include "values/value_units.h"

namespace {

// The size of a canvas is the bounds of the element that holds it: a change of it counts as a change
// of a property value, so that bounds kept of the element are taken again.
void NoteSizeChange(const CBitmapData& data, int32_t w, int32_t h) {
    // Compares with the fields as they still stand, so callers must call this before they store
    // the new width and height; afterwards the two would match and the change would go unnoticed.
    if (w != data.width || h != data.height)
        ++g_objectChangeEpoch;
}

// Offsets inside the bitmap information block.
constexpr int kHeaderWidth = 4;
constexpr int kHeaderHeight = 8;
constexpr int kHeaderPlanes = 12;
constexpr int kHeaderBitCount = 14;
constexpr int kHeaderColorsUsed = 32;
constexpr int kHeaderInfoSize = 40;

// Copying through memcpy lets these write at a header offset without any demand on the alignment
// of the address.
void PutU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void PutI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
int32_t GetI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The memory all canvases hold together (pixels, headers, sections), and its budget (0: the default).
std::atomic<int64_t> g_canvasBytes{0};
std::atomic<int64_t> g_canvasBudget{0};

// A zero-filled block of at least size bytes for a canvas of w x h (size receives the block's usable
// size), counted against the budget; null, with a report (a script error of ctx, which stops the
// script, when one is given), when the budget or the system has no room for it.
uint8_t* TakeCanvasBlock(int& size, int32_t w, int32_t h, CScriptContext* ctx) {
    const int asked = size;
    void* block = nullptr;
    // The limit itself is allowed: with a budget of 1000 bytes and 600 in use, a request for 400
    // passes and one for 401 is refused.
    if (g_canvasBytes.load() + asked <= CanvasMemoryBudget()) block = PoolTryAlloc(size, true);
    if (block == nullptr) {
        std::snprintf(MessageBuffer(), kMessageBufferSize, "Cannot allocate %d bytes for a bitmap of %d x %d", asked,
                      w, h);
        ReportScriptError(MessageBuffer(), ctx);
        size = 0;
        return nullptr;
    }
    // PoolTryAlloc may have changed size, and the changed value is what is counted. The caller has
    // to keep it (capacity, headerCapacity, dibBytes) and hand the same number to
    // ReturnCanvasBlock, or the total drifts.
    g_canvasBytes += size;
    return static_cast<uint8_t*>(block);
}

// Null is accepted and leaves the count alone, so an owner need not test its pointer first.
void ReturnCanvasBlock(void* block, int size) {
    if (block == nullptr)
        return;
    g_canvasBytes -= size;
    PoolFree(block, size);
}

}  // namespace

int64_t CanvasMemoryBudget() {
    const int64_t set = g_canvasBudget.load();
    if (set > 0)
        return set;
    // Half the machine's memory: what is left keeps the program and the rest of the system running.
    static const int64_t half = [] {
        const int64_t physical = PhysicalMemoryBytes();
        return physical > 0 ? physical / 2 : int64_t{4} << 30;
    }();
    return half;
}

// A lower budget releases nothing: canvases keep their blocks, and the new limit is met at the
// next allocation. Negative values are stored as 0, the mark for the default.
void SetCanvasMemoryBudget(int64_t bytes) { g_canvasBudget = bytes > 0 ? bytes : 0; }

int64_t CanvasMemoryInUse() { return g_canvasBytes.load(); }

// ---- geometry ----

int32_t CBitmapData::BytesPerPixel(PixelFormat f) {
    // Indexed by format code, so 5 (red first) takes 3 bytes, 6 takes 2 and 7 takes 1. Codes
    // outside 0..7 give 0.
    static constexpr int32_t kBytes[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    return f >= 0 && f < 8 ? kBytes[f] : 0;
}

// Not a full inverse of BytesPerPixel: format 5 has 3 bytes, and 3 bytes give format 3. Code that
// must keep formats 5 to 7 has to carry the format itself.
PixelFormat CBitmapData::GetPixelFormat(int32_t bytes) {
    return bytes < 1 ? 1 : (bytes > 4 ? 4 : bytes);
}

int32_t CBitmapData::StrideFor(int32_t w, int32_t bytes) {
    // Five pixels of 3 bytes give 15 + 3 = 18, rounded down to 16. The mask also cuts the result
    // to 16 bits, which loses nothing for rows that FitsCanvas accepts, since their limit of
    // 65,532 is itself a multiple of 4.
    return static_cast<int32_t>((static_cast<int64_t>(w) * bytes + 3) & 0xFFFC);
}

namespace {

// Whether the geometry fits the buffer: a row within 16 bits, the whole within the memory cap.
bool FitsCanvas(int32_t w, int32_t h, int32_t bytes) {
    if (w < 0 || h < 0 || bytes < 0 || bytes > 4)
        return false;
    // Computed in 64 bits so that a huge width cannot wrap round and pass. At 4 bytes per pixel
    // the widest row is 16,383 pixels, and such a canvas may have 4096 rows. The cap on the whole
    // also keeps stride * height within the 32-bit byteSize.
    int64_t row = static_cast<int64_t>(w) * bytes;
    if (row > kMaxRowBytes)
        return false;
    return ((row + 3) & ~3ll) * h <= kMaxCanvasBytes;
}

bool ReportSize(int32_t w, int32_t h, int32_t bytes) {
    std::snprintf(MessageBuffer(), kMessageBufferSize, "Bitmap size not supported: %d x %d, %d bytes per pixel",
                  w, h, bytes);
    return ReportError(MessageBuffer());
}

}  // namespace

bool CBitmapData::CheckSize(int32_t w, int32_t h, int32_t bytes) {
    // Stricter than SetSize, which takes zero sides as an empty geometry; callers that need real
    // pixels check here first.
    if (w < 1 || h < 1 || bytes < 1 || !FitsCanvas(w, h, bytes))
        return ReportSize(w, h, bytes);
    return true;
}

// Forgets the raw pointers without freeing their blocks, so a buffer that holds memory must go
// through Free first, as Reset does. In the constructor the sides are already 0, so no size change
// is counted.
void CBitmapData::Init() {
    NoteSizeChange(*this, 0, 0);
    pixels = palette = header = nullptr;
    ownsHeader = ownsPixels = ownsPalette = false;
    sizeChanged = false;
    byteSize = capacity = headerSize = headerCapacity = 0;
    width = height = bytesPerPixel = stride = 0;
    format = kPixelNone;
    memoryDc = nullptr;
    dibSection = nullptr;
    dibBytes = 0;
    rowPointer = cursor = nullptr;
    nearestIndex = nearestValid = nullptr;
    hasRequest = false;
    requestedWidth = requestedHeight = requestedBytesPerPixel = 0;
    bottomUp = true;
    transparent = true;
}

bool CBitmapData::SetSize(int32_t w, int32_t h, PixelFormat f) {
    int32_t bytes = BytesPerPixel(f);
    // Every refusal comes before the first assignment, so a refused call leaves the old geometry
    // whole.
    if (f < 0 || f > kPixelMask || !FitsCanvas(w, h, bytes))
        return ReportSize(w, h, bytes);
    format = f;
    bytesPerPixel = bytes;
    NoteSizeChange(*this, w, h);
    width = w;
    height = h;
    stride = StrideFor(w, bytes);
    byteSize = stride * h;
    // An existing header has to follow the geometry. The height is written as a positive number,
    // even if CreateDibSection had negated it, which is why that method sets the sign again on
    // each call.
    if (header != nullptr) {
        PutI32(header + kHeaderWidth, w);
        PutI32(header + kHeaderHeight, h);
        PutU16(header + kHeaderBitCount, static_cast<uint16_t>(8 * bytes));
    }
    return true;
}

// Changes how the bytes are read, not how they are laid out: stride, byteSize and the header stay
// as they were. SetSize is the call that recomputes them.
void CBitmapData::SetFormat(PixelFormat f) {
    format = f;
    bytesPerPixel = BytesPerPixel(f);
}

// ---- memory ----

void CBitmapData::FillHeader() {
    std::memset(header, 0, kBitmapHeaderSize);
    PutI32(header, kHeaderInfoSize);
    PutI32(header + kHeaderWidth, width);
    // A positive height marks the rows as stored bottom-up in a bitmap information block;
    // CreateDibSection turns it negative for top-down rows.
    PutI32(header + kHeaderHeight, height);
    PutU16(header + kHeaderPlanes, 1);
    PutU16(header + kHeaderBitCount, static_cast<uint16_t>(8 * bytesPerPixel));
    PutI32(header + kHeaderColorsUsed, 256);
    if (palette == nullptr)
        return;
    // Palette entries are red, green, blue, while header entries are blue, green, red and a zero
    // byte. Entry 2 is read from palette bytes 6 to 8 and written at header bytes 48 to 51.
    // Without a palette the entries stay zero.
    uint8_t* entry = header + kHeaderInfoSize;
    for (int i = 0; i < 256; ++i, entry += 4) {
        entry[0] = palette[i * 3 + 2];
        entry[1] = palette[i * 3 + 1];
        entry[2] = palette[i * 3];
        entry[3] = 0;
    }
}

bool CBitmapData::AllocateHeader(bool packed) {
    // A header already owned is kept as it is, even if packed is asked for and it has no pixels
    // behind it; CopyTo therefore tests the pixels pointer as well.
    if (ownsHeader)
        return true;
    // With packed set, header and pixels share one block, so byteSize must be set beforehand.
    // ownsPixels stays false, because the pixels are released with the header.
    int size = kBitmapHeaderSize + (packed ? byteSize : 0);
    uint8_t* block = TakeCanvasBlock(size, width, height, nullptr);
    if (block == nullptr)
        return false;
    headerSize = kBitmapHeaderSize;
    header = block;
    headerCapacity = size;
    ownsHeader = true;
    if (packed)
        pixels = header + kBitmapHeaderSize;
    FillHeader();
    return true;
}

bool CBitmapData::AllocatePixels(CScriptContext* ctx) {
    if (ownsPixels) {
        // Blocks grow but do not shrink, so a smaller geometry reuses the memory with its old
        // content. When growing from 400 to 600 bytes, the first 400 are copied as raw bytes and
        // the rest is zero. The old block is still counted while the new one is taken, so the
        // budget must have room for both.
        if (capacity < byteSize) {
            int size = byteSize;
            uint8_t* block = TakeCanvasBlock(size, width, height, ctx);
            if (block == nullptr)
                return false;
            std::memcpy(block, pixels, static_cast<size_t>(capacity));
            ReturnCanvasBlock(pixels, capacity);
            pixels = block;
            capacity = size;
        }
        return true;
    }
    if (pixels != nullptr)
        ReportError("Internal bitmap reallocation");
    int size = byteSize;
    uint8_t* block = TakeCanvasBlock(size, width, height, ctx);
    if (block == nullptr)
        return false;
    pixels = block;
    capacity = size;
    ownsPixels = true;
    return true;
}

bool CBitmapData::AllocatePalette() {
    if (palette != nullptr)
        return true;
    int size = kPaletteBytes;
    palette = static_cast<uint8_t*>(PoolAlloc(size, true));
    if (palette == nullptr)
        return false;
    ownsPalette = true;
    return true;
}

void CBitmapData::DeleteDibSection() {
    if (memoryDc == nullptr)
        return;
    // The device context is attached to the section's memory, so it goes before the block does.
    // Pixels is cleared only if it points at the section, which leaves pixels held elsewhere
    // untouched.
    memoryDc.reset();
    if (pixels == dibSection)
        pixels = nullptr;
    ReturnCanvasBlock(dibSection, dibBytes);
    dibSection = nullptr;
    dibBytes = 0;
}

bool CBitmapData::CreateDibSection() {
    if (header == nullptr && !AllocateHeader(false))
        return false;
    int32_t h = GetI32(header + kHeaderHeight);
    // Negative height means top-down rows. Testing the sign first keeps a repeated call from
    // flipping it back.
    PutI32(header + kHeaderHeight, h < 0 ? h : -h);
    bottomUp = false;
    if (GetI32(header + kHeaderWidth) == 0 || GetI32(header + kHeaderHeight) == 0)
        return false;
    // The old section goes before the new one is taken, so the two are not counted together. Its
    // content is not carried over: the new section starts zero-filled.
    DeleteDibSection();
    int size = byteSize;
    uint8_t* block = TakeCanvasBlock(size, width, height, nullptr);
    if (block == nullptr)
        return false;
    auto dc = std::make_unique<CDeviceContext>();
    if (!dc->Attach(block, width, height, 8 * bytesPerPixel, stride)) {
        ReturnCanvasBlock(block, size);
        return false;
    }
    // Owned pixels would be lost behind the section.
    if (ownsPixels) {
        ReturnCanvasBlock(pixels, capacity);
        ownsPixels = false;
        capacity = 0;
    }
    memoryDc = std::move(dc);
    dibSection = block;
    dibBytes = size;
    pixels = block;
    // Both may still point into the memory that pixels has just left.
    rowPointer = cursor = nullptr;
    return true;
}

void CBitmapData::Free() {
    if (ownsHeader) {
        // Packed pixels lie inside the header's block and vanish with it; clearing the pointer
        // keeps it from outliving that block. The geometry fields survive Free, so the buffer can
        // be allocated again at the same size.
        if (pixels == header + kBitmapHeaderSize)
            pixels = nullptr;
        ReturnCanvasBlock(header, headerCapacity);
    }
    if (ownsPixels)
        ReturnCanvasBlock(pixels, capacity);
    if (ownsPalette)
        PoolFree(palette, kPaletteBytes);
    DeleteDibSection();
    header = pixels = palette = nullptr;
    ownsHeader = ownsPixels = ownsPalette = false;
    capacity = headerCapacity = 0;
    rowPointer = cursor = nullptr;
    if (nearestIndex != nullptr)
        PoolFree(nearestIndex, kNearestTableBytes);
    if (nearestValid != nullptr)
        PoolFree(nearestValid, kNearestTableBytes);
    nearestIndex = nearestValid = nullptr;
}

CBitmapData::~CBitmapData() { Free(); }

bool CBitmapData::Resize(int32_t w, int32_t h, PixelFormat f, bool clear) {
    // Equal sides end the call even when f differs, unless sizeChanged is set.
    if (!sizeChanged && w == width && h == height)
        return true;
    if (memoryDc != nullptr) {
        DeleteDibSection();
        // A buffer with a section keeps its own format and ignores f. It needs no clearing either,
        // because the new section comes zero-filled.
        if (!SetSize(w, h, format))
            return false;
        return CreateDibSection();
    }
    if (!SetSize(w, h, f) || !AllocatePixels())
        return false;
    // Needed because AllocatePixels may hand back the earlier block, whose bytes were laid out for
    // the previous geometry.
    if (clear)
        std::memset(pixels, 0, static_cast<size_t>(byteSize));
    return true;
}

// Bit 8 copies the geometry and any waiting request, bit 0x20 the content. Bit 0x2000000 stops
// after the geometry, whatever 0x20 says.
void CBitmapData::CopyTo(CBitmapData* target, uint32_t flags) {
    if (flags & 8) {
        target->SetSize(width, height, format);
        target->hasRequest = hasRequest;
        target->requestedWidth = requestedWidth;
        target->requestedHeight = requestedHeight;
        target->requestedBytesPerPixel = requestedBytesPerPixel;
    }
    if (flags & 0x2000000)
        return;
    if (flags & 0x40)
        InternalError();
    if (!(flags & 0x20))
        return;
    target->bottomUp = bottomUp;
    bool copied = false;
    // The target gets memory arranged after the source's ownership. A section is not recreated:
    // its pixels go into a block packed behind a header, and the copied bottomUp keeps the row
    // order right. Pixels that the source neither owns nor holds in a header block or section are
    // not copied, though a palette still is.
    if (ownsHeader && ownsPixels) {
        copied = target->AllocateHeader(false) && target->AllocatePixels();
    } else if (ownsHeader || memoryDc != nullptr) {
        copied = target->AllocateHeader(true) && target->pixels != nullptr;
    } else if (ownsPixels) {
        copied = target->AllocatePixels();
    }
    // The target holds byteSize bytes only when its geometry is this one's.
    if (copied && pixels != nullptr && target->byteSize == byteSize)
        std::memcpy(target->pixels, pixels, static_cast<size_t>(byteSize));
    if (palette != nullptr && target->AllocatePalette())
        std::memcpy(target->palette, palette, kPaletteBytes);
}

CBitmapData* CBitmapData::Clone(uint32_t flags) {
    CBitmapData* copy = new CBitmapData();
    copy->red = red;
    copy->green = green;
    copy->blue = blue;
    copy->alpha = alpha;
    CopyTo(copy, flags);
    return copy;
}

bool CBitmapData::CheckValid(CMethodCall& call) {
    if (pixels != nullptr)
        return true;
    return ReportScriptError("Invalid BitmapData", call.ctx);
}

// ---- the unit ----

const char* CBitmapData::AsText(CScriptContext*) {
    static char text[80];
    // The text lives in one static buffer shared by all canvases, so the next call overwrites it.
    // The depth shown is bytes per pixel: a 32-bit canvas prints 4.
    std::snprintf(text, sizeof text, "(width=%d, height=%d, depth=%d)", width, height, bytesPerPixel);
    return text;
}

CUnit* CBitmapData::GetProperty(const char* name, CScriptContext* ctx) {
    if (std::strcmp(name, "width") == 0)
        return NewIntegerUnit(width);
    if (std::strcmp(name, "height") == 0)
        return NewIntegerUnit(height);
    if (std::strcmp(name, "transparent") == 0)
        return NewBooleanUnit(transparent);
    if (std::strcmp(name, "rect") == 0)
        return NewRectangleUnitFromRect(0, 0, width, height);
    return CUnit::GetProperty(name, ctx);
}

void CBitmapData::ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) {
    int32_t w = call.ArgInteger(0);
    int32_t h = call.ArgInteger(1);
    // The order matters: CheckSize turns away zero sides, SetSize fixes byteSize, and
    // AllocatePixels then takes that many bytes, reporting a failure as an error of the running
    // script.
    if (!CheckSize(w, h, 4) || !SetSize(w, h, kPixelBgra) || !AllocatePixels(ctx))
        return;
    transparent = call.ArgBooleanOr(2, true);
    uint32_t fill = call.ArgUnsignedOr(3, 0);
    // An opaque canvas overrides the alpha given: 0x00336699 is stored as 0xFF336699.
    if (!transparent)
        fill |= 0xFF000000u;
    for (int32_t y = 0; y < height; ++y)
        Fill32Words(PixelAddress(0, y), fill, width);
}

bool CBitmapData::Save(CObjectFile& file) {
    // Load reads these five numbers back in the same order, so a change here needs the same change
    // there.
    file.WriteVarUInt(0);
    file.WriteVarUInt(hasRequest ? requestedWidth : width);
    file.WriteVarUInt(hasRequest ? requestedHeight : height);
    int32_t bytes = hasRequest ? requestedBytesPerPixel : bytesPerPixel;
    file.WriteVarUInt(bytes);
    // A waiting request is saved in place of the current geometry. If it alters the byte count,
    // the format is derived from that count; otherwise the real code is kept. Format 6 with 2
    // bytes requested is written as 6, with 4 bytes requested as 4.
    return file.WriteVarUInt(hasRequest && bytes != bytesPerPixel ? GetPixelFormat(bytes) : format);
}

bool CBitmapData::Load(CObjectFile& file) {
    // The geometry read may not be the memory's: the owner allocates afresh.
    if (pixels != nullptr)
        Free();
    // The leading number is read just to move past it.
    file.ReadVarUInt();
    const int32_t w = static_cast<int32_t>(file.ReadVarUInt());
    const int32_t h = static_cast<int32_t>(file.ReadVarUInt());
    // Must run before the sides are stored, since it compares them with the old ones.
    NoteSizeChange(*this, w, h);
    width = w;
    height = h;
    bytesPerPixel = static_cast<int32_t>(file.ReadVarUInt());
    format = static_cast<int32_t>(file.ReadVarUInt());
    return !file.Overrun();
}

CBitmapData* NewBitmapData() { return new CBitmapData(); }

const CUnitClass kBitmapDataClass = {
    kBitmapDataTypeId, "BitmapData", nullptr, nullptr, nullptr, nullptr, 2, 4,
    kCapDeletedOnRelease, kDefaultDisplayColor, nullptr, &RegisterBitmapDataMethods};

const CUnitClass& CBitmapData::Class() const { return kBitmapDataClass; }
