// CTextElement (script class "TextElement", type id 336): a text shown as vector paint. Every rebuild
// reads the outline of each character from a system font and makes the element's children: one
// painting per letter ("separate", or "sprites" with each letter a sprite) or one painting for the
// whole text. The children take the element's brush.
#pragma once

#include <cstdint>

#include "elements/image.h"

class CBrush;
class CBrushStroke;
class CPaint;

constexpr int32_t kTypeTextElement = 336;

class CTextElement : public CImage {
public:
    explicit CTextElement(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Rebuild(bool flag) override;
    void UpdateBrush() override;
    bool IsContainerElement() const override { return true; }
    bool IsTextElement() const override { return true; }

    void DeclareProperties();
    // Replaces the children by the shapes of the text.
    void BuildOutlines(const char* text);
    // Sets shadow_on to false on every child painting.
    void ClearChildShadows();
    // The brush property (null when it holds no brush).
    CBrush* GetTextBrush() const;

    // Appends the contours of a native outline (platform/glyph_records.h) to the brush's stroke stream:
    // each point (X, Y) goes to y' = Y scaleY + offsetY, x' = X scaleX - slant y' + offsetX; a contour is
    // a "line segment" start, "line segment" and "bezier segment" pieces, a closing line when its last
    // point is not its start, and a "close font" stroke. The last close-font stroke, or null when the
    // buffer holds no contour. A contour whose byte size is smaller than its header or reaches past the
    // buffer ends the reading, as does a curve record that reaches past its contour.
    static CBrushStroke* AppendGlyphOutline(CBrush* brush, const void* buffer, uint32_t size, double slant,
                                            double scaleX, double scaleY, double offsetX, double offsetY);
};

// Registers the TextElement factory; start-up calls it before the table is built.
void RegisterTextClasses();
