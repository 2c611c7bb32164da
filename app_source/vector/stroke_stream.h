// The stroke stream of a brush: the kinds of stroke entries, their names and classes, and the pooled
// BrushStroke value that holds one kind. Points in a stream are Vector2D values.
#pragma once

#include <cstdint>

#include "object/unit.h"

constexpr int32_t kTypeBrushStroke = 260;

// Stroke kinds (signed 32-bit codes).
enum StrokeKind : int32_t {
    kStrokeNone = 0,
    kStrokePoint = 1,
    kStrokeLine = 2,
    kStrokeRectangle = 3,
    kStrokeCircle = 4,
    kStrokeLineSegment = 5,
    kStrokeBezierSegment = 6,
    kStrokeEndLine = 7,
    kStrokeCloseLine = 8,
    kStrokeCloseFont = 9,
    kStrokeFillUnder = 10,
    kStrokeFillPoint = 11,
    kStrokeFillOver = 12,
    kStrokeSeparator = 13,
    kStrokeFillFont = 14,
    kStrokeShapedRectangle = 15,
    kStrokeRoundedRectangle = 16,
    kStrokeCircularRectangle = 17,
    kStrokePencil1 = 18,
    kStrokePencil2 = 19,
    kStrokePencil3 = 20,
    kStrokeCurveSegment = 21,
    kStrokeArcSegment = 22,
    kStrokeAntiArcSegment = 23,
    kStrokePolygon = 24,
    kStrokeStar = 25,
    kStrokeGear = 26,
    kStrokeGrid = 27,
    kStrokeCheckerBoard = 28,
    kStrokeStraight = 29,
    kStrokeBrush1 = 30,
    kStrokeBrush2 = 31,
    kStrokeBrush3 = 32,
    kStrokeBevelledRectangle = 35,
};

// The name of a kind ("none" when no row of the table has it), and the code of a name compared
// without regard to case (-1 when no row has it).
const char* StrokeKindName(int32_t kind);
int32_t StrokeKindFromName(const char* name);

inline bool IsBoxShapeKind(int32_t k) { return (k >= 3 && k <= 4) || (k >= 15 && k <= 17) || k == 35; }
inline bool IsCurveKind(int32_t k) { return k == 6 || k == 21; }
inline bool IsArcKind(int32_t k) { return k == 22 || k == 23; }
inline bool IsPencilKind(int32_t k) { return k >= 18 && k <= 20; }
inline bool IsBrushPointKind(int32_t k) { return k >= 30 && k <= 32; }
inline bool IsSegmentKind(int32_t k) { return k == 5 || k == 6 || (k >= 21 && k <= 23) || IsPencilKind(k); }
inline bool IsClosingKind(int32_t k) { return k == 8 || k == 10 || k == 12; }
// Shape kinds followed by two points: the line, the box shapes and the generated shapes.
inline bool IsShapeKind(int32_t k) { return k == 2 || IsBoxShapeKind(k) || (k >= 24 && k <= 28); }

// One stroke entry of a stream: a pooled value holding its kind.
class CBrushStroke : public CUnit {
public:
    int32_t kind = 0;

    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Reset() override { kind = 0; }
    const char* AsText(CScriptContext* ctx) override;
    bool HasProperty(const char* name) const override;
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;
};

CBrushStroke* NewBrushStrokeUnit(int32_t kind);

// The kind of a stream item that is a BrushStroke, else -1.
inline int32_t StrokeKindOf(CUnit* unit) {
    return unit != nullptr && unit->IsBrushStroke() ? static_cast<CBrushStroke*>(unit)->kind : -1;
}
