/*
 * Keeps a tree of windows on top of SDL: a top-level window has an SDL window and a bitmap, while
 * child windows are plain records drawn into the bitmap of their top-level window, frames and
 * captions included. Changes only mark areas invalid; ComposeTop later gathers those areas, paints
 * the tree back to front and sends the result to the screen. Window procedures and paint handlers
 * run in the middle of this and may destroy windows, so pointers are checked against the list of
 * live windows after such calls. DestroyTree is the one way out for a finished window.
 */
#include "platform/window.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/display.h"
#include "platform/fonts.h"
#include "platform/window_internal.h"
#include "platform/window_messages.h"

using namespace window_detail;

namespace {

// Text of the latest failure, handed out by WindowSystemError. A later success does not clear it,
// so it means something only right after a call has failed.
char g_lastError[256];

// The look of the frames the layer draws (colours 0x00BBGGRR).
constexpr uint32_t kFrameFace = 0xC8D0D4;
constexpr uint32_t kFrameLight = 0xFFFFFF;
constexpr uint32_t kFrameShadow = 0x808080;
constexpr uint32_t kFrameDark = 0x404040;
// Read as blue, green, red: 0x96, 0x50, 0x28 is red 40, green 80, blue 150, a dark blue.
constexpr uint32_t kCaptionActive = 0x965028;
constexpr uint32_t kCaptionInactive = 0x8C8C8C;
constexpr uint32_t kCaptionText = 0xFFFFFF;
constexpr uint32_t kGlyph = 0x000000;
// Unscaled; SetWindowShowState passes it through ScaledMetric.
constexpr int32_t kMinimizedWidth = 160;

// The fields of Xlib's error record the handler reads, in its layout.
struct XErrorRecord {
    // Xlib passes a pointer to its own record, so the order and types of these fields must not
    // change.
    int type;
    void* display;
    unsigned long resourceId;
    unsigned long serial;
    unsigned char errorCode;
    unsigned char requestCode;
    unsigned char minorCode;
};
using XErrorHandler = int (*)(void*, XErrorRecord*);
XErrorHandler g_nextXErrorHandler = nullptr;     // the handler that was there before ours
XErrorHandler g_defaultXErrorHandler = nullptr;  // Xlib's own
bool g_inXErrorHandler = false;
constexpr unsigned char kXBadWindow = 3;
constexpr unsigned char kXSendEventRequest = 25;

// SDL wakes its blocking wait by sending an event to one of our windows over a second connection.
// When that window is destroyed right after, the server can take the destroy first and answer the
// send with BadWindow, which Xlib's default handler turns into an exit: such a send is dropped here,
// every other error goes on to the handler that was there before. A handler put in after ours can
// hand the error back to us; then Xlib's own handler takes it.
int OnXError(void* display, XErrorRecord* error) {
    // Both codes must match: a BadWindow caused by any other request still goes on to the next
    // handler.
    if (error->errorCode == kXBadWindow && error->requestCode == kXSendEventRequest)
        return 0;
    XErrorHandler next = g_inXErrorHandler ? g_defaultXErrorHandler : g_nextXErrorHandler;
    if (next == nullptr)
        return 0;
    // Set while the next handler runs, so that a handler which calls OnXError back reaches Xlib's
    // own handler instead of going round in a circle.
    g_inXErrorHandler = true;
    int result = next(display, error);
    g_inXErrorHandler = false;
    return result;
}

// Puts OnXError in front of the X error handler. Before SDL starts on X, Xlib is loaded here (and
// kept) so that OnXError is already in when SDL saves the handler it restores when it closes its
// displays: the last BadWindow of a wake-up send is read there, and Xlib's own handler would end
// the program at quit. After SDL started, only a loaded Xlib is used.
void HandleXErrors(bool beforeSdl) {
    // This handle is never closed: it keeps Xlib loaded, and with it the handler addresses stored
    // above.
    static void* kept = nullptr;
    if (beforeSdl) {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        // Without a display, or with another SDL driver chosen, X will not be used and Xlib need
        // not be loaded.
        if (std::getenv("DISPLAY") == nullptr || (driver != nullptr && std::strcmp(driver, "x11") != 0))
            return;
        if (kept == nullptr)
            kept = dlopen("libX11.so.6", RTLD_NOW);
    }
    // RTLD_NOLOAD gives a handle only when the library is already in the process. The handle
    // counts as one more reference, which the dlclose at the end gives back.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (x11 == nullptr)
        return;
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"));
    if (set != nullptr) {
        // Setting none puts Xlib's own handler in, which the second call hands back.
        XErrorHandler previous = set(nullptr);
        // On the second call OnXError is usually the handler already in place. It must not be
        // stored as its own successor, or it would forward errors to itself, so the successor
        // found earlier is kept.
        g_defaultXErrorHandler = set(&OnXError);
        if (previous != &OnXError)
            g_nextXErrorHandler = previous;
    }
    dlclose(x11);
}

// Returns false in every case, so that a caller can report and leave in one statement. When SDL
// itself could not be loaded there is no SDL error to ask for, and the loader's message is used.
bool Fail(const char* what) {
    const SdlLibrary* sdl = Sdl();
    std::snprintf(g_lastError, sizeof g_lastError, "%s: %s", what, sdl != nullptr ? sdl->GetError() : SdlLoadFailure());
    return false;
}

// Gives the window pixels of its own, which is why onSurface is cleared here. Sizes below 1 are
// raised to 1, so a window of no width still has a bitmap to draw into. What was painted before is
// not carried over; callers mark the window invalid when it has to be painted again.
bool MakeBitmap(CPlatformWindow* w, int32_t width, int32_t height) {
    w->onSurface = false;
    return w->bitmap.CreateBitmap(width < 1 ? 1 : width, height < 1 ? 1 : height, 32);
}

// A shown top-level window paints straight into the surface the window system shows, when that has
// the bitmap's pixel form and the window's size: no second copy of the window's pixels is kept or
// converted. The surface is asked for before each composition; one the window system made afresh
// (after a resize) is not yet marked as ours, and the whole window is painted into it again.
// Otherwise the window keeps a bitmap of its own, copied to the screen.
void UseWindowSurface(CPlatformWindow* top) {
    // This can return a different surface from one call to the next, so neither the surface nor
    // its pixels may be remembered across compositions.
    SDL_Surface* screen = Lib().GetWindowSurface(top->sdl);
    if (screen == nullptr) {
        if (top->onSurface) MakeBitmap(top, top->box.width, top->box.height);
        return;
    }
    const bool same = screen->w == top->bitmap.Width() && screen->h == top->bitmap.Height();
    // The userdata mark tells a surface already attached from a new one of the same size, which
    // would hold none of the window's pixels.
    if (top->onSurface && screen->userdata == top && same) return;
    // Both accepted formats keep a pixel in 32 bits with the colours in the same places. A surface
    // that needs locking is refused, because the bitmap writes to its memory at any time during
    // painting.
    const uint32_t format = screen->format->format;
    const bool fits = (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_XRGB8888) &&
                      !SDL_MUSTLOCK(screen) && screen->w == top->box.width && screen->h == top->box.height;
    // The pitch goes along because a row of the surface may be longer than its visible pixels.
    if (fits && top->bitmap.Attach(static_cast<uint8_t*>(screen->pixels), screen->w, screen->h, 32, screen->pitch)) {
        top->onSurface = true;
        screen->userdata = top;
        InvalidateAll(top);
    } else if (top->onSurface) {
        // The surface no longer fits, so the window goes back to its own bitmap. That one starts
        // without the old picture, hence the full repaint. A window that already had its own
        // bitmap keeps it and its contents.
        MakeBitmap(top, top->box.width, top->box.height);
        InvalidateAll(top);
    }
}

// Only child windows get a frame here; the window system draws the one around a top-level window.
bool HasFrame(const CPlatformWindow* w) { return w->parent != nullptr && (w->style & (WS_BORDER | WS_THICKFRAME)) != 0; }
// The whole WS_CAPTION mask must be set: a style with only part of its bits has no caption.
bool HasCaption(const CPlatformWindow* w) { return w->parent != nullptr && (w->style & WS_CAPTION) == WS_CAPTION; }

// Copies the area of the window's bitmap to the screen.
void Present(CPlatformWindow* w, const SDL_Rect& area) {
    // The pixels already lie in the surface, so nothing is copied; SDL is only told which part
    // changed.
    if (w->onSurface) {
        SDL_Rect r = area;
        SDL_Rect whole{0, 0, w->bitmap.Width(), w->bitmap.Height()};
        if (Lib().IntersectRect(&r, &whole, &r)) Lib().UpdateWindowSurfaceRects(w->sdl, &r, 1);
        return;
    }
    SDL_Surface* screen = Lib().GetWindowSurface(w->sdl);
    if (screen == nullptr)
        return;
    SDL_Rect r = area;
    // The copy is limited to what both sides have. While a resize is under way the surface and the
    // bitmap can differ in size, and the larger of the two must not be read or written past the
    // end of the other.
    SDL_Rect whole{0, 0, std::min(screen->w, w->bitmap.Width()), std::min(screen->h, w->bitmap.Height())};
    if (!Lib().IntersectRect(&r, &whole, &r))
        return;
    if (SDL_MUSTLOCK(screen))
        Lib().LockSurface(screen);
    // The bitmap has 4 bytes per pixel, the surface as many as its format says. With a stride of
    // 400, the pixel at x 10, y 2 starts at byte 2 * 400 + 10 * 4 = 840 of the bitmap.
    const uint8_t* from = w->bitmap.Bits() + static_cast<size_t>(r.y) * w->bitmap.Stride() + static_cast<size_t>(r.x) * 4;
    uint8_t* to = static_cast<uint8_t*>(screen->pixels) + static_cast<size_t>(r.y) * screen->pitch +
                  static_cast<size_t>(r.x) * screen->format->BytesPerPixel;
    Lib().ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, w->bitmap.Stride(), screen->format->format, to,
                        screen->pitch);
    if (SDL_MUSTLOCK(screen))
        Lib().UnlockSurface(screen);
    Lib().UpdateWindowSurfaceRects(w->sdl, &r, 1);
}

