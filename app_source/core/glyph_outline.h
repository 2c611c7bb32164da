// The outline of one character of a text in the font selected into a device context, as native
// glyph records (platform/glyph_records.h).
#pragma once

#include <cstdint>

#include "platform/glyph_records.h"

class CDeviceContext;

// The outline of the character at pos in the font selected into dc: for a multi-byte character set
// one UTF-8 character is decoded (pos is left on its last byte) and asked for as a 16-bit unit;
// otherwise the byte at pos is asked for in the font's code page. With no buffer (or size 0) the
// answer is the size the outline needs; otherwise the bytes written; kGlyphError on failure.
int32_t GetCharGlyphOutline(CDeviceContext* dc, const char* text, int& pos, int charset, CGlyphMetrics* metrics,
                            uint32_t bufferSize, void* buffer, const CGlyphMatrix* matrix);
