// CImage (script class "Image", type id 224): the base of every drawable element, below
// CEventDispatcher (250) and CArray. Its items are the element's children.
//
// This is the part of the element base that bitmaps use: the geometry properties and the matrix built
// from them, point and rectangle mapping through the parents, the owner links that say where drawing
// and invalidation go, accumulated opacity, and the redraw passes. The element classes build the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "object/array.h"

class CBitmap;

constexpr int32_t kTypeEventDispatcher = 250;
constexpr int32_t kTypeImage = 224;

class CImage : public CArray {
public:
    explicit CImage(uint32_t flags);
    ~CImage() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    // Copies the element fields into a clone.
    void CopyOnClone(CImage* copy, uint32_t flags);

    // Owner links, refreshed by UpdateOwnerLinks and SetOwners.
    CObject* redrawTarget = nullptr;      // the page the element is embedded in, or null
    CObject* owner = nullptr;             // the parent element, or the canvas owner at the top of a canvas
    CImage* transformParent = nullptr;    // the parent whose matrix applies next; null at the top
    CImage* spriteAncestor = nullptr;     // the nearest enclosing sprite below the canvas owner
    CObject* canvasOwner = nullptr;       // the nearest enclosing object with a canvas of its own
    uint8_t appearanceChanged = 1;        // the cached drawing of the element is stale
    uint8_t absoluteFlags[8] = {};        // x, y, scaleX, scaleY, sheerX, sheerY, rotation, alpha
    // The element's colour adjustment (red, green, blue multipliers, then offsets), or null.
    const uint8_t* colorAdjust = nullptr;
    // An element whose canvas is an 8-bit mask in target coordinates, or null.
    CImage* maskLink = nullptr;

    // The matrix: x' = a (x - cx) + b (y - cy) + tx, y' = c (x - cx) + d (y - cy) + ty.
    double ma = 1, mb = 0, mc = 0, md = 1, mtx = 0, mty = 0, mcx = 0, mcy = 0;

    // Geometry properties.
    double GetX() const;
    double GetY() const;
    double GetCenterX() const;
    double GetCenterY() const;
    double GetScaleX() const;
    double GetScaleY() const;
    double GetRotation() const;
    // The element's alpha limited to 0..1.
    double GetAlpha() const;
    void SetX(double v);
    void SetY(double v);
    void SetPosition(double x, double y);
    void SetScaleX(double v);
    void SetScaleY(double v);
    void SetScale(double sx, double sy);
    void SetSheerX(double v);
    void SetSheerY(double v);
    void SetCenterX(double v);
    void SetCenterY(double v);
    void SetRotation(double degrees);
    void SetAlpha(double v);

    bool HasAbsoluteComponent() const;
    // Whether the element is a sprite: a boundary of accumulation with its own timeline.
    virtual bool IsSpriteElement() const { return false; }
    // The opacity multiplied through the parents (0..1) and times 255.
    double GetAccumulatedAlpha();
    int32_t GetAccumulatedAlpha255();

    // Transforms. The matrix is rebuilt whenever a geometry property changes.
    void UpdateMatrix();
    void AfterPropertyChange(int32_t index) override;
    bool HasTransform();
    void LocalToGlobal(double& outX, double& outY, double x, double y, bool chain);
    void GlobalToLocal(double& outX, double& outY, double x, double y, bool chain);
    void GlobalToLocalInt(int32_t& outX, int32_t& outY, int32_t x, int32_t y, bool chain);
    // The bounding box of the mapped corners; left and top rounded down, right and bottom up when
    // outward is set.
    void LocalRectToGlobal(CRect& out, const CRect& rect, bool chain, bool outward);
    // Bounds: flag 1 visible children only, 2 through the parents to window coordinates, 0x80 for
    // bitmap-backed elements the whole canvas.
    virtual CRect GetLocalBounds(uint32_t flags);
    CRect GetWindowBounds(uint32_t flags);
    bool GetWindowBounds(double bounds[4]) override;
    CRect lastWindowBounds{};

    // Owner links.
    virtual void SetOwners(CObject* newCanvasOwner, CObject* newOwner, CImage* sprite, CImage* parent);
    void UpdateOwnerLinks();
    // The item-preparation pass run on a canvas before its items are drawn.
    virtual void PrepareItems();

    // n mask bytes from (x, y) of this mask element; 255 where it has none.
    virtual void GetMaskRun(int32_t x, int32_t y, int32_t n, uint8_t* out);

    // Redraw (the element's part of the redraw passes).
    // flag set: the cache is stale and the request travels up; clear: the element redraws itself.
    void Redraw(bool flag) override;
    virtual void RedrawSelf();
    virtual void InvalidateRect(const CRect& rect, bool transformed);
    void RequestRedraw() override { RedrawSelf(); }

    // Palette translation of bitmaps drawn into a palette canvas; elements that are no bitmaps answer no.
    virtual void BuildPaletteMap(CBitmap* target) { (void)target; }
    virtual bool PaletteMapStale(CBitmap* target) { (void)target; return false; }
    // Appends the units under this element whose tables are stale for the target.
    virtual void CollectPaletteUsers(CBitmap* target, std::vector<CObject*>& list);

    // Drawing: the element draws itself into the canvas of target within the clip (null: all), at the
    // target's scroll offset; true when it drew anything.
    virtual bool DrawIntoCanvas(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, uint32_t flags);
    bool Draw(CDrawArgs* args, uint32_t flags) override;
};

extern const CUnitClass kImageClass;

// Passes owner links to the objects an object holds in its saved properties and, for containers, to its
// items: elements take them through SetOwners, other containers pass them on unchanged.
void PassOwnersToChildren(CObject* holder, CObject* canvasOwner, CObject* owner, CImage* sprite, CImage* parent);
// The index of a property kept in a global when it still names that property, else found by name;
// -1 when the object has no such property.
int32_t KeptPropertyIndex(const CObject* object, int32_t kept, const char* name);
