// Bitmaps exported to SWF files of their own: the file holds the bitmap's shape alone, written after
// the main file, and the main movie holds a sprite that loads it at run time.
#pragma once

#include <cstdint>
#include <string>

class CBitmap;
class CObject;
class CSwfExport;

// The bitmap as a movie of its own in the component folder, queued to be written after the main file
// (its stage width x height, the canvas size for 0); relative gets the path the main movie loads it
// by. An existing file is kept when "component_replace" is off. False when nothing could be made.
bool ExportBitmapComponentSwf(CSwfExport& ex, CBitmap* bitmap, std::string& relative, int32_t width, int32_t height,
                              bool repeat, bool fit);

// The one frame of a bitmap's own movie: its shape (width x height) placed, then stop. False when the
// bitmap has no shape to give.
bool AddBitmapAssetFrame(CSwfExport& own, CBitmap* bitmap, int32_t width, int32_t height, bool repeat, bool smooth,
                         bool fit);

// The bitmap written at once as a movie of its own at the path (the asset an ActionScript 3 movie
// embeds or downloads): version 6, the canvas's size, one frame a second. False when nothing could be
// written (the file layer reports why).
bool WriteBitmapAssetSwf(CObject* exportCopy, CBitmap* bitmap, const std::string& path);

// A picture written at once as a movie of its own at the path: the character placed at depth 1 in its
// one frame, version 6, a stage of width x height pixels (at least 1), one frame a second. False when
// the file cannot be written (the file layer reports why).
bool WritePictureMovieFile(CSwfExport& own, int32_t characterId, double width, double height, const char* path);

// The external bitmap's part of the main movie: its component file, and a sprite of one frame whose
// actions load that file into the sprite, placed as the bitmap's shape would be.
void ExportExternalBitmapSwf(CSwfExport& ex, CBitmap* bitmap);