// Made on first use and kept for the rest of the run, so callers must not delete it. After a
// failed creation the pointer is still null and the next call tries again.
CFont* CaptionFont() {
    static CFont* font = nullptr;
    if (font == nullptr) {
        CLogFont lf{};
        lf.height = -ScaledMetric(12);
        lf.weight = kWeightBold;
        std::strcpy(lf.faceName, "Arial");
        font = CreateFontIndirect(lf);
    }
    return font;
}

// The caption boxes from the right: close, maximise, minimise (those the style asks for).
int32_t CaptionBoxes(const CPlatformWindow* w, uint32_t codes[3], CRect boxes[3]) {
    // Boxes are laid out leftwards from the right frame edge. With a caption of 18, a frame of 4
    // and a width of 200, a box is 16 wide and 14 high; close spans x 178 to 194 and the next box
    // 160 to 176. DrawFrame and FrameHitTest both use this result, so what is drawn and what can
    // be clicked stay together.
    int32_t f = FrameThickness(w->style), cap = CaptionHeight();
    int32_t bw = cap - 2, bh = cap - 4;
    int32_t right = w->box.width - f - 2;
    int32_t n = 0;
    const uint32_t wanted[3] = {(w->style & WS_SYSMENU) ? HTCLOSE : 0u, (w->style & WS_MAXIMIZEBOX) ? HTMAXBUTTON : 0u,
                                (w->style & WS_MINIMIZEBOX) ? HTMINBUTTON : 0u};
    for (uint32_t code : wanted) {
        // A box the style does not ask for takes no room; the next one moves up to its place. Only
        // the first n entries of the arrays are filled.
        if (code == 0) continue;
        codes[n] = code;
        boxes[n] = CRect{right - bw, f + 2, right, f + 2 + bh};
        right -= bw + 2;
        ++n;
    }
    return n;
}

// The light lines are drawn after the dark ones and so own the two corners they share. Any code
// other than close and maximise gets the minimise bar.
void DrawBox(CDeviceContext* dc, const CRect& r, uint32_t code) {
    dc->FillRect(r, kFrameFace);
    dc->FillRect(CRect{r.left, r.bottom - 1, r.right, r.bottom}, kFrameDark);
    dc->FillRect(CRect{r.right - 1, r.top, r.right, r.bottom}, kFrameDark);
    dc->FillRect(CRect{r.left, r.top, r.right, r.top + 1}, kFrameLight);
    dc->FillRect(CRect{r.left, r.top, r.left + 1, r.bottom}, kFrameLight);
    int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Half the size of the sign, at least 2 so that it stays visible in a tiny box. A box 14 high
    // gives (14 - 6) / 2 = 4.
    int32_t s = std::max(2, (r.Height() - 6) / 2);
    if (code == HTCLOSE) {
        // Draws the cross row by row, two pixels wide: one stroke runs down to the right, the
        // other up to the right. With s at 4 that makes nine rows.
        for (int32_t i = -s; i <= s; ++i) {
            dc->FillRect(CRect{cx + i - 1, cy + i, cx + i + 1, cy + i + 1}, kGlyph);
            dc->FillRect(CRect{cx + i - 1, cy - i, cx + i + 1, cy - i + 1}, kGlyph);
        }
    } else if (code == HTMAXBUTTON) {
        CRect g{cx - s, cy - s, cx + s + 1, cy + s + 1};
        dc->FrameRect(g, kGlyph);
        dc->FillRect(CRect{g.left, g.top, g.right, g.top + 2}, kGlyph);
    } else {
        dc->FillRect(CRect{cx - s, cy + s - 1, cx + s, cy + s + 1}, kGlyph);
    }
}

