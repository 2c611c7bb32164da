// The SWF 9 export of whole documents: the file's header and tags (one frame, the ActionScript 3 file
// attributes, one ABC block, the document class bound to the main timeline), the refusal of a second
// export while one runs, and the ActionScript 3 source of the same document with its frame player.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <cstring>
#include <vector>

#include "elements/image.h"
#include "export/export_progress.h"
#include "export/export_state.h"
#include "export/export_support.h"
#include "export/swf9_export.h"
#include "object/array.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "elements/buttons/button.h"
#include "page/fields/edit_box.h"
#include "page/fields/html_element.h"
#include "raster/image/bitmap.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "timeline/frame.h"
#include "values/color_value.h"
#include "values/value_units.h"

namespace {

void Set(CObject* object, const char* name, CUnit* value) {
    AddReference(value);
    object->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}

struct Tag {
    int32_t code;
    std::string body;
};

// The header's version byte and the tags of a written file (compressed or not).
bool ReadSwf(const std::string& bytes, int32_t& version, std::vector<Tag>& tags) {
    if (bytes.size() < 8) return false;
    version = static_cast<uint8_t>(bytes[3]);
    std::string body;
    if (bytes[0] == 'C') {
        uLongf length = WordAt(bytes, 4) - 8;
        body.resize(length);
        if (uncompress(reinterpret_cast<Bytef*>(&body[0]), &length,
                       reinterpret_cast<const Bytef*>(bytes.data() + 8), bytes.size() - 8) != Z_OK)
            return false;
    } else {
        body = bytes.substr(8);
    }
    int32_t nbits = static_cast<uint8_t>(body[0]) >> 3;
    size_t at = (5 + 4 * nbits + 7) / 8 + 4;
    while (at + 2 <= body.size()) {
        uint32_t header = static_cast<uint8_t>(body[at]) | static_cast<uint8_t>(body[at + 1]) << 8;
        at += 2;
        uint32_t length = header & 0x3F;
        if (length == 0x3F) {
            length = WordAt(body, at);
            at += 4;
        }
        if (at + length > body.size()) return false;
        tags.push_back({static_cast<int32_t>(header >> 6), body.substr(at, length)});
        at += length;
        if ((header >> 6) == 0) break;
    }
    return true;
}

// Exports the movie through the SWF 9 driver, which reports nothing, and reads the file's tags; false
// when the file cannot be read.
bool ExportAndRead(CMovie* movie, const std::string& path, int32_t& version, std::vector<Tag>& tags) {
    ErrorSink sink;
    EXPECT_TRUE(ExportSwf9(movie));
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    return ReadSwf(GetFile(path), version, tags);
}

int32_t Count(const std::vector<Tag>& tags, int32_t code) {
    int32_t n = 0;
    for (const Tag& t : tags) n += t.code == code;
    return n;
}

const Tag* Find(const std::vector<Tag>& tags, int32_t code) {
    for (const Tag& t : tags)
        if (t.code == code) return &t;
    return nullptr;
}

TEST(Swf9Export, EmptyMovieFileHasOneFrameAnAs3BlockAndTheDocumentClassAtId0) {
    struct Case {
        int32_t version;
        const char* security;
        uint8_t attributes;
    };
    for (Case c : {Case{9, "local", 0x08}, Case{10, "network", 0x09}}) {
        std::string path = TestTempDir() + "/empty9_" + std::to_string(c.version) + ".swf";
        CMovie* movie = export_test::NewMovie(path);
        movie->SetName("empty movie", 0);
        Set(movie, "swf_version", NewNumberUnit(c.version));
        Set(movie, "swf_security", NewStringUnit(c.security));
        int32_t version = 0;
        std::vector<Tag> tags;
        ASSERT_TRUE(ExportAndRead(movie, path, version, tags));
        EXPECT_EQ(version, c.version);
        ASSERT_GE(tags.size(), 6u);
        EXPECT_EQ(tags[0].code, 69);
        EXPECT_EQ(static_cast<uint8_t>(tags[0].body[0]), c.attributes);
        EXPECT_EQ(tags[1].code, 9);  // SetBackgroundColor
        EXPECT_EQ(Count(tags, 1), 1);
        EXPECT_EQ(Count(tags, 82), 1);
        const Tag* symbols = Find(tags, 76);
        ASSERT_NE(symbols, nullptr);
        // One entry: id 0, the document's name made a class name.
        EXPECT_EQ(symbols->body, std::string("\x01\x00\x00\x00", 4) + "EmptyMovie" + std::string(1, '\0'));
        const Tag* abc = Find(tags, 82);
        ASSERT_NE(abc, nullptr);
        EXPECT_NE(abc->body.find("flash.display"), std::string::npos);
        export_test::Release(movie);
    }
}

CProject* g_reentered = nullptr;
int32_t g_reentryAnswers = 0;
int32_t g_reentryRefusals = 0;

void ExportAgain() {
    if (g_reentered == nullptr) return;
    ++g_reentryAnswers;
    if (!ExportSwf9(g_reentered)) ++g_reentryRefusals;
}

TEST(Swf9Export, SecondExportDuringOneIsRefused) {
    std::string path = TestTempDir() + "/reentry9.swf";
    CMovie* movie = export_test::NewMovie(path);
    Set(movie, "swf_version", NewNumberUnit(9));
    g_reentered = movie;
    SetProgressIdleStep(&ExportAgain);
    bool ok = ExportSwf9(movie);
    g_reentered = nullptr;
    SetProgressIdleStep(nullptr);
    EXPECT_TRUE(ok);
    EXPECT_GT(g_reentryAnswers, 0);
    EXPECT_EQ(g_reentryRefusals, g_reentryAnswers);
    EXPECT_TRUE(ExportSwf9(movie));  // ready again afterwards
    // Each export records its file.
    CScriptContext ctx;
    CMethodCall call(&ctx);
    CUnit* files = DispatchMethod(movie, "getExportFiles", call);
    ASSERT_NE(files, nullptr);
    AddReference(files);
    ASSERT_TRUE(files->IsArray());
    auto* list = static_cast<CArray*>(files);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_STREQ(list->ItemAt(1)->AsText(nullptr), path.c_str());
    ReleaseReference(files);
    export_test::Release(movie);
}

TEST(Swf9Export, ActionScriptSourceOfAnEmptyMovie) {
    CMovie* movie = export_test::NewMovie(TestTempDir() + "/Plain.as");
    movie->SetName("plain", 0);
    std::string text;
    ASSERT_TRUE(GenerateActionScript(movie, text));
    std::string flat;
    for (char c : text)
        if (c != '\r' && c != '\t') flat += c;
    text = flat;
    EXPECT_NE(text.find("package\n{\n"), std::string::npos) << text;
    EXPECT_NE(text.find("import flash.display.Sprite;"), std::string::npos) << text;
    EXPECT_NE(text.find("public class Plain extends Sprite"), std::string::npos) << text;
    EXPECT_NE(text.find("_elements.root = this;"), std::string::npos) << text;
    EXPECT_NE(text.find("var _elements:Object = new Object;\nvar poll_objects:Array = new Array;\n"),
              std::string::npos)
        << text;
    export_test::Release(movie);
}

}  // namespace

