// Sliders, colour inputs, the timeline controls' sizes and progress bars.

#include "page/slider_items.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/drawing.h"
#include "core/number_text.h"
#include "core/text_string.h"
#include "page/html.h"
#include "page/items/input_items.h"
#include "page/page_draw.h"
#include "page/page_draw_support.h"
#include "platform/device_context.h"
#include "platform/fonts.h"
#include "raster/image/bitmap.h"
#include "object/array.h"
#include "object/selection.h"
#include "script/expression_entry.h"
#include "values/color_value.h"

using namespace page_draw;

namespace {

constexpr int32_t kThumbWidth = 12;
constexpr int32_t kFrameWidth = 9;

// Empty text or a missing script context makes this a silent no-op, so callers pass attributes
// without checking them.
void RunScript(CInputItem* input, const char* text) {
    if (text == nullptr || text[0] == 0 || input->scriptContext == nullptr) return;
    ResolveExpressionFor(input->scriptContext, text, input->object, input->pageName.data, input->sourceLine);
}

// "name = number", then onChange and the page's onChange.
void WriteBackNumber(CInputItem* input, double v) {
    const char* name = input->GetAttribute("name");
    if (name != nullptr && name[0] != 0) {
        // The name attribute is used as the left side of an assignment: for the name speed and the
        // value 5 the script is "speed = 5".
        CString statement = name;
        statement.Append(" = ");
        statement.Append(RealToShortText(v));
        RunScript(input, statement.data);
    }
}

// The input's own handler runs before the one of the page.
void RunChangeScripts(CInputItem* input) {
    RunScript(input, input->GetAttribute("onChange"));
    if (input->page != nullptr) RunScript(input, input->page->pageItem.GetAttribute("onChange"));
}

// Null when the input has no name or no script context, as well as when the expression yields
// nothing.
CUnit* EvaluateName(CInputItem* input) {
    const char* name = input->GetAttribute("name");
    if (name == nullptr || name[0] == 0 || input->scriptContext == nullptr) return nullptr;
    return ResolveExpressionFor(input->scriptContext, name, input->object, input->pageName.data, input->sourceLine);
}

// Red goes into the lowest byte and alpha is dropped: 255, 128, 0 becomes 0x0080FF.
uint32_t Packed(const uint8_t c[4]) { return c[0] | c[1] << 8 | static_cast<uint32_t>(c[2]) << 16; }

}  // namespace

// ---- slider ----

void ResetSliderState(CSliderItem* s) {
    s->width = 100;
    s->value = 0;
    // An empty thumb cannot be hit, so the slider takes no press until DrawSlider has placed it.
    s->thumb = CItemRect{0, 0, 0, 0};
    s->dragStartValue = 0;
    s->dragStartX = s->dragStartY = 0;
}

namespace {

SliderFrameHook g_frameHook = nullptr;

// The slider's timeline as a frame list, or null.
CArray* TimelineOf(const CSliderItem* s) {
    return s->timeline != nullptr && s->timeline->IsArray() ? static_cast<CArray*>(s->timeline) : nullptr;
}

// The scroll variable keeps the current frame (9 pixels each) inside the item's width.
void KeepFrameInView(CSliderItem* s, int32_t frame) {
    const char* scroll = s->GetAttribute("scroll");
    if (scroll == nullptr || scroll[0] == 0 || s->scriptContext == nullptr) return;
    CUnit* value = ResolveExpressionFor(s->scriptContext, scroll, s->object, s->pageName.data, s->sourceLine);
    double current = value != nullptr ? value->AsNumber(nullptr) : 0;
    double f = static_cast<double>(frame) * kFrameWidth;
    // Scrolls by the least amount that shows the whole frame. With width 90 and scroll 50, frame
    // 20 starts at 180, past 131, so the scroll becomes 180 - 90 + 9 = 99 and the frame ends at
    // the right edge. A frame already in view writes nothing.
    if (f < current) current = f;
    else if (current + s->width - kFrameWidth < f) current = f - s->width + kFrameWidth;
    else return;
    CString statement = scroll;
    statement.Append(" = ");
    statement.Append(RealToShortText(current));
    RunScript(s, statement.data);
}

}  // namespace

void SetSliderFrameHook(SliderFrameHook hook) { g_frameHook = hook; }

