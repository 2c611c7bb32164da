// The expansion of a scene event's effects into keys: spans and delay flags, disabled effects, the
// placement effects, setting effects met in the middle of an event, and the change effects in each
// space, with tints, jumps and waves.
#include <gtest/gtest.h>

#include <cmath>

#include "behaviour_support.h"
#include "object/method_call.h"
#include "object/selection.h"
#include "raster/image/bitmap.h"
#include "script/script_context_host.h"
#include "values/color_value.h"

using namespace behaviour_test;

namespace {

// At this rate the one-second default of Change spans 20 frames, which is why so many tests look
// at frame 20 for the end and frame 10 for the middle.
constexpr double kRate = 20;

// Tests build events with EventWith, expand them into frames_ and read the keys back by frame and
// element index. Expansions add to the same list, so a test that expands again for a new purpose
// first swaps in a fresh one.
class EffectExpansion : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareBehaviours();
        movie_.reset(Create<CMovie>("Movie"));
        frames_.reset(NewFrames());
    }
    // Runs before the fixture's members are destroyed, so the movie and the frame list are still
    // held at this point.
    void TearDown() override { ReleaseDeferred(); }
    // Positions count within the event, but names and indexes run on over the whole test: after an
    // event with one element, the next event's first element is elements_[1], again at x 10.
    CSceneEvent* EventWith(const char* className, int32_t n) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < n; ++i) {
            // Events are given their elements by name, so numbering by the total count keeps two
            // events of one movie from sharing an element.
            std::string name = "e" + std::to_string(elements_.size());
            CImage* element = AddElement(movie_.get(), name.c_str());
            element->SetPosition(10 + 10 * i, 20);
            elements_.push_back(element);
            names.push_back(name);
        }
        return AddEvent(movie_.get(), className, names);
    }
    // Leaves the target value at the effect's default; tests that need another set it on the
    // returned effect.
    CEffect* Change(CSceneEvent* event, const char* className, const char* property, double seconds = 1) {
        CEffect* effect = AddEffect(event, className);
        SetText(effect, "property", property);
        effect->SetDuration(seconds, "seconds");
        return effect;
    }
    int32_t Expand(CSceneEvent* event, int32_t s = 0, uint32_t mode = 2) {
        return event->RecordFrameStateAt(frames_.get(), s, kRate, mode);
    }
    // Null when the element has no key in that frame, so callers check it where a missing key is a
    // possible outcome.
    CPlaceUnit* Key(int32_t frame, int32_t element) { return KeyOf(frames_.get(), frame, elements_[element]); }
    // The first frame whose key of the element sets the value.
    int32_t FirstFrameSetting(int32_t element, int32_t value) {
        for (int32_t i = 0; i < frames_->Count(); ++i)
            if (CPlaceUnit* key = Key(i, element); key != nullptr && key->valueSet[value]) return i;
        // Frame 0 is a valid answer, so "never set" needs a value outside the frame range.
        return -1;
    }
    Held<CMovie> movie_;
    Held<CArray> frames_;
    // Plain pointers that keep nothing alive; a test that replaces movie_ clears this list first.
    std::vector<CImage*> elements_;
};

}  // namespace

TEST_F(EffectExpansion, EventsWithoutEffectsReturnTheirStartOrTheirElementDelay) {
    CSceneEvent* event = EventWith("EventShow", 3);
    SetText(event, "element_order", "right to left");
    CDelay* delay = DelayOf(event, "element_delay");
    delay->SetMode("frames");
    delay->SetValue(2);
    // Three elements two frames apart: the last one starts 2 x 2 = 4 frames after the event.
    EXPECT_EQ(Expand(event, 5), 5 + 4);
    // With the flag clear the element delay no longer counts towards the frame returned.
    event->delayFlag = false;
    EXPECT_EQ(Expand(event, 5), 5);
    CSceneEvent* empty = AddEvent(movie_.get(), "EventShow", {});
    SetText(empty, "element_order", "right to left");
    // The delay is counted between elements, and with none the count must not become minus one,
    // which would answer 5.
    EXPECT_EQ(Expand(empty, 7), 7) << "no elements, no delay";
}

