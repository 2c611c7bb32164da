// Seeded random record lists of every kind (nested sprites too), written as FWS and CWS files and read
// back by swf-parser (one node run) and yaswfp (one python run): the header length and frame count hold,
// swf-parser finds the tags that were generated, yaswfp reads all but the tags it does not know.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/error_sink.h"
#include "support/test_env.h"
#include "swf/swf_action.h"
#include "swf/swf_font.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"
#include "swf_movies.h"

using namespace swf_test;
namespace fs = std::filesystem;

namespace {

// Draws random SWF movies, writes them to disk and compares what two independent readers report
// with what was written. A Generator hands out one record at a time and appends the tag name
// expected for it to a list, so the record and the expectation come from the same draw. The test
// gathers files, expected names and frame counts in three vectors with the same index, checks each
// file's header bytes directly, then runs each reader once over the whole batch. The reader's
// output is matched back to its file by the number in the file name.
constexpr int kLists = 200;

// One generator serves one list. Its draws come from a single engine, so adding, removing or
// moving a draw changes what follows it for the same seed. Where several draws are arguments of
// one call, C++ leaves their order to the compiler, so a seed repeats a list for the same build
// but not necessarily for another.
class Generator {
public:
    Generator(uint32_t seed, int32_t swfVersion) : rng(seed), version(swfVersion) {}

    // Both ends are included, and low must not be above high.
    int32_t Int(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(rng); }
    // The draw runs from 0 to 99, so Chance(30) holds for the 30 values 0 to 29.
    bool Chance(int percent) { return Int(0, 99) < percent; }
    // Draws four numbers even when alpha is false, so the flag does not shift the draws that come
    // after.
    CSwfRgba Colour(bool alpha) {
        return SwfRgba(static_cast<uint8_t>(Int(0, 255)), static_cast<uint8_t>(Int(0, 255)),
                       static_cast<uint8_t>(Int(0, 255)), static_cast<uint8_t>(Int(0, 255)), alpha);
    }
    // Returns a new matrix that the caller must hand on or delete. Scale and rotation terms are
    // present independently, so all four combinations occur.
    CSwfMatrix* Matrix() {
        return new CSwfMatrix(Chance(50), Int(-200000, 200000), Int(-200000, 200000), Chance(30), Int(-90000, 90000),
                              Int(-90000, 90000), Int(-20000, 20000), Int(-20000, 20000));
    }
    // One to eight lower case letters: never empty, and free of spaces and quotes. Names may
    // repeat within a movie.
    std::string Name() {
        std::string s;
        for (int i = Int(1, 8); i > 0; --i) s += static_cast<char>('a' + Int(0, 25));
        return s;
    }

    // Edges and style changes, closed by an end record.
    void Records(const std::function<void(CSwfShapeRecord*)>& add, int32_t fills, int32_t lines) {
        // The count is drawn once, when the loop starts. Zero is allowed and leaves the end record
        // alone.
        for (int i = Int(0, 8); i > 0; --i) {
            switch (Int(0, 2)) {
                // fills and lines are the highest style indices in use, with 0 for none. Indices
                // are drawn from 0 up to them, so a record never names a style that was not added,
                // and the flag for a style kind stays off when there is none of it.
                case 0: {
                    // A style change of no state at all would be an end record: it always moves.
                    bool line = lines > 0 && Chance(50), fill1 = fills > 0 && Chance(50), fill0 = fills > 0 && Chance(50);
                    add(new CSwfStyleChangeRecord(false, line, fill1, fill0, true, Int(-9000, 9000), Int(-9000, 9000),
                                                  Int(0, fills), Int(0, fills), Int(0, lines), nullptr, nullptr));
                    break;
                }
                // Each delta is zero in 30 of 100 cases, which gives horizontal and vertical edges
                // as well as general ones, and now and then an edge of no length. 60000 is past 16
                // signed bits but within the 17 that an edge record can hold.
                case 1: add(new CSwfStraightEdgeRecord(Chance(30) ? 0 : Int(-60000, 60000), Chance(30) ? 0 : Int(-60000, 60000))); break;
                default: add(new CSwfCurvedEdgeRecord(Int(-5000, 5000), Int(-5000, 5000), Int(-5000, 5000), Int(-5000, 5000)));
            }
        }
        add(new CSwfEndShapeRecord);
    }