// A slider bound to a timeline takes its range and value from the frame list, with no current
// frame counting as frame 0. Other sliders just get their height here.
void CSliderItem::Prepare() {
    height = 16;
    CArray* frames = TimelineOf(this);
    if (frames == nullptr) return;
    minimum = 0;
    maximum = frames->Count() - 1;
    value = static_cast<float>(frames->currentIndex < 0 ? 0 : frames->currentIndex);
    increment = 1;
    // No wider than 9 pixels a frame: five frames limit the width to 45.
    if (width > kFrameWidth * frames->Count()) width = kFrameWidth * frames->Count();
}

// A hit also starts the drag by storing the value and pointer position that SliderValueAt measures
// from. The right and bottom edges lie outside the thumb.
bool CSliderItem::HitTest(int32_t px, int32_t py) {
    if (px < thumb.left || px >= thumb.right || py < thumb.top || py >= thumb.bottom) return false;
    dragStartValue = value;
    // Limited to the 16-bit range of the field, so that a far pointer does not wrap round.
    dragStartX = static_cast<int16_t>(std::clamp(px, -32768, 32767));
    dragStartY = static_cast<int16_t>(std::clamp(py, -32768, 32767));
    return true;
}

// The thumb needs room to travel. This test also keeps the division by width minus thumb width in
// SliderValueAt away from zero.
bool SliderCanDrag(const CSliderItem& s) { return s.width > kThumbWidth; }

double SliderValueAt(const CSliderItem& s, int32_t pointerX) {
    if (!SliderCanDrag(s)) return s.value;
    // Pointer travel is scaled to the range and added to the start value. With width 112, range 0
    // to 50 and start 10, a move of 20 pixels gives 20 / 100 * 50 + 10 = 20.
    double v = static_cast<double>(pointerX - s.dragStartX) / (s.width - kThumbWidth) * (s.maximum - s.minimum) +
               s.dragStartValue;
    // Steps count from zero, not from the minimum, and round down: 20 with an increment of 8
    // becomes 16.
    if (s.increment != 0) v = std::floor(v / s.increment) * s.increment;
    // The range may run backwards, so the lower end is worked out first.
    double lo = std::min(s.minimum, s.maximum), hi = std::max(s.minimum, s.maximum);
    // Written as a negation so that a NaN also lands on the lower end.
    if (!(v >= lo)) v = lo;
    if (v > hi) v = hi;
    return v;
}

// Returns true when the slider can be dragged, even if the value stays the same; in that case no
// script runs and nothing is redrawn.
bool SliderDragTo(CSliderItem* s, int32_t pointerX) {
    if (!SliderCanDrag(*s)) return false;
    // Narrowed to float before the comparison, because the stored value is a float and a double
    // would rarely match it.
    float v = static_cast<float>(SliderValueAt(*s, pointerX));
    if (v == s->value) return true;
    if (CArray* frames = TimelineOf(s)) {
        // One frame at a time from the current frame to the new one, each applied on the way.
        int32_t from = frames->currentIndex < 0 ? 0 : frames->currentIndex, to = static_cast<int32_t>(v);
        int32_t step = to > from ? 1 : -1;
        // Going from frame 3 to 6 calls the hook with 4, 5 and 6. The frame list's current index
        // changes after this walk.
        for (int32_t f = from; f != to; f += step)
            if (g_frameHook != nullptr) g_frameHook(frames, f + step);
        frames->SetCurrentIndex(to);
        ClearSelection(false);
    }
    // Stored before the scripts run, so they find the slider at its new value.
    s->value = v;
    WriteBackNumber(s, v);
    RunScript(s, s->GetAttribute("onChange"));
    // The timeline is looked up again here because scripts have run since the first look.
    if (TimelineOf(s) != nullptr) KeepFrameInView(s, static_cast<int32_t>(v));
    if (s->page != nullptr) {
        RunScript(s, s->page->pageItem.GetAttribute("onChange"));
        // Redrawn last, so the picture includes what the scripts changed.
        RedrawPage(s->page, 0);
    }
    return true;
}