// The frame, caption and boxes of a child window, in its outer-box coordinates.
void DrawFrame(CPlatformWindow* w, CDeviceContext* dc) {
    const CRect outer{0, 0, w->box.width, w->box.height};
    int32_t f = FrameThickness(w->style);
    const CRect client = ClientRectInBox(w);
    // Four strips around the client area are filled rather than the whole box, so the client's
    // pixels stay untouched until the window itself paints them.
    dc->FillRect(CRect{0, 0, outer.right, client.top}, kFrameFace);
    dc->FillRect(CRect{0, client.bottom, outer.right, outer.bottom}, kFrameFace);
    dc->FillRect(CRect{0, client.top, client.left, client.bottom}, kFrameFace);
    dc->FillRect(CRect{client.right, client.top, outer.right, client.bottom}, kFrameFace);
    dc->FillRect(CRect{0, outer.bottom - 1, outer.right, outer.bottom}, kFrameDark);
    dc->FillRect(CRect{outer.right - 1, 0, outer.right, outer.bottom}, kFrameDark);
    // The shadow lines lie one pixel inside the outer edge. In a frame only one pixel thick they
    // would fall on the client area, so such a frame gets just the dark lines.
    if (f > 1) {
        dc->FillRect(CRect{0, 0, outer.right, 1}, kFrameLight);
        dc->FillRect(CRect{0, 0, 1, outer.bottom}, kFrameLight);
        dc->FillRect(CRect{1, outer.bottom - 2, outer.right - 1, outer.bottom - 1}, kFrameShadow);
        dc->FillRect(CRect{outer.right - 2, 1, outer.right - 1, outer.bottom - 1}, kFrameShadow);
    }
    if (!HasCaption(w)) return;
    CRect bar{f, f, outer.right - f, f + CaptionHeight()};
    dc->FillRect(bar, w->captionActive ? kCaptionActive : kCaptionInactive);
    uint32_t codes[3];
    CRect boxes[3];
    int32_t n = CaptionBoxes(w, codes, boxes);
    CFont* font = CaptionFont();
    if (font != nullptr && !w->title.empty()) {
        // The device context is shared by the whole tree, so the former font is put back after the
        // title is drawn.
        CFont* old = dc->SelectFont(font);
        dc->SetBkMode(kBkTransparent);
        dc->SetTextColor(kCaptionText);
        CRect clipText = bar;
        // Boxes are numbered from the right, so the last one is the leftmost and ends the room for
        // the title.
        if (n > 0) clipText.right = boxes[n - 1].left - 2;
        int32_t cx = 0, cy = 0;
        dc->GetTextExtentAnsi(w->title.c_str(), int32_t(w->title.size()), &cx, &cy);
        // Text is clipped by drawing only what fits: the caption keeps its boxes clear.
        std::string shown = w->title;
        // Characters are taken off the end and the rest is measured again until it fits with 4
        // pixels to spare. When nothing fits, the string becomes empty and the loop ends.
        while (!shown.empty() && cx > clipText.Width() - 4) {
            shown.pop_back();
            dc->GetTextExtentAnsi(shown.c_str(), int32_t(shown.size()), &cx, &cy);
        }
        dc->TextOutAnsi(bar.left + 3, bar.top + (bar.Height() - cy) / 2, shown.c_str(), int32_t(shown.size()));
        dc->SelectFont(old);
    }
    for (int32_t i = 0; i < n; ++i) DrawBox(dc, boxes[i], codes[i]);
}

// Collects the invalid area of the tree in top-level coordinates.
void CollectDirty(CPlatformWindow* w, bool& any, CRect& dirty) {
    // A hidden window is passed over with its children, and their invalid marks stay set until it
    // is shown.
    if (!w->shown) return;
    if (w->invalid) {
        CRect c = ClientInTop(w);
        const CRect& a = w->invalidArea;
        CRect area{c.left + a.left, c.top + a.top, c.left + a.right, c.top + a.bottom};
        // The whole client area invalid: the frame around it is painted again too.
        if (a.left <= 0 && a.top <= 0 && a.right >= c.Width() && a.bottom >= c.Height()) area = OuterInTop(w);
        // Intersect cuts the area down to the window's box. This also brings the huge areas set by
        // InvalidateAll back to real sizes.
        if (!area.Intersect(OuterInTop(w))) {
            // Nothing of it is on the window.
        } else if (!any) {
            dirty = area;
            any = true;
        } else {
            // The result is one rectangle around all areas, not a list. Two small areas in
            // opposite corners therefore cause everything between them to be painted as well.
            dirty.left = std::min(dirty.left, area.left);
            dirty.top = std::min(dirty.top, area.top);
            dirty.right = std::max(dirty.right, area.right);
            dirty.bottom = std::max(dirty.bottom, area.bottom);
        }
        // Cleared before any painting starts, so an area that a paint handler invalidates is kept
        // for the next composition. It is cleared too when the area lies outside the window, since
        // there is nothing to paint.
        w->invalid = false;
    }
    for (CPlatformWindow* c : w->children) CollectDirty(c, any, dirty);
}

// Paints the window and its children (back to front) inside clip (top-level coordinates).
void PaintTree(CPlatformWindow* top, CPlatformWindow* w, const CRect& clip) {
    if (!w->shown) return;
    CRect outer = OuterInTop(w);
    // The clip shrinks on the way down: each window gets only the part of its parent's client area
    // that is visible, so a child cannot draw over the parent's frame or outside it.
    CRect visible = clip;
    if (!visible.Intersect(outer)) return;
    CDeviceContext* dc = &top->bitmap;
    if (HasFrame(w)) {
        // Moves the origin to the window's outer corner, so that DrawFrame can count from 0, 0. It
        // is moved again to the client corner before the window paints itself.
        dc->SetOrigin(outer.left, outer.top);
        dc->SetClipRect(&visible);
        DrawFrame(w, dc);
    }
    CRect client = ClientInTop(w);
    CRect inner = visible;
    if (inner.Intersect(client)) {
        dc->SetOrigin(client.left, client.top);
        dc->SetClipRect(&inner);
        // The area handed to the window is in its own client coordinates. For WM_PAINT the device
        // context and this rectangle are passed as pointers that hold only for the length of the
        // call. A window with a procedure gets the message; its paint callback is not used.
        CRect area{inner.left - client.left, inner.top - client.top, inner.right - client.left, inner.bottom - client.top};
        if (w->procedure != nullptr)
            w->procedure(w, WM_PAINT, reinterpret_cast<uintptr_t>(dc), reinterpret_cast<intptr_t>(&area));
        else if (w->paint != nullptr)
            w->paint(w->user, dc, area.left, area.top, area.right, area.bottom);
        // A procedure may have destroyed windows, this one or its top-level window among them.
        if (!IsLiveWindow(top) || !IsLiveWindow(w)) return;
        // Works on a copy because painting a child may add or remove children, which would upset a
        // loop over the real list. Children later in the list are painted later and so cover
        // earlier ones.
        std::vector<CPlatformWindow*> children = w->children;
        for (CPlatformWindow* c : children) {
            if (IsLiveWindow(c)) PaintTree(top, c, inner);
            if (!IsLiveWindow(top)) return;
        }
    }
    dc->SetOrigin(0, 0);
    dc->SetClipRect(nullptr);
}

