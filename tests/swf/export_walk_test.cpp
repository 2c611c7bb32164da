// The export walk over small movies: export names and instance paths, the depth base of frame 0's
// script, and the structure of the written file as swf-parser and avm1-parser read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "elements/image.h"
#include "movie_export.h"
#include "raster/image/bitmap.h"
#include "raster/image/bitmap_test_support.h"
#include "script/action_script.h"
#include "script/keyword_tables.h"
#include "script/script_elements.h"
#include "core/string_list.h"
#include "support/error_sink.h"
#include "swf/export_names.h"
#include "swf/export_walk.h"
#include "swf/swf_export.h"
#include "swf_movies.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "values/frame_keys.h"
#include "swf/swf_action.h"
#include "timeline/movie.h"
#include "timeline/timeline_passes.h"
#include "timeline/timeline_support.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"
#include "swf/swf_shape.h"

using namespace swf_test;
using timeline_test::Create;
using timeline_test::EnsureSetup;
using timeline_test::Held;

namespace {

CImage* AddElement(CArray* holder, const char* className, const char* name, bool sprite) {
    CImage* element = static_cast<CImage*>(CreateObjectByName(className, nullptr));
    element->SetName(name, 0);
    element->SetEnableSprite(sprite);
    holder->AddUnit(element, -1, kItemParent);
    return element;
}

void SetVariable(CImage* element, const char* name) {
    CObject* feature = element->AddFeature("FeatureVariable");
    ASSERT_NE(feature, nullptr);
    feature->SetPropertyUnit("variable", NewStringUnit(name), 0, nullptr);
}

CPlaceUnit* Place(CFrame* frame, CImage* element, int32_t flags) {
    CPlaceUnit* record = frame->GetElementChange(element);
    record->flags = flags;
    return record;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

bool Has(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

class ExportWalk : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureSetup();
        ResetTimelinePasses();
    }
    void TearDown() override { ResetTimelinePasses(); }
};

TEST_F(ExportWalk, NamesAreUniqueAndVariableNamesAreReservedFirst) {
    ErrorSink sink;
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CImage* item = AddElement(movie.get(), "Sprite", "Item", true);
    CImage* upper = AddElement(movie.get(), "Sprite", "Ball", true);
    CImage* lower = AddElement(movie.get(), "Sprite", "ball", true);
    CImage* shape = AddElement(movie.get(), "Sprite", "shape2", true);
    CImage* box = AddElement(movie.get(), "Sprite", "Box", true);
    CImage* inner = AddElement(box, "Sprite", "Ball", true);
    CImage* group = AddElement(box, "Image", "Group", false);
    CImage* deep = AddElement(group, "Sprite", "Deep", true);
    CImage* named = AddElement(movie.get(), "Sprite", "Named", true);
    SetVariable(named, "item1");
    CImage* blank = AddElement(movie.get(), "Sprite", "Blank", true);
    SetVariable(blank, "my var");
    InitScriptKeywordTables();
    CImage* reserved = AddElement(movie.get(), "Sprite", "Reserved", true);
    SetVariable(reserved, "while");

    CSwfExport ex;
    AssignExportPaths(ex, movie.get(), 4);
    struct Case {
        CImage* element;
        const char* name;
        const char* slash;
        const char* dot;
    };
    const Case cases[] = {
        {item, "item2", "/item2", "root.item2"},  // item1 is a variable name
        {upper, "ball1", "/ball1", "root.ball1"},
        {lower, "ball2", "/ball2", "root.ball2"},
        {shape, "shape2", "/shape2", "root.shape2"},
        {box, "box1", "/box1", "root.box1"},
        {inner, "ball3", "/box1/ball3", "root.box1.ball3"},
        {group, "group1", "/box1/group1", "root.box1.group1"},
        {deep, "deep1", "/box1/deep1", "root.box1.deep1"},  // a plain group hands on its parent's path
        {named, "item1", "/item1", "root.item1"},
        {blank, "blank1", "/blank1", "root.blank1"},
        {reserved, "reserved1", "/reserved1", "root.reserved1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CSwfElementState* st = ex.Find(c.element);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->exportName, c.name);
        EXPECT_EQ(st->slashPath, c.slash);
        EXPECT_EQ(st->dotPath, c.dot);
    }
    EXPECT_EQ(ex.Find(inner)->components, (std::vector<std::string>{"box1", "ball3"}));
    EXPECT_EQ(ex.Find(movie.get())->exportName, "root");
    std::vector<std::string> texts = sink.Texts();
    ASSERT_GE(texts.size(), 1u);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "'my var' is not an acceptable variable name for element 'Blank'"),
              texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "'while' is reserved and cannot be used as a variable name for element 'Reserved'"),
              texts.end());

    // Flash 9: every dot path is _elements. and the name, whatever the depth.
    CSwfExport flash9;
    AssignExportPaths(flash9, movie.get(), 0x80);
    EXPECT_EQ(flash9.Find(movie.get())->dotPath, "_elements.root");
    EXPECT_EQ(flash9.Find(inner)->dotPath, "_elements.ball3");
    EXPECT_EQ(flash9.Find(deep)->dotPath, "_elements.deep1");
}