void DrawSlider(CSliderItem* s, CDeviceContext* dc, int32_t ox, int32_t oy) {
    CRect item{s->x + ox, s->y + oy, s->x + ox + s->width, s->y + oy + 16};
    SunkenRing(dc, CRect{item.left + 4, item.top + 6, item.right - 4, item.bottom - 6});
    // An empty range has no place for a thumb and would divide by zero below. The emptied
    // rectangle also stops HitTest from finding an old thumb.
    if (s->maximum == s->minimum) {
        s->thumb = CItemRect{0, 0, 0, 0};
        return;
    }
    double fraction = (s->value - s->minimum) / (s->maximum - s->minimum);
    // The left edge travels over the width minus the thumb: with width 112, the value 25 in 0 to
    // 50 lies 50 pixels in.
    int32_t left = s->x + static_cast<int32_t>(fraction * (s->width - kThumbWidth));
    // Kept without the drawing offset, unlike the rectangle painted below, because HitTest
    // compares it with positions on the page.
    s->thumb = CItemRect{left, s->y, left + kThumbWidth, s->y + 16};
    CRect thumb{left + ox, item.top, left + ox + kThumbWidth, item.bottom};
    Fill(dc, thumb, kFace);
    RaisedRing(dc, thumb);
}

// ---- colour input ----

void ResetColorInputState(CColorInputItem* c) {
    c->width = 100;
    c->height = 13;
    // Both end colours start with alpha 255, so alpha plays no part in ColorInputInverse until one
    // of them changes.
    const uint8_t black[4] = {0, 0, 0, 255}, white[4] = {255, 255, 255, 255};
    std::memcpy(c->current, black, 4);
    std::memcpy(c->first, black, 4);
    std::memcpy(c->second, white, 4);
    c->knob = 5;
    // With no stops the bar is painted plain grey; PaintColorInput shows the gradient when there
    // are two.
    c->stopCount = 0;
    c->dragStartX = 0;
    c->knobPosition = 0;
    c->dragStartT = 0;
    c->knobRect = CItemRect{0, 0, 0, 0};
}

// Zero, negative and NaN gamma all count as 1, which keeps the division 1 / gamma in
// ColorInputInverse valid.
double ColorInputGamma(const CColorInputItem& c) { return c.gamma > 0 ? c.gamma : 1.0; }

// Mixes the two end colours, with gamma bending the position first. From black to white with gamma
// 2, t 0.5 becomes 0.25 and each colour channel 63.75, rounded to 64. A NaN counts as 0, and
// positions outside 0 to 1 are limited.
void ColorInputInterpolate(const CColorInputItem& c, double t, uint8_t out[4]) {
    if (!(t == t)) t = 0;
    double u = std::pow(std::clamp(t, 0.0, 1.0), ColorInputGamma(c));
    for (int i = 0; i < 4; i++) {
        double v = c.first[i] + u * (c.second[i] - c.first[i]);
        out[i] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    }
}

// Estimates the position of the current colour by averaging over the channels in which the ends
// differ. Equal channels would divide by zero and are skipped; when all are equal the answer is 0.
// From black to white with gamma 2, 64 gives 0.251 and its root, about 0.5.
double ColorInputInverse(const CColorInputItem& c) {
    double sum = 0;
    int32_t n = 0;
    for (int i = 0; i < 4; i++) {
        if (c.first[i] == c.second[i]) continue;
        sum += static_cast<double>(c.current[i] - c.first[i]) / (c.second[i] - c.first[i]);
        n++;
    }
    if (n == 0) return 0;
    double t = std::clamp(sum / n, 0.0, 1.0);
    return std::pow(t, 1.0 / ColorInputGamma(c));
}

// Maps a script number to a position on the bar. "center" takes -100 to 100, "double" 0 to 200,
// "inverse" 100 down to 0, and anything else, null included, 0 to 100. Nothing is limited here;
// ColorInputInterpolate does that.
double ColorInputNumberToT(const char* mapping, double v) {
    if (mapping != nullptr && std::strcmp(mapping, "center") == 0) return v / 200 + 0.5;
    if (mapping != nullptr && std::strcmp(mapping, "double") == 0) return v / 200;
    if (mapping != nullptr && std::strcmp(mapping, "inverse") == 0) return 1 - v / 100;
    return v / 100;
}

