// DefineFont2 glyphs written straight into SHAPE bytes, and the glyphs kept between exports. The bytes
// are those CSwfShapeRecords writes for the shape GlyphOutlineToSwfShape makes of the same outline.

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/byte_stream.h"
#include "core/drawing.h"
#include "core/glyph_outline.h"
#include "core/vector.h"
#include "platform/fonts.h"
#include "platform/glyph_records.h"
#include "swf/swf_font.h"

namespace {

constexpr double kGlyphScale = 4;  // outline pixels to glyph units
constexpr int32_t kMinEdge = 4;    // glyph units
constexpr int32_t kMaxEdgeBits = 17;

// Bits MSB first into whole bytes, stored four at a time into a buffer that grows as needed.
struct BitSink {
    std::vector<uint8_t>& out;
    size_t used = 0;
    uint64_t acc = 0;
    int32_t bits = 0;  // pending bits in acc, below 32 between calls

    [[gnu::always_inline]] inline void Put(uint32_t v, int32_t n) {
        acc = (acc << n) | (static_cast<uint64_t>(v) & ((uint64_t{1} << n) - 1));
        bits += n;
        if (bits >= 32) {
            bits -= 32;
            uint32_t word = static_cast<uint32_t>(acc >> bits);
            if (used + 4 > out.size())
                out.resize(out.size() * 2 + 64);
            uint8_t* p = out.data() + used;
            p[0] = static_cast<uint8_t>(word >> 24);
            p[1] = static_cast<uint8_t>(word >> 16);
            p[2] = static_cast<uint8_t>(word >> 8);
            p[3] = static_cast<uint8_t>(word);
            used += 4;
        }
    }
    void Flush() {
        if (used + 8 > out.size())
            out.resize(out.size() + 64);
        while (bits >= 8) {
            bits -= 8;
            out[used++] = static_cast<uint8_t>(acc >> bits);
        }
        if (bits > 0)
            out[used++] = static_cast<uint8_t>(acc << (8 - bits));
        bits = 0;
        acc = 0;
    }
};

// The signed width of a magnitude: 1 for 0, else its bit length plus one (at most 33).
int32_t SignedBits(int64_t a, int64_t b) {
    uint64_t m = static_cast<uint64_t>(std::max(a < 0 ? -a : a, b < 0 ? -b : b));
    if (m > 0x7FFFFFFF)
        m = 0x7FFFFFFF;
    if (m == 0)
        return 1;
    // The smallest i from 1 with m < 2^i is the bit length of m.
    return (64 - __builtin_clzll(m)) + 1;
}

bool NearPen(int32_t x, int32_t y, int32_t penX, int32_t penY) {
    return penX - kMinEdge < x && x < penX + kMinEdge && penY - kMinEdge < y && y < penY + kMinEdge;
}

// The walk of a native outline written as shape records as it goes: moves, line ends, and curve ends
// with their controls, turned from 16.16 pixels into glyph units in whole numbers (the units
// GlyphOutlineToSwfShape reaches through doubles, exactly).
struct ShapeWriter final : CGlyphOutlineVisitor {
    explicit ShapeWriter(std::vector<uint8_t>& out) : sink{out} {
        sink.Put(1, 4);  // one fill bit
        sink.Put(0, 4);  // no line bits
    }
    // Closes the last contour and ends the shape; false when an edge needed more bits than a SHAPE
    // record holds.
    bool Finish() {
        Close();
        sink.Put(0, 6);  // end of shape
        sink.Flush();
        return ok;
    }

    BitSink sink;
    bool ok = true;
    bool first = true, open = false;
    int32_t penX = 0, penY = 0, startX = 0, startY = 0;
    // The last point reached, at twice its 16.16 value so that an implied midpoint is kept exactly.
    int64_t lastX2 = 0, lastY2 = 0;

    // A 16.16 value is v / 65536 pixels, and a glyph unit a quarter pixel; rounded down. At twice
    // the value (an implied midpoint, a + b) the same is floor((a + b) / 32768).
    static int32_t Units(int32_t v) { return v >> 14; }
    static int32_t Units2(int64_t v2) { return static_cast<int32_t>(v2 >> 15); }

