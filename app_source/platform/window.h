// Top-level windows: each shows a 32-bit bitmap of its own size that the program paints itself. Areas
// are invalidated without erasing (what was painted stays until it is painted again); the invalid
// area is painted on the next event pump or at once by UpdateWindowNow, through the window's paint
// handler with a device context on the window's bitmap. Coordinates are pixels: window boxes on the
// screen, areas inside the window (left, top, right, bottom; right and bottom exclusive).
// User-interface thread only.
//
// Message windows. Besides these painted windows the layer keeps windows that take messages with the
// numbers of platform/window_messages.h through a window procedure: top-level ones (each an SDL
// window; popup menus and tooltips are SDL popup windows) and child windows, which are rectangles
// inside their top-level window, kept in z-order (the last child is in front) and clipped by their
// parents. A child with a caption or border gets a frame the layer draws itself (caption text,
// close, maximise and minimise boxes, sizing border), moved and sized with the pointer by the
// default window procedure. Input goes to the window under the pointer (or the one holding the
// capture), keys to the focus window. Timers, posted messages, cursors and dropped files are kept here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDeviceContext;
class CPlatformWindow;

struct CWindowBox {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Paints the area (left, top, right, bottom) of the window into dc, whose bitmap is the window's.
using WindowPaintHandler = void (*)(void* user, CDeviceContext* dc, int32_t left, int32_t top, int32_t right,
                                    int32_t bottom);

// Failures report nothing here: the functions answer false or null and WindowSystemError() says why.
const char* WindowSystemError();

// Starts the video part of SDL with the driver of SDL_VIDEODRIVER.
bool InitWindowSystem();
// Stops it, destroying every window still open.
void QuitWindowSystem();

// A shown window whose client area is the box; null when it cannot be made.
CPlatformWindow* CreatePlatformWindow(const char* title, const CWindowBox& box, WindowPaintHandler paint, void* user);
void DestroyPlatformWindow(CPlatformWindow* window);

// The client area on the screen.
bool GetWindowBox(CPlatformWindow* window, CWindowBox* box);
// Moves and sizes the client area; with repaint the whole window is invalidated.
void MoveWindowTo(CPlatformWindow* window, const CWindowBox& box, bool repaint);
void InvalidateWindowArea(CPlatformWindow* window, int32_t left, int32_t top, int32_t right, int32_t bottom);
void InvalidateWholeWindow(CPlatformWindow* window);
// The area waiting to be painted; false when there is none.
bool GetInvalidArea(CPlatformWindow* window, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// Paints the invalid area now and shows it.
void UpdateWindowNow(CPlatformWindow* window);
// Handles waiting window events (exposure invalidates) and paints every invalid area.
void PumpWindowEvents();
// The window system's own id of the window (an X11 window id under x11); 0 when unknown.
uint64_t NativeWindowId(CPlatformWindow* window);
// SDL's id of a top-level window (the windowID of its events); 0 for a child window.
uint32_t SdlWindowId(CPlatformWindow* window);
// The usable area of the display the window is on (the first display without a window).
bool DisplayUsableBox(CPlatformWindow* window, CWindowBox* box);

// ---- Message windows ----

struct CRect;

// A window procedure: the answer of the message (0 for most).
using WindowProcedure = intptr_t (*)(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// WM_PAINT is sent (never posted) while the layer composes a window: wparam is the CDeviceContext*
// whose origin is the window's client corner and whose clip is the area to paint, lparam the CRect*
// of that area in client coordinates. The default procedure paints nothing.

enum class PopupKind : uint8_t { kNone, kMenu, kToolTip };

struct CWindowCreate {
    const char* className = "";
    const char* title = "";
    uint32_t style = 0;          // WS_... (WS_CHILD with a parent)
    uint32_t classStyle = 0;     // CS_DBLCLKS
    PopupKind popup = PopupKind::kNone;
    // Outer box: on the screen for top-level windows, in the parent's client area for child windows.
    CWindowBox box{0, 0, 0, 0};
    CPlatformWindow* parent = nullptr;
    WindowProcedure procedure = nullptr;
    void* createParam = nullptr;  // wparam of WM_CREATE
};

struct CWindowMessage {
    CPlatformWindow* window = nullptr;
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
};

// Creates the window, sends it WM_CREATE (a procedure answering -1 fails the creation: the window is
// destroyed again and null returned) and shows it when WS_VISIBLE is set.
CPlatformWindow* CreateMessageWindow(const CWindowCreate& create);
// Sends WM_DESTROY to the window's children (front first) and then to the window, and frees them.
// A window already being destroyed is left alone.
void DestroyMessageWindow(CPlatformWindow* window);
// Whether the pointer names a live window of the layer.
bool IsLiveWindow(const CPlatformWindow* window);

intptr_t DefaultWindowProcedure(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Calls the window's procedure now; 0 for a dead window.
intptr_t SendWindowMessage(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Queues the message; false for a dead window.
bool PostWindowMessage(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Takes the next message: posted ones first, then the window system's input, then due timers. When
// none is waiting, paints the invalid windows and answers false.
bool PeekWindowMessage(CWindowMessage* message);
// Waits up to the milliseconds (or the next timer) for input; true when something may be waiting.
bool WaitWindowMessage(int32_t milliseconds);
// Hands the message to its window's procedure.
intptr_t DispatchWindowMessageRecord(const CWindowMessage& message);
// Turns a key-down into the WM_CHAR the key types where the window system gives no text for it
// (Enter, Backspace, Tab, Escape, Ctrl+letter), posted to the same window.
void TranslateWindowMessage(const CWindowMessage& message);

// The window unit a framework window carries (its extra bytes).
void* GetWindowUnit(const CPlatformWindow* window);
void SetWindowUnit(CPlatformWindow* window, void* unit);
const char* GetWindowClassName(const CPlatformWindow* window);
const char* GetWindowTitle(const CPlatformWindow* window);
void SetWindowTitle(CPlatformWindow* window, const char* title);
uint32_t GetWindowStyle(const CPlatformWindow* window);
CPlatformWindow* GetParentWindow(const CPlatformWindow* window);
CPlatformWindow* GetTopLevelWindow(CPlatformWindow* window);
// Children from back to front.
std::vector<CPlatformWindow*> GetChildWindows(const CPlatformWindow* window);

// The outer box in the parent's client area (top-level: on the screen).
CWindowBox GetWindowOuterBox(const CPlatformWindow* window);
// The client area's size.
CWindowBox GetClientBox(const CPlatformWindow* window);
// Moves and sizes the outer box; sends WM_WINDOWPOSCHANGED (lparam: the CWindowBox*) and, when the
// client size changed, WM_SIZE (lparam: width low, height high).
void SetWindowOuterBox(CPlatformWindow* window, const CWindowBox& box);
// Converts a point of the window's client area to the screen and back.
void ClientToScreen(const CPlatformWindow* window, int32_t* x, int32_t* y);
void ScreenToClient(const CPlatformWindow* window, int32_t* x, int32_t* y);

void ShowMessageWindow(CPlatformWindow* window, bool show);
bool IsWindowShown(const CPlatformWindow* window);
// Minimised, normal or maximised (a maximised child fills its parent's client area).
enum class WindowShowState : uint8_t { kNormal, kMinimized, kMaximized };
void SetWindowShowState(CPlatformWindow* window, WindowShowState state);
WindowShowState GetWindowShowState(const CPlatformWindow* window);
// Puts the window in front of its siblings (a top-level window is raised on the screen).
void BringWindowToTop(CPlatformWindow* window);
// Draws the caption active or inactive.
void SetCaptionActive(CPlatformWindow* window, bool active);
bool IsCaptionActive(const CPlatformWindow* window);

// Invalidates part of the client area (client coordinates).
void InvalidateClientArea(CPlatformWindow* window, const CRect* area);
// Composes and shows every invalid area now.
void PaintInvalidWindows();
// The top-level window's composed pixels (0x00RRGGBB rows), for tests and screenshots.
const CDeviceContext* GetComposedBitmap(CPlatformWindow* topLevel);

// The deepest shown window at a point of the top-level window's area, and whether the point is in
// its client area (else the hit-test code of its frame).
CPlatformWindow* WindowAtPoint(CPlatformWindow* topLevel, int32_t x, int32_t y, uint32_t* hitTest);

// The pointer's last known place on the screen (from the last pointer event the layer took, else
// from the window system); false when neither knows.
bool PointerScreenPosition(int32_t* x, int32_t* y);

// Keyboard focus: WM_KILLFOCUS to the old window, WM_SETFOCUS to the new one.
void SetWindowFocus(CPlatformWindow* window);
CPlatformWindow* GetWindowFocus();
// Gives the window system's keyboard to the window's top-level window (a shown window that is not a
// menu or tooltip), as a window manager does when a window comes to the front. Without one, the
// keyboard of a closed window goes nowhere until the next click.
void TakeWindowSystemKeyboard(CPlatformWindow* window);
// Pointer capture: all pointer messages go to the window until released.
void SetWindowCapture(CPlatformWindow* window);
void ReleaseWindowCapture();
CPlatformWindow* GetWindowCapture();

// Timers post WM_TIMER (wparam: the id) every period, measured on the high-resolution clock.
void SetWindowTimer(CPlatformWindow* window, uintptr_t id, uint32_t milliseconds);
void KillWindowTimer(CPlatformWindow* window, uintptr_t id);

// Cursors: the arrow and the other system shapes, and the program's own (by resource number).
enum class PointerShape : uint8_t { kArrow, kText, kWait, kCross, kHand, kSizeWE, kSizeNS, kSizeNWSE, kSizeNESW, kSizeAll, kNo };
void SetPointerShape(PointerShape shape);
PointerShape GetPointerShape();
void ShowPointer(bool show);

// Dropped files: WM_DROPFILES goes to the window under the last pointer position that accepts
// them, with wparam naming the drop. Paths are kept whole.
void AcceptDroppedFiles(CPlatformWindow* window, bool accept);
int32_t DroppedFileCount(uintptr_t drop);
const char* DroppedFileAt(uintptr_t drop, int32_t index);
void FinishDrop(uintptr_t drop);
// Starts a drop of the paths at a point of the top-level window, as the window system does (tests).
void SimulateFileDrop(CPlatformWindow* topLevel, int32_t x, int32_t y, const std::vector<std::string>& paths);

// The virtual key of an SDL key code (0 when it has none).
uint32_t VirtualKeyOfSdlKey(int32_t sdlKey);
// The layer's own metrics of child-window frames (scaled for the display).
int32_t CaptionHeight();
int32_t FrameThickness(uint32_t style);