namespace {

TEST(Swf9Export, ChildrenBecomeClassesTheDocumentCreatesAndAdds) {
    CMovie* movie = export_test::NewMovie(TestTempDir() + "/Kids.swf");
    movie->SetName("kids", 0);
    export_test::AddPainting(movie, "sun", 60, 50, 200, 150);
    export_test::AddPainting(movie, "sun", 220, 160, 340, 250);
    ErrorSink sink;
    std::string text;
    ASSERT_TRUE(GenerateActionScript(movie, text));
    std::string flat;
    for (char c : text)
        if (c != '\r' && c != '\t') flat += c;
    // Two elements of one name: two classes, two export names, two picture files each class embeds;
    // each created, then added.
    for (const char* part : {"_elements.root = this;\n_elements.sun1 = new Csun;\n_elements.sun2 = new Csun1;\n"
                             "addChild (_elements.sun1);\naddChild (_elements.sun2);\n",
                             "class Csun extends Sprite\n{\n", "class Csun1 extends Sprite\n{\n",
                             "[Embed(source=\"sun.swf\")]\npublic var Sun:Class;\n",
                             "[Embed(source=\"sun_2.swf\")]\npublic var Sun2:Class;\n",
                             "public function Csun1()\n{\nname = \"sun\";\naddChild (new Sun2);\n}\n}\n",
                             "placeImage (_elements.sun2, current_frame);\n",
                             "public var frames:Array = [0];\npublic var indices:Array = [0];\n"})
        EXPECT_NE(flat.find(part), std::string::npos) << part << "\n" << flat;
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();

    // The same classes in the ABC block; the document is bound to the main timeline, and each
    // painting's picture, a sprite placing its shapes, to a class its element's constructor adds.
    EXPECT_TRUE(ExportSwf9(movie));
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    int32_t version = 0;
    std::vector<Tag> tags;
    ASSERT_TRUE(ReadSwf(GetFile(TestTempDir() + "/Kids.swf"), version, tags));
    const Tag* abc = Find(tags, 82);
    ASSERT_NE(abc, nullptr);
    EXPECT_NE(abc->body.find("Csun1"), std::string::npos);
    const Tag* symbols = Find(tags, 76);
    ASSERT_NE(symbols, nullptr);
    EXPECT_EQ(symbols->body, std::string("\x03\x00\x04\x00", 4) + "Picturesun1" + std::string(1, '\0') +
                                 std::string("\x02\x00", 2) + "Picturesun" + std::string(1, '\0') +
                                 std::string("\x00\x00", 2) + "Kids" + std::string(1, '\0'));
    EXPECT_EQ(Count(tags, 39), 2);
    EXPECT_GE(Count(tags, 2) + Count(tags, 22) + Count(tags, 32), 2);
    export_test::Release(movie);
}

// Only what an element draws itself becomes a picture class: an empty painting draws nothing, and the
// items of a movie inside the movie get pictures of their own.
TEST(Swf9Export, OnlyElementsThatDrawThemselvesGetAPictureClass) {
    CMovie* movie = export_test::NewMovie(TestTempDir() + "/Pictures9.swf");
    movie->SetName("pictures", 0);
    export_test::AddPainting(movie, "sun", 60, 50, 200, 150);
    auto* blank = static_cast<CImage*>(CreateObjectByName("Paint", nullptr));
    blank->SetName("blank", 0);
    blank->startShowFlag = true;
    movie->AddUnit(blank, -1, kItemParent);
    auto* inner = dynamic_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
    ASSERT_NE(inner, nullptr);
    inner->SetName("inner", 0);
    inner->startShowFlag = true;
    movie->AddUnit(inner, -1, kItemParent);
    export_test::AddPainting(inner, "dot", 0, 0, 20, 20);
    ErrorSink sink;
    ASSERT_TRUE(ExportSwf9(movie));
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    int32_t version = 0;
    std::vector<Tag> tags;
    ASSERT_TRUE(ReadSwf(GetFile(TestTempDir() + "/Pictures9.swf"), version, tags));
    const Tag* symbols = Find(tags, 76);
    ASSERT_NE(symbols, nullptr);
    EXPECT_EQ(static_cast<uint8_t>(symbols->body[0]), 3u) << symbols->body;
    for (const char* name : {"Picturesun", "Picturedot"})
        EXPECT_NE(symbols->body.find(name), std::string::npos) << name << " in " << symbols->body;
    EXPECT_EQ(Count(tags, 39), 2);
    export_test::Release(movie);
}

}  // namespace