TEST_F(ExportWalk, FrameZeroSetsTheTopDepthFromTheDepthBase) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CSwfExport ex;
    AttachSwfExport(movie.get(), &ex);
    ex.SetDepthCounter(17);
    movie->MakeTimelineCode(0, 20, 4);
    CArray* scripts = AsFrame(movie->GetBuild()->ItemAt(0))->GetScripts();
    ASSERT_GE(scripts->Count(), 1);
    EXPECT_STREQ(static_cast<CActionScript*>(scripts->ItemAt(0))->GetText(), "_top_depth = 17;");
    Held<CMovie> second(Create<CMovie>("Movie"));
    AttachSwfExport(second.get(), &ex);
    second->Rare().swfDepthOverride = 5;
    second->MakeTimelineCode(0, 20, 4);
    scripts = AsFrame(second->GetBuild()->ItemAt(0))->GetScripts();
    EXPECT_STREQ(static_cast<CActionScript*>(scripts->ItemAt(0))->GetText(), "_top_depth = 5;");
    AttachSwfExport(movie.get(), nullptr);
    AttachSwfExport(second.get(), nullptr);
}

TEST_F(ExportWalk, ExternalMoviesLoadAtTheNextFreeDepthWithTheirNameEscaped) {
    std::string s = ExternalMovieLoadScript("clip1", "a\"b\\c.swf", 10, 20.5);
    EXPECT_EQ(s,
              "if (!clip1){\r\nthis.createEmptyMovieClip (\"clip1\", this.getNextHighestDepth());\r\n"
              "clip1.loadMovie (\"a\\\"b\\\\c.swf\", 1);\r\nclip1._x = 10;\r\nclip1._y = 20.5;}\r\n");
    // One that starts hidden is hidden once loaded.
    EXPECT_EQ(ExternalMovieLoadScript("clip2", "d.swf", 0, 0, false),
              "if (!clip2){\r\nthis.createEmptyMovieClip (\"clip2\", this.getNextHighestDepth());\r\n"
              "var clip2_loader = new MovieClipLoader ();\r\n"
              "clip2_loader.onLoadInit = function (clip){clip._visible = false;};\r\n"
              "clip2_loader.loadClip (\"d.swf\", clip2);\r\nclip2._visible = false;\r\n"
              "clip2._x = 0;\r\nclip2._y = 0;}\r\n");
}

// A registry that keeps what is registered.
class KeptScripts : public CEventScriptRegistry {
public:
    struct Entry {
        CObject* element;
        int32_t flags, mode;
        std::string text;
    };
    std::vector<Entry> entries;
    CStringList names;
    void ExportScriptParts(CObject*, int32_t, CCodeString&, const char*, int32_t) override {}
    void AddEventScript(CObject* element, int32_t flags, int32_t mode, const char* text, int32_t, int32_t) override {
        entries.push_back({element, flags, mode, text});
    }
    CStringList& UsedNames() override { return names; }
    void AppendElementLink(CObject*, CCodeString&) override {}
};

