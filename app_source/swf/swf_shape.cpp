/*
 * Writes the bodies of shape, morph shape and colour transform records, mixing whole bytes with
 * bit fields whose widths depend on the data. The width of an edge's deltas is computed when the
 * edge is constructed, but the widths of style indices come from the container, which passes them
 * to its records. A plain shape therefore takes its styles first: the first shape record closes
 * the style arrays and fixes the widths. A morph shape keeps its styles and its two edge lists
 * apart until it is written. A bit count too large for its field is reported and writing goes on,
 * leaving the movie to refuse the file.
 */
#include "swf/swf_shape.h"

#include <cstdio>

#include "orvo_core_error/orvo_core_error.h"

namespace {

// Bit count of the deltas of an edge: at least 2, at most 17 (the 4-bit field holds NumBits - 2).
int32_t EdgeBits(int32_t a, int32_t b, int32_t c, int32_t d) {
    // One width serves all four deltas, so the largest decides. The floor of 2 keeps the stored
    // value from going negative; the ceiling is checked only on writing.
    int32_t m = LargestMagnitude(a, b, c, d);
    int32_t bits = SwfSignedBitCount(m, 0);
    return bits < 2 ? 2 : bits;
}

void WriteEdgeBitCount(CByteStream& s, int32_t numBits) {
    if (numBits > 17) {
        char* text = MessageBuffer();
        snprintf(text, kMessageBufferSize, "SWF edge too long (%d bits, at most 17)", numBits);
        ReportSwfOverflow(text);
    }
    s.WriteBits(static_cast<uint32_t>(numBits - 2), 4);
}

void WriteIndexBitCount(CByteStream& s, int32_t bits) {
    if (bits > 15) ReportSwfOverflow("Too many SWF styles for a shape");
    s.WriteBits(static_cast<uint32_t>(bits), 4);
}

}  // namespace

// ---- styles ----

void CSwfFillStyle::Write(CByteStream& s) {
    s.WriteByte(0x00);
    WriteSwfColor(s, colour);
}

void CSwfGradRecord::Write(CByteStream& s) {
    s.WriteByte(static_cast<uint8_t>(ratio));
    WriteSwfColor(s, colour);
}

void CSwfMorphGradRecord::Write(CByteStream& s) {
    s.WriteByte(static_cast<uint8_t>(startRatio));
    WriteSwfColor(s, startColour);
    s.WriteByte(static_cast<uint8_t>(endRatio));
    WriteSwfColor(s, endColour);
}

void CSwfGradient::Write(CByteStream& s) {
    s.WriteByte(static_cast<uint8_t>(records.Count()));
    records.WriteAll(s);
}

CSwfGradientFill::CSwfGradientFill(bool linear, CSwfMatrix* m, CSwfGradient* g)
    : linearFlag(linear ? 0x10 : 0x12), matrix(m), gradient(g) {}

void CSwfGradientFill::Write(CByteStream& s) {
    s.WriteByte(static_cast<uint8_t>(linearFlag));
    if (matrix != nullptr) matrix->Write(s);
    if (gradient != nullptr) gradient->Write(s);
}

CSwfBitmapFill::CSwfBitmapFill(int32_t id, CSwfMatrix* m, bool repeat, bool smooth) : bitmapId(id), matrix(m) {
    // Bit 0 of the type means clipped rather than tiled, bit 1 means not smoothed: tiled and
    // smooth gives 0x40, clipped and not smooth gives 0x43.
    fillType = repeat ? (smooth ? 0x40 : 0x42) : (smooth ? 0x41 : 0x43);
}

void CSwfBitmapFill::Write(CByteStream& s) {
    s.WriteByte(fillType);
    s.WriteU16(static_cast<uint32_t>(bitmapId));
    if (matrix != nullptr) matrix->Write(s);
}

void CSwfLineStyle::Write(CByteStream& s) {
    CheckSwfU16(width, "Line width");
    s.WriteU16(static_cast<uint32_t>(width));
    WriteSwfColor(s, colour);
}

