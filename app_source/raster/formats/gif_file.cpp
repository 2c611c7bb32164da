// GIF files: reading (every image of an animated file becomes a frame) and writing single images and
// looping animations with an LZW encoder over a hashed 4096-entry dictionary.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/file.h"
#include "core/resources.h"
#include "object/array.h"
#include "object/object_paths.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "raster/formats/image_formats.h"
#include "values/value_units.h"

// ---- reading ----

namespace {

// Sub-blocks of image data, read a block at a time.
struct BlockReader {
    CFile* file = nullptr;
    uint8_t block[256];
    // Of block, count bytes are valid and at is the next one to hand out; both start at 0, so the
    // first call of Next loads a block.
    int32_t count = 0;
    int32_t at = 0;
    bool ended = false;  // the zero count was read

    // The next data byte; false when the data has ended.
    bool Next(uint8_t& b) {
        // A block is loaded only when the one before is used up, so the file always stands
        // directly behind the buffered block.
        if (at >= count) {
            if (ended || file->Remaining() < 1)
                return false;
            count = file->ReadByte();
            at = 0;
            // A count is at most 255 and fits the buffer. A block reaching past the end of the
            // file is not handed out in part; it ends the data.
            if (count == 0 || file->Remaining() < count) {
                ended = true;
                return false;
            }
            file->Read(block, count);
        }
        b = block[at++];
        return true;
    }

    // Passes over the rest of the sub-blocks.
    void SkipRest() {
        // Bytes still buffered are simply dropped, since the file already stands on the next count
        // byte. Without this step the block loop in ReadFrom would take leftover image data for
        // block markers.
        while (!ended && file->Remaining() > 0) {
            int32_t n = file->ReadByte();
            if (n == 0)
                break;
            file->Seek(n, 1);
        }
        ended = true;
    }
};

// Sub-blocks are a count byte followed by that many bytes; a count of 0 closes the chain.
void SkipSubBlocks(CFile& file) {
    while (file.Remaining() > 0) {
        int32_t n = file.ReadByte();
        if (n == 0)
            break;
        file.Seek(n, 1);
    }
}

// The memory the frames of one animated file may take together: what one canvas may take. (An
// element that loads the file copies its frames once more.)
constexpr int64_t kMaxFramesBytes = kMaxCanvasBytes;

// The number of images in the blocks from the reading position on, walked as the reader walks them
// and passed over without decoding; the reading position is kept.
int64_t CountImages(CFile& file) {
    int32_t start = file.Tell();
    int64_t images = 0;
    while (file.Remaining() > 0) {
        int32_t b = file.ReadByte();
        // The stop bytes, and the skipping of unknown bytes below, must match the loop in
        // ReadFrom, or the count would differ from the images really read.
        if (b == 0x3B || b == 0xFE)
            break;
        if (b == 0x21) {
            if (file.Remaining() > 0)
                file.ReadByte();
            SkipSubBlocks(file);
            continue;
        }
        if (b != 0x2C)
            continue;
        uint8_t descriptor[9];
        if (file.Remaining() < 9 || !file.Read(descriptor, 9))
            break;
        // The low three bits give the table size: 7 means 3 << 8 = 768 bytes for 256 colours, 0
        // means 6 bytes for two.
        int32_t table = descriptor[8] & 0x80 ? 3 << ((descriptor[8] & 7) + 1) : 0;
        if (file.Remaining() < table + 1)
            break;
        file.Seek(table + 1, 1);  // the table and the minimum code size
        ++images;
        SkipSubBlocks(file);
    }
    file.SeekTo(start);
    return images;
}

}  // namespace

