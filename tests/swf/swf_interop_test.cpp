// Movies built from records alone, read by outside judges: swf-parser with avm1-parser, Apache Royale's
// swfdump and yaswfp.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/error_sink.h"
#include "swf_movies.h"

using namespace swf_test;
namespace fs = std::filesystem;

namespace {

// Splits at newlines and drops them. A final newline adds no empty entry, and empty text gives an
// empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The lines of one file's section of the judge's output.
std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& file) {
    // The flag turns on at the header that names this file and off at the next FILE header, so
    // neither header lands in the result. The name must match in full. A file the judge never
    // reported yields an empty vector, which makes the positive searches on it fail.
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& line : lines) {
        if (line.rfind("FILE ", 0) == 0) inside = line == "FILE " + file;
        else if (inside) out.push_back(line);
    }
    return out;
}

// Counts the lines that hold the part, not its occurrences, so a line with two matches adds one.
// An empty part is found in every line and returns the total number of lines.
int Count(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// The swfdump script of the pinned Royale package (the ActionScript 3 tests install the same one).
const char* const kRoyaleBin = "@apache-royale/royale-js/royale-asjs/bin";
// Returns the path of a shell script, which is why the test runs it through sh. The bin folder
// serves twice: as an argument of the install and as the tail of the path.
std::string RoyaleSwfdump() {
    return InstallNpmPackages("royale-0.9.12", "@apache-royale/royale-js@0.9.12", kRoyaleBin) + "/node_modules/" +
           kRoyaleBin + "/swfdump";
}

// Ends each line with a newline again, so a searched part without a newline can only match inside
// a single line.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// Writes three movies, then hands the files to three independent readers and searches their
// printed output for the values the builders put in. A value has to survive writing and foreign
// parsing to be found, so changing a number, name or order in AddCatalogue means changing the
// expectations here too.
TEST(SwfInterop, CatalogueReadByTheJudges) {
    ErrorSink sink;
    CSwfMovie v8(true);
    AddCatalogue(v8, 8);
    // The version given to AddCatalogue decides which records exist and the one given to
    // WriteMovie goes into the file, so the two must agree. The file name is used again below to
    // pick the section out of the judge's output.
    std::string cws = WriteMovie(v8, "catalogue8.swf", 8, 8000, 6000, 12);
    CSwfMovie v5(true);
    AddCatalogue(v5, 5);
    std::string fws = WriteMovie(v5, "catalogue5.swf", 5, 8000, 6000, 12);
    CSwfMovie v7(true);
    AddJpeg2Movie(v7);
    std::string jpeg2 = WriteMovie(v7, "jpeg2_7.swf", 7, 1600, 1600, 12);
    // A fatal check: once building or writing has reported an error there is no point in starting
    // the outside tools on the files.
    ASSERT_TRUE(sink.Texts().empty()) << sink.Last();

    std::string npm = NpmJudges();
    std::string output;
    int status = RunCommand("node " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/swf/judge_swf.mjs") + " " +
                                ShellQuote(npm) + " " + ShellQuote(cws) + " " + ShellQuote(fws) + " " + ShellQuote(jpeg2),
                            output);
    // Not fatal, so the checks below still run on whatever was printed and show how far the judge
    // got.
    EXPECT_EQ(status, 0) << output;
    std::vector<std::string> lines = Lines(output);
    std::vector<std::string> c8 = Section(lines, "catalogue8.swf");
    std::vector<std::string> c5 = Section(lines, "catalogue5.swf");
    std::vector<std::string> j7 = Section(lines, "jpeg2_7.swf");
    std::string all8 = Joined(c8);

    // The top-level tags in order.
    std::string names;
    // Tags and actions inside a sprite are printed with an indent, so requiring TAG at the very
    // start of a line keeps the top level only. The name runs from column 4 to the next space:
    // "TAG ShowFrame {}" gives "ShowFrame".
    for (const std::string& line : c8) {
        if (line.rfind("TAG ", 0) == 0) names += line.substr(4, line.find(' ', 4) - 4) + " ";
    }
    // This is the order in which AddCatalogue adds its records for version 8. The judge prints
    // DefineBitmap for lossless and JPEG bitmaps alike. The three DoAction tags in a row are the
    // plain pushes, the undefined push and the main script.
    EXPECT_EQ(names,
              "FileAttributes SetBackgroundColor DefineShape PlaceObject DefineShape DefineShape PlaceObject PlaceObject "
              "DefineShape PlaceObject DefineBitmap DefineShape PlaceObject DefineBitmap DefineShape PlaceObject DefineBitmap DefineShape "
              "PlaceObject DefineMorphShape PlaceObject PlaceObject PlaceObject DefineGlyphFont DefineFontInfo "
              "DefineText PlaceObject DefineFont DefineText PlaceObject DefineDynamicText PlaceObject DefineShape "
              "DefineShape DefineSprite PlaceObject DefineSound DefineSound ExportAssets ExportAssets DoInitAction "
              "DoAction DoAction DoAction ShowFrame FrameLabel DoAction ShowFrame FrameLabel RemoveObject DoAction "
              "ShowFrame ");
    // Parts that must occur somewhere in the version 8 section, in whatever order. Some are
    // derived from the builder's numbers: 12 frames a second reads as 12 * 256 = 3072 epsilons,
    // and a gradient 1600 twips wide has the scale 1600 * 65536 / 32768 = 3200. The judge gives a
    // curve's delta from its start to its end, so control (-200, -600) followed by anchor (200,
    // -600) reads as (0, -1200).
    const char* expected8[] = {
        "HEADER {\"swfVersion\":8,\"frameSize\":{\"xMin\":0,\"xMax\":8000,\"yMin\":0,\"yMax\":6000},"
        "\"frameRate\":{\"epsilons\":3072},\"frameCount\":3}",
        // Line and curves with an RGBA fill.
        "{\"type\":4,\"color\":{\"r\":255,\"g\":0,\"b\":0,\"a\":200}}",
        "{\"type\":1,\"moveTo\":{\"x\":400,\"y\":400},\"leftFill\":1,\"lineStyle\":1}",
        "{\"type\":0,\"controlDelta\":{\"x\":400,\"y\":0},\"delta\":{\"x\":400,\"y\":400}}",
        "{\"type\":0,\"controlDelta\":{\"x\":-200,\"y\":-600},\"delta\":{\"x\":0,\"y\":-1200}}",
        // Linear (2) and radial (3) gradients.
        "\"fill\":[{\"type\":2,\"matrix\":{\"scaleX\":{\"epsilons\":3200}",
        "\"fill\":[{\"type\":3,",
        "{\"ratio\":128,\"color\":{\"r\":255,\"g\":0,\"b\":0,\"a\":255}}",
        // Bitmaps and their fills.
        "\"width\":2,\"height\":2,\"mediaType\":\"image/x-swf-lossless2\"",
        "\"width\":4,\"height\":2,\"mediaType\":\"image/x-swf-lossless1\"",
        "\"width\":16,\"height\":16,\"mediaType\":\"image/x-swf-jpeg3\"",
        "\"bitmapId\":5,",
        "\"repeating\":true,\"smoothed\":false",
        "\"repeating\":false,\"smoothed\":true",
        // The morph at three ratios.
        "\"morphColor\":{\"r\":0,\"g\":0,\"b\":255,\"a\":255}",
        "\"width\":20,\"morphWidth\":60",
        "\"morphDelta\":{\"x\":1200,\"y\":0}",
        "\"translateY\":400},\"ratio\":0}",
        "\"translateY\":2000},\"ratio\":32768}",
        "\"translateY\":3600},\"ratio\":65535}",
        // Fonts and texts.
        "TAG DefineFontInfo {\"fontId\":12,\"fontName\":\"Shapes\",\"isBold\":false,\"isItalic\":false,"
        "\"isAnsi\":true",
        "\"codeUnits\":[65,66]",
        "\"fontName\":\"Shapes2\",\"isBold\":true",
        "\"codeUnits\":[67,68],\"layout\":{\"ascent\":800,\"descent\":224,\"leading\":0,"
        "\"advances\":[1024,1024]",
        "\"records\":[{\"fontId\":12,\"color\":{\"r\":0,\"g\":0,\"b\":0,\"a\":255},\"offsetX\":0,"
        "\"offsetY\":0,\"fontSize\":600,\"entries\":[{\"index\":0,\"advance\":600},{\"index\":1,\"advance\":600}]}]",
        "\"records\":[{\"fontId\":15,",
        "\"useGlyphFont\":true,\"fontId\":15,\"fontSize\":600,\"color\":{\"r\":0,\"g\":128,\"b\":0,\"a\":255}",
        "\"variableName\":\"field\",\"text\":\"DCCD\"",
        // The button sprite and its placement.
        "TAG DefineSprite {\"id\":20,\"frameCount\":2}",
        "    ACTION Stop {}",
        "\"ratio\":65535}",
        "\"translateY\":4800},\"name\":\"btn\"}",
        // Sounds.
        "\"soundType\":0,\"soundSize\":8,\"soundRate\":11000,\"format\":3,\"sampleCount\":11025,"
        "\"data\":{\"bytes\":11025}",
        "\"soundType\":0,\"soundSize\":16,\"soundRate\":22000,\"format\":1,\"sampleCount\":4410",
        "TAG ExportAssets {\"assets\":[{\"id\":21,\"name\":\"raw\"}]}",
        "TAG ExportAssets {\"assets\":[{\"id\":22,\"name\":\"adpcm\"}]}",
        // Actions.
        "TAG DoInitAction {\"spriteId\":20,",
        "  ACTION Push String:init",
        "  ACTION Push Float32:1.5",
        "  ACTION Push Null",
        "  ACTION Push Undefined",
        "  ACTION Push Boolean:true",
        "  ACTION Push Sint32:42",
        "  ACTION StoreRegister {\"register\":0}",
        "  ACTION Push Register:0",
        "  FLOW If ",
        "  ACTION DefineFunction {\"name\":\"add\",\"parameters\":[\"a\",\"b\"]}",
        "    ACTION Add2 {}",
        "\"registerCount\":3,\"preloadThis\":true,\"suppressThis\":false",
        "\"parameters\":[{\"register\":2,\"name\":\"x\"}]}",
        "    ACTION Push Register:1",
        "  FLOW With {}",
        "    ACTION Push String:k",
        "    ACTION Push String:pressed",
        "  ACTION Push String:Sound",
        "  ACTION NewObject {}",
        "  ACTION GotoFrame {\"frame\":1}",
        "TAG FrameLabel {\"name\":\"two\"",
        "  ACTION GotoLabel {\"label\":\"end\"}",
        "TAG RemoveObject {\"depth\":13}",
    };
    for (const char* part : expected8) EXPECT_NE(all8.find(part), std::string::npos) << part << "\n" << all8;
    // The loop: the block before it and its Jump both lead to the loop's test.
    std::string loopHead;
    // Keeps the first matching line whole, because the label in it is what the second jump has to
    // repeat.
    for (const std::string& line : c8) {
        if (loopHead.empty() && line.find("FLOW Simple {\"next\":\"l0_") != std::string::npos) loopHead = line;
    }
    // If no such line was found, loopHead is empty and Count returns the number of all lines, so
    // the check fails for a normal section instead of passing unnoticed.
    EXPECT_EQ(Count(c8, loopHead), 2) << loopHead;

    std::string all5 = Joined(c5);
    EXPECT_NE(all5.find("HEADER {\"swfVersion\":5,"), std::string::npos) << all5;
    // Searches the entire version 5 section, so an error in a single tag or action is enough to
    // fail.
    EXPECT_EQ(all5.find("ERROR"), std::string::npos) << all5;
    EXPECT_NE(all5.find("\"mediaType\":\"image/x-swf-lossless1\""), std::string::npos);
    EXPECT_NE(all5.find("TAG DefineGlyphFont"), std::string::npos);
    EXPECT_NE(all5.find("ACTION DefineFunction {\"name\":\"add\""), std::string::npos);
    // AddCatalogue writes DefineFunction2 from version 7 on, so the version 5 movie must show the
    // plain form alone. The space and brace in the search above already keep the two names apart.
    EXPECT_EQ(all5.find("DefineFunction2"), std::string::npos);
    std::string allJ = Joined(j7);
    // The same picture that reads as jpeg3 in the catalogue has no alpha plane here and must come
    // back as a plain JPEG.
    EXPECT_NE(allJ.find("\"width\":16,\"height\":16,\"mediaType\":\"image/jpeg\""), std::string::npos) << allJ;

    // Royale's swfdump: every definition read whole.
    std::string swfdump = RoyaleSwfdump();
    // These checks apply to each of the three files. RunCommand merges the error stream into the
    // dump, so messages printed there are searched as well.
    for (const std::string& file : {cws, fws, jpeg2}) {
        std::string dump;
        EXPECT_EQ(RunCommand("sh " + ShellQuote(swfdump) + " " + ShellQuote(file), dump), 0) << dump;
        EXPECT_NE(dump.find("<swf "), std::string::npos) << dump;
        EXPECT_EQ(dump.find("unread"), std::string::npos) << file << "\n" << dump;
        // Without its first letter the word matches in both spellings, "Exception" and
        // "exception".
        EXPECT_EQ(dump.find("xception"), std::string::npos) << file << "\n" << dump;
        if (file == cws) {
            // This reader prints a curve's two deltas as they are stored: the curve added as (400,
            // 0, 0, 400) shows dx 0 and dy 400, where swf-parser showed the sum (400, 400). The
            // text "0+600 1+600" is glyph 0 and glyph 1, each with an advance of 600.
            for (const char* part :
                 {"<DefineShape3 id=\"1\"", "<curve cdx=\"400\" cdy=\"0\" dx=\"0\" dy=\"400\" />",
                  "type=\"18\" typeName=\"radial\"", "<DefineBitsLossless2 id=\"5\"",
                  "<DefineBitsLossless id=\"7\" width=\"4\" height=\"2\"", "<DefineBitsJPEG3 id=\"9\"",
                  "<DefineMorphShape id=\"11\"", "ratio=\"32768\"", "<DefineFont id=\"12\">",
                  "<DefineFontInfo idref=\"12\" ansi=\"true\"", "<DefineFont2 id=\"15\"", "numGlyphs=\"2\" italic=\"false\" bold=\"true\"",
                  "<glyph codepoint=\"67(C)\" advance=\"1024\"", "0+600 1+600",
                  "useOutlines=\"true\" varName=\"field\"", "<![CDATA[DCCD]]>", "<!-- sprite framecount=2 -->",
                  "name=\"btn\"", "<DefineSound id=\"22\" format=\"1\" rate=\"2\" size=\"1\" type=\"0\" sampleCount=\"4410\"",
                  "<FrameLabel label=\"end\"/>", "<RemoveObject2 depth=\"13\"/>"})
                EXPECT_NE(dump.find(part), std::string::npos) << part;
        }
        if (file == jpeg2) {
            EXPECT_NE(dump.find("<DefineBitsJPEG2 id=\"1\""), std::string::npos) << dump;
        }
    }

    // yaswfp: shapes, texts, placements, sprites and actions parse; it knows no DefineFont2 without a
    // language code and no undefined push.
    for (const std::string& file : {cws, fws}) {
        // Two runs on each file: one lists the tags, where a tag that could not be parsed appears
        // as FailingObject, and the other prints the parsed fields in full.
        std::string tags, extended;
        EXPECT_EQ(RunCommand("/usr/bin/python3 /usr/bin/swfparser -t " + ShellQuote(file), tags), 0);
        EXPECT_EQ(RunCommand("/usr/bin/python3 /usr/bin/swfparser -e " + ShellQuote(file), extended), 0);
        for (const std::string& line : Lines(tags)) {
            if (line.find("FailingObject(") == std::string::npos) continue;
            // Only these two failures are accepted. The push is matched by its complete payload,
            // so a failure in another DoAction still counts. It is the case that matters for
            // version 5, which has the undefined push but no DefineFont2.
            bool known = line.find("name=DefineFont2,") != std::string::npos ||
                         line.find("raw_payload=b'\\x96\\x01\\x00\\x03&\\x00'") != std::string::npos;
            EXPECT_TRUE(known) << file << ": " << line.substr(0, 200);
        }
        EXPECT_NE(extended.find("Tags count: "), std::string::npos);
        for (const char* part : {"- CurvedEdgeRecord:", "MoveDeltaX: 400", "GlyphIndex: 1", "GlyphAdvance: 600",
                                 "DefineSprite:", "- ActionStop", "Name: 'btn'", "ActionDefineFunction",
                                 "- ActionIf:", "- ActionJump", "ActionStoreRegister", "FrameLabel:"})
            EXPECT_NE(extended.find(part), std::string::npos) << file << ": " << part;
        // These records depend on the version in AddCatalogue and are missing from the version 5
        // movie, so they are looked for in the other file alone.
        if (file == cws) {
            for (const char* part : {"DefineShape3:", "DefineText2:", "DefineEditText:", "ActionDefineFunction2:",
                                     "PreloadThisFlag: 1", "- ActionWith"})
                EXPECT_NE(extended.find(part), std::string::npos) << part;
        }
    }
}

}  // namespace
