// Shapes and their styles: fill and line styles, gradients, the four shape records, SHAPE and
// SHAPEWITHSTYLE, DefineShape / DefineShape2 / DefineShape3, DefineMorphShape and the colour transform
// that placements carry. Every container owns what it holds and destroys it with itself.
#pragma once

#include <cstdint>
#include <memory>

#include "core/geometry.h"
#include "swf/swf_fields.h"
#include "swf/swf_record.h"

// ---- styles ----

class CSwfStyle : public CSwfRecord {};
class CSwfFillStyleBase : public CSwfStyle {};
class CSwfMorphFillBase : public CSwfStyle {};

class CSwfFillStyle : public CSwfFillStyleBase {
public:
    explicit CSwfFillStyle(CSwfRgba c) : colour(c) {}
    void Write(CByteStream& stream) override;
    CSwfRgba colour;
};

class CSwfGradRecord : public CSwfRecord {
public:
    CSwfGradRecord(int32_t r, CSwfRgba c) : ratio(r), colour(c) {}
    void Write(CByteStream& stream) override;
    int32_t ratio;  // 0..255
    CSwfRgba colour;
};

class CSwfMorphGradRecord : public CSwfRecord {
public:
    CSwfMorphGradRecord(int32_t startR, int32_t endR, CSwfRgba startC, CSwfRgba endC)
        : startRatio(startR), endRatio(endR), startColour(startC), endColour(endC) {}
    void Write(CByteStream& stream) override;
    int32_t startRatio;
    int32_t endRatio;
    CSwfRgba startColour;
    CSwfRgba endColour;
};

// Plain or morph gradient records, at most 8.
class CSwfGradient : public CSwfRecord {
public:
    void AddRecord(CSwfRecord* record) { records.Add(record); }
    void Write(CByteStream& stream) override;
    CSwfRecordList records;
};

class CSwfGradientFill : public CSwfFillStyleBase {
public:
    // Takes over the matrix and the gradient.
    CSwfGradientFill(bool linear, CSwfMatrix* matrix, CSwfGradient* gradient);
    void Write(CByteStream& stream) override;
    int32_t linearFlag;  // 0x10 linear, 0x12 radial
    std::unique_ptr<CSwfMatrix> matrix;
    std::unique_ptr<CSwfGradient> gradient;
};

class CSwfBitmapFill : public CSwfFillStyleBase {
public:
    // Takes over the matrix. Fill type: 0x40 repeat and smooth, 0x42 repeat, 0x41 smooth, 0x43 neither.
    CSwfBitmapFill(int32_t bitmapId, CSwfMatrix* matrix, bool repeat, bool smooth);
    void Write(CByteStream& stream) override;
    int32_t bitmapId;
    std::unique_ptr<CSwfMatrix> matrix;
    uint8_t fillType;
};

class CSwfLineStyle : public CSwfStyle {
public:
    CSwfLineStyle(int32_t w, CSwfRgba c) : width(w), colour(c) {}
    void Write(CByteStream& stream) override;
    int32_t width;  // twips
    CSwfRgba colour;
};

class CSwfMorphSolidFill : public CSwfMorphFillBase {
public:
    CSwfMorphSolidFill(CSwfRgba start, CSwfRgba end) : startColour(start), endColour(end) {}
    void Write(CByteStream& stream) override;
    CSwfRgba startColour;
    CSwfRgba endColour;
};

class CSwfMorphGradientFill : public CSwfMorphFillBase {
public:
    // Takes over both matrices and the gradient (of CSwfMorphGradRecord).
    CSwfMorphGradientFill(bool linear, CSwfMatrix* startMatrix, CSwfMatrix* endMatrix, CSwfGradient* gradient);
    void Write(CByteStream& stream) override;
    int32_t linearFlag;
    std::unique_ptr<CSwfMatrix> startMatrix;
    std::unique_ptr<CSwfMatrix> endMatrix;
    std::unique_ptr<CSwfGradient> gradient;
};

class CSwfMorphBitmapFill : public CSwfMorphFillBase {
public:
    // Takes over both matrices.
    CSwfMorphBitmapFill(bool repeat, int32_t bitmapId, CSwfMatrix* startMatrix, CSwfMatrix* endMatrix);
    void Write(CByteStream& stream) override;
    bool repeat;
    int32_t bitmapId;
    std::unique_ptr<CSwfMatrix> startMatrix;
    std::unique_ptr<CSwfMatrix> endMatrix;
};

