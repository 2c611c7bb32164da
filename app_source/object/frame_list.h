// The program-wide clipboard of frames that a frame list's copy and paste of frames share. The frame
// list operations themselves are members of CArray (frame_list.cpp).
#pragma once

#include <cstdint>

#include "object/object_forward.h"

int32_t FrameClipboardCount();
CUnit* FrameClipboardAt(int32_t i);
// Releases every frame on the clipboard.
void ClearFrameClipboard();

// A new empty frame (class "Frame", built with its declare flag), not yet held by anybody.
CUnit* NewFrameUnit();