// The exact reverse of ColorInputNumberToT, and the two must change together. Position 0.75 gives
// 50 for "center", 150 for "double", 25 for "inverse" and 75 otherwise.
double ColorInputTToNumber(const char* mapping, double t) {
    if (mapping != nullptr && std::strcmp(mapping, "center") == 0) return (2 * t - 1) * 100;
    if (mapping != nullptr && std::strcmp(mapping, "double") == 0) return 200 * t;
    if (mapping != nullptr && std::strcmp(mapping, "inverse") == 0) return 100 - 100 * t;
    return 100 * t;
}

// Takes the starting colour from the named variable. A colour is copied channel by channel, a
// number is turned into a place on the gradient, and any other value leaves the current colour
// alone.
void ColorInputBind(CColorInputItem* c) {
    CUnit* value = EvaluateName(c);
    if (value == nullptr) return;
    if (value->IsColor()) {
        auto* colour = static_cast<CColorValue*>(value);
        c->current[0] = colour->red, c->current[1] = colour->green, c->current[2] = colour->blue;
        c->current[3] = colour->alpha;
    } else if (value->IsNumber()) {
        ColorInputInterpolate(*c, ColorInputNumberToT(c->mode.data, value->AsNumber(nullptr)), c->current);
    }
}

// The knob reaches its half width to both sides, so the bar must be wider than the whole knob.
// This also rules out a zero divisor in SetFromKnob.
bool ColorInputCanDrag(const CColorInputItem& c) { return c.width > 2 * c.knob; }

int32_t ColorInputRestingKnob(const CColorInputItem& c) {
    // The knob centre runs from knob to width minus knob: with width 100 and knob 5, position 0.5
    // gives 5 + 45 = 50.
    return c.knob + static_cast<int32_t>(ColorInputInverse(c) * (c.width - 2 * c.knob));
}

namespace {

// The colour from the knob position; the bound variable receives it and the scripts run.
void SetFromKnob(CColorInputItem* c, int32_t position) {
    c->knobPosition = position;
    // The reverse of the resting position: a centre at 50 on a bar of 100 with knob 5 gives 45 /
    // 90 = 0.5.
    double t = static_cast<double>(position - c->knob) / (c->width - 2 * c->knob);
    ColorInputInterpolate(*c, t, c->current);
    CUnit* value = EvaluateName(c);
    if (value != nullptr && value->IsColor()) {
        // A colour variable is changed in place, so other holders of the same object see the new
        // colour. Otherwise the position is written back as a number.
        static_cast<CColorValue*>(value)->SetBytes(c->current[0], c->current[1], c->current[2], c->current[3]);
    } else {
        WriteBackNumber(c, ColorInputTToNumber(c->mode.data, t));
    }
    RunChangeScripts(c);
    if (c->page != nullptr) RedrawPage(c->page, 0);
}

}  // namespace

bool ColorInputPress(CColorInputItem* c, int32_t pointerX) {
    if (!ColorInputCanDrag(*c)) return false;
    c->dragStartX = pointerX;
    c->dragStartT = ColorInputInverse(*c);
    // Set before SetFromKnob, whose redraw then paints the knob at the pointer instead of at its
    // resting place.
    c->pressed = 1;
    SetFromKnob(c, std::clamp(pointerX - c->x, c->knob, c->width - c->knob));
    return true;
}

bool ColorInputDragTo(CColorInputItem* c, int32_t pointerX) {
    if (!ColorInputCanDrag(*c) || !c->pressed) return false;
    // The movement counts from where the knob stood after the press. On a bar at x 0 with knob 5,
    // a press at 2 starts at 5, and moving the pointer to 12 gives 15.
    int32_t start = std::clamp(c->dragStartX - c->x, c->knob, c->width - c->knob);
    SetFromKnob(c, std::clamp(start + pointerX - c->dragStartX, c->knob, c->width - c->knob));
    return true;
}

// From the next painting on, the knob's place is worked out from the current colour again.
void ColorInputRelease(CColorInputItem* c) { c->pressed = 0; }

