#include "shell/bitmap_document_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "object/selection.h"

#include "platform/device_context.h"
#include "raster/image/bitmap.h"
#include "shell/document_placement.h"
#include "shell/main_window_access.h"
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
    return z > 0 ? z : 1.0;
}

}  // namespace

CBitmapDocumentWindow::CBitmapDocumentWindow(CBitmap* canvas) : canvas_(canvas), sequence_(CountDocumentWindows()) {
    AddType(kTypeBitmapWindow);
    AddClassName("BitmapWindow");
    SetName(canvas->GetName(), 0);
    AddReference(canvas_);
    SetShownObject(canvas_);
}

CBitmapDocumentWindow::~CBitmapDocumentWindow() { ReleaseReference(canvas_); }

bool CBitmapDocumentWindow::QueryClose() { return canvas_->QuerySave(); }

void CBitmapDocumentWindow::Place(int32_t) {
    CPlatformWindow* area = GetDocumentAreaHandle();
    if (area == nullptr || WindowHandle() == nullptr) return;
    const CWindowBox client = GetClientBox(area);
    SetWindowOuterBox(WindowHandle(), BitmapWindowPlacement(CRect{0, 0, client.width, client.height}, canvas_, sequence_));
}

void CBitmapDocumentWindow::Update(uint32_t) {
    stale_ = true;
    if (WindowHandle() != nullptr) InvalidateWholeWindow(WindowHandle());
}

bool CBitmapDocumentWindow::Compose() {
    if (!stale_ && picture_ != nullptr) return true;
    CBitmapData* data = canvas_->GetBitmapData();
    if (data == nullptr || !data->HasPixels()) return false;
    const int32_t w = data->width, h = data->height;
    CDeviceContext plain;
    if (w <= 0 || h <= 0 || !plain.CreateBitmap(w, h, 32)) return false;
    canvas_->PaintCanvas(&plain, nullptr);
    const double zx = ZoomOf(canvas_, false), zy = ZoomOf(canvas_, true);
    const int32_t zw = std::max(1, int32_t(w * zx)), zh = std::max(1, int32_t(h * zy));
    auto picture = std::make_unique<CDeviceContext>();
    if (!picture->CreateBitmap(zw, zh, 32)) return false;
    // Each screen pixel takes the canvas pixel under it.
    for (int32_t y = 0; y < zh; ++y) {
        const int32_t sy = std::min(h - 1, int32_t(y / zy));
        const uint32_t* from = reinterpret_cast<const uint32_t*>(plain.Bits() + int64_t(sy) * plain.Stride());
        uint32_t* to = reinterpret_cast<uint32_t*>(picture->Bits() + int64_t(y) * picture->Stride());
        for (int32_t x = 0; x < zw; ++x) to[x] = from[std::min(w - 1, int32_t(x / zx))];
    }
    picture_ = std::move(picture);
    stale_ = false;
    return true;
}

void CBitmapDocumentWindow::OnPaint(CDeviceContext* dc, const CRect& area) {
    dc->FillRect(area, kAreaColor);
    if (!Compose()) return;
    // The view shows the picture from scrollY_ down.
    const int32_t right = std::min(area.right, picture_->Width());
    const int32_t bottom = std::min(area.bottom, picture_->Height() - scrollY_);
    if (right > area.left && bottom > area.top)
        dc->BitBlt(area.left, area.top, right - area.left, bottom - area.top, *picture_, area.left, area.top + scrollY_);
}

void CBitmapDocumentWindow::ToCanvas(int32_t x, int32_t y, int32_t& cx, int32_t& cy) {
    const double lx = std::floor(x / ZoomOf(canvas_, false)), ly = std::floor((int64_t(y) + scrollY_) / ZoomOf(canvas_, true));
    double gx = lx, gy = ly;
    canvas_->LocalToGlobal(gx, gy, lx, ly, false);
    cx = SaturateToInt32(std::floor(gx + 0.5));
    cy = SaturateToInt32(std::floor(gy + 0.5));
}

bool CBitmapDocumentWindow::OnMouseButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) {
    int32_t cx = 0, cy = 0;
    ToCanvas(x, y, cx, cy);
    return canvas_->OnMouseButton(origin, cx, cy, state, nested);
}

bool CBitmapDocumentWindow::OnRightButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) {
    int32_t cx = 0, cy = 0;
    ToCanvas(x, y, cx, cy);
    return canvas_->OnRightButton(origin, cx, cy, state, nested);
}

bool CBitmapDocumentWindow::OnDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) {
    int32_t cx = 0, cy = 0;
    ToCanvas(x, y, cx, cy);
    return canvas_->OnDoubleClick(origin, cx, cy, nested);
}

bool CBitmapDocumentWindow::OnMouseMove(void* origin, int32_t x, int32_t y, uint32_t moveState, int32_t nested) {
    // Over a canvas the pointer is the view tool, unless the canvas chooses another.
    SetMouseCursor(TheCursorChoice(), WindowCursor::kViewTool);
    int32_t cx = 0, cy = 0;
    ToCanvas(x, y, cx, cy);
    return canvas_->OnMouseMove(origin, cx, cy, moveState, nested);
}

bool CBitmapDocumentWindow::OnMouseWheel(int32_t delta) {
    if (WindowHandle() == nullptr || !Compose()) return true;
    const int32_t room = std::max(0, picture_->Height() - GetClientBox(WindowHandle()).height);
    const int32_t to = int32_t(std::clamp<int64_t>(int64_t(scrollY_) - delta / 2, 0, room));
    if (to != scrollY_) {
        scrollY_ = to;
        InvalidateWholeWindow(WindowHandle());
    }
    return true;
}

bool CBitmapDocumentWindow::OnKeyDown(uint32_t key, uint32_t data) { return canvas_->OnKeyDown(key, data); }
bool CBitmapDocumentWindow::OnKeyUp(uint32_t key, uint32_t data) { return canvas_->OnKeyUp(key, data); }
bool CBitmapDocumentWindow::OnChar(uint32_t code, bool extended) { return canvas_->OnChar(code, extended); }
void CBitmapDocumentWindow::OnTimer() { canvas_->OnTimer(); }

// Undo and redo act on the selection: the selected elements of the canvas each take their own step;
// when none did anything, a selected ancestor of the canvas does; else the canvas itself.
bool CBitmapDocumentWindow::StepSelection(bool redo) {
    const auto step = [redo](CObject* object) { return redo ? object->Redo() : object->Undo(); };
    bool done = false;
    if (IsSelectionParent(canvas_)) {
        std::vector<CObject*> selected;
        for (int32_t i = 0; i < SelectionCount(); ++i)
            if (CUnit* unit = SelectedAt(i); unit != nullptr && unit->IsObject()) selected.push_back(static_cast<CObject*>(unit));
        for (CObject* object : selected)
            if (object->IsVisible()) done = step(object) || done;
        if (done) return true;
    }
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
    AddReference(unit);
    if (title != nullptr) unit->SetName(title, 0);
    const CWindowBox client = GetClientBox(GetDocumentAreaHandle());
    const CWindowBox at = BitmapWindowPlacement(CRect{0, 0, client.width, client.height}, canvas, CountDocumentWindows());
    if (RegisterChildWindow(unit, at.x, at.y, at.width, at.height, true) == nullptr) {
        ReleaseReference(unit);
        return false;
    }
    AcceptDroppedFiles(unit->WindowHandle(), true);
    return true;
}

bool RaiseBitmapDocumentWindows(CObject* object) { return RaiseWindowsOf(object, false); }
