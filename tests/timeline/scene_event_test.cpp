// Scene events: the identity of the event and effect classes, copies and saved files, element orders,
// element delays and the easing of effect spans; the frame, play and sound events and the script
// holders at their start frame.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "behaviour_support.h"
#include "object/script_context.h"
#include "script/engine_entry.h"
#include "script/script_class.h"
#include "support/error_sink.h"
#include "timeline/effect_change.h"
#include "values/frame_keys.h"

// Declared by hand at global scope. Inside the unnamed namespace below, the same line would
// declare a different function with no body.
void InitScriptKeywordTables();

using namespace behaviour_test;

namespace {

class SceneEvents : public ::testing::Test {
protected:
    // The behaviour setup comes before the first object is created.
    void SetUp() override {
        PrepareBehaviours();
        movie_.reset(Create<CMovie>("Movie"));
    }
    // This runs before the fixture's members are destroyed, so deferred objects are released while
    // the movie still exists.
    void TearDown() override { ReleaseDeferred(); }
    // Elements e0 .. e(n-1) in the movie and an event of the class linked to them.
    CSceneEvent* EventWith(const char* className, int32_t n) {
        // The names begin at e0 on every call, so a test calls this once and adds further events
        // with AddEvent. With 0 the event has no links at all.
        std::vector<std::string> names;
        for (int32_t i = 0; i < n; ++i) {
            std::string name = "e" + std::to_string(i);
            elements_.push_back(AddElement(movie_.get(), name.c_str()));
            names.push_back(name);
        }
        return AddEvent(movie_.get(), className, names);
    }
    Held<CMovie> movie_;
    // In the order of the links, so index i is the element named e followed by i. The movie holds
    // the elements; these pointers do not own them.
    std::vector<CImage*> elements_;
};

// Reading with getline loses an empty field at the end of a line: "a|b|" would give two parts. The
// check after the loop adds the third, so a class without listed properties still has all its
// columns. An empty line gives no parts.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(line);
    std::string part;
    while (std::getline(stream, part, separator)) parts.push_back(part);
    if (!line.empty() && line.back() == separator) parts.emplace_back();
    return parts;
}

}  // namespace

TEST_F(SceneEvents, ClassesAnswerTheirIdentityAndDefaults) {
    std::ifstream file(SourcePath("/tests/timeline/fixtures/behaviour_classes.txt"));
    ASSERT_TRUE(file.good());
    std::string line;
    int32_t rows = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f = Split(line, '|');
        // Fields are used by index up to 10 below, so a malformed row must end the test here; the
        // message shows the line.
        ASSERT_EQ(f.size(), 11u) << line;
        ++rows;
        Held<CUnit> unit(CreateObjectByName(f[2].c_str(), nullptr));
        ASSERT_NE(unit.get(), nullptr) << f[2];
        CObject* object = static_cast<CObject*>(unit.get());
        SCOPED_TRACE(f[2]);
        EXPECT_EQ(object->GetTypeId(), std::stoi(f[1]));
        EXPECT_STREQ(object->GetName(), f[3].c_str());
        EXPECT_STREQ(object->Class().typeKeyword, f[4].c_str());
        const char* page = object->Class().propertiesPage;
        // A class without a properties page is written as a dash in the table.
        EXPECT_EQ(page != nullptr ? page : "-", f[5]);
        if (f[0] == "event") {
            CSceneEvent* event = AsSceneEvent(object);
            ASSERT_NE(event, nullptr);
            // The folder name is checked for events alone; an effect row leaves that column
            // unread.
            EXPECT_STREQ(event->GetEventFolderName(), f[6].c_str());
            EXPECT_TRUE(object->IsEvent());
        } else {
            ASSERT_NE(AsEffect(object), nullptr);
            EXPECT_TRUE(object->IsEffect());
        }
        EXPECT_EQ(object->HasOwnWindow(), f[7] == "1");
        EXPECT_EQ(object->HasDuration(), f[8] == "1");
        EXPECT_EQ(object->GetDelayFlag(), f[9] == "1");
        // Entries are separated by semicolons and each is cut at its first equals sign, so a value
        // may contain further ones.
        for (const std::string& property : Split(f[10], ';')) {
            std::string name = property.substr(0, property.find('='));
            std::string value = property.substr(property.find('=') + 1);
            int32_t i = object->FindProperty(name.c_str());
            ASSERT_GE(i, 0) << name;
            // A star asks just that the property exists. The word null accepts null and undefined
            // alike, and anything else must equal the value's text exactly.
            if (value == "*") continue;
            CUnit* held = object->PropertyValue(i);
            if (value == "null") {
                EXPECT_TRUE(held->IsNullOrUndefined()) << name;
                continue;
            }
            EXPECT_STREQ(held->AsText(nullptr), value.c_str()) << name;
        }
    }
    // Without this count, a fixture that lost rows, or held nothing but remarks, would pass
    // unnoticed.
    EXPECT_EQ(rows, 31);
}

