/*
 * Shows a canvas as a scrolling, zoomed document window and passes input on to it. Painting has
 * two stages: Compose renders the canvas at its zoom into picture_, which is reused until Update
 * marks it stale, and OnPaint copies the visible part into view_, draws the bars over it and sends
 * the requested area to the screen. Button, move and wheel input is offered to the scroll bars
 * first; ToCanvas converts the pointer position for whatever goes on to the canvas. The window
 * holds references to the canvas and the bars until it is destroyed.
 */
#include "shell/bitmap_document_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "object/selection.h"

#include "elements/scrollbar.h"
#include "platform/device_context.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "shell/document_placement.h"
#include "shell/main_window_access.h"
#include "shell/popup_menus.h"
#include "shell/shell_hosts.h"
#include "shell/window_registry.h"

namespace {

// The document area around a canvas smaller than the window.
constexpr uint32_t kAreaColor = 0x808080;

// The zoom of the canvas as whole pixels on the screen: in (and out) multiply, normal and window
// show the canvas 1:1.
double ZoomOf(CBitmap* canvas, bool vertical) {
    const int32_t mode = canvas->GetZoomMode();
    if (mode != kZoomIn && mode != kZoomOut) return 1.0;
    const double z = vertical ? canvas->GetZoomY() : canvas->GetZoomX();
    // The result is above zero in every case, which Compose and ToCanvas need because they divide
    // by it.
    return z > 0 ? z : 1.0;
}

}  // namespace

// The window count is taken once here, so Place keeps handing the same number to
// BitmapWindowPlacement however many windows open later.
CBitmapDocumentWindow::CBitmapDocumentWindow(CBitmap* canvas)
    : canvas_(canvas), sequence_(CountDocumentWindows()), bars_(NewScrollbar()) {
    AddType(kTypeBitmapWindow);
    AddClassName("BitmapWindow");
    SetName(canvas->GetName(), 0);
    AddReference(canvas_);
    SetShownObject(canvas_);
    AddReference(bars_);
    bars_->SetEnabled(true);
}

CBitmapDocumentWindow::~CBitmapDocumentWindow() {
    ReleaseReference(bars_);
    ReleaseReference(canvas_);
}

int32_t CBitmapDocumentWindow::ScrollX() const { return bars_->GetPosX(); }
int32_t CBitmapDocumentWindow::ScrollY() const { return bars_->GetPosY(); }

bool CBitmapDocumentWindow::QueryClose() { return canvas_->QuerySave(); }

void CBitmapDocumentWindow::Place(int32_t) {
    CPlatformWindow* area = GetDocumentAreaHandle();
    if (area == nullptr || WindowHandle() == nullptr) return;
    const CWindowBox client = GetClientBox(area);
    SetWindowOuterBox(WindowHandle(), BitmapWindowPlacement(CRect{0, 0, client.width, client.height}, canvas_, sequence_));
}

// Only marks the picture; the next Compose rebuilds it, so several updates before a paint cost one
// rendering.
void CBitmapDocumentWindow::Update(uint32_t) {
    stale_ = true;
    if (WindowHandle() != nullptr) InvalidateWholeWindow(WindowHandle());
}

