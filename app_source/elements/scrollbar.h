// CScrollbar (script class "Scrollbar", type id 333): the scroll state of a canvas that shows more than
// its window: whether the bars are enabled, the scroll position, the range and the frame they are laid
// out over. The window framework draws and drives real bars; this is the state canvases read.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "object/object.h"

class CBitmap;

constexpr int32_t kTypeScrollbar = 333;

class CScrollbar : public CObject {
public:
    explicit CScrollbar(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;

    bool IsEnabled() const;
    void SetEnabled(bool on);
    // The position, kept within the range less the frame.
    int32_t GetPosX() const { return posX; }
    int32_t GetPosY() const { return posY; }
    void SetPosX(int32_t x);
    void SetPosY(int32_t y);
    int32_t GetLimitX() const { return limitX; }
    int32_t GetLimitY() const { return limitY; }
    void SetLimitX(int32_t x);
    void SetLimitY(int32_t y);
    void SetFrame(const CRect& rect, CObject* horizontalOwner, CObject* verticalOwner);
    const CRect& Frame() const { return frame; }
    // Places the bars over the frame; showsElement tells whether the canvas shows another element.
    void Layout(bool showsElement);
    // Paints the bars over the rectangle of the canvas.
    void Paint(CBitmap* canvas, const CRect& rect);

private:
    int32_t posX = 0;
    int32_t posY = 0;
    int32_t limitX = 0;
    int32_t limitY = 0;
    CRect frame{0, 0, 0, 0};
};

CScrollbar* NewScrollbar();
// The unit as a Scrollbar, or null.
CScrollbar* AsScrollbar(CUnit* unit);
