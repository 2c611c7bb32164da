/*
 * Checks how font descriptions become real fonts, and what those fonts report and draw. A font is
 * usually made through FontHolder, which deletes it at the end of its scope, and is then read back
 * with MetricsOf, DrawnSummary or OutlineOf. Face matching is compared with what fc-match answers
 * on the same machine, and ParseOutline takes outline buffers apart so that their points can be
 * checked. Further tests cover cubic curves split into quadratics, 8-bit text turned into UTF-16
 * units, and the family list. DejaVu and Liberation faces have to be installed, since several
 * expectations name them.
 */
#include "platform/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/glyph_outline.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace {

// What fontconfig's own matcher names for a pattern (the reference for our face matching).
std::string FcMatchFamily(const char* pattern) {
    std::string family;
    // The format takes only the first family name, as a face may carry several, and adds no
    // newline, so the output can be compared as it is. The single quotes keep a name with spaces
    // one argument.
    RunCommand(std::string("fc-match -f '%{family[0]}' '") + pattern + "'", &family);
    return family;
}

// Owns one font for the length of a scope. A copy would delete the same font a second time, so
// holders stay plain locals.
struct FontHolder {
    CFont* font;
    explicit FontHolder(const char* face, int32_t height, int32_t weight = 400, bool italic = false,
                        uint8_t pitchAndFamily = 0) {
        CLogFont d{};
        d.height = height;
        d.weight = weight;
        d.italic = italic;
        d.pitchAndFamily = pitchAndFamily;
        // A name longer than the field is cut and still ends in a zero.
        snprintf(d.faceName, sizeof d.faceName, "%s", face);
        font = CreateFontIndirect(d);
    }
    ~FontHolder() { DeleteFont(font); }
};

CTextMetrics MetricsOf(CFont* font) {
    // Starts from zeros, so a field that the call leaves alone reads as 0 and not as stack
    // garbage.
    CTextMetrics m{};
    GetFontMetrics(font, &m);
    return m;
}

}  // namespace

TEST(FontMatchInterop, DejaVuSansResolvesAsFcMatchDoesWithEmHeight) {
    FontHolder f("DejaVu Sans", -16);
    ASSERT_NE(f.font, nullptr);
    // The expected name is asked for at run time, because the fontconfig rules of the machine
    // decide which family a pattern ends up with.
    EXPECT_EQ(std::string(FontFamilyName(f.font)), FcMatchFamily("DejaVu Sans"));
    CTextMetrics m = MetricsOf(f.font);
    EXPECT_EQ(m.height - m.internalLeading, 16);  // negative height is the em size
    EXPECT_EQ(m.ascent + m.descent, m.height);
    EXPECT_GT(m.ascent, m.descent);
}

TEST(Fonts, PositiveHeightIsTheCellHeight) {
    for (int h : {12, 20, 33, 64}) {
        FontHolder f("DejaVu Sans", h);
        CTextMetrics m = MetricsOf(f.font);
        EXPECT_NEAR(m.height, h, 1) << h;
        // Tells the two meanings of height apart: were 20 taken as the em size, height minus
        // internal leading would be 20 itself and not less.
        EXPECT_LT(m.height - m.internalLeading, h) << h;
    }
}

TEST(FontMatchInterop, UnknownAndWindowsFacesFallBack) {
    // The first three cases share one unknown name, so only pitchAndFamily can lead them to
    // different generic families. The Windows names are compared with whatever fontconfig puts in
    // their place, which holds whether or not the real faces are installed.
    struct Case {
        const char* face;
        uint8_t pitchAndFamily;
        const char* reference;
    } cases[] = {
        {"No Such Face At All", 0, "sans-serif"},
        {"No Such Face At All", kFamilyRoman, "serif"},
        {"No Such Face At All", kFixedPitch, "monospace"},
        {"Arial", 0, "Arial"},
        {"Times New Roman", 0, "Times New Roman"},
        {"Courier New", 0, "Courier New"},
        {"", 0, "sans-serif"},
    };
    for (const Case& c : cases) {
        FontHolder f(c.face, -12, 400, false, c.pitchAndFamily);
        ASSERT_NE(f.font, nullptr) << c.face;
        EXPECT_EQ(std::string(FontFamilyName(f.font)), FcMatchFamily(c.reference)) << c.face;
    }
}

