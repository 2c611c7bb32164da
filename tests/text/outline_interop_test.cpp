// Native glyph outlines against FreeType's own decomposition of the same file at the same size, and
// against fontTools' drawing of the glyphs: every point of either lies within 1/64 pixel of the other.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/drawing.h"
#include "core/glyph_outline.h"
#include "platform/fonts.h"
#include "platform/glyph_records.h"
#include "text_test_support.h"

using namespace text_test;

namespace {

// Both sides are scaled to this em size, so their coordinates compare directly in pixels. The
// tolerance is one step of FreeType's 26.6 coordinates, 0.015625, plus 0.0001 of slack for
// sampling and rounding.
constexpr int32_t kPixelsPerEm = 48;
constexpr double kTolerance = 1.0 / 64 + 1e-4;

struct P {
    double x, y;
};
using Poly = std::vector<P>;
// A contour sampled coarsely (16 points a curve: the points compared) and finely (64: the line compared
// against, so the chords' own sag stays far below the tolerance).
struct Contour {
    Poly coarse, fine;
};

// Appends points of a quadratic curve to both samplings. It starts at i = 1 because p0 is already
// the last point in each list, and i = n gives t = 1, which is exactly p1. At t = 0.5 the weights
// of p0, ctl and p1 are 0.25, 0.5 and 0.25.
void SampleQuad(Contour& c, P p0, P ctl, P p1) {
    for (int pass = 0; pass < 2; pass++) {
        Poly& out = pass == 0 ? c.coarse : c.fine;
        int n = pass == 0 ? 16 : 64;
        for (int i = 1; i <= n; i++) {
            double t = static_cast<double>(i) / n, u = 1 - t;
            out.push_back({u * u * p0.x + 2 * u * t * ctl.x + t * t * p1.x, u * u * p0.y + 2 * u * t * ctl.y + t * t * p1.y});
        }
    }
}

// The cubic counterpart, under the same rule that p0 is already stored. At t = 0.5 the four
// weights are 1/8, 3/8, 3/8 and 1/8.
void SampleCubic(Contour& c, P p0, P c1, P c2, P p1) {
    for (int pass = 0; pass < 2; pass++) {
        Poly& out = pass == 0 ? c.coarse : c.fine;
        int n = pass == 0 ? 16 : 64;
        for (int i = 1; i <= n; i++) {
            double t = static_cast<double>(i) / n, u = 1 - t;
            double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
            out.push_back({a * p0.x + b * c1.x + d * c2.x + e * p1.x, a * p0.y + b * c1.y + d * c2.y + e * p1.y});
        }
    }
}

// A corner must enter both lists: left out of the fine one, the line compared against would cut
// across it.
void AddPoint(Contour& c, P p) {
    c.coarse.push_back(p);
    c.fine.push_back(p);
}

// Our outline through the record walk.
struct OursWalker {
    std::vector<Contour> contours;
    // The end of the last piece. Curves arrive without their starting point, so each callback must
    // leave it here for the next.
    P current{};
    // Converts 16.16 fixed point to pixels: 98304 becomes 1.5. The division is by a power of two,
    // so the result is exact.
    static P Real(CGlyphPoint p) { return {p.x / 65536.0, p.y / 65536.0}; }
    // Has to come before Line, Curve or End of a contour, since those append to contours.back().
    void Start(CGlyphPoint p) {
        contours.emplace_back();
        current = Real(p);
        AddPoint(contours.back(), current);
    }
    void Line(CGlyphPoint p) {
        current = Real(p);
        AddPoint(contours.back(), current);
    }
    // With implied set, the piece ends halfway between a and b, so (2,10) and (8,10) give (5,10).
    // Otherwise it ends on b and a is not used. The halving is done in doubles, so no half unit of
    // the fixed-point values is lost.
    void Curve(CGlyphPoint control, CGlyphPoint a, CGlyphPoint b, bool implied) {
        P to = implied ? P{(Real(a).x + Real(b).x) / 2, (Real(a).y + Real(b).y) / 2} : Real(b);
        SampleQuad(contours.back(), current, Real(control), to);
        current = to;
    }
    // Adds the closing corner only when the contour stopped short of its start. The exact
    // comparison works because Real does not round.
    void End(CGlyphPoint start) {
        if (current.x != Real(start).x || current.y != Real(start).y)
            AddPoint(contours.back(), Real(start));
    }
};

// Asks for the size with a null buffer first, then fetches the records. The buffer has at least
// one byte, and a negative result is walked as zero bytes, so a glyph with no outline or a failed
// call yields no contours.
std::vector<Contour> Ours(CFont* font, uint32_t code) {
    int32_t size = FontGlyphOutline(font, code, nullptr, 0, nullptr, nullptr);
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(size, 1)));
    int32_t got = FontGlyphOutline(font, code, nullptr, static_cast<uint32_t>(buffer.size()), buffer.data(), nullptr);
    OursWalker walker;
    WalkGlyphOutline(buffer.data(), static_cast<uint32_t>(std::max(got, 0)), walker);
    return walker.contours;
}

