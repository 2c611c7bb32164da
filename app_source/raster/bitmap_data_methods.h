// The script methods of BitmapData, registered once for the class, and the door through which "draw"
// reaches the elements that sit above the canvas code.
#pragma once

#include "platform/rect.h"

class CBitmapData;
class CMatrix;
class CUnit;

void RegisterBitmapDataMethods(CUnit* prototype);

// Draws a source element into the buffer through the given matrix, within the clip (null: the whole
// buffer). The Bitmap element code installs it at start-up; without it "draw" draws nothing.
using BitmapDataDrawHook = bool (*)(CBitmapData* target, CUnit* source, CMatrix* matrix, const CRect* clip);
void SetBitmapDataDrawHook(BitmapDataDrawHook hook);