    // Has one to eight stops, never none. Ratios are drawn independently, so they may repeat or
    // run out of order. The alpha flag counts for plain stops only, since morph stops take colours
    // with alpha at both ends.
    CSwfGradient* Gradient(bool morph, bool alpha = true) {
        auto* g = new CSwfGradient;
        for (int i = Int(1, 8); i > 0; --i) {
            if (morph) g->AddRecord(new CSwfMorphGradRecord(Int(0, 255), Int(0, 255), Colour(true), Colour(true)));
            else g->AddRecord(new CSwfGradRecord(Int(0, 255), Colour(alpha)));
        }
        return g;
    }

    // The kind is chosen first because it limits the rest: kind 2 needs version 8, kind 1 gets
    // solid fills only, and kind 0 gets no line styles. All three are reported under the same
    // name.
    CSwfRecord* Shape(std::vector<std::string>& names) {
        int kind = version >= 8 ? Int(0, 2) : Int(0, 1);
        // The first two sides are at most 0 and the last two at least 0, so the rectangle is never
        // inverted.
        CRect bounds{Int(-5000, 0), Int(-5000, 0), Int(0, 5000), Int(0, 5000)};
        CSwfDefineShape* shape = kind == 0 ? new CSwfDefineShape(bounds)
                                 : kind == 1 ? static_cast<CSwfDefineShape*>(new CSwfDefineShape2(bounds))
                                             : new CSwfDefineShape3(bounds);
        // Each Add call returns the index of the new style, so after the loops these hold the last
        // index, which Records uses as its upper limit. When kind 1 draws a gradient or bitmap,
        // nothing is added and the index stays as it was.
        int32_t fills = 0, lines = 0;
        for (int i = Int(0, 3); i > 0; --i) {
            CSwfRgba c = Colour(true);
            switch (Int(0, 2)) {
                case 0: fills = shape->AddSolidFill(c); break;
                case 1:
                    if (kind != 1) fills = shape->AddFillStyle(new CSwfGradientFill(Chance(50), Matrix(), Gradient(false, kind == 2)));
                    break;
                default:
                    if (kind != 1) fills = shape->AddFillStyle(new CSwfBitmapFill(Int(1, 9), Matrix(), Chance(50), Chance(50)));
            }
        }
        if (kind != 0) {
            for (int i = Int(0, 2); i > 0; --i) {
                CSwfRgba c = Colour(true);
                lines = shape->AddLineStyle(Int(0, 400), c);
            }
        }
        // The styles are complete here, and only then do the edges follow, since they refer to
        // styles by index.
        shape->EndShape();
        Records([shape](CSwfShapeRecord* r) { shape->AddShapeRecord(r); }, fills, lines);
        names.push_back("DefineShape");
        return shape;
    }