void ComposeTop(CPlatformWindow* top) {
    // Must come before the invalid areas are collected: a new surface marks the whole window
    // invalid, and the bitmap that everything is painted into may change here.
    if (top->sdl != nullptr) UseWindowSurface(top);
    bool any = false;
    CRect dirty{0, 0, 0, 0};
    CollectDirty(top, any, dirty);
    if (!any) return;
    // Keeps the painting inside the bitmap, whose size can differ from the window's box.
    if (!dirty.ClipTo(top->bitmap.Width(), top->bitmap.Height()) || dirty.left >= dirty.right || dirty.top >= dirty.bottom)
        return;
    PaintTree(top, top, dirty);
    // The paint handlers may have destroyed the window, and its bitmap with it.
    if (!IsLiveWindow(top) || top->sdl == nullptr) return;
    // A paint handler may reach past the invalid area (whole 32-bit groups): its window shows the
    // whole bitmap. Message windows paint inside their clip: only the invalid area goes to the screen.
    if (top->paint != nullptr)
        Present(top, SDL_Rect{0, 0, top->bitmap.Width(), top->bitmap.Height()});
    else
        Present(top, SDL_Rect{dirty.left, dirty.top, dirty.Width(), dirty.Height()});
}

void DestroyTree(CPlatformWindow* w) {
    // Set first, so that a procedure which asks for the same window to be destroyed again during
    // WM_DESTROY gets no second run.
    w->destroying = true;
    std::vector<CPlatformWindow*> children = w->children;
    // Children go first, topmost first, so a parent hears WM_DESTROY after its children are gone.
    // The liveness check is needed because the handler of one child may have destroyed another one
    // in the copied list.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (IsLiveWindow(*it) && !(*it)->destroying) DestroyTree(*it);
    // Sent while the window is still in the list of live windows, so its procedure can still use
    // the functions that check for that.
    if (w->procedure != nullptr) w->procedure(w, WM_DESTROY, 0, 0);
    ForgetInputOf(w);
    // The window leaves every list before it is deleted. From here on IsLiveWindow is false for
    // pointers held elsewhere, and a search through the lists cannot meet freed memory.
    auto& all = AllWindows();
    all.erase(std::remove(all.begin(), all.end(), w), all.end());
    auto& tops = TopLevelWindows();
    tops.erase(std::remove(tops.begin(), tops.end(), w), tops.end());
    if (w->parent != nullptr) {
        auto& siblings = w->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
        // The parent paints over the place the child has left.
        if (IsLiveWindow(w->parent)) InvalidateClientArea(w->parent, nullptr);
    }
    if (w->sdl != nullptr) Lib().DestroyWindow(w->sdl);
    delete w;
}

// A menu or tooltip shows without taking the keys. Without a window manager SDL gives the keyboard
// to every window it shows, and during a press SDL holds the pointer for the window that has the
// keys: with them on a menu, the release of a press elsewhere that closes the menu went to the menu
// and was lost with its window (and SDL then took the next press for a repeat and dropped it). The
// keys go back to the window that had them.
void ShowWithoutKeys(CPlatformWindow* w) {
    // Asked before the window is shown, because showing it may already move the keyboard focus.
    SDL_Window* keys = Lib().GetKeyboardFocus();
    Lib().ShowWindow(w->sdl);
    if (keys == nullptr || keys == w->sdl) return;
    CPlatformWindow* had = FindTopLevel(Lib().GetWindowID(keys));
    // The keys go back only to a shown, ordinary window of this program; a menu or tooltip never
    // gets them this way.
    if (had != nullptr && had->popup == PopupKind::kNone && had->shown) Lib().SetWindowInputFocus(keys);
}

void SendSizeMessages(CPlatformWindow* w, const CWindowBox& old) {
    if (w->procedure == nullptr) return;
    // The procedure gets the address of a copy, so writing to it does not move the window.
    CWindowBox box = w->box;
    w->procedure(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<intptr_t>(&box));
    if (!IsLiveWindow(w)) return;
    // A plain move ends here with no WM_SIZE. The outer sizes are compared, but the message
    // carries the client size, which is smaller when there is a frame.
    if (old.width != w->box.width || old.height != w->box.height) {
        CWindowBox client = GetClientBox(w);
        w->procedure(w, WM_SIZE, 0, MakePointParam(client.width, client.height));
    }
}

}  // namespace

