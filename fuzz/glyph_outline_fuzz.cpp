// libFuzzer target: glyph outlines from hostile bytes. The first byte chooses the reading:
//  - even: the rest is a font file, opened as a FreeType memory face at a small em; the outlines of a
//    few characters (chosen by the next bytes) are built, appended to a brush and turned into SWF glyph
//    shapes, which are written;
//  - odd: the rest is a native outline buffer (platform/glyph_records.h) given to the brush walk and to
//    the SWF glyph conversion directly, which must refuse contours smaller than their header or
//    reaching past the buffer.
// Either way the glyph written straight into SHAPE bytes must equal the written shape records, and
// for a font so must the glyph written as the face hands its outline over.
// Seeds are subsets of installed fonts cut by pyftsubset (fuzz/corpus/glyph_outline). The kept corpus
// is replayed by CTest.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/byte_stream.h"
#include "elements/text/text_element.h"
#include "fuzz_common.h"
#include "platform/fonts.h"
#include "platform/glyph_records.h"
#include "shell/startup.h"
#include "swf/swf_font.h"
#include "values/value_units.h"
#include "vector/brush.h"

namespace {

void Convert(CBrush* brush, const uint8_t* outline, uint32_t size) {
    CTextElement::AppendGlyphOutline(brush, outline, size, 0.1, 0.2, 0.2, 3, 4);
    CSwfShapeRecords* shape = GlyphOutlineToSwfShape(outline, size, 0, 0);
    CByteStream out;
    shape->Write(out);
    out.FlushBits();
    delete shape;
    // The glyph written straight into bytes is the records' bytes whenever its edges fit.
    std::vector<uint8_t> encoded;
    if (EncodeGlyphOutline(outline, size, encoded) &&
        (encoded.size() != static_cast<size_t>(out.length) ||
         (out.length > 0 && std::memcmp(encoded.data(), out.data, encoded.size()) != 0)))
        __builtin_trap();
    brush->ClearArray(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Start(fuzz::kAllLayers);
    if (size < 1)
        return 0;
    CBrush* brush = NewBrush("fuzz");
    AddReference(brush);
    if ((data[0] & 1) != 0) {
        // The buffer is copied so that reads past it are seen by the sanitizer.
        std::vector<uint8_t> outline(data + 1, data + size);
        Convert(brush, outline.data(), static_cast<uint32_t>(outline.size()));
    } else if (size > 8) {
        const uint32_t codes[] = {'A', 'g', '@', 0x416, 0x4E2D, 0xE9, ' ', 0xFFFF};
        std::vector<uint8_t> file(data + 5, data + size);
        CFont* font = CreateFontFromMemory(file.data(), file.size(), 8 + data[1] % 40);
        if (font != nullptr) {
            const CGlyphMatrix flip = {65536, 0, 0, -65536};
            for (int i = 2; i < 5; i++) {
                uint32_t code = codes[data[i] % 8];
                CGlyphMetrics metrics{};
                int32_t n = FontGlyphOutline(font, code, &metrics, 0, nullptr, &flip);
                if (n <= 0 || n > (1 << 24))
                    continue;
                std::vector<uint8_t> outline(static_cast<size_t>(n));
                int32_t got = FontGlyphOutline(font, code, nullptr, static_cast<uint32_t>(n), outline.data(), &flip);
                if (got > 0) {
                    Convert(brush, outline.data(), static_cast<uint32_t>(got));
                    // The glyph written as the face hands its outline over is the records' glyph.
                    std::vector<uint8_t> direct, encoded;
                    if (EncodeFontGlyph(font, code, direct, nullptr) == 1 &&
                        EncodeGlyphOutline(outline.data(), static_cast<uint32_t>(got), encoded) && direct != encoded)
                        __builtin_trap();
                }
                FontOutlineAdvance(font, code);
            }
            DeleteFont(font);
        }
    }
    ReleaseReference(brush);
    return 0;
}
