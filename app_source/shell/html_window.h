// A window that shows one page: the page draws into a canvas of the window's client size, the window
// shows that canvas, and the pointer, keys and timer ticks of the window go to the page. The panes of
// the main window, the popup menus and the page dialogs are such windows.
#pragma once

#include <cstdint>

#include "shell/window_unit.h"

class CHTML;

class CHTMLWindow : public CWindowUnit {
public:
    // kind: the page kind (its fonts); the page is made at once and held until the unit goes.
    explicit CHTMLWindow(int32_t kind);
    // Around a page that lives on elsewhere (a drop-down's list): the window shows it while it is
    // open, and leaves its kind, fonts and scroll bars as they are.
    explicit CHTMLWindow(CHTML* page);
    ~CHTMLWindow() override;
    CHTMLWindow(const CHTMLWindow&) = delete;
    CHTMLWindow& operator=(const CHTMLWindow&) = delete;

    CHTML* Page() const { return page_; }
    // Loads a page file (a "face:" name, or a path) into the page; false after a reported failure.
    bool LoadPageFile(const char* name);
    // Gives the page a canvas of the size and lays it out again (nothing when the size is the same).
    void SizePage(int32_t width, int32_t height);
    int32_t PreferredWidth();
    int32_t PreferredHeight(int32_t width);
    // The window was made or moved: the page draws into it from now on.
    void AttachWindow(CPlatformWindow* window);

    void Update(uint32_t flags) override;
    void OnPaint(CDeviceContext* dc, const CRect& area) override;
    bool OnMouseButton(void* window, int32_t x, int32_t y, int32_t phase, int32_t global) override;
    bool OnRightButton(void* window, int32_t x, int32_t y, int32_t phase, int32_t global) override;
    bool OnDoubleClick(void* window, int32_t x, int32_t y, int32_t global) override;
    bool OnMouseMove(void* cursorOut, int32_t x, int32_t y, uint32_t keys, int32_t global) override;
    bool OnMouseWheel(int32_t delta) override;
    bool OnKeyDown(uint32_t key, uint32_t data) override;
    bool OnKeyUp(uint32_t key, uint32_t data) override;
    bool OnChar(uint32_t character, bool extended) override;
    void OnTimer() override;
    // The page window's own handling of the window's messages (size, focus) before the unit's.
    bool DispatchWindowMessage(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;

private:
    CHTML* page_ = nullptr;
};
