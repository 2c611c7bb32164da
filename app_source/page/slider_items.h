// The value controls of pages: the slider, the colour input and the two timeline controls (ruler and
// frames strip). Their drawing, and the value math of pressing and dragging that the page's pointer
// code calls. Values are written back to the bound NAME expression as assignments, then onChange and
// the page's onChange run.
#pragma once

#include <cstdint>

#include "platform/rect.h"

class CBitmap;
class CColorInputItem;
class CDeviceContext;
class CFramesItem;
class CInputItem;
class CProgressItem;
class CRulerItem;
class CSliderItem;
class CUnit;

// ---- slider ----
void ResetSliderState(CSliderItem* slider);
// Only a slider wider than its 12-pixel thumb can be dragged.
bool SliderCanDrag(const CSliderItem& slider);
// The value for the pointer at x, from the value and pointer position recorded at the press: the
// travel scaled to the range, rounded down to the increment, clamped to the range.
double SliderValueAt(const CSliderItem& slider, int32_t pointerX);
// Moves the value to the pointer position; when it changes it is written back and the scripts run.
// False when the slider cannot be dragged.
bool SliderDragTo(CSliderItem* slider, int32_t pointerX);
// Applies one frame of a timeline while a slider steps through it (the timeline's frame changes with
// the flag of a scrub, and a redraw of its surface); installed by the timeline code.
using SliderFrameHook = void (*)(CUnit* timeline, int32_t index);
void SetSliderFrameHook(SliderFrameHook hook);
// Track and thumb at the item's place moved by (ox, oy); the thumb's page rectangle is kept.
void DrawSlider(CSliderItem* slider, CDeviceContext* dc, int32_t ox, int32_t oy);

// ---- colour input ----
void ResetColorInputState(CColorInputItem* input);
double ColorInputGamma(const CColorInputItem& input);
// The colour at t in [0, 1]: each channel first + t^gamma x (second - first), clamped.
void ColorInputInterpolate(const CColorInputItem& input, double t, uint8_t out[4]);
// The t of the current colour (0 when the end colours are equal).
double ColorInputInverse(const CColorInputItem& input);
// A bound number as t by the mapping ("center", "double", "inverse", other) and back.
double ColorInputNumberToT(const char* mapping, double v);
double ColorInputTToNumber(const char* mapping, double t);
// Reads the bound NAME value: a colour is copied, a number sets the colour at its t.
void ColorInputBind(CColorInputItem* input);
// Only an input wider than twice its knob can be dragged.
bool ColorInputCanDrag(const CColorInputItem& input);
// The knob's left offset within the item when not dragging: knob + t x (width - 2 knob).
int32_t ColorInputRestingKnob(const CColorInputItem& input);
// Press at page x (records the start, puts the knob under the pointer), drag to page x, release.
bool ColorInputPress(CColorInputItem* input, int32_t pointerX);
bool ColorInputDragTo(CColorInputItem* input, int32_t pointerX);
void ColorInputRelease(CColorInputItem* input);
void PaintColorInput(CColorInputItem* input, CDeviceContext* dc, int32_t ox, int32_t oy);

// ---- timeline controls ----
// The ruler's content width: 100 in seconds mode, else 9 x (frames + 4), or 9 x 200 without a timeline.
int32_t RulerContentWidth(const CRulerItem& ruler, int32_t frameCount);
// The frames strip's horizontal scroll range: 9 x (frames + 4), or 100 without a timeline.
int32_t FramesScrollRange(int32_t frameCount);
// The bitmap a timeline control paints into (null before its first Prepare).
CBitmap* TimelineControlBitmap(CInputItem* input);
// A press on the frames strip at page x: the frame under it alone selected, added up to it with
// Shift, toggled with Control (the timeline's own operations); false off the frames. A release
// forgets the frame under the pointer.
bool FramesPress(CFramesItem* item, int32_t pointerX, bool shift, bool control);
void FramesRelease(CFramesItem* item);

// ---- progress bar ----
// The three-ring panel frame, then the rectangle shrunk by 3 filled to the fraction in the bar colour.
void DrawProgress(CProgressItem* progress, CDeviceContext* dc, const CRect& rect);