// What a font draws: its metrics, and per character its advance and its rendered coverage.
std::vector<int64_t> DrawnSummary(CFont* font) {
    CTextMetrics m = MetricsOf(font);
    std::vector<int64_t> out{m.height, m.ascent, m.descent, m.aveCharWidth, m.maxCharWidth};
    for (char16_t c : std::u16string(u"AgW@j")) {
        CGlyphImage image{};
        int64_t ax = 0, ay = 0;
        if (!FontRenderGlyph(font, c, 0, 0, &image, &ax, &ay)) continue;
        out.insert(out.end(), {FontCharAdvance(font, c), ax, ay, image.left, image.top, image.width, image.height});
        // Reads only the bytes that hold pixels and skips the padding up to pitch, which may
        // differ between equal glyphs. A mono row packs eight pixels into a byte, so a width of 10
        // takes (10 + 7) / 8 = 2 bytes; otherwise each pixel has a byte.
        for (int32_t y = 0; y < image.height; y++)
            for (int32_t x = 0; x < (image.mono ? (image.width + 7) / 8 : image.width); x++)
                out.push_back(image.bits[y * image.pitch + x]);
    }
    return out;
}

// Closed fonts leave their faces open for the next font of the same face: a font made on such a face
// draws exactly as one made on a face of its own, whatever size and turn the face served before.
TEST(Fonts, AFontOnAReusedFaceDrawsAsOnAFreshOne) {
    CLogFont turned{};
    turned.height = 61;
    turned.escapement = 450;
    turned.orientation = 450;
    turned.weight = 400;
    snprintf(turned.faceName, sizeof turned.faceName, "%s", "DejaVu Sans");
    CFont* first = CreateFontIndirect(turned);
    ASSERT_NE(first, nullptr);
    // The summary is thrown away: the drawing is what puts the size and turn of this font to use
    // on the face before it is passed on.
    DrawnSummary(first);
    std::vector<int64_t> fresh;
    {
        // Made while the first font is still alive, so it cannot take over that font's face.
        // Deleting the first one earlier would make this reference a reused face too, and the
        // comparison would prove nothing. The block also closes this font before the first one,
        // which leaves the first as the last closed.
        FontHolder own("DejaVu Sans", 17);
        ASSERT_NE(own.font, nullptr);
        fresh = DrawnSummary(own.font);
    }
    DeleteFont(first);  // its face is the one the next font takes
    FontHolder reused("DejaVu Sans", 17);
    ASSERT_NE(reused.font, nullptr);
    EXPECT_EQ(DrawnSummary(reused.font), fresh);
}

TEST(Fonts, FixedPitchOnlyForMonospaceFaces) {
    for (const char* face : {"DejaVu Sans Mono", "Liberation Mono", "Courier New"}) {
        FontHolder f(face, -14);
        // The bit means variable pitch, so a fixed-pitch face is the one that has it clear.
        EXPECT_EQ(MetricsOf(f.font).pitchAndFamily & kMetricVariablePitch, 0) << face;
        EXPECT_EQ(FontCharAdvance(f.font, 'i'), FontCharAdvance(f.font, 'W')) << face;
    }
    for (const char* face : {"DejaVu Sans", "Liberation Serif", "Arial"}) {
        FontHolder f(face, -14);
        EXPECT_NE(MetricsOf(f.font).pitchAndFamily & kMetricVariablePitch, 0) << face;
        EXPECT_TRUE(MetricsOf(f.font).pitchAndFamily & kMetricTrueType) << face;
    }
}

TEST(Fonts, BoldAndItalicPickTheirFacesAndWidenText) {
    FontHolder regular("DejaVu Sans", -20);
    FontHolder bold("DejaVu Sans", -20, 700);
    FontHolder italic("Liberation Serif", -20, 400, true);
    EXPECT_EQ(MetricsOf(bold.font).weight, 700);
    EXPECT_EQ(MetricsOf(italic.font).italic, 1);
    // The heavier face has to come from the same family and not from a fallback that happens to be
    // bold.
    EXPECT_EQ(std::string(FontFamilyName(bold.font)), "DejaVu Sans");
    int32_t plain = 0, heavy = 0;
    // Sums nine characters, since the whole-number advance of a single letter could come out the
    // same in both weights.
    for (char c : std::string("Wide text"))
        plain += FontCharAdvance(regular.font, c), heavy += FontCharAdvance(bold.font, c);
    EXPECT_GT(heavy, plain);
}

