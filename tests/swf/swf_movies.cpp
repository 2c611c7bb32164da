/*
 * Builds the test movies record by record, writes them to a temporary folder and runs the outside
 * programs that read them back. Small helpers make shapes, glyphs, texts and actions. AddCatalogue
 * strings them together into one three-frame movie, with content chosen by version, and returns
 * the character ids it received. Definitions are added before the records that refer to them,
 * because a later record names an earlier one by its id. CatalogueTraces lists what the scripts
 * should print, so it has to change together with them.
 */
#include "swf_movies.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/test_files.h"
#include "support/test_env.h"
#include "swf/swf_adpcm.h"
#include "swf/swf_font.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"

namespace fs = std::filesystem;

namespace swf_test {

void Push(CSwfDoAction& a, const char* text) { a.AddRecord(MakeSwfActionPushString(text)); }
void PushInt(CSwfDoAction& a, int32_t v) { a.AddRecord(MakeSwfActionPushInteger(v)); }
void Code(CSwfDoAction& a, int32_t code) { a.AddRecord(MakeSwfAction(code)); }
// The trace action takes its value from the stack, so the push has to come first. The pair leaves
// the stack as it was.
void Trace(CSwfDoAction& a, const char* text) {
    Push(a, text);
    Code(a, 0x26);
}

namespace {

// Codes of actions without operands, which is why Code can make each from the number alone. They
// work on the stack, so their arguments must have been pushed before.
constexpr int32_t kTrace = 0x26, kPop = 0x17, kGetVariable = 0x1C, kSetVariable = 0x1D, kGetMember = 0x4E,
                  kSetMember = 0x4F, kCallMethod = 0x52, kCallFunction = 0x3D, kNewObject = 0x40, kAdd2 = 0x47,
                  kMultiply = 0x0C, kLess2 = 0x48, kNot = 0x12, kIncrement = 0x50, kReturn = 0x3E, kStop = 0x07,
                  kInitObject = 0x43;

// A style flag is set only for a nonzero index, so 0 means "leave this style as it is" and not
// "switch it off". That suits the first record of a shape, where nothing is selected yet.
CSwfShapeRecord* Move(int32_t x, int32_t y, int32_t fill0, int32_t line) {
    return new CSwfStyleChangeRecord(false, line != 0, false, fill0 != 0, true, x, y, fill0, 0, line, nullptr, nullptr);
}

// A rectangle in twips filled with fill style 1 (and outlined with line style 1 when line is set).
void AddRect(CSwfDefineShape& shape, int32_t x, int32_t y, int32_t w, int32_t h, bool line) {
    // Goes right, down, left and up, so the four edges add up to zero and the outline closes at
    // (x, y). Fill style 1, and line style 1 if asked for, must already be in the shape.
    shape.AddShapeRecord(Move(x, y, 1, line ? 1 : 0));
    shape.AddShapeRecord(new CSwfStraightEdgeRecord(w, 0));
    shape.AddShapeRecord(new CSwfStraightEdgeRecord(0, h));
    shape.AddShapeRecord(new CSwfStraightEdgeRecord(-w, 0));
    shape.AddShapeRecord(new CSwfStraightEdgeRecord(0, -h));
}

// The cast gives both branches one type, since pointers to two different derived classes have no
// common one. With alpha the shape is a DefineShape3, whose colours carry an alpha value.
CSwfDefineShape* NewShape(bool alpha, const CRect& bounds) {
    return alpha ? static_cast<CSwfDefineShape*>(new CSwfDefineShape3(bounds)) : new CSwfDefineShape2(bounds);
}

// A filled rectangle of one colour.
int32_t AddSolidRect(CSwfMovie& movie, bool alpha, int32_t x, int32_t y, int32_t w, int32_t h, CSwfRgba colour) {
    CSwfDefineShape* shape = NewShape(alpha, CRect{x, y, x + w, y + h});
    shape->AddSolidFill(colour);
    // Styles come first, then EndShape, then the edges and the end record. All the shapes here
    // keep this order, as the format stores the style tables ahead of the shape records.
    shape->EndShape();
    AddRect(*shape, x, y, w, h, false);
    shape->AddShapeRecord(new CSwfEndShapeRecord);
    movie.AddRecord(shape);
    // The id is read after the shape has joined the movie, as it is for the other characters here.
    return shape->GetCharacterId();
}

// A rectangle filled with a bitmap scaled by scale twips a pixel.
int32_t AddBitmapRect(CSwfMovie& movie, bool alpha, int32_t bitmapId, int32_t x, int32_t y, int32_t w, int32_t h,
                      int32_t scale, bool repeat, bool smooth) {
    CSwfDefineShape* shape = NewShape(alpha, CRect{x, y, x + w, y + h});
    // The scale is 16.16 fixed point in twips: 400 << 16 draws a pixel 400 twips wide, so a 2 x 2
    // bitmap covers 800 x 800. The scale must stay below 32768 or the shift overflows. The
    // translation puts the bitmap's corner on the rectangle's corner.
    shape->AddFillStyle(new CSwfBitmapFill(bitmapId, new CSwfMatrix(true, scale << 16, scale << 16, false, 0, 0, x, y),
                                           repeat, smooth));
    shape->EndShape();
    AddRect(*shape, x, y, w, h, false);
    shape->AddShapeRecord(new CSwfEndShapeRecord);
    movie.AddRecord(shape);
    return shape->GetCharacterId();
}

int32_t AddGradientRect(CSwfMovie& movie, bool linear, int32_t x, int32_t y, int32_t w, int32_t h) {
    auto* shape = new CSwfDefineShape3(CRect{x, y, x + w, y + h});
    auto* g = new CSwfGradient;
    g->AddRecord(new CSwfGradRecord(0, SwfRgba(255, 255, 0, 255)));
    g->AddRecord(new CSwfGradRecord(128, SwfRgba(255, 0, 0, 255)));
    g->AddRecord(new CSwfGradRecord(255, SwfRgba(0, 0, 255, 255)));
    // A gradient is defined on a square of 32768 units centred on the origin. A width of 1600
    // gives 1600 * 65536 / 32768 = 3200, or about 0.049 in 16.16, and the matrix moves the origin
    // to the middle of the rectangle. The product overflows from a width of 32768 on. The width
    // sets both scales, so the radial gradient stays round when the height differs.
    int32_t scale = w * 65536 / 32768;
    shape->AddFillStyle(new CSwfGradientFill(linear, new CSwfMatrix(true, scale, scale, false, 0, 0, x + w / 2, y + h / 2), g));
    shape->EndShape();
    AddRect(*shape, x, y, w, h, false);
    shape->AddShapeRecord(new CSwfEndShapeRecord);
    movie.AddRecord(shape);
    return shape->GetCharacterId();
}

void Place(CSwfMovie& movie, int32_t id, int32_t depth, int32_t tx, int32_t ty, const char* name = nullptr,
           int32_t ratio = -1) {
    // A ratio of -1 stands for none. Zero is a real ratio, the start of a morph, and is written
    // with its flag set, which is why the test is for negative and not for zero.
    CSwfMatrix m(false, 0, 0, false, 0, 0, tx, ty);
    movie.AddRecord(MakeSwfPlaceObject2(false, ratio >= 0, true, false, depth, id, &m, nullptr, ratio < 0 ? 0 : ratio,
                                        name, 0));
}

// A glyph in a 1024-unit em square: a triangle (A, C) or a square (B, D), filled with style 1.
CSwfShapeRecords* Glyph(bool triangle) {
    auto* g = new CSwfShapeRecords;
    // One bit is enough for the fill indexes 0 and 1 used in the glyph.
    g->SetFillBits(1);
    if (triangle) {
        // The baseline is y = 0 and up is negative: (0, 0), (512, -800), (1024, 0) and back. The
        // triangle fills the full advance of 1024.
        g->AddRecord(new CSwfStyleChangeRecord(false, false, true, false, true, 0, 0, 0, 1, 0, nullptr, nullptr));
        g->AddRecord(new CSwfStraightEdgeRecord(512, -800));
        g->AddRecord(new CSwfStraightEdgeRecord(512, 800));
        g->AddRecord(new CSwfStraightEdgeRecord(-1024, 0));
    } else {
        // Starts 100 units in, so the 800-unit square leaves a margin on both sides of the
        // 1024-unit advance.
        g->AddRecord(new CSwfStyleChangeRecord(false, false, true, false, true, 100, 0, 0, 1, 0, nullptr, nullptr));
        g->AddRecord(new CSwfStraightEdgeRecord(0, -800));
        g->AddRecord(new CSwfStraightEdgeRecord(800, 0));
        g->AddRecord(new CSwfStraightEdgeRecord(0, 800));
        g->AddRecord(new CSwfStraightEdgeRecord(-800, 0));
    }
    g->AddRecord(new CSwfEndShapeRecord);
    return g;
}

CSwfDefineText* TextOf(bool two, int32_t fontId, int32_t x, int32_t y, int32_t height) {
    // The bounds lie above the baseline and hold two glyphs, each advancing by the font height: at
    // 600 the text is 1200 wide and 600 high. The matrix then moves it to (x, y).
    CSwfDefineText* text = two ? new CSwfDefineText2(CRect{0, -height, 2 * height, 0}, new CSwfMatrix(false, 0, 0, false, 0, 0, x, y))
                               : new CSwfDefineText(CRect{0, -height, 2 * height, 0}, new CSwfMatrix(false, 0, 0, false, 0, 0, x, y));
    // The colour carries alpha only for DefineText2.
    CSwfRgba black = SwfRgba(0, 0, 0, 255, two);
    text->AddRecord(new CSwfTextRecord(true, true, false, false, fontId, height, &black, 0, 0));
    auto* glyphs = new CSwfGlyphEntries;
    // These are positions in the font, not character codes, so the font must hold at least two
    // glyphs.
    glyphs->Add(0, height);
    glyphs->Add(1, height);
    text->AddRecord(glyphs);
    return text;
}

// Moves every action of from to the end of to; from is destroyed.
void Append(CSwfDoAction& to, CSwfDoAction* from) {
    // The records themselves move and are not copied. The mark set here keeps them alive through
    // the delete below. Measure from with GetSize before calling, as the pointer is dead
    // afterwards.
    for (int32_t i = 0; i < from->actions.Count(); ++i) {
        CSwfRecord* action = from->actions.At(i);
        action->shared = 1;  // kept when from is destroyed
        to.AddRecord(static_cast<CSwfAction*>(action));
    }
    delete from;
    // Clears the mark again so that the target destroys the actions it has taken over. The loop
    // covers the whole target, so an action in it that was marked as shared for another reason
    // would lose its mark.
    for (int32_t i = 0; i < to.actions.Count(); ++i) to.actions.At(i)->shared = 0;
}

}  // namespace

std::vector<uint8_t> JpegFixture() {
    // A file that cannot be opened gives an empty vector and no error here.
    std::ifstream in(std::string(VORP_FIXTURES_DIR) + "/swf/blocks.jpg", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Expected output in playing order for a version 8 movie. 0, 1, 2 come from the loop, 5 from
// add(2, 3), 43 from 1 + 21 * 2, the next 1 from the with block. 1000 and 200 are the sound
// lengths in milliseconds: 11025 samples at 11025 Hz and 4410 at 22050 Hz. "pressed" is absent
// because it needs a click.
std::vector<std::string> CatalogueTraces() {
    return {"init", "s",        "1.5",       "null", "undefined", "true", "42",        "7", "0",
            "1",    "2",        "5",         "43",   "1",         "1000", "200",       "frame two", "at end"};
}

// Version 8 adds gradients, alpha bitmaps, the morph, the second font and the edit field. Version
// 6 is enough for the init action, and version 7 for the object script. The order of the calls
// fixes the tag order that the interop test compares.
CatalogueIds AddCatalogue(CSwfMovie& movie, int32_t version) {
    const bool modern = version >= 8;
    // Starts with zeros, so the id of a character that the version leaves out stays 0.
    CatalogueIds ids{};
    if (modern) movie.AddRecord(MakeSwfFileAttributes("local", false));
    movie.AddRecord(MakeSwfSetBackgroundColor(SwfRgba(255, 255, 255)));

    // A shape with a line and two curves.
    CSwfDefineShape* shape = NewShape(modern, CRect{380, 380, 2020, 1620});
    CSwfRgba red = SwfRgba(255, 0, 0, modern ? 200 : 255);
    CSwfRgba blue = SwfRgba(0, 0, 255, 255);
    shape->AddSolidFill(red);
    shape->AddLineStyle(40, blue);
    shape->EndShape();
    // The path runs from (400, 400) to (1600, 400), curves to (2000, 800), goes down to (2000,
    // 1600) and back to (400, 1600). The last curve, with deltas (-200, -600) and (200, -600),
    // returns to the start.
    shape->AddShapeRecord(Move(400, 400, 1, 1));
    shape->AddShapeRecord(new CSwfStraightEdgeRecord(1200, 0));
    shape->AddShapeRecord(new CSwfCurvedEdgeRecord(400, 0, 0, 400));
    shape->AddShapeRecord(new CSwfStraightEdgeRecord(0, 800));
    shape->AddShapeRecord(new CSwfStraightEdgeRecord(-1600, 0));
    shape->AddShapeRecord(new CSwfCurvedEdgeRecord(-200, -600, 200, -600));
    shape->AddShapeRecord(new CSwfEndShapeRecord);
    movie.AddRecord(shape);
    ids.lineAndCurves = shape->GetCharacterId();
    Place(movie, ids.lineAndCurves, 1, 0, 0);

    if (modern) {
        ids.linear = AddGradientRect(movie, true, 2400, 400, 1600, 1200);
        ids.radial = AddGradientRect(movie, false, 4400, 400, 1600, 1200);
        Place(movie, ids.linear, 2, 0, 0);
        Place(movie, ids.radial, 3, 0, 0);
        // A black square that the last frame removes.
        Place(movie, AddSolidRect(movie, true, 6000, 1700, 200, 200, SwfRgba(0, 0, 0, 255)), 13, 0, 0);

        // 2 x 2 premultiplied ARGB, one pixel half-transparent black.
        const uint8_t argb[16] = {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 0, 0, 0};
        // The 16 bytes are 2 x 2 pixels of four bytes each. Being premultiplied, a pixel may have
        // no colour value above its alpha.
        CSwfCharacterTag* lossless2 = MakeSwfDefineBitsLossless(36, 5, 2, 2, argb, 16, nullptr, 0);
        movie.AddRecord(lossless2);
        ids.lossless2 = lossless2->GetCharacterId();
        ids.lossless2Fill = AddBitmapRect(movie, true, ids.lossless2, 400, 2000, 800, 800, 400, false, false);
        Place(movie, ids.lossless2Fill, 4, 0, 0);
    }
    // 4 x 2 colour-mapped, rows of 4 bytes.
    const uint8_t table[12] = {255, 0, 0, 255, 0, 160, 0, 255, 0, 0, 255, 255};
    // Each row must fill a multiple of four bytes, which a width of 4 does without padding. The
    // table has three entries of four bytes, so 2 is the highest valid index.
    const uint8_t indices[8] = {0, 1, 2, 0, 2, 1, 0, 1};
    CSwfCharacterTag* lossless = MakeSwfDefineBitsLossless(20, 3, 4, 2, indices, 8, table, 3);
    movie.AddRecord(lossless);
    ids.lossless = lossless->GetCharacterId();
    // At 400 twips a pixel the 4 x 2 bitmap fills 1600 x 800 exactly once, so the repeat flag is
    // stored although no second tile shows.
    ids.losslessFill = AddBitmapRect(movie, modern, ids.lossless, 1600, 2000, 1600, 800, 400, true, false);
    Place(movie, ids.losslessFill, 5, 0, 0);

    std::vector<uint8_t> jpeg = JpegFixture();
    if (modern) {
        std::vector<uint8_t> alpha(256, 255);
        // One alpha byte for each pixel of the 16 x 16 picture: 128 bytes are its first 8 rows. A
        // fixture of another size would need another count here and another scale below.
        for (int i = 0; i < 128; ++i) alpha[static_cast<size_t>(i)] = 0;  // the top half transparent
        CSwfCharacterTag* jpeg3 = MakeSwfDefineBitsJpeg3(jpeg.data(), static_cast<int32_t>(jpeg.size()), alpha.data(), 256);
        movie.AddRecord(jpeg3);
        ids.jpeg3 = jpeg3->GetCharacterId();
        ids.jpeg3Fill = AddBitmapRect(movie, true, ids.jpeg3, 3600, 2000, 1600, 1600, 100, false, true);
        Place(movie, ids.jpeg3Fill, 6, 0, 0);

        // A morph from a red square to a larger blue one, at three ratios.
        auto* morph = new CSwfDefineMorphShape(CRect{0, 0, 800, 800}, CRect{0, 0, 1200, 1200});
        morph->AddFillStyle(new CSwfMorphSolidFill(SwfRgba(255, 0, 0), SwfRgba(0, 0, 255)));
        CSwfRgba black = SwfRgba(0, 0, 0), grey = SwfRgba(128, 128, 128);
        morph->AddLineStyle(20, 60, black, grey);
        morph->EndStyles();
        // The start outline selects the fill and line style and the end outline only moves, since
        // both share the styles chosen at the start.
        morph->AddStartEdge(new CSwfStyleChangeRecord(false, true, false, true, true, 0, 0, 1, 0, 1, nullptr, nullptr));
        morph->AddEndEdge(new CSwfStyleChangeRecord(false, false, false, false, true, 0, 0, 0, 0, 0, nullptr, nullptr));
        const int32_t start[4][2] = {{800, 0}, {0, 800}, {-800, 0}, {0, -800}};
        // Both outlines need the same number of edges in the same order, because a morph blends
        // them pair by pair. The end is 3/2 of the start, 800 to 1200, in line with the two bounds
        // above.
        for (auto& d : start) {
            morph->AddStartEdge(new CSwfStraightEdgeRecord(d[0], d[1]));
            morph->AddEndEdge(new CSwfStraightEdgeRecord(d[0] * 3 / 2, d[1] * 3 / 2));
        }
        morph->AddStartEdge(new CSwfEndShapeRecord);
        morph->AddEndEdge(new CSwfEndShapeRecord);
        movie.AddRecord(morph);
        ids.morph = morph->GetCharacterId();
        // The same character at the start, halfway and at the end of the morph, each at its own
        // depth so that all three show together.
        Place(movie, ids.morph, 10, 6400, 400, nullptr, 0);
        Place(movie, ids.morph, 11, 6400, 2000, nullptr, 32768);
        Place(movie, ids.morph, 12, 6400, 3600, nullptr, 65535);
    }

    // DefineFont with its DefineFontInfo, and a text.
    auto* font = new CSwfDefineFont("Shapes", false, false, 1);
    // The order of adding makes A glyph 0 and B glyph 1, the indexes that TextOf writes.
    font->AddGlyph(65, Glyph(true));
    font->AddGlyph(66, Glyph(false));
    movie.AddRecord(font);
    ids.font = font->GetCharacterId();
    // Refers to the font by id, so it follows the font. Its codes must be added in glyph order,
    // since the n-th code belongs to the n-th glyph.
    auto* info = new CSwfDefineFontInfo("Shapes", ids.font, 3, false, false);
    info->AddCode(65);
    info->AddCode(66);
    movie.AddRecord(info);
    ids.fontInfo = info->characterId;
    CSwfDefineText* text = TextOf(false, ids.font, 400, 4400, 600);
    movie.AddRecord(text);
    ids.text = text->GetCharacterId();
    Place(movie, ids.text, 7, 0, 0);

    if (modern) {
        auto* font2 = new CSwfDefineFont2("Shapes2", 2, false, true);
        // Added in descending order on purpose for the check: the readers must find the codes as
        // 67, 68, so the glyph order in the file goes by code and not by call. Glyph 0 is then C,
        // the triangle.
        for (int32_t code : {68, 67}) {
            CSwfShapeRecords* g = Glyph(code == 67);
            font2->AddGlyph(g, code, 1024, CRect{0, -800, 1024, 0});
        }
        // Ascent and descent together make the em square: 800 + 224 = 1024.
        font2->ascent = 800;
        font2->descent = 224;
        movie.AddRecord(font2);
        ids.font2 = font2->GetCharacterId();
        CSwfDefineText* text2 = TextOf(true, ids.font2, 2000, 4400, 600);
        movie.AddRecord(text2);
        ids.text2 = text2->GetCharacterId();
        Place(movie, ids.text2, 8, 0, 0);
        // Draws with the outlines of the second font, which has only C and D, so the initial text
        // "DCCD" keeps to these two letters.
        auto* edit = new CSwfDefineEditText(CRect{0, 0, 2400, 800}, true, false, true, true, false, false, false, true,
                                            true, false, true, false, ids.font2, 600, SwfRgba(0, 128, 0, 255), 0, 0, 0,
                                            0, 0, 0, "field", "DCCD", false, false);
        movie.AddRecord(edit);
        ids.editText = edit->GetCharacterId();
        Place(movie, ids.editText, 9, 3600, 3800);
    }

    // A button as a two-frame sprite: grey, then green once pressed.
    int32_t grey = AddSolidRect(movie, modern, 0, 0, 1200, 800, SwfRgba(128, 128, 128, 255));
    int32_t green = AddSolidRect(movie, modern, 0, 0, 1200, 800, SwfRgba(0, 200, 0, 255));
    auto* button = new CSwfSprite;
    {
        CSwfMatrix identity(false, 0, 0, false, 0, 0, 0, 0);
        button->AddRecord(MakeSwfPlaceObject2(false, false, true, false, 1, grey, &identity, nullptr, 0, nullptr, 0));
        // Without the stop the sprite would run on and alternate between grey and green. It waits
        // on its first frame until the press handler sends it to the second.
        auto* stop = new CSwfDoAction;
        Code(*stop, kStop);
        button->AddRecord(stop);
        button->AddRecord(new CSwfShowFrame);
        // Frees depth 1 before the green shape is placed there, as that record places a new
        // character and does not alter the old one.
        button->AddRecord(MakeSwfRemoveObject2(1));
        button->AddRecord(MakeSwfPlaceObject2(false, false, true, false, 1, green, &identity, nullptr, 0, nullptr, 0));
        button->AddRecord(new CSwfShowFrame);
    }
    movie.AddRecord(button);
    ids.button = button->GetCharacterId();
    Place(movie, ids.button, 20, 6400, 4800, "btn");

    // Sounds: raw 8-bit at 11025 Hz and ADPCM at 22050 Hz, exported by name.
    std::vector<uint8_t> raw(11025);
    std::vector<int16_t> pcm(4410);
    // A square wave around 128, the middle of unsigned 8-bit sound, swinging between 88 and 168.
    // It flips every 25 samples at 11025 Hz, and the 16-bit one every 50 at 22050 Hz, so both
    // sound at 220.5 Hz.
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(128 + ((i / 25) % 2 != 0 ? 40 : -40));
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i / 50) % 2 != 0 ? 8000 : -8000);
    CSwfCharacterTag* rawSound = MakeSwfDefineSoundRaw(11025, 11025, raw.data());
    CSwfCharacterTag* adpcmSound = MakeSwfDefineSoundAdpcm(4410, 22050, pcm.data());
    movie.AddRecord(rawSound);
    movie.AddRecord(adpcmSound);
    ids.rawSound = rawSound->GetCharacterId();
    ids.adpcmSound = adpcmSound->GetCharacterId();
    // The scripts below find the sounds by these export names, so the strings must agree.
    movie.AddRecord(new CSwfExportAssets(ids.rawSound, "raw"));
    movie.AddRecord(new CSwfExportAssets(ids.adpcmSound, "adpcm"));

    if (version >= 6) {
        auto* init = new CSwfDoInitAction(ids.button);
        Trace(*init, "init");
        movie.AddRecord(init);
    }

    // Push of every type, the undefined push in a DoAction of its own (some readers lack that type).
    auto* pushes = new CSwfDoAction;
    Trace(*pushes, "s");
    pushes->AddRecord(MakeSwfActionPushFloat(1.5));
    Code(*pushes, kTrace);
    pushes->AddRecord(MakeSwfActionPushNull());
    Code(*pushes, kTrace);
    movie.AddRecord(pushes);
    auto* undefinedPush = new CSwfDoAction;
    CSwfActionPush* undefined = MakeSwfActionPushNull();
    // Neither null nor undefined carries a value, so changing the type of a null push is enough.
    undefined->type = 3;
    undefinedPush->AddRecord(undefined);
    Code(*undefinedPush, kTrace);
    movie.AddRecord(undefinedPush);
    auto* a = new CSwfDoAction;
    a->AddRecord(MakeSwfActionPushBoolean(true));
    Code(*a, kTrace);
    PushInt(*a, 42);
    Code(*a, kTrace);
    // StoreRegister, then a register push.
    PushInt(*a, 7);
    a->AddRecord(new CSwfActionStoreRegister(0));
    // Storing in a register leaves the value on the stack, so it is dropped here; the trace that
    // follows then proves that 7 came from the register.
    Code(*a, kPop);
    a->AddRecord(MakeSwfActionPushRegister(0));
    Code(*a, kTrace);
    // i = 0; while (i < 3) { trace(i); i++; }: If leaves the loop, Jump goes back.
    Push(*a, "i");
    PushInt(*a, 0);
    Code(*a, kSetVariable);
    {
        auto* test = new CSwfDoAction;  // the loop body, measured before it is moved into a
        Push(*test, "i");
        Code(*test, kGetVariable);
        PushInt(*test, 3);
        Code(*test, kLess2);
        // The If action jumps when its value is true, so the comparison is inverted: at i = 3 the
        // result is true and the loop is left.
        Code(*test, kNot);
        // Sizes are taken before Append, which destroys the block.
        int32_t testSize = test->GetSize();
        auto* body = new CSwfDoAction;
        Push(*body, "i");
        Code(*body, kGetVariable);
        Code(*body, kTrace);
        // Pushed twice: the lower "i" stays on the stack as the name for the assignment, the upper
        // one is used up by reading the variable.
        Push(*body, "i");
        Push(*body, "i");
        Code(*body, kGetVariable);
        Code(*body, kIncrement);
        Code(*body, kSetVariable);
        int32_t bodySize = body->GetSize();
        // Jump offsets count from the end of the jumping action. If and Jump take 5 bytes each:
        // code, two bytes of length, two of offset. Leaving the loop therefore skips the body and
        // the Jump behind it.
        auto* leave = new CSwfActionIf(bodySize + 5);
        // Goes back over the Jump itself, the body, the If and the test, to land on the first
        // action of the test. An action added to either block is measured automatically, but one
        // added between the blocks would need its size in both offsets.
        auto* back = new CSwfActionJump(-(testSize + 5 + bodySize + 5));
        Append(*a, test);
        a->AddRecord(leave);
        Append(*a, body);
        a->AddRecord(back);
    }
    // function add(a, b) { return a + b; } trace(add(2, 3));
    {
        auto* f = new CSwfActionDefineFunction("add");
        f->parameters.Add("a");
        f->parameters.Add("b");
        auto* body = new CSwfDoAction;
        Push(*body, "a");
        Code(*body, kGetVariable);
        Push(*body, "b");
        Code(*body, kGetVariable);
        Code(*body, kAdd2);
        Code(*body, kReturn);
        // The body follows the function action in the same list, and only this size tells a player
        // where it ends, so it must equal what Append adds next.
        f->bodySize = body->GetSize();
        a->AddRecord(f);
        Append(*a, body);
        // Arguments go on the stack last one first: b = 3, a = 2, then their number and the
        // function's name.
        PushInt(*a, 3);
        PushInt(*a, 2);
        PushInt(*a, 2);
        Push(*a, "add");
        Code(*a, kCallFunction);
        Code(*a, kTrace);
    }
    // o = {k: 1}; o.m = function (x) { return this.k + x * 2; } (DefineFunction2: this in register 1,
    // x in register 2); trace(o.m(21)); with (o) { trace(k); }
    if (version >= 7) {
        // The name "o" waits at the bottom of the stack for the assignment, while the key, the
        // value and the pair count 1 above it become the object.
        Push(*a, "o");
        Push(*a, "k");
        PushInt(*a, 1);
        PushInt(*a, 1);
        Code(*a, kInitObject);
        Code(*a, kSetVariable);
        Push(*a, "o");
        Code(*a, kGetVariable);
        Push(*a, "m");
        auto* f = new CSwfActionDefineFunction2("");
        // Flag 1 loads this into register 1. Three registers, 0 to 2, leave register 2 for x, the
        // one the body reads.
        f->flags = 1;
        f->registerCount = 3;
        f->parameters.Add("x");
        auto* body = new CSwfDoAction;
        body->AddRecord(MakeSwfActionPushRegister(1));
        Push(*body, "k");
        Code(*body, kGetMember);
        body->AddRecord(MakeSwfActionPushRegister(2));
        PushInt(*body, 2);
        Code(*body, kMultiply);
        Code(*body, kAdd2);
        Code(*body, kReturn);
        f->bodySize = body->GetSize();
        a->AddRecord(f);
        Append(*a, body);
        // Takes three values: the object and the name "m" pushed before the function, and the
        // function itself, which an unnamed definition leaves on the stack.
        Code(*a, kSetMember);
        PushInt(*a, 21);
        PushInt(*a, 1);
        Push(*a, "o");
        Code(*a, kGetVariable);
        Push(*a, "m");
        Code(*a, kCallMethod);
        Code(*a, kTrace);
        Push(*a, "o");
        Code(*a, kGetVariable);
        auto* with = new CSwfActionWith(0);
        a->AddRecord(with);
        // Measured after the With action has been added, so the difference covers only the actions
        // inside the block. The size is then filled in on the record already in the list.
        int32_t before = a->GetSize();
        Push(*a, "k");
        Code(*a, kGetVariable);
        Code(*a, kTrace);
        with->blockSize = a->GetSize() - before;
    }
    // btn.onPress = function () { trace("pressed"); this.gotoAndStop(2); }
    {
        Push(*a, "btn");
        Code(*a, kGetVariable);
        Push(*a, "onPress");
        auto* f = new CSwfActionDefineFunction("");
        a->AddRecord(f);
        // Here the body is written straight into the main list and measured by its growth. The
        // starting size must be taken after the function action is added, or that action would
        // count as part of its own body.
        int32_t before = a->GetSize();
        Trace(*a, "pressed");
        // Frame numbers of this method start at 1, so 2 is the green frame. The argument count,
        // the object and the method name follow, and the unused result is popped.
        PushInt(*a, 2);
        PushInt(*a, 1);
        Push(*a, "this");
        Code(*a, kGetVariable);
        Push(*a, "gotoAndStop");
        Code(*a, kCallMethod);
        Code(*a, kPop);
        f->bodySize = a->GetSize() - before;
        Code(*a, kSetMember);
    }
    // Sounds: s = new Sound(); s.attachSound(name); s.start(); trace(s.duration);
    for (const char* name : {"raw", "adpcm"}) {
        // This variable name stays below the constructor's arguments until the assignment. The
        // second pass replaces the sound of the first.
        Push(*a, "s");
        PushInt(*a, 0);
        Push(*a, "Sound");
        Code(*a, kNewObject);
        Code(*a, kSetVariable);
        Push(*a, name);
        PushInt(*a, 1);
        Push(*a, "s");
        Code(*a, kGetVariable);
        Push(*a, "attachSound");
        Code(*a, kCallMethod);
        // Each method call leaves a result, here unused, and popping it keeps the stack level for
        // the next round.
        Code(*a, kPop);
        PushInt(*a, 0);
        Push(*a, "s");
        Code(*a, kGetVariable);
        Push(*a, "start");
        Code(*a, kCallMethod);
        Code(*a, kPop);
        Push(*a, "s");
        Code(*a, kGetVariable);
        Push(*a, "duration");
        Code(*a, kGetMember);
        Code(*a, kTrace);
    }
    // On to the second frame (0-based 1).
    a->AddRecord(MakeSwfActionGotoFrame(1));
    Code(*a, kStop);
    movie.AddRecord(a);
    movie.AddRecord(new CSwfShowFrame);

    // Frame two: go to the label of frame three and stop there.
    movie.AddRecord(MakeSwfFrameLabel("two"));
    auto* second = new CSwfDoAction;
    Trace(*second, "frame two");
    second->AddRecord(new CSwfActionGotoLabel("end"));
    Code(*second, kStop);
    movie.AddRecord(second);
    movie.AddRecord(new CSwfShowFrame);

    movie.AddRecord(MakeSwfFrameLabel("end"));
    // Depth 13 holds the black square, which version 5 does not have; there the colour-mapped
    // bitmap at depth 5 is removed, so the tag always has something to act on.
    movie.AddRecord(MakeSwfRemoveObject2(modern ? 13 : 5));
    auto* third = new CSwfDoAction;
    Trace(*third, "at end");
    Code(*third, kStop);
    movie.AddRecord(third);
    movie.AddRecord(new CSwfShowFrame);
    return ids;
}

void AddJpeg2Movie(CSwfMovie& movie) {
    movie.AddRecord(MakeSwfSetBackgroundColor(SwfRgba(255, 255, 255)));
    std::vector<uint8_t> jpeg = JpegFixture();
    CSwfCharacterTag* jpeg2 = MakeSwfDefineBitsJpeg2(jpeg.data(), static_cast<int32_t>(jpeg.size()));
    movie.AddRecord(jpeg2);
    // The bitmap is the movie's first character. At 100 twips a pixel the 16 x 16 picture covers
    // 1600 x 1600, the frame size the interop test writes.
    int32_t fill = AddBitmapRect(movie, true, jpeg2->GetCharacterId(), 0, 0, 1600, 1600, 100, false, true);
    Place(movie, fill, 1, 0, 0);
    movie.AddRecord(new CSwfShowFrame);
}

std::string WriteMovie(CSwfMovie& movie, const std::string& name, int32_t version, int32_t width, int32_t height,
                       double rate) {
    fs::path dir = fs::path(TestTempDir()) / "swf";
    fs::create_directories(dir);
    std::string path = (dir / name).string();
    // Width and height are in twips, so 8000 x 6000 is 400 x 300 pixels. A failed write marks the
    // test as failed but does not stop it, and the path is returned all the same.
    EXPECT_TRUE(movie.WriteFile(path.c_str(), version, width, height, rate)) << name;
    return path;
}

int RunCommand(const std::string& command, std::string& output) {
    output.clear();
    // The redirection is appended to the text, so in a compound command it would cover only the
    // last part. Arguments must arrive already quoted for the shell.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int status = pclose(pipe);
    // Returns the exit code of a normal end and -1 when a signal ended the command. A pipe that
    // could not be opened gives -1 too, with empty output.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string NpmJudges() { return SwfJudgesFolder(); }

}  // namespace swf_test