namespace window_detail {

// Holds top-level and child windows alike and is what IsLiveWindow searches. The pointers are
// plain; DestroyTree deletes the windows behind them.
std::vector<CPlatformWindow*>& AllWindows() {
    static std::vector<CPlatformWindow*> windows;
    return windows;
}

// Windows without a parent. Each of them is in AllWindows too, so both lists have to be changed
// together.
std::vector<CPlatformWindow*>& TopLevelWindows() {
    static std::vector<CPlatformWindow*> windows;
    return windows;
}

// The pointer is used unchecked, so SDL must be loaded before this is called. Windows with an SDL
// window exist only after InitWindowSystem succeeded.
const SdlLibrary& Lib() { return *SdlIfLoaded(); }

CPlatformWindow* FindTopLevel(uint32_t sdlId) {
    for (CPlatformWindow* w : TopLevelWindows())
        if (w->sdl != nullptr && Lib().GetWindowID(w->sdl) == sdlId) return w;
    return nullptr;
}

// A box of 200 by 100 with a thick frame of 4 and a caption of 18 gives left 4, top 22, right 196,
// bottom 96: a client area of 192 by 74. Without a frame the client area is the whole box.
CRect ClientRectInBox(const CPlatformWindow* w) {
    CRect r{0, 0, w->box.width, w->box.height};
    if (!HasFrame(w)) return r;
    int32_t f = FrameThickness(w->style);
    r = CRect{f, f, w->box.width - f, w->box.height - f};
    if (HasCaption(w)) r.top += CaptionHeight();
    // In a box smaller than its frame the edges would cross. With a width of 6 and a frame of 4,
    // right would be 2 and left 4; it becomes an empty area at 4 instead.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Works together with ClientInTop, each calling the other one level further up until the top-level
// window, which starts at 0, 0. A child at x 10 in a parent at x 50 with a frame of 4 lands at 50
// + 4 + 10 = 64.
CRect OuterInTop(const CPlatformWindow* w) {
    if (w->parent == nullptr) return CRect{0, 0, w->box.width, w->box.height};
    CRect parentClient = ClientInTop(w->parent);
    return CRect{parentClient.left + w->box.x, parentClient.top + w->box.y, parentClient.left + w->box.x + w->box.width,
                 parentClient.top + w->box.y + w->box.height};
}

CRect ClientInTop(const CPlatformWindow* w) {
    CRect outer = OuterInTop(w);
    CRect c = ClientRectInBox(w);
    return CRect{outer.left + c.left, outer.top + c.top, outer.left + c.right, outer.top + c.bottom};
}

bool ShownInTree(const CPlatformWindow* w) {
    for (; w != nullptr; w = w->parent)
        if (!w->shown) return false;
    return true;
}

void TopLevelResized(CPlatformWindow* top, int32_t width, int32_t height) {
    // SetWindowOuterBox replaces the bitmap itself, so a resize made there and reported again
    // later has the size already and sends no second WM_SIZE.
    if (width == top->bitmap.Width() && height == top->bitmap.Height()) return;
    CWindowBox old = top->box;
    MakeBitmap(top, width, height);
    top->box.width = width;
    top->box.height = height;
    InvalidateAll(top);
    SendSizeMessages(top, old);
}

// The far corner is larger than any window, yet small enough that adding a window's offset does
// not overflow 32 bits. CollectDirty sees the whole client area covered and takes in the frame as
// well.
void InvalidateAll(CPlatformWindow* top) {
    top->invalid = true;
    top->invalidArea = CRect{0, 0, 1 << 30, 1 << 30};
}

}  // namespace window_detail

const char* WindowSystemError() { return g_lastError; }

bool InitWindowSystem() {
    const SdlLibrary* sdl = Sdl();
    if (sdl == nullptr)
        return Fail("Cannot start the window system");
    // Already running: later calls change nothing, so each function that needs the window system
    // can simply call this first.
    if (sdl->WasInit(SDL_INIT_VIDEO) != 0)
        return true;
    // The windows show bitmaps the program painted: a plain framebuffer, no GL renderer behind it.
    sdl->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A click that activates a window also reaches it, as the program's windows expect.
    sdl->SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Termination signals are the program's own (it closes in its usual order), not SDL's quit event.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    HandleXErrors(true);
    if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0)
        return Fail("Cannot start the window system");
    // Runs again after the start, so that OnXError also stands before a handler that was put in
    // meanwhile.
    HandleXErrors(false);
    return true;
}

void QuitWindowSystem() {
    // The list is read afresh on each round, since destroying one window removes it and its
    // procedure may remove others. Video is shut down after the last window is gone, because
    // DestroyTree still calls SDL.
    while (!TopLevelWindows().empty()) {
        CPlatformWindow* w = TopLevelWindows().back();
        if (w->procedure != nullptr)
            DestroyMessageWindow(w);
        else
            DestroyPlatformWindow(w);
    }
    if (SdlVideoRunning())
        Lib().QuitSubSystem(SDL_INIT_VIDEO);
}

CPlatformWindow* CreatePlatformWindow(const char* title, const CWindowBox& box, WindowPaintHandler paint, void* user) {
    if (!InitWindowSystem())
        return nullptr;
    SDL_Window* sdl = Lib().CreateWindow(title, box.x, box.y, box.width, box.height, SDL_WINDOW_SHOWN);
    if (sdl == nullptr) {
        Fail("Cannot create window");
        return nullptr;
    }
    auto* w = new CPlatformWindow();
    w->sdl = sdl;
    w->paint = paint;
    w->user = user;
    w->title = title != nullptr ? title : "";
    w->box = box;
    w->shown = true;
    // The window is in no list yet, so a failure here needs only the SDL window and the record
    // undone.
    if (!MakeBitmap(w, box.width, box.height)) {
        std::snprintf(g_lastError, sizeof g_lastError, "Cannot create window: no memory for %d x %d pixels",
                      box.width, box.height);
        Lib().DestroyWindow(sdl);
        delete w;
        return nullptr;
    }
    // Has to come before the invalidation below: GetClientBox returns an empty box for a window
    // that is not listed, and an empty area is ignored.
    AllWindows().push_back(w);
    TopLevelWindows().push_back(w);
    InvalidateWholeWindow(w);
    return w;
}

void DestroyPlatformWindow(CPlatformWindow* window) {
    // The destroying mark covers the time between the start of DestroyTree and the removal from
    // the list, when the window still counts as live.
    if (window == nullptr || !IsLiveWindow(window) || window->destroying)
        return;
    DestroyTree(window);
}

bool GetWindowBox(CPlatformWindow* window, CWindowBox* box) {
    // The position and size come from the window system, not from the stored box. Child windows
    // have no SDL window and give false, with the box left as it was.
    if (window == nullptr || window->sdl == nullptr)
        return false;
    Lib().GetWindowPosition(window->sdl, &box->x, &box->y);
    Lib().GetWindowSize(window->sdl, &box->width, &box->height);
    return true;
}

void MoveWindowTo(CPlatformWindow* window, const CWindowBox& box, bool repaint) {
    if (window == nullptr)
        return;
    // A child has no SDL window to move. SetWindowOuterBox decides by itself what to repaint, so
    // the repaint argument has no effect there.
    if (window->sdl == nullptr) {
        SetWindowOuterBox(window, box);
        return;
    }
    Lib().SetWindowPosition(window->sdl, box.x, box.y);
    Lib().SetWindowSize(window->sdl, box.width, box.height);
    window->box = box;
    // The new bitmap is empty, so the window has to be painted whatever the caller asked for.
    if (box.width != window->bitmap.Width() || box.height != window->bitmap.Height()) {
        MakeBitmap(window, box.width, box.height);
        repaint = true;
    }
    if (repaint)
        InvalidateAll(window);
}

// Only one rectangle is kept per window, in client coordinates, and it grows to hold each new
// area: 0, 0, 10, 10 joined with 50, 50, 60, 60 gives 0, 0, 60, 60. Empty areas are dropped first,
// as they would stretch it for nothing.
void InvalidateWindowArea(CPlatformWindow* window, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (window == nullptr || left >= right || top >= bottom)
        return;
    if (!window->invalid) {
        window->invalid = true;
        window->invalidArea = CRect{left, top, right, bottom};
        return;
    }
    window->invalidArea.left = std::min(window->invalidArea.left, left);
    window->invalidArea.top = std::min(window->invalidArea.top, top);
    window->invalidArea.right = std::max(window->invalidArea.right, right);
    window->invalidArea.bottom = std::max(window->invalidArea.bottom, bottom);
}

