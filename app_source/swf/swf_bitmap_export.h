// Bitmap elements in SWF exports: the bitmap character (a lossless palette image, a lossless 32-bit
// image, a JPEG with or without alpha, or the source JPEG file itself), shared by every element linked
// to the same file, and the rectangle shape filled with it.
#pragma once

#include <cstdint>

#include "swf/shape_outline.h"

class CArray;
class CBitmap;
class CSwfCharacterTag;
class CSwfDefineShape;

// The element's SWF export: its bitmap shape at (0, 0), placed at the next depth. Nothing in a shadow
// pass (flags bit 2) or when the element cannot be made usable. The element is appended to the list.
void ExportBitmapElementSwf(CSwfExportTarget& target, CBitmap* bitmap, CArray* exportList, uint32_t flags);

// Defines the bitmap character when needed (linked elements reuse the one of their file), adds the
// rectangle shape filled with it and places the shape at the next depth with flags 256 at (x, y), as
// a placement of the bitmap, or of owner with ownerFlags when an owner is given (a painting rendered
// into the bitmap). The shape's character id and depth go to the out parameters when given. False when
// nothing was added.
bool ExportSwfBitmapShape(CSwfExportTarget& target, CBitmap* bitmap, int32_t width, int32_t height, bool repeat,
                          bool smooth, bool fit, int32_t x, int32_t y, int32_t* outId = nullptr,
                          int32_t* outDepth = nullptr, CObject* owner = nullptr, uint32_t ownerFlags = 0);

// Adds the bitmap character to the movie and registers the element's load file with it; its id, or -1.
int32_t ExportSwfBitmapCharacter(CSwfExportTarget& target, CBitmap* bitmap);

// The bitmap record by "compression_mode" and "compression_quality" ("project" takes the project's
// quality in the "auto" choice); null when none can be made.
CSwfCharacterTag* ExportSwfBitmapData(CSwfExportTarget& target, CBitmap* bitmap);

// A DefineShape of width x height pixels filled with the bitmap character.
CSwfDefineShape* ExportSwfBitmapFill(CBitmap* bitmap, int32_t characterId, int32_t width, int32_t height, bool repeat,
                                     bool smooth, bool fit);

// "smooth_render" "on", or "project" when the project's "swf_quality" is "best".
bool IsSmoothRender(CSwfExportTarget& target, CBitmap* bitmap);

// The component table of the lossless 32-bit image for a quality: lower qualities drop low bits.
void BuildLosslessQualityTable(double quality, uint8_t table[256]);

// One alpha byte per pixel, rows from the top: the pixel's alpha on 32-bit canvases, else 255; with
// applyKey, 0 on key pixels. Empty when the element has no canvas.
bool GetAlphaMask(CBitmap* bitmap, bool applyKey, CByteStream& out);

// The record makers of the choice, each null when it cannot be made.
CSwfCharacterTag* ExportSwfLossless(CBitmap* bitmap, double quality);
CSwfCharacterTag* ExportSwfLosslessArgb(CBitmap* bitmap, double quality);
CSwfCharacterTag* ExportSwfJpeg(CBitmap* bitmap, int32_t quality);
// The element's own JPEG file, while the canvas still equals what the file decodes to.
CSwfCharacterTag* ExportSwfSourceJpeg(CBitmap* bitmap);
