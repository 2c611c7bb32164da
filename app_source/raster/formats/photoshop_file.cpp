// Photoshop documents read as their layers: each layer becomes a Bitmap child placed at the layer's
// position with its name and visibility. The flattened image of the document is not read.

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

struct LayerRecord {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<int16_t> channelIds;
    std::vector<uint32_t> channelLengths;
    uint8_t opacity = 255;
    bool visible = true;
    CString name;
};

// Big-endian reads that stop at the end of the file.
struct Reader {
    CFile& file;
    bool Has(int64_t n) const { return n >= 0 && n <= file.Remaining(); }
    uint32_t U32() { return file.ReadU32BE(); }
    uint32_t U16() { return file.ReadU16BE(); }
    bool Skip(int64_t n) {
        if (!Has(n))
            return false;
        file.Seek(static_cast<int32_t>(n), 1);
        return true;
    }
};

// One record of the layer list: bounds, channel list, opacity, visibility and the name from the
// extra data. False when the file ends or the extra data runs past its own length.
bool ReadLayerRecord(Reader& in, LayerRecord& r) {
    CFile& file = in.file;
    if (!in.Has(18))
        return false;
    r.top = static_cast<int32_t>(in.U32());
    r.left = static_cast<int32_t>(in.U32());
    r.bottom = static_cast<int32_t>(in.U32());
    r.right = static_cast<int32_t>(in.U32());
    uint32_t channels = in.U16();
    if (!in.Has(static_cast<int64_t>(channels) * 6 + 16))
        return false;
    for (uint32_t c = 0; c < channels; ++c) {
        r.channelIds.push_back(static_cast<int16_t>(in.U16()));
        r.channelLengths.push_back(in.U32());
    }
    in.Skip(8);  // blend signature and key
    r.opacity = file.ReadByte();
    file.ReadByte();  // clipping
    r.visible = (file.ReadByte() & 2) == 0;
    file.ReadByte();
    uint32_t extra = in.U32();
    int64_t extraEnd = static_cast<int64_t>(file.Tell()) + extra;
    if (!in.Has(extra))
        return false;
    if (extra == 0)
        return true;
    bool ok = in.Has(4) && in.Skip(in.U32()) && in.Has(4) && in.Skip(in.U32()) && in.Has(1);
    if (ok) {
        int32_t n = file.ReadByte();
        if (in.Has(n)) {
            std::vector<char> text(static_cast<size_t>(n) + 1, 0);
            file.Read(text.data(), n);
            r.name = text.data();
        }
    }
    ok = ok && file.Tell() <= extraEnd;
    if (ok)
        file.SeekTo(static_cast<int32_t>(extraEnd));
    return ok;
}

// The layer list that follows the colour mode data and image resources. False when it is missing,
// empty or cut short; the records read until then are kept.
bool ReadLayerRecords(Reader& in, std::vector<LayerRecord>& layers, uint32_t& layerAndMask, uint32_t& layerInfo) {
    bool ok = in.Has(4) && in.Skip(in.U32()) && in.Has(4) && in.Skip(in.U32()) && in.Has(4);
    layerAndMask = ok ? in.U32() : 0;
    ok = ok && layerAndMask != 0 && in.Has(4);
    layerInfo = ok ? in.U32() : 0;
    ok = ok && layerInfo != 0 && in.Has(2);
    if (!ok)
        return false;
    int32_t count = static_cast<int16_t>(in.U16());
    if (count < 0)
        count = -count;
    for (int32_t i = 0; i < count; ++i) {
        LayerRecord r;
        if (!ReadLayerRecord(in, r))
            return false;
        layers.push_back(r);
    }
    return true;
}

// One channel of w by h bytes, raw or packed row by row, into buffer. False (and an error for an
// unknown compression) when the data cannot be read.
bool ReadChannelData(Reader& in, std::vector<uint8_t>& buffer, uint32_t length, int64_t w, int64_t h,
                     const char* fileName) {
    CFile& file = in.file;
    uint32_t compression = in.U16();
    if (compression > 1) {
        ReportErrorWithText("PSD compression not supported: ", EscapePageText(fileName));
        return false;
    }
    if (compression == 0) {
        int64_t n = std::min<int64_t>(w * h, static_cast<int64_t>(length) - 2);
        if (!in.Has(n))
            return false;
        file.Read(buffer.data(), static_cast<int32_t>(n));
        return true;
    }
    if (!in.Has(h * 2))
        return false;
    std::vector<uint32_t> counts(static_cast<size_t>(h));
    uint32_t largest = static_cast<uint32_t>(w);
    for (auto& n : counts) {
        n = in.U16();
        if (n > largest)
            largest = n;
    }
    std::vector<uint8_t> row(largest);
    for (int64_t y = 0; y < h; ++y) {
        uint32_t n = counts[static_cast<size_t>(y)];
        if (!in.Has(n))
            return false;
        file.Read(row.data(), static_cast<int32_t>(n));
        UnpackBits(buffer.data() + y * w, row.data(), static_cast<int32_t>(n), static_cast<int32_t>(w));
    }
    return true;
}

