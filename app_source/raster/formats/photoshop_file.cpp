// Photoshop documents read as their layers: each layer becomes a Bitmap child placed at the layer's
// position with its name and visibility. A document saved without layers reads its flattened image
// into the element's own canvas instead. Channel data is raw, PackBits, or zlib with or without the
// row prediction. Every refusal is reported with the file's name and its reason.

#include <zlib.h>

#include <cstring>
#include <vector>

#include "core/file.h"
#include "object/array.h"
#include "object/object_paths.h"
#include "orvo_core_error/orvo_core_error.h"
#include "raster/formats/image_formats.h"

int32_t UnpackBits(uint8_t* destination, const uint8_t* source, int32_t length, int32_t width) {
    int32_t in = 0, out = 0;
    while (in < length) {
        int32_t n = static_cast<int8_t>(source[in++]);
        if (n >= 0) {
            for (int32_t i = 0; i <= n && in < length; ++i, ++in)
                if (out < width)
                    destination[out++] = source[in];
        } else if (n != -128) {
            if (in >= length)
                break;
            uint8_t v = source[in++];
            for (int32_t i = 0; i < 1 - n; ++i)
                if (out < width)
                    destination[out++] = v;
        }
    }
    return out;
}

namespace {

// The memory one document may take: its own canvas and the bitmaps of all its layers together.
constexpr int64_t kMaxDocumentBytes = int64_t{1} << 30;
// Every layer record takes at least this many bytes: bounds, channel count, blend mode, opacity,
// clipping, flags, filler and the extra data length.
constexpr int64_t kMinRecordBytes = 34;

constexpr uint32_t kRaw = 0, kPackBits = 1, kZip = 2, kZipPredicted = 3;

struct LayerRecord {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<int16_t> channelIds;
    std::vector<uint32_t> channelLengths;
    uint8_t opacity = 255;
    bool visible = true;
    CString name;
    int64_t width = 0, height = 0;
    bool hasPixels = false;  // a rectangle and at least one colour or transparency channel
    bool hasAlpha = false;
};

// The byte of a blue, green, red, alpha pixel that a channel id fills; -1 for the channels not shown.
int32_t PixelByteOf(int32_t id) { return id >= 0 && id <= 2 ? 2 - id : id == -1 ? 3 : -1; }

// Big-endian reads that are checked against the bytes left before they are made.
struct Reader {
    CFile& file;
    const char* name;
    bool Has(int64_t n) const { return n >= 0 && n <= file.Remaining(); }
    uint32_t U32() { return file.ReadU32BE(); }
    uint32_t U16() { return file.ReadU16BE(); }
    int64_t Tell() const { return file.Tell(); }
    void SkipChecked(int64_t n) { file.Seek(static_cast<int32_t>(n), 1); }
    void SeekChecked(int64_t at) { file.SeekTo(static_cast<int32_t>(at)); }
    bool Refuse(const char* reason) const { return ReportErrorWithText(reason, EscapePageText(name)); }
    bool CutShort() const { return Refuse("PSD file cut short: "); }
    bool ChannelCutShort() const { return Refuse("PSD channel data cut short: "); }
    bool Damaged() const { return Refuse("PSD channel data damaged: "); }
};

// A length-prefixed block passed over.
bool SkipBlock(Reader& in) {
    if (!in.Has(4))
        return in.CutShort();
    uint32_t n = in.U32();
    if (!in.Has(n))
        return in.CutShort();
    in.SkipChecked(n);
    return true;
}

// The pixels one channel's rows go to: one byte of every pixel of a canvas, or nowhere.
struct Plane {
    CBitmapData* data = nullptr;
    int32_t offset = 0;
    void Put(int64_t y, const uint8_t* row, int64_t w) const {
        if (data == nullptr)
            return;
        uint8_t* p = data->PixelAddress(0, static_cast<int32_t>(y)) + offset;
        for (int64_t x = 0; x < w; ++x, p += data->bytesPerPixel)
            *p = row[x];
    }
};

// Rows of zlib data, read from the file a piece at a time.
struct Inflater {
    Reader& in;
    int64_t left;  // compressed bytes not read yet
    z_stream z{};
    bool open = false, ended = false;
    uint8_t chunk[16384];
    Inflater(Reader& reader, int64_t bytes) : in(reader), left(bytes) { open = inflateInit(&z) == Z_OK; }
    ~Inflater() {
        if (open)
            inflateEnd(&z);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // One row of w bytes; false when the data is damaged or ends before the row is full.
    bool Row(uint8_t* out, int64_t w) {
        z.next_out = out;
        z.avail_out = static_cast<uInt>(w);
        while (z.avail_out > 0) {
            if (!open || ended)
                return false;
            if (z.avail_in == 0) {
                if (left <= 0)
                    return false;
                int32_t n = static_cast<int32_t>(left < static_cast<int64_t>(sizeof chunk) ? left : sizeof chunk);
                in.file.Read(chunk, n);
                left -= n;
                z.next_in = chunk;
                z.avail_in = static_cast<uInt>(n);
            }
            int result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                ended = true;
            else if (result != Z_OK)
                return false;
        }
        return true;
    }
};

// h rows of w bytes of raw data into the plane.
void DecodeRaw(Reader& in, int64_t w, int64_t h, const Plane& plane, std::vector<uint8_t>& row) {
    for (int64_t y = 0; y < h; ++y) {
        in.file.Read(row.data(), static_cast<int32_t>(w));
        plane.Put(y, row.data(), w);
    }
}

// h PackBits rows of the given byte counts into the plane; a row that unpacks short is zero-filled.
void DecodePackBits(Reader& in, const uint16_t* counts, int64_t w, int64_t h, const Plane& plane,
                    std::vector<uint8_t>& row, std::vector<uint8_t>& packed) {
    for (int64_t y = 0; y < h; ++y) {
        int32_t n = counts[y];
        if (packed.size() < static_cast<size_t>(n))
            packed.resize(static_cast<size_t>(n));
        in.file.Read(packed.data(), n);
        std::memset(row.data(), 0, static_cast<size_t>(w));
        UnpackBits(row.data(), packed.data(), n, static_cast<int32_t>(w));
        plane.Put(y, row.data(), w);
    }
}

// h zlib rows into the plane; with prediction each byte is stored as its difference from the one
// before it in the row. False when the data is damaged.
bool DecodeZip(Inflater& zip, bool predicted, int64_t w, int64_t h, const Plane& plane, std::vector<uint8_t>& row) {
    for (int64_t y = 0; y < h; ++y) {
        if (!zip.Row(row.data(), w))
            return false;
        if (predicted)
            for (int64_t x = 1; x < w; ++x)
                row[x] = static_cast<uint8_t>(row[x] + row[x - 1]);
        plane.Put(y, row.data(), w);
    }
    return true;
}

// The PackBits row counts of planes of h rows each, checked against the bytes that hold them: a
// channel's length (available bytes after its compression word) or, for the flattened image
// (wholeFile), the rest of the file. False after a report.
bool ReadRowCounts(Reader& in, int64_t planes, int64_t h, int64_t available, bool wholeFile,
                   std::vector<uint16_t>& counts) {
    int64_t countBytes = planes * h * 2;
    if (countBytes > available)
        return wholeFile ? in.CutShort() : in.ChannelCutShort();
    counts.resize(static_cast<size_t>(planes * h));
    int64_t total = 0;
    for (auto& n : counts) {
        n = static_cast<uint16_t>(in.U16());
        total += n;
    }
    if (total > available - countBytes)
        return wholeFile ? in.CutShort() : in.ChannelCutShort();
    return true;
}

// One record of the layer list: bounds, channel list, opacity, visibility and the name from the
// extra data. False after a report.
bool ReadLayerRecord(Reader& in, LayerRecord& r) {
    CFile& file = in.file;
    if (!in.Has(18))
        return in.CutShort();
    r.top = static_cast<int32_t>(in.U32());
    r.left = static_cast<int32_t>(in.U32());
    r.bottom = static_cast<int32_t>(in.U32());
    r.right = static_cast<int32_t>(in.U32());
    uint32_t channels = in.U16();
    if (!in.Has(static_cast<int64_t>(channels) * 6 + 16))
        return in.CutShort();
    // The channel list and the fields after it, read at once.
    std::vector<uint8_t> list(static_cast<size_t>(channels) * 6 + 16);
    file.Read(list.data(), static_cast<int32_t>(list.size()));
    auto be = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | list[at + i];
        return v;
    };
    r.channelIds.resize(channels);
    r.channelLengths.resize(channels);
    for (uint32_t c = 0; c < channels; ++c) {
        r.channelIds[c] = static_cast<int16_t>(be(c * 6, 2));
        r.channelLengths[c] = be(c * 6 + 2, 4);
    }
    size_t at = static_cast<size_t>(channels) * 6 + 8;  // after the blend signature and key
    r.opacity = list[at];
    r.visible = (list[at + 2] & 2) == 0;  // after the clipping byte
    uint32_t extra = be(at + 4, 4);
    if (!in.Has(extra))
        return in.CutShort();
    if (extra == 0)
        return true;
    int64_t end = in.Tell() + extra;
    auto inside = [&](int64_t n) { return n >= 0 && in.Tell() + n <= end; };
    for (int block = 0; block < 2; ++block) {  // layer mask data, blending ranges
        uint32_t n = inside(4) ? in.U32() : 0xFFFFFFFFu;
        if (!inside(n))
            return in.Refuse("PSD layer record damaged: ");
        in.SkipChecked(n);
    }
    int32_t n = inside(1) ? file.ReadByte() : -1;
    if (!inside(n))
        return in.Refuse("PSD layer record damaged: ");
    std::vector<char> text(static_cast<size_t>(n) + 1, 0);
    file.Read(text.data(), n);
    r.name = text.data();
    in.SeekChecked(end);
    return true;
}

// The layer records after the count, each with its size checked (a refusal names the file). False
// after a report.
bool ReadLayerRecords(Reader& in, CImageFile& owner, std::vector<LayerRecord>& layers) {
    int32_t count = static_cast<int16_t>(in.U16());
    if (count < 0)
        count = -count;
    if (!in.Has(count * kMinRecordBytes))
        return in.CutShort();
    layers.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        LayerRecord r;
        if (!ReadLayerRecord(in, r))
            return false;
        r.width = static_cast<int64_t>(r.right) - r.left;
        r.height = static_cast<int64_t>(r.bottom) - r.top;
        bool empty = r.width <= 0 || r.height <= 0;
        for (size_t c = 0; !empty && c < r.channelIds.size(); ++c) {
            if (PixelByteOf(r.channelIds[c]) >= 0 && r.channelLengths[c] >= 2)
                r.hasPixels = true;
            if (r.channelIds[c] == -1 && r.channelLengths[c] >= 2)
                r.hasAlpha = true;
        }
        if (!empty && !owner.CheckHeaderSize(in.name, r.width, r.height, r.hasAlpha ? kPixelBgra : kPixelBgr))
            return false;
        layers.push_back(std::move(r));
    }
    return true;
}