TEST_F(EffectExpansion, MoveKeysEveryFrameOfItsSpanAndHoldsWhatFollows) {
    CSceneEvent* event = EventWith("EventMove", 1);
    CEffect* move = AddEffect(event, "EffectMove");
    RecordPositions(move, elements_, 100, 1);
    Change(event, "EffectChange", "alpha");
    EXPECT_EQ(Expand(event, 2), 2 + 20 + 20) << "the change follows the move";
    EXPECT_EQ(KeyFrames(frames_.get(), elements_[0]).front(), 2);
    // Both ends are included, giving 21 keys for 20 frames. In the flags, 4 marks a key that
    // starts an effect and 8 one that carries on; frame 22 ends the move and starts the change, so
    // it has both, 12.
    for (int32_t f = 2; f <= 22; ++f) {
        CPlaceUnit* key = Key(f, 0);
        ASSERT_NE(key, nullptr) << f;
        // The change that follows starts in the move's last frame.
        EXPECT_EQ(key->flags & 0xc, f == 2 ? 4 : f == 22 ? 12 : 8) << f;
        EXPECT_TRUE(key->valueSet[kPlaceX]);
        // Linear from x 10 over 100 pixels: frame 12 is halfway and has x 60.
        EXPECT_NEAR(key->values[kPlaceX], 10 + 100.0 * (f - 2) / 20, 1e-6) << f;
    }
    EXPECT_EQ(FirstFrameSetting(0, kPlaceAlpha), 22) << "the change starts where the move ends";
    // Expanding also writes the starting places into the effect itself, not only into the frame
    // list.
    EXPECT_NE(move->FindProperty("start_positions"), -1);
}

TEST_F(EffectExpansion, DisabledEffectsWriteNothingAndTakeNoTime) {
    CSceneEvent* event = EventWith("EventMove", 1);
    CEffect* move = AddEffect(event, "EffectMove");
    RecordPositions(move, elements_, 100, 1);
    move->enabled = false;
    Change(event, "EffectChange", "alpha");
    // The move would have added 20 frames of its own; disabled, it leaves only the change's 20,
    // which then begin at frame 0.
    EXPECT_EQ(Expand(event, 0), 20);
    EXPECT_EQ(FirstFrameSetting(0, kPlaceAlpha), 0);
    EXPECT_EQ(FirstFrameSetting(0, kPlaceX), -1);
}

TEST_F(EffectExpansion, MovesWithoutPositionsOrWithTooFew) {
    CSceneEvent* event = EventWith("EventMove", 2);
    CEffect* move = AddEffect(event, "EffectMove");
    Expand(event);
    EXPECT_TRUE(KeyFrames(frames_.get(), elements_[0]).empty()) << "no recorded positions, no keys";
    EXPECT_NE(move->FindProperty("start_positions"), -1) << "the start is still recorded";

    // Records a place for only one of the event's two elements.
    RecordPositions(move, elements_, 50, 1);
    frames_.reset(NewFrames());
    Expand(event);
    // The start key and one for each of the 20 frames that follow.
    EXPECT_EQ(KeyFrames(frames_.get(), elements_[0]).size(), 21u);
    EXPECT_TRUE(KeyFrames(frames_.get(), elements_[1]).empty()) << "the surplus element stays";
}

