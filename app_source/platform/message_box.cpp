/*
 * Answers a question through the first means available: the installed hook, an SDL box, or a line
 * on standard error with the default button as the answer. The flags are decoded once into a
 * ButtonSet and a default index, which the SDL path and the fallback share, so both agree on the
 * default. Text bound for the terminal goes through TerminalText first.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sdl_library.h"

namespace {

MessageBoxHook g_hook = nullptr;
void* g_hookUser = nullptr;

struct ButtonSet {
    int count;
    SDL_MessageBoxButtonData buttons[3];
};

ButtonSet ButtonsFor(uint32_t flags) {
    switch (flags & kMbButtonMask) {
        case kMbOkCancel:
            return {2, {{0, kIdOk, "OK"}, {0, kIdCancel, "Cancel"}, {}}};
        case kMbYesNoCancel:
            return {3, {{0, kIdYes, "Yes"}, {0, kIdNo, "No"}, {0, kIdCancel, "Cancel"}}};
        case kMbYesNo:
            return {2, {{0, kIdYes, "Yes"}, {0, kIdNo, "No"}, {}}};
        default:
            return {1, {{0, kIdOk, "OK"}, {}, {}}};
    }
}

int DefaultButton(const ButtonSet& set, uint32_t flags) {
    // The third-button flag wins if both are set. An index past the set falls back to the first
    // button, so Yes/No with kMbDefaultButton3 defaults to Yes.
    int index = (flags & kMbDefaultButton3) ? 2 : (flags & kMbDefaultButton2) ? 1 : 0;
    if (index >= set.count) index = 0;
    return index;
}

const char* ButtonName(int id) {
    switch (id) {
        case kIdCancel: return "Cancel";
        case kIdYes: return "Yes";
        case kIdNo: return "No";
        default: return "OK";
    }
}

// A text as the terminal shows it: control characters (escape sequences among them) come out as
// \xNN, so that text from a document or a script cannot move the cursor or recolour the terminal.
// Line breaks and tabs stay.
std::string TerminalText(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // The unsigned copy matters: bytes from 0x80 up, as in UTF-8 text, would be negative in a
        // signed char and be escaped too. An escape character becomes the four characters \x1B.
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

bool HasDisplay() {
    const char* driver = getenv("SDL_VIDEODRIVER");
    // These two SDL drivers show nothing, so a box there could never be answered, even with
    // DISPLAY set.
    if (driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0)) return false;
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void SetMessageBoxHook(MessageBoxHook hook, void* user) {
    g_hook = hook;
    g_hookUser = user;
}

int ShowMessageBox(void* owner, const char* text, const char* title, uint32_t flags) {
    if (!text) text = "";
    if (!title) title = "";
    // Comes after the null replacements, so a hook gets valid strings, and before the display
    // check, so it works without a display.
    if (g_hook) return g_hook(text, title, flags, g_hookUser);

    ButtonSet set = ButtonsFor(flags);
    int defaultIndex = DefaultButton(set, flags);
    const SdlLibrary* sdl = HasDisplay() ? Sdl() : nullptr;
    if (sdl != nullptr) {
        set.buttons[defaultIndex].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        for (int i = 0; i < set.count; ++i) {
            if (set.buttons[i].buttonid == kIdCancel) set.buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        }
        uint32_t icon = flags & kMbIconMask;
        SDL_MessageBoxData data{};
        data.flags = icon == kMbIconError     ? SDL_MESSAGEBOX_ERROR
                     : icon == kMbIconWarning ? SDL_MESSAGEBOX_WARNING
                                              : SDL_MESSAGEBOX_INFORMATION;
        data.window = static_cast<SDL_Window*>(owner);
        data.title = title;
        data.message = text;
        data.numbuttons = set.count;
        data.buttons = set.buttons;
        int chosen = -1;
        // A box closed without a button leaves chosen negative and counts as Cancel, even for sets
        // without a Cancel button; callers of Yes/No boxes must expect kIdCancel.
        if (sdl->ShowMessageBox(&data, &chosen) == 0) return chosen < 0 ? kIdCancel : chosen;
        // No box could be shown after all: fall through to standard error.
    }
    int answer = set.buttons[defaultIndex].buttonid;
    std::string shown = TerminalText(text != nullptr ? text : "");
    if (set.count > 1) {
        fprintf(stderr, "%s: %s [%s]\n", title, shown.c_str(), ButtonName(answer));
    } else {
        fprintf(stderr, "%s: %s\n", title, shown.c_str());
    }
    fflush(stderr);
    return answer;
}

void WriteTerminalLine(const char* text) {
    std::string shown = TerminalText(text != nullptr ? text : "");
    fprintf(stderr, "%s\n", shown.c_str());
    fflush(stderr);
}