TEST_F(ExportWalk, AnExternalMovieInASpriteIsLoadedByItsParent) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CImage* holder = AddElement(movie.get(), "Sprite", "Holder", true);
    CImage* first = AddElement(holder, "Movie", "Intro \"1\"", false);
    CImage* second = AddElement(holder, "Movie", "Outro", false);
    CImage* inside = AddElement(holder, "Movie", "Inside", false);
    for (CImage* m : {first, second}) m->SetPropertyUnit("export_mode", NewStringUnit("external"), 0, nullptr);
    second->startShowFlag = true;
    inside->SetPropertyUnit("export_mode", NewStringUnit("internal"), 0, nullptr);
    PassOwnersToChildren(movie.get(), movie.get(), movie.get(), nullptr, nullptr);
    ASSERT_EQ(first->spriteAncestor, holder);
    CSwfExport ex;
    AssignExportPaths(ex, movie.get(), 4);
    KeptScripts registry;
    EXPECT_TRUE(AssembleProjectClassScript(ex, first, registry, 4));
    EXPECT_TRUE(AssembleProjectClassScript(ex, second, registry, 4));
    EXPECT_FALSE(AssembleProjectClassScript(ex, inside, registry, 4));
    EXPECT_FALSE(AssembleProjectClassScript(ex, second, registry, 0x80));
    ASSERT_EQ(registry.entries.size(), 2u);
    EXPECT_EQ(ex.ExternalSwfMovies().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(registry.entries[i].element, holder);
        EXPECT_EQ(registry.entries[i].flags, 2);
        EXPECT_EQ(registry.entries[i].mode, 4);
        // Each at the next free depth: a second one no longer replaces the first.
        EXPECT_NE(registry.entries[i].text.find("this.getNextHighestDepth()"), std::string::npos);
    }
    EXPECT_NE(registry.entries[1].text.find("outro1.loadMovie (\"outro.swf\", 1);"), std::string::npos)
        << registry.entries[1].text;
    // Only the movie that starts hidden is loaded hidden.
    EXPECT_NE(registry.entries[0].text.find("clip._visible = false;"), std::string::npos) << registry.entries[0].text;
    EXPECT_EQ(registry.entries[1].text.find("_visible"), std::string::npos) << registry.entries[1].text;
    // The file name is loaded as an address, so it is percent-encoded (and escaped as a script string:
    // ExternalMovieLoadScript above shows quotes).
    EXPECT_NE(registry.entries[0].text.find("intro_1_loader.loadClip (\"intro_%601%60.swf\", intro_1);"), std::string::npos)
        << registry.entries[0].text;
}

// What single frames write: nothing when empty, only the label for a label alone, the actions of a
// Play record before the records attached to the frame; attached records left unwritten go with the
// frame.
TEST_F(ExportWalk, FramesWriteTheirRecordsActionsAndAttachedRecords) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CImage* clip = AddElement(movie.get(), "Movie", "Clip", false);
    CArray* build = movie->GetOrCreateBuildArray();
    CFrame* empty = AsFrame(build->GetFrame(0));
    CFrame* labelled = AsFrame(build->GetFrame(1));
    labelled->AddEffect(NewLabelUnit("intro"));
    CFrame* playing = AsFrame(build->GetFrame(2));
    CPlayUnit* play = NewPlayUnit();
    playing->AddEffect(play);
    play->SetElement(clip);
    CSwfExport ex;
    int64_t liveBefore = SwfLiveRecordCount();
    auto* attached = new CSwfShowFrame;
    playing->AttachDeferredRecord(attached);
    AttachSwfExport(movie.get(), &ex);
    AssignExportPaths(ex, movie.get(), 4);
    {
        CSwfRecordList records;
        empty->ExportToSwf(&ex, &records);
        EXPECT_EQ(records.Count(), 0);
        labelled->ExportToSwf(&ex, &records);
        ASSERT_EQ(records.Count(), 1);
        CByteStream bytes;
        records.At(0)->Write(bytes);
        EXPECT_EQ(bytes.data[0] >> 6 | bytes.data[1] << 2, 43);  // FrameLabel
        playing->ExportToSwf(&ex, &records);
        ASSERT_EQ(records.Count(), 3);
        auto* actions = dynamic_cast<CSwfDoAction*>(records.At(1));
        ASSERT_NE(actions, nullptr);
        EXPECT_EQ(actions->actions.Count(), 6);  // Push 0, Push clip1, GetVariable, Push "play", CallMethod, Pop
        EXPECT_EQ(records.At(2), attached);
        EXPECT_TRUE(playing->deferredRecords.empty());
    }
    AttachSwfExport(movie.get(), nullptr);
    EXPECT_EQ(SwfLiveRecordCount(), liveBefore);  // the export's own movie is alive
    CFrame* unwritten = AsFrame(build->GetFrame(3));
    unwritten->AttachDeferredRecord(new CSwfShowFrame);
    AddReference(unwritten);
    build->RemoveUnit(unwritten, nullptr);
    EXPECT_EQ(unwritten->refCount, 1);
    ReleaseReference(unwritten);
    EXPECT_EQ(SwfLiveRecordCount(), liveBefore);
}

