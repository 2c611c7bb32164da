/*
 * Turns font descriptions into open FreeType faces and answers for their metrics, advances, glyph
 * images and outlines. A description goes through MatchFace to a file and index, CreateFontFrom
 * opens or reuses the face, and ComputeMetrics sets its size; after that, calls about a character
 * go through ResolveSource, which picks the font's own face or a fallback one. A face has a single
 * current glyph slot and a single transform, so the code clears the transform around its loads and
 * copies out what must outlast the next load. Character results are cached in the font; remembered
 * matches and idle faces are shared between fonts.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/font_match_memory.h"
#include "platform/glyph_records.h"
#include "platform/report.h"

namespace {

FT_Library gLibrary = nullptr;
bool gLibraryFailed = false;

FT_Library Library() {
    if (!gLibrary && !gLibraryFailed) {
        if (FT_Init_FreeType(&gLibrary) != 0) {
            gLibrary = nullptr;
            gLibraryFailed = true;
            PlatformReport("Cannot start the font engine");
        }
    }
    return gLibrary;
}

constexpr int32_t kDefaultCellHeight = 16;  // size of a description with height 0
constexpr double kMaxPixelsPerEm = 8192;
constexpr FT_Fixed kObliqueShear = 0x0366A;  // slant of a synthesised italic (about 12 degrees)

int64_t Round64(double v) { return static_cast<int64_t>(std::llround(v)); }

// Faces of closed fonts, kept open for the next font of the same file and index: a font list or a page
// makes and drops fonts of a few faces over and over, and opening a face reads and parses its file.
// Each face serves one font at a time; the oldest idle face is closed once the pool is full.
struct IdleFace {
    std::string key;  // file and index
    FT_Face face;
};
constexpr size_t kIdleFaceLimit = 16;

std::vector<IdleFace>& IdleFaces() {
    static auto* faces = new std::vector<IdleFace>;  // lives for the run (faces stay reachable)
    return *faces;
}

std::string FaceKey(const std::string& file, int index) { return file + "#" + std::to_string(index); }

// Hands the face over: it leaves the pool and belongs to the caller, so two fonts do not share its
// size and glyph slot. The search runs from the newest entry; std::next(it).base() is the forward
// iterator of the element a reverse iterator stands on, which erase needs.
FT_Face TakeIdleFace(const std::string& key) {
    auto& faces = IdleFaces();
    for (auto it = faces.rbegin(); it != faces.rend(); ++it) {
        if (it->key != key) continue;
        FT_Face face = it->face;
        faces.erase(std::next(it).base());
        return face;
    }
    return nullptr;
}

// Takes ownership of the face. Its transform is cleared because the next font would inherit it;
// size and character map are set again when a font takes it. Entries are added at the back, so
// front() is the one idle longest: with 16 kept, a seventeenth closes it.
void KeepIdleFace(std::string key, FT_Face face) {
    auto& faces = IdleFaces();
    FT_Set_Transform(face, nullptr, nullptr);
    if (faces.size() >= kIdleFaceLimit) {
        FT_Done_Face(faces.front().face);
        faces.erase(faces.begin());
    }
    faces.push_back(IdleFace{std::move(key), face});
}

}  // namespace

// An open font with its measurements and caches. It owns face and the faces in fallbackFaces; the
// pointers in sources only refer to these. The caches are not keyed by size or style, so a
// different size needs a new font.
class CFont {
public:
    CLogFont description{};
    std::string family;
    std::string file;
    int faceIndex = 0;  // within the file
    FT_Face face = nullptr;
    double pixelsPerEm = 0;   // vertical em size in pixels
    double xPixelsPerEm = 0;  // horizontal em size (differs with a requested width)
    bool syntheticBold = false;
    bool syntheticItalic = false;
    bool antialias = true;
    FT_Pos boldStrength = 0;  // 1/64 pixel
    double cosA = 1, sinA = 0;
    CTextMetrics metrics{};
    int32_t underlinePosition = 0;   // pixels below the baseline
    int32_t underlineThickness = 1;
    int32_t strikeoutPosition = 0;   // pixels above the baseline
    int32_t strikeoutThickness = 1;
    std::unordered_map<uint32_t, int32_t> advances;
    int32_t latinAdvances[256];  // the advances of codes below 256 once known (-1: not yet)
    bool latinAdvancesSet = false;
    // Per-character fallback: the faces fontconfig sorts after the matched one, opened on first use.
    std::string matchName;
    uint8_t pitchAndFamily = 0;
    bool outlineOnly = false;
    // Owned. It stays null when fontconfig could not start or gave no list, and sortDone keeps it
    // from being asked again.
    FcFontSet* sorted = nullptr;
    bool sortDone = false;
    // Holds null for a file that could not be opened, so it is not tried again for another
    // character.
    std::map<std::string, FT_Face> fallbackFaces;  // by file and index
    struct Source {
        FT_Face face;
        FT_UInt index;
    };
    std::unordered_map<uint32_t, Source> sources;
    const void* memory = nullptr;  // a face read from memory (no fallback)
    // The outline built last: asking for the size and then for the records builds it once.
    struct OutlineCache {
        bool valid = false;
        uint32_t code = 0;
        CGlyphMatrix matrix{};
        std::vector<uint8_t> bytes;
        CGlyphMetrics metrics{};
    } outlineCache;
    std::unordered_map<uint32_t, double> outlineAdvances;  // unhinted, pixels
    // Rendered glyph images by character and pen phase (1/64 pixel), so that text drawn again (pages
    // redraw on every change) does not run the hinter each time.
    struct RenderedGlyph {
        CGlyphImage image{};
        std::vector<uint8_t> bits;
        bool ok = false;
    };
    std::unordered_map<uint64_t, RenderedGlyph> renderedGlyphs;

    ~CFont() {
        // Only a face opened from a file can serve another font, so it goes back to the pool; a
        // face read from memory depends on the caller's bytes and is closed. Fallback faces are
        // closed too.
        if (face && !memory && !file.empty())
            KeepIdleFace(FaceKey(file, faceIndex), face);
        else if (face)
            FT_Done_Face(face);
        for (auto& entry : fallbackFaces)
            if (entry.second)
                FT_Done_Face(entry.second);
        if (sorted)
            FcFontSetDestroy(sorted);
    }

    FT_Int32 LoadTarget() const { return antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO; }

    FT_UInt GlyphIndex(uint32_t codePoint) const {
        // Index 0 means the face has no such character. Symbol fonts keep their glyphs in the
        // private range at 0xF000, so code 0x41 that is not found directly is looked up again as
        // 0xF041.
        FT_UInt index = FT_Get_Char_Index(face, codePoint);
        if (index == 0 && face->charmap && face->charmap->encoding == FT_ENCODING_MS_SYMBOL && codePoint < 0x100)
            index = FT_Get_Char_Index(face, 0xF000 + codePoint);
        return index;
    }
};

// ---- matching ----

static const char* GenericFamilyFor(uint8_t pitchAndFamily) {
    if ((pitchAndFamily & 3) == kFixedPitch)
        return "monospace";
    switch (pitchAndFamily & 0xF0) {
    case kFamilyRoman: return "serif";
    case kFamilyModern: return "monospace";
    case kFamilyScript: return "cursive";
    case kFamilyDecorative: return "fantasy";
    default: return "sans-serif";
    }
}


// The pattern a description asks fontconfig for, substituted and ready for matching or sorting.
static FcPattern* DescriptionPattern(const char* faceName, uint8_t pitchAndFamily, int32_t weight, bool italic) {
    FcPattern* pattern = FcPatternCreate();
    // fontconfig prefers families in the order added: the asked name first, then the generic one
    // for when it is not installed.
    if (faceName && faceName[0])
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(GenericFamilyFor(pitchAndFamily)));
    // fontconfig has its own weight scale, so 700 becomes its bold value of 200; a weight of 0 or
    // less counts as normal and one above 1000 as 1000.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight > 0 ? std::min(weight, 1000) : kWeightNormal));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

// Asks fontconfig itself, which offers the nearest font it has, so a match may be of quite another
// family; the caller judges weight and slant from out. out may be partly filled when the result is
// false, which MatchFace hides by passing a local answer.
static bool MatchFaceUncached(const char* faceName, uint8_t pitchAndFamily, int32_t weight, bool italic,
                              bool outlineOnly, CFontMatch& out) {
    FcPattern* pattern = DescriptionPattern(faceName, pitchAndFamily, weight, italic);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* text = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch;
    if (ok) {
        out.file = reinterpret_cast<const char*>(text);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &out.index) != FcResultMatch)
            out.index = 0;
        if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch)
            out.family = reinterpret_cast<const char*>(text);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &out.weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &out.slant);
        if (FcPatternGetString(match, FC_FONTFORMAT, 0, &text) == FcResultMatch)
            out.format = reinterpret_cast<const char*>(text);
        // Outline fonts of the kind the original system accepts as TrueType: TrueType and OpenType.
        if (outlineOnly && out.format != "TrueType" && out.format != "CFF")
            ok = false;
    }
    FcPatternDestroy(match);
    return ok;
}

// Answers of this run and of earlier ones; read at the first match, written again at each new one
// (a start asks for a handful of faces, and the file is rewritten in a fraction of a millisecond).
static CFontMatchMemory& Matches() {
    static CFontMatchMemory* memory = [] {
        auto* made = new CFontMatchMemory;  // lives for the run
        made->Load(FontMatchMemoryPath());
        return made;
    }();
    return *memory;
}

// The face fontconfig chooses for a description; the same description (as far as matching reads it)
// gets the same answer for the whole run and, while fontconfig's configuration and font folders stay
// as they were, in later runs (platform/font_match_memory.h), which then need not start fontconfig.
static bool MatchFace(const char* faceName, uint8_t pitchAndFamily, int32_t weight, bool italic, bool outlineOnly,
                      CFontMatch& out) {
    // The key holds just what matching depends on. "Arial" with variable pitch, no family bits,
    // weight 0, upright and outlineOnly false gives "Arial", a zero byte, "sans-serif", a zero
    // byte and "400ra". The zero bytes keep the name from running into the next part.
    std::string key = faceName ? faceName : "";
    key += '\0';
    key += GenericFamilyFor(pitchAndFamily);
    key += '\0' + std::to_string(weight > 0 ? std::min(weight, 1000) : kWeightNormal);
    key += italic ? "i" : "r";
    key += outlineOnly ? "o" : "a";
    CFontMatchMemory& matches = Matches();
    if (const CFontMatch* known = matches.Find(key)) {
        if (known->ok) out = *known;
        return known->ok;
    }
    // This failure is not remembered, so a later call tries again.
    if (!FcInit())
        return false;
    CFontMatch answer;
    // Values for a match that does not state its weight or slant: FcPatternGetInteger leaves them
    // untouched when the property is missing.
    answer.weight = FC_WEIGHT_REGULAR;
    answer.slant = FC_SLANT_ROMAN;
    answer.ok = MatchFaceUncached(faceName, pitchAndFamily, weight, italic, outlineOnly, answer);
    if (answer.ok) out = answer;
    const bool ok = answer.ok;
    matches.Add(std::move(key), std::move(answer));
    matches.Save(FontMatchMemoryPath());
    return ok;
}

// ---- sizes and metrics ----

static void ComputeMetrics(CFont* font) {
    // Derives what depends on the size: em sizes, text metrics, line decorations and the strength
    // of synthetic bold. The steps build on each other: ascent and descent in font units give the
    // em size, FT_Set_Char_Size applies it to the face, and only then may a glyph be loaded, as
    // FontCharAdvance does for 'x'.
    FT_Face face = font->face;
    const double upem = face->units_per_EM ? face->units_per_EM : 2048;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    double winAscent = face->ascender, winDescent = -face->descender;
    // Version 0xFFFF marks an OS/2 table that is not there; the face's own ascender and descender
    // stay in use then, the descender with its sign turned because it counts upward.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
    }
    if (winAscent + winDescent <= 0) {
        winAscent = upem * 0.8;
        winDescent = upem * 0.2;
    }

    const CLogFont& d = font->description;
    double ppem;
    // A negative height is the em size itself, a positive one the height of ascent plus descent.
    // With 1000 units per em, ascent 900 and descent 300, height 16 gives round(16 * 1000 / 1200)
    // = 13 pixels per em, while -16 gives 16.
    if (d.height < 0)
        ppem = -static_cast<double>(d.height);
    else
        ppem = std::round((d.height > 0 ? d.height : kDefaultCellHeight) * upem / (winAscent + winDescent));
    ppem = std::clamp(ppem, 1.0, kMaxPixelsPerEm);
    double xppem = ppem;
    if (d.width > 0) {
        // A requested width is the average character width: with 1000 units per em and an average
        // of 500, width 6 gives 12 horizontal pixels per em. Width 0 keeps the proportions.
        double average = (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0) ? os2->xAvgCharWidth : upem / 2;
        xppem = std::clamp(d.width * upem / average, 1.0, kMaxPixelsPerEm);
    }
    font->pixelsPerEm = ppem;
    font->xPixelsPerEm = xppem;
    // FreeType takes points in 1/64; at 72 dots per inch a point is a pixel.
    FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(Round64(xppem * 64)), static_cast<FT_F26Dot6>(Round64(ppem * 64)),
                     72, 72);

    const double scale = ppem / upem, xscale = xppem / upem;
    CTextMetrics& m = font->metrics;
    m = CTextMetrics{};
    // Ascent and descent are rounded singly and then added, so height equals their sum. For height
    // 16 with the numbers above, 11.7 and 3.9 give 12 + 4 = 16, and the internal leading is 16 -
    // 13 = 3.
    m.ascent = static_cast<int32_t>(std::lround(winAscent * scale));
    m.descent = static_cast<int32_t>(std::lround(winDescent * scale));
    m.height = m.ascent + m.descent;
    m.internalLeading = std::max(0, m.height - static_cast<int32_t>(ppem));
    if (hhea) {
        // The part of the line gap not already taken up by the OS/2 extent: gap 200, OS/2 sum 1200
        // and hhea sum 1100 leave 100 units. A negative rest counts as 0.
        double gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
        m.externalLeading = std::max(0, static_cast<int32_t>(std::lround(gap * scale)));
    }
    if (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
        m.aveCharWidth = static_cast<int32_t>(std::lround(os2->xAvgCharWidth * xscale));
    else
        m.aveCharWidth = FontCharAdvance(font, 'x');
    m.maxCharWidth = static_cast<int32_t>(std::lround(face->max_advance_width * xscale));
    m.weight = d.weight > 0 ? d.weight : kWeightNormal;
    m.italic = d.italic ? 1 : 0;
    m.underlined = d.underline ? 1 : 0;
    m.struckOut = d.strikeOut ? 1 : 0;
    bool fixed = FT_IS_FIXED_WIDTH(face);
    m.pitchAndFamily = (fixed ? 0 : kMetricVariablePitch) | kMetricVector | (FT_IS_SFNT(face) ? kMetricTrueType : 0) |
                       (fixed ? kFamilyModern : (d.pitchAndFamily & 0xF0));
    m.charSet = d.charSet;

    // FreeType gives the underline position upward from the baseline, usually negative; the sign
    // is turned to count downward, and at least one pixel is kept for position and thickness.
    font->underlinePosition = std::max(1, static_cast<int32_t>(std::lround(-face->underline_position * scale)));
    font->underlineThickness = std::max(1, static_cast<int32_t>(std::lround(face->underline_thickness * scale)));
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
        font->strikeoutPosition = static_cast<int32_t>(std::lround(os2->yStrikeoutPosition * scale));
        font->strikeoutThickness = std::max(1, static_cast<int32_t>(std::lround(os2->yStrikeoutSize * scale)));
    } else {
        font->strikeoutPosition = m.ascent / 3;
        font->strikeoutThickness = font->underlineThickness;
    }
    // One twenty-fourth of the em in 1/64 pixel: 24 pixels per em give 64, a whole pixel.
    font->boldStrength = font->syntheticBold ? static_cast<FT_Pos>(Round64(ppem * 64 / 24)) : 0;
}

// ---- creation ----

static CFont* CreateFontFrom(const CLogFont& description, const char* matchName) {
    // Matches, opens and sizes a font that the caller then owns. matchName is used for matching
    // and may be longer than the name the description can hold. When nothing suits the request,
    // DejaVu Sans is tried without the outline-only demand. Null means that no face could be found
    // or opened, or that FreeType did not start.
    FT_Library library = Library();
    if (!library)
        return nullptr;
    bool outlineOnly = description.outPrecision == kOutTrueTypeOnlyPrecision;
    CFontMatch match;
    if (!MatchFace(matchName, description.pitchAndFamily, description.weight, description.italic != 0, outlineOnly,
                   match) &&
        !MatchFace("DejaVu Sans", 0, description.weight, description.italic != 0, false, match)) {
        PlatformReportWithText("Cannot find a font for ", matchName);
        return nullptr;
    }
    CFont* font = new CFont;
    font->matchName = matchName ? matchName : "";
    font->pitchAndFamily = description.pitchAndFamily;
    font->outlineOnly = outlineOnly;
    font->description = description;
    font->description.faceName[kFaceNameSize - 1] = 0;
    font->family = match.family;
    font->file = match.file;
    font->faceIndex = match.index;
    font->face = TakeIdleFace(FaceKey(match.file, match.index));
    if (font->face == nullptr && FT_New_Face(library, match.file.c_str(), match.index, &font->face) != 0) {
        // face must be null before the delete, because the destructor would otherwise pool or
        // close it.
        font->face = nullptr;
        delete font;
        PlatformReportWithText("Cannot open the font file ", match.file.c_str());
        return nullptr;
    }
    // A symbol font may have no Unicode map; its first map is taken instead, and GlyphIndex knows
    // the symbol encoding. This has to precede ComputeMetrics, which may look up 'x'.
    if (FT_Select_Charmap(font->face, FT_ENCODING_UNICODE) != 0 && font->face->num_charmaps > 0)
        FT_Set_Charmap(font->face, font->face->charmaps[0]);
    int requestedWeight = description.weight > 0 ? description.weight : kWeightNormal;
    // Boldness is drawn in only when bold was asked for and the match is lighter: a request for
    // 700 answered by a face of 400 is emboldened, one answered by 600 is not. An oblique match
    // counts as italic, so only an upright face is slanted.
    font->syntheticBold = requestedWeight >= 600 && FcWeightToOpenType(match.weight) < 600;
    font->syntheticItalic = description.italic && match.slant == FC_SLANT_ROMAN;
    font->antialias = description.quality != kNonAntialiasedQuality;
    double angle = description.escapement / 10.0 * M_PI / 180.0;
    font->cosA = std::cos(angle);
    font->sinA = std::sin(angle);
    // Escapement is in tenths of a degree, so 3600 is a full turn; text that is not rotated gets
    // factors free of rounding.
    if (description.escapement % 3600 == 0) {  // exact for the common case
        font->cosA = 1;
        font->sinA = 0;
    }
    ComputeMetrics(font);
    return font;
}

CFont* CreateFontIndirect(const CLogFont& description) {
    char name[kFaceNameSize];
    memcpy(name, description.faceName, kFaceNameSize);
    name[kFaceNameSize - 1] = 0;
    return CreateFontFrom(description, name);
}

// UTF-8 of a zero-terminated 16-bit face name (the name fits, at most 3 bytes a unit).
static void FaceNameToUtf8(const char16_t* units, char* out, int outSize) {
    int o = 0;
    for (int i = 0; i < kFaceNameSize && units[i]; i++) {
        uint32_t u = units[i];
        char buffer[3];
        int n;
        if (u < 0x80) {
            buffer[0] = static_cast<char>(u);
            n = 1;
        } else if (u < 0x800) {
            buffer[0] = static_cast<char>(0xC0 | (u >> 6));
            buffer[1] = static_cast<char>(0x80 | (u & 0x3F));
            n = 2;
        } else {
            buffer[0] = static_cast<char>(0xE0 | (u >> 12));
            buffer[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            buffer[2] = static_cast<char>(0x80 | (u & 0x3F));
            n = 3;
        }
        // Room is kept for the terminator, and a character that does not fit whole is left out.
        if (o + n >= outSize)
            break;
        memcpy(out + o, buffer, n);
        o += n;
    }
    out[o] = 0;
}

CFont* CreateFontIndirectWide(const CLogFontWide& description) {
    CLogFont narrow{};
    // Copies the fields before the name in one go, which needs both description types to be laid
    // out alike up to faceName.
    memcpy(&narrow, &description, offsetof(CLogFont, faceName));
    char name[kFaceNameSize * 3 + 1];
    FaceNameToUtf8(description.faceName, name, sizeof name);
    // The stored description keeps the whole characters that fit; matching uses the whole name.
    int keep = 0;
    // keep ends at the start of the last character that begins inside the field. When the name is
    // too long, cutting there drops that character whole instead of leaving half of it, and leaves
    // room for the terminator; a name that fits replaces keep with its full length.
    for (int i = 0; name[i] && i < kFaceNameSize; i++)
        if ((name[i] & 0xC0) != 0x80)
            keep = i;
    keep = strlen(name) < kFaceNameSize ? static_cast<int>(strlen(name)) : keep;
    memcpy(narrow.faceName, name, keep);
    narrow.faceName[keep] = 0;
    return CreateFontFrom(narrow, name);
}

void DeleteFont(CFont* font) {
    delete font;
}

// Made on the first call and shared by its callers, so it must not be passed to DeleteFont. A
// failed creation leaves null, and the next call tries again.
CFont* DefaultFont() {
    static CFont* font = nullptr;
    if (!font) {
        CLogFont description{};
        description.weight = kWeightNormal;
        snprintf(description.faceName, sizeof description.faceName, "%s", "DejaVu Sans");
        font = CreateFontFrom(description, description.faceName);
    }
    return font;
}

void GetFontDescription(const CFont* font, CLogFont* out) {
    *out = font->description;
}

const char* FontFamilyName(const CFont* font) {
    return font->family.c_str();
}

void GetFontMetrics(const CFont* font, CTextMetrics* out) {
    *out = font->metrics;
}

int FontCharSet(const CFont* font) {
    return font->description.charSet;
}

int32_t FontEscapement(const CFont* font) {
    return font->description.escapement;
}

void FontDecorations(const CFont* font, int32_t* underlinePosition, int32_t* underlineThickness,
                     int32_t* strikeoutPosition, int32_t* strikeoutThickness) {
    *underlinePosition = font->underlinePosition;
    *underlineThickness = font->underlineThickness;
    *strikeoutPosition = font->strikeoutPosition;
    *strikeoutThickness = font->strikeoutThickness;
}

// ---- per-character fallback ----

// The face that draws a character: the font's own when it has the character, else the first face in
// fontconfig's sort order for the description whose character map holds it (sized like the font),
// else the font's own .notdef glyph (index 0).
static CFont::Source ResolveSource(CFont* font, uint32_t codePoint) {
    // The returned face belongs to the font and stays open as long as it does. Own characters are
    // answered straight from the character map, so sources holds just the characters the own face
    // lacks, including those no face has, which spares them a second search.
    FT_UInt own = font->GlyphIndex(codePoint);
    if (own != 0 || font->memory)
        return {font->face, own};
    auto found = font->sources.find(codePoint);
    if (found != font->sources.end())
        return found->second;
    CFont::Source source{font->face, 0};
    if (!font->sortDone) {
        font->sortDone = true;
        if (FcInit()) {
            const CLogFont& d = font->description;
            FcPattern* pattern = DescriptionPattern(font->matchName.c_str(), font->pitchAndFamily, d.weight,
                                                    d.italic != 0);
            FcResult result = FcResultNoMatch;
            // FcTrue trims the list: fonts that add no character beyond those before them are left
            // out. The result belongs to the font, which destroys it.
            font->sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
            FcPatternDestroy(pattern);
        }
    }
    for (int i = 0; font->sorted && i < font->sorted->nfont; i++) {
        FcPattern* candidate = font->sorted->fonts[i];
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, codePoint))
            continue;
        FcBool outline = FcFalse;
        if (FcPatternGetBool(candidate, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline)
            continue;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(candidate, FC_INDEX, 0, &index);
        std::string key = std::string(reinterpret_cast<const char*>(file)) + "#" + std::to_string(index);
        auto opened = font->fallbackFaces.find(key);
        if (opened == font->fallbackFaces.end()) {
            FT_Face face = nullptr;
            if (FT_New_Face(Library(), reinterpret_cast<const char*>(file), index, &face) != 0) {
                face = nullptr;
            } else {
                FT_Select_Charmap(face, FT_ENCODING_UNICODE);
                // The fallback face gets the font's own em sizes, so its glyphs match the text
                // around them.
                FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(Round64(font->xPixelsPerEm * 64)),
                                 static_cast<FT_F26Dot6>(Round64(font->pixelsPerEm * 64)), 72, 72);
            }
            opened = font->fallbackFaces.emplace(key, face).first;
        }
        // The opened face has the last word: when its map lacks the character after all, the
        // search goes on.
        FT_UInt index2 = opened->second ? FT_Get_Char_Index(opened->second, codePoint) : 0;
        if (index2 != 0) {
            source = {opened->second, index2};
            break;
        }
    }
    font->sources.emplace(codePoint, source);
    return source;
}

const char* FontFileForChar(CFont* font, uint32_t codePoint) {
    CFont::Source source = ResolveSource(font, codePoint);
    if (source.face == font->face)
        return font->file.c_str();
    for (const auto& entry : font->fallbackFaces)
        if (entry.second == source.face)
            return entry.first.c_str();
    return font->file.c_str();
}

const char* FontFileName(const CFont* font) {
    return font->file.c_str();
}

double FontPixelsPerEm(const CFont* font) {
    return font->pixelsPerEm;
}

double FontOutlineAdvance(CFont* font, uint32_t codePoint) {
    auto known = font->outlineAdvances.find(codePoint);
    if (known != font->outlineAdvances.end())
        return known->second;
    CFont::Source source = ResolveSource(font, codePoint);
    FT_Set_Transform(source.face, nullptr, nullptr);
    if (FT_Load_Glyph(source.face, source.index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
        return 0;
    // linearHoriAdvance is in 1/65536 pixel and boldStrength in 1/64: 786432 and 32 give 12 + 0.5
    // = 12.5 pixels. A failed load has returned 0 without being stored.
    double advance = source.face->glyph->linearHoriAdvance / 65536.0 + font->boldStrength / 64.0;
    font->outlineAdvances[codePoint] = advance;
    return advance;
}

// Opens a font from bytes the caller keeps: FreeType reads them in place, so they must outlive the
// font. Null for empty data or a face FreeType cannot read or scale. There is no matching and no
// fallback, and neither bold nor italic is synthesised.
CFont* CreateFontFromMemory(const void* data, size_t size, int32_t pixelsPerEm) {
    FT_Library library = Library();
    if (!library || !data || size == 0)
        return nullptr;
    CFont* font = new CFont;
    font->memory = data;
    if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0,
                           &font->face) != 0) {
        font->face = nullptr;
        delete font;
        return nullptr;
    }
    if (FT_Select_Charmap(font->face, FT_ENCODING_UNICODE) != 0 && font->face->num_charmaps > 0)
        FT_Set_Charmap(font->face, font->face->charmaps[0]);
    font->description.height = -std::clamp(pixelsPerEm, 1, 8192);
    font->description.weight = kWeightNormal;
    if (!FT_IS_SCALABLE(font->face)) {
        delete font;
        return nullptr;
    }
    ComputeMetrics(font);
    return font;
}

// Gives the hinted advance in whole pixels, without rotation. Codes below 256 are looked up in a
// plain array first, others in the map; a miss resolves the face, loads the glyph and stores the
// result. A glyph that fails to load is stored as 0.
int32_t FontCharAdvance(CFont* font, uint32_t codePoint) {
    if (codePoint < 256) {
        if (!font->latinAdvancesSet) {
            std::fill(std::begin(font->latinAdvances), std::end(font->latinAdvances), -1);
            font->latinAdvancesSet = true;
        }
        if (font->latinAdvances[codePoint] >= 0)
            return font->latinAdvances[codePoint];
    }
    auto found = font->advances.find(codePoint);
    if (found != font->advances.end()) {
        if (codePoint < 256 && found->second >= 0)
            font->latinAdvances[codePoint] = found->second;
        return found->second;
    }
    CFont::Source source = ResolveSource(font, codePoint);
    // A transform stays on a face and would turn the advance with it, so it is cleared before
    // loading.
    FT_Set_Transform(source.face, nullptr, nullptr);
    int32_t advance = 0;
    // The advance is in 1/64 pixel; adding 32 before the shift rounds to the nearest pixel.
    // Without bold, 470 gives 502 >> 6 = 7, and 480 gives 512 >> 6 = 8.
    if (FT_Load_Glyph(source.face, source.index, FT_LOAD_NO_BITMAP | font->LoadTarget()) == 0)
        advance = static_cast<int32_t>((source.face->glyph->advance.x + font->boldStrength + 32) >> 6);
    font->advances.emplace(codePoint, advance);
    if (codePoint < 256 && advance >= 0)
        font->latinAdvances[codePoint] = advance;
    return advance;
}

// ---- rendering ----

namespace {

constexpr size_t kRenderedGlyphLimit = 4096;
bool RenderGlyphImage(CFont* font, uint32_t codePoint, int64_t penX, int64_t penY, CGlyphImage* image);

}  // namespace

// Gives a glyph image for a pen position in 1/64 pixel, y downward, and the pen's movement in the
// same unit. Both advances are set even when the result is false, as it is for a blank such as a
// space. image->bits points into the font's cache: it is good until a later call empties the full
// cache or the font is deleted.
bool FontRenderGlyph(CFont* font, uint32_t codePoint, int64_t penX, int64_t penY, CGlyphImage* image,
                     int64_t* advanceX, int64_t* advanceY) {
    // The whole-pixel advance is turned by the escapement. Ten pixels at 90 degrees give advanceX
    // 0 and advanceY -640: up is negative here.
    int64_t advance = static_cast<int64_t>(FontCharAdvance(font, codePoint)) * 64;
    *advanceX = Round64(advance * font->cosA);
    *advanceY = Round64(-advance * font->sinA);

    // Only the pen's fraction changes the image, so the key is the character, then six bits of x
    // and six of y. Pen x 100 and y 0 have fractions 36 and 0, giving 'A' the key 65 * 4096 + 36 *
    // 64 = 268544. The image's left and top are relative to the whole pixel.
    const uint64_t key = static_cast<uint64_t>(codePoint) << 12 | static_cast<uint64_t>(penX & 63) << 6 |
                         static_cast<uint64_t>(penY & 63);
    auto cached = font->renderedGlyphs.find(key);
    if (cached != font->renderedGlyphs.end()) {
        *image = cached->second.image;
        image->bits = cached->second.bits.data();
        return cached->second.ok;
    }
    if (font->renderedGlyphs.size() >= kRenderedGlyphLimit)
        font->renderedGlyphs.clear();
    bool ok = RenderGlyphImage(font, codePoint, penX, penY, image);
    CFont::RenderedGlyph& entry = font->renderedGlyphs[key];
    entry.ok = ok;
    entry.image = *image;
    // The rendered bitmap lives in the face's glyph slot, which the next load overwrites, so its
    // rows are copied; pitch is the distance between rows in bytes.
    if (image->bits != nullptr && image->height > 0 && image->pitch != 0) {
        size_t bytes = static_cast<size_t>(image->height) * static_cast<size_t>(image->pitch < 0 ? -image->pitch : image->pitch);
        entry.bits.assign(image->bits, image->bits + bytes);
    }
    image->bits = entry.bits.empty() ? nullptr : entry.bits.data();
    entry.image.bits = image->bits;
    return ok && image->bits != nullptr;
}

namespace {

// Loads the glyph through the slant and rotation, emboldens it and renders it. image->bits leads
// into the face's glyph slot and lasts until the next load, which is why FontRenderGlyph copies
// it. The result is also false when the glyph has no pixels.
bool RenderGlyphImage(CFont* font, uint32_t codePoint, int64_t penX, int64_t penY, CGlyphImage* image) {
    *image = CGlyphImage{};
    CFont::Source source = ResolveSource(font, codePoint);
    FT_Face face = source.face;
    FT_Matrix matrix;
    double shear = font->syntheticItalic ? kObliqueShear / 65536.0 : 0;
    // Rotation after the slant, in the y-up space of the font.
    matrix.xx = static_cast<FT_Fixed>(Round64(font->cosA * 65536));
    // The product of rotation and slant in 16.16. Unrotated text with a synthetic italic gives xx
    // 65536, xy 13930, yx 0 and yy 65536, which moves a point 100 pixels up by about 21 to the
    // right.
    matrix.xy = static_cast<FT_Fixed>(Round64((font->cosA * shear - font->sinA) * 65536));
    matrix.yx = static_cast<FT_Fixed>(Round64(font->sinA * 65536));
    matrix.yy = static_cast<FT_Fixed>(Round64((font->sinA * shear + font->cosA) * 65536));
    FT_Vector delta = {static_cast<FT_Pos>(penX & 63), -static_cast<FT_Pos>(penY & 63)};
    FT_Set_Transform(face, &matrix, &delta);
    int error = FT_Load_Glyph(face, source.index, FT_LOAD_NO_BITMAP | font->LoadTarget());
    // Cleared before the error check, so that a failed load does not leave the rotation on the
    // face.
    FT_Set_Transform(face, nullptr, nullptr);
    if (error)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && font->boldStrength)
        FT_Outline_Embolden(&slot->outline, font->boldStrength);
    if (FT_Render_Glyph(slot, font->antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
        return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    image->left = slot->bitmap_left;
    // bitmap_top counts upward from the baseline to the first row; 9 becomes -9 in downward
    // pixels.
    image->top = -slot->bitmap_top;
    image->width = static_cast<int32_t>(bitmap.width);
    image->height = static_cast<int32_t>(bitmap.rows);
    image->pitch = bitmap.pitch;
    image->mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    image->bits = bitmap.buffer;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        image->bits = nullptr;
        return false;
    }
    return image->width > 0 && image->height > 0 && image->bits;
}

}  // namespace

// ---- outlines ----

int CubicToQuadratics(const double points[8], double tolerance, double* out, int maxPieces) {
    // The error of one quadratic for a cubic is at most sqrt(3)/36 * |p3 - 3 c2 + 3 c1 - p0|;
    // splitting into n equal pieces divides it by n^3.
    double ex = points[6] - 3 * points[4] + 3 * points[2] - points[0];
    double ey = points[7] - 3 * points[5] + 3 * points[3] - points[1];
    // The cubic (0,0) (0,10) (10,10) (10,0) has the difference (-20, 0) and an error of 0.962.
    // With tolerance 1/128 the ratio is 123.2 and its cube root 4.98, so five pieces are made.
    double error = std::sqrt(3.0) / 36 * std::sqrt(ex * ex + ey * ey);
    int n = 1;
    if (tolerance > 0 && error > tolerance)
        n = static_cast<int>(std::ceil(std::cbrt(error / tolerance)));
    // At least one piece is made whatever maxPieces says; at the upper limit the tolerance may be
    // exceeded. out needs room for four doubles a piece: control x and y, then end x and y.
    n = std::clamp(n, 1, std::max(1, maxPieces));
    auto at = [&](double t, int axis) {
        double u = 1 - t;
        return u * u * u * points[axis] + 3 * u * u * t * points[2 + axis] + 3 * u * t * t * points[4 + axis] +
               t * t * t * points[6 + axis];
    };
    auto slope = [&](double t, int axis) {  // derivative
        double u = 1 - t;
        return 3 * (u * u * (points[2 + axis] - points[axis]) + 2 * u * t * (points[4 + axis] - points[2 + axis]) +
                    t * t * (points[6 + axis] - points[4 + axis]));
    };
    for (int i = 0; i < n; i++) {
        double t0 = static_cast<double>(i) / n, t1 = static_cast<double>(i + 1) / n, h = t1 - t0;
        for (int axis = 0; axis < 2; axis++) {
            // Control points of the piece as a cubic, then the best single quadratic for it.
            double p0 = at(t0, axis), p3 = at(t1, axis);
            // A cubic's control point lies a third of the derivative away from its end; the factor
            // h rescales the slope from the whole curve to the piece.
            double c1 = p0 + slope(t0, axis) * h / 3, c2 = p3 - slope(t1, axis) * h / 3;
            // Taking the cubic (0,0) (0,10) (10,10) (10,0) as one piece, the control point is x (3
            // * 10 - 10) / 4 = 5 and y (3 * 20 - 0) / 4 = 15, and the quadratic meets the cubic's
            // middle at (5, 7.5).
            out[i * 4 + axis] = (3 * (c1 + c2) - (p0 + p3)) / 4;
            out[i * 4 + 2 + axis] = p3;
        }
    }
    return n;
}

namespace {

// Builds the native outline records of one glyph.
class OutlineWriter {
public:
    std::vector<uint8_t> bytes;
    size_t contourStart = 0;
    // Zero can mean none because offset 0 is taken by the first contour's header.
    size_t curveStart = 0;  // offset of the open curve record, 0 for none
    uint16_t curveKind = 0;
    CGlyphPoint last{};

    void BeginContour(CGlyphPoint start) {
        contourStart = bytes.size();
        // The size is not known yet; EndContour writes the contour's length, header included, over
        // the zero.
        CGlyphContourHeader header{0, kGlyphContourType, start};
        Append(&header, sizeof header);
        curveStart = 0;
        last = start;
    }
    void EndContour() {
        uint32_t size = static_cast<uint32_t>(bytes.size() - contourStart);
        memcpy(bytes.data() + contourStart, &size, sizeof size);
        curveStart = 0;
    }
    void LineTo(CGlyphPoint p) {
        if (curveStart == 0 || curveKind != kGlyphCurveLine)
            OpenCurve(kGlyphCurveLine);
        AddPoint(p);
    }
    // One quadratic piece, or a run of them when the on-curve points are the implied midpoints.
    void QSplineTo(const CGlyphPoint* controls, int n, CGlyphPoint end) {
        OpenCurve(kGlyphCurveQSpline);
        for (int i = 0; i < n; i++)
            AddPoint(controls[i]);
        AddPoint(end);
        curveStart = 0;  // the next piece opens a record of its own
    }

private:
    void Append(const void* p, size_t n) {
        size_t at = bytes.size();
        bytes.resize(at + n);
        memcpy(bytes.data() + at, p, n);
    }
    void OpenCurve(uint16_t kind) {
        curveStart = bytes.size();
        curveKind = kind;
        CGlyphCurveHeader header{kind, 0};
        Append(&header, sizeof header);
    }
    // Needs an open record: it appends the point and raises the count in the header at curveStart.
    // That offset, unlike a pointer, survives the growth of bytes.
    void AddPoint(CGlyphPoint p) {
        Append(&p, sizeof p);
        CGlyphCurveHeader header;
        memcpy(&header, bytes.data() + curveStart, sizeof header);
        header.pointCount++;
        memcpy(bytes.data() + curveStart, &header, sizeof header);
        last = p;
    }
};

// Hands the pieces of one glyph to a visitor in the order and form in which WalkGlyphOutline reads
// them back from OutlineWriter's records, without making the records.
class VisitorWriter {
public:
    explicit VisitorWriter(CGlyphOutlineVisitor& v) : visitor(v) {}
    void BeginContour(CGlyphPoint s) {
        start = s;
        visitor.Start(s);
    }
    void EndContour() { visitor.End(start); }
    void LineTo(CGlyphPoint p) { visitor.Line(p); }
    // n must be at least 1. With true the third point is the next control, and the piece ends
    // midway between the two controls; with false it is the end of the run. Controls A, B and end
    // E give Curve(A, A, B, true), then Curve(B, B, E, false).
    void QSplineTo(const CGlyphPoint* controls, int n, CGlyphPoint end) {
        for (int i = 0; i + 1 < n; i++)
            visitor.Curve(controls[i], controls[i], controls[i + 1], true);
        visitor.Curve(controls[n - 1], controls[n - 1], end, false);
    }

private:
    CGlyphOutlineVisitor& visitor;
    CGlyphPoint start{};
};

struct OutlinePoint {
    double x, y;  // pixels, after the matrix
    char tag;     // FT_CURVE_TAG_ON, _CONIC or _CUBIC
};

CGlyphPoint ToFixedPoint(double x, double y) {
    auto fix = [](double v) {
        // 16.16 fixed point: 1.5 becomes 98304. The clamp comes before the conversion, since
        // casting a double outside the integer's range is undefined.
        double f = std::round(v * 65536.0);
        return static_cast<int32_t>(std::clamp(f, -2147483648.0, 2147483647.0));
    };
    return {fix(x), fix(y)};
}

// Lists a contour's walk; kept between contours and glyphs so that their memory is reused.
struct ContourScratch {
    std::vector<OutlinePoint> points, walk;
    std::vector<CGlyphPoint> controls;
};

// Walks one closed contour and gives its pieces to the writer: lines, runs of conic control points
// as one spline, and cubics as quadratics. WriteOutline passes scratch.points as points, so only
// walk and controls may be cleared here.
template <class Writer>
void WriteContour(Writer& writer, const std::vector<OutlinePoint>& points, ContourScratch& scratch) {
    const int n = static_cast<int>(points.size());
    if (n == 0)
        return;
    int first = -1;
    for (int i = 0; i < n; i++)
        if (points[i].tag == FT_CURVE_TAG_ON) {
            first = i;
            break;
        }
    // The walk: every point after the start, then the start again to close the contour.
    std::vector<OutlinePoint>& walk = scratch.walk;
    walk.clear();
    OutlinePoint start;
    if (first >= 0) {
        start = points[first];
        for (int i = 1; i < n; i++)
            walk.push_back(points[(first + i) % n]);
    } else {  // only control points: start between the last and the first
        // By TrueType's rule an on-curve point lies midway between two neighbouring control
        // points. Controls (0,0) (10,0) (10,10) (0,10) start at (0,5), and the walk is these four
        // and then the start.
        start = {(points[n - 1].x + points[0].x) / 2, (points[n - 1].y + points[0].y) / 2, FT_CURVE_TAG_ON};
        walk.assign(points.begin(), points.end());
    }
    walk.push_back(start);
    CGlyphPoint startFixed = ToFixedPoint(start.x, start.y);
    writer.BeginContour(startFixed);

    OutlinePoint current = start;
    std::vector<CGlyphPoint>& controls = scratch.controls;
    controls.clear();
    for (size_t i = 0; i < walk.size(); i++) {
        const OutlinePoint& p = walk[i];
        bool closing = i + 1 == walk.size();
        if (p.tag == FT_CURVE_TAG_CONIC) {
            controls.push_back(ToFixedPoint(p.x, p.y));
            continue;
        }
        if (p.tag == FT_CURVE_TAG_CUBIC) {
            // A cubic piece: two control points, then its end.
            if (i + 1 >= walk.size())
                break;
            const OutlinePoint& c2 = walk[i + 1];
            const OutlinePoint& end = (i + 2 < walk.size()) ? walk[i + 2] : start;
            double cubic[8] = {current.x, current.y, p.x, p.y, c2.x, c2.y, end.x, end.y};
            double pieces[4 * 64];
            // 1/128 pixel is the deviation aimed at; pieces has room for the 64 pieces named as
            // the limit.
            int count = CubicToQuadratics(cubic, 1.0 / 128, pieces, 64);
            for (int k = 0; k < count; k++) {
                CGlyphPoint control = ToFixedPoint(pieces[k * 4], pieces[k * 4 + 1]);
                // The last piece takes the cubic's own end point, so rounding in the split cannot
                // leave a gap.
                CGlyphPoint to = (k + 1 == count) ? ToFixedPoint(end.x, end.y)
                                                  : ToFixedPoint(pieces[k * 4 + 2], pieces[k * 4 + 3]);
                writer.QSplineTo(&control, 1, to);
            }
            current = end;
            i += (i + 2 < walk.size()) ? 2 : 1;
            continue;
        }
        CGlyphPoint to = ToFixedPoint(p.x, p.y);
        if (!controls.empty()) {
            writer.QSplineTo(controls.data(), static_cast<int>(controls.size()), to);
            controls.clear();
        } else if (!closing) {
            writer.LineTo(to);  // the straight closing line back to the start stays implicit
        }
        current = p;
    }
    writer.EndContour();
}

}  // namespace

// Loads a character's unhinted outline into the glyph slot of the face that gives it (emboldened as
// the font asks) and gives its unhinted advance in pixels; null when the character has no outline
// (the advance is still set when the glyph loaded).
static FT_Outline* LoadUnhintedOutline(CFont* font, uint32_t codePoint, double* advance) {
    // The outline returned is the one in the face's glyph slot: it lasts until the next load on
    // that face, so it must be used up before another character or a hinted advance is asked for.
    CFont::Source source = ResolveSource(font, codePoint);
    FT_Face face = source.face;
    FT_Set_Transform(face, nullptr, nullptr);
    if (FT_Load_Glyph(face, source.index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    *advance = slot->linearHoriAdvance / 65536.0 + font->boldStrength / 64.0;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    if (font->boldStrength)
        FT_Outline_Embolden(&slot->outline, font->boldStrength);
    return &slot->outline;
}

// The ink box of an outline's points in pixels after the matrix.
struct OutlineBounds {
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Writes an outline's contours through the writer: slanted for a synthesised italic, then through the
// matrix, cubic pieces split into quadratics.
template <class Writer>
void WriteOutline(const FT_Outline& outline, const CFont* font, const CGlyphMatrix& matrix, Writer& writer,
                  OutlineBounds& bounds) {
    const double m11 = matrix.m11 / 65536.0, m12 = matrix.m12 / 65536.0;
    const double m21 = matrix.m21 / 65536.0, m22 = matrix.m22 / 65536.0;
    const double shear = font->syntheticItalic ? kObliqueShear / 65536.0 : 0;
    thread_local ContourScratch scratch;
    int begin = 0;
    for (int c = 0; c < outline.n_contours; c++) {
        // FreeType stores the index of a contour's last point, so the next contour begins one
        // after it.
        int end = outline.contours[c];
        std::vector<OutlinePoint>& points = scratch.points;
        points.clear();
        for (int i = begin; i <= end && i < outline.n_points; i++) {
            double x = outline.points[i].x / 64.0, y = outline.points[i].y / 64.0;
            // The slant belongs to upright font space, so it comes before the matrix. With the
            // identity matrix the 26.6 point (128, 64) becomes (2, 1), or about (2.21, 1) when
            // slanted.
            x += shear * y;
            OutlinePoint p{m11 * x + m21 * y, m12 * x + m22 * y, static_cast<char>(FT_CURVE_TAG(outline.tags[i]))};
            if (!bounds.any) {
                bounds.minX = bounds.maxX = p.x;
                bounds.minY = bounds.maxY = p.y;
                bounds.any = true;
            }
            // Control points count too, so the box can be larger than the ink.
            bounds.minX = std::min(bounds.minX, p.x);
            bounds.maxX = std::max(bounds.maxX, p.x);
            bounds.minY = std::min(bounds.minY, p.y);
            bounds.maxY = std::max(bounds.maxY, p.y);
            points.push_back(p);
        }
        WriteContour(writer, points, scratch);
        begin = end + 1;
    }
}

// Builds the records and the ink box of one character into the font's outline cache (the pen
// movement, which needs a hinted load, is measured only when asked for).
static bool BuildGlyphOutline(CFont* font, uint32_t codePoint, const CGlyphMatrix& matrix) {
    CFont::OutlineCache& cache = font->outlineCache;
    // Cleared first, because a failure below must not leave the cache marked as good.
    cache.valid = false;
    double advance = 0;
    FT_Outline* outline = LoadUnhintedOutline(font, codePoint, &advance);
    // A null outline with advance 0 may be a failed load, so nothing is stored for it; the advance
    // of a glyph that did load is worth keeping.
    if (outline != nullptr || advance != 0)
        font->outlineAdvances[codePoint] = advance;
    if (outline == nullptr)
        return false;

    OutlineWriter writer;
    // The cache's old bytes become the new ones' memory.
    writer.bytes.swap(cache.bytes);
    writer.bytes.clear();
    writer.bytes.reserve(static_cast<size_t>(outline->n_points) * 2 * sizeof(CGlyphPoint) +
                         static_cast<size_t>(outline->n_contours) * 64);
    OutlineBounds bounds;
    WriteOutline(*outline, font, matrix, writer, bounds);

    CGlyphMetrics* metrics = &cache.metrics;
    if (bounds.any) {
        // The box grows outward to whole pixels: x from 0.3 to 7.2 and y from -1.5 to 9.1 give
        // left 0, right 8, bottom -2 and top 10, so the box is 8 by 12 with its origin at (0, 10).
        int32_t left = static_cast<int32_t>(std::floor(bounds.minX)), right = static_cast<int32_t>(std::ceil(bounds.maxX));
        int32_t bottom = static_cast<int32_t>(std::floor(bounds.minY)), top = static_cast<int32_t>(std::ceil(bounds.maxY));
        metrics->blackBoxX = static_cast<uint32_t>(std::max(1, right - left));
        metrics->blackBoxY = static_cast<uint32_t>(std::max(1, top - bottom));
        metrics->originX = left;
        metrics->originY = top;
    } else {
        metrics->blackBoxX = metrics->blackBoxY = 1;
        metrics->originX = metrics->originY = 0;
    }
    metrics->cellIncX = metrics->cellIncY = 0;
    cache.bytes.swap(writer.bytes);
    cache.code = codePoint;
    cache.matrix = matrix;
    cache.valid = true;
    return true;
}

// Gives a glyph's native outline records, or their size when there is no buffer, so a caller can
// ask for the size and then for the bytes. Both calls use the same cached outline when character
// and matrix agree. A buffer that is too small gives kGlyphError, though metrics have been filled
// by then. A null matrix means identity.
int32_t FontGlyphOutline(CFont* font, uint32_t codePoint, CGlyphMetrics* metrics, uint32_t bufferSize, void* buffer,
                         const CGlyphMatrix* matrix) {
    const CGlyphMatrix wanted = matrix ? *matrix : CGlyphMatrix{65536, 0, 0, 65536};
    CFont::OutlineCache& cache = font->outlineCache;
    if (!cache.valid || cache.code != codePoint || memcmp(&cache.matrix, &wanted, sizeof wanted) != 0) {
        if (!BuildGlyphOutline(font, codePoint, wanted))
            return kGlyphError;
    }
    if (metrics) {
        *metrics = cache.metrics;
        // The hinted advance may load another glyph into the slot; that does no harm here, as the
        // cached bytes no longer depend on it.
        int32_t advance = FontCharAdvance(font, codePoint);
        metrics->cellIncX = static_cast<int16_t>(std::lround(wanted.m11 / 65536.0 * advance));
        metrics->cellIncY = static_cast<int16_t>(std::lround(wanted.m12 / 65536.0 * advance));
    }
    uint32_t size = static_cast<uint32_t>(cache.bytes.size());
    if (!buffer || bufferSize == 0)
        return static_cast<int32_t>(size);
    if (bufferSize < size)
        return kGlyphError;
    if (size > 0)
        memcpy(buffer, cache.bytes.data(), size);
    return static_cast<int32_t>(size);
}

namespace {

// An outline of straight and quadratic pieces (tags on and conic only) read unslanted through a matrix that at most flips
// axes, with every coordinate within 2^21 (26.6): each 16.16 point is its 26.6 point times 1024,
// exactly what WriteOutline reaches through doubles. Its pieces go to the visitor as VisitorWriter
// hands them on, without lists; false (nothing visited) for any other outline.
bool VisitExactOutline(const FT_Outline& outline, const CFont* font, const CGlyphMatrix& matrix,
                       CGlyphOutlineVisitor& visitor) {
    constexpr int32_t kOne = 65536;
    if (font->syntheticItalic || matrix.m12 != 0 || matrix.m21 != 0 || (matrix.m11 != kOne && matrix.m11 != -kOne) ||
        (matrix.m22 != kOne && matrix.m22 != -kOne))
        return false;
    // Multiplying by 1024 fits in 32 bits below this limit: (2^21 - 1) * 1024 = 2147482624, just
    // under 2^31.
    constexpr FT_Pos kLimit = FT_Pos{1} << 21;
    for (int i = 0; i < outline.n_points; i++) {
        const FT_Vector& v = outline.points[i];
        // Conic and on-curve tags are 0 and 1, cubic is 2. The whole outline is checked before the
        // first visitor call, so that WriteOutline can still take over from the start.
        if (FT_CURVE_TAG(outline.tags[i]) > FT_CURVE_TAG_ON || v.x <= -kLimit || v.x >= kLimit || v.y <= -kLimit ||
            v.y >= kLimit)
            return false;
    }
    // From 1/64 to 1/65536 pixel is a factor of 1024, negative for a flipped axis: 96, which is
    // 1.5 pixels, becomes 98304.
    const int32_t sx = matrix.m11 > 0 ? 1024 : -1024, sy = matrix.m22 > 0 ? 1024 : -1024;
    auto at = [&](int i) {
        return CGlyphPoint{static_cast<int32_t>(outline.points[i].x) * sx, static_cast<int32_t>(outline.points[i].y) * sy};
    };
    auto on = [&](int i) { return FT_CURVE_TAG(outline.tags[i]) == FT_CURVE_TAG_ON; };
    int begin = 0;
    for (int c = 0; c < outline.n_contours; c++) {
        const int end = std::min(static_cast<int>(outline.contours[c]), outline.n_points - 1);
        const int n = end - begin + 1;
        if (n <= 0) {
            begin = end + 1;
            continue;
        }
        // The walk: every point after the first on-curve one, then that point again; with none on
        // the curve, every point from the first, then the midpoint of the last and the first.
        int first = -1;
        for (int i = 0; i < n; i++)
            if (on(begin + i)) {
                first = i;
                break;
            }
        CGlyphPoint start;
        if (first >= 0) {
            start = at(begin + first);
        } else {
            CGlyphPoint a = at(end), b = at(begin);
            start = {(a.x + b.x) / 2, (a.y + b.y) / 2};  // even: both are multiples of 1024
        }
        visitor.Start(start);
        const int skip = first >= 0 ? first + 1 : 0;
        const int count = first >= 0 ? n - 1 : n;
        bool pending = false;  // a control point waits for the point after it
        CGlyphPoint control{};
        // The walk wraps around inside the contour. With points 10 to 14 and the first on-curve
        // one at 12, i starts at 13 and visits 13, 14, 10 and 11.
        int i = begin + skip > end ? begin : begin + skip;
        for (int k = 0; k < count; k++, i = i == end ? begin : i + 1) {
            const CGlyphPoint p = at(i);
            if (!on(i)) {
                // A second control in a row ends the earlier piece at their midpoint and then
                // waits itself.
                if (pending)
                    visitor.Curve(control, control, p, true);
                control = p;
                pending = true;
            } else if (pending) {
                visitor.Curve(control, control, p, false);
                pending = false;
            } else {
                visitor.Line(p);
            }
        }
        if (pending)
            visitor.Curve(control, control, start, false);  // the closing line back to the start stays implicit
        visitor.End(start);
        begin = end + 1;
    }
    return true;
}

}  // namespace

// Gives an outline to the visitor in 16.16 pixels without touching the outline cache. A given
// advance is set even when the result is false, to 0 if the glyph did not load. The visitor must
// not ask for other glyphs of this font while being called, since that could overwrite the slot
// being read.
bool FontVisitGlyphOutline(CFont* font, uint32_t codePoint, const CGlyphMatrix* matrix, CGlyphOutlineVisitor& visitor,
                           double* advance) {
    double unhinted = 0;
    FT_Outline* outline = LoadUnhintedOutline(font, codePoint, &unhinted);
    if (advance)
        *advance = unhinted;
    if (outline == nullptr)
        return false;
    const CGlyphMatrix wanted = matrix ? *matrix : CGlyphMatrix{65536, 0, 0, 65536};
    if (VisitExactOutline(*outline, font, wanted, visitor))
        return true;
    VisitorWriter writer(visitor);
    OutlineBounds bounds;
    WriteOutline(*outline, font, wanted, writer, bounds);
    return true;
}

// ---- the family list ----

void EnumFontFamilies(int charset, FontFamilyCallback callback, void* parameter) {
    (void)charset;
    if (!FcInit())
        return;
    // An empty pattern lists every font; objects limits what is reported to the three properties
    // read below.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_OUTLINE, FC_SPACING, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set)
        return;
    struct Family {
        bool outline = false;
        bool mono = false;
    };
    std::map<std::string, Family> families;  // sorted byte-wise by name
    for (int i = 0; i < set->nfont; i++) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch)
            continue;
        // A family's styles come as separate entries and are merged under its name: one outline or
        // fixed-pitch style marks the whole family.
        Family& f = families[reinterpret_cast<const char*>(name)];
        FcBool outline = FcFalse;
        if (FcPatternGetBool(set->fonts[i], FC_OUTLINE, 0, &outline) == FcResultMatch && outline)
            f.outline = true;
        int spacing = 0;
        if (FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_MONO)
            f.mono = true;
    }
    // The names have been copied into the map, so the set can go before the fonts are made.
    FcFontSetDestroy(set);
    for (const auto& [name, family] : families) {
        if (name.size() >= kFaceNameSize)
            continue;  // a description cannot name it
        CLogFont description{};
        description.weight = kWeightNormal;
        description.charSet = static_cast<uint8_t>(charset);
        description.pitchAndFamily = family.mono ? (kFixedPitch | kFamilyModern) : kVariablePitch;
        snprintf(description.faceName, sizeof description.faceName, "%s", name.c_str());
        CTextMetrics metrics{};
        // A real font is made to get its metrics at the default height; a family whose font cannot
        // be made is still reported, with zero metrics.
        if (CFont* font = CreateFontFrom(description, description.faceName)) {
            GetFontMetrics(font, &metrics);
            DeleteFont(font);
        }
        if (!callback(&description, &metrics, family.outline ? kTrueTypeFontType : 1, parameter))
            break;
    }
}