namespace {

// The closing frame's script (the loop back) becomes the player's frame function, called by the step.
TEST(Swf9Export, FrameScriptsBecomeFrameFunctionsOfThePlayer) {
    CMovie* movie = export_test::NewMovie(TestTempDir() + "/Looping.as");
    movie->SetName("looping", 0);
    movie->SetPropertyUnit("loop_mode", NewStringUnit("stop"), 0, nullptr);
    ErrorSink sink;
    std::string text;
    ASSERT_TRUE(GenerateActionScript(movie, text));
    std::string flat;
    for (char c : text)
        if (c != '\r' && c != '\t') flat += c;
    for (const char* part : {"public var total_frames:int = 2;", "if (current_frame == 1) onFrame1 (_e);\n}\n}\n",
                             "public function onFrame1 (_e:Event):void\n{\nstop ();\n}\n"})
        EXPECT_NE(flat.find(part), std::string::npos) << part << "\n" << flat;
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    export_test::Release(movie);
}

}  // namespace

namespace {

// A file that cannot be written: reported by the file layer, false, and not recorded.
TEST(Swf9Export, UnwritableFileGivesFalseAndIsNotRecorded) {
    std::string path = TestTempDir() + "/no_such_folder/out.swf";
    CMovie* movie = export_test::NewMovie(path);
    ErrorSink sink;
    EXPECT_FALSE(ExportSwf9(movie));
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_EQ(sink.Texts()[0].rfind("Cannot create file: " + path, 0), 0u) << sink.Texts()[0];
    EXPECT_TRUE(ExportedFiles(movie).empty());
    export_test::Release(movie);
}

}  // namespace

