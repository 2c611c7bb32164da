// Fonts of the platform layer, on fontconfig and FreeType: font descriptions in the sense of the
// program's original system (negative height = em size in pixels, positive height = cell height),
// face matching with fallbacks, metrics, measurement, glyph images and native outlines, and the list
// of installed families.
#pragma once

#include <cstddef>
#include <cstdint>

struct CGlyphMetrics;
struct CGlyphMatrix;

constexpr int kFaceNameSize = 32;  // bytes or units of a face name, terminator included

// Output precision asking for outline (TrueType or OpenType) fonts only.
constexpr uint8_t kOutTrueTypeOnlyPrecision = 7;
// Quality asking for glyphs without anti-aliasing.
constexpr uint8_t kNonAntialiasedQuality = 3;
// Pitch (low bits) and family (high bits) of a description.
constexpr uint8_t kFixedPitch = 1;
constexpr uint8_t kVariablePitch = 2;
constexpr uint8_t kFamilyRoman = 0x10;
constexpr uint8_t kFamilySwiss = 0x20;
constexpr uint8_t kFamilyModern = 0x30;
constexpr uint8_t kFamilyScript = 0x40;
constexpr uint8_t kFamilyDecorative = 0x50;

constexpr int32_t kWeightNormal = 400;
constexpr int32_t kWeightBold = 700;

// A font description with an 8-bit face name. All zero asks for the default font.
struct CLogFont {
    int32_t height;       // < 0: em height in pixels; > 0: cell height (ascent + descent); 0: default
    int32_t width;        // average character width, 0 for the face's own proportions
    int32_t escapement;   // text direction in tenths of a degree, counter-clockwise
    int32_t orientation;  // tenths of a degree (kept; escapement decides the drawing)
    int32_t weight;       // 0 default, 400 normal, 700 bold
    uint8_t italic;
    uint8_t underline;
    uint8_t strikeOut;
    uint8_t charSet;
    uint8_t outPrecision;
    uint8_t clipPrecision;
    uint8_t quality;
    uint8_t pitchAndFamily;
    char faceName[kFaceNameSize];
};

// The same with a 16-bit face name.
struct CLogFontWide {
    int32_t height;
    int32_t width;
    int32_t escapement;
    int32_t orientation;
    int32_t weight;
    uint8_t italic;
    uint8_t underline;
    uint8_t strikeOut;
    uint8_t charSet;
    uint8_t outPrecision;
    uint8_t clipPrecision;
    uint8_t quality;
    uint8_t pitchAndFamily;
    char16_t faceName[kFaceNameSize];
};

// Bits of CTextMetrics::pitchAndFamily (low nibble).
constexpr uint8_t kMetricVariablePitch = 0x01;  // set for a proportional font, clear for fixed pitch
constexpr uint8_t kMetricVector = 0x02;
constexpr uint8_t kMetricTrueType = 0x04;

struct CTextMetrics {
    int32_t height;  // ascent + descent
    int32_t ascent;
    int32_t descent;
    int32_t internalLeading;  // height - em height
    int32_t externalLeading;  // extra space the face asks for between lines
    int32_t aveCharWidth;
    int32_t maxCharWidth;
    int32_t weight;
    int32_t overhang;
    uint8_t italic;
    uint8_t underlined;
    uint8_t struckOut;
    uint8_t pitchAndFamily;
    uint8_t charSet;
};

// Font type reported by the family list for outline fonts.
constexpr uint32_t kTrueTypeFontType = 4;

class CFont;

CFont* CreateFontIndirect(const CLogFont& description);
CFont* CreateFontIndirectWide(const CLogFontWide& description);
void DeleteFont(CFont* font);
// The font every device context uses until another is selected (never deleted).
CFont* DefaultFont();

