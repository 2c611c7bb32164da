/*
 * Joins a window unit to a page: the input methods hand their arguments to the page and return its
 * answer, while painting copies from the page's own bitmap. WM_SIZE drives SizePage, which
 * replaces the bitmap and sets a laid-out page back, and the page's Update follows at once.
 * OnPaint makes up for an update that has not happened yet. Both constructors take a reference and
 * attach the unit to the page, and the destructor undoes both.
 */
#include "shell/html_window.h"

#include <algorithm>

#include "page/html.h"
#include "page/page_draw.h"
#include "platform/device_context.h"
#include "platform/window_messages.h"
#include "raster/bitmap_data.h"
#include "shell/window_registry.h"

namespace {

// The cursor a page asks for on a pointer move, as the program's cursor choice.
WindowCursor CursorOfPage(int32_t pageCursor) {
    switch (pageCursor) {
        case kPageCursorText: return WindowCursor::kText;
        case kPageCursorDrop: return WindowCursor::kDropTarget;
        case kPageCursorNone: return WindowCursor::kArrow;
        default: return WindowCursor::kActiveItem;
    }
}

}  // namespace

CHTMLWindow::CHTMLWindow(int32_t kind) : CWindowUnit(0) {
    AddType(kTypeHtmlWindow);
    page_ = new CHTML(1);
    AddReference(page_);
    page_->fontKind = kind;
    page_->AttachObject(this, nullptr);
}

CHTMLWindow::CHTMLWindow(CHTML* page) : CWindowUnit(0) {
    AddType(kTypeHtmlWindow);
    page_ = page;
    // Holds the page while this unit lives, whoever else uses it; the destructor's release pairs
    // with it.
    AddReference(page_);
    page_->AttachObject(this, nullptr);
}

CHTMLWindow::~CHTMLWindow() {
    // Both links are cut before the reference is given back, because a page held elsewhere lives
    // on and must not keep pointers to this unit or its window.
    page_->AttachObject(nullptr, nullptr);
    page_->SetOwnWindow(nullptr);
    ReleaseReference(page_);
    // An update asked for while the unit was going (by its page, its shown object) goes with it.
    CancelWindowUpdate(this);
}

bool CHTMLWindow::LoadPageFile(const char* name) { return page_->LoadPage(name, false); }

void CHTMLWindow::SizePage(int32_t width, int32_t height) {
    // A window shrunk to nothing still gets a bitmap of 1 by 1.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    CBitmapData* data = page_->GetBitmapData();
    if (data == nullptr) return;
    // An unchanged size keeps the pixels and the layout, so repeated size messages cost no new
    // bitmap.
    if (data->HasPixels() && data->width == width && data->height == height) return;
    data->Free();
    if (!data->SetSize(width, height, kPixelBgr) || !data->CreateDibSection()) return;
    data->SetColorRgb(page_->background);
    data->FillRect(CRect{0, 0, width, height});
    page_->layoutCanvasWidth = width;
    page_->layoutCanvasHeight = height;
    // Lowers the state but never raises it: 3 becomes 1, while 0 stays 0. Any value below 3 makes
    // OnPaint update the page before copying.
    if (page_->parseState > 1) page_->parseState = 1;
}

int32_t CHTMLWindow::PreferredWidth() { return page_->GetPreferredWidth(0); }

int32_t CHTMLWindow::PreferredHeight(int32_t width) { return page_->GetPreferredHeight(width); }

void CHTMLWindow::AttachWindow(CPlatformWindow* window) { page_->SetOwnWindow(window); }

void CHTMLWindow::Update(uint32_t flags) {
    // A pane whose window is not made yet draws at its first paint.
    if (WindowHandle() == nullptr) return;
    page_->Update(flags);
}

void CHTMLWindow::OnPaint(CDeviceContext* dc, const CRect& area) {
    CBitmapData* data = page_->GetBitmapData();
    if (data == nullptr || data->memoryDc == nullptr) return;
    if (page_->parseState < 3) {
        page_->Update(kPageDrawNoInvalidate);
        // Looked up again because the update ran page code since the first check.
        if (data->memoryDc == nullptr) return;
    }
    // Cuts the copy to the bitmap, which may be smaller than the area: with left 90, right 120 and
    // a bitmap 100 wide, 10 columns are copied; from left 100 on, none.
    const int32_t w = std::min(area.right, data->width) - area.left;
    const int32_t h = std::min(area.bottom, data->height) - area.top;
    if (w > 0 && h > 0) dc->BitBlt(area.left, area.top, w, h, *data->memoryDc, area.left, area.top);
}

bool CHTMLWindow::OnMouseButton(void* window, int32_t x, int32_t y, int32_t phase, int32_t global) {
    return page_->OnMouseButton(window, x, y, phase, global);
}

bool CHTMLWindow::OnRightButton(void* window, int32_t x, int32_t y, int32_t phase, int32_t global) {
    return page_->OnRightButton(window, x, y, phase, global);
}

bool CHTMLWindow::OnDoubleClick(void* window, int32_t x, int32_t y, int32_t global) {
    return page_->OnDoubleClick(window, x, y, global);
}

bool CHTMLWindow::OnMouseMove(void* cursorOut, int32_t x, int32_t y, uint32_t keys, int32_t global) {
    // Preset so that a page that sets no cursor gets the arrow.
    int32_t pageCursor = kPageCursorNone;
    bool handled = page_->OnMouseMove(&pageCursor, x, y, keys, global);
    if (cursorOut != nullptr) SetMouseCursor(*static_cast<CursorChoice*>(cursorOut), CursorOfPage(pageCursor));
    return handled;
}

bool CHTMLWindow::OnMouseWheel(int32_t delta) { return page_->OnMouseWheel(delta); }

bool CHTMLWindow::OnKeyDown(uint32_t key, uint32_t data) { return page_->OnKeyDown(key, data); }

bool CHTMLWindow::OnKeyUp(uint32_t key, uint32_t data) { return page_->OnKeyUp(key, data); }

bool CHTMLWindow::OnChar(uint32_t character, bool extended) { return page_->OnChar(character, extended); }

void CHTMLWindow::OnTimer() { page_->OnTimer(); }

bool CHTMLWindow::DispatchWindowMessage(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    switch (message) {
        case WM_SIZE: {
            // The width is in the low 16 bits and the height in the next 16: 0x00C80140 gives 320
            // by 200.
            const int32_t w = int32_t(lparam & 0xFFFF), h = int32_t((lparam >> 16) & 0xFFFF);
            SizePage(w, h);
            // Runs even when SizePage returned early for an unchanged size.
            page_->Update(2);
            return true;
        }
        case WM_SETFOCUS: page_->OnFocus(); return true;
        case WM_KILLFOCUS: page_->OnBlur(false); return true;
        default: return CWindowUnit::DispatchWindowMessage(window, message, wparam, lparam);
    }
}