// An LZW decoder. A code stands for a string of palette indexes stored as a chain: suffix holds
// the last index, prefix the code of the string before it, and codes below clear are the indexes
// themselves. Pixels beyond the right or bottom edge of the canvas are decoded but not stored, so
// the position stays right. Broken data is reported and ends the decoding, while the pixels stored
// before it stay.
void CGif::DecodeImage(CFile& file, int32_t left, int32_t top, int32_t width, int32_t height, bool interlaced) {
    CBitmapData* data = GetBitmapData();
    BlockReader reader;
    reader.file = &file;
    int32_t minimum = file.Remaining() > 0 ? file.ReadByte() : 0;
    if (minimum < 2 || minimum > 8) {
        ReportError("Gif decoder");
        reader.SkipRest();
        return;
    }
    // A string grows by one index per dictionary entry, so it cannot outgrow 4096 and fits the
    // stack.
    std::vector<uint8_t> stack(8192), suffix(4096);
    // Lengths start at 1, which is right for the single-index codes; those of longer strings are
    // set as entries are added.
    std::vector<uint16_t> prefix(4096), length(4096, 1);
    // With a minimum of 2, clear is 4, end is 5, the first free code is 6, and codes start 3 bits
    // wide with the limit at 8.
    int32_t clear = 1 << minimum, end = clear + 1, next = clear + 2;
    int32_t size = minimum + 1, limit = 1 << size;
    int32_t previous = -1;
    uint8_t first = 0;
    uint32_t bits = 0;
    int32_t bitCount = 0;
    int32_t x = 0, row = 0, pass = 0, rowsDone = 0;
    static const int32_t kPassStart[4] = {0, 4, 2, 1};
    static const int32_t kPassStep[4] = {8, 8, 4, 2};
    int64_t written = 0;
    int64_t maximum = static_cast<int64_t>(data->width) * data->height;
    // Transparent pixels of later images leave the picture below them.
    bool keepUnder = framesMade && (control[1] & 1) != 0;
    uint8_t transparentIndex = control[4];
    bool failed = false;
    // The row being filled (null when it lies below the canvas) and how many of its pixels lie on it.
    int32_t visible = left < data->width ? std::min(width, data->width - left) : 0;
    // The null result lets the loops below go through a row outside the canvas without storing
    // anything.
    auto rowStart = [&](int32_t r) -> uint8_t* {
        return top + r < data->height && visible > 0 ? data->PixelAddress(left, top + r) : nullptr;
    };
    uint8_t* out = rowStart(0);
    auto nextRow = [&]() {
        x = 0;
        ++rowsDone;
        if (!interlaced) {
            ++row;
        } else {
            // Interlaced rows come in four passes. With height 10 they are 0, 8, then 4, then 2,
            // 6, then 1, 3, 5, 7, 9. The inner loop skips passes that have no row in a low image.
            row += kPassStep[pass];
            while (row >= height && pass < 3) {
                ++pass;
                row = kPassStart[pass];
            }
            // After the last row no pass is left; the clamp keeps row inside the image. It is
            // rowsDone, not row, that ends the decoding.
            if (row >= height)
                row = height - 1;
        }
        out = rowStart(row);
    };
    while (rowsDone < height && written < maximum) {
        // Codes are packed low bit first across byte borders. At most 11 bits are left when a byte
        // is added, so 19 are the most the 32-bit buffer holds.
        while (bitCount < size) {
            uint8_t b;
            if (!reader.Next(b)) {
                failed = true;
                break;
            }
            bits |= static_cast<uint32_t>(b) << bitCount;
            bitCount += 8;
        }
        if (failed)
            break;
        int32_t code = static_cast<int32_t>(bits & ((1u << size) - 1));
        bits >>= size;
        bitCount -= size;
        if (code == end)
            break;
        // A code may run ahead of the dictionary by one entry at most; anything higher has no
        // string.
        if (code > next) {
            failed = true;
            break;
        }
        // Resetting next is enough to forget the dictionary, since higher codes are refused until
        // they are assigned again. With previous at -1 the next code adds no entry, as there is no
        // string to extend.
        if (code == clear) {
            next = clear + 2;
            size = minimum + 1;
            limit = 1 << size;
            previous = -1;
            continue;
        }
        if (code == next && previous < 0) {
            failed = true;
            break;
        }
        // Every entry's prefix is a smaller code, so each walk ends at a root within its length.
        int32_t n = code == next ? length[previous] + 1 : length[code];
        // Knowing the length beforehand lets a string be stored in place without the stack.
        // Strings that cross the visible edge, or images with transparent pixels, need the test of
        // each pixel in the other branch.
        if (out != nullptr && !keepUnder && x + n <= visible) {
            // The whole string lies in this row: written from its end backwards.
            uint8_t* p = out + x + n - 1;
            int32_t walk = code;
            // The code about to be assigned stands for the previous string followed by its own
            // first index. After a string 7, 9 it means 7, 9, 7, and first still holds that 7.
            if (code == next) {
                *p-- = first;
                walk = previous;
            }
            while (walk >= clear) {
                *p-- = suffix[walk];
                walk = prefix[walk];
            }
            *p = static_cast<uint8_t>(walk);
            // The walk ends at the string's first index, which also becomes the suffix of the
            // entry added below.
            first = static_cast<uint8_t>(walk);
            x += n;
            written += n;
            if (x >= width)
                nextRow();
        } else {
            int32_t top_ = 0;
            int32_t walk = code;
            if (code == next) {
                stack[top_++] = first;
                walk = previous;
            }
            while (walk >= clear) {
                stack[top_++] = suffix[walk];
                walk = prefix[walk];
            }
            stack[top_++] = static_cast<uint8_t>(walk);
            first = static_cast<uint8_t>(walk);
            // The stack gives the indexes back in picture order. A string may run over several
            // rows, so nextRow can change x and out in the middle of it.
            while (top_ > 0 && rowsDone < height) {
                uint8_t v = stack[--top_];
                if (out != nullptr && x < visible && !(keepUnder && v == transparentIndex))
                    out[x] = v;
                ++written;
                if (++x >= width)
                    nextRow();
            }
        }
        // Each code after the first adds one entry: the previous string plus the first index of
        // this one. At 4096 entries the dictionary stays as it is until a clear code arrives.
        if (previous >= 0 && next < 4096) {
            prefix[next] = static_cast<uint16_t>(previous);
            suffix[next] = first;
            length[next] = static_cast<uint16_t>(length[previous] + 1);
            ++next;
            // Codes widen as soon as the next free one no longer fits: when next reaches 8, size
            // goes from 3 to 4 bits. Twelve bits is the upper bound.
            if (next >= limit && size < 12) {
                ++size;
                limit <<= 1;
            }
        }
        previous = code;
    }
    if (failed)
        ReportError("Gif decoder");
    // Moves the file behind the closing zero count, whether the decoding ended early, failed or
    // used up all the data.
    reader.SkipRest();
}

