// CPaint (script class "Paint", type id 257): a vector image element, an ordered list of brushes whose
// stroke streams are flattened and drawn into a canvas by the drawing walk. The geometry and
// rendering live in CPaintCore; this class adds the element side (placement, bounds, children).
#pragma once

#include <cstdint>
#include <memory>

#include "elements/image.h"
#include "object/type_ids.h"
#include "vector/outline.h"

class CBrush;
struct KeptOutline;

class CPaint : public CImage, public CPaintCore {
public:
    explicit CPaint(uint32_t flags);
    ~CPaint() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;

    uint8_t stateChanged = 0;

    // ---- brushes ----
    CArray* GetBrushes() const;
    CBrush* GetCurrentBrush();
    CBrush* GetLastBrush();
    CBrush* GetFirstBrush();
    CBrush* GetBrush(int32_t n) const;
    void AddBrush(CBrush* brush);
    void SetSingleBrush(CBrush* brush);
    CBrush* AddDefaultBrush();
    CBrush* NewBrush(bool recordUndo, bool fromFirst, bool copyStyle);

    // ---- drawing ----
    bool DrawIntoCanvas(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, uint32_t flags) override;
    CRect GetLocalBounds(uint32_t flags) override;
    CRect GetStrokeBounds(uint32_t flags);
    void ClearBrushEffects() override;

    // ---- what the core asks of the element ----
    void MapToCanvas(double x, double y, double& cx, double& cy) override;
    void CanvasToElement(double cx, double cy, double& x, double& y) override;
    void CanvasRunToElement(int32_t x, int32_t y, int32_t n, double* xs, double* ys) override;
    void CanvasPixelsToElement(const int32_t* px, const int32_t* py, int32_t n, double* xs, double* ys) override;
    double CurveQuality() const override;
    double FreehandOptimize() const override;
    bool MaskRun(int32_t x, int32_t y, int32_t n, uint8_t* out) override;
    bool HasTexture(CUnit* texture) override;
    bool TextureAt(CUnit* texture, int32_t x, int32_t y, uint8_t rgba[4]) override;

    // Appends the contours of every brush as closed polylines (y grows upward) with their ends.
    void BuildPolylines(CVector& xs, CVector& ys, CVector& contourEnds, double resolution);

    // The outline kept from the last shadow walk or the last own walk (made at the first ask).
    KeptOutline& KeptOutlineOf(bool shadow);

private:
    // The outlines of the last shadow walk and the last own walk, each with what it was built from
    // (null until the first kept walk).
    std::unique_ptr<KeptOutline[]> keptOutlines_;
};

// Registers the Paint factory; start-up calls it before the table is built.
void RegisterPaintClasses();