#include "script/action_script.h"

namespace {

void SetStartingScript(CMovie* movie, const char* text) {
    CActionScript* script = new CActionScript(1);
    script->SetText(text);
    Set(movie, "starting_script", script);
}

// A function or variable of the document named like a property a Sprite already has would be refused
// by the player: the export names it and writes nothing.
TEST(Swf9Export, MemberNamedLikeASpritePropertyIsReportedAndNothingIsWritten) {
    for (const char* name : {"name", "x", "addChild"}) {
        std::string path = TestTempDir() + "/clash9.swf";
        std::remove(path.c_str());
        CMovie* movie = export_test::NewMovie(path);
        movie->SetName("clash", 0);
        SetStartingScript(movie, ("function " + std::string(name) + " () { return 1; }\nfunction ok () { return 2; }\n").c_str());
        ErrorSink sink;
        EXPECT_FALSE(ExportSwf9(movie)) << name;
        EXPECT_NE(sink.Last().find("'" + std::string(name) + "'"), std::string::npos) << sink.Last();
        EXPECT_NE(sink.Last().find("Sprite"), std::string::npos) << sink.Last();
        EXPECT_NE(sink.Last().find("Flash 9"), std::string::npos) << sink.Last();
        EXPECT_TRUE(GetFile(path).empty()) << name;
        export_test::Release(movie);
    }
}

}  // namespace

#include <memory>

#include "swf/swf_export.h"
#include "swf/swf_fields.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"