class CSwfMorphLineStyle : public CSwfStyle {
public:
    CSwfMorphLineStyle(CSwfRgba startC, CSwfRgba endC, int32_t startW, int32_t endW)
        : startColour(startC), endColour(endC), startWidth(startW), endWidth(endW) {}
    void Write(CByteStream& stream) override;
    CSwfRgba startColour;
    CSwfRgba endColour;
    int32_t startWidth;
    int32_t endWidth;
};

// FILLSTYLEARRAY and LINESTYLEARRAY (also of morph styles): the count in one byte below 255, else 0xFF
// and 16 bits, then the styles.
class CSwfStyleArray : public CSwfRecord {
public:
    int32_t Add(CSwfStyle* style) {
        styles.Add(style);
        return styles.Count();
    }
    int32_t Count() const { return styles.Count(); }
    void Write(CByteStream& stream) override;
    CSwfRecordList styles;
};
class CSwfFillStyleArray : public CSwfStyleArray {};
class CSwfLineStyleArray : public CSwfStyleArray {};

// ---- shape records ----

class CSwfShapeRecord : public CSwfRecord {
public:
    // The owning shape gives every record the widths of its style indices; only style changes use them.
    virtual void SetFillBits(int32_t bits) { (void)bits; }
    virtual void SetLineBits(int32_t bits) { (void)bits; }
};

class CSwfEndShapeRecord : public CSwfShapeRecord {
public:
    void Write(CByteStream& stream) override;
};

// Deltas below 65536 twips in magnitude (17 bits); a longer edge is reported when written.
class CSwfStraightEdgeRecord : public CSwfShapeRecord {
public:
    CSwfStraightEdgeRecord(int32_t dx, int32_t dy);
    void Write(CByteStream& stream) override;
    int32_t numBits;
    int32_t generalLine;
    int32_t deltaX;
    int32_t deltaY;
    int32_t vertical;
    int32_t horizontalDeltaX;
    int32_t verticalDeltaY;
};

class CSwfCurvedEdgeRecord : public CSwfShapeRecord {
public:
    CSwfCurvedEdgeRecord(int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy);
    void Write(CByteStream& stream) override;
    int32_t numBits;
    int32_t controlDeltaX;
    int32_t controlDeltaY;
    int32_t anchorDeltaX;
    int32_t anchorDeltaY;
};

class CSwfStyleChangeRecord : public CSwfShapeRecord {
public:
    // Takes over the new style arrays (written only with StateNewStyles).
    CSwfStyleChangeRecord(bool stateNewStyles, bool stateLineStyle, bool stateFillStyle1, bool stateFillStyle0,
                          bool stateMoveTo, int32_t moveDx, int32_t moveDy, int32_t fillStyle0, int32_t fillStyle1,
                          int32_t lineStyle, CSwfFillStyleArray* newFills, CSwfLineStyleArray* newLines);
    ~CSwfStyleChangeRecord() override;
    void SetFillBits(int32_t bits) override { fillBits = bits; }
    void SetLineBits(int32_t bits) override { lineBits = bits; }
    void Write(CByteStream& stream) override;

    bool stateNewStyles;
    bool stateLineStyle;
    bool stateFillStyle0;
    bool stateFillStyle1;
    bool stateMoveTo;
    int32_t moveBits;
    int32_t fillBits = 0;
    int32_t lineBits = 0;
    int32_t moveDeltaX;
    int32_t moveDeltaY;
    int32_t fillStyle0;
    int32_t fillStyle1;
    int32_t lineStyle;
    std::unique_ptr<CSwfFillStyleArray> newFills;
    std::unique_ptr<CSwfLineStyleArray> newLines;
};

// ---- shape containers ----

// SHAPE: the two index widths and the records (glyph shapes and morph edges).
class CSwfShapeRecords : public CSwfRecord {
public:
    void AddRecord(CSwfShapeRecord* record) { records.Add(record); }
    void SetFillBits(int32_t bits) { numFillBits = bits; }
    void SetLineBits(int32_t bits) { numLineBits = bits; }
    void Write(CByteStream& stream) override;

    int32_t numFillBits = 0;
    int32_t numLineBits = 0;
    CSwfRecordList records;
};

