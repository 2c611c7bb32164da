// Frames and their frame-change records: the apply table, the record streams and descriptions.
#include <cstring>
#include <string>
#include <vector>

#include "elements/image.h"
#include "object/array.h"
#include "object/property_flags.h"
#include "script/action_script.h"
#include "support/error_sink.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/project.h"
#include "timeline_support.h"
#include "values/value_units.h"

using namespace timeline_test;

namespace {

// A project holding a build array and one element with children.
class Records : public ::testing::Test {
protected:
    // The tree is built from the outside in, because a record names its element by a path such as
    // Ball inside the project. The build array is a property of the project and not an item, so
    // the project counts one item here. Asking the empty array for frame 0 creates that frame; the
    // assertion stops a test early, since the tests use the frame without checking it.
    void SetUp() override {
        EnsureSetup();
        project.reset(Create<CProject>("Project"));
        element = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
        element->SetName("Ball", 0);
        project->AddUnit(element, -1, kItemParent);
        child = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
        child->SetName("Inner", 0);
        element->AddUnit(child, -1, kItemParent);
        build = static_cast<CArray*>(CreateObjectByName("Array", nullptr));
        project->SetPropertyUnit("Frames", build, kPropBackLink | kPropSaved, nullptr);
        frame = AsFrame(build->GetFrame(0));
        ASSERT_NE(frame, nullptr);
    }
    // A record of the frame bound to the element, with the flag word.
    template <class T>
    T* Add(T* record, int32_t flags) {
        // The flag word is written last, so the record ends with exactly the word the test passed,
        // whatever binding the target does to it. The caller gets a plain pointer and takes no
        // reference: it must not be used after the effects list is cleared.
        frame->AddEffect(record);
        record->SetTarget(element, 2);
        record->flags = flags;
        return record;
    }
    // The one owning handle of the fixture. The raw pointers below are reached through the
    // project: the element as its item, the child as the element's item, the build array as its
    // Frames property and the frame as an entry of that array.
    Held<CProject> project;
    CImage* element = nullptr;
    CImage* child = nullptr;
    CArray* build = nullptr;
    CFrame* frame = nullptr;
};

}  // namespace

TEST_F(Records, AFrameIsBuiltWithItsDelayAndLists) {
    EXPECT_STREQ(frame->GetClassName(), "Frame");
    ASSERT_NE(frame->GetDelay(), nullptr);
    EXPECT_EQ(frame->GetDelayFrames(20), 0);
    EXPECT_TRUE(frame->IsEmpty());
    // The argument of GetDelayFrames is the frame rate that turns seconds into frames: 0.5 seconds
    // at 12 frames a second is 6.
    frame->SetDelaySeconds(0.5);
    EXPECT_EQ(frame->GetDelayFrames(12), 6);
    // The script made here belongs to the caller, which is why the test destroys it. With false,
    // and no script text added yet, there is nothing to make and the answer is null.
    CActionScript* stop = frame->MakeActionsScript(0, true);
    ASSERT_NE(stop, nullptr);
    EXPECT_STREQ(stop->GetText(), "stop();");
    DestroyUnit(stop);
    EXPECT_EQ(frame->MakeActionsScript(0, false), nullptr);
    frame->AddScriptText("x = 1;");
    EXPECT_FALSE(frame->IsEmpty());
}

TEST_F(Records, ANewFrameHoldsTheArrayRowsThenItsOwnTypedAndLinked) {
    EXPECT_TRUE(frame->IsA(kTypeFrame));
    EXPECT_TRUE(frame->IsA(kTypeArray));
    EXPECT_TRUE(frame->IsClassName("Array"));
    EXPECT_TRUE(frame->IsClassName("Frame"));
    struct Row {
        const char* name;
        bool linked;
    };
    const Row rows[] = {{"frames_on", false}, {"frame_delay", false}, {"selected_tag", false}, {"delay", false},
                        {"events", true},     {"actions", true},      {"effects", true},       {"scripts", true}};
    // Asserted rather than expected, because the loop below reads rows 0 to 7 by index.
    ASSERT_EQ(frame->PropertyCount(), 8);
    for (int32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(frame->PropertyName(i), rows[i].name);
        // The first three rows are checked by name alone; from the fourth on, each value must be
        // an object.
        if (i < 3)
            continue;
        CUnit* value = frame->PropertyValue(i);
        ASSERT_TRUE(value->IsObject());
        EXPECT_EQ(frame->PropertyTypeCode(i), value->GetTypeId());
        // One reference for every value, linked or not: the back link to the frame is listed among
        // the referrers but adds nothing to the count.
        EXPECT_EQ(value->refCount, 1);
        CObject* held = static_cast<CObject*>(value);
        EXPECT_EQ(held->ReferrerCount(), rows[i].linked ? 1 : 0);
        if (rows[i].linked) {
            EXPECT_EQ(held->ReferrerAt(0), frame);
        }
    }
    EXPECT_STREQ(static_cast<CObject*>(frame->PropertyValue(4))->GetName(), "Events");
    EXPECT_STREQ(static_cast<CObject*>(frame->PropertyValue(7))->GetName(), "Scripts");
}