namespace {

// The movies an export queued, each with the SWF movie an element's code prepared for it, are written
// to their own files, the last queued first, with the version and rate given and their own size; a
// file that cannot be written is reported and the answer is false, the others are still written.
TEST(Swf9Export, QueuedExternalMoviesAreWrittenToTheirOwnFiles) {
    std::string folder = export_test::Folder("external9");
    CMovie* document = export_test::NewMovie(folder + "/main.swf");
    CSwfExport ex(true);
    std::vector<CMovie*> queued;
    std::vector<std::unique_ptr<CSwfExport>> prepared;
    for (const std::string& name : {std::string("first.swf"), std::string("no_such_folder/second.swf"),
                                    std::string("third.swf")}) {
        CMovie* movie = export_test::NewMovie(folder + "/" + name, 100, 50);
        prepared.push_back(std::make_unique<CSwfExport>(false));
        prepared.back()->AddSwfRecord(MakeSwfSetBackgroundColor(SwfRgba(1, 2, 3)));
        prepared.back()->AddSwfRecord(new CSwfShowFrame);
        AttachSwfExport(movie, prepared.back().get());
        ex.AddExternalSwfMovie(movie);
        queued.push_back(movie);
    }
    {
        ErrorSink sink;
        EXPECT_FALSE(WriteExternalSwfMovies(ex, document, 9, 12));
        ASSERT_EQ(sink.Texts().size(), 1u);
        EXPECT_NE(sink.Texts()[0].find("no_such_folder/second.swf"), std::string::npos) << sink.Texts()[0];
    }
    for (const char* name : {"first.swf", "third.swf"}) {
        std::string bytes = GetFile(folder + "/" + name);
        ASSERT_GT(bytes.size(), 8u) << name;
        export_test::SwfHeader header = export_test::Parse(export_test::SwfBody(bytes));
        EXPECT_EQ(static_cast<uint8_t>(bytes[3]), 9);
        EXPECT_EQ(header.width, 2000);
        EXPECT_EQ(header.height, 1000);
        EXPECT_EQ(header.rate, 12 * 256);
        EXPECT_EQ(export_test::CountTags(header, 1), 1);
    }
    // Recorded in queue order reversed; the one not written is not recorded.
    EXPECT_EQ(ExportedFiles(document), (std::vector<std::string>{folder + "/third.swf", folder + "/first.swf"}));
    for (CMovie* movie : queued) {
        AttachSwfExport(movie, nullptr);
        export_test::Release(movie);
    }
    export_test::Release(document);
}

// The tags inside a DefineSprite body (after its id and frame count).
std::vector<Tag> SpriteTags(const std::string& body) {
    std::vector<Tag> tags;
    size_t at = 4;
    while (at + 2 <= body.size()) {
        uint32_t header = static_cast<uint8_t>(body[at]) | static_cast<uint8_t>(body[at + 1]) << 8;
        at += 2;
        uint32_t length = header & 0x3F;
        if (length == 0x3F) {
            if (at + 4 > body.size()) break;
            length = WordAt(body, at);
            at += 4;
        }
        if (at + length > body.size()) break;
        tags.push_back({static_cast<int32_t>(header >> 6), body.substr(at, length)});
        at += length;
    }
    return tags;
}

// Text fields and buttons are drawn by picture classes of their own as the Flash 8 export draws them,
// and nothing of them is Flash 8 code: an ActionScript 3 movie has no use for DoAction tags, at the
// top or inside a sprite. Rich text; a field of the player's own with a border of its own colour (a
// placement line in Flash 8); a button, whose Flash 8 clip carries its switching handlers.
TEST(Swf9Export, TextFieldsAndButtonsGetPicturesWithoutFlash8Code) {
    struct Case {
        const char* className;
        void (*setUp)(CObject* element);
    };
    const Case cases[] = {
        {"HTMLElement",
         [](CObject* e) {
             static_cast<CHTMLElement*>(e)->SetInitText("<B>Bold</B> and plain words");
             Set(e, "export_style", NewStringUnit("extended"));
             Set(e, "background", NewBooleanUnit(true));
         }},
        {"HTMLElement",
         [](CObject* e) {
             static_cast<CHTMLElement*>(e)->SetInitText("<B>Bold</B> and plain words");
             Set(e, "export_style", NewStringUnit("flash"));
             Set(e, "border", NewBooleanUnit(true));
             Set(e, "border_color", NewColorUnit(0, 0, 255, 255));
         }},
        {"TextButton", [](CObject* e) { static_cast<CButton*>(e)->Rebuild(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        const std::string path = TestTempDir() + "/Pictures9.swf";
        CMovie* movie = export_test::NewMovie(path);
        movie->SetName("pictures", 0);
        auto* element = AsImage(CreateObjectByName(c.className, nullptr));
        ASSERT_NE(element, nullptr);
        element->SetName("words", 0);
        if (auto* bitmap = dynamic_cast<CBitmap*>(element)) bitmap->SetBitmapSize(200, 80, 3);
        c.setUp(element);
        element->startShowFlag = true;
        movie->AddUnit(element, -1, kItemParent);
        int32_t version = 0;
        std::vector<Tag> tags;
        ASSERT_TRUE(ExportAndRead(movie, path, version, tags));
        const Tag* symbols = Find(tags, 76);
        ASSERT_NE(symbols, nullptr);
        // A button's pictures are its state sets, each bound to the class its code creates.
        for (const char* symbol : std::strcmp(c.className, "TextButton") == 0
                                      ? std::vector<const char*>{"CNormal", "CMouseOver", "CButtonDown", "CHotZone"}
                                      : std::vector<const char*>{"Picturewords"})
            EXPECT_NE(symbols->body.find(symbol), std::string::npos) << symbol << " " << symbols->body;
        EXPECT_EQ(Count(tags, 12), 0);
        EXPECT_GE(Count(tags, 39), 1);
        for (const Tag& t : tags) {
            if (t.code == 39) {
                EXPECT_EQ(Count(SpriteTags(t.body), 12), 0);
            }
        }
        export_test::Release(movie);
    }
}

// An edit box's class is its text field, set up by its own code: the movie holds no picture of it,
// no edit text, and when the box embeds its font, the DefineFont2 its code names "myFont", in the
// box's style, with the glyphs of the characters chosen for export. Without embedding, no font.
TEST(Swf9Export, AnEditBoxIsATextFieldWithItsFontInTheMovie) {
    for (bool embed : {false, true}) {
        SCOPED_TRACE(embed);
        const std::string path = TestTempDir() + "/EditBox9.swf";
        CMovie* movie = export_test::NewMovie(path);
        movie->SetName("fields", 0);
        CEditBox* box = AsEditBox(CreateObjectByName("EditBox", nullptr));
        ASSERT_NE(box, nullptr);
        box->SetName("words", 0);
        box->SetBounds(0, 0, 200, 40);
        Set(box, "init_text", NewStringUnit("typed"));
        Set(box, "export_font", NewBooleanUnit(embed));
        Set(box, "font_bold", NewBooleanUnit(true));
        Set(box, "export_font_upper", NewBooleanUnit(false));
        Set(box, "export_font_numerals", NewBooleanUnit(false));
        Set(box, "export_font_punctuation", NewBooleanUnit(false));
        box->startShowFlag = true;
        movie->AddUnit(box, -1, kItemParent);
        int32_t version = 0;
        std::vector<Tag> tags;
        ASSERT_TRUE(ExportAndRead(movie, path, version, tags));
        export_test::Release(movie);
        EXPECT_EQ(Count(tags, 37), 0);  // DefineEditText
        EXPECT_EQ(Count(tags, 39), 0);  // DefineSprite
        const Tag* symbols = Find(tags, 76);
        ASSERT_NE(symbols, nullptr);
        EXPECT_EQ(symbols->body.find("Picture"), std::string::npos) << symbols->body;
        const Tag* abc = Find(tags, 82);
        ASSERT_NE(abc, nullptr);
        EXPECT_NE(abc->body.find("TextField"), std::string::npos);
        ASSERT_EQ(Count(tags, 48), embed ? 1 : 0);
        if (!embed) continue;
        // DefineFont2: id, flags (bold 0x01), language, the name, glyph count; then 27 glyphs: a blank
        // and a to z.
        const std::string& font = Find(tags, 48)->body;
        ASSERT_GT(font.size(), 14u);
        EXPECT_EQ(static_cast<uint8_t>(font[2]) & 0x03, 0x01);
        EXPECT_EQ(font.substr(4, 7), std::string("\x06myFont", 7));
        EXPECT_EQ(static_cast<uint8_t>(font[11]) | static_cast<uint8_t>(font[12]) << 8, 27);
    }
}

}  // namespace

namespace {

// The SWF 9 export refreshes the progress window after each element's class, as the SWF 8 walk does
// after each child, and after frames 0, 10, 20 and so on of the timeline.
TEST(Swf9Export, TheClassesAndFramesRefreshTheProgress) {
    int32_t refreshes[2] = {0, 0};
    for (int children : {0, 3}) {
        SCOPED_TRACE(children);
        CMovie* movie = export_test::NewMovie(TestTempDir() + "/Progress9_" + std::to_string(children) + ".swf");
        movie->SetName("progress", 0);
        for (int i = 0; i < children; ++i)
            export_test::AddPainting(movie, ("p" + std::to_string(i)).c_str(), 10 + i * 40, 10, 40 + i * 40, 40);
        ErrorSink sink;
        const int32_t before = ProgressRefreshCount();
        ASSERT_TRUE(ExportSwf9(movie));
        refreshes[children != 0] = ProgressRefreshCount() - before;
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
        export_test::Release(movie);
    }
    // Frame 0 refreshes once; each child's class once more.
    EXPECT_GE(refreshes[0], 1);
    EXPECT_EQ(refreshes[1] - refreshes[0], 3);
}

}  // namespace
