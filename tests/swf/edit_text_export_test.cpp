// The EditBox's Flash 8 export: its DefineEditText and font, its placement and the ActionScript 2
// lines of the placement; swf-parser reads what we write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "elements/element_test_support.h"
#include "page/fields/edit_box.h"
#include "object/model_setup.h"
#include "object/object_paths.h"
#include "object/type_registry.h"
#include "support/test_files.h"
#include "support/unit_setters.h"
#include "swf/edit_text_export.h"
#include "swf/swf_action.h"
#include "swf/swf_export.h"
#include "swf/swf_font.h"
#include "swf/swf_tags.h"
#include "swf/swf_test_util.h"
#include "swf_movies.h"
#include "values/color_value.h"
#include "values/value_units.h"

using element_test::Held;

namespace {

// Fixture for tests that build an edit box, run it through the text field export and inspect the
// records or ActionScript that come out. SetUp registers the object types and element scripts
// before the base fixture's own SetUp. Field definitions come first, from Export; the placement
// and its code come from a separate later call on the same CSwfExport, which carries the per-box
// state between the two. The last test puts both steps into one movie file and has it decoded
// outside this program.
class EditTextExport : public swf_test::SwfTest {
protected:
    void SetUp() override {
        EnsureTypeRegistry();
        element_test::InitElementScripts();
        swf_test::SwfTest::SetUp();
    }
};

using test_support::SetUnit;

// Keeps the font's stored order, so comparing the result with an expected vector also checks that
// the codes are ascending and not repeated.
std::vector<int32_t> Codes(const CSwfDefineFont2* font) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < font->codes.Count(); i++)
        out.push_back(font->codes.GetInt(i));
    return out;
}

// The characters of the default switches, ascending and each once.
std::vector<int32_t> DefaultCodes() {
    std::vector<int32_t> out;
    // Both ends are included, which gives 96 codes; the outlines case expects the same number of
    // glyphs.
    for (int32_t c = 32; c <= 127; c++)
        out.push_back(c);
    return out;
}

// Plain pointers to records of the export, with no reference taken, so use them only while the
// CSwfExport is alive. Either stays null if no such record is found.
struct Exported {
    CSwfDefineEditText* edit = nullptr;
    CSwfDefineFont2* font = nullptr;
};

// Exports the box and picks out its records by looking only at what was appended to the movie's
// list during the call. A second export into the same CSwfExport therefore doesn't return the
// field of the first.
Exported Export(CSwfExport& ex, CEditBox* box) {
    CSwfPlacementList list;
    int32_t before = ex.movie->list.Count();
    ExportTextField(ex, box, &list, 0);
    Exported out;
    for (int32_t i = before; i < ex.movie->list.Count(); i++) {
        if (auto* e = dynamic_cast<CSwfDefineEditText*>(ex.movie->list.At(i)))
            out.edit = e;
        if (auto* f = dynamic_cast<CSwfDefineFont2*>(ex.movie->list.At(i)))
            out.font = f;
    }
    // If the call appended no DefineFont2, the last entry of the export's font list is taken
    // instead. The defaults case compares the field's fontId with this font's characterId, so a
    // wrong pairing would show there.
    if (out.font == nullptr && !ex.swfFonts.fonts2.empty())
        out.font = ex.swfFonts.fonts2.back();
    // The placement list must hold this box and nothing else.
    EXPECT_EQ(list, CSwfPlacementList{box});
    return out;
}

}  // namespace