// FreeType's decomposition.
struct FtState {
    std::vector<Contour> contours;
    P current{};
};
// FreeType's outline coordinates count 1/64 pixel: 96 becomes 1.5.
P Ft(const FT_Vector* v) { return {v->x / 64.0, v->y / 64.0}; }
// FT_Outline_Decompose calls these four functions with the FtState as user. A nonzero return would
// stop the decomposition, so each returns 0.
int FtMove(const FT_Vector* to, void* user) {
    auto* s = static_cast<FtState*>(user);
    s->contours.emplace_back();
    s->current = Ft(to);
    AddPoint(s->contours.back(), s->current);
    return 0;
}
int FtLine(const FT_Vector* to, void* user) {
    auto* s = static_cast<FtState*>(user);
    s->current = Ft(to);
    AddPoint(s->contours.back(), s->current);
    return 0;
}
// The curve is sampled before current moves on, because current is still its starting point.
int FtConic(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* s = static_cast<FtState*>(user);
    SampleQuad(s->contours.back(), s->current, Ft(control), Ft(to));
    s->current = Ft(to);
    return 0;
}
int FtCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* s = static_cast<FtState*>(user);
    SampleCubic(s->contours.back(), s->current, Ft(c1), Ft(c2), Ft(to));
    s->current = Ft(to);
    return 0;
}

// Distance from p to the segment, not to the endless line through it: t is the foot of the
// perpendicular, held within 0 to 1. For a = (0,0) and b = (10,0), the point (3,4) is 4 away,
// while (13,4) is clamped to b and is 5 away. If a and b coincide, t stays 0 and the distance is
// to a.
double SegmentDistance(P p, P a, P b) {
    double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
    double t = len > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The greatest distance from a point of `from` to the closed line `to`, searched near the last match.
double Reach(const Poly& from, const Poly& to) {
    const int m = static_cast<int>(to.size());
    // Two empty lines agree; one empty line against a filled one gives a distance no tolerance
    // accepts.
    if (from.empty() || m == 0)
        return from.empty() && m == 0 ? 0 : 1e9;
    // The double remainder also wraps negative indices: with m = 100, j = -1 means segment 99,
    // which runs from the last point back to the first and closes the line.
    auto segment = [&](int j, P p) { return SegmentDistance(p, to[(j % m + m) % m], to[((j + 1) % m + m) % m]); };
    int at = 0;
    double best = 1e18;
    // The two contours may start at different places, so the first point is tried against every
    // segment.
    for (int j = 0; j < m; j++)
        if (double d = segment(j, from[0]); d < best)
            best = d, at = j;
    double worst = best;
    // Later points look only 300 segments to either side of the previous match, as neighbours on
    // one outline lie near each other on the other. A match outside that window can only make the
    // distance too large, so the shortcut never hides a difference.
    for (size_t i = 1; i < from.size(); i++) {
        double d = 1e18;
        int found = at;
        for (int j = at - 300; j <= at + 300; j++)
            if (double e = segment(j, from[i]); e < d)
                d = e, found = j;
        at = (found % m + m) % m;
        worst = std::max(worst, d);
    }
    // This measures one direction only. A bulge in `to` that no point of `from` comes near goes
    // unnoticed, so a full comparison calls it a second time with the roles swapped.
    return worst;
}

// fc-match answers with its closest font even when the family is not installed, so the name of the
// file alone does not prove that the family was found.
std::string FontFile(const char* family) {
    return RunCommand(std::string("fc-match -f '%{file}' '") + family + "'");
}

// Decodes well-formed UTF-8. The lead byte gives the length and the top bits, and each following
// byte adds six: D0 96 gives 0x10, then 0x10 * 64 + 0x16 = 0x416. pos skips n - 1 bytes here and
// the loop adds the last one.
std::vector<uint32_t> Codes(const char* utf8) {
    std::vector<uint32_t> out;
    for (int pos = 0; utf8[pos] != 0; pos++) {
        auto c = static_cast<unsigned char>(utf8[pos]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t code = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n; k++)
            code = (code << 6) | (static_cast<unsigned char>(utf8[pos + k]) & 0x3F);
        pos += n - 1;
        out.push_back(code);
    }
    return out;
}

const char* kWestern = "AaBbgQR&@%8" "\xce\x91\xce\xb1\xce\xa9\xcf\x89\xce\xb2"   // Greek
                       "\xd0\x96\xd0\xb6\xd0\xaf\xd1\x8f\xd0\xa4";                   // Cyrillic
const char* kChinese = "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后";

struct FaceCase {
    const char* family;
    const char* text;
};
const FaceCase kFaces[] = {
    {"Liberation Sans", kWestern}, {"Liberation Serif", kWestern}, {"DejaVu Sans", kWestern},
    {"Nimbus Sans", kWestern},  // CFF: cubic curves split into quadratic pieces
    {"Droid Sans Fallback", kChinese},
};

}  // namespace