TEST(Fonts, WideDescriptionMatchesTheNarrowOne) {
    // The zeros also end the face name, as the loop below stops before it copies the terminator.
    // Widening byte by byte is right only because the name is ASCII.
    CLogFontWide d{};
    d.height = -18;
    const char* name = "DejaVu Serif";
    for (int i = 0; name[i]; i++)
        d.faceName[i] = static_cast<char16_t>(name[i]);
    CFont* wide = CreateFontIndirectWide(d);
    FontHolder narrow("DejaVu Serif", -18);
    ASSERT_NE(wide, nullptr);
    EXPECT_STREQ(FontFamilyName(wide), FontFamilyName(narrow.font));
    EXPECT_EQ(MetricsOf(wide).height, MetricsOf(narrow.font).height);
    // The font was made from a wide description but is described in the narrow form, so the name
    // has to survive the way back.
    CLogFont back;
    GetFontDescription(wide, &back);
    EXPECT_STREQ(back.faceName, "DejaVu Serif");
    DeleteFont(wide);
}

namespace {

// One contour with its records flattened: kinds has an entry for each curve record, while points
// runs on across records. The start point stands apart and is not repeated in points.
struct ParsedContour {
    CGlyphPoint start;
    std::vector<uint16_t> kinds;
    std::vector<CGlyphPoint> points;  // all curve points in order
};

// Walks a native outline buffer as its readers do; fails the test on a malformed layout.
std::vector<ParsedContour> ParseOutline(const std::vector<uint8_t>& buffer) {
    std::vector<ParsedContour> contours;
    size_t at = 0;
    while (at < buffer.size()) {
        CGlyphContourHeader header;
        EXPECT_LE(at + sizeof header, buffer.size());
        // Copied out because a record inside a byte buffer need not be aligned for its type.
        memcpy(&header, buffer.data() + at, sizeof header);
        EXPECT_EQ(header.type, kGlyphContourType);
        EXPECT_GE(header.byteSize, sizeof header);
        EXPECT_LE(at + header.byteSize, buffer.size());
        // EXPECT only notes a failure and goes on, and ASSERT cannot be used in a function that
        // returns a value. Without this break a byteSize of 0 would loop forever.
        if (header.byteSize < sizeof header || at + header.byteSize > buffer.size())
            break;
        ParsedContour contour{header.start, {}, {}};
        // byteSize counts the header as well, so the end of this contour is where the next one
        // starts.
        size_t p = at + sizeof header, end = at + header.byteSize;
        while (p < end) {
            CGlyphCurveHeader curve;
            memcpy(&curve, buffer.data() + p, sizeof curve);
            p += sizeof curve;
            EXPECT_TRUE(curve.kind == kGlyphCurveLine || curve.kind == kGlyphCurveQSpline);
            EXPECT_GE(curve.pointCount, 1);
            EXPECT_LE(p + curve.pointCount * sizeof(CGlyphPoint), end);
            contour.kinds.push_back(curve.kind);
            for (int i = 0; i < curve.pointCount; i++) {
                CGlyphPoint pt;
                memcpy(&pt, buffer.data() + p, sizeof pt);
                p += sizeof pt;
                contour.points.push_back(pt);
            }
        }
        EXPECT_EQ(p, end);
        contours.push_back(contour);
        at = end;
    }
    return contours;
}

// Follows the two-step protocol: a call without a buffer gives the size, a second one fills it. In
// between it checks that a buffer one byte short is refused.
std::vector<uint8_t> OutlineOf(CFont* font, uint32_t code, CGlyphMetrics* metrics, const CGlyphMatrix* matrix) {
    int32_t size = FontGlyphOutline(font, code, metrics, 0, nullptr, matrix);
    EXPECT_GE(size, 0);
    // A negative result becomes an empty buffer; converted to an unsigned size it would ask for a
    // huge one.
    std::vector<uint8_t> buffer(size > 0 ? size : 0);
    if (size > 0) {
        EXPECT_EQ(FontGlyphOutline(font, code, metrics, size - 1, buffer.data(), matrix), kGlyphError);
        EXPECT_EQ(FontGlyphOutline(font, code, metrics, size, buffer.data(), matrix), size);
    }
    return buffer;
}

}  // namespace