    // Adds the styles first, closes them, then fills two edge lists in step. Record calls this for
    // version 8 only.
    CSwfRecord* Morph(std::vector<std::string>& names) {
        auto* morph = new CSwfDefineMorphShape(CRect{0, 0, Int(0, 4000), Int(0, 4000)}, CRect{0, 0, Int(0, 4000), Int(0, 4000)});
        int32_t fills = 0, lines = 0;
        for (int i = Int(0, 3); i > 0; --i) {
            switch (Int(0, 2)) {
                case 0: fills = morph->AddFillStyle(new CSwfMorphSolidFill(Colour(true), Colour(true))); break;
                case 1: fills = morph->AddFillStyle(new CSwfMorphGradientFill(Chance(50), Matrix(), Matrix(), Gradient(true))); break;
                default: fills = morph->AddFillStyle(new CSwfMorphBitmapFill(true, Int(1, 9), Matrix(), Matrix()));
            }
        }
        for (int i = Int(0, 2); i > 0; --i) {
            CSwfRgba a = Colour(true), b = Colour(true);
            lines = morph->AddLineStyle(Int(0, 300), Int(0, 300), a, b);
        }
        morph->EndStyles();
        // The end edges mirror the start edges in kind, as readers pair them.
        std::vector<int> kinds;
        // Values 0 and 1 both give straight edges and 2 a curve, so about a third are curves.
        // Kinds 0, 2 make both lists a move, a straight edge, a curve and an end record, with
        // different coordinates.
        for (int i = Int(0, 6); i > 0; --i) kinds.push_back(Int(0, 2));
        // Only the start list selects styles, namely the last fill and line added. The end list
        // opens with a bare move, so both lists still have the same number of records.
        morph->AddStartEdge(new CSwfStyleChangeRecord(false, lines > 0, false, fills > 0, true, Int(-900, 900),
                                                      Int(-900, 900), fills, 0, lines, nullptr, nullptr));
        morph->AddEndEdge(new CSwfStyleChangeRecord(false, false, false, false, true, Int(-900, 900), Int(-900, 900), 0, 0,
                                                    0, nullptr, nullptr));
        for (int k : kinds) {
            if (k == 2) {
                morph->AddStartEdge(new CSwfCurvedEdgeRecord(Int(-900, 900), Int(-900, 900), Int(-900, 900), Int(-900, 900)));
                morph->AddEndEdge(new CSwfCurvedEdgeRecord(Int(-900, 900), Int(-900, 900), Int(-900, 900), Int(-900, 900)));
            } else {
                morph->AddStartEdge(new CSwfStraightEdgeRecord(Int(-900, 900), Int(-900, 900)));
                morph->AddEndEdge(new CSwfStraightEdgeRecord(Int(-900, 900), Int(-900, 900)));
            }
        }
        morph->AddStartEdge(new CSwfEndShapeRecord);
        morph->AddEndEdge(new CSwfEndShapeRecord);
        names.push_back("DefineMorphShape");
        return morph;
    }

    // Glyph outlines have one implied fill and no lines. Passing 1 and 0 to Records keeps fill
    // indices at 0 or 1, which the single fill bit set here can hold.
    CSwfShapeRecords* Glyph() {
        auto* g = new CSwfShapeRecords;
        g->SetFillBits(1);
        Records([g](CSwfShapeRecord* r) { g->AddRecord(r); }, 1, 0);
        return g;
    }