TEST_F(Text, InteropOutlinesMatchFreeTypeDecomposition) {
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    // Proves that the compiler kept the Chinese literal as UTF-8 before its codes are used.
    ASSERT_EQ(Codes(kChinese).size(), 50u);
    int compared = 0;
    for (const FaceCase& f : kFaces) {
        std::string file = FontFile(f.family);
        // The negative height asks for 48 pixels per em, the same size that FreeType is given
        // below.
        CFont* font = CreateFontEx(f.family, -kPixelsPerEm, 400, false, 134, true);
        ASSERT_NE(font, nullptr) << f.family;
        // Both sides must read the same file, or the comparison would measure the difference
        // between two fonts.
        ASSERT_EQ(file, FontFileName(font)) << f.family;
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0) << file;
        // The size is in 1/64 point, and at 72 dpi a point is one pixel, so this is 48 pixels per
        // em. A width of 0 means the same as the height.
        FT_Set_Char_Size(face, 0, kPixelsPerEm * 64, 72, 72);
        for (uint32_t code : Codes(f.text)) {
            if (FT_Get_Char_Index(face, code) == 0)
                continue;  // the face lacks it: another face would draw it
            // Hinting would shift points away from the plainly scaled outline, and an embedded
            // bitmap would bring no outline at all.
            ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
            FtState theirs;
            FT_Outline_Funcs funcs{FtMove, FtLine, FtConic, FtCubic, 0, 0};
            ASSERT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &theirs), 0);
            std::vector<Contour> ours = Ours(font, code);
            // Fatal, because the loop below uses one index for both lists. Contours are paired by
            // their order.
            ASSERT_EQ(ours.size(), theirs.contours.size()) << f.family << " U+" << std::hex << code;
            for (size_t c = 0; c < ours.size(); c++) {
                EXPECT_LE(Reach(ours[c].coarse, theirs.contours[c].fine), kTolerance)
                    << f.family << " U+" << std::hex << code << " contour " << std::dec << c;
                EXPECT_LE(Reach(theirs.contours[c].coarse, ours[c].fine), kTolerance)
                    << f.family << " U+" << std::hex << code << " contour " << std::dec << c;
            }
            compared++;
        }
        FT_Done_Face(face);
        DeleteFont(font);
    }
    // The four western faces have 21 characters each and the Chinese one has 50, 134 in all. At
    // most three may be skipped as absent, so a run that compares almost nothing cannot pass.
    EXPECT_GT(compared, 130);
    FT_Done_FreeType(library);
}

TEST_F(Text, InteropOutlinesMatchFontToolsDrawing) {
    int compared = 0;
    for (const FaceCase& f : kFaces) {
        std::string file = FontFile(f.family);
        CFont* font = CreateFontEx(f.family, -kPixelsPerEm, 400, false, 134, true);
        ASSERT_NE(font, nullptr);
        // One run of the script handles a whole face, with every character code passed as a
        // decimal argument.
        std::string command = "/usr/bin/python3 '";
        command += VORP_SOURCE_DIR;
        command += "/tests/text/outline_points.py' '";
        command += file;
        command += "' ";
        command += std::to_string(kPixelsPerEm);
        for (uint32_t code : Codes(f.text))
            command += " " + std::to_string(code);
        bool ok = false;
        std::istringstream in(RunCommand(command, &ok));
        ASSERT_TRUE(ok) << command;
        std::vector<Poly> theirs;
        uint32_t code = 0;
        // Compares the glyph gathered so far. It runs when the next glyph begins, so the first
        // call finds code still 0 and returns. A failed ASSERT leaves only this lambda, and the
        // reading goes on with the next glyph.
        auto finish = [&]() {
            if (code == 0)
                return;
            std::vector<Contour> ours = Ours(font, code);
            if (theirs.empty())
                return;  // the face lacks the character
            ASSERT_EQ(ours.size(), theirs.size()) << f.family << " U+" << std::hex << code;
            // The script gives one list of points per contour, and these are checked against our
            // fine line in that direction only.
            for (size_t c = 0; c < ours.size(); c++)
                EXPECT_LE(Reach(theirs[c], ours[c].fine), kTolerance) << f.family << " U+" << std::hex << code;
            compared++;
        };
        // A line starting with G opens a glyph and carries its code from the third character on, C
        // opens a contour, and any other line is an x y pair for the contour opened last.
        for (std::string line; std::getline(in, line);) {
            if (line[0] == 'G') {
                finish();
                theirs.clear();
                code = static_cast<uint32_t>(std::stoul(line.substr(2)));
            } else if (line[0] == 'C') {
                theirs.emplace_back();
            } else {
                std::istringstream xy(line);
                P p;
                xy >> p.x >> p.y;
                theirs.back().push_back(p);
            }
        }
        // No further G line follows the last glyph, so it is compared here.
        finish();
        DeleteFont(font);
    }
    EXPECT_GT(compared, 130);
}
