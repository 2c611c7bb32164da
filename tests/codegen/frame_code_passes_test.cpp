// The timeline passes: class tests, element scripts in the first frames, start records, scene labels,
// frame states, parent keys, removal records and the frame-code test.
#include <string>
#include <vector>

#include "codegen/timeline_passes.h"
#include "timeline/timeline_passes.h"
#include "elements/image.h"
#include "frame_code_support.h"
#include "object/array.h"
#include "script/action_script.h"
#include "timeline/delay.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"

using namespace frame_code_test;

namespace {

class Passes : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTimelinePasses();
        root = copy.Add("Sprite", "root");
        build = root->GetOrCreateBuildArray();
    }
    void TearDown() override { ResetTimelinePasses(); }

    // A new element of the class, named, appended to the parent.
    CImage* Add(CArray* parent, const char* className, const char* name, bool startShow = true) {
        CImage* element = Create<CImage>(className);
        element->SetName(name, 0);
        element->startShowFlag = startShow;
        parent->AddUnit(element, -1, kItemParent);
        return element;
    }
    CFrame* Frame(int32_t i) { return AsFrame(build->GetFrame(i)); }
    // The names and flag words of the PlaceUnits of a frame, in order.
    std::vector<std::string> Places(int32_t i) {
        std::vector<std::string> out;
        CArray* effects = Frame(i)->GetEffects();
        for (int32_t k = 0; k < effects->Count(); ++k) {
            CUnit* unit = effects->ItemAt(k);
            if (unit->GetTypeId() == kTypePlaceUnit) {
                auto* place = static_cast<CPlaceUnit*>(unit);
                out.push_back(std::string(place->CachedElement()->GetName()) + ":" + std::to_string(place->flags));
            } else if (unit->GetTypeId() == kTypeRemoveUnit) {
                out.push_back(std::string("remove ") + static_cast<CFrameKey*>(unit)->CachedElement()->GetName());
            } else if (unit->GetTypeId() == kTypeLabelUnit) {
                out.push_back(std::string("label ") + static_cast<CLabelUnit*>(unit)->label.data);
            }
        }
        return out;
    }
    std::vector<std::string> Scripts(int32_t i) {
        std::vector<std::string> out;
        CArray* scripts = Frame(i)->GetScripts();
        for (int32_t k = 0; k < scripts->Count(); ++k)
            out.push_back(static_cast<CActionScript*>(scripts->ItemAt(k))->GetText());
        return out;
    }

    // The registry is the export copy's; every element below is in it.
    void Register(CObject* object, int32_t events, const char* code) { copy.Register(object, events, code); }
    const std::vector<CEventScriptEntry>& Entries(CObject* object) {
        static const std::vector<CEventScriptEntry> none;
        const std::vector<CEventScriptEntry>* entries = copy.Registry().Entries(object);
        return entries != nullptr ? *entries : none;
    }

    ExportCopy copy;
    CImage* root = nullptr;
    CArray* build = nullptr;
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(Passes, ClassTestsAnswerByClass) {
    struct Row {
        const char* className;
        bool enableSprite;
        bool sprite, timeline, ownTimeline, descend, text;
    };
    const Row rows[] = {
        {"Object", false, false, false, false, false, false},
        {"Frame", false, false, false, false, false, false},
        {"Image", false, false, false, false, true, false},
        {"Image", true, true, true, true, false, false},
        {"Sprite", false, true, true, true, false, false},
        {"Layer", false, false, false, false, true, false},
        {"Paint", false, false, false, false, false, false},
        {"Paint", true, true, true, true, false, false},
        {"Bitmap", true, true, true, true, false, false},
        {"Bitmap", false, false, false, true, true, false},
        {"PNG", false, false, false, false, true, false},
        {"PNG", true, true, true, false, false, false},
        {"HTML", false, false, false, true, true, true},
        {"Background", false, true, true, false, false, false},
        {"Button", false, true, true, true, false, false},
        {"EditBox", false, true, true, true, false, true},
        {"TextField", false, true, true, true, false, true},
        {"SlideShow", false, true, true, true, false, false},
        {"Movie", false, true, true, true, false, false},
        {"MenuElement", false, true, true, true, false, false},
        {"Model", false, true, false, false, true, false},
        {"Text3D", false, true, false, false, true, false},
        {"PathElement", false, false, false, false, false, false},
    };
    for (const Row& row : rows) {
        Held<CObject> object(Create(row.className));
        ASSERT_NE(object.get(), nullptr) << row.className;
        if (row.enableSprite) object->SetPropertyUnit("enable_sprite", NewBooleanUnit(true), 0, nullptr);
        SCOPED_TRACE(std::string(row.className) + (row.enableSprite ? " as sprite" : ""));
        EXPECT_EQ(IsTimelineSprite(object.get()), row.sprite);
        EXPECT_EQ(HasTimeline(object.get()), row.timeline);
        EXPECT_EQ(HasOwnTimeline(object.get()), row.ownTimeline);
        EXPECT_EQ(RecordsChildrenState(object.get()), row.descend);
        EXPECT_EQ(IsTextElementClass(object.get()), row.text);
    }
}