bool CGif::ReadImage(CFile& file) {
    if (file.Remaining() < 9)
        return false;
    // The descriptor is kept in the object because RestoreBackground needs this image's rectangle
    // after the image has been drawn.
    file.Read(descriptor, 9);
    int32_t left = descriptor[0] | descriptor[1] << 8;
    int32_t top = descriptor[2] | descriptor[3] << 8;
    int32_t width = descriptor[4] | descriptor[5] << 8;
    int32_t height = descriptor[6] | descriptor[7] << 8;
    uint8_t packed = descriptor[8];
    CBitmapData* data = GetBitmapData();
    if (packed & 0x80) {
        int32_t n = 3 << ((packed & 7) + 1);
        if (file.Remaining() < n)
            return false;
        file.Read(data->palette, n);
    }
    DecodeImage(file, left, top, width, height, (packed & 0x40) != 0);
    return !file.overrun;
}

void CGif::ReadExtension(CFile& file) {
    int32_t label = file.ReadByte();
    if (label != 0xF9) {
        SkipSubBlocks(file);
        return;
    }
    // The six bytes are the block size, the flags, the delay in two bytes, the transparent index
    // and the closing zero.
    if (!file.Read(control, 6)) {
        // A control block cut short by the end of the file: nothing follows it, and the reading
        // position has not moved past it.
        std::memset(control, 0, sizeof control);
        file.Seek(0, 2);
        return;
    }
    if (control[0] != 4)
        file.Seek(control[0] - 4 - 1, 1);  // an odd block size: realign on the terminator
    if (control[1] & 1) {
        SetTransparencyMode("index");
        SetTransparencyIndex(control[4]);
        const uint8_t* entry = GetBitmapData()->palette + control[4] * 3;
        SetTransparencyColor(entry[0], entry[1], entry[2]);
        keyIndex = control[4];
    }
    // The file counts hundredths of a second, so 25 becomes 0.25. Delay and disposal wait in the
    // object until ReadFrom takes them for the next image.
    frameDelay = (control[2] | control[3] << 8) / 100.0;
    disposal = (control[1] >> 2) & 7;
    if (control[0] != 4)
        SkipSubBlocks(file);
}

void CGif::RestoreBackground() {
    // Disposal 2 fills the rectangle of the image last read with the background index from the
    // screen header. It has to run before the next ReadImage, which overwrites the descriptor.
    if (disposal == 2) {
        CBitmapData* data = GetBitmapData();
        int32_t left = descriptor[0] | descriptor[1] << 8;
        int32_t top = descriptor[2] | descriptor[3] << 8;
        int32_t width = descriptor[4] | descriptor[5] << 8;
        int32_t height = descriptor[6] | descriptor[7] << 8;
        for (int32_t y = top; y < top + height && y < data->height; ++y)
            for (int32_t x = left; x < left + width && x < data->width; ++x)
                *data->PixelAddress(x, y) = screen[11];
    }
    // Cleared whatever its value was, so one disposal is applied once; callers that still need it
    // keep a copy.
    disposal = 0;
}

bool CGif::MakeFrame(int32_t n, const char* name) {
    // Every frame holds a copy of the screen: a file whose frames outgrow their memory is refused
    // before the next copy is made (the count taken before reading refuses most of them at once).
    CBitmapData* screenData = GetBitmapData();
    int64_t bytes = static_cast<int64_t>(screenData->byteSize) + kPaletteBytes;
    if (framesBytes + bytes > kMaxFramesBytes)
        return ReportErrorWithText("GIF animation too large for memory: ", EscapePageText(name));
    // The total grows before the copy is made, so the test above always compares the memory of all
    // frames up to and including this one.
    framesBytes += bytes;
    CUnit* frameUnit = CreateObjectByName("Frame", nullptr);
    CArray* frame = frameUnit != nullptr && frameUnit->IsArray() ? dynamic_cast<CArray*>(frameUnit) : nullptr;
    if (frame == nullptr)
        return true;
    auto* bitmap = new CBitmap(1);
    // The canvas is shared by the property copy and replaced by its own copy below: one copy of the
    // pixels per frame, not two.
    CopyPropertiesTo(bitmap, kCloneFull | kCloneShareShared);
    CBitmapData* own = GetBitmapData();
    CBitmapData* copy = own->Clone(kCloneFull);
    // A frame needs a palette of its own, because a later image with a colour table overwrites the
    // one in the canvas.
    if (copy->palette == nullptr && own->palette != nullptr && copy->AllocatePalette())
        std::memcpy(copy->palette, own->palette, kPaletteBytes);
    SetBitmapData(bitmap, copy);
    CopyTransparency(bitmap, true);
    char frameName[32];
    std::snprintf(frameName, sizeof frameName, "Frame %d", n);
    bitmap->SetName(frameName, 0);
    bitmap->SetBackgroundColorOn(false);
    // A frame is an array holding one bitmap, with its delay in seconds as a property. Frames are
    // appended in file order, and ReadFrom looks for the first picture in item 0.
    frame->AddUnit(bitmap, -1, kItemParent);
    frame->SetProperty("delay", NewNumberUnit(frameDelay), kPropTyped, nullptr);
    AddUnit(frame, -1, kItemParent);
    EnableFrames();
    return true;
}