namespace {

// Spectrum: six segments of the width, hues running up and down, lighter towards the top row.
void PaintSpectrum(CColorInputItem* c, CDeviceContext* dc, int32_t ox, int32_t oy) {
    // At least 1 each way, so the divisions below hold for an empty item.
    int32_t w = std::max(c->width, 1), h = std::max(c->height, 1);
    double segment = w / 6.0;
    double gamma = ColorInputGamma(*c);
    for (int32_t col = 0; col < w; col++) {
        double pos = col / segment;
        // At width 120 a segment is 20 pixels, so column 50 lies at 2.5: segment 2, half way. The
        // limit of 5 catches rounding at the right end.
        int32_t seg = std::min(static_cast<int32_t>(pos), 5);
        double f = std::pow(pos - seg, gamma);
        double rgb[3];
        double up = f, down = 1 - f;
        switch (seg) {
            case 0: rgb[0] = 1, rgb[1] = up, rgb[2] = 0; break;
            case 1: rgb[0] = down, rgb[1] = 1, rgb[2] = 0; break;
            case 2: rgb[0] = 0, rgb[1] = 1, rgb[2] = up; break;
            case 3: rgb[0] = 0, rgb[1] = down, rgb[2] = 1; break;
            case 4: rgb[0] = up, rgb[1] = 0, rgb[2] = 1; break;
            default: rgb[0] = 1, rgb[1] = 0, rgb[2] = down; break;
        }
        for (int32_t row = 0; row < h; row++) {
            // Light is 1 on row 0, which shows the pure hue, and falls towards 0 at the bottom,
            // where the mix nears white. Half way down with gamma 1, a channel of 0 becomes 127.
            double light = std::pow(1.0 - static_cast<double>(row) / h, gamma);
            uint32_t packed = 0;
            for (int i = 0; i < 3; i++) {
                double v = 255 * (rgb[i] + (1 - rgb[i]) * (1 - light));
                packed |= static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)) << (8 * i);
            }
            dc->SetPixel(c->x + ox + col, c->y + oy + row, packed);
        }
    }
}

}  // namespace

void PaintColorInput(CColorInputItem* c, CDeviceContext* dc, int32_t ox, int32_t oy) {
    // The spectrum has no knob, so knobRect is left untouched.
    if (c->spectrum != 0) {
        PaintSpectrum(c, dc, ox, oy);
        return;
    }
    CRect bar{c->x + ox, c->y + oy, c->x + ox + c->width, c->y + oy + c->height};
    if (c->stopCount == 2) {
        for (int32_t col = 0; col < c->width; col++) {
            uint8_t rgba[4];
            ColorInputInterpolate(*c, c->width > 0 ? static_cast<double>(col) / c->width : 0, rgba);
            Fill(dc, CRect{bar.left + col, bar.top, bar.left + col + 1, bar.bottom}, Packed(rgba));
        }
    } else {
        Fill(dc, bar, 0xB4B4B4);
    }
    RaisedRing(dc, bar);
    // During a drag the knob follows the pointer exactly; working it out from the rounded colour
    // bytes could make it jump.
    int32_t centre = c->pressed ? c->knobPosition : ColorInputRestingKnob(*c);
    CRect knob{bar.left + centre - c->knob, bar.top + 1, bar.left + centre + c->knob, bar.bottom - 1};
    ButtonFace(dc, knob, true);
    // Stored in page positions, without the drawing offset.
    c->knobRect = CItemRect{c->x + centre - c->knob, c->y, c->x + centre + c->knob, c->y + 2 * c->knob};
}

// ---- timeline controls ----

int32_t RulerContentWidth(const CRulerItem& ruler, int32_t frameCount) {
    if (ruler.mode == 1) return 100;
    // Four frames of spare room follow the last one: 10 frames give 9 * 14 = 126 pixels. A
    // negative count means no frame list and gives room for 200 frames.
    return frameCount >= 0 ? kFrameWidth * (frameCount + 4) : kFrameWidth * 200;
}

int32_t FramesScrollRange(int32_t frameCount) { return frameCount >= 0 ? kFrameWidth * (frameCount + 4) : 100; }