TEST_F(EffectExpansion, ShowHideAndPlaceActAtTheirFirstFrame) {
    CSceneEvent* event = EventWith("EventShow", 1);
    Change(event, "EffectChange", "alpha", 2);
    CEffect* show = AddEffect(event, "EffectShow");
    CEffect* hide = AddEffect(event, "EffectHide");
    hide->delayFlag = true;  // the place below starts one frame later
    CEffect* place = AddEffect(event, "EffectPlace");
    RecordPositions(place, elements_, 30, 1);
    (void)show;
    // The two-second change runs 40 frames from frame 3, and the three effects after it do not
    // push the end further.
    EXPECT_EQ(Expand(event, 3), 3 + 40);
    EXPECT_EQ(Key(3, 0)->flags & 4, 4);
    // The hide leaves a single removal, in the frame where it acts, and does not repeat it in the
    // next.
    ASSERT_EQ(RecordsOf(frames_.get(), 3, kTypeRemoveUnit).size(), 1u);
    EXPECT_TRUE(RecordsOf(frames_.get(), 4, kTypeRemoveUnit).empty());
    EXPECT_EQ(FirstFrameSetting(0, kPlaceX), 3) << "the show stores the position";
    EXPECT_NEAR(Key(3, 0)->values[kPlaceX], 40, 1e-9) << "the place at the same frame wrote the recorded x";
}

TEST_F(EffectExpansion, SettingEffectsChangeOnlyTheEffectsAfterThem) {
    CSceneEvent* event = EventWith("EventMove", 1);
    CEffect* rotation = Change(event, "EffectChange", "rotation");
    SetNumber(rotation, "rotation", 100);
    // Stands between the two changes: the rotation before it has to stay linear and only the scale
    // after it may ease.
    CEffect* motion = AddEffect(event, "EffectMotion");
    SetText(motion, "mode", "slow start");
    CEffect* scale = Change(event, "EffectChange", "scale_x");
    SetNumber(scale, "scale_x", 300);
    Expand(event);
    // Halfway the rotation is linear and the scale eased.
    EXPECT_NEAR(Key(10, 0)->values[kPlaceRotation], 50, 1e-9);
    // The target 300 is a percentage, stored in the key as the factor 3. Halfway in time the slow
    // start has covered a quarter of the way from 1 to 3, which gives 1.5 where a linear change
    // would be at 2.
    EXPECT_NEAR(Key(10, 0)->values[kPlaceScaleX], 1 + 2 * 0.25, 1e-9);
    // The event's own motion object is read after the expansion, to show that the motion effect
    // did not write its mode back into it.
    CObject* own = static_cast<CObject*>(event->PropertyValue(event->FindProperty("element_motion")));
    EXPECT_STREQ(own->GetTextProperty("mode"), "normal") << "every pass starts from the event's settings";

    // An order met in the middle: the effects after it start their elements in the new order.
    CSceneEvent* two = EventWith("EventMove", 2);
    Change(two, "EffectChange", "alpha");
    CEffect* order = AddEffect(two, "EffectOrder");
    SetText(order, "element_order", "right to left");
    // Five frames apart, so with two elements the later one starts at frame 5.
    DelayOf(order, "element_delay")->SetMode("frames");
    DelayOf(order, "element_delay")->SetValue(5);
    Change(two, "EffectChange", "rotation");
    frames_.reset(NewFrames());
    Expand(two);
    // This event's elements have indexes 1 and 2, index 0 belonging to the event above. The alpha
    // change comes before the order effect and so still starts without a delay.
    EXPECT_EQ(FirstFrameSetting(1, kPlaceAlpha), 0);
    EXPECT_EQ(FirstFrameSetting(1, kPlaceRotation), 5) << "the first element starts second";
    // From right to left the last element, index 2, goes first.
    EXPECT_EQ(FirstFrameSetting(2, kPlaceRotation), 0);
    // The order effect works on the running pass only; the event's own property keeps its default.
    EXPECT_STREQ(two->GetTextProperty("element_order"), "no order");

    // A depth effect whose delay flag is clear leaves the event returning its start.
    CSceneEvent* depth = EventWith("EventMove", 1);
    Change(depth, "EffectChange", "alpha");
    AddEffect(depth, "EffectDepth");
    EXPECT_EQ(Expand(depth, 4), 4);
}