// A mask that does not blend by alpha clips up to the sibling element_count places after it (the last
// one when there are fewer); one that blends clips nothing.
TEST_F(ExportWalk, AMaskClipsUpToTheDepthOfTheElementsItCovers) {
    SquareRowScope squares;
    SquareRowScope masks(335);
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "blending mask" : "clipping mask");
        Held<CMovie> movie(Create<CMovie>("Movie"));
        CImage* mask = AddElement(movie.get(), "MaskElement", "Mask", false);
        ASSERT_TRUE(mask->IsElementKind());
        mask->SetPropertyUnit("allow_alpha", NewBooleanUnit(alpha), 0, nullptr);
        mask->SetPropertyUnit("element_count", NewNumberUnit(5), 0, nullptr);
        CImage* under = AddElement(movie.get(), "Bitmap", "Under", false);
        CImage* last = AddElement(movie.get(), "Bitmap", "Last", false);
        CFrame* f0 = AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0));
        Place(f0, mask, kRecordStart);
        Place(f0, under, kRecordStart);
        CSwfExport ex;
        AttachSwfExport(movie.get(), &ex);
        AssignExportPaths(ex, movie.get(), 4);
        ExportSwfContainer(ex, movie.get(), nullptr, 0);
        CSwfRecordList records;
        f0->ExportToSwf(&ex, &records);
        AttachSwfExport(movie.get(), nullptr);
        ASSERT_EQ(records.Count(), 2);
        CByteStream bytes;
        records.At(0)->Write(bytes);
        // PlaceObject2: the long or short tag header, then the flags byte; ClipDepth is bit 0x40.
        int32_t header = ((bytes.data[0] | bytes.data[1] << 8) & 63) == 63 ? 6 : 2;
        EXPECT_EQ((bytes.data[header] & 0x40) != 0, !alpha);
        if (!alpha) {
            int32_t n = bytes.length;
            int32_t clip = bytes.data[n - 2] | bytes.data[n - 1] << 8;  // the last field, as the mask has no name
            EXPECT_EQ(clip, ex.Find(last)->exportDepth);
        }
    }
}

// A removal takes off only the placements that hold both a character and a depth: one whose
// character was never defined or whose depth was never given has nothing on the stage.
TEST_F(ExportWalk, RemovalsNameOnlyPlacementsWithACharacterAndADepth) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CImage* element = AddElement(movie.get(), "Sprite", "Ball", true);
    CSwfExport ex;
    CSwfElementState& st = ex.State(element);
    auto placement = [](int32_t characterId, int32_t depth) {
        CSwfPlacement p;
        p.characterId = characterId;
        p.depth = depth;
        return p;
    };
    st.placements = {placement(3, 5), placement(4, -1), placement(-1, 6), placement(7, 9)};
    st.placed = 1;
    CSwfRecordList records;
    WriteSwfRemoveRecords(ex, element, records, 0);
    ASSERT_EQ(records.Count(), 2);
    for (int32_t i = 0; i < records.Count(); ++i) {
        CByteStream bytes;
        records.At(i)->Write(bytes);
        // RemoveObject2 (28) of two bytes, then the depth.
        ASSERT_EQ(bytes.length, 4);
        EXPECT_EQ(bytes.data[0] >> 6 | bytes.data[1] << 2, 28);
        EXPECT_EQ(bytes.data[2] | bytes.data[3] << 8, i == 0 ? 5 : 9);
    }
    EXPECT_EQ(ex.State(element).placed, 0);
}

