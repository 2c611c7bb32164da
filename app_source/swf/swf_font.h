// Fonts and texts: DefineFont with DefineFontInfo, DefineFont2, the static texts DefineText and
// DefineText2 with their style and glyph records, and the edit-text field DefineEditText. Glyph
// shapes are SHAPE records (CSwfShapeRecords) with one fill index bit and no line bits.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/geometry.h"
#include "core/text_string.h"
#include "core/vector.h"
#include "swf/swf_fields.h"
#include "swf/swf_record.h"
#include "swf/swf_shape.h"

class CFont;
class CSwfDefineFontInfo;
class CSwfExportTarget;

class CSwfDefineFont : public CSwfRecord {
public:
    CSwfDefineFont(const char* fontName, bool italicFlag, bool boldFlag, int32_t lookupKey);
    int32_t GetCharacterId() const override { return characterId; }
    // Takes over the shape, giving it one fill bit and no line bits.
    void AddGlyph(int32_t code, CSwfShapeRecords* shape);
    void Write(CByteStream& stream) override;

    CString name;
    uint8_t italic;
    uint8_t bold;
    int32_t key;  // matched by the font builder, not written
    int32_t characterId;
    CVector codes;  // ints
    CSwfRecordList glyphs;
    int32_t numFillBits = 1;
    int32_t numLineBits = 0;
    CSwfDefineFontInfo* info = nullptr;  // written by the movie right after the font
};

class CSwfDefineFontInfo : public CSwfRecord {
public:
    // Selector 1 ShiftJIS, 2 SmallText, 3 ANSI.
    CSwfDefineFontInfo(const char* fontName, int32_t fontId, int32_t selector, bool italicFlag, bool boldFlag);
    void AddCode(int32_t code) { codes.PushInt(code); }
    void Write(CByteStream& stream) override;

    int32_t characterId;  // taken like a character's, never referred to
    CString name;
    int32_t encodingSelector;
    int32_t italic;
    int32_t bold;
    CVector codes;  // ints
    int32_t describedFontId;
};

class CSwfDefineFont2 : public CSwfRecord {
public:
    CSwfDefineFont2(const char* fontName, int32_t lookupKey, bool italicFlag, bool boldFlag);
    int32_t GetCharacterId() const override { return characterId; }
    // Keeps the codes ascending: inserted before the first code greater than or equal to the new one.
    // Takes over the shape (whose widths the caller sets).
    void AddGlyph(CSwfShapeRecords* shape, int32_t code, int32_t advance, const CRect& glyphBounds);
    // The same for a glyph already written as SHAPE bytes (a CSwfEncodedGlyph).
    void AddGlyphRecord(CSwfRecord* shape, int32_t code, int32_t advance, const CRect& glyphBounds);
    // The index of the first code greater than or equal to the code (the codes are ascending).
    int32_t LowerCodeIndex(int32_t code) const;
    bool HasCode(int32_t code) const;
    void Write(CByteStream& stream) override;

    int32_t characterId;
    uint8_t reserved = 0;
    CString name;
    uint8_t italic;
    uint8_t bold;
    int32_t key;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    CSwfRecordList glyphs;
    CStructArray bounds{static_cast<int32_t>(sizeof(CRect))};
    CVector codes;     // ints
    CVector advances;  // ints
};

// A glyph shape written once as SHAPE bytes (one fill bit, no line bits, flushed); the bytes are
// shared with the glyphs kept between exports.
class CSwfEncodedGlyph : public CSwfRecord {
public:
    explicit CSwfEncodedGlyph(std::shared_ptr<const std::vector<uint8_t>> shapeBytes) : bytes(std::move(shapeBytes)) {}
    void Write(CByteStream& stream) override;

    std::shared_ptr<const std::vector<uint8_t>> bytes;
};

// ---- texts ----

class CSwfTextRecordBase : public CSwfRecord {
public:
    virtual int32_t AdvanceBits() const { return 0; }
    virtual int32_t GlyphBits() const { return 0; }
    virtual void WriteWithWidths(CByteStream& stream, int32_t glyphBits, int32_t advanceBits) = 0;
    virtual bool IsStyleRecord() const { return false; }
};