TEST_F(EffectExpansion, ChangesInEachSpace) {
    // Over 10 frames: absolute to 100, relative by 100 and percent of a 400-pixel stage.
    struct Row {
        const char* space;
        double end;
    };
    // Each row starts at x 10 with the value 100. As an offset in percent that comes to 200, half
    // the stage width. The capitalised "Relative" does not match, since spaces compare exactly,
    // and falls back to absolute.
    const Row rows[] = {{"absolute", 100}, {"relative", 10 + 100}, {"percent", 10 + 200}, {"Relative", 100}};
    for (const Row& row : rows) {
        // Each row builds its own movie, so the list restarts and Key(f, 0) means this row's
        // element.
        elements_.clear();
        Held<CMovie> movie(Create<CMovie>("Movie"));
        movie_.reset(movie.get());
        // The percent row depends on this width; on a stage of another size its end would differ.
        ASSERT_TRUE(movie_->SetBitmapSize(400, 300, kPixelBgr));
        CSceneEvent* event = EventWith("EventMove", 1);
        CEffect* change = Change(event, "EffectChange", "position_x", 0.5);
        SetNumber(change, "position_x", 100);
        SetText(change, "space", row.space);
        frames_.reset(NewFrames());
        // Half a second at 20 frames a second.
        EXPECT_EQ(Expand(event), 10) << "the event holds the timeline for the change's span";
        for (int32_t f = 0; f <= 10; ++f) {
            CPlaceUnit* key = Key(f, 0);
            ASSERT_NE(key, nullptr) << row.space << f;
            EXPECT_EQ(key->flags & 0xc, f == 0 ? 4 : 8);
            // Whatever the space, the key holds the resolved position: the relative row stores 60
            // at frame 5 and 110 at the end, not offsets of 50 and 100.
            EXPECT_TRUE(key->absolute[kAbsX]);
            EXPECT_NEAR(key->values[kPlaceX], 10 + (row.end - 10) * f / 10, 1e-6) << row.space << " " << f;
        }
    }
}

TEST_F(EffectExpansion, ScaleDefaultsAndNonFiniteTargets) {
    CSceneEvent* event = EventWith("EventMove", 1);
    // Starts away from 1, so that a change which did nothing would be noticed below.
    elements_[0]->SetScale(2, 2);
    // No target is set, so the default of full size applies, and the one property "scale" drives
    // both axes.
    Change(event, "EffectChange", "scale");
    Expand(event);
    EXPECT_NEAR(Key(20, 0)->values[kPlaceScaleX], 1.0, 1e-9);
    EXPECT_NEAR(Key(20, 0)->values[kPlaceScaleY], 1.0, 1e-9);

    CSceneEvent* bad = EventWith("EventMove", 1);
    CEffect* change = Change(bad, "EffectChange", "position_y");
    // A target that is not a number counts as 0, so y runs from 20 down to 0.
    SetNumber(change, "position_y", std::nan(""));
    frames_.reset(NewFrames());
    Expand(bad);
    // All frames are checked because interpolating towards NaN would spoil even the first: NaN
    // times 0 is still NaN. Index 1 is this event's element.
    for (int32_t f = 0; f <= 20; ++f) EXPECT_TRUE(std::isfinite(Key(f, 1)->values[kPlaceY])) << f;
    EXPECT_NEAR(Key(20, 1)->values[kPlaceY], 0, 1e-9);
}