// Whether a channel of the layer is decoded into its bitmap.
bool Decoded(const LayerRecord& r, size_t c) {
    return r.hasPixels && PixelByteOf(r.channelIds[c]) >= 0 && r.channelLengths[c] >= 2;
}

// Checks every layer's channel data before anything is allocated: the data lies in the file, the
// compression is known, raw and PackBits channels hold their rows, and the bitmaps of all layers
// fit in the document's memory with its canvas. Returns to where the channel data starts. False
// after a report.
bool CheckChannels(Reader& in, const std::vector<LayerRecord>& layers, int64_t canvasBytes) {
    int64_t start = in.Tell(), at = start, size = in.file.size;
    int64_t total = canvasBytes;
    std::vector<uint16_t> counts;
    for (const LayerRecord& r : layers) {
        for (size_t c = 0; c < r.channelIds.size(); ++c) {
            uint32_t length = r.channelLengths[c];
            if (length > size - at)
                return in.CutShort();
            int64_t next = at + length;
            if (Decoded(r, c)) {
                in.SeekChecked(at);
                uint32_t compression = in.U16();
                if (compression > kZipPredicted)
                    return in.Refuse("PSD compression not supported: ");
                if (compression == kRaw && length - 2 < r.width * r.height)
                    return in.ChannelCutShort();
                if (compression == kPackBits && !ReadRowCounts(in, 1, r.height, length - 2, false, counts))
                    return false;
                if (compression >= kZip && length == 2)
                    return in.ChannelCutShort();
            }
            at = next;
        }
        if (r.hasPixels) {
            int64_t bytes = CBitmapData::BytesPerPixel(r.hasAlpha ? kPixelBgra : kPixelBgr);
            total += ((r.width * bytes + 3) & ~int64_t{3}) * r.height;
        }
        if (total > kMaxDocumentBytes)
            return in.Refuse("PSD layers too large for memory: ");
    }
    in.SeekChecked(start);
    return true;
}