namespace {

// The canvases the timeline controls paint into, one per item (items live for the whole run).
struct ControlCanvas {
    CInputItem* item;
    CBitmap* bitmap;
};

void FreeCanvases();

std::vector<ControlCanvas>& Canvases() {
    static std::vector<ControlCanvas> canvases;
    // Registered after the vector is built. Exit handlers run in reverse order, so FreeCanvases
    // still finds the vector alive.
    static bool registered = std::atexit(FreeCanvases) == 0;
    (void)registered;
    return canvases;
}

void FreeCanvases() {
    // Gives back the reference that SizedCanvas took when it made the bitmap.
    for (ControlCanvas& c : Canvases()) ReleaseReference(c.bitmap);
    Canvases().clear();
}

CBitmap* FindCanvas(CInputItem* item) {
    for (ControlCanvas& c : Canvases())
        if (c.item == item) return c.bitmap;
    return nullptr;
}

// The item's canvas at its size, made or resized; null when it cannot be had.
CBitmap* SizedCanvas(CInputItem* item) {
    if (item->width <= 0 || item->height <= 0) return nullptr;
    CBitmap* bitmap = FindCanvas(item);
    if (bitmap == nullptr) {
        bitmap = new CBitmap(1);
        // The list holds this reference until the program ends; a resize keeps the bitmap and
        // replaces its pixels.
        AddReference(bitmap);
        Canvases().push_back({item, bitmap});
    }
    CBitmapData* data = bitmap->GetBitmapData();
    if (data == nullptr) return nullptr;
    // A canvas of the right size is used again. Otherwise its data is freed and rebuilt, and a
    // failure returns null while the bitmap stays in the list for another attempt.
    if (data->memoryDc == nullptr || data->width != item->width || data->height != item->height) {
        data->Free();
        if (!data->SetSize(item->width, item->height, kPixelBgr) || !data->CreateDibSection()) return nullptr;
    }
    return bitmap;
}

CArray* FrameList(CInputItem* item) {
    return item->timeline != nullptr && item->timeline->IsArray() ? static_cast<CArray*>(item->timeline) : nullptr;
}

// The horizontal scroll of a timeline control: the value of its scroll attribute.
int32_t ControlScroll(CInputItem* item) {
    const char* scroll = item->GetAttribute("scroll");
    if (scroll == nullptr || scroll[0] == 0 || item->scriptContext == nullptr) return 0;
    CUnit* v = ResolveExpressionFor(item->scriptContext, scroll, item->object, item->pageName.data, item->sourceLine);
    double n = v != nullptr ? v->AsNumber(nullptr) : 0;
    // NaN, negative and huge values all give 0, which keeps the conversion to a 32-bit integer
    // within range.
    return n == n && n > 0 && n < 1e9 ? static_cast<int32_t>(n) : 0;
}

// Null until Prepare has made the canvas, in which case the painting methods return at once.
CDeviceContext* CanvasDc(CInputItem* item) {
    CBitmap* bitmap = FindCanvas(item);
    CBitmapData* data = bitmap != nullptr ? bitmap->GetBitmapData() : nullptr;
    return data != nullptr ? data->memoryDc.get() : nullptr;
}

uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(r | g << 8 | b << 16); }

}  // namespace

CBitmap* TimelineControlBitmap(CInputItem* input) { return FindCanvas(input); }

void CRulerItem::Prepare() {
    CArray* frames = FrameList(this);
    int32_t content = RulerContentWidth(*this, frames != nullptr ? frames->Count() : -1);
    // Content wider than the item gets a horizontal scroll bar below the ticks.
    height = content > width ? 20 + ScrollBarWidth() : 20;
    // Made after the height is settled, because the canvas takes the item's size. With width 300,
    // 30 frames need 306 pixels, so the height includes the scroll bar.
    SizedCanvas(this);
}