void CSwfMorphSolidFill::Write(CByteStream& s) {
    s.WriteByte(0x00);
    WriteSwfColor(s, startColour);
    WriteSwfColor(s, endColour);
}

CSwfMorphGradientFill::CSwfMorphGradientFill(bool linear, CSwfMatrix* start, CSwfMatrix* end, CSwfGradient* g)
    : linearFlag(linear ? 0x10 : 0x12), startMatrix(start), endMatrix(end), gradient(g) {}

void CSwfMorphGradientFill::Write(CByteStream& s) {
    s.WriteByte(static_cast<uint8_t>(linearFlag));
    if (startMatrix != nullptr) startMatrix->Write(s);
    if (endMatrix != nullptr) endMatrix->Write(s);
    if (gradient != nullptr) gradient->Write(s);
}

CSwfMorphBitmapFill::CSwfMorphBitmapFill(bool r, int32_t id, CSwfMatrix* start, CSwfMatrix* end)
    : repeat(r), bitmapId(id), startMatrix(start), endMatrix(end) {}

void CSwfMorphBitmapFill::Write(CByteStream& s) {
    s.WriteByte(repeat ? 0x40 : 0x41);
    s.WriteU16(static_cast<uint32_t>(bitmapId));
    if (startMatrix != nullptr) startMatrix->Write(s);
    if (endMatrix != nullptr) endMatrix->Write(s);
}

void CSwfMorphLineStyle::Write(CByteStream& s) {
    CheckSwfU16(startWidth, "Line width");
    CheckSwfU16(endWidth, "Line width");
    s.WriteU16(static_cast<uint32_t>(startWidth));
    s.WriteU16(static_cast<uint32_t>(endWidth));
    WriteSwfColor(s, startColour);
    WriteSwfColor(s, endColour);
}

void CSwfStyleArray::Write(CByteStream& s) {
    int32_t n = styles.Count();
    // The byte 255 announces a 16-bit count, so 255 styles already need the long form: 254 is
    // written as FE, 255 as FF FF 00.
    if (n < 255) {
        s.WriteByte(static_cast<uint8_t>(n));
    } else {
        CheckSwfU16(n, "Style count");
        s.WriteByte(0xFF);
        s.WriteU16(static_cast<uint32_t>(n));
    }
    styles.WriteAll(s);
}

// ---- shape records ----

void CSwfEndShapeRecord::Write(CByteStream& s) {
    // The six zero bits are the non-edge flag and five clear state flags, which a reader takes as
    // the end of the shape. The flush brings what follows to a byte boundary.
    s.WriteBits(0, 6);
    s.FlushBits();
}

// A line along an axis stores one delta and a direction bit, a slanted one stores both deltas.
// (200, 0) gives a horizontal line of 200; (0, 0) counts as vertical with length 0.
CSwfStraightEdgeRecord::CSwfStraightEdgeRecord(int32_t dx, int32_t dy)
    : numBits(EdgeBits(dx, dy, 0, 0)),
      generalLine(dx != 0 && dy != 0 ? 1 : 0),
      deltaX(dx),
      deltaY(dy),
      vertical(dx == 0 ? 1 : 0),
      horizontalDeltaX(dx),
      verticalDeltaY(dy) {}

void CSwfStraightEdgeRecord::Write(CByteStream& s) {
    s.WriteBits(1, 1);  // edge
    s.WriteBits(1, 1);  // straight
    WriteEdgeBitCount(s, numBits);
    s.WriteBits(static_cast<uint32_t>(generalLine), 1);
    if (generalLine != 0) {
        s.WriteBits(static_cast<uint32_t>(deltaX), numBits);
        s.WriteBits(static_cast<uint32_t>(deltaY), numBits);
        return;
    }
    s.WriteBits(static_cast<uint32_t>(vertical), 1);
    s.WriteBits(static_cast<uint32_t>(vertical != 0 ? verticalDeltaY : horizontalDeltaX), numBits);
}