// All images are drawn on one canvas, each over what the ones before it left. A single image makes
// no frame. Only when a second one turns up is the canvas saved as frame 0, and from then on a
// copy is saved after each image.
bool CGif::ReadFrom(CFile& file, const char* name) {
    CString kept(name);
    if (file.Remaining() < 13 || !file.Read(screen, 13) || std::memcmp(screen, "GIF", 3) != 0) {
        ReportErrorWithText("Bad GIF format: ", EscapePageText(kept.data));
        return false;
    }
    int32_t width = screen[6] | screen[7] << 8;
    int32_t height = screen[8] | screen[9] << 8;
    FreshCanvas();
    ClearArray(0);
    framesMade = false;
    if (!CheckHeaderSize(kept.data, width, height, kPixelIndexed) || !SetBitmapSize(width, height, kPixelIndexed) ||
        !AllocatePalette() || !AllocateBitmap())
        return false;
    CBitmapData* data = GetBitmapData();
    if (screen[10] & 0x80) {
        // The same size rule as for an image's own table: flag bits of 3 give 3 << 4 = 48 bytes,
        // 16 colours.
        int32_t n = 3 << ((screen[10] & 7) + 1);
        if (file.Remaining() < n)
            return ReportErrorWithText("GIF file cut short: ", EscapePageText(kept.data));
        file.Read(data->palette, n);
    }
    // Refuses an oversized animation before any decoding. A single image is left out of the test
    // because it makes no frame copies.
    int64_t count = CountImages(file);
    if (count > 1 && count * (static_cast<int64_t>(data->byteSize) + kPaletteBytes) > kMaxFramesBytes)
        return ReportErrorWithText("GIF animation too large for memory: ", EscapePageText(kept.data));
    framesBytes = 0;
    int32_t images = 0;
    double delay = 0;        // of the last image read
    int32_t lastDisposal = 0;
    bool ok = true;
    std::memset(control, 0, sizeof control);
    while (file.Remaining() > 0) {
        int32_t b = file.ReadByte();
        if (b == 0x3B || b == 0xFE)
            break;
        if (b == 0x21) {
            ReadExtension(file);
            continue;
        }
        // A byte that starts no known block is passed over, and the search goes on with the next
        // one.
        if (b != 0x2C)
            continue;
        // The values of the control block before this image are put aside, since the steps below
        // reuse both members for the first image.
        double ownDelay = frameDelay;
        int32_t ownDisposal = disposal;
        if (images == 1) {
            // MakeFrame takes the delay from frameDelay, so the first image's delay stands there
            // during the call and the second's is put back afterwards.
            double pending = frameDelay;
            frameDelay = delay;
            if (!MakeFrame(0, kept.data)) {
                ok = false;
                break;
            }
            // From here on DecodeImage lets transparent pixels show the picture below them.
            framesMade = true;
            frameDelay = pending;
            // The first image's disposal applies before the second is drawn.
            disposal = lastDisposal;
            RestoreBackground();
            disposal = ownDisposal;
        }
        if (!ReadImage(file)) {
            ReportErrorWithText("GIF file cut short: ", EscapePageText(kept.data));
            ok = false;
            break;
        }
        // The copy is made before the disposal, so the frame shows its image and the cleared
        // rectangle is seen only by the next one.
        if (images >= 1) {
            frameDelay = ownDelay;
            if (!MakeFrame(images, kept.data)) {
                ok = false;
                break;
            }
            disposal = ownDisposal;
            RestoreBackground();
        }
        // These two are used once, when the second image arrives and the first still has to be
        // saved and disposed of.
        delay = ownDelay;
        lastDisposal = ownDisposal;
        // Without this reset an image that has no control block would inherit the delay, disposal
        // and transparency flag of the one before.
        frameDelay = 0;
        disposal = 0;
        std::memset(control, 0, sizeof control);
        ++images;
    }
    if (!ok)
        return false;
    // After the loop the canvas holds the last picture. Copying the palette and pixels of frame 0
    // back makes the element's own picture the first one.
    if (framesMade) {
        CArray* frame = dynamic_cast<CArray*>(ItemAt(0));
        CBitmap* first = frame != nullptr && frame->Count() > 0 ? AsBitmap(frame->ItemAt(0)) : nullptr;
        if (first != nullptr && first->GetBitmapData()->pixels != nullptr) {
            CBitmapData* source = first->GetBitmapData();
            std::memcpy(data->palette, source->palette, kPaletteBytes);
            std::memcpy(data->pixels, source->pixels, static_cast<size_t>(data->byteSize));
        }
        SetBackgroundColorOn(true);
    }
    FinishRead(kept.data);
    AutoZoom();
    modified = 0;
    return true;
}

