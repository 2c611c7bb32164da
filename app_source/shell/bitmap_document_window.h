// The document window of a canvas document (a bitmap or image file): it shows the canvas with the
// document's zoom inside the document area and passes the edit commands, Save As and export to it,
// and the pointer and keys (in canvas coordinates) too.
#pragma once

#include <cstdint>
#include <memory>

#include "shell/window_unit.h"

class CBitmap;
class CBitmapData;
class CDeviceContext;
class CScrollbar;

class CBitmapDocumentWindow : public CWindowUnit {
public:
    explicit CBitmapDocumentWindow(CBitmap* canvas);
    ~CBitmapDocumentWindow() override;
    CBitmapDocumentWindow(const CBitmapDocumentWindow&) = delete;
    CBitmapDocumentWindow& operator=(const CBitmapDocumentWindow&) = delete;

    CBitmap* Canvas() const { return canvas_; }

    bool QueryClose() override;
    void Place(int32_t reset) override;
    void Update(uint32_t flags) override;
    void OnPaint(CDeviceContext* dc, const CRect& area) override;
    bool Undo() override;
    bool Redo() override;
    bool CopySelection() override;
    bool Paste() override;
    bool DeleteSelection() override;
    bool SaveFile() override;
    bool SaveAs() override;
    bool Export() override;
    bool ExportAs() override;

    // Input: pointer events go to the canvas at the canvas point under the pointer; keys, typed
    // characters and timer ticks as they come (held keys' repeats included).
    bool OnMouseButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) override;
    bool OnRightButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) override;
    bool OnDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) override;
    bool OnMouseMove(void* origin, int32_t x, int32_t y, uint32_t moveState, int32_t nested) override;
    // The wheel scrolls the view up and down, 60 pixels a notch, inside the zoomed canvas; the scroll
    // bars along the right and bottom edges take the pointer over them.
    bool OnMouseWheel(int32_t delta) override;
    bool OnKeyDown(uint32_t key, uint32_t data) override;
    bool OnKeyUp(uint32_t key, uint32_t data) override;
    bool OnChar(uint32_t code, bool extended) override;
    void OnTimer() override;
    int32_t ScrollX() const;
    int32_t ScrollY() const;
    CScrollbar* Scrollbars() const { return bars_; }

private:
    // The point of the canvas's parent that the window point (client coordinates) shows.
    void ToCanvas(int32_t x, int32_t y, int32_t& cx, int32_t& cy);
    bool StepSelection(bool redo);
    // Draws the canvas at its zoom into the window's own picture; false when it has no pixels.
    bool Compose();
    // The bars over the window's client area for the picture's size.
    void LayOutBars();
    // After the bars took the pointer, the wheel or a tick: the view shows the new position.
    bool Scrolled(bool taken);

    CBitmap* canvas_;
    int32_t sequence_;
    std::unique_ptr<CDeviceContext> picture_;
    bool stale_ = true;
    CScrollbar* bars_;
    std::unique_ptr<CBitmapData> view_;  // the client area: the picture's shown part and the bars
};

// Opens a canvas in a document window of its own (the canvas documents' open operation), and raises
// the windows that show an object.
bool OpenBitmapDocumentWindow(CBitmap* canvas, const char* title);
bool RaiseBitmapDocumentWindows(CObject* object);