// Decodes one layer's channels into its bitmap (null when the layer shows nothing: its channels are
// passed over). False after a report.
bool ReadLayerChannels(Reader& in, const LayerRecord& r, CBitmapData* data) {
    std::vector<uint8_t> row(data != nullptr ? static_cast<size_t>(r.width) : 0), packed;
    std::vector<uint16_t> counts;
    int64_t at = in.Tell();
    for (size_t c = 0; c < r.channelIds.size(); ++c) {
        uint32_t length = r.channelLengths[c];
        int64_t next = at + length;
        if (data != nullptr && Decoded(r, c)) {
            in.SeekChecked(at);
            Plane plane{data, PixelByteOf(r.channelIds[c])};
            uint32_t compression = in.U16();
            if (compression == kRaw) {
                DecodeRaw(in, r.width, r.height, plane, row);
            } else if (compression == kPackBits) {
                if (!ReadRowCounts(in, 1, r.height, length - 2, false, counts))
                    return false;
                DecodePackBits(in, counts.data(), r.width, r.height, plane, row, packed);
            } else {
                Inflater zip(in, length - 2);
                if (!DecodeZip(zip, compression == kZipPredicted, r.width, r.height, plane, row))
                    return in.Damaged();
            }
        }
        at = next;
    }
    in.SeekChecked(at);
    return true;
}