TEST_F(Records, GetElementChangeGivesOneRecordAndClaimsTheFirstPlacementOnce) {
    CPlaceUnit* first = frame->GetElementChange(element);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(frame->GetElementChange(element), first);
    EXPECT_EQ(frame->GetEffects()->Count(), 1);
    EXPECT_TRUE(first->firstPlacement);
    // Frame 0 has already claimed the element, so the record made in frame 3 is a new one without
    // the first-placement mark.
    CFrame* later = AsFrame(build->GetFrame(3));
    CPlaceUnit* second = later->GetElementChange(element);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->firstPlacement);
    // The path finds the element again from a fresh record.
    CPlaceUnit* fresh = NewPlaceUnit();
    later->AddEffect(fresh);
    fresh->CopyFrom(*second);
    EXPECT_EQ(fresh->GetTargetElement(), element);
}

// Long effects lists are searched through an index by element: whatever changes the list or the
// records' elements, the answer stays the first PlaceUnit of the element in list order.
TEST_F(Records, FindElementChangeFollowsEveryChangeOfALongEffectsList) {
    std::vector<CImage*> elements;
    for (int32_t e = 0; e < 40; ++e) {
        CImage* sprite = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
        sprite->SetName(("S" + std::to_string(e)).c_str(), 0);
        project->AddUnit(sprite, -1, kItemParent);
        elements.push_back(sprite);
    }
    // The fixture's own element goes last, at index 40. It has no record until the path case
    // below, so the comparison also covers an element for which the answer must be null.
    elements.push_back(element);
    CArray* effects = frame->GetEffects();
    // The reference answer is a plain walk over the list. It compares cached elements, which does
    // not resolve paths, so a record that so far has only a path matches nothing here.
    auto firstInList = [&](CObject* e) -> CPlaceUnit* {
        for (int32_t i = 0; i < effects->Count(); ++i) {
            CUnit* unit = effects->ItemAt(i);
            if (unit->GetTypeId() == kTypePlaceUnit && static_cast<CPlaceUnit*>(unit)->CachedElement() == e)
                return static_cast<CPlaceUnit*>(unit);
        }
        return nullptr;
    };
    auto expectConsistent = [&](const char* after) {
        for (CImage* e : elements) EXPECT_EQ(frame->FindElementChange(e), firstInList(e)) << after << ": " << e->GetName();
    };
    for (int32_t e = 0; e < 40; ++e) frame->GetElementChange(elements[e]);
    EXPECT_EQ(effects->Count(), 40);
    expectConsistent("built");
    for (int32_t e = 0; e < 40; ++e) EXPECT_EQ(frame->GetElementChange(elements[e]), firstInList(elements[e]));
    EXPECT_EQ(effects->Count(), 40) << "a second call finds the record";

    // Later records move down one place: the record of S6 is now at position 5, and S5 has none.
    effects->RemovePos(5, false, nullptr);
    expectConsistent("removed");
    EXPECT_EQ(frame->FindElementChange(elements[5]), nullptr);

    CPlaceUnit* replacement = NewPlaceUnit();
    // This record is bound before it enters the list. Position 7 holds the record of S8 after the
    // removal, so the replacement takes away S8's answer and gives S5 one again.
    replacement->SetElement(elements[5]);
    effects->SetItem(7, replacement, nullptr);
    expectConsistent("replaced");

    CPlaceUnit* duplicate = NewPlaceUnit();
    // The opposite order to the replacement: the record enters the list unbound and gets its
    // element afterwards, so the index has to notice a change in a record that is already listed.
    frame->AddEffect(duplicate);
    duplicate->SetElement(elements[0]);
    expectConsistent("duplicate appended");
    // From the last place to the first, the duplicate now stands before the original record of S0
    // and becomes the answer for it, while every other record moves up by one.
    effects->MoveItem(effects->Count() - 1, 0);
    expectConsistent("duplicate moved first");
    EXPECT_EQ(frame->FindElementChange(elements[0]), duplicate);

    // Position 10 holds the record of S10 by now. Bound to S20 it stands before S20's own record
    // at position 20, so S20 gets a new answer and S10 is left with none.
    static_cast<CPlaceUnit*>(effects->ItemAt(10))->SetElement(elements[20]);
    expectConsistent("record bound to another element");

    // A record that names its element by path finds it on first use.
    CPlaceUnit* byPath = Add(NewPlaceUnit(), 0);
    expectConsistent("unresolved path");
    EXPECT_EQ(frame->FindElementChange(element), nullptr);
    // Asking the record for its target resolves the path and caches the element. That changes the
    // answer for the element without any change to the list itself.
    EXPECT_EQ(byPath->GetTargetElement(), element);
    expectConsistent("path resolved");
    EXPECT_EQ(frame->FindElementChange(element), byPath);

    // Turning the list round swaps the winner wherever an element has two records: S0 goes back to
    // its original record and S20 to its own.
    effects->Reverse();
    expectConsistent("reversed");
    effects->ClearArray(0);
    expectConsistent("cleared");
}