TEST(GlyphOutlines, LetterOHasTwoContoursOfLinesAndSplines) {
    FontHolder f("DejaVu Sans", -100);
    CGlyphMetrics metrics{};
    std::vector<uint8_t> buffer = OutlineOf(f.font, 'O', &metrics, nullptr);
    std::vector<ParsedContour> contours = ParseOutline(buffer);
    // The outer and the inner edge of the ring.
    ASSERT_EQ(contours.size(), 2u);
    for (const ParsedContour& c : contours) {
        ASSERT_FALSE(c.kinds.empty());
        EXPECT_NE(std::find(c.kinds.begin(), c.kinds.end(), kGlyphCurveQSpline), c.kinds.end());
        // A round contour ends with a spline that lands on its start point.
        EXPECT_EQ(c.kinds.back(), kGlyphCurveQSpline);
        EXPECT_EQ(c.points.back().x, c.start.x);
        EXPECT_EQ(c.points.back().y, c.start.y);
    }
    // y grows upwards: the O stands on the baseline and reaches about the cap height.
    EXPECT_GT(metrics.originY, 60);
    EXPECT_LT(metrics.originY, 80);
    // Top minus height is the bottom of the ink, which may dip a little below the baseline.
    // Computed in double, so 73 - 75 gives -2 whatever the integer types of the fields are.
    EXPECT_NEAR(static_cast<double>(metrics.originY) - metrics.blackBoxY, 0, 3);
    EXPECT_EQ(metrics.cellIncX, FontCharAdvance(f.font, 'O'));
    EXPECT_EQ(metrics.cellIncY, 0);
}

TEST(GlyphOutlines, FlippingMatrixTurnsYDownAndSpaceIsEmpty) {
    FontHolder f("DejaVu Sans", -50);
    CGlyphMatrix flip{ToFixed16(1), 0, 0, ToFixed16(-1)};
    CGlyphMetrics up{}, down{};
    std::vector<uint8_t> a = OutlineOf(f.font, 'H', &up, nullptr);
    std::vector<uint8_t> b = OutlineOf(f.font, 'H', &down, &flip);
    std::vector<ParsedContour> ca = ParseOutline(a), cb = ParseOutline(b);
    ASSERT_EQ(ca.size(), 1u);
    ASSERT_EQ(cb.size(), 1u);
    // H is all straight lines: one line record, the closing line stays implicit.
    EXPECT_EQ(ca[0].kinds, std::vector<uint16_t>{kGlyphCurveLine});
    // An H has 12 corners: one is the start point in the header, the other 11 are in the line
    // record.
    EXPECT_EQ(ca[0].points.size(), 11u);
    for (size_t i = 0; i < ca[0].points.size(); i++) {
        EXPECT_EQ(cb[0].points[i].x, ca[0].points[i].x);
        EXPECT_EQ(cb[0].points[i].y, -ca[0].points[i].y);
    }
    // originY is the top of the ink: an H reaching from 0 up to h is mirrored to -h up to 0, so
    // its top is now 0 and its height unchanged.
    EXPECT_EQ(down.originY, 0);  // the ink now lies above the baseline at negative y
    EXPECT_EQ(down.blackBoxY, up.blackBoxY);
    EXPECT_EQ(down.cellIncX, up.cellIncX);

    CGlyphMetrics space{};
    // A size of 0 means there is nothing to draw and is not an error; the metrics are still filled
    // in.
    EXPECT_EQ(FontGlyphOutline(f.font, ' ', &space, 0, nullptr, &flip), 0);
    EXPECT_EQ(space.blackBoxX, 1u);
    EXPECT_EQ(space.cellIncX, FontCharAdvance(f.font, ' '));
}