// A missing colour channel is taken from the red one (grey documents have only that), or stays 0;
// without a transparency channel a 32-bit canvas is opaque.
void FillMissing(CBitmapData* data, bool present[4]) {
    for (int32_t y = 0; y < data->height; ++y) {
        uint8_t* p = data->PixelAddress(0, y);
        for (int32_t x = 0; x < data->width; ++x, p += data->bytesPerPixel) {
            if (!present[1])
                p[1] = present[0] ? p[2] : 0;
            if (!present[2])
                p[0] = present[0] ? p[2] : 0;
            if (data->bytesPerPixel == 4 && !present[3])
                p[3] = 255;
        }
    }
}

// The layer's bitmap with its channels decoded, or null after a report.
CBitmap* ReadLayerBitmap(Reader& in, const LayerRecord& r) {
    auto* child = new CBitmap(1);
    AddReference(child);
    bool ok = child->SetBitmapSize(static_cast<int32_t>(r.width), static_cast<int32_t>(r.height),
                                   r.hasAlpha ? kPixelBgra : kPixelBgr) &&
              child->AllocateBitmap();
    if (!ok)
        in.Refuse("PSD layers too large for memory: ");
    ok = ok && ReadLayerChannels(in, r, child->GetBitmapData());
    if (!ok) {
        ReleaseReference(child);
        return nullptr;
    }
    bool present[4] = {false, false, false, true};  // red, green, blue; alpha is in the format
    for (size_t c = 0; c < r.channelIds.size(); ++c)
        if (Decoded(r, c) && r.channelIds[c] >= 0)
            present[r.channelIds[c]] = true;
    FillMissing(child->GetBitmapData(), present);
    return child;
}