TEST_F(SceneEvents, CopiesAndSavedFiles) {
    CSceneEvent* set = EventWith("EventSetProperty", 1);
    // The original needs an item, or an empty copy would prove nothing.
    AddEffect(set, "EffectShow");
    Held<CUnit> copy(set->Clone(kCloneFull));
    EXPECT_EQ(static_cast<CArray*>(static_cast<CObject*>(copy.get()))->Count(), 0) << "a set-property copy has no items";
    EXPECT_STREQ(static_cast<CObject*>(copy.get())->GetTextProperty("link"), "movie[e0]");

    // An event holding every kind of child reloads byte for byte.
    Held<CSceneEvent> event(AsSceneEvent(CreateObjectByName("EventMove", nullptr)));
    SetText(event.get(), "element_order", "random");
    for (const char* name : {"EffectDepth", "EffectOrder", "EffectMotion", "EffectShow", "EffectHide", "EffectPlace",
                             "EffectMove", "EffectMorph", "EffectSet", "EffectChange", "EffectRandom", "EffectRestore",
                             "EffectWave", "Delay"}) {
        CUnit* child = CreateObjectByName(name, nullptr);
        ASSERT_NE(child, nullptr) << name;
        event->AddUnit(child, -1, kItemParent);
    }
    // Item 9 is the EffectChange, counted from 0 in the list above; inserting a name before it
    // would move this setting to another effect.
    SetText(static_cast<CObject*>(event->ItemAt(9)), "property", "color");
    std::string bytes = timeline_test::SaveToBytes(event.get(), "event.object");
    ASSERT_FALSE(bytes.empty());
    Held<CObject> loaded(timeline_test::LoadFromBytes(bytes, "event.object"));
    ASSERT_NE(AsSceneEvent(loaded.get()), nullptr);
    // Thirteen effects and the delay. Equal bytes below then show that their contents and order
    // survived too.
    EXPECT_EQ(AsSceneEvent(loaded.get())->Count(), 14);
    EXPECT_EQ(timeline_test::SaveToBytes(loaded.get(), "event.object"), bytes);
}

