// Delays: seconds and frames at a frame rate, and the pause a Delay makes in a frame list.
#include <cmath>
#include <limits>

#include "object/array.h"
#include "object/property_flags.h"
#include "support/error_sink.h"
#include "timeline/delay.h"
#include "timeline_support.h"

using namespace timeline_test;

namespace {

// The fixture holds no objects, as each test creates its own CDelay; it only sees to it that the
// setup has run before the first Create.
class Delay : public ::testing::Test {
protected:
    void SetUp() override { EnsureSetup(); }
};

}  // namespace

TEST_F(Delay, ConvertsBetweenSecondsAndFrames) {
    struct Case {
        const char* mode;
        double value, rate;
        int32_t frames;
        double seconds;
    };
    // Frames are floored, but the seconds are not worked back from them: 0.2 seconds at rate 12
    // gives 2 frames and still answers 0.2, and 2.5 frames at rate 20 gives 2 frames and 0.125
    // seconds.
    const Case cases[] = {
        {nullptr, 0, 20, 20, 1.0},              // the defaults: one second
        {"seconds", 0.2, 12, 2, 0.2},           // 2.4 floored
        {"seconds", 0.29, 100, 28, 0.29},       // 0.29 x 100 is just below 29
        {"frames", 2.5, 20, 2, 2.5 / 20},
        {"Seconds", 3, 20, 0, 0},               // modes compare exactly
        {"seconds", -0.5, 10, -5, -0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode != nullptr ? c.mode : "(defaults)");
        Held<CDelay> delay(Create<CDelay>("Delay"));
        // The row without a mode skips both setters, so its value of 0 is never applied and the
        // untouched defaults are what is measured.
        if (c.mode != nullptr) {
            delay->SetMode(c.mode);
            delay->SetValue(c.value);
        }
        EXPECT_EQ(delay->GetFrames(c.rate), c.frames);
        EXPECT_DOUBLE_EQ(delay->GetSeconds(c.rate), c.seconds);
    }
}

TEST_F(Delay, ADelayIsAPauseOfItsLengthInTheFrameList) {
    Held<CDelay> delay(Create<CDelay>("Delay"));
    EXPECT_TRUE(delay->GetDelayFlag());
    EXPECT_TRUE(delay->IsDelay());
    EXPECT_STREQ(delay->GetTypeKeyword(), "delay");
    delay->SetMode("frames");
    delay->SetValue(3);
    Held<CArray> frames(Create<CArray>("Array"));
    // Three frames from frame 2 end at frame 5, and the list grows to six frames, 0 to 5, so the
    // frame returned already exists.
    EXPECT_EQ(delay->RecordFrameStateAt(frames.get(), 2, 20, 0), 5);
    EXPECT_EQ(frames->Count(), 6);
    Held<CDelay> copy(static_cast<CDelay*>(delay->Clone(kCloneFull)));
    // Both mode and value have to survive the copy: the value 3 read as seconds would give 60
    // frames at this rate.
    EXPECT_EQ(copy->GetFrames(20), 3);
}

TEST_F(Delay, AnImpossibleLengthIsReportedAndAppendsNothing) {
    // The first value is finite and refused for its size; the other two have no frame count at
    // all.
    const double values[] = {1e7, std::numeric_limits<double>::infinity(), std::nan("")};
    for (double value : values) {
        // A new sink for each value, so the count of one error below belongs to that value alone.
        ErrorSink errors;
        Held<CDelay> delay(Create<CDelay>("Delay"));
        delay->SetValue(value);
        Held<CArray> frames(Create<CArray>("Array"));
        // The answer is the start frame itself, so a refused delay does not move whatever comes
        // after it.
        EXPECT_EQ(delay->RecordFrameStateAt(frames.get(), 0, 20, 0), 0) << value;
        EXPECT_EQ(frames->Count(), 0) << value;
        EXPECT_EQ(errors.Texts().size(), 1u) << value;
    }
}
