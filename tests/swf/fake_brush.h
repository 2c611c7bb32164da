// Stand-ins for the brush and the export copy that the shape outline reads through its interfaces.
#pragma once

#include "swf/shape_outline.h"
#include "swf/swf_record.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"

namespace swf_test {

class FakeBrush : public CShapeBrush {
public:
    static inline int liveCopies = 0;

    bool line = true;
    double halfWidth = 1;  // pixels
    double soft = 0;
    CSwfRgba lineColour = SwfRgba(0, 0, 255, 255, false);
    double lineAlpha = 1;
    bool fill = true;
    CSwfRgba fillColour = SwfRgba(255, 0, 0, 255, false);
    double fillAlpha = 1;
    double margin = 0;
    // A bitmap fill: its 32-bit pixels (premultiplied ARGB) are defined in the movie when asked for.
    int32_t bitmapWidth = 0;
    int32_t bitmapHeight = 0;
    const uint8_t* bitmapPixels = nullptr;
    // A gradient fill: two colours, left to right over the shape.
    bool gradient = false;
    int prepared = 0;

    CShapeBrush* Clone() override {
        auto* copy = new FakeBrush(*this);
        ++liveCopies;
        return copy;
    }
    void Release() override {
        --liveCopies;
        delete this;
    }
    void PrepareForPaint(CObject*, bool) override { ++prepared; }
    double StrokeMargin() override { return margin; }
    bool DrawsLine() override { return line; }
    double HalfLineWidth() override { return halfWidth; }
    double SoftWidth() override { return soft; }
    CSwfRgba LineColour() override { return lineColour; }
    double LineAlpha() override { return lineAlpha; }
    bool FillsWithColour() override { return fill; }
    CSwfRgba FillColour() override { return fillColour; }
    double FillAlpha() override { return fillAlpha; }
    int32_t ExportSwfBitmap(CSwfExportTarget& target) override {
        if (bitmapPixels == nullptr || target.GetSwfMovie() == nullptr) return 0;
        CSwfCharacterTag* tag = MakeSwfDefineBitsLossless(36, 5, bitmapWidth, bitmapHeight, bitmapPixels,
                                                          bitmapWidth * bitmapHeight * 4, nullptr, 0);
        target.GetSwfMovie()->AddRecord(tag);
        return tag->GetCharacterId();
    }
    CSwfGradientFill* ExportSwfGradient(const CRect& bounds) override {
        if (!gradient) return nullptr;
        // The gradient square spans -16384..16384 twips: scale it onto the bounds' width, centred.
        int32_t width = bounds.right - bounds.left;
        int32_t scale = static_cast<int32_t>(static_cast<int64_t>(width) * 65536 / 32768);
        auto* matrix = new CSwfMatrix(true, scale, scale, false, 0, 0, (bounds.left + bounds.right) / 2,
                                      (bounds.top + bounds.bottom) / 2);
        auto* g = new CSwfGradient;
        g->AddRecord(new CSwfGradRecord(0, SwfRgba(255, 255, 0, 255)));
        g->AddRecord(new CSwfGradRecord(255, SwfRgba(0, 128, 255, 255)));
        return new CSwfGradientFill(true, matrix, g);
    }

private:
    FakeBrush(const FakeBrush&) = default;

public:
    FakeBrush() = default;
};

class FakeExportTarget : public CSwfExportTarget {
public:
    explicit FakeExportTarget(bool resetIds = true) : movie(resetIds) {}
    CSwfMovie* GetSwfMovie() override { return &movie; }
    CSwfMovie movie;
};

}  // namespace swf_test
