/*
 * Draws a horizontal ruler into a bitmap's pixels and works out round steps for its labels.
 * DrawRuler puts the minor ticks straight on the canvas, then lets LabelArea copy the ruler's
 * pixels into a device context, draws major ticks and text there, and copies the result back. That
 * order matters, because the copy back overwrites whatever was drawn on the canvas in between.
 * When no copy or font can be had, the major ticks go straight to the canvas and the labels are
 * left out.
 */
#include "shell/ruler.h"

#include <cmath>
#include <cstring>

#include "core/drawing.h"
#include "core/number_text.h"
#include "platform/device_context.h"
#include "platform/fonts.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"

namespace {

constexpr uint8_t kTickGrey = 64;
constexpr int32_t kMinorTick = 2;
constexpr int32_t kMajorTick = 8;
// More ticks than this across a ruler draw nothing but a solid band: the spacing is taken as wrong.
constexpr double kMostTicks = 100000;

// Each row is a grey pixel with a white one to its right, which looks engraved. PlotPixel takes no
// position, so the PixelAt call before it is needed as well as being the bounds test.
void Tick(CBitmapData* data, int32_t x, int32_t top, int32_t height) {
    for (int32_t y = top; y < top + height; ++y) {
        data->SetColor(kTickGrey, kTickGrey, kTickGrey, 255);
        if (data->PixelAt(x, y) != nullptr) data->PlotPixel();
        data->SetColor(255, 255, 255, 255);
        if (data->PixelAt(x + 1, y) != nullptr) data->PlotPixel();
    }
}

// The finite and positive tests come first, so the division never sees zero. A width of 500 at a
// spacing of 0.004 would be 125000 ticks and is refused.
bool UsableSpacing(double spacing, int32_t width) {
    return std::isfinite(spacing) && spacing > 0 && double(width) / spacing <= kMostTicks;
}

// The labels are drawn on a copy of the ruler's pixels (a top-down 32-bit bitmap, whatever rows the
// canvas keeps) and copied back; canvases of 24 and 32 bits take labels.
struct LabelArea {
    CBitmapData* data;
    CRect area;  // on the canvas
    CDeviceContext dc;

    // End may be called only after this has returned true. The fourth byte is set to 255 in the
    // copy and not written back, so a 32-bit canvas keeps its own.
    bool Begin(CBitmapData* canvas, const CRect& rect) {
        data = canvas;
        area = rect;
        if ((data->bytesPerPixel != 3 && data->bytesPerPixel != 4) || !area.ClipTo(data->width, data->height) ||
            area.left >= area.right || area.top >= area.bottom)
            return false;
        if (!dc.CreateBitmap(area.Width(), area.Height(), 32)) return false;
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x) {
                const uint8_t* p = data->PixelAt(x, y);
                uint8_t* q = dc.Bits() + size_t(y - area.top) * dc.Stride() + size_t(x - area.left) * 4;
                q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 255;
            }
        return true;
    }

    void End() {
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x) {
                uint8_t* p = data->PixelAt(x, y);
                const uint8_t* q = dc.Bits() + size_t(y - area.top) * dc.Stride() + size_t(x - area.left) * 4;
                p[0] = q[0], p[1] = q[1], p[2] = q[2];
            }
    }
};

}  // namespace

double NiceRulerStep(double total, double pixels, double minimumPixels) {
    // The value covered by minimumPixels: a total of 60 over 600 pixels with at least 40 between
    // ticks gives 4. Here d becomes 10, the whole step is 10 and the half step 5; since 4 is below
    // 5, the answer is 5. With 7 the half step also rounds up to 10, so 10 stays.
    const double a = total / pixels * minimumPixels;
    if (!std::isfinite(a) || a <= 0) return 0;
    const double d = std::pow(10.0, std::ceil(std::log10(a)));
    double result = d * std::ceil(a / d);
    const double h = d * std::ceil(2 * a / d) / 2;
    if (h < result && a < h) result = h;
    return result;
}

void DrawRuler(CBitmap* canvas, const CRect& rect, double labelStep, double majorSpacing, double minorSpacing,
               bool frameNumbers) {
    CBitmapData* data = canvas != nullptr ? canvas->GetBitmapData() : nullptr;
    const int32_t width = rect.right - rect.left;
    if (data == nullptr || !data->HasPixels() || width <= 0 || !UsableSpacing(majorSpacing, width)) return;
    const double s = canvas->GetScrollX();
    // The first tick lies at or left of the visible edge. Scrolled by 130 with ticks 50 apart, n
    // is 2 and x0 is -30, so the next ticks fall at 20 and 70.
    const double n = std::floor(s / majorSpacing);
    const double x0 = -std::fmod(s, majorSpacing);
    if (UsableSpacing(minorSpacing, width))
        for (double x = x0; x < width; x += minorSpacing) {
            const int32_t ix = int32_t(x);
            if (ix > 0) Tick(data, rect.left + ix, rect.top, kMinorTick);
        }
    LabelArea labels;
    CFont* font = CreateFontEx("Arial", 14, 400, false, 0, false);
    const bool drawLabels = font != nullptr && labels.Begin(data, rect);
    CDeviceContext* dc = &labels.dc;
    CFont* old = drawLabels ? dc->SelectFont(font) : nullptr;
    if (drawLabels) {
        dc->SetBkMode(kBkTransparent);
        // Label positions are on the canvas; the copy starts at the clipped ruler's corner.
        dc->SetOrigin(-labels.area.left, -labels.area.top);
    }
    // Starts at the value of the tick at x0, so labels scroll with the canvas: with n 2 and a step
    // of 10, the tick at -30 stands for 20 and the one at 20 for 30.
    double v = n * labelStep;
    for (double x = x0; x < width; x += majorSpacing, v += labelStep) {
        const int32_t ix = int32_t(x);
        if (ix > 0) {
            if (drawLabels)
                // Into the copy the labels go to, which is copied back over the canvas.
                for (int32_t y = rect.top; y < rect.top + kMajorTick; ++y) {
                    dc->SetPixel(rect.left + ix, y, 0x404040);
                    dc->SetPixel(rect.left + ix + 1, y, 0xFFFFFF);
                }
            else
                Tick(data, rect.left + ix, rect.top, kMajorTick);
        }
        if (ix < 0 || !drawLabels) continue;
        const char* text = frameNumbers && v == 0 ? "1" : RealToText(v, 4);
        char label[64];
        std::strncpy(label, text, sizeof label - 1);
        // strncpy writes no terminator when the text fills the space it is given.
        label[sizeof label - 1] = 0;
        const int32_t length = int32_t(std::strlen(label));
        int32_t at = ix + 3;
        if (frameNumbers && v != 0) {
            int32_t cx = 0, cy = 0;
            dc->GetTextExtentAnsi(label, length, &cx, &cy);
            // Ends the text one pixel before its tick: a tick at 70 and a text 20 wide start it at
            // 49.
            at = ix - cx - 1;
        }
        // Engraved: white one pixel down and right, then dark grey.
        dc->SetTextColor(0xFFFFFF);
        dc->TextOutAnsi(rect.left + at + 1, rect.top + 3, label, length);
        dc->SetTextColor(0x404040);
        dc->TextOutAnsi(rect.left + at, rect.top + 2, label, length);
    }
    if (drawLabels) {
        // The font must be out of the context before it is deleted below.
        dc->SelectFont(old);
        labels.End();
    }
    if (font != nullptr) DeleteFont(font);
}
