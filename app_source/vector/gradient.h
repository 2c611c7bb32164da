// CGradient (script class "Gradient", type id 259): up to eight colour stops and a linear or radial
// placement, rendered through a 256-entry colour ramp with optional dithering.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/geometry.h"
#include "core/text_string.h"
#include "object/object.h"

class CArray;
class CBitmapData;
class CMatrix;

constexpr int32_t kTypeGradient = 259;
constexpr int32_t kGradientMaxStops = 8;

// T[i][j] = (int)(hypot(i / 256, j / 256) x 256): radial distances. Built by BuildGradientTable, which
// the radial ramps call first.
extern uint16_t gradientRadiusTable[256][256];
// Fills the table once; later calls return at once. Thread-safe.
void BuildGradientTable();

class CGradient : public CObject {
public:
    explicit CGradient(bool declare);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void AfterPropertyChange(int32_t index) override;

    // Derived state.
    int32_t modeCode = 0;
    int32_t stopCount = 0;
    uint8_t stopColor[kGradientMaxStops][4] = {};
    float stopPosition[kGradientMaxStops] = {};
    float slope[kGradientMaxStops - 1][4] = {};
    float ditherAmount[kGradientMaxStops - 1] = {};
    float segmentLength[kGradientMaxStops - 1] = {};
    float ax = 0, ay = 0, ox = 0, oy = 0;
    bool placed = false;
    bool dither = false;
    uint8_t ramp[256][4] = {};
    int32_t rampDither[256] = {};
    int16_t width = -1, height = -1;

    CArray* Colors() const;
    CArray* Positions() const;

    void Build();
    void PrepareFill(float left, float top, float right, float bottom);
    void PrepareBox(float w, float h);
    bool SetFromScriptArrays(const char* fillType, CArray* colours, CArray* alphas, CArray* ratios,
                             const CMatrix* matrix);
    // The ramp index (0..255) at a point in element coordinates, dithered when dithering is on.
    int32_t RampIndexAt(double x, double y) const;
    // The same in a loop: the radial table already built (BuildGradientTable), the dithering apart.
    int32_t UnditheredIndexAt(double x, double y) const {
        auto clamped = [](double v) { return !(v >= 0) ? 0 : v >= 255 ? 255 : static_cast<int32_t>(v); };
        if (modeCode == 0) {
            // t * 256 is at least 0 here, where its floor is its whole part.
            double t = double(ax) * (x - ox) + double(ay) * (y - oy);
            if (!(t > 0))
                t = 0;
            return clamped(t * 256);
        }
        int32_t u = clamped(std::fabs((x - ox) * ax * 256));
        int32_t v = clamped(std::fabs((y - oy) * ay * 256));
        return gradientRadiusTable[u][v] < 255 ? gradientRadiusTable[u][v] : 255;
    }
    int32_t Dithered(int32_t index) const { return !dither || rampDither[index] == 0 ? index : DitherStep(index); }
    const uint8_t* ColorAtPoint(double x, double y) const { return ramp[RampIndexAt(x, y)]; }
    // Plots count pixels from (x, y) to the right; the ramp runs from start to end (element
    // coordinates). mask: count mask bytes or null; adjust: six tint bytes or null.
    void FillSpan(CBitmapData* target, int32_t x, int32_t y, double startX, double startY, double endX,
                  double endY, int32_t count, int32_t alpha, const uint8_t* adjust, const uint8_t* mask) const;
    // Fills the canvas within the clip (null: all); false when the region is empty.
    bool DrawIntoCanvas(CBitmapData* target, const CRect* clip);

    bool SetStopColor(int32_t index, uint32_t packed);
    void SetStopPosition(int32_t index, double percent);
    void SetStopAlpha(int32_t index, double value);
    void SetDitherEnable(bool on);
    void SetCacheEnable(bool on);
    void WriteRatios(CString& text);
    void WriteColors(CString& text);
    void WriteAlphas(CString& text);

    // ---- output (gradient_output.cpp) ----
    // ActionScript 3 statements that start this gradient fill on the current graphics for a box.
    void WriteAs3Fill(CString& code, const CRectF& bounds);
    // The SVG definition element; its id is the name with blanks as underscores.
    void WriteSvgGradient(CString& out);
    // The SVG id: the name with every blank replaced by an underscore.
    void SvgId(CString& out) const;

    // The script methods.
    void AddPoint();
    void ClearPoints();

private:
    void PlaceBox(float left, float top, float right, float bottom);
    int32_t DitherStep(int32_t index) const;

    // What the ramp was last built from; Build rebuilds it only when the stops it reads differ.
    bool rampBuilt = false;
    bool builtDither = false;
    int32_t builtModeCode = 0;
    int32_t builtStopCount = 0;
    uint8_t builtStopColor[kGradientMaxStops][4] = {};
    float builtStopPosition[kGradientMaxStops] = {};
};
