// DefineFont2 glyphs written straight into SHAPE bytes, and the glyphs kept between exports. The bytes
// are those CSwfShapeRecords writes for the shape GlyphOutlineToSwfShape makes of the same outline.

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <cstring>
#include <string>
#include <unordered_map>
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

int32_t GlyphUnits(double v) {
    double u = std::floor(v * kGlyphScale);
    return static_cast<int32_t>(std::clamp(u, -1048576.0, 1048576.0));
}

bool NearPen(int32_t x, int32_t y, int32_t penX, int32_t penY) {
    return penX - kMinEdge < x && x < penX + kMinEdge && penY - kMinEdge < y && y < penY + kMinEdge;
}

// The walk of a native outline written as shape records as it goes: moves, line ends, and curve ends
// with their controls, in outline pixels, turned into glyph units.
struct ShapeWriter {
    BitSink sink;
    bool ok = true;
    bool first = true, open = false;
    int32_t penX = 0, penY = 0, startX = 0, startY = 0;
    double lastX = 0, lastY = 0;

    // As FromFixed16 reads a 16.16 value: a 16-bit whole part and the fraction.
    static double Fixed(int32_t v) {
        return static_cast<int16_t>(static_cast<uint32_t>(v) >> 16) + static_cast<uint16_t>(v) / 65536.0;
    }
    static double X(CGlyphPoint p) { return Fixed(p.x) + 0.0; }
    static double Y(CGlyphPoint p) { return Fixed(p.y) + 0.0; }

    void Edge(int32_t x, int32_t y) {
        int32_t dx = x - penX, dy = y - penY;
        int32_t n = std::max(2, SignedBits(dx, dy));
        if (n > kMaxEdgeBits)
            ok = false;
        sink.Put(3, 2);  // edge, straight
        sink.Put(static_cast<uint32_t>(n - 2), 4);
        if (dx != 0 && dy != 0) {
            sink.Put(1, 1);
            sink.Put(static_cast<uint32_t>(dx), n);
            sink.Put(static_cast<uint32_t>(dy), n);
        } else {
            sink.Put(0, 1);
            sink.Put(dx == 0 ? 1 : 0, 1);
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
    void MoveTo(double px, double py) {
        int32_t x = GlyphUnits(px), y = GlyphUnits(py);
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
    void LineTo(double px, double py) {
        int32_t x = GlyphUnits(px), y = GlyphUnits(py);
        if (!NearPen(x, y, penX, penY))
            Edge(x, y);
    }
    void CurveTo(double ex, double ey, double cxp, double cyp) {
        int32_t x = GlyphUnits(ex), y = GlyphUnits(ey);
        int32_t cx = GlyphUnits(cxp), cy = GlyphUnits(cyp);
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
        sink.Put(2, 2);  // edge, curved
        sink.Put(static_cast<uint32_t>(n - 2), 4);
        sink.Put(static_cast<uint32_t>(c0), n);
        sink.Put(static_cast<uint32_t>(c1), n);
        sink.Put(static_cast<uint32_t>(a0), n);
        sink.Put(static_cast<uint32_t>(a1), n);
        penX = x;
        penY = y;
    }

    // The walk's callbacks.
    void Start(CGlyphPoint p) {
        lastX = X(p);
        lastY = Y(p);
        MoveTo(lastX, lastY);
    }
    void Line(CGlyphPoint p) {
        lastX = X(p);
        lastY = Y(p);
        LineTo(lastX, lastY);
    }
    void Curve(CGlyphPoint control, CGlyphPoint a, CGlyphPoint b, bool implied) {
        lastX = implied ? (X(a) + X(b)) / 2 : X(b);
        lastY = implied ? (Y(a) + Y(b)) / 2 : Y(b);
        CurveTo(lastX, lastY, X(control), Y(control));
    }
    void End(CGlyphPoint start) {
        if (lastX != X(start) || lastY != Y(start))
            LineTo(X(start), Y(start));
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

// Reads the character's glyph as MakeSwfGlyph does; false when it has none.
bool ReadGlyph(uint32_t code, const KeptFace& key, CSwfGlyphBytes& out) {
    if (code > 0xFFFF)
        return false;
    CFont* font = Reader().Get(key.face, key.weight, key.italic, key.charset);
    if (font == nullptr)
        return false;
    int32_t size = FontGlyphOutline(font, code, nullptr, 0, nullptr, &kFlipMatrix);
    if (size == kGlyphError)
        return false;
    CTextMetrics tm{};
    GetFontMetrics(font, &tm);
    out.advance = static_cast<int32_t>(std::lround(FontOutlineAdvance(font, code) * kGlyphScale));
    out.ascent = tm.ascent * 4;
    out.descent = tm.descent * 4;
    out.leading = tm.internalLeading * 4;
    std::vector<uint8_t>& buffer = Reader().buffer;
    buffer.resize(static_cast<size_t>(size) + 1);
    int32_t got = size > 0 ? FontGlyphOutline(font, code, nullptr, static_cast<uint32_t>(buffer.size()),
                                              buffer.data(), &kFlipMatrix)
                           : 0;
    if (got == kGlyphError)
        return false;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!EncodeGlyphOutline(buffer.data(), static_cast<uint32_t>(got), *bytes)) {
        // An edge too long for a SHAPE record: the records are written (and the fault reported) as
        // every other shape is.
        CSwfShapeRecords* shape = GlyphOutlineToSwfShape(buffer.data(), static_cast<uint32_t>(got), 0, 0);
        CByteStream stream;
        shape->Write(stream);
        stream.FlushBits();
        bytes->assign(stream.data, stream.data + stream.length);
        delete shape;
    }
    out.bytes = std::move(bytes);
    return true;
}

}  // namespace

bool EncodeGlyphOutline(const void* buffer, uint32_t size, std::vector<uint8_t>& out) {
    // Written into one buffer kept for every glyph (an edge takes fewer bytes than its outline record),
    // then copied out at its size.
    static std::vector<uint8_t> bytes;
    if (bytes.size() < 64 + static_cast<size_t>(size))
        bytes.resize(64 + static_cast<size_t>(size));
    ShapeWriter writer{BitSink{bytes}};
    writer.sink.Put(1, 4);  // one fill bit
    writer.sink.Put(0, 4);  // no line bits
    if (buffer != nullptr)
        WalkGlyphOutline(buffer, size, writer);
    writer.Close();
    writer.sink.Put(0, 6);  // end of shape
    writer.sink.Flush();
    if (!writer.ok)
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