void InvalidateWholeWindow(CPlatformWindow* window) {
    if (window == nullptr) return;
    CWindowBox client = GetClientBox(window);
    InvalidateWindowArea(window, 0, 0, client.width, client.height);
}

// Only reads the mark; composing is what clears it. On false the four results are left unset.
bool GetInvalidArea(CPlatformWindow* window, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    if (window == nullptr || !window->invalid)
        return false;
    *left = window->invalidArea.left, *top = window->invalidArea.top;
    *right = window->invalidArea.right, *bottom = window->invalidArea.bottom;
    return true;
}

void UpdateWindowNow(CPlatformWindow* window) {
    // Composes the whole top-level window, so waiting areas of its other children are painted too.
    if (window != nullptr && IsLiveWindow(window)) ComposeTop(GetTopLevelWindow(window));
}

void PumpWindowEvents() {
    CWindowMessage message;
    while (PeekWindowMessage(&message)) {
        TranslateWindowMessage(message);
        DispatchWindowMessageRecord(message);
    }
}

uint64_t NativeWindowId(CPlatformWindow* window) {
    if (window == nullptr || window->sdl == nullptr)
        return 0;
    SDL_SysWMinfo info;
    // SDL compares this version with its own to know the layout of the structure, so it must be
    // filled in before the call.
    SDL_VERSION(&info.version);
    if (!Lib().GetWindowWMInfo(window->sdl, &info))
        return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11)
        return static_cast<uint64_t>(info.info.x11.window);
#endif
    return 0;
}

uint32_t SdlWindowId(CPlatformWindow* window) {
    return IsLiveWindow(window) && window->sdl != nullptr ? Lib().GetWindowID(window->sdl) : 0;
}

bool DisplayUsableBox(CPlatformWindow* window, CWindowBox* box) {
    if (!InitWindowSystem())
        return false;
    // A child is on the display of its top-level window. No window, or one that is gone, means the
    // first display, and so does a failed lookup below.
    if (window != nullptr) window = GetTopLevelWindow(window);
    int display = (window != nullptr && window->sdl != nullptr) ? Lib().GetWindowDisplayIndex(window->sdl) : 0;
    SDL_Rect r;
    if (Lib().GetDisplayUsableBounds(display < 0 ? 0 : display, &r) != 0)
        return false;
    *box = CWindowBox{r.x, r.y, r.w, r.h};
    return true;
}

// ---- Message windows ----

CPlatformWindow* CreateMessageWindow(const CWindowCreate& create) {
    // A parent that is gone makes the call fail; otherwise the window would be tied to freed
    // memory.
    if (create.parent != nullptr && !IsLiveWindow(create.parent)) return nullptr;
    auto* w = new CPlatformWindow();
    w->className = create.className != nullptr ? create.className : "";
    w->title = create.title != nullptr ? create.title : "";
    w->style = create.style;
    w->classStyle = create.classStyle;
    w->popup = create.popup;
    w->box = create.box;
    // A size of at least 1 is kept in the stored box, as SetWindowOuterBox does later.
    w->box.width = std::max(w->box.width, 1);
    w->box.height = std::max(w->box.height, 1);
    w->restoreBox = w->box;
    w->procedure = create.procedure;
    if (create.parent != nullptr) {
        w->parent = create.parent;
    } else {
        if (!InitWindowSystem()) {
            delete w;
            return nullptr;
        }
        // Created hidden so that WM_CREATE is handled before anything can be seen. WS_VISIBLE
        // shows the window at the very end.
        uint32_t flags = SDL_WINDOW_HIDDEN;
        if (create.popup == PopupKind::kMenu) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
        if (create.popup == PopupKind::kToolTip) flags |= SDL_WINDOW_TOOLTIP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
        if (create.popup == PopupKind::kNone && (create.style & WS_THICKFRAME)) flags |= SDL_WINDOW_RESIZABLE;
        if (create.popup == PopupKind::kNone && (create.style & WS_POPUP) && !(create.style & WS_CAPTION))
            flags |= SDL_WINDOW_BORDERLESS;
        w->sdl = Lib().CreateWindow(w->title.c_str(), w->box.x, w->box.y, w->box.width, w->box.height, flags);
        if (w->sdl == nullptr || !MakeBitmap(w, w->box.width, w->box.height)) {
            Fail("Cannot create window");
            if (w->sdl != nullptr) Lib().DestroyWindow(w->sdl);
            delete w;
            return nullptr;
        }
    }
    // Listed before WM_CREATE is sent, because the functions the procedure calls ignore windows
    // that are not in the list. Being added last also puts a child on top of its siblings.
    AllWindows().push_back(w);
    if (w->parent != nullptr)
        w->parent->children.push_back(w);
    else
        TopLevelWindows().push_back(w);
    // An answer of -1 refuses the creation. The window is by now fully registered, so it is taken
    // down through DestroyTree, unless the procedure has already destroyed it.
    if (w->procedure != nullptr &&
        w->procedure(w, WM_CREATE, reinterpret_cast<uintptr_t>(create.createParam), 0) == -1) {
        if (IsLiveWindow(w)) DestroyTree(w);
        return nullptr;
    }
    if (!IsLiveWindow(w)) return nullptr;
    if (create.style & WS_VISIBLE) ShowMessageWindow(w, true);
    return w;
}

void DestroyMessageWindow(CPlatformWindow* window) {
    if (window == nullptr || !IsLiveWindow(window) || window->destroying) return;
    DestroyTree(window);
}

// Compares addresses and never looks into the window, so it may be asked about a pointer whose
// window has been deleted. The functions below rely on it to return an empty result for such a
// pointer.
bool IsLiveWindow(const CPlatformWindow* window) {
    if (window == nullptr) return false;
    const auto& all = AllWindows();
    return std::find(all.begin(), all.end(), window) != all.end();
}

void* GetWindowUnit(const CPlatformWindow* window) { return IsLiveWindow(window) ? window->unit : nullptr; }
void SetWindowUnit(CPlatformWindow* window, void* unit) {
    if (IsLiveWindow(window)) window->unit = unit;
}
const char* GetWindowClassName(const CPlatformWindow* window) { return IsLiveWindow(window) ? window->className.c_str() : ""; }
// The text belongs to the window: it is valid until the title changes or the window is destroyed.
const char* GetWindowTitle(const CPlatformWindow* window) { return IsLiveWindow(window) ? window->title.c_str() : ""; }

void SetWindowTitle(CPlatformWindow* window, const char* title) {
    if (!IsLiveWindow(window)) return;
    window->title = title != nullptr ? title : "";
    // The window system draws the title of a top-level window. A child's title is part of what
    // DrawFrame paints, so the invalid area is set to reach above and left of the client area,
    // where the caption lies.
    if (window->sdl != nullptr)
        Lib().SetWindowTitle(window->sdl, window->title.c_str());
    else if (HasCaption(window))
        InvalidateAll(window), window->invalidArea = CRect{-(1 << 20), -(1 << 20), 1 << 30, 1 << 30};
}