// The control point is relative to the current point and the anchor to the control point, not to
// the start of the curve. A curve from (0, 0) with control point (100, 0) to (100, 100) has the
// deltas 100, 0, 0, 100.
CSwfCurvedEdgeRecord::CSwfCurvedEdgeRecord(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady)
    : numBits(EdgeBits(cdx, cdy, adx, ady)), controlDeltaX(cdx), controlDeltaY(cdy), anchorDeltaX(adx),
      anchorDeltaY(ady) {}

void CSwfCurvedEdgeRecord::Write(CByteStream& s) {
    s.WriteBits(1, 1);  // edge
    s.WriteBits(0, 1);  // curved
    WriteEdgeBitCount(s, numBits);
    s.WriteBits(static_cast<uint32_t>(controlDeltaX), numBits);
    s.WriteBits(static_cast<uint32_t>(controlDeltaY), numBits);
    s.WriteBits(static_cast<uint32_t>(anchorDeltaX), numBits);
    s.WriteBits(static_cast<uint32_t>(anchorDeltaY), numBits);
}

// The flags follow the bit order, fill 1 before fill 0, while the indices come as fill 0, fill 1,
// line. The move is relative to the shape's origin, not to the current point.
CSwfStyleChangeRecord::CSwfStyleChangeRecord(bool newStyles, bool lineState, bool fill1State, bool fill0State,
                                             bool moveState, int32_t dx, int32_t dy, int32_t fs0, int32_t fs1,
                                             int32_t ls, CSwfFillStyleArray* fills, CSwfLineStyleArray* lines)
    : stateNewStyles(newStyles),
      stateLineStyle(lineState),
      stateFillStyle0(fill0State),
      stateFillStyle1(fill1State),
      stateMoveTo(moveState),
      moveBits(SwfSignedBitCount(dx, dy)),
      moveDeltaX(dx),
      moveDeltaY(dy),
      fillStyle0(fs0),
      fillStyle1(fs1),
      lineStyle(ls),
      newFills(fills),
      newLines(lines) {}

CSwfStyleChangeRecord::~CSwfStyleChangeRecord() = default;

// At least one flag must be set, since a record without any writes the same six zero bits as the
// end record. The format fixes the order of the fields: move, fill 0, fill 1, line, new styles.
void CSwfStyleChangeRecord::Write(CByteStream& s) {
    s.WriteBits(0, 1);  // not an edge
    s.WriteBits(stateNewStyles ? 1 : 0, 1);
    s.WriteBits(stateLineStyle ? 1 : 0, 1);
    s.WriteBits(stateFillStyle1 ? 1 : 0, 1);
    s.WriteBits(stateFillStyle0 ? 1 : 0, 1);
    s.WriteBits(stateMoveTo ? 1 : 0, 1);
    if (stateMoveTo) {
        WriteSwfBitCount(s, moveBits);
        s.WriteBits(static_cast<uint32_t>(moveDeltaX), moveBits);
        s.WriteBits(static_cast<uint32_t>(moveDeltaY), moveBits);
    }
    if (stateFillStyle0) s.WriteBits(static_cast<uint32_t>(fillStyle0), fillBits);
    if (stateFillStyle1) s.WriteBits(static_cast<uint32_t>(fillStyle1), fillBits);
    if (stateLineStyle) s.WriteBits(static_cast<uint32_t>(lineStyle), lineBits);
    if (stateNewStyles) {
        // The new arrays start on a byte, followed by the widths of indices into them.
        s.FlushBits();
        int32_t fillCount = newFills != nullptr ? newFills->Count() : 0;
        int32_t lineCount = newLines != nullptr ? newLines->Count() : 0;
        if (newFills != nullptr) newFills->Write(s);
        else s.WriteByte(0);
        if (newLines != nullptr) newLines->Write(s);
        else s.WriteByte(0);
        WriteIndexBitCount(s, SwfIndexBitCount(fillCount));
        WriteIndexBitCount(s, SwfIndexBitCount(lineCount));
    }
}

// ---- shape containers ----

void CSwfShapeRecords::Write(CByteStream& s) {
    WriteIndexBitCount(s, numFillBits);
    WriteIndexBitCount(s, numLineBits);
    for (int32_t i = 0; i < records.Count(); ++i) {
        // Widths are handed over just before writing, so records added before the style counts
        // were known still match the two width fields above.
        auto* record = static_cast<CSwfShapeRecord*>(records.At(i));
        record->SetFillBits(numFillBits);
        record->SetLineBits(numLineBits);
        record->Write(s);
    }
}