TEST_F(Passes, ElementScriptsGoIntoTheFirstFramesByMode) {
    Register(root, 0x2, "a = 1;\n");
    Register(root, 0x1, "var m;\n");
    Register(root, 0x4, "b = 2;\n");
    Register(root, 0x20, "c = 3;\n");
    Register(root, 0x100, "trace(1);\n");
    Register(root, 0x200, "x++;\n");

    EXPECT_TRUE(AddElementScriptsToFrame(root, build, 4));
    // In Flash 8 the third constructor part brings the enter-frame handler function with it.
    EXPECT_EQ(Scripts(0), (Strings{"a = 1;\n", "var m;\n", "b = 2;\n",
                                   "c = 3;\nfunction onEnterFrame ()\n{\nx++;\r\n}\n"}));
    EXPECT_EQ(Scripts(1), (Strings{"trace(1);\n"}));

    // The program's player: no member declarations, no third constructor part.
    CImage* other = copy.Add("Sprite", "other");
    for (const CEventScriptEntry& e : Entries(root)) Register(other, e.events, e.code.c_str());
    CArray* timeline = other->GetOrCreateBuildArray();
    EXPECT_TRUE(AddElementScriptsToFrame(other, timeline, 2));
    CArray* scripts = AsFrame(timeline->GetFrame(0))->GetScripts();
    ASSERT_EQ(scripts->Count(), 2);
    EXPECT_STREQ(static_cast<CActionScript*>(scripts->ItemAt(0))->GetText(), "a = 1;\n");
    EXPECT_STREQ(static_cast<CActionScript*>(scripts->ItemAt(1))->GetText(), "b = 2;\n");

    // Enter-frame code alone puts nothing into the player's frames (its class writers write it); in
    // Flash 8 it is the sprite's onEnterFrame function, defined in frame 0.
    CImage* onlyEnterFrame = copy.Add("Sprite", "onlyEnterFrame");
    Register(onlyEnterFrame, 0x200, "x++;\n");
    CArray* empty = onlyEnterFrame->GetOrCreateBuildArray();
    EXPECT_FALSE(AddElementScriptsToFrame(onlyEnterFrame, empty, 2));
    EXPECT_EQ(AsFrame(empty->GetFrame(0))->GetScripts()->Count(), 0);
    EXPECT_TRUE(AddElementScriptsToFrame(onlyEnterFrame, empty, 4));
    CArray* handler = AsFrame(empty->GetFrame(0))->GetScripts();
    ASSERT_EQ(handler->Count(), 1);
    EXPECT_STREQ(static_cast<CActionScript*>(handler->ItemAt(0))->GetText(),
                 "function onEnterFrame ()\n{\nx++;\r\n}\n");
}

TEST_F(Passes, ScenesAreLabelledWhereTheyStart) {
    root->CreateScenesAndBuild();
    build = root->GetOrCreateBuildArray();
    CArray* scenes = static_cast<CArray*>(static_cast<CObject*>(root->GetScenes()));
    const char* names[] = {"One", "Two", "Three"};
    const double lengths[] = {3, 5, 2};
    for (int i = 0; i < 3; ++i) {
        CArray* scene = Create<CArray>("SceneElement");
        scene->SetName(names[i], 0);
        scene->delayFlag = i == 1;
        CDelay* delay = NewDelay();
        delay->SetMode("frames");
        delay->SetValue(lengths[i]);
        scene->AddUnit(delay, -1, kItemParent);
        scenes->AddUnit(scene, -1, kItemParent);
    }
    // The first scene runs beside the second; the third starts after the second's last frame.
    EXPECT_EQ(RecordTimelineState(root, build, 0, 12, 4), 8);
    EXPECT_EQ(Places(0), (Strings{"label One", "label Two"}));
    EXPECT_EQ(Places(6), (Strings{"label Three"}));
    EXPECT_STREQ(Frame(6)->GetName(), "Three");
    for (int i = 1; i < 6; ++i) EXPECT_TRUE(Places(i).empty()) << i;
}