TEST_F(EffectExpansion, TintsTowardsAColour) {
    struct Row {
        double tint;
        uint8_t expected[6];
    };
    // The first three bytes fall from 255 as the tint grows, while the last three rise to the
    // colour. At 50 percent both sides come to 127.5 and are cut to 127; 250 percent is held at
    // 100.
    const Row rows[] = {{100, {0, 0, 0, 255, 0, 0}}, {50, {127, 127, 127, 127, 0, 0}}, {250, {0, 0, 0, 255, 0, 0}}};
    for (const Row& row : rows) {
        frames_.reset(NewFrames());
        CSceneEvent* event = EventWith("EventMove", 1);
        // Every row adds an event with one new element to the same movie, so the element under
        // test is the last in the list.
        const int32_t e = static_cast<int32_t>(elements_.size()) - 1;
        CEffect* change = Change(event, "EffectChange", "color");
        change->SetPropertyUnit("color", NewColorUnit(255, 0, 0, 255), 0, nullptr);
        SetNumber(change, "tint", row.tint);
        Expand(event);
        CPlaceUnit* last = Key(20, e);
        ASSERT_NE(last, nullptr);
        ASSERT_TRUE(last->tintSet);
        for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(last->tint[k], row.expected[k]) << row.tint << " byte " << k;
        EXPECT_EQ(Key(0, e)->tint[0], 255) << "the first frame starts from no tint";
    }

    // A "ramp down" wave both ways starts below 0: its first half pushes the tint past no tint, and the
    // bytes stop at 255 and 0 instead of wrapping round.
    frames_.reset(NewFrames());
    CSceneEvent* event = EventWith("EventMove", 1);
    const int32_t e = static_cast<int32_t>(elements_.size()) - 1;
    CEffect* wave = Change(event, "EffectWave", "color");
    SetText(wave, "shape", "ramp down");
    wave->SetPropertyUnit("color", NewColorUnit(255, 0, 0, 255), 0, nullptr);
    Expand(event);
    // The bytes of a key without any visible tint, the same state the changes above start from.
    const uint8_t neutral[6] = {255, 255, 255, 0, 0, 0};
    // Frames 1 to 9 lie inside the first half of the 20-frame wave, where the tint would be
    // negative.
    for (int32_t f = 1; f < 10; ++f) {
        CPlaceUnit* key = Key(f, e);
        ASSERT_TRUE(key != nullptr && key->tintSet) << f;
        for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(key->tint[k], neutral[k]) << f << " byte " << k;
    }
}

// A change beside the tint applies the frame's key to the element: the tint stays in the keys, else the
// element keeps the last frame's tint and shows it in every frame before the tint begins.
TEST_F(EffectExpansion, ATintBesideAnotherChangeStaysInTheKeys) {
    CSceneEvent* event = EventWith("EventMove", 1);
    CEffect* tint = Change(event, "EffectChange", "color");
    tint->SetPropertyUnit("color", NewColorUnit(0, 160, 0, 255), 0, nullptr);
    // A second change in the same frames is what makes the expansion apply keys to the element;
    // with the tint alone this case would not arise.
    SetNumber(Change(event, "EffectChange", "sheer"), "sheer_x", 40);
    Expand(event);
    ASSERT_NE(Key(20, 0), nullptr);
    EXPECT_TRUE(Key(20, 0)->tintSet);
    // Sheer is given in percent and stored as a fraction, so 40 becomes 0.4.
    EXPECT_NEAR(Key(20, 0)->values[kPlaceSheerX], 0.4, 1e-9);
    // The element itself must come out untinted although its keys carry the tint.
    EXPECT_EQ(elements_[0]->ColorTint(), nullptr);
}

TEST_F(EffectExpansion, SetJumpsAtItsFirstFrameOnly) {
    CSceneEvent* event = EventWith("EventMove", 1);
    // Three seconds would be 60 frames, but a set takes no time: the event returns its start and
    // there is one key, already at the full 45 degrees.
    CEffect* set = Change(event, "EffectSet", "rotation", 3);
    SetNumber(set, "rotation", 45);
    EXPECT_EQ(Expand(event, 2), 2);
    EXPECT_EQ(KeyFrames(frames_.get(), elements_[0]), std::vector<int32_t>{2});
    EXPECT_NEAR(Key(2, 0)->values[kPlaceRotation], 45, 1e-9);
}