CSwfShapeWithStyle::CSwfShapeWithStyle(CSwfFillStyleArray* fills, CSwfLineStyleArray* lines)
    : fillStyles(fills),
      lineStyles(lines),
      numFillBits(SwfIndexBitCount(fills != nullptr ? fills->Count() : 0)),
      numLineBits(SwfIndexBitCount(lines != nullptr ? lines->Count() : 0)) {}

CSwfShapeWithStyle::~CSwfShapeWithStyle() {
    records.Clear();
}

void CSwfShapeWithStyle::Write(CByteStream& s) {
    if (fillStyles != nullptr) fillStyles->Write(s);
    else s.WriteByte(0);
    if (lineStyles != nullptr) lineStyles->Write(s);
    else s.WriteByte(0);
    WriteIndexBitCount(s, numFillBits);
    WriteIndexBitCount(s, numLineBits);
    records.WriteAll(s);
    s.FlushBits();
}

// The alpha setting has to suit the tag code: the format stores shape colours with alpha from
// DefineShape3, code 32, on.
CSwfDefineShape::CSwfDefineShape(const CRect& shapeBounds, int32_t code, bool alpha)
    : tagCode(code),
      alphaColours(alpha),
      characterId(TakeSwfCharacterId()),
      bounds(shapeBounds),
      fillStyles(new CSwfFillStyleArray),
      lineStyles(new CSwfLineStyleArray) {}

CSwfDefineShape::~CSwfDefineShape() = default;

int32_t CSwfDefineShape::AddSolidFill(CSwfRgba& colour) {
    // Set before the style is made from the colour; the caller's own object changes too, as it
    // comes by reference.
    colour.hasAlpha = alphaColours;
    return AddFillStyle(new CSwfFillStyle(colour));
}

int32_t CSwfDefineShape::AddFillStyle(CSwfFillStyleBase* fill) {
    if (stylesEnded) {
        // Styles after EndShape would change the index widths the records were given.
        delete fill;
        InternalError();
    }
    return fillStyles->Add(fill);
}

int32_t CSwfDefineShape::AddLineStyle(int32_t width, CSwfRgba& colour) {
    colour.hasAlpha = alphaColours;
    if (stylesEnded) InternalError();
    return lineStyles->Add(new CSwfLineStyle(width, colour));
}

// Hands both arrays to the styled shape, which works out the index widths from their final counts.
// The early return matters: a second pass would find the arrays already released and replace the
// shape, losing its records.
void CSwfDefineShape::EndShape() {
    if (stylesEnded) return;
    stylesEnded = true;
    shape = std::make_unique<CSwfShapeWithStyle>(fillStyles.release(), lineStyles.release());
}

// The first record ends the styles, so fills and lines have to be added before it. The record gets
// its widths here because its style indices cannot be written without them.
void CSwfDefineShape::AddShapeRecord(CSwfShapeRecord* record) {
    EndShape();
    record->SetFillBits(shape->numFillBits);
    record->SetLineBits(shape->numLineBits);
    shape->records.Add(record);
}

void CSwfDefineShape::Write(CByteStream& s) {
    EndShape();
    CByteStream body;
    body.WriteU16(static_cast<uint32_t>(characterId));
    WriteSwfRect(body, bounds);
    shape->Write(body);
    WriteSwfTagHeader(s, tagCode, body.length, &body);
}

// ---- morph shape ----

CSwfDefineMorphShape::CSwfDefineMorphShape(const CRect& start, const CRect& end)
    : characterId(TakeSwfCharacterId()), startBounds(start), endBounds(end) {}

int32_t CSwfDefineMorphShape::AddLineStyle(int32_t startWidth, int32_t endWidth, CSwfRgba& startColour,
                                           CSwfRgba& endColour) {
    startColour.hasAlpha = true;
    endColour.hasAlpha = true;
    return lineStyles.Add(new CSwfMorphLineStyle(startColour, endColour, startWidth, endWidth));
}

