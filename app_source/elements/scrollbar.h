// CScrollbar (script class "Scrollbar", type id 333): the scroll state of one view and its two scroll
// bars, horizontal along the bottom edge and vertical along the right edge. The program draws them
// itself into its owner's canvas and drives them from the owner's pointer, wheel and timer input;
// every scrolling view owns one (pages, bitmap elements, document windows, 3D and sound views).
// Quantities are pixels of the owner's canvas; a position is the content coordinate shown at the
// view's top-left corner.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "object/object.h"

class CBitmapData;
class CColorValue;

constexpr int32_t kTypeScrollbar = 333;

class CScrollbar : public CObject {
public:
    // What the pointer holds.
    enum Part : int32_t {
        kNone = 0, kHorizontalThumb, kVerticalThumb, kUpArrow, kDownArrow, kLeftArrow, kRightArrow,
        kPageUp, kPageDown, kPageLeft, kPageRight
    };
    // The twelve rectangles, in their order.
    enum Zone : int32_t {
        kHThumb, kVThumb, kHBar, kVBar, kLeftArrowZone, kUpArrowZone, kRightArrowZone, kDownArrowZone,
        kPageLeftZone, kPageUpZone, kPageRightZone, kPageDownZone, kZoneCount
    };

    // With declare the properties are declared and the style cached (prototypes and clone targets are
    // made without).
    explicit CScrollbar(bool declare);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;

    void DeclareProperties();
    void CacheStyle();
    // The owner's canvas receives the bars; the notified object hears of scrolls.
    void SetFrame(const CRect* rect, CObject* owner, CObject* notified);
    void SetFrame(const CRect& rect, CObject* owner, CObject* notified) { SetFrame(&rect, owner, notified); }
    void SetSecondListener(CObject* listener) { second_ = listener; }
    void SetArrowStep(int32_t step) { arrowStep_ = step; }
    const CRect& Frame() const { return frame_; }
    void Layout(bool centre);

    bool IsEnabled() const;
    void SetEnabled(bool on);
    bool HasVisibleBars() const { return horizontalShown_ || verticalShown_; }
    bool HorizontalShown() const { return horizontalShown_; }
    bool VerticalShown() const { return verticalShown_; }
    int32_t GetPosX() const;
    int32_t GetPosY() const;
    int32_t GetLimitX() const;
    int32_t GetLimitY() const;
    void SetLimitX(int32_t x);
    void SetLimitY(int32_t y);
    // Clamped to 0 .. limit less the visible size.
    void SetPosX(int32_t x);
    void SetPosY(int32_t y);
    void CenterView(int32_t viewWidth, int32_t viewHeight);
    void HalvePosition();
    void DoublePosition();
    void ScalePosition(double factor);
    void ScrollToRightEnd();

    // Input in canvas coordinates, offered by the owner before it handles it; true when the bars took
    // it. A press captures the pointer to the window (kind: 2 press, 1 release).
    bool OnMouseButton(void* window, int32_t x, int32_t y, int32_t kind, int32_t nested) override;
    // Drags the thumb; true during a drag or over a bar.
    bool OnMouseMove(void* cursor, int32_t x, int32_t y, uint32_t moveState, int32_t nested) override;
    bool PassesMovesQuietly() const override { return false; }
    // delta as the system reports it (120 a notch, positive away from the person): always true.
    bool OnMouseWheel(int32_t delta);
    // Every tick of the owner window's timer: from the fourth tick after an arrow or page press, the
    // press repeats; true when it did.
    bool OnTimerTick();
    void OnTimer() override { OnTimerTick(); }

    // Draws the bars into the canvas; with a clip only the bars that touch it.
    void Paint(CBitmapData* canvas, const CRect* clip);

    int32_t Thickness() const { return thickness_; }
    int32_t HorizontalArrow() const { return horizontalArrow_; }
    int32_t VerticalArrow() const { return verticalArrow_; }
    int32_t ActivePart() const { return activePart_; }
    const CRect& ZoneRect(Zone zone) const { return zones_[zone]; }

    // The drawing operations, on a rectangle of the canvas.
    void DrawSunkenEdge(CBitmapData* canvas, const CRect& r);
    void DrawRaisedFrame(CBitmapData* canvas, const CRect& r);
    void DrawPressedFrame(CBitmapData* canvas, const CRect& r);
    void DrawArrowUp(CBitmapData* canvas, const CRect& face);
    void DrawArrowDown(CBitmapData* canvas, const CRect& face);
    void DrawArrowLeft(CBitmapData* canvas, const CRect& face);
    void DrawArrowRight(CBitmapData* canvas, const CRect& face);
    void DrawGripRows(CBitmapData* canvas, const CRect& face);
    void DrawGripColumns(CBitmapData* canvas, const CRect& face);

private:
    void SetPos(double x, double y);
    void LayoutHorizontal();
    void LayoutVertical();
    void BeforeScroll();
    void AfterScroll();
    void Step(int32_t part);
    bool Release();
    void PaintBar(CBitmapData* canvas, const CRect* clip, bool horizontal);

    int32_t thickness_ = 19;
    int32_t horizontalArrow_ = 0;
    int32_t verticalArrow_ = 0;
    int32_t arrowStep_ = 5;
    CRect frame_;
    CObject* owner_ = nullptr;
    CObject* notified_ = nullptr;
    CObject* second_ = nullptr;
    bool horizontalShown_ = false;
    bool verticalShown_ = false;
    bool centred_ = false;
    int32_t activePart_ = kNone;
    int32_t grabX_ = 0;
    int32_t grabY_ = 0;
    int32_t repeat_ = 0;
    void* captureWindow_ = nullptr;
    CRect zones_[kZoneCount];
    CColorValue* colors_[5] = {};
};

CScrollbar* NewScrollbar();
// The unit as a Scrollbar, or null.
CScrollbar* AsScrollbar(CUnit* unit);
