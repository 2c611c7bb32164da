/*
 * Asks the device context for one character's outline, choosing by character set between a decoded
 * UTF-8 character and a single byte. Only the multi-byte path can move pos.
 */
#include "core/glyph_outline.h"

#include "core/charset.h"
#include "platform/device_context.h"

int32_t GetCharGlyphOutline(CDeviceContext* dc, const char* text, int& pos, int charset, CGlyphMetrics* metrics,
                            uint32_t bufferSize, void* buffer, const CGlyphMatrix* matrix) {
    if (!dc || !text)
        return kGlyphError;
    if (IsMultiByteCharset(charset)) {
        int unit = DecodeUtf8(text, pos);
        return dc->GetGlyphOutlineWide(static_cast<char16_t>(unit), metrics, bufferSize, buffer, matrix);
    }
    return dc->GetGlyphOutlineAnsi(static_cast<uint8_t>(text[pos]), metrics, bufferSize, buffer, matrix);
}
