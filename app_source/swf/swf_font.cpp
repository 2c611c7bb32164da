/*
 * Builds the font and text tags of a SWF file and the glyph shapes they need. The find-or-add
 * functions keep one record per name, style and key in the export target and add it to the movie
 * at once; glyphs are put into that record afterwards, as texts ask for them. MakeSwfGlyph turns a
 * platform outline into a point list and then into SWF edges. Each tag's Write collects its body
 * in a stream of its own first, because the tag header takes the body's length. Lists that
 * describe the same glyphs run in parallel and must be changed together.
 */
#include "swf/swf_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/charset.h"
#include "core/drawing.h"
#include "core/geometry.h"
#include "core/glyph_outline.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/fonts.h"
#include "platform/glyph_records.h"
#include "swf/shape_outline.h"

namespace {

// The most that the 7-bit count in WriteEntries can hold.
constexpr int32_t kMaxGlyphsPerRecord = 127;

// A counted name: one length byte and the bytes without a terminator.
void WriteCountedName(CByteStream& s, const CString& name) {
    int32_t n = name.length;
    // The length has to fit its one byte. A longer name is reported and cut, so the count still
    // matches the bytes that follow.
    if (n > 255) {
        ReportSwfOverflow("SWF font name too long (more than 255 bytes)");
        n = 255;
    }
    s.WriteByte(static_cast<uint8_t>(n));
    s.WriteBytes(name.data, n);
}

// True when the offset fits a 16-bit table entry: 65535 passes, 65536 is reported.
bool CheckFontOffset(int64_t offset) {
    if (offset <= 65535) return true;
    char* text = MessageBuffer();
    snprintf(text, kMessageBufferSize, "SWF font too large (glyph offset %lld, at most 65535)",
             static_cast<long long>(offset));
    return ReportSwfOverflow(text);
}

}  // namespace

// ---- DefineFont ----

CSwfDefineFont::CSwfDefineFont(const char* fontName, bool italicFlag, bool boldFlag, int32_t lookupKey)
    : name(fontName), italic(italicFlag ? 1 : 0), bold(boldFlag ? 1 : 0), key(lookupKey),
      characterId(TakeSwfCharacterId()) {}

// Appends, so glyphs added earlier keep their indices. The shape takes the font's bit widths here,
// before it is written.
void CSwfDefineFont::AddGlyph(int32_t code, CSwfShapeRecords* shape) {
    shape->SetFillBits(numFillBits);
    shape->SetLineBits(numLineBits);
    codes.PushInt(code);
    glyphs.Add(shape);
}

void CSwfDefineFont::Write(CByteStream& stream) {
    int32_t n = glyphs.Count();
    CByteStream shapes;
    CByteStream body;
    body.WriteU16(static_cast<uint32_t>(characterId));
    if (n == 0) {
        body.WriteU16(0);
    } else {
        for (int32_t i = 0; i < n; ++i) {
            // Offsets count from the start of the table, and each must be taken before its glyph
            // is written. Two glyphs, the first with a shape of 10 bytes, get 4 and 14.
            int64_t offset = 2 * static_cast<int64_t>(n) + shapes.length;
            CheckFontOffset(offset);
            body.WriteU16(static_cast<uint32_t>(offset));
            glyphs.At(i)->Write(shapes);
            // Every glyph has to start on a byte, since the table counts in bytes.
            shapes.FlushBits();
        }
        body.WriteStream(shapes);
    }
    WriteSwfTagHeader(stream, 10, body.length, &body);
}

// ---- DefineFontInfo ----

CSwfDefineFontInfo::CSwfDefineFontInfo(const char* fontName, int32_t fontId, int32_t selector, bool italicFlag,
                                       bool boldFlag)
    : characterId(TakeSwfCharacterId()), name(fontName), encodingSelector(selector), italic(italicFlag ? 1 : 0),
      bold(boldFlag ? 1 : 0), describedFontId(fontId) {}