TEST_F(EffectExpansion, SquareWaveBothWays) {
    CSceneEvent* event = EventWith("EventMove", 1);
    CEffect* wave = Change(event, "EffectWave", "position_x");
    SetText(wave, "shape", "square");
    SetNumber(wave, "position_x", 100);
    Expand(event);
    // The target offset for the first half, the opposite for the second; a whole cycle is back.
    for (int32_t f = 0; f <= 20; ++f) {
        // From x 10 the offset of 100 gives 110, and its opposite gives -90. Frame 20 completes
        // the cycle and so has the value of frame 0 again.
        const double expected = f < 10 || f == 20 ? 110 : -90;
        EXPECT_NEAR(Key(f, 0)->values[kPlaceX], expected, 1e-9) << f;
    }
}

TEST_F(EffectExpansion, RandomFactorsStayWithinTheirWays) {
    CSceneEvent* event = EventWith("EventMove", 3);
    CEffect* random = Change(event, "EffectRandom", "position_x");
    // One way limits the random factor to 0 to 1; an element may move towards the target but not
    // away from it.
    SetText(random, "ways", "one");
    SetText(random, "space", "relative");
    SetNumber(random, "position_x", 100);
    Expand(event);
    for (int32_t e = 0; e < 3; ++e) {
        const double start = 10 + 10 * e;
        const double end = Key(20, e)->values[kPlaceX];
        // The end differs from run to run, so only its range is checked: the third element starts
        // at 30 and has to end between 30 and 130.
        EXPECT_TRUE(end >= start && end <= start + 100) << e << " " << end;
    }
}

TEST_F(EffectExpansion, ElementDelaysShiftEachElementsKeys) {
    CSceneEvent* event = EventWith("EventMove", 3);
    SetText(event, "element_order", "inner to outer");
    DelayOf(event, "element_delay")->SetMode("frames");
    DelayOf(event, "element_delay")->SetValue(3);
    Change(event, "EffectChange", "alpha", 0.5);
    // The last element starts after two delays of three frames, and its own half second adds 10.
    EXPECT_EQ(Expand(event), 10 + 6);
    // The middle element goes first, then the left one, then the right one, each three frames
    // after the one before.
    EXPECT_EQ(FirstFrameSetting(1, kPlaceAlpha), 0);
    EXPECT_EQ(FirstFrameSetting(0, kPlaceAlpha), 3);
    EXPECT_EQ(FirstFrameSetting(2, kPlaceAlpha), 6);
}

namespace {

// Records the export notes the projects are given.
class NoteHost : public CScriptRuntimeHost {
public:
    // The text is copied into a string, so the list does not depend on how long the caller's
    // characters live.
    void AddExportNote(CProject*, const char* note) override { notes.emplace_back(note); }
    std::vector<std::string> notes;
};

}  // namespace

TEST_F(EffectExpansion, MorphsInAFlashNineExportLeaveTheirNote) {
    NoteHost host;
    ScriptContextHost* saved = GetScriptContextHost();
    SetScriptContextHost(&host);
    CSceneEvent* event = EventWith("EventMorphTo", 1);
    // Two morphs in one event, so the host may be told more than once; the loop over the notes
    // checks the wording and leaves the number open.
    for (int32_t i = 0; i < 2; ++i) RecordPositions(AddEffect(event, "EffectMorph"), elements_, 20, 1);
    Expand(event, 0, 4);
    EXPECT_TRUE(host.notes.empty()) << "Flash 8 can show morphs";
    Expand(event, 0, 0x20);
    ASSERT_FALSE(host.notes.empty());
    for (const std::string& note : host.notes) EXPECT_EQ(note, "Morph effect cannot be exported to Flash 9");
    EXPECT_TRUE(Key(10, 0)->morphSet) << "the keys carry the morph";
    SetScriptContextHost(saved);
}