    void Edge(int32_t x, int32_t y) {
        int32_t dx = x - penX, dy = y - penY;
        int32_t n = std::max(2, SignedBits(dx, dy));
        if (n > kMaxEdgeBits)
            ok = false;
        // Edge and straight (1, 1), the width less 2 in 4 bits, then a general line (1) with both
        // deltas, or a vertical (0, 1) or horizontal (0, 0) one with its delta.
        const auto head = static_cast<uint32_t>(0x60 | (n - 2) << 1);
        if (dx != 0 && dy != 0) {
            sink.Put(head | 1, 7);
            sink.Put(static_cast<uint32_t>(dx), n);
            sink.Put(static_cast<uint32_t>(dy), n);
        } else {
            sink.Put(head << 1 | (dx == 0 ? 1 : 0), 8);
            sink.Put(static_cast<uint32_t>(dx == 0 ? dy : dx), n);
        }
        penX = x;
        penY = y;
    }
    void Close() {
        if (open && (penX != startX || penY != startY))
            Edge(startX, startY);
        open = false;
    }
    void MoveTo(int32_t x, int32_t y) {
        Close();
        int32_t n = SignedBits(x, y);
        // Not an edge, no new styles, line style and fill 1 on the first move only, no fill 0, a move.
        sink.Put(first ? 0x0D : 0x01, 6);
        sink.Put(static_cast<uint32_t>(n), 5);
        sink.Put(static_cast<uint32_t>(x), n);
        sink.Put(static_cast<uint32_t>(y), n);
        if (first)
            sink.Put(1, 1);  // fill style 1; the line style index has no bits
        first = false;
        open = true;
        penX = startX = x;
        penY = startY = y;
    }
    void LineTo(int32_t x, int32_t y) {
        if (!NearPen(x, y, penX, penY))
            Edge(x, y);
    }
    void CurveTo(int32_t x, int32_t y, int32_t cx, int32_t cy) {
        if (NearPen(cx, cy, penX, penY)) {
            // The control adds nothing seen at this size; the end may still lie far away.
            if (!NearPen(x, y, penX, penY))
                Edge(x, y);
            return;
        }
        int32_t c0 = cx - penX, c1 = cy - penY, a0 = x - cx, a1 = y - cy;
        int32_t n = std::max(2, std::max(SignedBits(c0, c1), SignedBits(a0, a1)));
        if (n > kMaxEdgeBits)
            ok = false;
        sink.Put(static_cast<uint32_t>(0x20 | (n - 2)), 6);  // edge, curved (1, 0), the width less 2
        sink.Put(static_cast<uint32_t>(c0), n);
        sink.Put(static_cast<uint32_t>(c1), n);
        sink.Put(static_cast<uint32_t>(a0), n);
        sink.Put(static_cast<uint32_t>(a1), n);
        penX = x;
        penY = y;
    }

    // The walk's callbacks.
    void Start(CGlyphPoint p) override {
        lastX2 = int64_t{2} * p.x;
        lastY2 = int64_t{2} * p.y;
        MoveTo(Units(p.x), Units(p.y));
    }
    void Line(CGlyphPoint p) override {
        lastX2 = int64_t{2} * p.x;
        lastY2 = int64_t{2} * p.y;
        LineTo(Units(p.x), Units(p.y));
    }
    void Curve(CGlyphPoint control, CGlyphPoint a, CGlyphPoint b, bool implied) override {
        lastX2 = implied ? int64_t{a.x} + b.x : int64_t{2} * b.x;
        lastY2 = implied ? int64_t{a.y} + b.y : int64_t{2} * b.y;
        CurveTo(Units2(lastX2), Units2(lastY2), Units(control.x), Units(control.y));
    }
    void End(CGlyphPoint start) override {
        if (lastX2 != int64_t{2} * start.x || lastY2 != int64_t{2} * start.y)
            LineTo(Units(start.x), Units(start.y));
    }
};

// ---- the glyphs kept between exports ----

struct KeptFace {
    std::string face;
    int32_t weight;
    bool italic;
    int32_t charset;
    std::unordered_map<uint32_t, CSwfGlyphBytes> glyphs;  // no bytes: the character has no glyph
};

struct GlyphCache {
    std::deque<KeptFace> faces;
    size_t bytes = 0;
    KeptFace* last = nullptr;
};

GlyphCache& Cache() {
    static GlyphCache cache;
    return cache;
}

// More than this many bytes of glyphs kept: the cache starts again.
constexpr size_t kMaxKeptBytes = size_t{64} << 20;

// The font the glyphs are read from, kept while one description is asked for in a row.
struct GlyphReader {
    CFont* font = nullptr;
    std::string face;
    int32_t weight = 0;
    bool italic = false;
    int32_t charset = 0;
    std::vector<uint8_t> buffer;
    ~GlyphReader() {
        if (font != nullptr)
            DeleteFont(font);
    }
    CFont* Get(const std::string& name, int32_t w, bool i, int32_t c) {
        if (font != nullptr && face == name && weight == w && italic == i && charset == c)
            return font;
        if (font != nullptr)
            DeleteFont(font);
        font = CreateFontEx(name.c_str(), -kSwfGlyphEmPixels, w, i, c, true);
        face = name;
        weight = w;
        italic = i;
        charset = c;
        return font;
    }
};

GlyphReader& Reader() {
    static GlyphReader reader;
    return reader;
}

const CGlyphMatrix kFlipMatrix = {65536, 0, 0, -65536};

// The SHAPE bytes are written here first, one buffer for every glyph, then copied out at their size.
std::vector<uint8_t>& ShapeScratch() {
    static std::vector<uint8_t> bytes(4096);
    return bytes;
}

// Reads the character's glyph as MakeSwfGlyph does, its outline written into SHAPE bytes as the face
// hands it over; false when it has none.
bool ReadGlyph(uint32_t code, const KeptFace& key, CSwfGlyphBytes& out) {
    if (code > 0xFFFF)
        return false;
    CFont* font = Reader().Get(key.face, key.weight, key.italic, key.charset);
    if (font == nullptr)
        return false;
    double advance = 0;
    std::vector<uint8_t> bytes;
    int32_t written = EncodeFontGlyph(font, code, bytes, &advance);
    if (written == 0)
        return false;
    CTextMetrics tm{};
    GetFontMetrics(font, &tm);
    out.advance = static_cast<int32_t>(std::lround(advance * kGlyphScale));
    out.ascent = tm.ascent * 4;
    out.descent = tm.descent * 4;
    out.leading = tm.internalLeading * 4;
    if (written > 0) {
        out.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        return true;
    }
    // An edge too long for a SHAPE record: the records are written (and the fault reported) as every
    // other shape is.
    std::vector<uint8_t>& buffer = Reader().buffer;
    int32_t size = FontGlyphOutline(font, code, nullptr, 0, nullptr, &kFlipMatrix);
    if (size == kGlyphError)
        return false;
    buffer.resize(static_cast<size_t>(size) + 1);
    int32_t got = size > 0 ? FontGlyphOutline(font, code, nullptr, static_cast<uint32_t>(buffer.size()),
                                              buffer.data(), &kFlipMatrix)
                           : 0;
    if (got == kGlyphError)
        return false;
    CSwfShapeRecords* shape = GlyphOutlineToSwfShape(buffer.data(), static_cast<uint32_t>(got), 0, 0);
    CByteStream stream;
    shape->Write(stream);
    stream.FlushBits();
    out.bytes = std::make_shared<const std::vector<uint8_t>>(stream.data, stream.data + stream.length);
    delete shape;
    return true;
}

}  // namespace