// ---- writing ----

namespace {

// 9973 is prime, so steps of 2039 reach all slots before repeating. At most 4096 codes are stored,
// so a probe always meets either its entry or an empty slot.
constexpr int32_t kHashSlots = 9973;
constexpr int32_t kHashStep = 2039;
constexpr int32_t kDictionarySize = 4096;

// The bit output and the dictionary of one image.
struct Encoder {
    CFile* file = nullptr;
    uint8_t block[256];
    int32_t filled = 0;    // complete bytes in block
    int32_t freeBits = 8;  // of block[filled]
    bool ok = true;
    // An entry is its last index in suffix and the code of the string before it in prefix, as in
    // the decoder. The slots hold codes and serve to find an entry from that pair.
    uint8_t* suffix = nullptr;
    uint16_t* prefix = nullptr;
    uint16_t* slots = nullptr;
    int32_t entries = 0;

    // Packs codes low bit first, as the decoder takes them out. The 3-bit codes 4 and 1 give 4 | 1
    // << 3 = 12 in the first byte and leave 2 bits free.
    void Put(uint32_t code, int32_t size) {
        while (size > 0) {
            // Bits are only ever added with OR, so a byte must be cleared when its first bit is
            // stored.
            if (freeBits == 8)
                block[filled] = 0;
            int32_t take = size < freeBits ? size : freeBits;
            block[filled] |= static_cast<uint8_t>((code & ((1u << take) - 1)) << (8 - freeBits));
            code >>= take;
            size -= take;
            freeBits -= take;
            if (freeBits == 0) {
                freeBits = 8;
                // A sub-block's count is one byte, so a full block is written at 255 bytes with
                // its count in front.
                if (++filled == 255) {
                    uint8_t n = 255;
                    ok = ok && file->Write(&n, 1) && file->Write(block, 255);
                    filled = 0;
                }
            }
        }
    }

    void Flush() {
        // A byte filled in part counts as a whole one. At most 254 bytes are complete here, so the
        // sum fits the count byte.
        int32_t n = filled + (freeBits < 8 ? 1 : 0);
        if (n > 0) {
            uint8_t count = static_cast<uint8_t>(n);
            ok = ok && file->Write(&count, 1) && file->Write(block, n);
        }
        filled = 0;
        freeBits = 8;
    }

    // The fill makes all slots 0xFFFF, the mark for empty, which no code below 4096 can equal. The
    // prefix and suffix arrays need no clearing because they are reached through the slots alone.
    void Reset(int32_t clear) {
        std::memset(slots, 0xFF, sizeof(uint16_t) * kHashSlots);
        entries = clear + 2;
    }

    // The slot of (p, c): found, or the first empty one.
    int32_t Probe(int32_t p, int32_t c, bool& found) {
        // For p = 5 and c = 3 the key is 768 ^ 5 = 773, which is also the first slot; if it is
        // taken by another pair, 2812 is tried next.
        int32_t slot = ((c << 8) ^ p) % kHashSlots;
        for (;;) {
            uint16_t e = slots[slot];
            if (e == 0xFFFF) {
                found = false;
                return slot;
            }
            if (prefix[e] == p && suffix[e] == c) {
                found = true;
                return slot;
            }
            slot = (slot + kHashStep) % kHashSlots;
        }
    }
};

}  // namespace

// The bits needed to number n colours, at least 1 for a positive n: 2 gives 1, 5 gives 3, 256
// gives 8. The lower bound keeps the b - 1 of the header flags from going negative.
int32_t CGif::BitsNeeded(int32_t n) {
    if (n <= 0)
        return 0;
    int32_t bits = 1;
    while ((1 << bits) < n)
        ++bits;
    return bits;
}

int32_t CGif::UsedPaletteSize() {
    CBitmapData* data = GetBitmapData();
    int32_t largest = 0;
    // The scan ends after a row with an index above 128, since the full table of 256 is then
    // certain.
    for (int32_t y = 0; y < data->height && largest <= 128; ++y) {
        const uint8_t* row = data->PixelAddress(0, y);
        for (int32_t x = 0; x < data->width; ++x)
            if (row[x] > largest)
                largest = row[x];
    }
    // Takes the highest set bit and returns the next power of two above the largest index: 5 has
    // bit 2 on top and gives 8, while 0 and 1 give 2.
    for (int32_t bit = 7; bit >= 1; --bit)
        if (largest & (1 << bit))
            return 2 << bit;
    return 2;
}