// SHAPEWITHSTYLE: the style arrays, the index widths, the records, padded to a byte.
class CSwfShapeWithStyle : public CSwfRecord {
public:
    CSwfShapeWithStyle(CSwfFillStyleArray* fills, CSwfLineStyleArray* lines);
    ~CSwfShapeWithStyle() override;
    void Write(CByteStream& stream) override;

    std::unique_ptr<CSwfFillStyleArray> fillStyles;
    std::unique_ptr<CSwfLineStyleArray> lineStyles;
    int32_t numFillBits;
    int32_t numLineBits;
    CSwfRecordList records;
};

// DefineShape (tag 2); DefineShape2 (22) and DefineShape3 (32) differ in the code and the colour form.
// Order of use: the styles, EndShape, the shape records ending with an end record.
class CSwfDefineShape : public CSwfRecord {
public:
    explicit CSwfDefineShape(const CRect& shapeBounds) : CSwfDefineShape(shapeBounds, 2, false) {}
    ~CSwfDefineShape() override;
    int32_t GetCharacterId() const override { return characterId; }

    // Each answers the new style's 1-based index. Solid fills and line colours take the shape's colour form.
    int32_t AddSolidFill(CSwfRgba& colour);
    int32_t AddFillStyle(CSwfFillStyleBase* fill);
    int32_t AddLineStyle(int32_t width, CSwfRgba& colour);
    void EndShape();
    void AddShapeRecord(CSwfShapeRecord* record);
    void Write(CByteStream& stream) override;

    int32_t tagCode;
    bool alphaColours;
    int32_t characterId;
    CRect bounds;
    std::unique_ptr<CSwfShapeWithStyle> shape;
    std::unique_ptr<CSwfFillStyleArray> fillStyles;
    std::unique_ptr<CSwfLineStyleArray> lineStyles;
    bool stylesEnded = false;

protected:
    CSwfDefineShape(const CRect& shapeBounds, int32_t code, bool alpha);
};

// The records of a rectangle from (0, 0) filled with fill style 1 and no line: a style change that
// selects the fill, four straight edges, the end record.
void AddFilledRectangleRecords(CSwfDefineShape& shape, int32_t widthTwips, int32_t heightTwips);

class CSwfDefineShape2 : public CSwfDefineShape {
public:
    explicit CSwfDefineShape2(const CRect& shapeBounds) : CSwfDefineShape(shapeBounds, 22, false) {}
};

class CSwfDefineShape3 : public CSwfDefineShape {
public:
    explicit CSwfDefineShape3(const CRect& shapeBounds) : CSwfDefineShape(shapeBounds, 32, true) {}
};

class CSwfDefineMorphShape : public CSwfRecord {
public:
    CSwfDefineMorphShape(const CRect& startBounds, const CRect& endBounds);
    int32_t GetCharacterId() const override { return characterId; }

    int32_t AddFillStyle(CSwfMorphFillBase* fill) { return fillStyles.Add(fill); }
    int32_t AddLineStyle(int32_t startWidth, int32_t endWidth, CSwfRgba& startColour, CSwfRgba& endColour);
    void EndStyles();
    void AddStartEdge(CSwfShapeRecord* record) { startEdges.AddRecord(record); }
    void AddEndEdge(CSwfShapeRecord* record);
    void Write(CByteStream& stream) override;

    int32_t characterId;
    CRect startBounds;
    CRect endBounds;
    CSwfShapeRecords startEdges;
    CSwfShapeRecords endEdges;
    CSwfFillStyleArray fillStyles;
    CSwfLineStyleArray lineStyles;
    int32_t fillBits = 0;
    int32_t lineBits = 0;
    bool stylesEnded = false;
};

// CXFORMWITHALPHA. With only HasMultTerms the multiply terms are the second group; with only
// HasAddTerms the add terms are the first; with both the first group multiplies and the second adds.
class CSwfColorTransform : public CSwfRecord {
public:
    CSwfColorTransform(bool hasMultTerms, bool hasAddTerms, int32_t r1, int32_t g1, int32_t b1, int32_t a1,
                       int32_t r2, int32_t g2, int32_t b2, int32_t a2);
    void Write(CByteStream& stream) override;

    bool hasMultTerms;
    bool hasAddTerms;
    int32_t nbits;
    int32_t first[4];
    int32_t second[4];
};