int32_t EncodeFontGlyph(CFont* font, uint32_t code, std::vector<uint8_t>& out, double* advance) {
    std::vector<uint8_t>& bytes = ShapeScratch();
    ShapeWriter writer(bytes);
    if (!FontVisitGlyphOutline(font, code, &kFlipMatrix, writer, advance))
        return 0;
    if (!writer.Finish())
        return -1;
    out.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(writer.sink.used));
    return 1;
}

bool EncodeGlyphOutline(const void* buffer, uint32_t size, std::vector<uint8_t>& out) {
    std::vector<uint8_t>& bytes = ShapeScratch();
    // An edge takes fewer bytes than its outline record.
    if (bytes.size() < 64 + static_cast<size_t>(size))
        bytes.resize(64 + static_cast<size_t>(size));
    ShapeWriter writer(bytes);
    if (buffer != nullptr)
        WalkGlyphOutline(buffer, size, writer);
    if (!writer.Finish())
        return false;
    out.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(writer.sink.used));
    return true;
}

void CSwfEncodedGlyph::Write(CByteStream& stream) {
    if (bytes != nullptr && !bytes->empty())
        stream.WriteBytes(bytes->data(), static_cast<int32_t>(bytes->size()));
}

const CSwfGlyphBytes* GetSwfGlyphBytes(uint32_t code, const char* face, int32_t weight, bool italic,
                                       int32_t charset) {
    GlyphCache& cache = Cache();
    const char* name = face != nullptr ? face : "";
    KeptFace* kept = cache.last;
    if (kept == nullptr || kept->weight != weight || kept->italic != italic || kept->charset != charset ||
        kept->face != name) {
        kept = nullptr;
        for (KeptFace& f : cache.faces)
            if (f.weight == weight && f.italic == italic && f.charset == charset && f.face == name) {
                kept = &f;
                break;
            }
        if (kept == nullptr) {
            cache.faces.push_back(KeptFace{name, weight, italic, charset, {}});
            kept = &cache.faces.back();
        }
        cache.last = kept;
    }
    auto found = kept->glyphs.find(code);
    if (found != kept->glyphs.end())
        return found->second.bytes != nullptr ? &found->second : nullptr;
    CSwfGlyphBytes glyph;
    bool ok = ReadGlyph(code, *kept, glyph);
    if (cache.bytes > kMaxKeptBytes) {
        KeptFace key{kept->face, weight, italic, charset, {}};
        ClearSwfGlyphCache();
        cache.faces.push_back(std::move(key));
        kept = cache.last = &cache.faces.back();
    }
    if (ok)
        cache.bytes += glyph.bytes->size() + 64;
    CSwfGlyphBytes& stored = kept->glyphs[code];
    if (ok)
        stored = std::move(glyph);
    return ok ? &stored : nullptr;
}

void ClearSwfGlyphCache() {
    GlyphCache& cache = Cache();
    cache.faces.clear();
    cache.bytes = 0;
    cache.last = nullptr;
}