namespace {

// Calls an effect's script method without arguments; the answer as a truth value (false for none).
bool CallEffect(CEffect* effect, const char* name) {
    CScriptContext ctx;
    CMethodCall call(&ctx);
    CUnit* result = effect->CallMethod(name, call);
    // A missing answer and a false one look the same to the caller. The value is read before the
    // answer is released below.
    const bool answer = result != nullptr && result->AsBoolean(nullptr);
    if (result != nullptr) {
        AddReference(result);
        ReleaseReference(result);
    }
    return answer;
}

}  // namespace

TEST_F(EffectExpansion, ScriptMethodsRecordShowAndClearPositions) {
    CSceneEvent* event = EventWith("EventMove", 2);
    CEffect* move = AddEffect(event, "EffectMove");
    // Used for its type alone, and before the recording below puts an array in its place.
    CUnit* before = move->PropertyValue(move->FindProperty("positions"));

    // Outside an event nothing is recorded; with nothing recorded, showing only empties the selection.
    Held<CEffect> loose(AsEffect(CreateObjectByName("EffectMove", nullptr)));
    CallEffect(loose.get(), "recordPosition");
    // Type ids are compared because the loose effect has a positions unit of its own; an unchanged
    // type shows that no array was stored.
    EXPECT_EQ(loose->PropertyValue(loose->FindProperty("positions"))->GetTypeId(), before->GetTypeId());
    // Something has to be selected first, or an emptied selection could not be told from an
    // untouched one.
    AddToSelection(movie_.get(), elements_[1], false);
    CallEffect(move, "showPosition");
    EXPECT_EQ(SelectionCount(), 0);
    EXPECT_EQ(elements_[0]->GetX(), 10);

    CallEffect(move, "recordPosition");
    CUnit* recorded = move->PropertyValue(move->FindProperty("positions"));
    // Both checks guard the casts that follow, to CObject for the name and to CArray for the
    // count.
    ASSERT_TRUE(recorded->IsObject() && recorded->IsArray());
    EXPECT_STREQ(static_cast<CObject*>(recorded)->GetName(), "Positions");
    EXPECT_EQ(static_cast<CArray*>(recorded)->Count(), 2);

    // Moves the elements off the recorded places, so that finding them back at x 10 and 20 proves
    // the positions were applied.
    elements_[0]->SetPosition(200, 90);
    elements_[1]->SetPosition(300, 90);
    CallEffect(move, "showPosition");
    EXPECT_EQ(elements_[0]->GetX(), 10);
    EXPECT_EQ(elements_[0]->GetY(), 20);
    EXPECT_EQ(elements_[1]->GetX(), 20);
    ASSERT_EQ(SelectionCount(), 2) << "both linked elements are selected, in order";
    EXPECT_EQ(SelectedAt(0), elements_[0]);
    EXPECT_EQ(SelectedAt(1), elements_[1]);
    // The selection is reached through free functions and is not part of the fixture, so it is
    // emptied here rather than left holding this movie's elements.
    ClearSelection(false);

    CallEffect(move, "clearPosition");
    CUnit* cleared = move->PropertyValue(move->FindProperty("positions"));
    // Passes for a null value as well as for any unit that is not an array; how the empty state is
    // stored is left open.
    EXPECT_FALSE(cleared != nullptr && cleared->IsObject() && cleared->IsArray());
    // The first expansion in this test, so the frame list is still fresh and a key found in it
    // could only come from the cleared move.
    Expand(event);
    EXPECT_TRUE(KeyFrames(frames_.get(), elements_[0]).empty()) << "cleared positions move nothing";

    EXPECT_FALSE(CallEffect(move, "isChange"));
    // The four effects that change a property answer yes, whereas a move, which works from
    // recorded places, and a show answer no.
    for (const char* className : {"EffectChange", "EffectSet", "EffectRandom", "EffectWave"})
        EXPECT_TRUE(CallEffect(AddEffect(event, className), "isChange")) << className;
    EXPECT_FALSE(CallEffect(AddEffect(event, "EffectShow"), "isChange"));
}