TEST_F(SceneEvents, ElementOrders) {
    CSceneEvent* event = EventWith("EventShow", 0);
    struct Row {
        const char* order;
        int32_t n;
        std::vector<int32_t> expected;
    };
    // Entry k is the index of the element whose turn comes k-th. With an even count the inner
    // order starts left of the middle: 1, 2, 0, 3 for four elements. The names are matched by
    // exact case, so "Right to left" falls back to the plain order.
    const Row rows[] = {
        {"no order", 4, {0, 1, 2, 3}},         {"right to left", 4, {3, 2, 1, 0}},
        {"inner to outer", 4, {1, 2, 0, 3}},   {"inner to outer", 5, {2, 1, 3, 0, 4}},
        {"outer to inner", 4, {0, 3, 1, 2}},   {"outer to inner", 5, {0, 4, 1, 3, 2}},
        {"Right to left", 4, {0, 1, 2, 3}},    {"no order", 0, {}},
    };
    for (const Row& row : rows) {
        SetText(event, "element_order", row.order);
        EXPECT_EQ(event->ComputeElementOrder(row.n), row.expected) << row.order << " " << row.n;
    }

    SetText(event, "element_order", "random");
    const std::vector<int32_t> first = event->ComputeElementOrder(8);
    // Sorted, a random order must give each index once; a repeated or lost element would show
    // here.
    std::vector<int32_t> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(event->ComputeElementOrder(8), first) << "the picks are remembered";
    // A copy could draw the same order by chance, so up to six are tried and the first that
    // differs ends the loop.
    bool copyDiffers = false;
    for (int32_t i = 0; i < 6 && !copyDiffers; ++i) {
        Held<CUnit> copy(event->Clone(kCloneFull));
        copyDiffers = AsSceneEvent(copy.get())->ComputeElementOrder(8) != first;
    }
    EXPECT_TRUE(copyDiffers) << "a copy draws picks of its own";
    // Picks remembered for eight elements stay inside a list of three.
    std::vector<int32_t> three = event->ComputeElementOrder(3);
    std::sort(three.begin(), three.end());
    EXPECT_EQ(three, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(SceneEvents, ElementDelays) {
    CSceneEvent* event = EventWith("EventShow", 4);
    CDelay* delay = DelayOf(event, "element_delay");
    // Each turn waits 3 frames longer than the one before it.
    delay->SetMode("frames");
    delay->SetValue(3);
    SetText(event, "element_order", "inner to outer");
    // The event's element list is gathered first, because the delays are assigned to the elements
    // in that list.
    event->GetElementList();
    // The result is the delay of the last turn: four elements make three steps of 3 frames, which
    // is 9.
    EXPECT_EQ(event->AssignElementDelays(20), 9);
    // Indexed by element and not by turn. The order is 1, 2, 0, 3, so e1 waits 0 frames, e2 waits
    // 3, e0 waits 6 and e3 waits 9.
    const int32_t expected[] = {6, 0, 3, 9};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(elements_[i]->GetFrameDelay(), expected[i]) << i;

    SetText(event, "element_order", "no order");
    delay->SetMode("seconds");
    delay->SetValue(2);
    // In plain order the 2 seconds stagger nothing, and the delays from the call before must be
    // overwritten with 0 rather than left on the elements.
    EXPECT_EQ(event->AssignElementDelays(20), 0);
    for (CImage* element : elements_) EXPECT_EQ(element->GetFrameDelay(), 0);

    // Without elements the total delay is 0, not minus one step.
    CSceneEvent* lonely = AddEvent(movie_.get(), "EventShow", {});
    SetText(lonely, "element_order", "right to left");
    lonely->GetElementList();
    EXPECT_EQ(lonely->AssignElementDelays(20), 0);
}

TEST_F(SceneEvents, MotionRatios) {
    CSceneEvent* event = EventWith("EventShow", 0);
    // The easing mode belongs to this object, a property value of the event, so changing it here
    // changes the event's next ratio.
    CObject* motion = static_cast<CObject*>(event->PropertyValue(event->FindProperty("element_motion")));
    EXPECT_EQ(event->GetMotionRatio(5, 5, 5, 2), 1) << "a span of 0 is finished";
    // The arguments are start, end, current frame and easing kind: frame 5 of a span from 0 to 10
    // is halfway.
    EXPECT_DOUBLE_EQ(event->GetMotionRatio(0, 10, 5, 0), 0.5);
    SetBoolean(event, "loop", true);
    // A looping event divides by one frame more than the span, 11 instead of 10.
    EXPECT_DOUBLE_EQ(event->GetMotionRatio(0, 10, 5, 0), 5.0 / 11);
    SetBoolean(event, "loop", false);

    struct Row {
        const char* mode;
        int32_t kind;
        double r;
        double expected;
    };
    // Halfway, slow start gives 0.5 * 0.5 = 0.25, and slow finish mirrors it with 1 - 0.25 = 0.75.
    // Modes that leave the straight line must still begin at 0 and end at 1. The mode name is
    // matched by exact case, so "Bounce" returns the ratio unchanged.
    const Row rows[] = {
        {"normal", 2, 0.3, 0.3},
        {"slow start", 1, 0.5, 0.25},
        {"slow finish", 2, 0.5, 0.75},
        {"slow start and finish", 2, 0.5, 0.5},
        {"over shoot", 1, 0.5, 0.75},
        {"over shoot", 2, 1.0, 1.0},
        {"under shoot", 2, 0.0, 0.0},
        {"elastic", 2, 1.0, 1.0},
        {"elastic", 1, 0.4, 0.4},
        {"bounce", 2, 1.0, 1.0},
        {"bounce", 2, 0.0, 0.0},
        {"Bounce", 2, 0.4, 0.4},
    };
    for (const Row& row : rows) {
        SetText(motion, "mode", row.mode);
        // With a span of 100 the frame is the ratio times 100. The small tolerance covers the
        // rounding of that product.
        EXPECT_NEAR(event->GetMotionRatio(0, 100, row.r * 100, row.kind), row.expected, 1e-9)
            << row.mode << " kind " << row.kind << " at " << row.r;
    }
    SetText(motion, "mode", "over shoot");
    double peak = 0;
    // The peak may fall between two of the 1,001 samples, so the check below allows 1e-4.
    for (int32_t f = 0; f <= 1000; ++f) peak = std::max(peak, event->GetMotionRatio(0, 1000, f, 2));
    EXPECT_NEAR(peak, 1.5, 1e-4) << "over_shoot 50 peaks at 1.5";
    SetText(motion, "mode", "bounce");
    // Unlike an overshoot, a bounce may never leave the range from 0 to 1; the tiny allowance
    // above 1 is for rounding.
    for (int32_t f = 0; f <= 100; ++f) {
        double r = event->GetMotionRatio(0, 100, f, 2);
        EXPECT_TRUE(r >= 0 && r <= 1.0 + 1e-12) << f << " " << r;
    }
    SetText(motion, "mode", "jerk");
    for (int32_t f = 0; f <= 100; ++f) {
        double r = event->GetMotionRatio(0, 100, f, 1);
        // A jerk may stray from the straight line by at most 0.05 and is still kept between 0 and
        // 1: at frame 50 anything from 0.45 to 0.55 passes.
        EXPECT_TRUE(r >= 0 && r <= 1 && std::fabs(r - f / 100.0) <= 0.05 + 1e-12) << f << " " << r;
    }
    // Non-finite factors count as 0.
    SetText(motion, "mode", "over shoot");
    SetNumber(motion, "over_shoot", std::nan(""));
    // If the factor reached the result as NaN, this check would fail, since no comparison with NaN
    // holds.
    EXPECT_NEAR(event->GetMotionRatio(0, 100, 100, 2), 1.0, 1e-9);
}

TEST_F(SceneEvents, WaveShapes) {
    struct Row {
        const char* shape;
        bool both;
        double t;
        double expected;
    };
    // The flag chooses between a swing from -1 to 1 and one from 0 to 1: at 0.75 the square gives
    // -1 with it and 0 without it. A shape name that is not known, such as zigzag, gives 0.
    const Row rows[] = {
        {"sine", true, 0.25, 1},      {"sine", false, 0.5, 1},       {"cosine", true, 0.5, -1},
        {"triangle", true, 0.25, 1},  {"triangle", false, 0.25, 0.5}, {"ramp up", false, 0.3, 0.3},
        {"ramp down", false, 0.3, 0.7}, {"square", true, 0.25, 1},   {"square", true, 0.75, -1},
        {"square", false, 0.75, 0},   {"zigzag", true, 0.3, 0},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(WaveValue(row.shape, row.both, 1, row.t), row.expected, 1e-9) << row.shape << " " << row.t;
}

// ---------------------------------------------------------------------------------------------
// Frame events, play events and script holders

namespace {

// A sound that records what the timeline asks of it.
class FakeSound : public CObject {
public:
    FakeSound() : CObject(1) {
        // The event takes its duration from the seconds, and the waiting scripts read the
        // position.
        DeclareNumber("seconds", 0, 0);
        DeclareNumber("position", 0, 0);
    }
    const CUnitClass& Class() const override {
        // Type 280 with the sound capability lets the play and stop events treat this object as a
        // sound. The row is static because callers get a reference to it.
        static const CUnitClass kClass = {280, "Sound", nullptr, nullptr, nullptr, nullptr, 0, 0,
                                          kCapObject | kCapDataValue | kCapSound, kDefaultDisplayColor, nullptr,
                                          nullptr};
        return kClass;
    }
    void Play() override { requests.push_back("play"); }
    void Stop() override { requests.push_back("stop"); }
    std::vector<std::string> requests;
};

}  // namespace

TEST_F(SceneEvents, FrameEventsWriteTheirTextAtTheirStartFrame) {
    Held<CArray> frames(NewFrames());
    CSceneEvent* gotoFrame = EventWith("EventGotoFrame", 0);
    SetText(gotoFrame, "frame", "10");
    // The value returned is the frame where the event ends. A goto takes no time, so it is the
    // start frame itself.
    EXPECT_EQ(gotoFrame->RecordFrameStateAt(frames.get(), 2, 20, 4), 2);
    EXPECT_EQ(ScriptTexts(frames.get(), 2), std::vector<std::string>{"this.gotoAndPlay(\"10\");"});

    CSceneEvent* gotoScene = AddEvent(movie_.get(), "EventGotoScene", {});
    // Quotes, a backslash and both line-break characters each need an escape; a raw line break
    // would split the string literal in the script written.
    SetText(gotoScene, "scene", "a \"b\"\\c\r\n");
    EXPECT_EQ(gotoScene->RecordFrameStateAt(frames.get(), 5, 20, 4), 5);
    EXPECT_EQ(ScriptTexts(frames.get(), 5), std::vector<std::string>{"this.gotoAndPlay(\"a \\\"b\\\"\\\\c\\r\\n\");"});

    CSceneEvent* stop = AddEvent(movie_.get(), "EventStopMovie", {});
    // Stopping the movie takes one frame: written at 3, the event ends at 4.
    EXPECT_EQ(stop->RecordFrameStateAt(frames.get(), 3, 20, 4), 4);
    EXPECT_EQ(ScriptTexts(frames.get(), 3), std::vector<std::string>{"stop();"});

    CSceneEvent* set = AddEvent(movie_.get(), "EventSetProperty", {"a"});
    SetText(set, "link", "a");
    SetText(set, "property", "_alpha");
    SetText(set, "value", "50");
    EXPECT_EQ(set->RecordFrameStateAt(frames.get(), 7, 20, 4), 7);
    EXPECT_EQ(ScriptTexts(frames.get(), 7), std::vector<std::string>{"link(\"a\")._alpha = 50;"});
    SetText(set, "link", "a\"b\\");
    SetText(set, "value", "\"x\"");
    set->RecordFrameStateAt(frames.get(), 10, 20, 4);
    EXPECT_EQ(ScriptTexts(frames.get(), 10), std::vector<std::string>{"link(\"a\\\"b\\\\\")._alpha = \"x\";"})
        << "the link is quoted, the value kept as written";

    CSceneEvent* label = AddEvent(movie_.get(), "EventFrameLabel", {});
    SetText(label, "label", "top");
    EXPECT_EQ(label->RecordFrameStateAt(frames.get(), 9, 20, 4), 9);
    EXPECT_EQ(frames->FindFrameIndex("top", nullptr), 9) << "a goto in the preview finds the label";
    SetText(label, "label", "");
    EXPECT_EQ(label->RecordFrameStateAt(frames.get(), 8, 20, 4), 8);
    std::vector<CUnit*> labels = RecordsOf(frames.get(), 8, kTypeLabelUnit);
    ASSERT_EQ(labels.size(), 1u) << "an empty label is still a label";
    // The text of an empty label may be a null pointer or an empty string, and both are accepted.
    // A null pointer given to the string comparison would not equal "".
    EXPECT_STREQ(static_cast<CLabelUnit*>(labels[0])->label.data != nullptr ? static_cast<CLabelUnit*>(labels[0])->label.data : "", "");
}

TEST_F(SceneEvents, PlayEventsWriteOneRecordPerLinkedElement) {
    Held<CArray> frames(NewFrames());
    CSceneEvent* play = EventWith("EventPlayElement", 2);
    EXPECT_EQ(play->RecordFrameStateAt(frames.get(), 4, 20, 2), 4);
    std::vector<CUnit*> plays = RecordsOf(frames.get(), 4, 213);
    ASSERT_EQ(plays.size(), 2u);
    // Records follow the order of the links, so the second one belongs to e1.
    EXPECT_EQ(static_cast<CFrameKey*>(plays[1])->CachedElement(), elements_[1]);
    // One of the two links names nothing in the movie. The event still writes the record for e1
    // and reports the broken link.
    CSceneEvent* stop = AddEvent(movie_.get(), "EventStopElement", {"e1", "missing"});
    EXPECT_EQ(stop->RecordFrameStateAt(frames.get(), 6, 20, 2), 6);
    EXPECT_EQ(RecordsOf(frames.get(), 6, 214).size(), 1u);
    EXPECT_TRUE(stop->HasBrokenLink());
    // With no element found there is no record, yet the event still ends at its start frame.
    CSceneEvent* none = AddEvent(movie_.get(), "EventPlayElement", {"nobody"});
    EXPECT_EQ(none->RecordFrameStateAt(frames.get(), 9, 20, 2), 9);
    EXPECT_TRUE(RecordsOf(frames.get(), 9, 213).empty());
}

TEST_F(SceneEvents, PlaySoundWaitsAndTakesTheSoundsLength) {
    FakeSound* a = new FakeSound();
    a->SetName("a", 0);
    // The other sound keeps 0 seconds, so the length checked further down comes from this one.
    SetNumber(a, "seconds", 2.56);
    movie_->AddUnit(a, -1, kItemParent);
    FakeSound* b = new FakeSound();
    b->SetName("b", 0);
    movie_->AddUnit(b, -1, kItemParent);
    Held<CArray> frames(NewFrames());
    CSceneEvent* sound = AddEvent(movie_.get(), "EventPlaySound", {"a", "b"});
    EXPECT_FALSE(sound->GetDelayFlag());
    SetBoolean(sound, "wait", true);
    EXPECT_EQ(sound->RecordFrameStateAt(frames.get(), 3, 20, 2), 3) << "a new play-sound event does not hold the timeline";
    EXPECT_EQ(RecordsOf(frames.get(), 3, 213).size(), 2u);
    // Waiting adds one script per sound two frames after the start, at 3 + 2 = 5. Each steps back
    // a frame while the position of its sound is below 10.
    EXPECT_EQ(ScriptTexts(frames.get(), 5),
              (std::vector<std::string>{"if (link(\"movie[a]\").position < 10) prevFrame();",
                                        "if (link(\"movie[b]\").position < 10) prevFrame();"}));
    // With the delay flag on, the timeline is held for the sound's length: 2.56 * 20 = 51.2, which
    // counts as 51 whole frames.
    sound->delayFlag = true;
    EXPECT_DOUBLE_EQ(sound->GetDurationSeconds(20), 2.56);
    // A new list of frames, because the first already has play records in frame 3 and writing
    // there again would ask each sound twice.
    Held<CArray> more(NewFrames());
    EXPECT_EQ(sound->RecordFrameStateAt(more.get(), 3, 20, 2), 3 + 51);
    // Each PlayUnit asks its sound once.
    AsFrame(more->ItemAt(3))->ApplyChanges(1);
    EXPECT_EQ(a->requests, std::vector<std::string>{"play"});
    EXPECT_EQ(b->requests, std::vector<std::string>{"play"});
    CSceneEvent* stop = AddEvent(movie_.get(), "EventStopSound", {"b"});
    // The list holds nothing but the stop record, so applying its first frame adds a single
    // request to b, after the play from before.
    Held<CArray> last(NewFrames());
    stop->RecordFrameStateAt(last.get(), 0, 20, 2);
    AsFrame(last->ItemAt(0))->ApplyChanges(1);
    EXPECT_EQ(b->requests, (std::vector<std::string>{"play", "stop"}));
}

TEST_F(SceneEvents, ScriptHoldersCompileIntoTheirStartFrame) {
    // The static value makes the engine start once per process, even when the test is repeated.
    // The keyword tables are filled before the runtime.
    static bool engine = [] {
        InitScriptKeywordTables();
        InitScriptRuntime();
        return true;
    }();
    (void)engine;
    Held<CArray> frames(NewFrames());
    CObject* holder = static_cast<CObject*>(CreateObjectByName("ScriptObject", nullptr));
    movie_->AddUnit(holder, -1, kItemParent);
    CUnit* script = holder->PropertyValue(holder->FindProperty("script"));
    ASSERT_TRUE(script->IsActionScript());
    SetText(static_cast<CObject*>(script), "text", "var a = 1;");
    // A script takes one frame, so the holder starting at 2 ends at 3.
    EXPECT_EQ(RecordBehaviourFrameState(holder, frames.get(), 2, 20, 4), 3);
    EXPECT_EQ(ScriptTexts(frames.get(), 2), std::vector<std::string>{"var a = 1;"});

    // Set up before the broken script is recorded, so that it catches the compile error and the
    // last check can see it.
    ErrorSink errors;
    SetText(static_cast<CObject*>(script), "text", "x = (1 + ;");
    // A script that fails still takes its frame, so what follows on the timeline keeps its place.
    EXPECT_EQ(RecordBehaviourFrameState(holder, frames.get(), 5, 20, 4), 6);
    EXPECT_TRUE(ScriptTexts(frames.get(), 5).empty()) << "a script that does not compile is left out";
    EXPECT_FALSE(errors.Texts().empty());
}