// The channels of one layer of w by h pixels: each colour or alpha channel is read into a buffer of
// buffers and pointed at from channel (red, green, blue, alpha); the others are stepped over.
bool ReadLayerChannels(Reader& in, const LayerRecord& r, int64_t w, int64_t h, bool empty,
                       std::vector<std::vector<uint8_t>>& buffers, const std::vector<uint8_t>* channel[4],
                       const char* fileName) {
    CFile& file = in.file;
    for (size_t c = 0; c < r.channelIds.size(); ++c) {
        int16_t id = r.channelIds[c];
        uint32_t length = r.channelLengths[c];
        if (id == -2 || empty || length < 2) {
            if (!in.Skip(length))
                return false;
            continue;
        }
        int32_t start = file.Tell();
        buffers.emplace_back(static_cast<size_t>(w * h), 0);
        std::vector<uint8_t>& buffer = buffers.back();
        if (!ReadChannelData(in, buffer, length, w, h, fileName))
            return false;
        file.SeekTo(start + static_cast<int32_t>(length));
        if (id >= 0 && id <= 2)
            channel[id] = &buffer;
        else if (id == -1)
            channel[3] = &buffer;
    }
    return true;
}

// A Bitmap of w by h pixels from the layer's channels; a missing colour channel is taken from
// channel 0 (grey documents have only that), or zeros. Null when the bitmap cannot be made.
CBitmap* LayerBitmap(int64_t w, int64_t h, const std::vector<uint8_t>* channel[4]) {
    for (int c = 1; c < 3; ++c)
        if (channel[c] == nullptr)
            channel[c] = channel[0];
    auto* child = new CBitmap(1);
    PixelFormat format = channel[3] != nullptr ? kPixelBgra : kPixelBgr;
    if (!child->SetBitmapSize(static_cast<int32_t>(w), static_cast<int32_t>(h), format) || !child->AllocateBitmap()) {
        AddReference(child);
        ReleaseReference(child);
        return nullptr;
    }
    CBitmapData* data = child->GetBitmapData();
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* p = data->PixelAddress(0, static_cast<int32_t>(y));
        for (int64_t x = 0; x < w; ++x, p += data->bytesPerPixel) {
            size_t at = static_cast<size_t>(y * w + x);
            p[0] = channel[2] != nullptr ? (*channel[2])[at] : 0;
            p[1] = channel[1] != nullptr ? (*channel[1])[at] : 0;
            p[2] = channel[0] != nullptr ? (*channel[0])[at] : 0;
            if (format == kPixelBgra)
                p[3] = (*channel[3])[at];
        }
    }
    return child;
}

}  // namespace

bool CPhotoshop::ReadFrom(CFile& file, const char* name) {
    CString kept(name);
    Reader in{file};
    uint8_t header[26];
    if (!in.Has(26) || !file.Read(header, 26) || std::memcmp(header, "8BPS", 4) != 0) {
        ReportErrorWithText("Unknown PSD format:", EscapePageText(kept.data));
        return false;
    }
    auto be32 = [](const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; };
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
    uint32_t layerAndMask = 0, layerInfo = 0;
    std::vector<LayerRecord> layers;
    bool ok = ReadLayerRecords(in, layers, layerAndMask, layerInfo);
    for (size_t i = 0; ok && i < layers.size(); ++i) {
        LayerRecord& r = layers[i];
        int64_t w = static_cast<int64_t>(r.right) - r.left, h = static_cast<int64_t>(r.bottom) - r.top;
        bool empty = w <= 0 || h <= 0;
        if (!empty && !CheckHeaderSize(kept.data, w, h, kPixelBgra)) {
            ok = false;
            break;
        }
        std::vector<std::vector<uint8_t>> buffers;
        const std::vector<uint8_t>* channel[4] = {nullptr, nullptr, nullptr, nullptr};  // red, green, blue, alpha
        buffers.reserve(r.channelIds.size());
        ok = ReadLayerChannels(in, r, w, h, empty, buffers, channel, kept.data);
        if (!ok || buffers.empty())
            continue;
        CBitmap* child = LayerBitmap(w, h, channel);
        if (child == nullptr) {
            ok = false;
            break;
        }
        child->SetName(r.name.data, 0);
        child->SetBounds(r.left, r.top, static_cast<double>(w), static_cast<double>(h));
        child->ApplySettings();
        child->UpdateMatrix();
        AddUnit(child, -1, kItemParent);
        child->visible = r.visible ? 1 : 0;
    }
    SetLoadFileName(kept.data, 0);
    ApplySettings();
    UpdateMatrix();
    Update(24);
    modified = 0;
    return ok && layerAndMask != 0 && layerInfo != 0;
}