// The description the font was created from (a wide face name comes back as UTF-8).
void GetFontDescription(const CFont* font, CLogFont* out);
// The family name of the face actually used.
const char* FontFamilyName(const CFont* font);
void GetFontMetrics(const CFont* font, CTextMetrics* out);
// The character set of the description (which code page 8-bit text is in).
int FontCharSet(const CFont* font);
// Pen advance of one character in whole pixels, unrotated; missing characters use the default glyph.
int32_t FontCharAdvance(CFont* font, uint32_t codePoint);
// Underline and strike-out lines: position in pixels below (underline) or above (strike-out) the
// baseline, thickness in pixels.
void FontDecorations(const CFont* font, int32_t* underlinePosition, int32_t* underlineThickness,
                     int32_t* strikeoutPosition, int32_t* strikeoutThickness);
// Rotation of the text direction in tenths of a degree.
int32_t FontEscapement(const CFont* font);

// Coverage image of one glyph, placed relative to the pen position rounded down to whole pixels (y down).
struct CGlyphImage {
    int32_t left;   // pixels right of the pen
    int32_t top;    // pixels below the pen (negative above the baseline)
    int32_t width;
    int32_t height;
    int32_t pitch;  // bytes from one row to the next
    bool mono;      // one bit per pixel (most significant first), else one byte of coverage
    const uint8_t* bits;
};

// Splits a cubic Bezier curve (p0, c1, c2, p3 as x, y pairs) into at most maxPieces quadratic pieces
// within the tolerance; writes control x, y and end x, y per piece and returns the piece count.
int CubicToQuadratics(const double points[8], double tolerance, double* out, int maxPieces);

// Renders one character with the pen at (penX, penY) in 1/64 pixel, y down, along the font's
// escapement; the image stays valid until the next call on the font. Also gives the pen movement
// (1/64 pixel, y down). False when nothing could be rendered (the advance is still set).
bool FontRenderGlyph(CFont* font, uint32_t codePoint, int64_t penX, int64_t penY, CGlyphImage* image,
                     int64_t* advanceX, int64_t* advanceY);

// A character the font's face lacks comes from the first face fontconfig sorts for the font's
// description that has it (preview, outlines and advances alike); one that no installed face has is
// the face's own .notdef glyph. The file (with "#" and the face index for a fallback face) that gives
// the character:
const char* FontFileForChar(CFont* font, uint32_t codePoint);
// The file of the font's own face, and its em size in pixels.
const char* FontFileName(const CFont* font);
double FontPixelsPerEm(const CFont* font);
// Unhinted, unrounded pen advance of one character in pixels (movie text).
double FontOutlineAdvance(CFont* font, uint32_t codePoint);
// A font on a face read from memory (the bytes stay the caller's and must outlive the font), at an em
// size in pixels; no fallback. Null when FreeType cannot read a scalable face from the bytes.
CFont* CreateFontFromMemory(const void* data, size_t size, int32_t pixelsPerEm);

// Native outline of one character (see platform/glyph_records.h). No buffer or size 0: the size needed.
int32_t FontGlyphOutline(CFont* font, uint32_t codePoint, CGlyphMetrics* metrics, uint32_t bufferSize, void* buffer,
                         const CGlyphMatrix* matrix);

// The same outline handed piece by piece to the visitor as it is read from the face, with no records
// made (the pieces WalkGlyphOutline finds in FontGlyphOutline's records), and the unhinted advance in
// pixels (as FontOutlineAdvance gives it). False when the character has no outline.
class CGlyphOutlineVisitor;
bool FontVisitGlyphOutline(CFont* font, uint32_t codePoint, const CGlyphMatrix* matrix, CGlyphOutlineVisitor& visitor,
                           double* advance);

// Calls back once per installed family (sorted by name) with a description at a default size, its
// metrics and its font type (kTrueTypeFontType for outline fonts); stops when the callback answers 0.
// Only families covering the character set are listed (0 and 1: Latin text).
using FontFamilyCallback = int (*)(const CLogFont* description, const CTextMetrics* metrics, uint32_t fontType,
                                   void* parameter);
void EnumFontFamilies(int charset, FontFamilyCallback callback, void* parameter);

// Converts n bytes of 8-bit text in a font character set to UTF-16 units; returns the units written
// (at most outSize). Character set 134 is UTF-8, the ANSI sets use Windows-1252.
int CharsetTextToUnits(int charset, const char* text, int n, char16_t* out, int outSize);
