/*
 * Passes clipboard text to SDL and keeps copied pictures in a block inside this process. Setting
 * or reading text and changing the pointer first go through HasVideo, which starts SDL's video
 * part when it is not running yet. Pictures never reach SDL: their functions share one static
 * record, whose held flag turns placing and reading away and whose filled flag tells a placed
 * picture from an emptied record.
 */
#include "platform/clipboard.h"

#include "platform/sdl_library.h"

namespace {

// The window system, started on first use; a failed start is not tried again.
bool HasVideo() {
    static int state = 0;  // 0 not tried, 1 running, -1 failed
    if (SdlVideoRunning()) return true;
    if (state == 0) {
        const SdlLibrary* sdl = Sdl();
        state = sdl != nullptr && sdl->InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : -1;
    }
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
    return Sdl()->SetClipboardText(text != nullptr ? text : "") == 0;
}

bool GetClipboardText(std::string& text) {
    if (!HasVideo() || !Sdl()->HasClipboardText()) return false;
    char* held = Sdl()->GetClipboardText();
    if (held == nullptr) return false;
    bool any = held[0] != 0;
    if (any) text = held;
    // The string comes from SDL's allocator, so it goes back through SDL's own free, and only
    // after it has been copied.
    Sdl()->free(held);
    return any;
}

void ServeClipboardRequests() {
    // A pass without running video does nothing; it does not start SDL.
    if (SdlVideoRunning()) SdlIfLoaded()->PumpEvents();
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

// Works while the clipboard is held too, as it does not look at that flag.
void ClearClipboardBitmap() {
    PictureClipboard& clipboard = Pictures();
    clipboard.bytes.clear();
    clipboard.bytes.shrink_to_fit();
    clipboard.filled = false;
}

void HoldClipboard(bool held) { Pictures().held = held; }

namespace {

// Shows or hides the pointer, or with SDL_QUERY only asks; SDL_DISABLE when SDL cannot be loaded.
int ShowCursor(int toggle) {
    const SdlLibrary* sdl = Sdl();
    return sdl != nullptr ? sdl->ShowCursor(toggle) : SDL_DISABLE;
}

}  // namespace

void HidePointer() {
    HasVideo();
    ShowCursor(SDL_DISABLE);
}

void ShowPointer() {
    HasVideo();
    ShowCursor(SDL_ENABLE);
}

bool IsPointerShown() { return ShowCursor(SDL_QUERY) == SDL_ENABLE; }