uint32_t GetWindowStyle(const CPlatformWindow* window) { return IsLiveWindow(window) ? window->style : 0; }
CPlatformWindow* GetParentWindow(const CPlatformWindow* window) { return IsLiveWindow(window) ? window->parent : nullptr; }

CPlatformWindow* GetTopLevelWindow(CPlatformWindow* window) {
    if (!IsLiveWindow(window)) return nullptr;
    while (window->parent != nullptr) window = window->parent;
    return window;
}

std::vector<CPlatformWindow*> GetChildWindows(const CPlatformWindow* window) {
    // Returns a copy, so a caller can destroy windows while going through it.
    return IsLiveWindow(window) ? window->children : std::vector<CPlatformWindow*>{};
}

CWindowBox GetWindowOuterBox(const CPlatformWindow* window) { return IsLiveWindow(window) ? window->box : CWindowBox{0, 0, 0, 0}; }

CWindowBox GetClientBox(const CPlatformWindow* window) {
    if (!IsLiveWindow(window)) return CWindowBox{0, 0, 0, 0};
    CRect c = ClientRectInBox(window);
    return CWindowBox{0, 0, c.Width(), c.Height()};
}

void SetWindowOuterBox(CPlatformWindow* window, const CWindowBox& box) {
    if (!IsLiveWindow(window)) return;
    CWindowBox old = window->box;
    CWindowBox next = box;
    next.width = std::max(next.width, 1);
    next.height = std::max(next.height, 1);
    // Without a change no message is sent, so a size handler that sets the same box again does not
    // call itself without end.
    if (old.x == next.x && old.y == next.y && old.width == next.width && old.height == next.height) return;
    if (window->sdl != nullptr) {
        Lib().SetWindowPosition(window->sdl, next.x, next.y);
        Lib().SetWindowSize(window->sdl, next.width, next.height);
        MakeBitmap(window, next.width, next.height);
        window->box = next;
        InvalidateAll(window);
    } else {
        // The area the window leaves is painted again by its parent.
        if (window->parent != nullptr)
            InvalidateClientArea(window->parent, nullptr);
        window->box = next;
        InvalidateAll(window);
    }
    // Sent last, when the box is already the new one, so the procedure reads the new size and may
    // even change it again.
    SendSizeMessages(window, old);
}

// Adds the client corner within the top-level window and that window's stored position. With the
// top-level window at 100, 50 and the client corner at 64, 30, the point 5, 5 becomes 169, 85. For
// a window that is gone the point stays as it is.
void ClientToScreen(const CPlatformWindow* window, int32_t* x, int32_t* y) {
    if (!IsLiveWindow(window)) return;
    CRect c = ClientInTop(window);
    const CPlatformWindow* top = window;
    while (top->parent != nullptr) top = top->parent;
    *x += c.left + top->box.x;
    *y += c.top + top->box.y;
}

void ScreenToClient(const CPlatformWindow* window, int32_t* x, int32_t* y) {
    int32_t ox = 0, oy = 0;
    // Converting 0, 0 gives the client corner on the screen, which is then subtracted.
    ClientToScreen(window, &ox, &oy);
    *x -= ox;
    *y -= oy;
}

void ShowMessageWindow(CPlatformWindow* window, bool show) {
    // Asking for the state the window already has does nothing, so no needless repaint follows.
    if (!IsLiveWindow(window) || window->shown == show) return;
    window->shown = show;
    if (window->sdl != nullptr) {
        if (show && window->popup != PopupKind::kNone)
            ShowWithoutKeys(window);
        else if (show)
            Lib().ShowWindow(window->sdl);
        else
            Lib().HideWindow(window->sdl);
    }
    if (show) InvalidateAll(window);
    // The parent is painted again in both cases; when the child is hidden, this fills the place it
    // covered.
    if (window->parent != nullptr) InvalidateClientArea(window->parent, nullptr);
}

bool IsWindowShown(const CPlatformWindow* window) { return IsLiveWindow(window) && window->shown; }

void SetWindowShowState(CPlatformWindow* window, WindowShowState state) {
    if (!IsLiveWindow(window) || window->showState == state) return;
    // The box is saved only on leaving the normal state. Going from maximised to minimised must
    // not replace it, or restoring would bring back the maximised size.
    if (window->showState == WindowShowState::kNormal) window->restoreBox = window->box;
    window->showState = state;
    // For a top-level window only the state and the style bits are recorded here; its box is not
    // changed.
    if (window->parent == nullptr) {
        window->style = (window->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) |
                        (state == WindowShowState::kMinimized ? WS_MINIMIZE : 0) |
                        (state == WindowShowState::kMaximized ? WS_MAXIMIZE : 0);
        return;
    }
    CWindowBox parentClient = GetClientBox(window->parent);
    CWindowBox next = window->restoreBox;
    if (state == WindowShowState::kMaximized) {
        next = CWindowBox{0, 0, parentClient.width, parentClient.height};
    } else if (state == WindowShowState::kMinimized) {
        // A minimised child is a caption strip in the lower left corner of its parent. With a
        // caption of 18, a frame of 4 and a parent 600 high, h is 18 + 2 * 4 = 26 and the strip
        // starts at y 574.
        int32_t h = CaptionHeight() + 2 * FrameThickness(window->style);
        next = CWindowBox{0, parentClient.height - h, ScaledMetric(kMinimizedWidth), h};
    }
    // Style and state are set before the box changes, because that sends WM_SIZE and the procedure
    // should find the new state.
    window->style = (window->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) |
                    (state == WindowShowState::kMinimized ? WS_MINIMIZE : 0) |
                    (state == WindowShowState::kMaximized ? WS_MAXIMIZE : 0);
    SetWindowOuterBox(window, next);
}

WindowShowState GetWindowShowState(const CPlatformWindow* window) {
    return IsLiveWindow(window) ? window->showState : WindowShowState::kNormal;
}

void BringWindowToTop(CPlatformWindow* window) {
    if (!IsLiveWindow(window)) return;
    if (window->sdl != nullptr) {
        Lib().RaiseWindow(window->sdl);
        return;
    }
    // A window without an SDL window has a parent, so the parent needs no check. Siblings are kept
    // back to front; moving to the end of the list brings the window to the top for both painting
    // and hit tests.
    auto& siblings = window->parent->children;
    if (!siblings.empty() && siblings.back() == window) return;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    siblings.push_back(window);
    InvalidateAll(window);
    window->invalidArea = CRect{-(1 << 20), -(1 << 20), 1 << 30, 1 << 30};
}