    // Makes one action on its own, without regard to its neighbours, so a list need not make sense
    // when run; it is there to be parsed. Names are passed from temporaries that last until the
    // end of the statement, so those pointers are good only during the call.
    CSwfAction* Action() {
        static const int32_t kCodes[] = {0x04, 0x06, 0x07, 0x0A, 0x0C, 0x12, 0x17, 0x1C, 0x1D, 0x26, 0x3D, 0x3E,
                                         0x40, 0x43, 0x47, 0x48, 0x4E, 0x4F, 0x50, 0x52};
        switch (Int(0, 12)) {
            case 0: return MakeSwfActionPushString(Name().c_str());
            // Sevenths mostly have no exact binary form, while the quarters in the float list
            // below do, so both rounded and exact numbers are written.
            case 1: return MakeSwfActionPushFloat(Int(-100000, 100000) / 7.0);
            case 2: return MakeSwfActionPushInteger(Int(-100000, 100000));
            case 3: return Chance(50) ? MakeSwfActionPushNull() : MakeSwfActionPushRegister(Int(0, 3));
            case 4: return MakeSwfActionPushBoolean(Chance(50));
            // May stay empty, which makes a push action without values.
            case 5: {
                auto* p = new CSwfActionPushFloats;
                for (int i = Int(0, 4); i > 0; --i) p->Add(Int(-1000, 1000) / 4.0);
                return p;
            }
            case 6: return MakeSwfActionGotoFrame(Int(0, 20));
            case 7: return new CSwfActionStoreRegister(Int(0, 3));
            // The action does not know the length of the list it will join, so jumps, conditions
            // and with blocks get 0 instead of a random distance.
            case 8: return Chance(50) ? static_cast<CSwfAction*>(new CSwfActionJump(0)) : new CSwfActionIf(0);
            case 9: return Chance(50) ? static_cast<CSwfAction*>(MakeSwfActionGetUrl2(Int(0, 2))) : new CSwfActionWith(0);
            case 10: {
                // The second form of function definition is drawn from version 7 on; older movies
                // always get the first.
                CSwfActionDefineFunction* f = version >= 7 && Chance(50) ? new CSwfActionDefineFunction2(Name().c_str())
                                                                          : new CSwfActionDefineFunction(Name().c_str());
                for (int i = Int(0, 3); i > 0; --i) f->parameters.Add(Name().c_str());
                return f;
            }
            case 11: return new CSwfActionGotoLabel(Name().c_str());
            // The index runs to the element count less one, so the table can grow without a change
            // here.
            default: return MakeSwfAction(kCodes[Int(0, sizeof kCodes / sizeof kCodes[0] - 1)]);
        }
    }

    // Fills the tag with 0 to 12 actions and returns the same pointer, so a caller can create,
    // fill and return it in one expression. DoInitAction tags come through here too.
    CSwfDoAction* Actions(CSwfDoAction* tag) {
        for (int i = Int(0, 12); i > 0; --i) tag->AddRecord(Action());
        return tag;
    }

