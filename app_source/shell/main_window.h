// The main window: the application object ("Interface") and the editor's top-level window, tiled by
// seven page panes (menu bar, tool bar, corner box, left panel, right index, status bar and the
// document area that holds the document and tool windows). Its close request follows a fixed order
// that stores the workspace and clears the crash mark; start-up reopens the user's work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/html_window.h"

constexpr int32_t kTypeMainWindow = 900;
constexpr int32_t kTypePaneWindow = 901;

// A pane of the main window: a page window without frame whose size follows its page.
class CStaticWindow : public CHTMLWindow {
public:
    CStaticWindow(const char* name, const char* pageFile, int32_t kind);
    const char* PageFile() const { return pageFile_.c_str(); }
    // Loads the page, sizes it and makes the "OrvoStaticWindow" child at the box; false when it fails.
    bool CreatePane(CPlatformWindow* parent, const CWindowBox& box, uint32_t extraStyle);
    // Moves the window without repainting, then updates the page with the flags.
    void MovePane(const CWindowBox& box, uint32_t pageFlags);

    // Without a text box that has the caret, the edit keys are the window's shortcuts, and the edit
    // commands act on the front document as the Edit menu's do (Ctrl+C on an element of the panel).
    bool OnKeyDown(uint32_t key, uint32_t data) override;
    bool Undo() override;
    bool Redo() override;
    bool CopySelection() override;
    bool Paste() override;
    bool DeleteSelection() override;

private:
    std::string pageFile_;
};

intptr_t PaneWindowProc(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

class CMainWindow : public CWindowUnit {
public:
    // The panes, in the order of the pane list.
    enum Pane : uint8_t { kMenu, kStatus, kPanel, kIndex, kTools, kCorner, kMdi, kPaneCount };

    CMainWindow();
    ~CMainWindow() override;
    CMainWindow(const CMainWindow&) = delete;
    CMainWindow& operator=(const CMainWindow&) = delete;

    // Creates the window and its panes; show: maximised when the saved state says so, else shown.
    bool Create() override;
    void LayoutPanes(int32_t width, int32_t height);
    // The close request in its fixed order; true when the program is closing.
    bool Close();
    void Update(uint32_t flags) override;
    CStaticWindow* PaneOf(Pane pane) const { return panes_[pane]; }

    int32_t menuHeight = 0;
    int32_t statusHeight = 0;
    int32_t panelWidth = 0;
    int32_t indexWidth = 0;
    int32_t toolsHeight = 0;

private:
    CStaticWindow* panes_[kPaneCount] = {};
};

// Makes the main window (the registry's rectangle, the panes) and makes it known; false when the
// window cannot be made.
bool CreateMainWindow();
// Frees the main window's object and panes once its window is gone (end of the run).
void FreeMainWindow();
CMainWindow* TheMainWindow();
intptr_t MainWindowProc(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The start-up reopening of the user's work: the command-line document, else the automatic backup of
// a run that did not close (only a backup written during that run), else the stored workspace; then
// marks this run as running with its start time. startTime: seconds since 1970 (non-zero).
void ReopenWorkspace(const std::string& commandLine, int64_t startTime);
// The workspace array as stored at close: the collected files from the last to the first.
void StoreWorkspace(const std::vector<std::string>& activationOrder);
