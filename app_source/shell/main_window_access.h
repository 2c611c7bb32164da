// The one application object (the main window), its panes and the document windows inside its
// document area, as the rest of the shell reaches them. Everything answers null or does nothing while
// there is no main window (before it is made, after it is gone, and in the stand-alone player).
#pragma once

#include <cstdint>

#include "platform/window.h"

class CWindowUnit;

// The panes of the main frame.
enum class MainPane : uint8_t { kMenu, kTools, kPanel, kIndex, kStatus, kDocumentArea, kCount };

// The main window makes itself known (null: it is gone).
void SetMainWindow(CWindowUnit* mainWindow);
void SetMainPane(MainPane pane, CPlatformWindow* window);
// The stand-alone player's window, the top window while there is no main window.
void SetPlayerWindowHandle(CPlatformWindow* window);

CWindowUnit* GetMainWindow();
CPlatformWindow* GetMainWindowHandle();
CPlatformWindow* GetTopWindowHandle();
CPlatformWindow* GetDocumentAreaHandle();
CPlatformWindow* GetToolsPaneHandle();
CPlatformWindow* GetIndexPaneHandle();
CPlatformWindow* GetPanelPaneHandle();
CPlatformWindow* GetStatusPaneHandle();
CPlatformWindow* GetMenuPaneHandle();
// Destroys the main window's window and lets the application object go; clears it.
void DestroyMainWindow();

// The document windows are the children of the document area, visited in the order the area holds
// them (first child first). The message's first parameter goes as its low 16 bits only.
void SendToDocumentWindows(uint32_t message, uintptr_t wparam, intptr_t lparam);
// Asks each document window in turn; false at the first that refuses (the rest are not asked).
bool QueryCloseDocumentWindows();
bool DestroyDocumentWindows();
// Paints every document window again, frame and contents.
void RedrawDocumentFrames();
