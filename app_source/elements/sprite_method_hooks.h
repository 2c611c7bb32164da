// What the script methods every element inherits need of the classes above the element layer: the
// selection of a drawing surface and the text fields scripts create. The bitmap and text-field
// classes install them at start-up; until then the methods that need them do nothing.
#pragma once

#include <cstdint>

struct CRect;
class CImage;
class CUnit;

struct CSpriteMethodHooks {
    // Takes the pending selection rectangle of a bitmap-backed surface: true with the rectangle, and
    // the surface's selection is cleared; false (nothing changed) when the unit has none.
    bool (*takePendingSelection)(CUnit* surface, CRect& rect);
    // A new text field as createTextField makes it: showing its source as plain text, at (x, y), with a
    // canvas of width x height, sized as a new field. Not yet held by anything.
    CImage* (*newTextField)(double x, double y, int32_t width, int32_t height);
};

// Sets the hooks given (non-null); the others stay as they are.
void SetSpriteMethodHooks(const CSpriteMethodHooks& hooks);
const CSpriteMethodHooks& SpriteMethodHooks();