// On failure the stale mark and the former picture stay as they were, so the next call tries
// again.
bool CBitmapDocumentWindow::Compose() {
    if (!stale_ && picture_ != nullptr) return true;
    CBitmapData* data = canvas_->GetBitmapData();
    if (data == nullptr || !data->HasPixels()) return false;
    const int32_t w = data->width, h = data->height;
    CDeviceContext plain;
    if (w <= 0 || h <= 0 || !plain.CreateBitmap(w, h, 32)) return false;
    canvas_->PaintCanvas(&plain, nullptr);
    const double zx = ZoomOf(canvas_, false), zy = ZoomOf(canvas_, true);
    // A canvas of 100 by 50 at zoom 2 gives 200 by 100. Strong reduction could round down to
    // nothing, hence at least one pixel: 3 pixels at 0.25 give 0.75, cut to 0 and raised to 1.
    const int32_t zw = std::max(1, int32_t(w * zx)), zh = std::max(1, int32_t(h * zy));
    auto picture = std::make_unique<CDeviceContext>();
    if (!picture->CreateBitmap(zw, zh, 32)) return false;
    // Each screen pixel takes the canvas pixel under it.
    for (int32_t y = 0; y < zh; ++y) {
        // At zoom 2 the rows 8 and 9 both read canvas row 4; at zoom 0.5 row 10 reads row 20. The
        // limit keeps a rounding error from reading past the last row.
        const int32_t sy = std::min(h - 1, int32_t(y / zy));
        const uint32_t* from = reinterpret_cast<const uint32_t*>(plain.Bits() + int64_t(sy) * plain.Stride());
        uint32_t* to = reinterpret_cast<uint32_t*>(picture->Bits() + int64_t(y) * picture->Stride());
        for (int32_t x = 0; x < zw; ++x) to[x] = from[std::min(w - 1, int32_t(x / zx))];
    }
    picture_ = std::move(picture);
    stale_ = false;
    return true;
}

void CBitmapDocumentWindow::LayOutBars() {
    if (WindowHandle() == nullptr || !Compose()) return;
    const CWindowBox client = GetClientBox(WindowHandle());
    // The window hears of scrolls from its own input handlers (Scrolled), not through the bars.
    bars_->SetFrame(CRect{0, 0, client.width, client.height}, nullptr, nullptr);
    // The limits are in zoomed pixels, the same unit as the bar positions that OnPaint and
    // ToCanvas use.
    bars_->SetLimitX(picture_->Width());
    bars_->SetLimitY(picture_->Height());
    bars_->Layout(false);
    // Puts the positions through the setters again after the limits have changed, since a picture
    // that shrank may leave an old position beyond its end.
    bars_->SetPosX(bars_->GetPosX());
    bars_->SetPosY(bars_->GetPosY());
}

// Repaints when the bars took the input and returns the flag unchanged, so a handler can do both
// in one expression. The picture is not marked stale, as scrolling only changes which part is
// shown.
bool CBitmapDocumentWindow::Scrolled(bool taken) {
    if (taken && WindowHandle() != nullptr) InvalidateWholeWindow(WindowHandle());
    return taken;
}

void CBitmapDocumentWindow::OnPaint(CDeviceContext* dc, const CRect& area) {
    if (!Compose() || WindowHandle() == nullptr) {
        dc->FillRect(area, kAreaColor);
        return;
    }
    LayOutBars();
    const CWindowBox client = GetClientBox(WindowHandle());
    const int32_t w = std::max(1, client.width), h = std::max(1, client.height);
    // The view is kept between paints and remade only when the client size changes or it has no
    // device context.
    if (view_ == nullptr || view_->width != w || view_->height != h || view_->memoryDc == nullptr) {
        view_ = std::make_unique<CBitmapData>();
        if (!view_->SetSize(w, h, kPixelBgr) || !view_->CreateDibSection()) {
            // Dropping the half-made view makes the next paint try again.
            view_.reset();
            dc->FillRect(area, kAreaColor);
            return;
        }
    }
    // The whole view is filled first, so the area colour remains wherever the picture does not
    // reach.
    view_->SetColorRgb(kAreaColor);
    view_->FillRect(CRect{0, 0, w, h});
    // The view shows the picture from the bars' position on.
    const int32_t sx = bars_->GetPosX(), sy = bars_->GetPosY();
    // Stops at the window's edge or the picture's end, whichever comes first: a window 300 wide
    // over a picture of 400 scrolled to 250 copies 150 columns.
    const int32_t right = std::min(w, picture_->Width() - sx), bottom = std::min(h, picture_->Height() - sy);
    if (right > 0 && bottom > 0) view_->memoryDc->BitBlt(0, 0, right, bottom, *picture_, sx, sy);
    bars_->Paint(view_.get(), nullptr);
    // The area may reach beyond the view, so its size is cut at the view's edge; nothing is copied
    // when no part is left.
    const int32_t aw = std::min(area.right, w) - area.left, ah = std::min(area.bottom, h) - area.top;
    if (aw > 0 && ah > 0) dc->BitBlt(area.left, area.top, aw, ah, *view_->memoryDc, area.left, area.top);
}