TEST_F(Records, ThePlaceRecordsApplyTable) {
    struct Case {
        const char* what;
        int32_t word;
        int32_t mode;
        bool visibleBefore;
        bool visible;        // the element afterwards
        bool childVisible;   // its child afterwards
        uint8_t playing;
        bool morph = false;  // the record morphs the element between two recorded shapes
    };
    // Two shapes of the element: a size kept out of plain copies and the child's size differ.
    auto sized = [](CObject* o, double size) {
        o->SetPropertyUnit("size", NewNumberUnit(size), kPropPasteCopy2, nullptr);
    };
    sized(element, 0);
    sized(child, 0);
    // The child gets twice the size, so the recorded shapes are 10 with 20 and 30 with 60. A morph
    // that skipped the children would show in the child's number.
    auto shape = [&](double size) {
        sized(element, size);
        sized(child, size * 2);
        return Held<CObject>(static_cast<CObject*>(element->Clone(58)));
    };
    Held<CObject> shapeA = shape(10), shapeB = shape(30);
    const Case cases[] = {
        {"show", kRecordShow, 1, false, true, true, 0},
        {"hide exactly", kRecordHide, 1, true, false, true, 0},
        {"hide with another bit", kRecordHide | kRecordPlaceOnly, 1, true, true, true, 0},
        {"start with flag 1", kRecordStart, 1, false, true, true, 1},
        {"start without flag 1", kRecordStart, 0, false, true, true, 0},
        {"sequence", kRecordSequence, 0, false, true, true, 0},
        {"place only", kRecordPlaceOnly, 1, false, false, true, 0},
        {"morph", kRecordShow, 1, false, true, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one element, so the list and the element's state are put back first;
        // otherwise the record or the playing flag of one case would leak into the next.
        frame->GetEffects()->ClearArray(0);
        element->visible = c.visibleBefore;
        element->shownByTimeline = 0;
        element->playingFlag = 0;
        child->visible = 1;
        CPlaceUnit* record = Add(NewPlaceUnit(), c.word);
        record->SetX(10);
        // The second argument marks the alpha as absolute. The x above is set without it, and the
        // checks below expect the two marks to reach the element as 1 and 0.
        record->SetAlpha(0.5, true);
        uint8_t tint[6] = {2, 1, 1, 10, 0, 0};
        record->SetColorTransform(tint);
        // Making the shapes left 30 and 60 on the live elements, and a morph leaves its own sizes.
        // Back at 0, a case without a morph must leave them there.
        sized(element, 0);
        sized(child, 0);
        if (c.morph) record->SetMorph(shapeA.get(), shapeB.get(), 0.25);
        frame->ApplyChanges(c.mode);
        // A ratio of 0.25 gives 10 + (30 - 10) * 0.25 = 15 for the element and 20 + (60 - 20) *
        // 0.25 = 30 for the child.
        EXPECT_DOUBLE_EQ(element->GetNumberProperty("size"), c.morph ? 15 : 0);
        EXPECT_DOUBLE_EQ(child->GetNumberProperty("size"), c.morph ? 30 : 0);
        EXPECT_EQ(element->GetX(), 10);
        EXPECT_DOUBLE_EQ(element->GetAlpha(), 0.5);
        EXPECT_EQ(element->absoluteFlags[kAbsAlpha], 1);
        EXPECT_EQ(element->absoluteFlags[kAbsX], 0);
        ASSERT_NE(element->ColorTint(), nullptr);
        EXPECT_EQ(std::memcmp(element->ColorTint(), tint, 6), 0);
        // Hiding needs the word to be exactly kRecordHide: with the place-only bit added the
        // element stays visible. A place-only word on its own leaves a hidden element hidden,
        // though position, alpha and tint are still applied.
        EXPECT_EQ(element->visible != 0, c.visible);
        EXPECT_EQ(child->visible != 0, c.childVisible);
        EXPECT_EQ(element->playingFlag, c.playing);
    }
}

TEST_F(Records, RemoveLabelPlayAndStopRecords) {
    element->visible = 1;
    Add(NewRemoveUnit(), 0);
    frame->ApplyChanges(1);
    EXPECT_EQ(element->visible, 0);

    frame->GetEffects()->ClearArray(0);
    element->visible = 1;
    // The label is added without a target, so applying the frame must leave the element's
    // visibility alone.
    frame->AddEffect(NewLabelUnit("intro"));
    frame->ApplyChanges(1);
    EXPECT_EQ(element->visible, 1);

    frame->GetEffects()->ClearArray(0);
    element->playingFlag = 0;
    CPlayUnit* play = Add(NewPlayUnit(), 0);
    frame->ApplyChanges(0);
    EXPECT_EQ(element->active, 0) << "without bit 1 a play record does nothing";
    frame->ApplyChanges(1);
    EXPECT_EQ(element->active, 1);
    EXPECT_EQ(element->playingFlag, 1) << "the element plays on";
    frame->GetEffects()->ClearArray(0);
    Add(NewStopUnit(), 0);
    frame->ApplyChanges(1);
    EXPECT_EQ(element->playingFlag, 0);
    frame->GetEffects()->ClearArray(0);
    play = Add(NewPlayUnit(), 0);
    frame->ApplyChanges(1);
    EXPECT_EQ(element->playingFlag, 1) << "a stopped element plays again";
    // The path is changed first and the cached element dropped after it. With Ball still cached
    // the record would not need the path at all; without a target, Apply answers 0.
    play->targetPath = "relative\\[Nobody@99]";
    play->SetElement(nullptr);
    EXPECT_EQ(play->Apply(1), 0);
}

TEST_F(Records, MaskRecordsPutAndTakeTheMaskElement) {
    CArray* animation = static_cast<CArray*>(CreateObjectByName("Array", nullptr));
    // The test keeps a reference of its own, because the animation is an item of the mask element
    // and must outlive the remove record until the release at the end.
    AddReference(animation);
    CMaskUnit* apply = Add(NewMaskUnit(), 0);
    // Kind 1 puts a mask element in front of the target in the same parent: the mask takes index 0
    // and the element moves to 1. The animation becomes the mask's item, and the element's
    // mask_lock property points to the mask.
    apply->kind = 1;
    apply->SetAnimation(animation);
    frame->ApplyChanges(1);
    ASSERT_EQ(project->Count(), 2);
    CObject* mask = static_cast<CObject*>(project->ItemAt(0));
    EXPECT_STREQ(mask->GetClassName(), "MaskElement");
    EXPECT_EQ(project->ItemAt(1), element);
    EXPECT_EQ(static_cast<CArray*>(mask)->IndexOf(animation), 0);
    int32_t lock = element->FindProperty("mask_lock");
    ASSERT_GE(lock, 0);
    EXPECT_EQ(element->PropertyValue(lock), mask);
    EXPECT_EQ(animation->playingFlag, 1);

    frame->GetEffects()->ClearArray(0);
    CMaskUnit* remove = Add(NewMaskUnit(), 0);
    // Kind 2 is given no animation: the target alone is enough to take the mask out again, which
    // brings the project back to one item.
    remove->kind = 2;
    frame->ApplyChanges(1);
    EXPECT_EQ(project->Count(), 1);
    EXPECT_EQ(element->visible, 1);

    frame->GetEffects()->ClearArray(0);
    CMaskUnit* hide = Add(NewMaskUnit(), 0);
    hide->kind = 3;
    frame->ApplyChanges(1);
    EXPECT_EQ(element->visible, 0);
    ReleaseReference(animation);
}

TEST_F(Records, RecordsSaveAndLoadTheirStreams) {
    CPlaceUnit* record = Add(NewPlaceUnit(), 0x102);
    record->targetPath = "relative\\[Ball@1]";
    record->SetX(10, true);
    record->SetAlpha(0.5);
    CObjectFile file;
    file.InitTrailer();
    ASSERT_TRUE(record->Save(file));
    std::string body(reinterpret_cast<const char*>(file.body.data), static_cast<size_t>(file.body.length));
    // At least 24 bytes, which also keeps the subtraction of 6 below from wrapping round on a
    // short body.
    ASSERT_GE(body.size(), 2u + 2u + 13u + 1u + 6u);
    // Of the word 0x102 just the low byte is stored, so 0x02 is written and read back.
    EXPECT_EQ(static_cast<uint8_t>(body[0]), 0x02);
    // The last six bytes are the tint, here the values of a record whose tint was never set. The
    // length is given to the string because the zeros would otherwise end it.
    EXPECT_EQ(body.substr(body.size() - 6), std::string("\x01\x01\x01\x00\x00\x00", 6));

    CPlaceUnit* loaded = NewPlaceUnit();
    AddReference(loaded);
    // Saving leaves the cursor behind the written bytes, so it goes back to the start before the
    // same buffer is read.
    file.body.cursor = 0;
    ASSERT_TRUE(loaded->Load(file));
    EXPECT_EQ(loaded->flags, 0x02);
    EXPECT_STREQ(loaded->targetPath.data, "relative\\[Ball@1]");
    EXPECT_TRUE(loaded->valueSet[kPlaceX]);
    EXPECT_TRUE(loaded->valueSet[kPlaceAlpha]);
    EXPECT_FALSE(loaded->valueSet[kPlaceY]);
    // 10 and 0.5 are exact in a float as well as in a double, so plain equality holds whatever
    // width the stream uses.
    EXPECT_EQ(loaded->values[kPlaceX], 10);
    EXPECT_EQ(loaded->values[kPlaceAlpha], 0.5);
    EXPECT_EQ(loaded->absolute[kAbsX], 0) << "absolute flags are not saved";
    EXPECT_EQ(loaded->morphA, nullptr);
    ReleaseReference(loaded);
}

TEST_F(Records, Descriptions) {
    CPlaceUnit* record = Add(NewPlaceUnit(), kRecordShow);
    record->SetX(10);
    record->SetY(2.5);
    record->SetAlpha(0.5);
    // Both coordinates share one position entry, and the word "show" comes from the flags. Each
    // entry ends in its own break.
    EXPECT_STREQ(record->AsText(nullptr),
                 "<table cellspacing=2 borderstyle=sunken bgcolor=#E0E0E0><tr><td><font size=1>"
                 "position = 10, 2.5<br>alpha = 0.5<br>show<br></font></table>");
    // This label is in no frame's list, so the test holds and releases it itself. The description
    // escapes the angle brackets, while the name keeps them as written.
    CLabelUnit* label = NewLabelUnit("a<b>");
    AddReference(label);
    EXPECT_STREQ(label->AsText(nullptr),
                 "<table cellspacing=4 borderstyle=sunken bgcolor=#FFFFC8><tr><td>\"a&lt;b&gt;\"</table>");
    EXPECT_STREQ(label->GetName(), "Label a<b>");
    ReleaseReference(label);
}
