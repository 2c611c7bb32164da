// CBrush (script class "Brush", type id 258): one brush of a painting. Its items are the stroke stream
// (BrushStroke entries and Vector2D points); its properties hold the line, fill, light, texture,
// gradient and shape settings, which each drawing, bounds or export pass first copies into the cached
// style below.
#pragma once

#include <cstdint>

#include "object/array.h"
#include "object/type_ids.h"

class CGradient;

// The declared brush properties, in declaration order.
enum BrushProperty : int32_t {
    kBrushLineHardWidth, kBrushLineSoftWidth, kBrushLine, kBrushLineEdge, kBrushLineLight, kBrushLineColor,
    kBrushLineEdgeColor, kBrushLineEdgePercent, kBrushLineRounded, kBrushLineDashed, kBrushLineDashWidth,
    kBrushLineDashSpace, kBrushShowHandles, kBrushFill, kBrushFillEdge, kBrushFillLight, kBrushFillColor,
    kBrushFillEdgeColor, kBrushFillEdgeHardWidth, kBrushFillEdgeSoftWidth, kBrushFillEdgePercent,
    kBrushFillAntialias, kBrushFillAntialiasPercent, kBrushLightAngle, kBrushLightShinePercent,
    kBrushLightShadePercent, kBrushLightRound, kBrushLineLightEffect, kBrushFillLightEffect, kBrushLineTexture,
    kBrushFillTexture, kBrushLineTextureBitmap, kBrushFillTextureBitmap, kBrushFillGradientOn,
    kBrushFillGradient, kBrushLineAlpha, kBrushFillAlpha,
    // Shape properties.
    kBrushRectSheer, kBrushRoundPixels, kBrushRoundRadius, kBrushRoundCorner1, kBrushRoundCorner2,
    kBrushRoundCorner3, kBrushRoundCorner4, kBrushRoundEndLeft, kBrushRoundEndRight, kBrushRoundAngle1,
    kBrushRoundAngle2, kBrushRoundAngle3, kBrushRoundAngle4, kBrushPolygonSides, kBrushStarPoints,
    kBrushStarRadius, kBrushGearTeeth, kBrushGearRadius, kBrushGearInnerWidth, kBrushGearMiddleWidth,
    kBrushGearOuterWidth, kBrushGridHorz, kBrushGridVert, kBrushGridHorzInc, kBrushGridVertInc,
    kBrushGridHorzEdge, kBrushGridVertEdge, kBrushGridLeftAdjust, kBrushGridTopAdjust, kBrushGridRightAdjust,
    kBrushGridBottomAdjust,
    kBrushAdvanced,
    kBrushPropertyCount
};

// The light profile of a "line_light_effect" text (0 for an unknown text) and its flags.
struct LightProfile {
    int32_t profile;
    bool oneSided, upper, lower, invert, oppose;
};
LightProfile LineLightProfile(const char* text);
int32_t FillLightProfile(const char* text);

// What the renderers read of a brush, filled once per pass.
struct BrushStyle {
    bool lineOn = false, lineEdgeOn = false, lineLightOn = false, lineRounded = true;
    float halfHard = 0, soft = 0;
    float lineEdgeFactor = 0;
    int32_t lineColor[3] = {}, lineEdgeColor[3] = {};
    int32_t lineLightProfile = 0;
    bool fillOn = false, fillEdgeOn = false, fillLightOn = false, fillAntialias = false;
    float fillEdgeHard = 0, fillEdgeSoft = 0;
    float fillEdgeFactor = 0;
    float antialiasFactor = 1;
    int32_t fillColor[3] = {}, fillEdgeColor[3] = {};
    int32_t fillLightProfile = 0;
    float lineAlpha = 1, fillAlpha = 1;
    float lightAngle = 0;
    float shine = 1, shade = 1;
    bool oneSided = false, upper = false, lower = false, invert = false, oppose = false;
    bool lineTextureOn = false, fillTextureOn = false;
    CUnit* lineTexture = nullptr;
    CUnit* fillTexture = nullptr;
    int32_t lineTextureAlpha = 255;
    bool fillGradientOn = false;
    CUnit* fillGradient = nullptr;
};

class CBrush : public CArray {
public:
    explicit CBrush(bool declare);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
    // A change of a setting restyles what the brush styles (see SetBrushChangeHook).
    void AfterPropertyChange(int32_t index) override;
    void ClearBrushEffects() override;
    // Settings interpolate as in every container; so do the points of the stream, paired by tag, so
    // that a painting's shapes move between keyframe states.
    void Interpolate(CObject* from, CObject* to, double ratio, uint32_t flags) override;
    void InterpolateCurve(CCollectionUnit* states, const int32_t* knots, double t, uint32_t flags) override;

    BrushStyle style;

    // The value of a declared property (null when the brush lacks it).
    CUnit* Property(int32_t property) const;
    double Number(int32_t property) const;
    double NumberClamped(int32_t property, double lo, double hi) const;
    bool Boolean(int32_t property) const;
    const char* Text(int32_t property) const;
    void SetNumber(int32_t property, double value);
    void SetBoolean(int32_t property, bool value);

    // The cached style from the properties.
    void PrepareStyle();
    // The style of a shadow pass, with the painting's shadow alpha (0..1) and soft width.
    void PrepareForPaint(double shadowAlpha, double shadowSoftWidth);
    // The outline reach used for bounds.
    double PrepareFlags();
    bool NeedsOutlineRenderer() const;
    bool NeedsFillRim() const;
    bool IsPlainFill() const;
    // The style's gradient when the gradient is on and the value is a Gradient, else null.
    CGradient* ActiveGradient() const;

    void SetFillAlpha(double v);
    void SetLineAlpha(double v);
    void SetFillColor(int32_t r, int32_t g, int32_t b);
    void SetLineColor(int32_t r, int32_t g, int32_t b);
    void SetFillColorValue(CUnit* colour, bool on);
    void SetLineColorValue(CUnit* colour, bool on);
    void SetLineWidth(double hard, double soft);
    void SetFillGradient(CGradient* gradient);

private:
    void DeclareBrushProperties();
};

CBrush* NewBrush(const char* name);

// Told after a setting of a brush changed, with the brush; installed by the text element, whose letters
// take its brush's style. Not called again while it runs.
void SetBrushChangeHook(void (*hook)(CBrush* brush));