void CBitmapDocumentWindow::ToCanvas(int32_t x, int32_t y, int32_t& cx, int32_t& cy) {
    // Adds the scroll position and divides by the zoom: x 30 at position 11 and zoom 2 gives 41 /
    // 2 = 20.5, so canvas pixel 20. The sum is made in 64 bits so that it cannot overflow.
    const double lx = std::floor((int64_t(x) + bars_->GetPosX()) / ZoomOf(canvas_, false));
    const double ly = std::floor((int64_t(y) + bars_->GetPosY()) / ZoomOf(canvas_, true));
    double gx = lx, gy = ly;
    canvas_->LocalToGlobal(gx, gy, lx, ly, false);
    // Adding 0.5 before the floor rounds to the nearest whole number, for negative values too:
    // -1.7 becomes -2.
    cx = SaturateToInt32(std::floor(gx + 0.5));
    cy = SaturateToInt32(std::floor(gy + 0.5));
}

bool CBitmapDocumentWindow::OnMouseButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) {
    // The size or zoom may have changed since the last paint, so the bars are laid out before they
    // test the position.
    LayOutBars();
    if (Scrolled(bars_->OnMouseButton(WindowHandle(), x, y, state, nested))) return true;
    int32_t cx = 0, cy = 0;
    ToCanvas(x, y, cx, cy);
    return canvas_->OnMouseButton(origin, cx, cy, state, nested);
}

// The right button ends a line, curve or stroke: on its release the tool becomes "move point" and the
// canvas hears of a move at once, so that it shows that tool. Otherwise the canvas takes the button
// first; what it leaves opens the window's right-click menu at the pointer on the release.
bool CBitmapDocumentWindow::OnRightButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) {
    static const char* const kDrawingTools[] = {"line", "curve", "bezier", "arc", "anti arc", "pencil", "brush"};
    for (const char* tool : kDrawingTools) {
        if (!IsCurrentTool(tool)) continue;
        // With a drawing tool current, nothing but the release is acted on here, and the canvas
        // does not hear of the button.
        if (state != 1) return false;
        SetCurrentTool("move point");
        CursorChoice& choice = TheCursorChoice();
        // The choice is reset before the move and applied after it, so that the cursor chosen
        // during the move for the new tool is the one shown.
        ResetMouseCursor(choice);
        OnMouseMove(&choice, x, y, 0, 0);
        ApplyMouseCursor(choice);
        return true;
    }
    int32_t cx = 0, cy = 0;
    ToCanvas(x, y, cx, cy);
    if (canvas_->OnRightButton(origin, cx, cy, state, nested)) return true;
    if (state == 1) {
        CloseAllPopups();
        OpenMenuAtPoint(this, WindowHandle(), "menu_right_click_window", x, y);
    }
    return true;
}

bool CBitmapDocumentWindow::OnDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) {
    int32_t cx = 0, cy = 0;
    ToCanvas(x, y, cx, cy);
    return canvas_->OnDoubleClick(origin, cx, cy, nested);
}

bool CBitmapDocumentWindow::OnMouseMove(void* origin, int32_t x, int32_t y, uint32_t moveState, int32_t nested) {
    // Over a canvas the pointer is the view tool, unless the canvas chooses another.
    SetMouseCursor(TheCursorChoice(), WindowCursor::kViewTool);
    // While a part of the bars is active they get every move, and the canvas gets none even when
    // the pointer is over it.
    if (bars_->ActivePart() != CScrollbar::kNone) return Scrolled(bars_->OnMouseMove(origin, x, y, moveState, nested));
    if (bars_->OnMouseMove(origin, x, y, moveState, nested)) {
        SetMouseCursor(TheCursorChoice(), WindowCursor::kArrow);
        return true;
    }
    int32_t cx = 0, cy = 0;
    ToCanvas(x, y, cx, cy);
    return canvas_->OnMouseMove(origin, cx, cy, moveState, nested);
}