// The style part of a text record: font, colour, offsets, height.
class CSwfTextRecord : public CSwfTextRecordBase {
public:
    CSwfTextRecord(bool hasFont, bool hasColor, bool hasXOffset, bool hasYOffset, int32_t fontId, int32_t textHeight,
                   const CSwfRgba* colour, int32_t xOffset, int32_t yOffset);
    void WriteWithWidths(CByteStream& stream, int32_t glyphBits, int32_t advanceBits) override;
    bool IsStyleRecord() const override { return true; }

    uint16_t hasFont;
    uint16_t hasColor;
    uint16_t hasYOffset;
    uint16_t hasXOffset;
    int32_t fontId;
    CSwfRgba colour;
    int32_t xOffset;
    int32_t yOffset;
    int32_t textHeight;
};

// The glyph part: indices into the font and advances in twips.
class CSwfGlyphEntries : public CSwfTextRecordBase {
public:
    void Add(int32_t glyphIndex, int32_t advance) {
        indices.PushInt(glyphIndex & 0xFFFF);
        advances.PushInt(advance & 0xFFFF);
    }
    int32_t Count() const { return indices.Count(); }
    int32_t AdvanceBits() const override;
    int32_t GlyphBits() const override;
    // Every entry; a record of more than 127 is written in parts by the text (see CSwfDefineText).
    void WriteWithWidths(CByteStream& stream, int32_t glyphBits, int32_t advanceBits) override;
    void WriteEntries(CByteStream& stream, int32_t first, int32_t n, int32_t glyphBits, int32_t advanceBits);

    CVector indices;
    CVector advances;
};

// DefineText (tag 11; DefineText2, tag 33, for style records with RGBA colours).
// Readers take a style record and the glyph count after it as one record, so the text writes an empty
// glyph record after a style record that has none, an empty style record before a glyph record that
// has none, and splits glyph records longer than 127 entries.
class CSwfDefineText : public CSwfRecord {
public:
    // Takes over the matrix.
    CSwfDefineText(const CRect& textBounds, CSwfMatrix* textMatrix) : CSwfDefineText(textBounds, textMatrix, 11) {}
    int32_t GetCharacterId() const override { return characterId; }
    void AddRecord(CSwfTextRecordBase* record) { records.Add(record); }
    void Write(CByteStream& stream) override;

    int32_t tagCode;
    int32_t characterId;
    CRect bounds;
    std::unique_ptr<CSwfMatrix> matrix;
    CSwfRecordList records;

protected:
    CSwfDefineText(const CRect& textBounds, CSwfMatrix* textMatrix, int32_t code);
};

class CSwfDefineText2 : public CSwfDefineText {
public:
    CSwfDefineText2(const CRect& textBounds, CSwfMatrix* textMatrix) : CSwfDefineText(textBounds, textMatrix, 33) {}
};

class CSwfDefineEditText : public CSwfRecord {
public:
    CSwfDefineEditText(const CRect& fieldBounds, bool hasFont, bool hasMaxLength, bool hasTextColor, bool readOnly,
                       bool password, bool multiline, bool wordWrap, bool hasText, bool useOutlines, bool border,
                       bool noSelect, bool hasLayout, int32_t fontId, int32_t fontHeight, const CSwfRgba& colour,
                       int32_t maxLength, int32_t align, int32_t leftMargin, int32_t rightMargin, int32_t indent,
                       int32_t leading, const char* variableName, const char* initialText, bool html, bool autoSize);
    int32_t GetCharacterId() const override { return characterId; }
    void Write(CByteStream& stream) override;

    CRect bounds;
    uint8_t hasFont, hasMaxLength, hasTextColor, readOnly, password, multiline, wordWrap, hasText, useOutlines,
        border, noSelect, hasLayout, html, autoSize;
    int32_t fontId;
    int32_t fontHeight;
    CSwfRgba colour;
    int32_t maxLength;
    uint8_t align;
    int32_t leftMargin;
    int32_t rightMargin;
    int32_t indent;
    int32_t leading;
    CString variableName;
    CString initialText;
    int32_t characterId;
};

// ---- fonts built from the system's glyph outlines ----