// Unlike EndShape this leaves the arrays in place and only fixes the widths, so it has to come
// after the last style. Write calls it when the caller has not.
void CSwfDefineMorphShape::EndStyles() {
    stylesEnded = true;
    fillBits = SwfIndexBitCount(fillStyles.Count());
    lineBits = SwfIndexBitCount(lineStyles.Count());
    startEdges.SetFillBits(fillBits);
    startEdges.SetLineBits(lineBits);
}

void CSwfDefineMorphShape::AddEndEdge(CSwfShapeRecord* record) {
    // The end edges carry no style indices: the styles chosen by the start edges hold for both.
    record->SetFillBits(0);
    record->SetLineBits(0);
    endEdges.AddRecord(record);
}

void CSwfDefineMorphShape::Write(CByteStream& s) {
    if (!stylesEnded) EndStyles();
    // Styles and start edges are gathered apart because the format puts their byte length in front
    // of them, as the offset to the end edges. With 40 bytes here the field holds 40. The flush
    // makes the end edges start on a byte.
    CByteStream styled;
    fillStyles.Write(styled);
    lineStyles.Write(styled);
    startEdges.Write(styled);
    styled.FlushBits();
    CByteStream body;
    body.WriteU16(static_cast<uint32_t>(characterId));
    WriteSwfRect(body, startBounds);
    WriteSwfRect(body, endBounds);
    body.WriteUInt32(static_cast<uint32_t>(styled.length));
    body.WriteStream(styled);
    endEdges.Write(body);
    body.FlushBits();
    WriteSwfTagHeader(s, 46, body.length, &body);
}

// ---- colour transform ----

CSwfColorTransform::CSwfColorTransform(bool mult, bool add, int32_t r1, int32_t g1, int32_t b1, int32_t a1,
                                       int32_t r2, int32_t g2, int32_t b2, int32_t a2)
    : hasMultTerms(mult), hasAddTerms(add), first{r1, g1, b1, a1}, second{r2, g2, b2, a2} {
    // One width serves all eight terms, including those whose flag is off.
    int32_t m = LargestMagnitude(LargestMagnitude(r1, g1, b1, a1), LargestMagnitude(r2, g2, b2, a2), 0, 0);
    nbits = SwfSignedBitCount(m, 0);
}

void CSwfColorTransform::Write(CByteStream& s) {
    s.WriteBits(hasAddTerms ? 1 : 0, 1);
    s.WriteBits(hasMultTerms ? 1 : 0, 1);
    if (nbits > 15) ReportSwfOverflow("SWF colour transform term too large");
    s.WriteBits(static_cast<uint32_t>(nbits), 4);
    if (hasAddTerms) {
        for (int32_t v : first) s.WriteBits(static_cast<uint32_t>(v), nbits);
    }
    if (hasMultTerms) {
        for (int32_t v : second) s.WriteBits(static_cast<uint32_t>(v), nbits);
    }
    s.FlushBits();
}

// Needs a fill style added beforehand, as the path uses index 1. It starts at the origin and runs
// right, down, left and up, which keeps the inside on the right, the side of fill 1. For 2000 by
// 1000 twips the edges are (2000, 0), (0, 1000), (-2000, 0) and (0, -1000), ending where the path
// began.
void AddFilledRectangleRecords(CSwfDefineShape& shape, int32_t widthTwips, int32_t heightTwips) {
    shape.AddShapeRecord(new CSwfStyleChangeRecord(false, false, true, false, true, 0, 0, 0, 1, 0, nullptr, nullptr));
    shape.AddShapeRecord(new CSwfStraightEdgeRecord(widthTwips, 0));
    shape.AddShapeRecord(new CSwfStraightEdgeRecord(0, heightTwips));
    shape.AddShapeRecord(new CSwfStraightEdgeRecord(-widthTwips, 0));
    shape.AddShapeRecord(new CSwfStraightEdgeRecord(0, -heightTwips));
    shape.AddShapeRecord(new CSwfEndShapeRecord);
}