TEST_F(ExportWalk, ShadowCopiesLieBelowEveryShadowedChild) {
    SquareRowScope squares;
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CImage* first = AddElement(movie.get(), "Bitmap", "First", false);
    CImage* plain = AddElement(movie.get(), "Bitmap", "Plain", false);
    CImage* last = AddElement(movie.get(), "Bitmap", "Last", false);
    first->SetShadowOn(true);
    last->SetShadowOn(true);
    CSwfExport ex;
    AttachSwfExport(movie.get(), &ex);
    ExportSwfContainer(ex, movie.get(), nullptr, 0);
    AttachSwfExport(movie.get(), nullptr);
    int32_t deepestShadow = -1, lowestChild = 1 << 30;
    for (CImage* e : {first, plain, last}) {
        for (const CSwfPlacement& p : ex.Find(e)->placements) {
            if (p.flags & 2)
                deepestShadow = std::max(deepestShadow, p.depth);
            else
                lowestChild = std::min(lowestChild, p.depth);
        }
    }
    EXPECT_EQ(ex.Find(first)->placements.size(), 2u);
    EXPECT_EQ(ex.Find(plain)->placements.size(), 1u);
    EXPECT_EQ(ex.Find(last)->placements.size(), 2u);
    EXPECT_LT(deepestShadow, lowestChild);
    // Each child's export depth is the depth its own definitions took last.
    EXPECT_EQ(ex.Find(last)->exportDepth, ex.DepthCounter() - 1);
}

// A movie of three frames, as swf-parser and avm1-parser read it: the square is placed, moved by a
// PlaceObject2 Move and removed; the sprite box (holding sprite ball) is placed, moved by _p and
// hidden; a label leads the third frame. A movie of one frame ends ShowFrame, DoAction(Stop),
// ShowFrame.
// The tag code of a record and the first byte of its body (a PlaceObject2's flags).
std::pair<int32_t, int32_t> TagCodeAndFlags(CSwfRecord* record) {
    CByteStream bytes;
    record->Write(bytes);
    const int32_t header = bytes.data[0] | bytes.data[1] << 8;
    const int32_t at = (header & 0x3F) == 0x3F ? 6 : 2;
    return {header >> 6, bytes.length > at ? bytes.data[at] : -1};
}

// Paintings and bitmaps go through the element exporters' rows: every placement names a character
// of the export's movie at a depth of its own. A morph keyframe of a painting defines its morph
// shapes once for its pair of states and places them with a ratio.
TEST_F(ExportWalk, PaintingsBitmapsAndMorphsAreDefinedThroughTheExporters) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    auto* paint = static_cast<CPaint*>(CreateObjectByName("Paint", nullptr));
    CBrush* brush = paint->GetCurrentBrush();
    brush->SetFillColor(250, 160, 40);
    brush->AddUnit(NewBrushStrokeUnit(3), -1, 0);
    brush->AddUnit(NewVector2DUnit(10, 10), -1, 0);
    brush->AddUnit(NewVector2DUnit(60, 40), -1, 0);
    brush->AddUnit(NewBrushStrokeUnit(10), -1, 0);
    movie->AddUnit(paint, -1, kItemParent);
    CBitmap* bitmap = bitmap_test::NewSizedBitmap(20, 10, kPixelBgr);
    movie->AddUnit(bitmap, -1, kItemParent);
    Held<CPaint> start(static_cast<CPaint*>(paint->Clone(58)));
    Held<CPaint> end(static_cast<CPaint*>(paint->Clone(58)));
    static_cast<CVector2D*>(end->GetCurrentBrush()->ItemAt(2))->x = 120;
    CArray* build = movie->GetOrCreateBuildArray();
    CFrame* first = AsFrame(build->GetFrame(0));
    CFrame* second = AsFrame(build->GetFrame(1));
    Place(first, paint, kRecordStart)->SetMorph(start.get(), end.get(), 0);
    Place(first, bitmap, kRecordStart);
    Place(second, paint, kRecordPlaceOnly)->SetMorph(start.get(), end.get(), 0.5);

    CSwfExport ex;
    AttachSwfExport(movie.get(), &ex);
    AssignExportPaths(ex, movie.get(), 4);
    ExportSwfContainer(ex, movie.get(), nullptr, 0);
    auto defined = [&](int32_t id) -> CSwfRecord* {
        for (int32_t i = 0; i < ex.movie->list.Count(); ++i)
            if (ex.movie->list.At(i)->GetCharacterId() == id) return ex.movie->list.At(i);
        return nullptr;
    };
    auto morphs = [&] {
        int32_t n = 0;
        for (int32_t i = 0; i < ex.movie->list.Count(); ++i)
            n += dynamic_cast<CSwfDefineMorphShape*>(ex.movie->list.At(i)) != nullptr;
        return n;
    };
    std::vector<int32_t> depths;
    for (CObject* element : {static_cast<CObject*>(paint), static_cast<CObject*>(bitmap)}) {
        const std::vector<CSwfPlacement>& placements = ex.State(element).placements;
        ASSERT_FALSE(placements.empty()) << element->GetName();
        for (const CSwfPlacement& p : placements) {
            EXPECT_NE(defined(p.characterId), nullptr) << element->GetName();
            depths.push_back(p.depth);
        }
    }
    std::sort(depths.begin(), depths.end());
    EXPECT_EQ(std::adjacent_find(depths.begin(), depths.end()), depths.end());
    EXPECT_EQ(morphs(), 0);

    for (CFrame* frame : {first, second}) {
        CSwfRecordList records;
        frame->ExportToSwf(&ex, &records);
        EXPECT_EQ(morphs(), 1);
        const std::vector<CSwfPlacement>& placements = ex.State(paint).placements;
        ASSERT_EQ(placements.size(), 1u);
        EXPECT_NE(dynamic_cast<CSwfDefineMorphShape*>(defined(placements[0].characterId)), nullptr);
        EXPECT_GT(placements[0].depth, 0);
        int32_t withRatio = 0;
        for (int32_t i = 0; i < records.Count(); ++i) {
            auto [code, flags] = TagCodeAndFlags(records.At(i));
            if (code == 26 && (flags & 0x10)) ++withRatio;
        }
        EXPECT_EQ(withRatio, 1);
    }
    AttachSwfExport(movie.get(), nullptr);
}