namespace {

bool WriteU16(CFile& file, int32_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return file.Write(b, 2);
}

// The flags say that a colour table follows and give its size as bits minus one: 16 colours make
// 0xF3. The reader works out the table length from those bits, so paletteSize must be a power of
// two.
bool WriteHeader(CFile& file, CBitmapData* data, int32_t paletteSize) {
    int32_t b = CGif::BitsNeeded(paletteSize);
    uint8_t packed = static_cast<uint8_t>(0xF0 | (b - 1));
    uint8_t tail[3] = {packed, 0, 0};
    return file.Write("GIF87a", 6) && WriteU16(file, data->width) && WriteU16(file, data->height) &&
           file.Write(tail, 3) && file.Write(data->palette, paletteSize * 3);
}

// The block is left out when it would say nothing. The delay is in hundredths of a second, low
// byte first.
bool WriteGraphicControl(CFile& file, bool transparent, uint8_t index, int32_t delay) {
    if (!transparent && delay <= 0)
        return true;
    uint8_t block[8] = {0x21, 0xF9, 4, static_cast<uint8_t>(transparent ? 1 : 0), static_cast<uint8_t>(delay),
                        static_cast<uint8_t>(delay >> 8), index, 0};
    return file.Write(block, 8);
}

// Encodes the rectangle's pixels as LZW image data; false when the dictionary cannot be had or the
// file cannot be written.
bool EncodeImage(CFile& file, CBitmapData* data, int32_t left, int32_t top, int32_t width, int32_t height,
                 int32_t minimum) {
    Encoder e;
    e.file = &file;
    e.suffix = static_cast<uint8_t*>(std::malloc(kDictionarySize));
    e.prefix = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * kDictionarySize));
    e.slots = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * kHashSlots));
    bool ok = e.suffix != nullptr && e.prefix != nullptr && e.slots != nullptr;
    if (ok) {
        uint8_t m = static_cast<uint8_t>(minimum);
        ok = file.Write(&m, 1);
    }
    if (ok) {
        int32_t clear = 1 << minimum, end = clear + 1;
        int32_t size = minimum + 1;
        int32_t largest = (1 << size) - 1;
        e.Reset(clear);
        e.Put(static_cast<uint32_t>(clear), size);
        // The code of the string matched so far, or -1 before the first pixel. It is carried over
        // from row to row, so strings may cross row ends.
        int32_t p = -1;
        for (int32_t y = top; y < top + height; ++y) {
            const uint8_t* row = data->PixelAddress(left, y);
            for (int32_t x = 0; x < width; ++x) {
                int32_t c = row[x];
                if (p < 0) {
                    p = c;
                    continue;
                }
                bool found;
                int32_t slot = e.Probe(p, c, found);
                // The longer string is already known, so nothing is written and the match goes on
                // from its code.
                if (found) {
                    p = e.slots[slot];
                    continue;
                }
                // The match ends here: its code is written, the string extended by c becomes a new
                // entry if there is room, and c starts the next match.
                e.Put(static_cast<uint32_t>(p), size);
                bool full = e.entries >= kDictionarySize;
                int32_t code = e.entries;
                if (!full) {
                    e.prefix[code] = static_cast<uint16_t>(p);
                    e.suffix[code] = static_cast<uint8_t>(c);
                    e.slots[slot] = static_cast<uint16_t>(code);
                    ++e.entries;
                }
                // The decoder adds each entry one code later than this loop, so the width grows
                // only once a code beyond the largest has been assigned. With a minimum of 2,
                // entry 8 brings 4 bits here just when the decoder's next free code reaches 8.
                if (full || code > largest) {
                    // At 12 bits a full dictionary cannot widen any more. The clear code, still
                    // written 12 bits wide, makes the decoder start over together with this side.
                    if (++size > 12) {
                        e.Put(static_cast<uint32_t>(clear), 12);
                        e.Reset(clear);
                        size = minimum + 1;
                    }
                    largest = (1 << size) - 1;
                }
                p = c;
            }
        }
        // The last match is still pending when the pixels run out; p stays -1 only for an empty
        // rectangle.
        if (p >= 0)
            e.Put(static_cast<uint32_t>(p), size);
        e.Put(static_cast<uint32_t>(end), size);
        e.Flush();
        uint8_t zero = 0;
        ok = e.ok && file.Write(&zero, 1);
    }
    std::free(e.suffix);
    std::free(e.prefix);
    std::free(e.slots);
    return ok;
}

bool WriteImage(CFile& file, CBitmapData* data, int32_t left, int32_t top, int32_t width, int32_t height,
                int32_t localPaletteSize, int32_t paletteSize) {
    // An image with its own table gets its code size from that table, otherwise from the one in
    // the file header.
    int32_t b = CGif::BitsNeeded(localPaletteSize > 0 ? localPaletteSize : paletteSize);
    uint8_t packed = localPaletteSize > 0 ? static_cast<uint8_t>(0x80 | (b - 1)) : 0;
    uint8_t intro = 0x2C;
    bool ok = file.Write(&intro, 1) && WriteU16(file, left) && WriteU16(file, top) && WriteU16(file, width) &&
              WriteU16(file, height) && file.Write(&packed, 1);
    if (ok && localPaletteSize > 0)
        ok = file.Write(data->palette, localPaletteSize * 3);
    // LZW data in a GIF starts at a code size of 2 even for two colours, and DecodeImage refuses
    // less.
    int32_t minimum = b < 2 ? 2 : b;
    return ok && EncodeImage(file, data, left, top, width, height, minimum);
}

}  // namespace

