// CBitmap (script class "Bitmap", type id 226): the display element that owns a raster canvas, held
// in its "bitmapData" property. It is a picture of a document (imported or painted, zoomed, edited,
// exported) and the off-screen drawing surface of a document window; the image-file classes, pages,
// layers, projects and movies build on it.
//
// The canvas is made lazily: the first drawing, export or script access goes through EnsureLoaded,
// which reads the linked file or allocates pixels from the requested size, then applies the zoom,
// transparency and palette settings. Changes collect dirty rectangles that are rendered in idle time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "elements/image.h"
#include "object/type_ids.h"
#include "raster/bitmap_data.h"
#include "raster/canvas_copy.h"

class CDeviceContext;
class CScrollbar;


// Codes of the "zoom_mode" property.
enum ZoomMode : int32_t { kZoomNormal = 0, kZoomIn = 1, kZoomOut = 2, kZoomWindow = 3 };

// Render flags.
constexpr uint32_t kRenderNow = 2;            // update the window at once; the containers render too
constexpr uint32_t kRenderNotParent = 0x10;   // do not pass the change to the parent's canvas
constexpr uint32_t kRenderNoWindows = 0x8000; // do not invalidate windows

// Draw flags.
constexpr uint32_t kDrawShadowPass = 2;
constexpr uint32_t kDrawPlain = 4;
constexpr uint32_t kDrawTiled = 16;
constexpr uint32_t kDrawIntoBitmapData = 512;

// A histogram of 15-bit colours.
constexpr int32_t kHistogramBins = 32768;

class CBitmap : public CImage, public CCanvasKey {
public:
    explicit CBitmap(uint32_t flags);
    ~CBitmap() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;