void CSwfDefineFontInfo::Write(CByteStream& stream) {
    // One code above 255 makes the whole table 16-bit, as the flag holds for all codes.
    bool wide = false;
    for (int32_t i = 0; i < codes.Count(); ++i) {
        if (codes.GetInt(i) > 255) wide = true;
    }
    CByteStream body;
    // This is the id of the font described, not the characterId that the constructor took for this
    // record.
    body.WriteU16(static_cast<uint32_t>(describedFontId));
    WriteCountedName(body, name);
    uint8_t flags = 0;
    if (encodingSelector == 2) flags |= 0x20;  // SmallText
    if (encodingSelector == 1) flags |= 0x10;  // ShiftJIS
    if (encodingSelector == 3) flags |= 0x08;  // ANSI
    if (italic != 0) flags |= 0x04;
    if (bold != 0) flags |= 0x02;
    if (wide) flags |= 0x01;
    body.WriteByte(flags);
    for (int32_t i = 0; i < codes.Count(); ++i) {
        uint32_t code = static_cast<uint32_t>(codes.GetInt(i));
        if (wide) body.WriteU16(code);
        else body.WriteByte(static_cast<uint8_t>(code));
    }
    WriteSwfTagHeader(stream, 13, body.length, &body);
}

// ---- DefineFont2 ----

CSwfDefineFont2::CSwfDefineFont2(const char* fontName, int32_t lookupKey, bool italicFlag, bool boldFlag)
    : characterId(TakeSwfCharacterId()), name(fontName), italic(italicFlag ? 1 : 0), bold(boldFlag ? 1 : 0),
      key(lookupKey) {}

