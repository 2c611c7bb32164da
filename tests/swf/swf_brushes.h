// Brushes of paintings for the SWF tests: a Brush element with the settings a test names, and the
// outline's adapter over it.
#pragma once

#include <cstdint>

#include "object/model_setup.h"
#include "swf/swf_brush.h"
#include "vector/brush.h"

namespace swf_test {

struct BrushSettings {
    bool line = true;
    double hardWidth = 2;  // pixels
    double softWidth = 0;
    int32_t lineColour[3] = {0, 0, 255};
    double lineAlpha = 100;  // percent
    bool fill = true;
    int32_t fillColour[3] = {255, 0, 0};
    double fillAlpha = 100;
    CGradient* gradient = nullptr;  // a gradient fill when given
};

// A brush held by the caller (one reference).
inline CBrush* MakeBrush(const BrushSettings& s = BrushSettings()) {
    EnsureTypeRegistry();
    CBrush* brush = NewBrush("Brush 1");
    AddReference(brush);
    brush->SetLineColor(s.lineColour[0], s.lineColour[1], s.lineColour[2]);
    brush->SetFillColor(s.fillColour[0], s.fillColour[1], s.fillColour[2]);
    brush->SetBoolean(kBrushLine, s.line);
    brush->SetBoolean(kBrushFill, s.fill);
    brush->SetLineWidth(s.hardWidth, s.softWidth);
    brush->SetLineAlpha(s.lineAlpha);
    brush->SetFillAlpha(s.fillAlpha);
    if (s.gradient != nullptr)
        brush->SetFillGradient(s.gradient);
    brush->PrepareStyle();
    return brush;
}

// The adapter over a brush made from the settings; the brush itself is released at once.
class TestBrush : public CSwfBrush {
public:
    explicit TestBrush(const BrushSettings& s = BrushSettings()) : CSwfBrush(Held(MakeBrush(s)).brush) {}

private:
    struct Held {
        explicit Held(CBrush* b) : brush(b) {}
        ~Held() { ReleaseReference(brush); }
        CBrush* brush;
    };
};

}  // namespace swf_test