// A frame sequence in a movie becomes a sprite of one frame per frame of the sequence, each placing
// the picture of that frame: the pictures, held by its frames rather than as its children, are
// defined by the walk too.
TEST_F(ExportWalk, AFrameSequencePlacesThePictureOfEachFrameInItsSprite) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    auto* sequence = Create<CAnimateFrames>("AnimateFrames");
    sequence->SetName("seq", 0);
    movie->AddUnit(sequence, -1, kItemParent);
    std::vector<CBitmap*> pictures;
    for (int32_t f = 0; f < 3; ++f) {
        CBitmap* picture = bitmap_test::NewSizedBitmap(20, 10, kPixelBgr);
        AsFrame(sequence->GetFrames()->GetFrame(f))->AddUnit(picture, -1, kItemParent);
        picture->SetPosition(10 * f, 0);
        pictures.push_back(picture);
    }
    Place(AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0)), sequence, kRecordStart);

    CSwfExport ex;
    AttachSwfExport(movie.get(), &ex);
    ex.frameRate = 20;
    AssignExportPaths(ex, movie.get(), 4);
    ExportSwfContainer(ex, movie.get(), nullptr, 0);
    CSwfSprite* sprite = nullptr;
    for (int32_t i = 0; i < ex.movie->list.Count(); ++i)
        if (auto* found = dynamic_cast<CSwfSprite*>(ex.movie->list.At(i))) sprite = found;
    ASSERT_NE(sprite, nullptr);
    // The characters placed in each frame of the sprite.
    std::vector<std::vector<int32_t>> placed(1);
    for (int32_t i = 0; i < sprite->list.Count(); ++i) {
        CByteStream bytes;
        sprite->list.At(i)->Write(bytes);
        auto [code, flags] = TagCodeAndFlags(sprite->list.At(i));
        const int32_t at = ((bytes.data[0] & 0x3F) == 0x3F ? 6 : 2) + 3;
        if (code == 1) placed.emplace_back();
        if (code == 26 && (flags & 0x02)) placed.back().push_back(bytes.data[at] | bytes.data[at + 1] << 8);
    }
    ASSERT_EQ(placed.size(), 4u) << "three frames, each closed by its ShowFrame";
    for (int32_t f = 0; f < 3; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const std::vector<CSwfPlacement>& placements = ex.State(pictures[f]).placements;
        ASSERT_EQ(placements.size(), 1u);
        EXPECT_EQ(placed[f], std::vector<int32_t>{placements[0].characterId});
    }
    AttachSwfExport(movie.get(), nullptr);
}

