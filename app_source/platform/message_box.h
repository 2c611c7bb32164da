// Message boxes: an SDL message box when a display is there, otherwise the text on standard error and
// the default button as the answer, so that a run without a display never waits for a person.
#pragma once

#include <cstdint>

// Flags and answers keep the values of the system interface the callers were written against.
enum : uint32_t {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbYesNoCancel = 0x3,
    kMbYesNo = 0x4,
    kMbButtonMask = 0xF,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
    kMbIconMask = 0xF0,
    kMbDefaultButton2 = 0x100,
    kMbDefaultButton3 = 0x200,
    kMbSystemModal = 0x1000,
};

enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// Shows the box and answers the button chosen. owner is the owning window (an SDL_Window*) or null.
int ShowMessageBox(void* owner, const char* text, const char* title, uint32_t flags);

// True when boxes can be shown on a display (a display is named and SDL is not told to stay off-screen).
bool HasDisplay();

// Writes a line of text and a line break to standard error, control characters (escape sequences
// among them) shown as \xNN so that text from a document or a script cannot drive the terminal.
void WriteTerminalLine(const char* text);

// Tests and tools may take every box over: the hook answers in place of the person. Null restores
// the normal boxes.
using MessageBoxHook = int (*)(const char* text, const char* title, uint32_t flags, void* user);
void SetMessageBoxHook(MessageBoxHook hook, void* user);