bool CBitmapDocumentWindow::OnMouseWheel(int32_t delta) {
    LayOutBars();
    const int32_t before = bars_->GetPosY();
    bars_->OnMouseWheel(delta);
    // Repaints only if the wheel really moved the vertical position; at the end of the range
    // nothing is redrawn.
    Scrolled(bars_->GetPosY() != before);
    return true;
}

bool CBitmapDocumentWindow::OnKeyDown(uint32_t key, uint32_t data) { return canvas_->OnKeyDown(key, data); }
bool CBitmapDocumentWindow::OnKeyUp(uint32_t key, uint32_t data) { return canvas_->OnKeyUp(key, data); }
bool CBitmapDocumentWindow::OnChar(uint32_t code, bool extended) { return canvas_->OnChar(code, extended); }
void CBitmapDocumentWindow::OnTimer() {
    Scrolled(bars_->OnTimerTick());
    canvas_->OnTimer();
}

// Undo and redo act on the selection: the selected elements of the canvas each take their own step;
// when none did anything, a selected ancestor of the canvas does; else the canvas itself.
bool CBitmapDocumentWindow::StepSelection(bool redo) {
    const auto step = [redo](CObject* object) { return redo ? object->Redo() : object->Undo(); };
    bool done = false;
    if (IsSelectionParent(canvas_)) {
        // The selection is copied first, since a step may change it while the loop is running.
        std::vector<CObject*> selected;
        for (int32_t i = 0; i < SelectionCount(); ++i)
            if (CUnit* unit = SelectedAt(i); unit != nullptr && unit->IsObject()) selected.push_back(static_cast<CObject*>(unit));
        for (CObject* object : selected)
            if (object->IsVisible()) done = step(object) || done;
        if (done) return true;
    }
    // The nearest selected ancestor decides: its result is returned even when it had nothing to
    // do, and the canvas is then not tried.
    for (CObject* up = canvas_->GetParent(); up != nullptr; up = up->GetParent())
        if (IsSelected(up)) return step(up);
    return step(canvas_);
}

bool CBitmapDocumentWindow::Undo() { return StepSelection(false); }
bool CBitmapDocumentWindow::Redo() { return StepSelection(true); }
bool CBitmapDocumentWindow::CopySelection() { return canvas_->CopySelection(); }
bool CBitmapDocumentWindow::Paste() { return canvas_->Paste(); }
bool CBitmapDocumentWindow::DeleteSelection() { return canvas_->DeleteSelection(); }
bool CBitmapDocumentWindow::SaveFile() { return canvas_->SaveFile(); }
bool CBitmapDocumentWindow::SaveAs() { return canvas_->CObject::SaveAs(); }  // the canvas's own SaveAs exports
bool CBitmapDocumentWindow::Export() { return canvas_->Export(); }
bool CBitmapDocumentWindow::ExportAs() { return canvas_->ExportAs(); }

bool OpenBitmapDocumentWindow(CBitmap* canvas, const char* title) {
    if (canvas == nullptr || GetDocumentAreaHandle() == nullptr) return false;
    auto* unit = new CBitmapDocumentWindow(canvas);
    // This reference keeps the unit alive through registration; it is dropped again if no window
    // could be made, and stays in place on success.
    AddReference(unit);
    if (title != nullptr) unit->SetName(title, 0);
    const CWindowBox client = GetClientBox(GetDocumentAreaHandle());
    const CWindowBox at = BitmapWindowPlacement(CRect{0, 0, client.width, client.height}, canvas, CountDocumentWindows());
    if (RegisterChildWindow(unit, at.x, at.y, at.width, at.height, true) == nullptr) {
        ReleaseReference(unit);
        return false;
    }
    // Comes after registration because the unit has no window handle before it.
    AcceptDroppedFiles(unit->WindowHandle(), true);
    return true;
}

bool RaiseBitmapDocumentWindows(CObject* object) { return RaiseWindowsOf(object, false); }