TEST_F(Passes, StartRecordsFollowTheParentsShownState) {
    // box (hidden at start, not a sprite) holds ball (shown at start): ball is hidden with its parent.
    CImage* box = Add(root, "Image", "box", false);
    CImage* ball = Add(box, "Image", "ball", true);
    // layer (shown) holds dot, which is not flagged: a layer does not force its shown state down.
    CImage* layer = Add(root, "Layer", "layer", true);
    CImage* dot = Add(layer, "Image", "dot", false);
    // group (shown) holds star, not flagged: a plain parent hands its shown state down.
    CImage* group = Add(root, "Image", "group", true);
    Add(group, "Image", "star", false);
    // A sprite's start record goes into frame A, its children stay in its own timeline.
    CImage* clip = Add(root, "Sprite", "clip", true);
    Add(clip, "Image", "inside", true);

    RecordChildrenStartPlacement(root, Frame(0), Frame(2), true, false, 4);
    EXPECT_EQ(Places(0), (Strings{"clip:1"}));
    EXPECT_EQ(Places(2), (Strings{"box:2", "ball:2", "layer:1", "dot:2", "group:1", "star:1"}));

    // Only the element flagged start_show under a hidden parent hides itself in its constructor.
    ASSERT_EQ(Entries(ball).size(), 1u);
    EXPECT_EQ(Entries(ball)[0].events, 0x2);
    EXPECT_EQ(Entries(ball)[0].mode, 4);
    EXPECT_EQ(std::string(Entries(ball)[0].code), "visible = false;\n");
    EXPECT_TRUE(Entries(box).empty());
    EXPECT_TRUE(Entries(dot).empty());
}

TEST_F(Passes, ATimelineGetsStartRecordsAndItsScenes) {
    Add(root, "Image", "ball", true);
    Add(root, "Image", "hidden", false);
    EXPECT_EQ(ExportElementFrameScripts(root, nullptr, 3, 12, 4), 0);
    // Non-sprites go into the start frame, and the timeline is set back to its first frame.
    EXPECT_EQ(Places(3), (Strings{"ball:1", "hidden:2"}));
    EXPECT_EQ(build->currentIndex, 0);
}

TEST_F(Passes, FrameCodeIsNeededForChildSprites) {
    Held<CImage> parent(Create<CImage>("Sprite"));
    Add(parent.get(), "Sprite", "clip");
    // A sprite asked about itself never needs frame code, whatever its children.
    EXPECT_FALSE(NeedsFrameCode(parent.get(), false));
    EXPECT_TRUE(NeedsFrameCode(parent.get(), true));

    Held<CImage> withText(Create<CImage>("Sprite"));
    Add(withText.get(), "TextField", "field");
    EXPECT_FALSE(NeedsFrameCode(withText.get(), true));

    // A sprite nested below a plain element counts.
    Held<CImage> nested(Create<CImage>("Sprite"));
    CImage* group = Add(nested.get(), "Image", "group");
    EXPECT_FALSE(NeedsFrameCode(nested.get(), true));
    Add(group, "Sprite", "deep");
    EXPECT_TRUE(NeedsFrameCode(nested.get(), true));
}

TEST_F(Passes, ParentsUpToTheNearestTimelineGetTheKey) {
    CImage* direct = Add(root, "Image", "direct");
    PlaceParentsInFrame(direct, build, 1, 8);
    EXPECT_TRUE(Places(1).empty());

    CImage* outer = Add(root, "Image", "outer");
    CImage* inner = Add(outer, "Image", "inner");
    CImage* leaf = Add(inner, "Image", "leaf");
    outer->SetPropertyUnit("frame_delay", NewNumberUnit(2), 0, nullptr);
    PlaceParentsInFrame(leaf, build, 1, 8);
    // The outer one first; each at the frame plus its own frame offset.
    EXPECT_EQ(Places(1), (Strings{"inner:8"}));
    EXPECT_EQ(Places(3), (Strings{"outer:8"}));
}