bool CGif::WriteFile(const char* fileName, int32_t) {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr || data->format != kPixelIndexed || data->palette == nullptr || !data->HasPixels()) {
        ReportError("GIF requires 256 color format");
        return false;
    }
    int32_t paletteSize = UsedPaletteSize();
    bool transparent = PrepareTransparency();
    CFile file;
    if (!file.Create(fileName))
        return false;
    uint8_t trailer = 0x3B;
    // The parts follow in file order and the chain stops at the first failed write; the file is
    // closed in either case.
    bool ok = WriteHeader(file, data, paletteSize) && WriteGraphicControl(file, transparent, keyIndex, 0) &&
              WriteImage(file, data, 0, 0, data->width, data->height, 0, paletteSize) && file.Write(&trailer, 1);
    return file.CloseWritten() && ok;
}

bool CGif::WriteAnimation(const char* fileName, CArray* frames, int32_t colours, bool perFramePalettes) {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr || data->format != kPixelIndexed || data->palette == nullptr || !data->HasPixels()) {
        ReportError("GIF requires 256 color format");
        return false;
    }
    // Rounds up to a power of two between 2 and 256, as a colour table demands: 100 colours give
    // 128.
    int32_t paletteSize = 2;
    while (paletteSize < colours && paletteSize < 256)
        paletteSize <<= 1;
    CFile file;
    if (!file.Create(fileName))
        return false;
    // The application extension that browsers read as a loop count; its count of 0 means endless
    // repetition.
    static const uint8_t kLoop[19] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    bool ok = WriteHeader(file, data, paletteSize) && file.Write(kLoop, 19);
    // The rows are collected through PixelAddress while the flag still describes the memory, and
    // copied back after it has changed. The row addresses computed for the previous picture below
    // rely on this order of rows.
    if (data->bottomUp) {
        // Top-down rows: the rectangles below walk memory forwards.
        std::vector<uint8_t> rows(static_cast<size_t>(data->byteSize));
        for (int32_t y = 0; y < data->height; ++y)
            std::memcpy(rows.data() + static_cast<size_t>(y) * data->stride, data->PixelAddress(0, y),
                        static_cast<size_t>(data->stride));
        data->bottomUp = false;
        std::memcpy(data->pixels, rows.data(), rows.size());
    }
    std::vector<uint8_t> previous(static_cast<size_t>(data->byteSize));
    int32_t count = frames != nullptr ? frames->Count() : 0;
    for (int32_t i = 0; ok && i < count; ++i) {
        CBitmap* frame = AsBitmap(frames->ItemAt(i));
        if (frame == nullptr || !frame->EnsureLoaded(false))
            continue;
        // Counts the colours of this frame alone and builds the canvas palette from them. The
        // cache has to go because it belongs to the palette just replaced.
        if (perFramePalettes && AllocateColorCounts(kHistogramBins)) {
            std::memset(histogram, 0, sizeof(int32_t) * kHistogramBins);
            frame->histogramValid = false;
            frame->AddToHistogram(histogram);
            BuildPalette(histogram, paletteSize);
            FreeColorCounts();
            data->InvalidatePaletteCache();
        }
        // The map leads from the frame's colours to the canvas palette, so it can be built only
        // after that palette is final for this frame.
        frame->BuildPaletteMap(this);
        // Frames larger than the canvas are clipped to it by the copy.
        frame->CopyPixelsTo(this);
        // The property is in seconds, the file wants hundredths: 0.5 becomes 50.
        int32_t delay = static_cast<int32_t>(frame->GetNumberProperty("delay") * 100);
        bool transparent = PrepareTransparency();
        ok = WriteGraphicControl(file, transparent, keyIndex, delay);
        if (!ok)
            break;
        // Images with palettes of their own go out whole, because equal indexes under two palettes
        // need not be the same colour. With one shared palette, comparing indexes finds the
        // changed pixels.
        if (i == 0 || perFramePalettes) {
            ok = WriteImage(file, data, 0, 0, data->width, data->height, perFramePalettes ? paletteSize : 0, paletteSize);
        } else {
            // The smallest rectangle holding every changed pixel; a frame without changes still shows
            // for its delay as one unchanged pixel.
            int32_t l = data->width, t = data->height, r = -1, b = -1;
            for (int32_t y = 0; y < data->height; ++y) {
                const uint8_t* now = data->PixelAddress(0, y);
                const uint8_t* was = previous.data() + static_cast<size_t>(y) * data->stride;
                for (int32_t x = 0; x < data->width; ++x)
                    if (now[x] != was[x]) {
                        if (x < l) l = x;
                        if (x > r) r = x;
                        if (y < t) t = y;
                        if (y > b) b = y;
                    }
            }
            // r is still -1 when no pixel differed. The bounds are inclusive, hence the + 1 in the
            // sizes below, and all zeros describe the single pixel at the corner.
            if (r < 0)
                l = t = r = b = 0;
            ok = WriteImage(file, data, l, t, r - l + 1, b - t + 1, 0, paletteSize);
        }
        // The whole canvas is kept, not just the rectangle written, as the picture the next frame
        // is compared with.
        std::memcpy(previous.data(), data->pixels, previous.size());
    }
    uint8_t trailer = 0x3B;
    ok = ok && file.Write(&trailer, 1);
    return file.CloseWritten() && ok;
}