    // Fields (the transparency key and palette maps come from CCanvasKey).
    uint8_t* savedPalette = nullptr;     // 768 bytes: the palette the maps were built against
    bool histogramValid = false;
    int32_t histogramCount = 0;          // 256 or 32,768 counters
    int32_t* histogram = nullptr;
    int32_t paletteCode = 0;             // 0 none or automatic, 2 "internet", 3 "bitmap"
    int32_t editMode = 0;
    CRect selection{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
    bool selectionShown = false;
    int32_t zoomCode = kZoomNormal;
    int32_t zoomFactor = 0;
    std::vector<CRect> dirtyRects;       // changed areas waiting to be rendered
    std::vector<uint8_t> dirtyFlags;     // 1: element coordinates (scroll offset still to remove)
    bool pointerInside = false;
    CBitmap* shownElement = nullptr;     // on a window surface: the element the window shows
    CUnit* keyTarget = nullptr;
    // The element the pointer drags in run mode (held), where it and the pointer were when the drag
    // began, and whether its centre locks to the pointer.
    CImage* dragElement = nullptr;
    int32_t dragStartX = 0, dragStartY = 0;
    int32_t dragPointerX = 0, dragPointerY = 0;
    bool dragLockCentre = false;

    // ---- the canvas (bitmap_canvas.cpp) ----
    // The BitmapData in "bitmapData", or null when the property holds something else.
    CBitmapData* GetBitmapData() const;
    // Stores a BitmapData into another element's "bitmapData".
    static void SetBitmapData(CBitmap* element, CBitmapData* data);
    // Makes another element hold this element's BitmapData.
    void ShareBitmapData(CBitmap* other);
    bool HasPixels() const;
    bool IsPlainBitmap() const { return GetTypeId() == kTypeBitmap; }
    bool HasSurface() const override { return true; }
    int32_t CanvasWidth() const;
    int32_t CanvasHeight() const;
    bool AllocateBitmapHeader(bool packed);
    bool SetBitmapSize(int32_t width, int32_t height, PixelFormat format);
    bool CreateBitmapSection();
    bool AllocatePalette();
    bool AllocateBitmap();
    bool ResizeBitmap(int32_t width, int32_t height, PixelFormat format);
    // Puts an empty canvas of the same size and format in place of the current one and frees the
    // palette tables and the histogram.
    void ResetBitmap();
    // Frees the palette translation tables, the saved palette and the histogram.
    void ReleasePaletteTables();
    bool AllocateColorCounts(int32_t n);
    void FreeColorCounts();
    // Requested geometry: bitmap_width, bitmap_height and color_depth.
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
    void AfterPropertyChange(int32_t index) override;

    // ---- pixels of the element (bitmap_canvas.cpp) ----
    void BlendRow(int32_t x, int32_t y, int32_t n, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    bool IsKeyPixel();
    void FrameRect(const CRect& rect);

    // ---- settings and loading (bitmap.cpp) ----
    CUnit* GetScrollbars() const;
    CScrollbar* GetScrollbar() const;
    bool HasScrollbars() const;
    void EnsureScrollbars();
    void EnableScrollbars(bool on);
    CUnit* GetTransparencyColor() const;
    void SetTransparencyColor(uint8_t red, uint8_t green, uint8_t blue);
    void SetTransparencyIndex(int32_t n);
    void SetTransparencyMode(const char* text);
    int32_t GetTransparencyMode();
    uint8_t GetBackgroundRed() const;
    uint8_t GetBackgroundGreen() const;
    uint8_t GetBackgroundBlue() const;
    void GetBackgroundColorBytes(uint8_t rgba[4]) const;
    uint32_t GetBackgroundColor(bool blueFirst) const;
    void SetBackgroundColorOn(bool on);
    bool IsBackgroundColorOn() const;
    bool IsGridShown() const;
    bool IsGridSnap() const;
    int32_t GetGridWidth() const;
    int32_t GetGridMode() const;
    int32_t GetZoomMode();
    double GetZoomX() const;
    double GetZoomY() const;
    int32_t GetScrollX() const;
    int32_t GetScrollY() const;
    void WindowToCanvas(int32_t& x, int32_t& y) const;
    void CanvasToWindow(int32_t& x, int32_t& y, int32_t halfX, int32_t halfY) const;
    void CopyTransparency(CBitmap* target, bool withProperties);
    void CloneTransparency(CBitmap* target, uint32_t flags);

    virtual bool ApplyBitmapSize();
    // The pixel format in which the class writes files, for a canvas of the given format.
    virtual PixelFormat SaveFormat(PixelFormat format) { return format; }
    virtual bool WriteFile(const char* fileName, int32_t quality);
    bool AllocateFromProperties(bool redraw);
    bool EnsureLoaded(bool flag) override;
    void ResetAndReload();
    // The whole canvas is redrawn; with flag 8 the children update too.
    void Update(uint32_t flags) override;
    void ApplySettings();
    void SetBounds(double x, double y, double width, double height);
    // Loading and saving through the image file class of the extension (raster/formats/).
    bool LoadFile(const char* fileName) override;
    bool Export() override;
    bool SaveAs();
    // Small canvases (both sides below 100) are shown zoomed in: 8 times below 50, else 4 times.
    void AutoZoom();
    // A new Jpeg holding a nearest-neighbour copy at most that size (the whole image when it fits).
    CBitmap* MakeJpegThumbnail(int32_t maxWidth, int32_t maxHeight, bool keepAspect);
    void UpgradeLoaded(CObjectFile& file) override;
    void AfterLoad() override;

    // ---- transparency and copies (bitmap_canvas.cpp) ----
    bool PrepareTransparency();
    static void CopyRows(CBitmap* source, CBitmap* target, int32_t sx, int32_t sy, int32_t tx, int32_t ty, int32_t w,
                         int32_t h, bool useKey, uint8_t coverage);
    static void SampleSpan(CBitmap* source, CBitmap* target, int32_t tx, int32_t ty, int32_t count, int64_t x,
                           int64_t y, int64_t dx, int64_t dy, int64_t ddx, int64_t ddy, bool useKey, uint8_t opacity,
                           const uint8_t* shade, bool wrap, const uint8_t* colorAdjust);

    // ---- redraw (bitmap_redraw.cpp) ----
    void Redraw(bool flag) override;
    bool Render(uint32_t flags) override;
    void InvalidateRect(const CRect& rect, bool transformed) override;
    virtual void AddDirtyRect(const CRect& rect, uint8_t flag);
    virtual void InvalidateCanvasRect(const CRect& rect, uint32_t flags);
    void SetOwners(CObject* newCanvasOwner, CObject* newOwner, CImage* sprite, CImage* parent) override;
    void PreDestroy() override;

    // ---- drawing (bitmap_draw.cpp) ----
    bool DrawIntoCanvas(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, uint32_t flags) override;
    bool DrawRotated(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, bool wrap);
    virtual bool DrawTransformed(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy);
    void DrawStretched(CBitmap* target, const CRect* clip);
    // The canvas stretched over the rectangle `over` of the target, drawn inside `area` only.
    void DrawStretchedOver(CBitmap* target, const CRect& over, const CRect& area);
    void DrawTiled(CBitmap* target, const CRect* clip);
    void DrawGrid(CBitmap* target, const CRect& clip, const CRect& extent, int32_t ox, int32_t oy);
    void CopyPixelsTo(CBitmap* target);
    void UpdateView(CBitmap* viewer, const CRect& rect, bool updateNow, bool handles, bool inCanvas);
    void DrawZoomedView(CBitmap* viewer, const CRect& rect, bool updateNow, bool handles, bool inCanvas);
    CRect GetLocalBounds(uint32_t flags) override;

    // ---- palettes (bitmap_palette.cpp) ----
    int32_t CountColors(int32_t* histogram);
    int32_t BuildPalette(int32_t* histogram, int32_t n);
    void AddToHistogram(int32_t* histogram);
    void CountPaletteColours(void* counts) override { AddToHistogram(static_cast<int32_t*>(counts)); }
    void BuildPaletteMap(CBitmap* target) override;
    bool PaletteMapStale(CBitmap* target) override;
    void CollectPaletteUsers(CBitmap* target, std::vector<CObject*>& list) override;
    void LoadDefaultPalette();
    void UpdateAutoPalette(bool force);

    // ---- editor commands (bitmap_commands.cpp) ----
    // Copies the selected children to the program's list and the canvas to the clipboard as a
    // device-independent bitmap (the 1,064-byte header, then the pixel rows).
    bool CopySelection() override;
    // The open dialog: the chosen file becomes the load file and the element reloads from it.
    void ChangeLoadFileName() override;
    // Opens the element in a bitmap document window, or raises the one that shows it; true when a
    // window shows it afterwards (and for a linked Bitmap or Video inside a movie, which opens none).
    bool Open() override;

    // ---- dragging of elements by the pointer (bitmap_drag.cpp) ----
    void BeginDrag(CImage* element, bool lockCentre) override;
    void EndDrag(CImage* element) override;
    // The pointer moved to canvas point (x, y): the dragged element follows it, inside its limits.
    void DoDrag(int32_t x, int32_t y);
    bool OnMouseMove(void* origin, int32_t x, int32_t y, uint32_t keys, int32_t nested) override;
    bool PassesMovesQuietly() const override { return false; }

    // ---- windows (bitmap_paint.cpp) ----
    void PaintCanvas(CDeviceContext* dc, const CRect* rect);
    void FitWindow();
    void UpdateScrollbars();
};

extern const CUnitClass kBitmapClass;

// A mask element as the row converter, the span sampler and the edge renderer read it.
class CElementMaskRuns : public CMaskRunSource {
public:
    explicit CElementMaskRuns(CImage* mask) : mask_(mask) {}
    void GetMaskRun(int32_t x, int32_t y, int32_t n, uint8_t* out) const override { mask_->GetMaskRun(x, y, n, out); }

private:
    CImage* mask_;
};

// The element as a Bitmap when it is one (null otherwise).
CBitmap* AsBitmap(CUnit* unit);

// The element's accumulated alpha as the opacity a copy of its rows takes (0 to 255).
uint8_t ElementOpacity(CImage* element);