TEST_F(Passes, FrameStatesAndRemovalsReachChildrenThatAreRecordedWithTheirParent) {
    CImage* group = Add(root, "Image", "group");
    CImage* star = Add(group, "Image", "star");
    CImage* clip = Add(root, "Sprite", "clip");
    Add(clip, "Image", "inside");
    star->SetPropertyUnit("frame_delay", NewNumberUnit(1), 0, nullptr);

    RecordFrameState(group, build, 2, 8, 1, true, true, 4);
    RecordFrameState(clip, build, 2, 8, 1, true, true, 4);
    EXPECT_EQ(Places(2), (Strings{"group:8", "clip:8"}));
    EXPECT_EQ(Places(3), (Strings{"star:8"}));

    RemoveFromFrame(group, build, 5);
    RemoveFromFrame(clip, build, 5);
    EXPECT_EQ(Places(5), (Strings{"remove group", "remove clip"}));
    EXPECT_EQ(Places(6), (Strings{"remove star"}));
}

TEST_F(Passes, AMovieRunsThePassesThroughItsTimelineCode) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    movie->eventScripts = new CEventScripts(movie.get());
    movie->SetPropertyUnit("loop_mode", NewStringUnit("wait"), 0, nullptr);
    CImage* clip = Create<CImage>("Sprite");
    clip->SetName("clip", 0);
    clip->startShowFlag = true;
    movie->AddUnit(clip, -1, kItemParent);
    movie->eventScripts->AddEventScript(movie.get(), nullptr, 0x2, kFlash8, "init();\n", "", 0);

    movie->MakeTimelineCode(0, 12, 4);
    CArray* frames = movie->GetOrCreateBuildArray();
    // The element scripts and the initialisation frame that a child sprite asks for: "stop();" waits
    // in frame 1.
    CArray* first = AsFrame(frames->GetFrame(0))->GetScripts();
    ASSERT_GE(first->Count(), 2);
    EXPECT_STREQ(static_cast<CActionScript*>(first->ItemAt(first->Count() - 1))->GetText(), "init();\n");
    CArray* second = AsFrame(frames->GetFrame(1))->GetScripts();
    ASSERT_EQ(second->Count(), 1);
    EXPECT_STREQ(static_cast<CActionScript*>(second->ItemAt(0))->GetText(), "stop();");
    CPlaceUnit* place = AsFrame(frames->GetFrame(0))->FindElementChange(clip);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->flags & 3, 1);
}

TEST_F(Passes, ThePlayersPassReachesChildSprites) {
    CImage* clip = Add(root, "Sprite", "clip");
    CImage* inside = Add(clip, "Image", "inside");
    Register(clip, 0x2, "clip init");
    // The class Bitmap itself only puts its scripts into its timeline.
    CImage* picture = Add(root, "Bitmap", "picture");
    picture->SetPropertyUnit("enable_sprite", NewBooleanUnit(true), 0, nullptr);
    Add(picture, "Image", "dot");
    Register(picture, 0x2, "picture init");

    // Flash 8 leaves the children's own timelines alone.
    ExportElementFrameScripts(root, nullptr, 0, 12, 4);
    EXPECT_EQ(AsFrame(clip->GetOrCreateBuildArray()->GetFrame(0))->GetScripts()->Count(), 0);

    ExportElementFrameScripts(root, nullptr, 0, 12, 2);
    CFrame* clipFirst = AsFrame(clip->GetOrCreateBuildArray()->GetFrame(0));
    ASSERT_EQ(clipFirst->GetScripts()->Count(), 1);
    EXPECT_STREQ(static_cast<CActionScript*>(clipFirst->GetScripts()->ItemAt(0))->GetText(), "clip init");
    EXPECT_NE(clipFirst->FindElementChange(inside), nullptr);
    CFrame* pictureFirst = AsFrame(picture->GetOrCreateBuildArray()->GetFrame(0));
    ASSERT_EQ(pictureFirst->GetScripts()->Count(), 1);
    EXPECT_STREQ(static_cast<CActionScript*>(pictureFirst->GetScripts()->ItemAt(0))->GetText(), "picture init");
    EXPECT_EQ(pictureFirst->GetEffects()->Count(), 0);
}