    // One record of a movie (depth 0) or of a sprite; records the names swf-parser gives.
    CSwfRecord* Record(std::vector<std::string>& names, int depth, int& frames) {
        std::vector<uint8_t> jpeg = JpegFixture();
        // Kinds 0 to 8 may stand in a sprite; the others are drawn at the top level only. A kind
        // the version cannot hold falls through to the next case, so the name must be pushed in
        // the branch that really makes the record.
        int kind = Int(0, depth == 0 ? 19 : 8);
        switch (kind) {
            case 0:
            // Two kinds lead here, so one top level record in ten ends a frame, and two in nine
            // within a sprite.
            case 1: ++frames; names.push_back("ShowFrame"); return new CSwfShowFrame;
            case 2: {
                CSwfMatrix* m = Chance(70) ? Matrix() : nullptr;
                CSwfColorTransform* cx = Chance(40) ? new CSwfColorTransform(Chance(60), Chance(60), Int(-256, 256),
                                                                             Int(-256, 256), Int(-256, 256), Int(-256, 256),
                                                                             Int(-256, 256), Int(-256, 256), Int(-256, 256),
                                                                             Int(-256, 256))
                                                    : nullptr;
                std::string name = Name();
                // Character ids here, as in removals, bitmap fills and exports, are plain random
                // numbers and need not belong to anything the movie defines.
                CSwfTag* tag = MakeSwfPlaceObject2(Chance(20), Chance(30), Chance(70), Chance(30), Int(1, 500), Int(1, 60),
                                                   m, cx, Int(0, 65535), Chance(30) ? name.c_str() : nullptr, Int(1, 500));
                // The matrix and colour transform stay ours after the call. Either may be null,
                // which delete accepts.
                delete m;
                delete cx;
                names.push_back("PlaceObject");
                return tag;
            }
            case 3: names.push_back("RemoveObject"); return MakeSwfRemoveObject2(Int(1, 500));
            case 4: names.push_back("FrameLabel"); return MakeSwfFrameLabel(Name().c_str());
            case 5: names.push_back("DoAction"); return Actions(new CSwfDoAction);
            case 6:
                // Sprites are made at depths 0 and 1, so a sprite can hold a sprite but no third
                // level. At depth 2 this kind becomes a shape, which ends the recursion.
                if (depth < 2) {
                    auto* sprite = new CSwfSprite;
                    names.push_back("DefineSprite");
                    // Frames of a sprite are counted apart, because the movie header counts the
                    // main timeline alone.
                    int inner = 0;
                    for (int i = Int(0, 6); i > 0; --i) {
                        std::vector<std::string> innerNames;
                        sprite->AddRecord(Record(innerNames, depth + 1, inner));
                        // Each level adds two spaces, as the reader's output does. A shape in a
                        // sprite within a sprite arrives here as "  DefineShape" and leaves the
                        // outer one as "    DefineShape".
                        for (const std::string& n : innerNames) names.push_back("  " + n);
                    }
                    return sprite;
                }
                [[fallthrough]];
            case 7:
            case 8: return Shape(names);
            case 9: names.push_back("SetBackgroundColor"); return MakeSwfSetBackgroundColor(Colour(false));
            case 10: {
                names.push_back("DefineBitmap");
                int32_t w = Int(1, 5), h = Int(1, 4);
                std::vector<uint8_t> pixels;
                if (version >= 8 && Chance(50)) {
                    for (int i = 0; i < w * h * 4; ++i) pixels.push_back(static_cast<uint8_t>(Int(0, 255)));
                    return MakeSwfDefineBitsLossless(Chance(50) ? 36 : 20, 5, w, h, pixels.data(), w * h * 4, nullptr, 0);
                }
                // Rows of indexed pixels are padded to a multiple of four bytes: a width of 5
                // gives (5 + 3) / 4 * 4 = 8, so 4 rows take 32 bytes.
                int32_t colours = Int(1, 256), stride = (w + 3) / 4 * 4;
                std::vector<uint8_t> table;
                for (int i = 0; i < colours * 4; ++i) table.push_back(static_cast<uint8_t>(Int(0, 255)));
                // Indices stay below the number of colours, padding included, so none points past
                // the table.
                for (int i = 0; i < stride * h; ++i) pixels.push_back(static_cast<uint8_t>(Int(0, colours - 1)));
                return MakeSwfDefineBitsLossless(version >= 8 && Chance(50) ? 36 : 20, 3, w, h, pixels.data(), stride * h,
                                                 table.data(), colours);
            }
            case 11:
                if (version >= 8) {
                    names.push_back("DefineBitmap");
                    // One alpha byte for each of the fixture's 16 x 16 pixels; a fixture of
                    // another size needs another count here.
                    std::vector<uint8_t> alpha(256);
                    for (uint8_t& a : alpha) a = static_cast<uint8_t>(Int(0, 255));
                    return MakeSwfDefineBitsJpeg3(jpeg.data(), static_cast<int32_t>(jpeg.size()), alpha.data(), 256);
                }
                [[fallthrough]];
            case 12:
                // A JPEG2 of a version 8 movie is kept raw by swf-parser: the leading end marker is older syntax.
                names.push_back(version >= 8 ? "RawBody" : "DefineBitmap");
                return MakeSwfDefineBitsJpeg2(jpeg.data(), static_cast<int32_t>(jpeg.size()));
            case 13: {
                names.push_back("DefineSound");
                int32_t n = Int(1, 300);
                static const int32_t kRates[4] = {5512, 11025, 22050, 44100};
                int32_t rate = kRates[Int(0, 3)];
                // Raw sound takes 30 of 100 cases, and the rest is split evenly between ADPCM and
                // MP3, about 35 each.
                if (Chance(30)) {
                    std::vector<uint8_t> bytes;
                    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(Int(0, 255)));
                    return MakeSwfDefineSoundRaw(n, rate, bytes.data());
                }
                if (Chance(50)) {
                    std::vector<int16_t> samples;
                    for (int i = 0; i < n; ++i) samples.push_back(static_cast<int16_t>(Int(-32768, 32767)));
                    return MakeSwfDefineSoundAdpcm(n, rate, samples.data());
                }
                const uint8_t mp3[8] = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
                return MakeSwfDefineSoundMp3(1152, rate, Int(1, 2), mp3, 8);
            }
            case 14: {
                auto* font = new CSwfDefineFont(Name().c_str(), Chance(50), Chance(50), 0);
                // Codes up to 300 go past what one byte holds, so both narrow and wide codes
                // occur. A font may also have no glyphs.
                for (int i = Int(0, 3); i > 0; --i) font->AddGlyph(Int(32, 300), Glyph());
                names.push_back("DefineGlyphFont");
                lastFont = font->GetCharacterId();
                if (Chance(60)) {
                    // Record can return only one record, so the info waits in pending for the
                    // caller to add. Its codes are read back from the font rather than drawn
                    // again, so they match the font's glyphs in number and order.
                    pending = new CSwfDefineFontInfo(Name().c_str(), lastFont, Int(1, 3), Chance(50), Chance(50));
                    for (int i = 0; i < font->codes.Count(); ++i) pending->AddCode(font->codes.GetInt(i));
                }
                return font;
            }
            case 15:
                if (version >= 6) {
                    auto* font = new CSwfDefineFont2(Name().c_str(), 0, Chance(50), Chance(50));
                    for (int i = Int(0, 3); i > 0; --i)
                        font->AddGlyph(Glyph(), Int(32, 300), Int(0, 2000), CRect{0, -Int(0, 1000), Int(0, 1000), 0});
                    font->ascent = Int(0, 1000);
                    font->descent = Int(0, 300);
                    names.push_back("DefineFont");
                    lastFont = font->GetCharacterId();
                    return font;
                }
                [[fallthrough]];
            case 16: {
                bool two = version >= 8 && Chance(50);
                CRect bounds{0, 0, Int(0, 4000), Int(0, 1000)};
                CSwfDefineText* text = two ? new CSwfDefineText2(bounds, Matrix()) : new CSwfDefineText(bounds, Matrix());
                for (int i = Int(0, 4); i > 0; --i) {
                    if (Chance(50)) {
                        // Only the second text kind stores alpha, so the colour is drawn to suit
                        // the tag.
                        CSwfRgba c = Colour(two);
                        bool font = Chance(50);
                        text->AddRecord(new CSwfTextRecord(font, Chance(50), Chance(50), Chance(50), lastFont, Int(0, 2000), &c,
                                                           Int(-2000, 2000), Int(-2000, 2000)));
                    } else {
                        auto* glyphs = new CSwfGlyphEntries;
                        // One run in five has 100 to 300 glyphs. Counts above 255 do not fit the
                        // one-byte glyph count of a text record, so long runs test how the writer
                        // divides them.
                        for (int k = Chance(20) ? Int(100, 300) : Int(0, 10); k > 0; --k) glyphs->Add(Int(0, 3), Int(0, 3000));
                        text->AddRecord(glyphs);
                    }
                }
                names.push_back("DefineText");
                return text;
            }
            case 17: {
                std::string variable = Name(), initial = Name();
                // The font flag needs a font made earlier in this list; with lastFont still 0 the
                // field is written without one.
                auto* edit = new CSwfDefineEditText(CRect{0, 0, Int(0, 4000), Int(0, 1000)}, lastFont != 0 && Chance(50),
                                                    Chance(50), Chance(50), Chance(50), Chance(50), Chance(50), Chance(50),
                                                    Chance(50), Chance(50), Chance(50), Chance(50), Chance(50), lastFont,
                                                    Int(0, 2000), Colour(true), Int(0, 100), Int(0, 3), Int(0, 100),
                                                    Int(0, 100), Int(0, 100), Int(-100, 100), variable.c_str(),
                                                    initial.c_str(), Chance(50), Chance(50));
                names.push_back("DefineDynamicText");
                return edit;
            }
            case 18:
                names.push_back("ExportAssets");
                return new CSwfExportAssets(Int(1, 60), Name().c_str());
            default:
                // Version 5 always ends in DoAction. From version 6 on, half the cases give
                // DoInitAction, and the other half a morph in version 8 or DoAction in 6 and 7.
                if (version >= 6 && Chance(50)) {
                    names.push_back("DoInitAction");
                    return Actions(new CSwfDoInitAction(Int(1, 60)));
                }
                if (version >= 8) return Morph(names);
                names.push_back("DoAction");
                return Actions(new CSwfDoAction);
        }
    }