// Binary search for the first index whose code isn't below the given one, or Count() if there is
// none: with codes 65 and 70, 66 gives 1. It relies on the ascending order that AddGlyphRecord
// keeps.
int32_t CSwfDefineFont2::LowerCodeIndex(int32_t code) const {
    int32_t lo = 0, hi = codes.Count();
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (codes.GetInt(mid) < code) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

bool CSwfDefineFont2::HasCode(int32_t code) const {
    int32_t at = LowerCodeIndex(code);
    return at < codes.Count() && codes.GetInt(at) == code;
}

void CSwfDefineFont2::AddGlyph(CSwfShapeRecords* shape, int32_t code, int32_t advance, const CRect& glyphBounds) {
    AddGlyphRecord(shape, code, advance, glyphBounds);
}

// Inserts at the same place in all four lists, so codes stay ascending and one index describes one
// glyph. Later glyphs move up by one, so an index taken earlier may no longer fit. A repeated code
// would be stored twice, which is why FindOrAddSwfFont2 tests HasCode first.
void CSwfDefineFont2::AddGlyphRecord(CSwfRecord* shape, int32_t code, int32_t advance, const CRect& glyphBounds) {
    int32_t at = LowerCodeIndex(code);
    glyphs.Insert(at, shape);
    codes.InsertInt(at, code);
    advances.InsertInt(at, advance);
    bounds.InsertAt(at, &glyphBounds);
}

void CSwfDefineFont2::Write(CByteStream& stream) {
    int32_t n = glyphs.Count();
    CByteStream shapes;
    CVector ends;
    // The shapes are written first because the offset table ahead of them needs to know where each
    // one ends.
    for (int32_t i = 0; i < n; ++i) {
        glyphs.At(i)->Write(shapes);
        shapes.FlushBits();
        ends.PushInt(shapes.length);
    }
    CByteStream body;
    body.WriteU16(static_cast<uint32_t>(characterId));
    bool hasLayout = n > 0;
    // 0x08 and 0x04 announce the 32-bit offsets and 16-bit codes written below, so they are fixed.
    // The layout bit must agree with the block of metrics further down.
    body.WriteByte(static_cast<uint8_t>((hasLayout ? 0x80 : 0) | 0x08 | 0x04 | (italic != 0 ? 0x02 : 0) |
                                        (bold != 0 ? 0x01 : 0)));
    body.WriteByte(0);  // language code
    WriteCountedName(body, name);
    CheckSwfU16(n, "Glyph count");
    body.WriteU16(static_cast<uint32_t>(n));
    // The table has one entry per glyph and a last one for the codes after the shapes, and the
    // offsets include its own bytes. Two shapes ending at 10 and 25 give a 12-byte table holding
    // 12, 22 and 37.
    uint32_t tableLength = 4 * static_cast<uint32_t>(n) + 4;
    for (int32_t i = 0; i < n; ++i) body.WriteUInt32(tableLength + (i == 0 ? 0 : static_cast<uint32_t>(ends.GetInt(i - 1))));
    body.WriteUInt32(tableLength + static_cast<uint32_t>(shapes.length));
    body.WriteStream(shapes);
    for (int32_t i = 0; i < n; ++i) body.WriteU16(static_cast<uint32_t>(codes.GetInt(i)));
    if (hasLayout) {
        body.WriteU16(static_cast<uint32_t>(ascent));
        body.WriteU16(static_cast<uint32_t>(descent));
        body.WriteU16(static_cast<uint32_t>(leading));
        for (int32_t i = 0; i < n; ++i) body.WriteU16(static_cast<uint32_t>(advances.GetInt(i)));
        for (int32_t i = 0; i < n; ++i) WriteSwfRect(body, *static_cast<const CRect*>(bounds.At(i)));
    }
    body.WriteU16(0);  // kerning count
    WriteSwfTagHeader(stream, 48, body.length, &body);
}

// ---- text records ----

CSwfTextRecord::CSwfTextRecord(bool font, bool color, bool xOff, bool yOff, int32_t id, int32_t height,
                               const CSwfRgba* c, int32_t x, int32_t y)
    : hasFont(font), hasColor(color), hasYOffset(yOff), hasXOffset(xOff), fontId(id), xOffset(x), yOffset(y),
      textHeight(height) {
    if (c != nullptr) colour = *c;
}

// The two widths matter only to glyph entries and are ignored here. The flag byte tells the reader
// which fields follow; the height comes after the offsets although it shares the font's flag.
void CSwfTextRecord::WriteWithWidths(CByteStream& s, int32_t, int32_t) {
    s.WriteByte(static_cast<uint8_t>(0x80 | (hasFont != 0 ? 0x08 : 0) | (hasColor != 0 ? 0x04 : 0) |
                                     (hasYOffset != 0 ? 0x02 : 0) | (hasXOffset != 0 ? 0x01 : 0)));
    if (hasFont != 0) s.WriteU16(static_cast<uint32_t>(fontId));
    if (hasColor != 0) WriteSwfColor(s, colour);
    if (hasXOffset != 0) s.WriteU16(static_cast<uint32_t>(xOffset));
    if (hasYOffset != 0) s.WriteU16(static_cast<uint32_t>(yOffset));
    if (hasFont != 0) s.WriteU16(static_cast<uint32_t>(textHeight));
}

// The width that fits the largest advance, or 0 when there are no entries. CSwfDefineText::Write
// takes the maximum over its records.
int32_t CSwfGlyphEntries::AdvanceBits() const {
    int32_t bits = 0;
    for (int32_t i = 0; i < advances.Count(); ++i) {
        int32_t b = SwfUnsignedBitCount(static_cast<uint32_t>(advances.GetInt(i)));
        if (b > bits) bits = b;
    }
    return bits;
}

int32_t CSwfGlyphEntries::GlyphBits() const {
    int32_t bits = 0;
    for (int32_t i = 0; i < indices.Count(); ++i) {
        int32_t b = SwfUnsignedBitCount(static_cast<uint32_t>(indices.GetInt(i)));
        if (b > bits) bits = b;
    }
    return bits;
}

void CSwfGlyphEntries::WriteEntries(CByteStream& s, int32_t first, int32_t n, int32_t glyphBits,
                                    int32_t advanceBits) {
    // The leading 0 bit marks glyph entries, where a style record starts with 1. The caller must
    // keep n at 127 or below and pass the widths stored in the tag.
    s.WriteBits(0, 1);
    s.WriteBits(static_cast<uint32_t>(n), 7);
    for (int32_t i = first; i < first + n; ++i) {
        s.WriteBits(static_cast<uint32_t>(indices.GetInt(i)), glyphBits);
        s.WriteBits(static_cast<uint32_t>(advances.GetInt(i)), advanceBits);
    }
    s.FlushBits();
}

// Puts everything in one record, so it suits 127 entries at most; CSwfDefineText::Write cuts
// longer runs itself through WriteEntries.
void CSwfGlyphEntries::WriteWithWidths(CByteStream& s, int32_t glyphBits, int32_t advanceBits) {
    WriteEntries(s, 0, Count(), glyphBits, advanceBits);
}

// ---- DefineText ----

CSwfDefineText::CSwfDefineText(const CRect& textBounds, CSwfMatrix* textMatrix, int32_t code)
    : tagCode(code), characterId(TakeSwfCharacterId()), bounds(textBounds), matrix(textMatrix) {}

void CSwfDefineText::Write(CByteStream& stream) {
    int32_t glyphBits = 0;
    int32_t advanceBits = 0;
    // The tag holds a single pair of widths ahead of its records, so all records are measured
    // before the first is written.
    for (int32_t i = 0; i < records.Count(); ++i) {
        auto* record = static_cast<CSwfTextRecordBase*>(records.At(i));
        if (record->GlyphBits() > glyphBits) glyphBits = record->GlyphBits();
        if (record->AdvanceBits() > advanceBits) advanceBits = record->AdvanceBits();
    }
    CByteStream body;
    body.WriteU16(static_cast<uint32_t>(characterId));
    WriteSwfRect(body, bounds);
    // A zero byte stands for the identity matrix.
    if (matrix != nullptr) matrix->Write(body);
    else body.WriteByte(0);
    body.WriteByte(static_cast<uint8_t>(glyphBits));
    body.WriteByte(static_cast<uint8_t>(advanceBits));
    bool afterStyle = false;  // a style record waits for its glyph count
    for (int32_t i = 0; i < records.Count(); ++i) {
        auto* record = static_cast<CSwfTextRecordBase*>(records.At(i));
        if (record->IsStyleRecord()) {
            if (afterStyle) body.WriteByte(0);  // the previous style record's empty glyph record
            record->WriteWithWidths(body, glyphBits, advanceBits);
            afterStyle = true;
            continue;
        }
        auto* glyphs = static_cast<CSwfGlyphEntries*>(record);
        int32_t n = glyphs->Count();
        int32_t first = 0;
        // Style and glyph records must alternate. A run of 300 entries becomes 127, 127 and 46,
        // with an empty style record before the second and third. The loop runs once even for 0
        // entries, which gives a waiting style record its count.
        do {
            if (!afterStyle) body.WriteByte(0x80);  // an empty style record
            int32_t part = n - first < kMaxGlyphsPerRecord ? n - first : kMaxGlyphsPerRecord;
            glyphs->WriteEntries(body, first, part, glyphBits, advanceBits);
            first += part;
            afterStyle = false;
        } while (first < n);
    }
    if (afterStyle) body.WriteByte(0);
    body.FlushBits();
    body.WriteByte(0);  // end of records
    WriteSwfTagHeader(stream, tagCode, body.length, &body);
}

// ---- DefineEditText ----

CSwfDefineEditText::CSwfDefineEditText(const CRect& fieldBounds, bool font, bool maxLen, bool textColor, bool ro,
                                       bool pw, bool multi, bool wrap, bool text, bool outlines, bool withBorder,
                                       bool noSel, bool layout, int32_t id, int32_t height, const CSwfRgba& c,
                                       int32_t maxChars, int32_t alignment, int32_t left, int32_t right,
                                       int32_t indentation, int32_t lineLeading, const char* variable,
                                       const char* initial, bool isHtml, bool autoSizing)
    : bounds(fieldBounds), hasFont(font), hasMaxLength(maxLen), hasTextColor(textColor), readOnly(ro), password(pw),
      multiline(multi), wordWrap(wrap), hasText(text), useOutlines(outlines), border(withBorder), noSelect(noSel),
      hasLayout(layout), html(isHtml), autoSize(autoSizing), fontId(id), fontHeight(height), colour(c),
      maxLength(maxChars), align(static_cast<uint8_t>(alignment)), leftMargin(left), rightMargin(right),
      indent(indentation), leading(lineLeading), variableName(variable) {
    // The pointer is read only when text is set, so it may be null otherwise.
    if (text) initialText = initial;
    characterId = TakeSwfCharacterId();
}

void CSwfDefineEditText::Write(CByteStream& stream) {
    CByteStream body;
    body.WriteU16(static_cast<uint32_t>(characterId));
    WriteSwfRect(body, bounds);
    // The two flag bytes decide which of the later fields exist, so each test below must use the
    // same member as its bit.
    body.WriteByte(static_cast<uint8_t>((hasText ? 0x80 : 0) | (wordWrap ? 0x40 : 0) | (multiline ? 0x20 : 0) |
                                        (password ? 0x10 : 0) | (readOnly ? 0x08 : 0) | (hasTextColor ? 0x04 : 0) |
                                        (hasMaxLength ? 0x02 : 0) | (hasFont ? 0x01 : 0)));
    body.WriteByte(static_cast<uint8_t>((autoSize ? 0x40 : 0) | (hasLayout ? 0x20 : 0) | (noSelect ? 0x10 : 0) |
                                        (border ? 0x08 : 0) | (html ? 0x02 : 0) | (useOutlines ? 0x01 : 0)));
    if (hasFont) {
        body.WriteU16(static_cast<uint32_t>(fontId));
        body.WriteU16(static_cast<uint32_t>(fontHeight));
    }
    if (hasTextColor) {
        // This tag's colour has four bytes whatever form the caller's colour has, so a copy with
        // the alpha flag set is written.
        CSwfRgba rgba = colour;
        rgba.hasAlpha = true;
        WriteSwfColor(body, rgba);
    }
    if (hasMaxLength) body.WriteU16(static_cast<uint32_t>(maxLength));
    if (hasLayout) {
        body.WriteByte(align);
        body.WriteU16(static_cast<uint32_t>(leftMargin));
        body.WriteU16(static_cast<uint32_t>(rightMargin));
        body.WriteU16(static_cast<uint32_t>(indent));
        body.WriteU16(static_cast<uint32_t>(leading));
    }
    // The variable name has no flag, so its terminating zero is written even when the name is
    // empty.
    WriteSwfText(body, variableName.data, true);
    if (hasText) WriteSwfText(body, initialText.data, true);
    WriteSwfTagHeader(stream, 37, body.length, &body);
}

// ---- fonts built from glyph outlines ----

namespace {

// MakeSwfGlyph multiplies the font metrics by a literal 4, which has to match this scale.
constexpr double kGlyphScale = 4;  // outline pixels to glyph units
constexpr int32_t kMinEdge = 4;    // glyph units

// The first pass: moves (2), line ends (3), curve ends (4) each followed by its control (5), in
// outline pixels.
struct GlyphPointLists {
    double offsetX, offsetY;
    std::vector<int32_t> kinds;
    std::vector<double> xs, ys;
    double lastX = 0, lastY = 0;

    void Add(int32_t kind, double x, double y) {
        kinds.push_back(kind);
        xs.push_back(x);
        ys.push_back(y);
    }
    double X(CGlyphPoint p) const { return FromFixed16(p.x) + offsetX; }
    double Y(CGlyphPoint p) const { return FromFixed16(p.y) + offsetY; }
    void Start(CGlyphPoint p) {
        lastX = X(p);
        lastY = Y(p);
        Add(2, lastX, lastY);
    }
    void Line(CGlyphPoint p) {
        lastX = X(p);
        lastY = Y(p);
        Add(3, lastX, lastY);
    }
    // With implied set the curve ends halfway between a and b: x = 10 and 20 end at 15. Otherwise
    // it ends at b. The end goes in before its control, so the second pass has to look one entry
    // ahead.
    void Curve(CGlyphPoint control, CGlyphPoint a, CGlyphPoint b, bool implied) {
        lastX = implied ? (X(a) + X(b)) / 2 : X(b);
        lastY = implied ? (Y(a) + Y(b)) / 2 : Y(b);
        Add(4, lastX, lastY);
        Add(5, X(control), Y(control));
    }
    void End(CGlyphPoint start) {
        if (lastX != X(start) || lastY != Y(start))
            Add(3, X(start), Y(start));
    }
};

// Floor rounds negative values in the same direction as positive ones: -0.3 becomes -1.2 and then
// -2. The clamp at 2^20 keeps later differences inside int32_t.
int32_t GlyphUnits(double v) {
    double u = std::floor(v * kGlyphScale);
    return static_cast<int32_t>(std::clamp(u, -1048576.0, 1048576.0));
}

// Both axes must be less than 4 units away, which is one outline pixel: a step of (3, 3) is near,
// (4, 0) is not.
bool NearPen(int32_t x, int32_t y, int32_t penX, int32_t penY) {
    return penX - kMinEdge < x && x < penX + kMinEdge && penY - kMinEdge < y && y < penY + kMinEdge;
}

// The font MakeSwfGlyph reads from, kept while one description is asked for in a row.
struct KeptGlyphFont {
    CFont* font = nullptr;
    std::string face;
    int32_t weight = 0;
    bool italic = false;
    int32_t charset = 0;
    ~KeptGlyphFont() {
        if (font != nullptr) DeleteFont(font);
    }
    // The pointer stays valid only until a call with another description, which deletes the font.
    // If creation gives null, the next call tries again even for the same description.
    CFont* Get(const char* name, int32_t w, bool i, int32_t c) {
        if (font != nullptr && face == name && weight == w && italic == i && charset == c) return font;
        if (font != nullptr) DeleteFont(font);
        font = CreateFontEx(name, -kSwfGlyphEmPixels, w, i, c, true);
        face = name;
        weight = w;
        italic = i;
        charset = c;
        return font;
    }
};

KeptGlyphFont& GlyphFont() {
    static KeptGlyphFont kept;
    return kept;
}

// These are 16.16 values, so 65536 is 1. The y axis is turned over because font outlines grow
// upward and SWF shapes downward.
const CGlyphMatrix kFlipMatrix = {65536, 0, 0, -65536};

}  // namespace

// Works in two passes: WalkGlyphOutline fills the point lists, then the loop turns them into
// records. A null buffer gives a shape with only its end record.
CSwfShapeRecords* GlyphOutlineToSwfShape(const void* buffer, uint32_t size, double offsetX, double offsetY) {
    GlyphPointLists lists{offsetX, offsetY, {}, {}, {}};
    if (buffer != nullptr) WalkGlyphOutline(buffer, size, lists);
    auto* shape = new CSwfShapeRecords;
    shape->SetFillBits(1);
    shape->SetLineBits(0);
    bool first = true, open = false;
    int32_t penX = 0, penY = 0, startX = 0, startY = 0;
    auto edge = [&](int32_t x, int32_t y) {
        // Deltas are taken from the rounded pen, which stays put when a point is skipped. With
        // points at x = 0, 3 and 6 the 3 is dropped and the next edge is 6 long, so skipped steps
        // add no drift.
        shape->AddRecord(new CSwfStraightEdgeRecord(x - penX, y - penY));
        penX = x;
        penY = y;
    };
    // A contour ends where it began, whatever short edges were left out on the way.
    auto close = [&]() {
        if (open && (penX != startX || penY != startY)) edge(startX, startY);
        open = false;
    };
    const size_t n = lists.kinds.size();
    for (size_t i = 0; i < n; ++i) {
        int32_t x = GlyphUnits(lists.xs[i]), y = GlyphUnits(lists.ys[i]);
        switch (lists.kinds[i]) {
            case 2:
                close();
                // A move is given in absolute coordinates, unlike the edges. Only the first one
                // selects a style; the fill then stays in force for later contours.
                shape->AddRecord(new CSwfStyleChangeRecord(false, first, first, false, true, x, y, 0, first ? 1 : 0, 0,
                                                           nullptr, nullptr));
                first = false;
                open = true;
                penX = startX = x;
                penY = startY = y;
                break;
            case 3:
                if (!NearPen(x, y, penX, penY)) edge(x, y);
                break;
            case 4: {
                // The control is the next entry. A curve without one is dropped, and the extra
                // step of i keeps the control from being read as an entry of its own.
                if (i + 1 >= n || lists.kinds[i + 1] != 5) break;
                int32_t cx = GlyphUnits(lists.xs[i + 1]), cy = GlyphUnits(lists.ys[i + 1]);
                ++i;
                if (NearPen(cx, cy, penX, penY)) {
                    // The control adds nothing seen at this size; the end may still lie far away.
                    if (!NearPen(x, y, penX, penY)) edge(x, y);
                    break;
                }
                // The control is relative to the pen and the end to the control: pen (0, 0),
                // control (10, 0) and end (10, 10) give 10, 0, 0, 10.
                shape->AddRecord(new CSwfCurvedEdgeRecord(cx - penX, cy - penY, x - cx, y - cy));
                penX = x;
                penY = y;
                break;
            }
            default:
                break;
        }
    }
    close();
    shape->AddRecord(new CSwfEndShapeRecord);
    return shape;
}

// Null means no glyph: the code is above 0xFFFF, or the font or its outline can't be had. Each of
// the four result pointers may be null. They can be filled in even though the second read of the
// outline then fails.
CSwfShapeRecords* MakeSwfGlyph(uint32_t code, const char* face, int32_t weight, bool italic, int32_t charset,
                               int32_t* advance, int32_t* ascent, int32_t* descent, int32_t* leading) {
    if (code > 0xFFFF) return nullptr;
    CFont* font = GlyphFont().Get(face != nullptr ? face : "", weight, italic, charset);
    if (font == nullptr) return nullptr;
    // Without a buffer this call only asks for the size. A size of 0 isn't an error: the metrics
    // are still set and the second read is skipped.
    int32_t size = FontGlyphOutline(font, code, nullptr, 0, nullptr, &kFlipMatrix);
    if (size == kGlyphError) return nullptr;
    CTextMetrics tm{};
    GetFontMetrics(font, &tm);
    if (advance != nullptr) *advance = static_cast<int32_t>(std::lround(FontOutlineAdvance(font, code) * kGlyphScale));
    if (ascent != nullptr) *ascent = tm.ascent * 4;
    if (descent != nullptr) *descent = tm.descent * 4;
    if (leading != nullptr) *leading = tm.internalLeading * 4;
    // The extra byte keeps the buffer from being empty when size is 0.
    std::vector<uint8_t> buffer(static_cast<size_t>(size) + 1);
    int32_t got = size > 0 ? FontGlyphOutline(font, code, nullptr, static_cast<uint32_t>(buffer.size()), buffer.data(),
                                              &kFlipMatrix)
                           : 0;
    if (got == kGlyphError) return nullptr;
    return GlyphOutlineToSwfShape(buffer.data(), static_cast<uint32_t>(got), 0, 0);
}

// Searches by name, both styles and key. A new font enters the target's list even if there is no
// movie, and its record goes into the movie ahead of the info record that refers to its id. Both
// start without glyphs.
CSwfDefineFont* FindOrAddSwfFont(CSwfExportTarget& target, const char* face, bool bold, bool italic, int32_t key) {
    const char* name = face != nullptr ? face : "";
    for (CSwfDefineFont* font : target.swfFonts.fonts) {
        if (std::strcmp(font->name.data, name) == 0 && font->bold == (bold ? 1 : 0) &&
            font->italic == (italic ? 1 : 0) && font->key == key)
            return font;
    }
    auto* font = new CSwfDefineFont(name, italic, bold, key);
    target.swfFonts.fonts.push_back(font);
    CSwfMovie* movie = target.GetSwfMovie();
    auto* info = new CSwfDefineFontInfo(name, font->characterId, 3, italic, bold);
    font->info = info;
    if (movie != nullptr) {
        movie->AddRecord(font);
        movie->AddRecord(info);
    }
    return font;
}

// Finds the index by code or makes and appends the glyph. The result is -1 for a null font or a
// glyph that couldn't be made. The outline comes from face, not from the font's own name, so the
// caller must pass the one that belongs to the font.
int32_t GetSwfFontGlyphIndex(CSwfDefineFont* font, uint32_t code, const char* face, bool bold, bool italic,
                             int32_t charset) {
    if (font == nullptr) return -1;
    int32_t found = font->codes.FindInt(static_cast<int32_t>(code));
    if (found >= 0) return found;
    CSwfShapeRecords* shape = MakeSwfGlyph(code, face, bold ? kWeightBold : kWeightNormal, italic, charset, nullptr,
                                           nullptr, nullptr, nullptr);
    if (shape == nullptr) return -1;
    font->AddGlyph(static_cast<int32_t>(code), shape);
    // The info record's table is matched to the glyphs by position, so it must grow in step with
    // them.
    if (font->info != nullptr) font->info->AddCode(static_cast<int32_t>(code));
    return font->glyphs.Count() - 1;
}

CSwfDefineFont2* FindOrAddSwfFont2(CSwfExportTarget& target, const char* face, bool bold, bool italic,
                                   int32_t charset, bool addGlyphs, const char* text, const char* fontName) {
    // The record is named and looked up by fontName when one is given, while the glyphs come from
    // face.
    const char* name = fontName != nullptr ? fontName : face != nullptr ? face : "";
    const char* source = face != nullptr ? face : "";
    CSwfDefineFont2* font = nullptr;
    for (CSwfDefineFont2* f : target.swfFonts.fonts2) {
        if (std::strcmp(f->name.data, name) == 0 && f->bold == (bold ? 1 : 0) && f->italic == (italic ? 1 : 0) &&
            f->key == charset) {
            font = f;
            break;
        }
    }
    if (font == nullptr) {
        font = new CSwfDefineFont2(name, charset, italic, bold);
        target.swfFonts.fonts2.push_back(font);
        if (CSwfMovie* movie = target.GetSwfMovie()) movie->AddRecord(font);
    }
    if (!addGlyphs || text == nullptr) return font;
    const bool utf8 = TextReadsAsUtf8(text, charset);
    for (int pos = 0; text[pos] != 0; ++pos) {
        uint32_t code = NextTextChar(text, pos, utf8, charset);
        // Codes are stored in 16 bits and once each: the text "hello" adds four glyphs.
        if (code > 0xFFFF || font->HasCode(static_cast<int32_t>(code))) continue;
        const CSwfGlyphBytes* glyph = GetSwfGlyphBytes(code, source, bold ? kWeightBold : kWeightNormal, italic, charset);
        if (glyph == nullptr) continue;
        font->AddGlyphRecord(new CSwfEncodedGlyph(glyph->bytes), static_cast<int32_t>(code), glyph->advance,
                             CRect{0, 0, 0, 0});
        // These hold for the whole font, so the last glyph added sets them.
        font->ascent = glyph->ascent;
        font->descent = glyph->descent;
        font->leading = glyph->leading;
    }
    return font;
}