// The font records of one export, shared by all its texts (the records belong to the movie).
struct CSwfFontLists {
    std::vector<CSwfDefineFont*> fonts;
    std::vector<CSwfDefineFont2*> fonts2;
};

// Glyphs are read from a font whose em is 256 pixels, and every coordinate and metric is multiplied by
// 4: the 1024-unit em square of SWF glyphs.
constexpr int32_t kSwfGlyphEmPixels = 256;

// Converts a native outline (platform/glyph_records.h, read with y growing downward) into a glyph
// shape: coordinates plus the offsets, times 4, rounded down. Edges shorter than 4 units in both axes
// are dropped; a curve whose control lies that close to the pen becomes a straight edge to its end
// (dropped too when the end is as close); every contour is closed back to its start.
CSwfShapeRecords* GlyphOutlineToSwfShape(const void* buffer, uint32_t size, double offsetX, double offsetY);
// The glyph shape of one Unicode character of a face at an em of kSwfGlyphEmPixels, weight and slant,
// with its unrounded advance, the face's ascent, descent and internal leading in glyph units (each out
// value may be null). Null when the font cannot be made, the outline cannot be read, or the code lies
// above 0xFFFF (SWF codes are 16 bits).
CSwfShapeRecords* MakeSwfGlyph(uint32_t code, const char* face, int32_t weight, bool italic, int32_t charset,
                               int32_t* advance, int32_t* ascent, int32_t* descent, int32_t* leading);

// The DefineFont of the key (face byte for byte, bold, italic, the caller's key number), created with
// its DefineFontInfo and added to the target's movie when missing.
CSwfDefineFont* FindOrAddSwfFont(CSwfExportTarget& target, const char* face, bool bold, bool italic, int32_t key);
// The index of a Unicode character in the font's glyphs, adding its glyph (and its code to the font's
// DefineFontInfo) first when missing; -1 when the character has no glyph shape.
int32_t GetSwfFontGlyphIndex(CSwfDefineFont* font, uint32_t code, const char* face, bool bold, bool italic,
                             int32_t charset);
// The DefineFont2 of the key (face, bold, italic, character set), created and added when missing; with
// addGlyphs every character of the text (read by the text rule of core/charset.h) that the font lacks
// gets its glyph, the codes kept ascending. A character above 0xFFFF gets none and the walk goes on.
// With fontName the font goes by that name (found by it) and its glyphs come from the face.
CSwfDefineFont2* FindOrAddSwfFont2(CSwfExportTarget& target, const char* face, bool bold, bool italic,
                                   int32_t charset, bool addGlyphs, const char* text,
                                   const char* fontName = nullptr);

// The DefineFont2 glyph of a character as MakeSwfGlyph and the font write it: the SHAPE bytes, the
// unrounded advance and the face's metrics in glyph units. Glyphs are kept between exports (by face,
// weight, slant, character set and code), so an export of the same characters reads no outline again;
// null when the character has no glyph shape.
struct CSwfGlyphBytes {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    int32_t advance = 0, ascent = 0, descent = 0, leading = 0;
};
const CSwfGlyphBytes* GetSwfGlyphBytes(uint32_t code, const char* face, int32_t weight, bool italic, int32_t charset);
// Writes the glyph of one character of a font straight into SHAPE bytes as the face hands its outline
// over (read as MakeSwfGlyph reads it, y growing downward), the bytes EncodeGlyphOutline writes for the
// font's outline records; gives the unhinted advance in pixels. 1 when written, 0 when the character
// has no outline, -1 (out unchanged) when an edge needs more bits than a SHAPE record holds.
int32_t EncodeFontGlyph(CFont* font, uint32_t code, std::vector<uint8_t>& out, double* advance);
// Writes a glyph outline (as GlyphOutlineToSwfShape reads it) straight into SHAPE bytes with one fill
// bit and no line bits; false (out unchanged) when an edge needs more bits than a SHAPE record holds.
bool EncodeGlyphOutline(const void* buffer, uint32_t size, std::vector<uint8_t>& out);
// Forgets the glyphs kept between exports (the installed fonts changed).
void ClearSwfGlyphCache();