    std::mt19937 rng;
    int32_t version;
    // Id of the latest font of either kind, 0 until there is one. Texts and edit fields refer to
    // it.
    int32_t lastFont = 0;
    CSwfDefineFontInfo* pending = nullptr;  // a font's info, added right after the font
};

// Splits at newlines. Empty text gives no lines, and a last line without a newline still counts.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

TEST(SwfPropertyInterop, RandomRecordListsReadBackAsWritten) {
    uint32_t seed = 20071210;
    // Setting the variable replays a run with the seed that a failure message shows.
    if (const char* s = getenv("VORP_SWF_SEED")) seed = static_cast<uint32_t>(strtoul(s, nullptr, 10));
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Must exist before the first movie is written, since the check after the loop relies on it to
    // have caught every error reported on the way.
    ErrorSink sink;
    fs::path dir = fs::path(TestTempDir()) / "property";
    fs::create_directories(dir);
    std::vector<std::string> files;
    std::vector<std::vector<std::string>> expected;
    std::vector<int> frameCounts;
    // Versions come from an engine of their own, so choosing one takes no draw from a list's
    // generator.
    std::mt19937 pick(seed);
    for (int list = 0; list < kLists; ++list) {
        // Even lists are version 5 and so uncompressed, odd ones 6, 7 or 8 and compressed: half of
        // the files for each form.
        int32_t version = list % 2 == 0 ? 5 : 6 + static_cast<int32_t>(pick() % 3);
        Generator g(seed + static_cast<uint32_t>(list), version);
        CSwfMovie movie(true);
        std::vector<std::string> names;
        if (version >= 8 && g.Chance(70)) {
            // Added ahead of the loop because this tag has to be the first in a file.
            movie.AddRecord(MakeSwfFileAttributes(g.Chance(50) ? "network" : "local", false));
            names.push_back("FileAttributes");
        }
        int frames = 0;
        for (int i = g.Int(0, 30); i > 0; --i) {
            movie.AddRecord(g.Record(names, 0, frames));
            // Must be emptied after every record: the info belongs right behind its font, and a
            // later font would overwrite the pointer.
            if (g.pending != nullptr) {
                movie.AddRecord(g.pending);
                names.push_back("DefineFontInfo");
                g.pending = nullptr;
            }
        }
        std::string file = (dir / ("list" + std::to_string(list) + ".swf")).string();
        // The rate runs from 0.1 to 255.9, which stays within the header's 8.8 fixed point field.
        // A failed write ends the test, as the readers would have no file to open.
        ASSERT_TRUE(movie.WriteFile(file.c_str(), version, g.Int(0, 20000), g.Int(0, 20000), g.Int(1, 2559) / 10.0))
            << list << ": " << sink.Last();
        files.push_back(file);
        expected.push_back(names);
        // A movie without any ShowFrame is still expected to announce one frame.
        frameCounts.push_back(frames > 0 ? frames : 1);

        // The header's length: the file size for FWS, 8 + the inflated body for CWS.
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 8u);
        // The length is little endian: bytes 2C 01 00 00 give 44 + 256 = 300. The top byte is
        // widened to unsigned before the shift, since a value of 128 or more would not fit a
        // signed int.
        uint32_t length = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
        EXPECT_EQ(bytes[0], version >= 6 ? 'C' : 'F');
        if (version < 6) {
            EXPECT_EQ(length, bytes.size()) << list;
        } else {
            CByteStream body;
            // The first 8 bytes are never compressed, so only what follows them is inflated. A
            // header length of 100 must leave 92 bytes in the body.
            body.WriteBytes(bytes.data() + 8, static_cast<int32_t>(bytes.size() - 8));
            EXPECT_EQ(body.InflateTo(static_cast<int32_t>(length)), 0) << list;
            EXPECT_EQ(static_cast<uint32_t>(body.length) + 8, length) << list;
        }
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();

    // One node run over every file.
    std::string command = "node " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/swf/judge_swf.mjs") + " " +
                          ShellQuote(NpmJudges());
    for (const std::string& f : files) command += " " + ShellQuote(f);
    std::string output;
    EXPECT_EQ(RunCommand(command, output), 0) << output.substr(0, 4000);
    std::vector<std::vector<std::string>> found(files.size());
    // Stays at -1 for a file without a header line, which can never equal an expected count of at
    // least 1.
    std::vector<int> headerFrames(files.size(), -1);
    int current = -1;
    for (const std::string& line : Lines(output)) {
        if (line.rfind("FILE list", 0) == 0) {
            // Skips the 9 characters of "FILE list"; stoi then stops at the dot, so "17.swf" gives
            // 17. This ties the reader script to the file names made above.
            current = std::stoi(line.substr(9));
            continue;
        }
        if (current < 0) continue;
        size_t indent = line.find_first_not_of(' ');
        if (line.compare(indent, 4, "TAG ") == 0) {
            // The name runs from behind "TAG " to the next space. In "  TAG ShowFrame 1" the
            // indent is 2 and the space is at 15, so 15 - 2 - 4 = 9 characters are taken, and the
            // indent is put back in front.
            std::string name = line.substr(indent + 4, line.find(' ', indent + 4) - indent - 4);
            found[static_cast<size_t>(current)].push_back(std::string(indent, ' ') + name);
        } else if (line.rfind("HEADER ", 0) == 0) {
            size_t at = line.find("\"frameCount\":");
            // 13 is the length of the searched key with its quotes and colon, so stoi starts at
            // the number.
            if (at != std::string::npos) headerFrames[static_cast<size_t>(current)] = std::stoi(line.substr(at + 13));
        } else if (line.rfind("ERROR", 0) == 0) {
            ADD_FAILURE() << "list" << current << ": " << line;
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        // Walks to the first difference and reports that one alone, since a missing tag shifts all
        // that follow. With 5 tags found, 6 written and the first 5 equal, at stops at 5 and the
        // message says "nothing" was found there.
        size_t at = 0;
        while (at < found[i].size() && at < expected[i].size() && found[i][at] == expected[i][at]) ++at;
        EXPECT_TRUE(at == found[i].size() && at == expected[i].size())
            << "list" << i << ", tag " << at << ": found " << (at < found[i].size() ? found[i][at] : "nothing")
            << ", written " << (at < expected[i].size() ? expected[i][at] : "nothing");
        EXPECT_EQ(headerFrames[i], frameCounts[i]) << "list" << i;
    }

    // One python run over every file: yaswfp fails only on what it does not know.
    command = "/usr/bin/python3 " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/swf/judge_yaswfp.py");
    for (const std::string& f : files) command += " " + ShellQuote(f);
    EXPECT_EQ(RunCommand(command, output), 0) << output.substr(0, 4000);
    std::string file;
    for (const std::string& line : Lines(output)) {
        // Remembers the file for the message. Any other line apart from the two accepted failures
        // counts as an error, so the script must print nothing else.
        if (line.rfind("FILE ", 0) == 0) file = line.substr(5);
        else if (line != "FAIL DefineFont2" && line != "FAIL DefineBitsJPEG2")
            ADD_FAILURE() << file << ": " << line;
    }
}

}  // namespace
