// The one message loop of the program and its idle work. Messages are dispatched first; only when none
// waits does one idle step run: the idle objects tick (playing movies), the idle callbacks run (the
// deferred window updates) and the pending jobs render (deferred canvas redraws).
#pragma once

#include <cstdint>

#include "platform/window.h"

// Runs until the quit flag is set and no message waits; returns 0.
int RunMainLoop();
// Handles one waiting message, or does one idle step when none waits.
void StepMessageLoop();
// Dispatches every waiting message (no pre-processing, no idle work).
void PumpMessages();
// One idle step.
void ProcessIdle();
// The loop's handling of one message: pointer forwarding, translation, dispatch.
void DispatchAppMessage(const CWindowMessage& message);
void SetQuitFlag();
bool IsQuitFlagSet();

using IdleCallback = void (*)();
// Appends unless listed.
void AddIdleCallback(IdleCallback callback);
void RemoveIdleCallback(IdleCallback callback);
int32_t IdleCallbackCount();

// The window that last received a pointer move with the left button up.
CPlatformWindow* GetPointerWindow();

// Called by RunMainLoop whenever the queue is empty, before it waits or works (outside requests).
void SetLoopWatch(void (*watch)());

// Tests: how an idle step sleeps (null: really, for the milliseconds), and a fresh loop state.
void SetIdleSleep(void (*sleep)(int32_t milliseconds));
void ResetMainLoop();
