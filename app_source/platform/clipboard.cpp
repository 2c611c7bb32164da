#include "platform/clipboard.h"

#include <SDL.h>

namespace {

// The window system, started on first use; a failed start is not tried again.
bool HasVideo() {
    static int state = 0;  // 0 not tried, 1 running, -1 failed
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (state == 0) state = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : -1;
    return state == 1;
}

struct PictureClipboard {
    std::vector<uint8_t> bytes;
    bool filled = false;
    bool held = false;
};

PictureClipboard& Pictures() {
    static PictureClipboard clipboard;
    return clipboard;
}

}  // namespace

bool SetClipboardText(const char* text) {
    if (!HasVideo()) return false;
    return SDL_SetClipboardText(text != nullptr ? text : "") == 0;
}

bool GetClipboardText(std::string& text) {
    if (!HasVideo() || !SDL_HasClipboardText()) return false;
    char* held = SDL_GetClipboardText();
    if (held == nullptr) return false;
    bool any = held[0] != 0;
    if (any) text = held;
    SDL_free(held);
    return any;
}

void ServeClipboardRequests() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_PumpEvents();
}

bool SetClipboardBitmap(const uint8_t* bytes, size_t size) {
    PictureClipboard& clipboard = Pictures();
    if (clipboard.held) return false;
    clipboard.bytes.assign(bytes, bytes + size);
    clipboard.filled = true;
    return true;
}

bool GetClipboardBitmap(std::vector<uint8_t>& bytes) {
    PictureClipboard& clipboard = Pictures();
    if (clipboard.held || !clipboard.filled) return false;
    bytes = clipboard.bytes;
    return true;
}

void ClearClipboardBitmap() {
    PictureClipboard& clipboard = Pictures();
    clipboard.bytes.clear();
    clipboard.bytes.shrink_to_fit();
    clipboard.filled = false;
}

void HoldClipboard(bool held) { Pictures().held = held; }

void HidePointer() {
    HasVideo();
    SDL_ShowCursor(SDL_DISABLE);
}

void ShowPointer() {
    HasVideo();
    SDL_ShowCursor(SDL_ENABLE);
}

bool IsPointerShown() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }
