/*
 * Checks where error reports and plain messages end up and how they are counted. A report passes
 * the enable switch and the error limit, then goes to the results window if the host supplies one
 * and to an error box if not. Plain messages skip the switch and the count, and fall back to
 * standard error. The counter, the switch stack, the host and the log sink are shared by the whole
 * process, so the tests install fakes as local objects and undo what they change.
 */
#include <string>

#include "fake_result_host.h"
#include "orvo_core_error/orvo_core_error.h"
#include "support/error_sink.h"
#include "support/test_env.h"

TEST(ErrorOutput, WithoutResultsWindowErrorsGoToAnErrorBox) {
    ErrorSink sink;
    EXPECT_FALSE(ReportError("Disk full"));
    EXPECT_FALSE(ReportErrorWithText("Cannot open ", "a.movie"));
    ASSERT_EQ(sink.Boxes().size(), 2u);
    EXPECT_EQ(sink.Boxes()[0].title, "Error");
    EXPECT_EQ(sink.Boxes()[0].text, "Disk full");
    EXPECT_EQ(sink.Last(), "Cannot open a.movie");
    EXPECT_EQ(ErrorCount(), 2);
}

TEST(ErrorOutput, TheHundredAndFirstReportIsTooManyErrors) {
    ErrorSink sink;
    // Reports 1 to 100 appear as they are, number 101 is replaced by "Too many errors", and 102
    // and 103 are neither shown nor counted. That gives 101 texts and a count of 101.
    for (int i = 1; i <= 103; ++i) ReportError(("error " + std::to_string(i)).c_str());
    auto texts = sink.Texts();
    ASSERT_EQ(texts.size(), 101u);
    EXPECT_EQ(texts[99], "error 100");
    EXPECT_EQ(texts[100], "Too many errors");
    EXPECT_EQ(ErrorCount(), 101);
    ResetErrorCount(false);
    ReportError("after reset");
    EXPECT_EQ(sink.Last(), "after reset");
    EXPECT_EQ(ErrorCount(), 1);
}

TEST(ErrorOutput, DisabledReportsNeitherShowNorCount) {
    ErrorSink sink;
    PushErrorsEnabled(false);
    EXPECT_FALSE(ErrorsEnabled());
    ReportError("probing");
    // The switch is a stack, so each pop returns to the state before the matching push: off, on,
    // back to off, then the initial on. Only "shown" is reported while the top is on.
    PushErrorsEnabled(true);
    ReportError("shown");
    PopErrorsEnabled();
    ReportError("probing again");
    PopErrorsEnabled();
    EXPECT_TRUE(ErrorsEnabled());
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"shown"});
    EXPECT_EQ(ErrorCount(), 1);
}

TEST(ErrorOutput, PopOnEmptyStackReportsBadEnableErrorsPop) {
    ErrorSink sink;
    PopErrorsEnabled();
    EXPECT_EQ(sink.Last(), "Bad EnableErrorsPop");
    EXPECT_TRUE(ErrorsEnabled());
}

TEST(ErrorOutput, ResultsWindowGetsTaggedTextAndIsActivated) {
    ErrorSink sink;
    FakeResultHost host;
    ReportError("Unknown file format: x.qqq");
    // Tags stand between <~> and </~>, and the message itself lies outside them as plain text.
    EXPECT_EQ(host.page, "<~><font color=#800000></~>Unknown file format: x.qqq<~></font></~>\n");
    EXPECT_EQ(host.activations, 1);
    EXPECT_TRUE(sink.Empty());  // no box while there is a window

    host.hasWindow = false;  // the window could not be created: the box again
    ReportError("boxed");
    EXPECT_EQ(sink.Last(), "boxed");
    EXPECT_EQ(ErrorCount(), 2);
}

TEST(ErrorOutput, ReportsMadeWhileReportingAreDropped) {
    ErrorSink sink;
    FakeResultHost host;
    host.reenter = true;
    // The fake reports "nested" from inside AppendMessage. Without a guard that would recurse;
    // here it leaves neither text nor a count.
    ReportError("outer");
    EXPECT_EQ(ErrorCount(), 1);
    EXPECT_EQ(host.page.find("nested"), std::string::npos);
}

TEST(ErrorOutput, OutputMessageIgnoresTheSwitchAndCountsNothing) {
    ErrorSink sink;
    FakeResultHost host;
    PushErrorsEnabled(false);
    OutputMessage("Exported 3 files");
    PopErrorsEnabled();
    EXPECT_EQ(host.page, "Exported 3 files\n");
    EXPECT_EQ(host.raises, 1);
    EXPECT_EQ(host.activations, 0);
    EXPECT_EQ(ErrorCount(), 0);

    // The guard holds for messages too: the fake calls OutputMessage while "once" is being
    // written, and only "once" reaches the page.
    host.reenterOutput = true;
    OutputMessage("once");
    EXPECT_EQ(host.page, "Exported 3 files\nonce\n");

    // Without a results window the message reaches standard error, page tags left out and
    // control characters escaped; no box is shown.
    host.hasWindow = false;
    testing::internal::CaptureStderr();
    OutputMessage("The file format of 'a\x1b[31m.movie' is not <~><b></~>supported<~></b></~>");
    // The escape byte 0x1B comes out as the four characters \x1B, so a file name cannot send
    // control sequences to a terminal.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "The file format of 'a\\x1B[31m.movie' is not supported\n");
    EXPECT_TRUE(sink.Empty());
}

TEST(ErrorOutput, ResetWithClearEmptiesTheResultsPage) {
    ErrorSink sink;
    FakeResultHost host;
    ReportError("one");
    // With false only the counter is reset; true also refreshes the window, which empties the
    // page.
    ResetErrorCount(false);
    EXPECT_EQ(host.refreshes, 0);
    ResetErrorCount(true);
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_EQ(host.page, "");
}

TEST(ErrorOutput, MessageBufferIsShared) {
    EXPECT_EQ(MessageBuffer(), MessageBuffer());
    snprintf(MessageBuffer(), kMessageBufferSize, "%s %d", "value", 7);
    EXPECT_STREQ(MessageBuffer(), "value 7");
}

TEST(ErrorOutputDeathTest, FatalErrorShowsTheBoxAndEndsTheProcess) {
    // The threadsafe style runs the test program again for each death test instead of continuing
    // in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(FatalError("Out of memory"), "Fatal error: Out of memory");
    EXPECT_DEATH(InternalError(), "Fatal error: Internal error - contact support");
}

namespace {
int g_logStarts = 0;
}  // namespace

TEST(ErrorOutput, InitErrorOutputStartsTheLogThroughTheLogSink) {
    ErrorLogSink saved = GetErrorLogSink();
    g_logStarts = 0;
    SetErrorLogSink([] { ++g_logStarts; });
    InitErrorOutput();
    EXPECT_EQ(g_logStarts, 1);
    SetErrorLogSink(nullptr);
    InitErrorOutput();  // no log sink: no log file to start
    EXPECT_EQ(g_logStarts, 1);
    // The sink outlives the test, so the earlier one has to be put back.
    SetErrorLogSink(saved);
}