void CRulerItem::PaintControl() {
    CDeviceContext* dc = CanvasDc(this);
    if (dc == nullptr) return;
    const int32_t scroll = ControlScroll(this);
    Fill(dc, CRect{0, 0, width, height}, Rgb(192, 192, 192));
    const bool seconds = mode == 1;
    // Frame ticks are 9 pixels apart with a long one every fifth frame; the other mode puts ticks
    // at 4 pixels and a long one every 40.
    const int32_t longStep = seconds ? 40 : 45, shortStep = seconds ? 4 : kFrameWidth;
    CArray* frames = FrameList(this);
    if (!seconds && frames != nullptr && frames->currentIndex >= 0) {
        // One pixel wider than a frame, so that the outline also covers the line where the next
        // frame starts.
        CRect cell{frames->currentIndex * kFrameWidth - scroll, 1, (frames->currentIndex + 1) * kFrameWidth - scroll + 1,
                   height};
        Fill(dc, cell, Rgb(208, 160, 160));
        Frame(dc, cell, Rgb(160, 128, 128));
    }
    CFont* saved = dc->SelectFont(PageFont("Arial", -9, kWeightNormal, false, 0));
    dc->SetBkMode(kBkTransparent);
    dc->SetTextColor(0);
    // Runs over content positions from 0, so ticks stay on whole steps whatever the scroll. With
    // scroll 20 the first frame tick drawn is at 27, which is canvas column 7.
    for (int32_t x = 0; x - scroll < width; x += shortStep) {
        if (x < scroll) continue;
        bool major = x % longStep == 0;
        Fill(dc, CRect{x - scroll, height - (major ? 8 : 4), x - scroll + 1, height}, 0);
        if (major) {
            // Long ticks carry the frame number (0, 5, 10) or, in mode 1, the count of long steps.
            int32_t label = seconds ? x / longStep : x / kFrameWidth;
            const char* text = IntToText(label);
            dc->TextOutAnsi(x - scroll + 2, 0, text, static_cast<int32_t>(std::strlen(text)));
        }
    }
    dc->SelectFont(saved);
}

void CFramesItem::Prepare() {
    SizedCanvas(this);
}

void CFramesItem::PaintControl() {
    CDeviceContext* dc = CanvasDc(this);
    if (dc == nullptr) return;
    const int32_t scroll = ControlScroll(this);
    CArray* frames = FrameList(this);
    const int32_t count = frames != nullptr ? frames->Count() : 0;
    Fill(dc, CRect{0, 0, width, height}, Rgb(240, 240, 240));
    // Starts with the frame cut by the left edge: scroll 20 gives frame 2, whose cell begins at
    // -2.
    for (int32_t f = scroll / kFrameWidth; f * kFrameWidth - scroll < width; f++) {
        CRect cell{f * kFrameWidth - scroll, 1, (f + 1) * kFrameWidth - scroll, 28};
        // Tested first, so the frame list is not asked about frames past its end. With no list the
        // count is 0 and every cell takes this branch.
        if (f >= count) Fill(dc, cell, Rgb(160, 160, 160));
        else if (frames->IsFrameSelected(f)) Fill(dc, cell, 0);
        else if (f % 5 == 0) Fill(dc, cell, Rgb(224, 224, 224));
        Fill(dc, CRect{cell.left, 0, cell.left + 1, height}, Rgb(192, 192, 192));
    }
    if (frames != nullptr && frames->currentIndex >= 0 && frames->currentIndex < count) {
        int32_t left = frames->currentIndex * kFrameWidth - scroll;
        Frame(dc, CRect{left, 1, left + kFrameWidth + 1, 28}, Rgb(160, 128, 128));
    }
}

bool FramesPress(CFramesItem* item, int32_t pointerX, bool shift, bool control) {
    CArray* frames = FrameList(item);
    // Pointer 40 on an item at x 10 with scroll 18 gives 48 / 9, frame 5.
    int32_t f = (pointerX + ControlScroll(item) - item->x) / kFrameWidth;
    // The pointer is compared with the left edge as well, because integer division rounds towards
    // zero and would turn a spot just left of the item into frame 0.
    if (frames == nullptr || pointerX < item->x || f >= frames->Count()) return false;
    item->frameUnderPointer = f;
    // Shift wins when both keys are down.
    if (shift) frames->SelectFrameRange(f);
    else if (control) frames->ToggleFrameSelection(f);
    else frames->SelectFrame(f);
    return true;
}

// -1 stands for no frame, since 0 is a valid one.
void FramesRelease(CFramesItem* item) { item->frameUnderPointer = -1; }

// ---- progress bar ----

void DrawProgress(CProgressItem* progress, CDeviceContext* dc, const CRect& rect) {
    PanelFrame(dc, rect);
    CRect bar = Shrink(rect, 3);
    // Limited to 0 to 1 so that the bar stays inside its frame.
    double fraction = std::clamp(progress->fraction, 0.0, 1.0);
    // The width is rounded down: a quarter of an inner width of 101 is 25 pixels.
    bar.right = bar.left + static_cast<int32_t>((bar.right - bar.left) * fraction);
    Fill(dc, bar, progress->color);
}