TEST(GlyphOutlines, CubicSplitsIntoQuadraticsWithinTolerance) {
    const double cubic[8] = {0, 0, 10, 100, 90, -100, 100, 0};
    // Four numbers a piece: control point x, y and end point x, y. The start is not stored, being
    // the end of the piece before.
    double pieces[4 * 64];
    int n = CubicToQuadratics(cubic, 0.05, pieces, 64);
    // The control points pull to opposite sides, which makes an S shape that no single quadratic
    // can follow.
    EXPECT_GT(n, 1);
    double x0 = 0, y0 = 0;
    double worst = 0;
    for (int i = 0; i < n; i++) {
        double cx = pieces[i * 4], cy = pieces[i * 4 + 1], x1 = pieces[i * 4 + 2], y1 = pieces[i * 4 + 3];
        for (int k = 0; k <= 8; k++) {
            // Expects pieces cut at equal parameter steps: with n = 4, the middle of piece 1 is t
            // = (1 + 0.5) / 4 = 0.375. Uneven cuts would fail here even if the curve fitted well.
            double s = k / 8.0, t = (i + s) / n, u = 1 - t;
            double qx = (1 - s) * (1 - s) * x0 + 2 * (1 - s) * s * cx + s * s * x1;
            double qy = (1 - s) * (1 - s) * y0 + 2 * (1 - s) * s * cy + s * s * y1;
            double px = u * u * u * cubic[0] + 3 * u * u * t * cubic[2] + 3 * u * t * t * cubic[4] + t * t * t * cubic[6];
            double py = u * u * u * cubic[1] + 3 * u * u * t * cubic[3] + 3 * u * t * t * cubic[5] + t * t * t * cubic[7];
            worst = std::max(worst, std::hypot(qx - px, qy - py));
        }
        x0 = x1;
        y0 = y1;
    }
    EXPECT_LT(worst, 0.05);
    EXPECT_DOUBLE_EQ(x0, 100);
    EXPECT_DOUBLE_EQ(y0, 0);
    // A cubic that is a quadratic already stays one piece.
    const double quadratic[8] = {0, 0, 20, 40, 40, 40, 60, 0};  // from the quadratic (0,0) (30,60) (60,0)
    EXPECT_EQ(CubicToQuadratics(quadratic, 0.01, pieces, 64), 1);
    // The cubic's inner points lie two thirds of the way from each end to the quadratic's control
    // point, so (3 * 20 - 0) / 2 = 30 and (3 * 40 - 0) / 2 = 60 lead back to it.
    EXPECT_NEAR(pieces[0], 30, 1e-9);
    EXPECT_NEAR(pieces[1], 60, 1e-9);
}

TEST(Fonts, EightBitTextFollowsTheCharacterSet) {
    // Bytes and units need not match in number: the three UTF-8 bytes E2 82 AC become the one unit
    // 20AC. The literal before "b" is split because a hex escape would swallow the b as another
    // digit.
    struct Case {
        int charset;
        const char* bytes;
        std::vector<char16_t> units;
    } cases[] = {
        {0, "A\x80\xE9", {u'A', 0x20AC, 0xE9}},
        {204, "\xC0\xFF", {0x0410, 0x044F}},
        {161, "\xC1", {0x0391}},
        {134, "\xE2\x82\xAC" "b", {0x20AC, u'b'}},
        {128, "\x82\xA0", {0x3042}},
    };
    for (const Case& c : cases) {
        char16_t out[16];
        // The length leaves out the terminating zero, and no zero is expected among the units.
        int n = CharsetTextToUnits(c.charset, c.bytes, static_cast<int>(strlen(c.bytes)), out, 16);
        EXPECT_EQ(std::vector<char16_t>(out, out + n), c.units) << c.charset;
    }
}

TEST(Fonts, FamilyListIsSortedAndMarksOutlineFonts) {
    struct Seen {
        std::vector<std::string> names;
        std::vector<uint32_t> types;
    } seen;
    EnumFontFamilies(
        0,
        [](const CLogFont* d, const CTextMetrics* m, uint32_t type, void* p) {
            // A lambda without captures can be passed as a plain function pointer, so the results
            // travel through the void pointer. Both lists grow together, which lets an index into
            // names serve for types.
            auto* s = static_cast<Seen*>(p);
            s->names.push_back(d->faceName);
            s->types.push_back(type);
            EXPECT_GT(m->height, 0);
            return 1;
        },
        &seen);
    ASSERT_FALSE(seen.names.empty());
    // Plain byte order, in which capitals come before small letters; equal neighbours would pass.
    EXPECT_TRUE(std::is_sorted(seen.names.begin(), seen.names.end()));
    auto it = std::find(seen.names.begin(), seen.names.end(), "DejaVu Sans");
    ASSERT_NE(it, seen.names.end());
    EXPECT_EQ(seen.types[it - seen.names.begin()], kTrueTypeFontType);
    EXPECT_NE(std::find(seen.names.begin(), seen.names.end(), "Liberation Sans"), seen.names.end());
}