// The flattened image: planes of the header's channel count, red, green, blue and transparency
// (grey and transparency in grey documents) going to the canvas, the others passed over. False
// after a report.
bool ReadFlattened(Reader& in, CBitmapData* data, int32_t channels, int32_t mode) {
    if (!in.Has(2))
        return in.CutShort();
    uint32_t compression = in.U16();
    if (compression > kZipPredicted)
        return in.Refuse("PSD compression not supported: ");
    int64_t w = data->width, h = data->height;
    int32_t shown = mode == 1 ? (channels < 2 ? channels : 2) : (channels < 4 ? channels : 4);
    bool present[4] = {false, false, false, false};
    auto planeOf = [&](int32_t c) {
        int32_t id = (mode == 1 && c == 1) || c == 3 ? -1 : c;
        present[id < 0 ? 3 : id] = true;
        return Plane{data, PixelByteOf(id)};
    };
    if (shown == 0)
        return true;  // no image data: the canvas stays empty
    std::vector<uint8_t> row(static_cast<size_t>(w)), packed;
    if (compression == kRaw) {
        if (!in.Has(shown * w * h))
            return in.CutShort();
        for (int32_t c = 0; c < shown; ++c)
            DecodeRaw(in, w, h, planeOf(c), row);
    } else if (compression == kPackBits) {
        std::vector<uint16_t> counts;
        if (!ReadRowCounts(in, channels, h, in.file.Remaining(), true, counts))
            return false;
        for (int32_t c = 0; c < shown; ++c)
            DecodePackBits(in, counts.data() + c * h, w, h, planeOf(c), row, packed);
    } else {
        Inflater zip(in, in.file.Remaining());
        for (int32_t c = 0; c < shown; ++c)
            if (!DecodeZip(zip, compression == kZipPredicted, w, h, planeOf(c), row))
                return in.Damaged();
    }
    FillMissing(data, present);
    return true;
}

}  // namespace

bool CPhotoshop::ReadFrom(CFile& file, const char* name) {
    CString kept(name);
    Reader in{file, kept.data};
    uint8_t header[26] = {};
    int32_t got = file.Remaining() < 26 ? file.Remaining() : 26;
    if (got < 4 || !file.Read(header, got) || std::memcmp(header, "8BPS", 4) != 0) {
        ReportErrorWithText("Unknown PSD format:", EscapePageText(kept.data));
        return false;
    }
    if (got < 26)
        return in.CutShort();
    auto be32 = [](const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; };
    int32_t channels = header[12] << 8 | header[13];
    int64_t height = be32(header + 14);
    int64_t width = be32(header + 18);
    int32_t depth = header[22] << 8 | header[23];
    int32_t mode = header[24] << 8 | header[25];
    if (depth != 8 || (mode != 3 && mode != 1)) {
        ReportErrorWithText("PSD format not supported (8-bit RGB and grey only): ", EscapePageText(kept.data));
        return false;
    }
    FreshCanvas();
    ClearArray(0);
    if (!CheckHeaderSize(kept.data, width, height, kPixelBgra) ||
        !SetBitmapSize(static_cast<int32_t>(width), static_cast<int32_t>(height), kPixelBgra))
        return false;
    SetBackgroundColorOn(true);
    if (!AllocateBitmap())
        return false;
    // Colour mode data and image resources, then the layer and mask section: a layer list when it
    // holds one, else the flattened image after it.
    bool ok = SkipBlock(in) && SkipBlock(in) && (in.Has(4) || in.CutShort());
    uint32_t layerAndMask = ok ? in.U32() : 0;
    ok = ok && (in.Has(layerAndMask) || in.CutShort());
    int64_t flattenedAt = in.Tell() + layerAndMask;
    uint32_t layerInfo = ok && layerAndMask >= 4 ? in.U32() : 0;
    std::vector<LayerRecord> layers;
    if (ok && layerInfo == 0) {
        in.SeekChecked(flattenedAt);
        ok = ReadFlattened(in, GetBitmapData(), channels, mode);
    } else if (ok) {
        ok = (in.Has(2) || in.CutShort()) && ReadLayerRecords(in, *this, layers) &&
             CheckChannels(in, layers, GetBitmapData()->byteSize);
    }
    for (size_t i = 0; ok && i < layers.size(); ++i) {
        const LayerRecord& r = layers[i];
        if (!r.hasPixels) {
            ok = ReadLayerChannels(in, r, nullptr);
            continue;
        }
        CBitmap* child = ReadLayerBitmap(in, r);
        if (child == nullptr) {
            ok = false;
            break;
        }
        child->SetName(r.name.data, 0);
        child->SetBounds(r.left, r.top, static_cast<double>(r.width), static_cast<double>(r.height));
        child->ApplySettings();
        child->UpdateMatrix();
        AddUnit(child, -1, kItemParent);
        child->SetVisible(r.visible);
        ReleaseReference(child);
    }
    SetLoadFileName(kept.data, 0);
    ApplySettings();
    UpdateMatrix();
    Update(24);
    modified = 0;
    return ok;
}