void SetCaptionActive(CPlatformWindow* window, bool active) {
    if (!IsLiveWindow(window) || window->captionActive == active) return;
    // Changes only the colour of the caption bar; the keyboard focus stays where it is.
    window->captionActive = active;
    if (HasCaption(window)) {
        window->invalid = true;
        window->invalidArea = CRect{-(1 << 20), -(1 << 20), 1 << 30, 1 << 30};
    }
}

bool IsCaptionActive(const CPlatformWindow* window) { return IsLiveWindow(window) && window->captionActive; }

void InvalidateClientArea(CPlatformWindow* window, const CRect* area) {
    if (!IsLiveWindow(window)) return;
    if (area == nullptr) {
        CWindowBox c = GetClientBox(window);
        InvalidateWindowArea(window, 0, 0, c.width, c.height);
    } else {
        InvalidateWindowArea(window, area->left, area->top, area->right, area->bottom);
    }
}

void PaintInvalidWindows() {
    // A copy, because paint handlers may open or close top-level windows during the loop.
    std::vector<CPlatformWindow*> tops = TopLevelWindows();
    for (CPlatformWindow* top : tops)
        if (IsLiveWindow(top) && top->shown) ComposeTop(top);
}

const CDeviceContext* GetComposedBitmap(CPlatformWindow* topLevel) {
    // Null for child windows, which have no picture of their own. The bitmap belongs to the window
    // and shows what the last composition painted.
    return IsLiveWindow(topLevel) && topLevel->parent == nullptr ? &topLevel->bitmap : nullptr;
}

namespace {

uint32_t FrameHitTest(const CPlatformWindow* w, int32_t x, int32_t y) {
    CRect client = ClientRectInBox(w);
    // A window without a frame, which includes every top-level one, has its whole box as client
    // area, so points inside it end here.
    if (client.ContainsPoint(x, y)) return HTCLIENT;
    if (HasCaption(w)) {
        uint32_t codes[3];
        CRect boxes[3];
        int32_t n = CaptionBoxes(w, codes, boxes);
        for (int32_t i = 0; i < n; ++i)
            if (boxes[i].ContainsPoint(x, y)) return codes[i];
    }
    // A maximised or minimised window cannot be resized by its edges; its upper edge then counts
    // as caption.
    if ((w->style & WS_THICKFRAME) && w->showState == WindowShowState::kNormal) {
        // Corners reach further along the edges than the frame is thick, which makes them easier
        // to catch. With a frame of 4 and a caption of 18 the reach is 22: the point 10, 2 is the
        // top left corner, while 100, 2 in a window 200 wide is the top edge.
        int32_t f = FrameThickness(w->style), corner = f + CaptionHeight();
        bool left = x < f, right = x >= w->box.width - f, top = y < f, bottom = y >= w->box.height - f;
        bool nearLeft = x < corner, nearRight = x >= w->box.width - corner;
        bool nearTop = y < corner, nearBottom = y >= w->box.height - corner;
        if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
        if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
        if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
        if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    // Tested after the edges, so the topmost pixels of a resizable window resize it and the rest
    // of the bar moves it.
    if (HasCaption(w) && y < FrameThickness(w->style) + CaptionHeight()) return HTCAPTION;
    return HTNOWHERE;
}

CPlatformWindow* HitChild(CPlatformWindow* w, int32_t x, int32_t y, uint32_t* hit) {
    // x, y in w's outer-box coordinates.
    CRect client = ClientRectInBox(w);
    // Children are looked at only inside the client area, as they are painted only there.
    if (client.ContainsPoint(x, y)) {
        int32_t cx = x - client.left, cy = y - client.top;
        // Goes from the topmost child down, the reverse of the painting order, so the window seen
        // at the point is the one found. The point is made relative to the child at each level: x
        // 30 with a client edge at 4 and a child at 10 becomes 16.
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            CPlatformWindow* c = *it;
            if (!c->shown) continue;
            if (cx >= c->box.x && cx < c->box.x + c->box.width && cy >= c->box.y && cy < c->box.y + c->box.height)
                return HitChild(c, cx - c->box.x, cy - c->box.y, hit);
        }
    }
    *hit = FrameHitTest(w, x, y);
    return w;
}

}  // namespace

CPlatformWindow* WindowAtPoint(CPlatformWindow* topLevel, int32_t x, int32_t y, uint32_t* hitTest) {
    uint32_t hit = HTNOWHERE;
    CPlatformWindow* found = nullptr;
    // The point is relative to the top-level window. Outside it, or when it is hidden, the result
    // is null and the hit code stays HTNOWHERE.
    if (IsLiveWindow(topLevel) && topLevel->shown && x >= 0 && y >= 0 && x < topLevel->box.width && y < topLevel->box.height)
        found = HitChild(topLevel, x, y, &hit);
    if (hitTest != nullptr) *hitTest = hit;
    return found;
}

int32_t CaptionHeight() { return ScaledMetric(18); }

int32_t FrameThickness(uint32_t style) {
    // The thick frame wins when both bits are set. The plain border is one pixel at any scale.
    if (style & WS_THICKFRAME) return ScaledMetric(4);
    return (style & WS_BORDER) ? 1 : 0;
}

intptr_t SendWindowMessage(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // A message to a window that is gone is dropped with 0, which matters for queued messages that
    // outlive their window.
    if (!IsLiveWindow(window)) return 0;
    if (window->procedure == nullptr) return DefaultWindowProcedure(window, message, wparam, lparam);
    return window->procedure(window, message, wparam, lparam);
}

intptr_t DispatchWindowMessageRecord(const CWindowMessage& message) {
    return SendWindowMessage(message.window, message.message, message.wparam, message.lparam);
}

intptr_t DefaultWindowProcedure(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (!IsLiveWindow(window)) return 0;
    switch (message) {
        case WM_CLOSE:
            // The window is deleted when this returns, so a procedure that passes WM_CLOSE on must
            // not touch it afterwards.
            DestroyMessageWindow(window);
            return 0;
        case WM_MOUSEACTIVATE:
            // A click in a child activates the windows around it, as far up as one answers.
            return window->parent != nullptr ? SendWindowMessage(window->parent, message, wparam, lparam) : 1;
        case WM_NCLBUTTONDOWN:
            BeginFrameTracking(window, uint32_t(wparam), PointParamX(lparam), PointParamY(lparam));
            return 0;
        case WM_NCLBUTTONDBLCLK:
            // A double click on the caption switches between maximised and normal, only for
            // windows whose style has a maximise box. A minimised window becomes maximised this
            // way.
            if (wparam == HTCAPTION && (window->style & WS_MAXIMIZEBOX))
                SetWindowShowState(window, window->showState == WindowShowState::kMaximized ? WindowShowState::kNormal
                                                                                             : WindowShowState::kMaximized);
            return 0;
        case WM_QUERYENDSESSION:
            // A window that does not handle the question agrees to the end of the session.
            return 1;
        default:
            return 0;
    }
}