// A mask record's animation becomes a sprite exported under a name; the frame's actions make a clip
// of it and set it as the target's mask; a later record takes the mask off and hides the target.
TEST_F(ExportWalk, InteropMaskRecordsAttachAndRemoveTheMaskAnimation) {
    ErrorSink sink;
    SquareRowScope squares;
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CImage* square = AddElement(movie.get(), "Bitmap", "Square", false);
    Held<CImage> animation(Create<CImage>("AnimateFrames"));
    AddElement(animation.get(), "Bitmap", "Cover", false);
    CArray* build = movie->GetOrCreateBuildArray();
    CFrame* f0 = AsFrame(build->GetFrame(0));
    Place(f0, square, kRecordShow)->SetX(10);
    CMaskUnit* apply = NewMaskUnit();
    f0->AddEffect(apply);
    apply->SetElement(square);
    apply->SetAnimation(animation.get());
    apply->kind = 1;
    AsFrame(build->GetFrame(1));
    CMaskUnit* end = NewMaskUnit();
    AsFrame(build->GetFrame(2))->AddEffect(end);
    end->SetElement(square);
    end->kind = 3;
    MovieExportOptions options;
    std::string file = ExportMovieForTest(movie.get(), "walk_mask.swf", options);
    ASSERT_TRUE(sink.Texts().empty()) << sink.Last();
    EXPECT_EQ(std::string(apply->instanceName.data).rfind("__m", 0), 0u) << apply->instanceName.data;

    std::string output;
    ASSERT_EQ(RunCommand("node " + std::string(VORP_SOURCE_DIR) + "/tests/swf/judge_swf.mjs " + NpmJudges() + " " + file,
                         output),
              0)
        << output;
    EXPECT_FALSE(Has(output, "ERROR")) << output;
    EXPECT_FALSE(Has(output, "Raw")) << output;
    std::vector<std::vector<std::string>> frames(1);
    for (const std::string& line : Lines(output)) {
        if (line.rfind("TAG ", 0) != 0 && line.rfind("  ACTION ", 0) != 0) continue;
        frames.back().push_back(line);
        if (line.rfind("TAG ShowFrame", 0) == 0) frames.emplace_back();
    }
    ASSERT_GE(frames.size(), 4u) << output;
    // Frame 0: the animation's sprite, exported under its name before the actions that use it.
    auto at = [](const std::vector<std::string>& f, const char* text) {
        return std::find_if(f.begin(), f.end(), [&](const std::string& l) { return Has(l, text); }) - f.begin();
    };
    const std::vector<std::string>& first = frames[0];
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(first.size());
    EXPECT_LT(at(first, "TAG DefineSprite"), at(first, "TAG ExportAssets")) << output;
    EXPECT_LT(at(first, "__e"), n) << output;
    EXPECT_LT(at(first, "TAG ExportAssets"), at(first, "String:createEmptyMovieClip")) << output;
    EXPECT_LT(at(first, "String:createEmptyMovieClip"), at(first, "String:attachMovie")) << output;
    EXPECT_LT(at(first, "String:attachMovie"), at(first, "String:setMask")) << output;
    EXPECT_LT(at(first, "String:setMask"), n) << output;
    // Frame 2: the mask taken off (setMask(null)) and the square hidden.
    EXPECT_LT(at(frames[2], "ACTION Push Null"), at(frames[2], "String:setMask")) << output;
    EXPECT_LT(at(frames[2], "String:setMask"), at(frames[2], "ACTION SetProperty")) << output;
    EXPECT_LT(at(frames[2], "ACTION SetProperty"), static_cast<std::ptrdiff_t>(frames[2].size())) << output;
}

