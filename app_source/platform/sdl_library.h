// The SDL library, loaded with the first call that needs it: SDL and what it brings (the X11, Wayland,
// sound-server and codec libraries, some forty in all) take several megabytes of every process that
// maps them, and a process that never opens a window, a message box or the clipboard does not hold
// them. Only the platform files that talk to the window system include this.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#define VORP_SDL_ENTRIES(X)                                                                               \
    X(ConvertPixels) X(CreateWindow) X(DestroyWindow) X(free) X(GetClipboardText) X(GetCurrentDisplayMode) \
    X(GetDisplayDPI) X(GetDisplayUsableBounds) X(GetError) X(GetWindowDisplayIndex) X(GetWindowID)         \
    X(GetWindowPosition) X(GetWindowSize) X(GetWindowSurface) X(GetWindowWMInfo) X(HasClipboardText)       \
    X(InitSubSystem) X(IntersectRect) X(LockSurface) X(PollEvent) X(PumpEvents) X(QuitSubSystem)           \
    X(SetClipboardText) X(SetHint) X(SetWindowPosition) X(SetWindowSize) X(ShowCursor) X(ShowMessageBox)   \
    X(UnlockSurface) X(UpdateWindowSurfaceRects) X(WasInit) X(CaptureMouse) X(CreateSystemCursor)           \
    X(FreeCursor) X(SetCursor) X(StartTextInput) X(StopTextInput) X(GetModState) X(PushEvent)             \
    X(GetCurrentVideoDriver) X(RaiseWindow) X(ShowWindow) X(HideWindow) X(SetWindowTitle)                 \
    X(WaitEventTimeout) X(GetGlobalMouseState) X(RegisterEvents) X(SetWindowInputFocus)                   \
    X(GetKeyboardFocus)

// The SDL functions in use, each named as SDL names it without the SDL_ prefix.
struct SdlLibrary {
#define VORP_SDL_ENTRY(name) decltype(&SDL_##name) name = nullptr;
    VORP_SDL_ENTRIES(VORP_SDL_ENTRY)
#undef VORP_SDL_ENTRY
};

// The library, loaded on the first call (from any thread); null when it cannot be loaded, and then
// SdlLoadFailure() says why.
const SdlLibrary* Sdl();
const char* SdlLoadFailure();
// The library when an earlier call has loaded it, otherwise null: nothing of SDL can be running then.
const SdlLibrary* SdlIfLoaded();
// True when the video part of SDL is running; never loads the library.
bool SdlVideoRunning();
