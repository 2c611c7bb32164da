// The banner shown at the start of an editor: the page "main_banner.html" in a small popup window
// centred on the desktop, which closes itself after its time or when clicked. Start-up may wait a
// while with it up, keeping messages and idle work going.
#pragma once

#include <cstdint>

#include "platform/window.h"

// Shows the banner page, then waits the wait time (messages and idle steps go on); the window stays
// for wait + second + third milliseconds in all. The window, or null when none could be made.
CPlatformWindow* ShowBanner(const char* page, int32_t wait, int32_t second, int32_t third);
bool IsBannerShown();
intptr_t BannerWindowProc(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