TEST_F(ExportWalk, InteropWalkStructureReadsBackInSwfParser) {
    ErrorSink sink;
    SquareRowScope squares;
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CImage* square = AddElement(movie.get(), "Bitmap", "Square", false);
    CImage* box = AddElement(movie.get(), "Sprite", "Box", true);
    CImage* ball = AddElement(box, "Sprite", "Ball", true);
    CArray* boxBuild = box->GetOrCreateBuildArray();
    Place(AsFrame(boxBuild->GetFrame(0)), ball, kRecordShow);
    CArray* build = movie->GetOrCreateBuildArray();
    CFrame* f0 = AsFrame(build->GetFrame(0));
    Place(f0, square, kRecordShow)->SetX(10);
    Place(f0, box, kRecordShow)->SetX(100);
    CFrame* f1 = AsFrame(build->GetFrame(1));
    Place(f1, square, kRecordPlaceOnly)->SetX(50);
    Place(f1, box, kRecordPlaceOnly)->SetX(150);
    CFrame* f2 = AsFrame(build->GetFrame(2));
    CRemoveUnit* remove = NewRemoveUnit();
    f2->AddEffect(remove);
    remove->SetElement(square);
    Place(f2, box, kRecordHide);
    f2->AddEffect(NewLabelUnit("end"));
    MovieExportOptions options;
    std::string file = ExportMovieForTest(movie.get(), "walk_structure.swf", options);
    Held<CMovie> single(Create<CMovie>("Movie"));
    single->GetOrCreateBuildArray()->GetFrame(0);
    std::string singleFile = ExportMovieForTest(single.get(), "walk_single.swf", options);
    ASSERT_TRUE(sink.Texts().empty()) << sink.Last();

    std::string output;
    int status = RunCommand("node " + std::string(VORP_SOURCE_DIR) + "/tests/swf/judge_swf.mjs " + NpmJudges() + " " +
                                file + " " + singleFile,
                            output);
    ASSERT_EQ(status, 0) << output;
    std::vector<std::string> lines = Lines(output);
    // Top-level tags of each file, in order, with the frames they belong to.
    std::vector<std::vector<std::string>> frames(1);
    std::vector<std::string> singleTags, singleActions;
    bool inSingle = false;
    for (const std::string& line : lines) {
        if (Has(line, "FILE walk_single")) inSingle = true;
        // Top-level tags and the actions of top-level DoActions (sprites' tags are indented).
        if (line.rfind("TAG ", 0) != 0 && line.rfind("  ACTION ", 0) != 0) continue;
        if (inSingle) {
            if (line.rfind("TAG ", 0) == 0)
                singleTags.push_back(line.substr(4, line.find(' ', 4) - 4));
            else
                singleActions.push_back(line.substr(2));
            continue;
        }
        frames.back().push_back(line);
        if (line.rfind("TAG ShowFrame", 0) == 0) frames.emplace_back();
    }
    ASSERT_GE(frames.size(), 4u) << output;
    auto count = [](const std::vector<std::string>& f, const char* text) {
        return std::count_if(f.begin(), f.end(), [&](const std::string& l) { return Has(l, text); });
    };
    // Frame 0: the square and the box placed as new characters; the box's sprite holds the ball.
    EXPECT_EQ(count(frames[0], "TAG DefineSprite"), 2) << output;
    EXPECT_EQ(count(frames[0], "TAG PlaceObject"), 2) << output;
    EXPECT_EQ(count(frames[0], "\"box1\""), 1) << output;
    // Frame 1: the square moves by PlaceObject2 Move, the box by the _p call.
    EXPECT_EQ(count(frames[1], "TAG PlaceObject"), 1) << output;
    EXPECT_EQ(count(frames[1], "\"isUpdate\":true"), 1) << output;
    EXPECT_EQ(count(frames[1], "ACTION Push String:_p"), 1) << output;
    EXPECT_EQ(count(frames[1], "ACTION CallMethod"), 1) << output;
    // Frame 2: the label first, one removal of the square, the box hidden through _visible.
    ASSERT_FALSE(frames[2].empty());
    EXPECT_TRUE(Has(frames[2][0], "TAG FrameLabel")) << output;
    EXPECT_EQ(count(frames[2], "TAG RemoveObject"), 1) << output;
    EXPECT_EQ(count(frames[2], "ACTION SetProperty"), 1) << output;
    EXPECT_EQ(singleTags, (std::vector<std::string>{"SetBackgroundColor", "ShowFrame", "DoAction", "ShowFrame"}))
        << output;
    // The closing frame's DoAction holds a Stop alone.
    ASSERT_EQ(singleActions.size(), 1u) << output;
    EXPECT_EQ(singleActions[0].rfind("ACTION Stop", 0), 0u) << output;
}

}  // namespace