TEST_F(EditTextExport, FieldRecords) {
    // One row changes a new box away from its defaults and then checks the records exported from
    // it.
    struct Case {
        const char* name;
        std::function<void(CEditBox*)> change;
        std::function<void(const Exported&)> check;
    };
    const Case cases[] = {
        {"defaults", [](CEditBox*) {},
         [](const Exported& e) {
             EXPECT_EQ(e.font->glyphs.Count(), 0) << "export_font off: a font without glyphs";
             EXPECT_EQ(e.font->codes.Count(), 0);
             EXPECT_EQ(e.edit->useOutlines, 0);
             // 120 x 24 pixels; margins of 2 pixels; the preview's 16-pixel em of 12 points.
             EXPECT_EQ(e.edit->bounds.right, 2380);
             // SWF lengths are in twips, 20 to a pixel. The 120 x 24 pixels make 2400 x 480 twips,
             // and the bounds end 20 short of that, at 2380 and 460. The em of 16 pixels becomes a
             // font height of 320.
             EXPECT_EQ(e.edit->bounds.bottom, 460);
             EXPECT_EQ(e.edit->leftMargin, 20);
             EXPECT_EQ(e.edit->rightMargin, 20);
             EXPECT_EQ(e.edit->fontHeight, 320);
             EXPECT_EQ(e.edit->fontId, e.font->characterId);
             // In DefineEditText 0 is left, 1 is right and 2 is center. The justify case below
             // also expects 0.
             EXPECT_EQ(e.edit->align, 0);
             EXPECT_EQ(e.edit->border, 1);
             EXPECT_EQ(e.edit->multiline, 1);
             EXPECT_EQ(e.edit->wordWrap, 1);
             EXPECT_EQ(e.edit->hasMaxLength, 0);
             EXPECT_EQ(e.edit->noSelect, 0);
             EXPECT_STREQ(e.edit->variableName.data, "");
             // A font record without glyphs has no ascent or descent: the player spaces lines by the
             // face's own, so a leading of a whole line would double-space them.
             EXPECT_GE(e.edit->leading, 0);
             // 100 twips are 5 pixels, far less than a line of a 16-pixel em.
             EXPECT_LT(e.edit->leading, 100);
         }},
        {"outlines", [](CEditBox* b) { SetUnit(b, "export_font", NewBooleanUnit(true)); },
         [](const Exported& e) {
             EXPECT_EQ(Codes(e.font), DefaultCodes());
             EXPECT_EQ(e.font->glyphs.Count(), 96);
             EXPECT_EQ(e.edit->useOutlines, 1);
         }},
        {"extended",
         [](CEditBox* b) {
             SetUnit(b, "export_font", NewBooleanUnit(true));
             SetUnit(b, "export_font_extended", NewBooleanUnit(true));
         },
         [](const Exported& e) {
             std::vector<int32_t> codes = Codes(e.font);
             // The 96 default characters plus one for each byte from 0x80 to 0xFF. The codes are
             // Unicode values, not bytes, so byte 0x80 appears as 0x20AC and has to be searched
             // for.
             EXPECT_EQ(codes.size(), 96u + 128u);
             EXPECT_NE(std::find(codes.begin(), codes.end(), 0x20AC), codes.end()) << "0x80 is the euro sign";
             EXPECT_NE(std::find(codes.begin(), codes.end(), 0xE9), codes.end());
         }},
        {"extended multi-byte",
         [](CEditBox* b) {
             SetUnit(b, "export_font", NewBooleanUnit(true));
             SetUnit(b, "export_font_extended", NewBooleanUnit(true));
             // In a multi-byte charset the upper bytes are parts of longer sequences and not
             // characters by themselves, so here the extended switch adds nothing to the default
             // codes.
             SetUnit(b, "font_charset", NewStringUnit("chinese"));
         },
         [](const Exported& e) { EXPECT_EQ(Codes(e.font), DefaultCodes()); }},
        {"adjust", [](CEditBox* b) { SetUnit(b, "export_adjust", NewNumberUnit(2)); },
         [](const Exported& e) { EXPECT_EQ(e.edit->fontHeight, 380); }},
        {"margin 0",
         [](CEditBox* b) {
             // Zero has to arrive as zero and not fall back to the default margin of 20 twips.
             b->SetLeftMargin(0);
             b->SetRightMargin(0);
         },
         [](const Exported& e) {
             EXPECT_EQ(e.edit->leftMargin, 0);
             EXPECT_EQ(e.edit->rightMargin, 0);
         }},
        {"center", [](CEditBox* b) { SetUnit(b, "alignment", NewStringUnit("center")); },
         [](const Exported& e) { EXPECT_EQ(e.edit->align, 2); }},
        {"right", [](CEditBox* b) { SetUnit(b, "alignment", NewStringUnit("right")); },
         [](const Exported& e) { EXPECT_EQ(e.edit->align, 1); }},
        {"justify", [](CEditBox* b) { SetUnit(b, "alignment", NewStringUnit("justify")); },
         [](const Exported& e) { EXPECT_EQ(e.edit->align, 0); }},
        {"switches",
         [](CEditBox* b) {
             SetUnit(b, "password", NewBooleanUnit(true));
             SetUnit(b, "max_length_on", NewBooleanUnit(true));
             // The fraction is cut off, not rounded: 7.9 gives a maximum length of 7.
             SetUnit(b, "max_length", NewNumberUnit(7.9));
             // The record stores the opposite sense, so selectable off is expected as noSelect 1.
             SetUnit(b, "selectable", NewBooleanUnit(false));
             SetUnit(b, "border", NewBooleanUnit(false));
             b->SetReadOnly(true);
             b->SetMultiline(false);
         },
         [](const Exported& e) {
             EXPECT_EQ(e.edit->password, 1);
             EXPECT_EQ(e.edit->hasMaxLength, 1);
             EXPECT_EQ(e.edit->maxLength, 7);
             EXPECT_EQ(e.edit->noSelect, 1);
             EXPECT_EQ(e.edit->border, 0);
             EXPECT_EQ(e.edit->readOnly, 1);
             EXPECT_EQ(e.edit->multiline, 0);
         }},
        {"text", [](CEditBox* b) { SetUnit(b, "init_text", NewStringUnit("a\r\nb \xe9")); },
         [](const Exported& e) { EXPECT_STREQ(e.edit->initialText.data, "a\nb \xc3\xa9"); }},
        {"utf-8 text", [](CEditBox* b) {
             // Valid UTF-8 passes through unchanged, here with sequences of two, three and four
             // bytes. In the case above, the lone byte 0xE9 isn't valid UTF-8 and is recoded as C3
             // A9, and CR LF becomes a single LF.
             SetUnit(b, "init_text", NewStringUnit("\xd0\x96 \xe4\xb8\xad \xf0\x9f\x98\x80"));
         },
         [](const Exported& e) { EXPECT_STREQ(e.edit->initialText.data, "\xd0\x96 \xe4\xb8\xad \xf0\x9f\x98\x80"); }},
        {"plus",
         [](CEditBox* b) {
             SetUnit(b, "export_font", NewBooleanUnit(true));
             SetUnit(b, "export_font_lower", NewBooleanUnit(false));
             SetUnit(b, "export_font_upper", NewBooleanUnit(false));
             SetUnit(b, "export_font_numerals", NewBooleanUnit(false));
             SetUnit(b, "export_font_punctuation", NewBooleanUnit(false));
             // With the four default groups off, only these characters remain. The string holds
             // U+0416, U+03BB and U+0416 again; the font must list each once and in ascending
             // order: 0x3BB, 0x416.
             SetUnit(b, "export_font_plus", NewStringUnit("\xd0\x96\xce\xbb\xd0\x96"));
         },
         [](const Exported& e) { EXPECT_EQ(Codes(e.font), (std::vector<int32_t>{0x3BB, 0x416})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new export for each case keeps fonts and placements of earlier cases out of the font
        // fallback in Export and out of the placement count below.
        CSwfExport ex(true);
        auto* box = new CEditBox(1);
        AddReference(box);
        c.change(box);
        Exported e = Export(ex, box);
        // The checks dereference both pointers without testing them, so a missing record has to
        // stop the test here.
        ASSERT_NE(e.edit, nullptr);
        ASSERT_NE(e.font, nullptr);
        c.check(e);
        // The field is placed at the next depth.
        ASSERT_EQ(ex.State(box).placements.size(), 1u);
        EXPECT_EQ(ex.State(box).placements[0].characterId, e.edit->characterId);
        ReleaseReference(box);
    }
    // Flag 2 exports nothing.
    CSwfExport ex(true);
    auto* box = new CEditBox(1);
    AddReference(box);
    CSwfPlacementList list;
    ExportTextField(ex, box, &list, 2);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ex.movie->list.Count(), 0);
    ReleaseReference(box);
}

TEST_F(EditTextExport, PlacementCode) {
    struct Case {
        double tabOrder;
        uint32_t border;
        bool whiteBackground;
        const char* code;
    };
    // A tab order of -1 writes no line, 0 takes the field out of the tab order, and a positive one
    // is cut to a whole index, 2.7 to 2. Colours are written only when they differ from a black
    // border and a white background, as decimal RGB: 0xFF0000 is 16711680 and pure blue is 255.
    // The strings are compared whole, so the order of the lines and their CR LF endings count too.
    const Case cases[] = {
        {-1, 0, true, ""},
        {0, 0, true, "NAME.tabEnabled = false;\r\n"},
        {3, 0, true, "NAME.tabIndex = 3;\r\n"},
        {2.7, 0xFF0000, false, "NAME.borderColor = 16711680;\r\nNAME.backgroundColor = 255;\r\nNAME.tabIndex = 2;\r\n"},
    };
    for (const Case& c : cases) {
        Held box(new CEditBox(1));
        SetUnit(box.get(), "tab_order", NewNumberUnit(c.tabOrder));
        SetUnit(box.get(), "border_color", NewColorUnitFromNumber(c.border));
        if (!c.whiteBackground)
            SetUnit(box.get(), "background_color", NewColorUnit(0, 0, 255, 255));
        EXPECT_EQ(EditBoxPlacementCode(box.get(), "NAME"), c.code) << c.tabOrder;
    }
    // A linked scroll bar element gets the three scroll functions.
    Held<CImage> layer(new CImage(1));
    auto* box = new CEditBox(1);
    box->SetName("edit", 0);
    // The layer is held to the end of the test and keeps the box as its child, so the plain
    // pointer stays usable below.
    layer->AddUnit(box, -1, kItemParent);
    CUnit* scroll = CreateObjectByName("ScrollElement", nullptr);
    ASSERT_NE(scroll, nullptr);
    static_cast<CObject*>(scroll)->SetName("bar", 0);
    layer->AddUnit(scroll, -1, kItemParent);
    {
        CString path;
        // The path leads to the box as seen from the scroll element. Both must already be named
        // and be children of the layer, or there is no relative path between them to store in the
        // link.
        box->GetPath(path, kPathRelative, static_cast<CObject*>(scroll), false);
        SetUnit(static_cast<CObject*>(scroll), "link", NewStringUnit(path.data));
    }
    // The link is set on the scroll element alone; the box has to find its partner by that link.
    EXPECT_EQ(box->FindScrollElement(), scroll);
    std::string code = EditBoxPlacementCode(box, "edit1");
    EXPECT_NE(code.find("edit1.clickScroll = function (i){ this.scroll += i; }\r\n"), std::string::npos) << code;
    EXPECT_NE(code.find("edit1.moveScroll = function (i){ this.scroll = i * (this.maxscroll); }\r\n"),
              std::string::npos);
    // Only the text before and after the link path is compared, so the test doesn't depend on how
    // the path is spelled.
    EXPECT_NE(code.find("edit1.onScroller = function (i){ link(\""), std::string::npos);
    EXPECT_NE(code.find("\").setRatio((this.scroll - 1) / (this.maxscroll - 1)); }\r\n"), std::string::npos);

    // The placement: a PlaceObject2 with the export name, then the compiled lines.
    CSwfExport ex(true);
    SetUnit(box, "tab_order", NewNumberUnit(3));
    // Export comes before WriteTextFieldCode because it defines the character that the placement
    // refers to.
    Export(ex, box);
    CSwfRecordList records;
    WriteTextFieldCode(ex, box, records, true, true);
    ASSERT_EQ(records.Count(), 2);
    EXPECT_NE(dynamic_cast<CSwfDoAction*>(records.At(1)), nullptr);
    EXPECT_EQ(ex.State(box).exportName, "edit1");
}

// swf-parser decodes the field and its font as we meant them.
TEST_F(EditTextExport, InteropParserReadsTheField) {
    CSwfExport ex(true);
    ex.movie->AddRecord(MakeSwfSetBackgroundColor(SwfRgba(255, 255, 255)));
    Held box(new CEditBox(1));
    box->SetName("field", 0);
    SetUnit(box.get(), "init_text", NewStringUnit("Hamburg \xd0\x96"));
    SetUnit(box.get(), "export_font", NewBooleanUnit(true));
    // The default characters end at 127, so the Cyrillic letter of the text needs this to have an
    // outline in the font.
    SetUnit(box.get(), "export_font_plus", NewStringUnit("\xd0\x96"));
    SetUnit(box.get(), "alignment", NewStringUnit("center"));
    // Gives the placement a tabIndex line, so that there is code to compile into the DoAction tag
    // expected below.
    SetUnit(box.get(), "tab_order", NewNumberUnit(1));
    Export(ex, box.get());
    // Writes straight into the movie's list, after the definitions, since a SWF character must be
    // defined before it is placed.
    WriteTextFieldCode(ex, box.get(), ex.movie->list, true, true);
    // A device-font field: its font has no glyphs, so its lines take the face's own spacing.
    Held device(new CEditBox(1));
    device->SetName("device", 0);
    SetUnit(device.get(), "init_text", NewStringUnit("device text"));
    SetUnit(device.get(), "font_face", NewStringUnit("Courier New"));
    // This field is defined but not placed; the checks at the end read only its definition.
    Export(ex, device.get());
    ex.movie->AddRecord(new CSwfShowFrame);
    std::string file = swf_test::WriteMovie(*ex.movie, "edit_box.swf", 8, 4000, 2000, 12);
    std::string npm = swf_test::NpmJudges(), output;
    const std::string source = VORP_SOURCE_DIR;
    ASSERT_EQ(swf_test::RunCommand("node " + ShellQuote(source + "/tests/swf/judge_swf.mjs") + " " + ShellQuote(npm) +
                                       " " + ShellQuote(file),
                                   output),
              0)
        << output;
    // Each fragment may stand anywhere in the output, so this loop doesn't tie a value to a
    // particular tag.
    for (const char* expected : {"TAG DefineFont ", "TAG DefineDynamicText ", "\"text\":\"Hamburg Ж\"",
                                 "\"fontSize\":320", "\"align\":2", "\"useGlyphFont\":true",
                                 "\"border\":true", "TAG PlaceObject ", "\"name\":\"field1\"", "TAG DoAction "})
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    // The device field was exported second, so the last text tag is its own. If there is none,
    // npos is passed on to the assertion below instead of being used as a search position.
    size_t tag = output.rfind("TAG DefineDynamicText ");
    size_t at = tag == std::string::npos ? tag : output.find("\"leading\":", tag);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_NE(output.find("\"text\":\"device text\"", tag), std::string::npos) << output;
    // The 10 skips the characters of "leading": with its quotes and colon; atoi then reads the
    // number and stops at the first character that isn't a digit.
    EXPECT_LT(std::atoi(output.c_str() + at + 10), 100) << "a device font's lines are not double-spaced\n" << output;
}