bool WriteOnePaletteAnimation(const char* fileName, CArray* frames, int32_t width, int32_t height,
                              int32_t paletteSize) {
    if (paletteSize < 2)
        paletteSize = 2;
    if (paletteSize > 256)
        paletteSize = 256;
    auto* gif = new CGif(1);
    // The reference is held during the work and given up at the end, whether or not the writing
    // succeeded.
    AddReference(gif);
    gif->FreshCanvas();
    bool ok = gif->SetBitmapSize(width, height, kPixelIndexed) && gif->AllocatePalette() && gif->AllocateBitmap();
    std::vector<int32_t> counts(kHistogramBins, 0);
    int32_t count = frames != nullptr ? frames->Count() : 0;
    for (int32_t i = 0; ok && i < count; ++i)
        if (CBitmap* frame = AsBitmap(frames->ItemAt(i)))
            frame->AddToHistogram(counts.data());
    if (ok) {
        // One palette is built from the counts of all frames together, which lets WriteAnimation
        // store only the changed rectangle of later frames. If no colours were built, the size
        // asked for is used.
        int32_t built = gif->BuildPalette(counts.data(), paletteSize);
        gif->GetBitmapData()->InvalidatePaletteCache();
        ok = gif->WriteAnimation(fileName, frames, built > 0 ? built : paletteSize, false);
    }
    ReleaseReference(gif);
    return ok;
}

// ---- the program's own pictures ----

namespace {

// The program's small pictures: 101 is a 2 x 2 checker of black and white.
struct Resource {
    int32_t id;
    const uint8_t* bytes;
    int32_t size;
};

const uint8_t kChecker[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                            0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 3, 0x44, 0x02, 0x05, 0, 0x3B};

// The answer for an added picture is one static record that the next call overwrites, so it has to
// be used before another picture is looked up.
const Resource* FindResource(int32_t id) {
    // Pictures other subsystems add to the program's resources (the page entities, bullets and
    // control pictures) come first; the small checker stands in for 101 until the page controls add theirs.
    static Resource found;
    found.bytes = FindBinaryResource(id, &found.size);
    found.id = id;
    if (found.bytes != nullptr)
        return &found;
    static const Resource kResources[] = {{101, kChecker, static_cast<int32_t>(sizeof kChecker)}};
    for (const Resource& r : kResources)
        if (r.id == id)
            return &r;
    return nullptr;
}

}  // namespace

// Reads a built-in picture with the same block methods as ReadFrom but makes no frames: several
// images would be drawn over each other on one canvas. An unknown id is reported and gives null.
CGif* LoadGifResource(int32_t id) {
    const Resource* resource = FindResource(id);
    if (resource == nullptr) {
        std::snprintf(MessageBuffer(), kMessageBufferSize, "Cannot find resource '%d'", id);
        ReportError(MessageBuffer());
        return nullptr;
    }
    auto* gif = new CGif(1);
    CFile file;
    // The file object reads straight from the resource's bytes, so ReadImage and ReadExtension
    // work as they do on a real file.
    file.AttachMemory(resource->bytes, resource->size);
    file.Read(gif->screen, 13);
    int32_t width = gif->screen[6] | gif->screen[7] << 8;
    int32_t height = gif->screen[8] | gif->screen[9] << 8;
    gif->FreshCanvas();
    if (!gif->SetBitmapSize(width, height, kPixelIndexed) || !gif->AllocatePalette() || !gif->AllocateBitmap()) {
        // Nobody holds a reference to the new object yet; taking one and giving it back disposes
        // of it.
        AddReference(gif);
        ReleaseReference(gif);
        return nullptr;
    }
    CBitmapData* data = gif->GetBitmapData();
    if (gif->screen[10] & 0x80)
        file.Read(data->palette, 3 << ((gif->screen[10] & 7) + 1));
    // Stricter than ReadFrom: any byte that starts neither an image nor an extension ends the
    // loop, the trailer 0x3B included.
    while (file.Remaining() > 0) {
        int32_t b = file.ReadByte();
        if (b == 0x2C) {
            if (!gif->ReadImage(file))
                break;
        } else if (b == 0x21) {
            gif->ReadExtension(file);
        } else {
            break;
        }
    }
    // Returned without a reference taken here, so holding it is up to the caller.
    return gif;
}
