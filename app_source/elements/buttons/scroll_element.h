// CScrollElement (script class "ScrollElement", type id 343): a scroll bar placed on a frame. Its base
// track and draggable slider are paintings, its two arrows buttons, each held in a property; every
// rebuild reshapes them in place from the bar's size, mode and style. It scrolls the text element its
// "link" names (an edit box or a rich-text element): dragging the slider calls the text's moveScroll,
// holding an arrow its clickScroll, and the text moves the slider back through setRatio.
#pragma once

#include <cstdint>

#include "elements/image.h"

class CButton;
class CPaint;

constexpr int32_t kTypeScrollElement = 343;

class CScrollElement : public CImage {
public:
    explicit CScrollElement(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    // A scroll bar is always a sprite: its parts are placed inside it.
    bool IsSprite() const override { return true; }

    // Makes the base, the slider and the arrow buttons, declares the properties and rebuilds.
    void DeclareScrollProperties();
    // Reshapes the sub-elements from the properties (and, with auto_size, the target's bounds).
    void Rebuild(bool propagate) override;
    // (0, 0, scroll_width, scroll_height), truncated.
    CRect GetLocalBounds(uint32_t flags) override;
    // Places the bar's top-left corner and sets its size, each side at least 4.
    void SetBoundsRect(double left, double top, double width, double height) override;
    void SetFromRectangle(const CRect& rect) override;
    // Puts the arrows' repeat handler and the slider's drag handlers in place for a run.
    bool PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) override;

    // The element "link" names, or null.
    CObject* GetTarget();
    // Moves the slider to a ratio of its travel, unless the user is dragging it.
    void SetRatioPosition(double ratio);

    CPaint* GetBase() const;
    CPaint* GetSlider() const;
    CButton* GetUpButton() const;
    CButton* GetDownButton() const;
    // The slider's travel in pixels (its drag limits' height, or width across), 0 without limits.
    int32_t SliderTravel() const;

private:
    void ShapeButton(CButton* button, bool up, int32_t kind, double w, double h, double bw, double bh);
    void WriteButtonScripts();
};

// Registers the ScrollElement class.
void RegisterScrollElementClass();
