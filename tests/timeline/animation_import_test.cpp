// An AnimateFrames document imports the frames of an animated GIF that ImageMagick wrote, and refuses a
// file that holds no animation.
#include <fstream>
#include <string>

#include "object/array.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "timeline/frame.h"
#include "timeline/movie.h"
#include "timeline_support.h"

using namespace timeline_test;

TEST(AnimationImportInterop, AGifFromImageMagickImportsItsFrames) {
    EnsureSetup();
    std::string dir = TestTempDir() + "/animation_import";
    std::string gif = dir + "/t.gif";
    ASSERT_EQ(CommandOutput("mkdir -p '" + dir + "' && cd '" + dir + "' && convert -size 8x6 xc:red a.png && "
                  "convert -size 8x6 xc:green b.png && convert -size 8x6 xc:blue c.png && "
                  "convert -delay 10 a.png b.png c.png t.gif && echo ok"),
              "ok\n");
    int frames = std::stoi(CommandOutput("identify '" + gif + "' | wc -l"));
    ASSERT_EQ(frames, 3);
    Held<CAnimateFrames> animation(Create<CAnimateFrames>("AnimateFrames"));
    ErrorSink errors;
    ASSERT_TRUE(animation->LoadFile(gif.c_str())) << errors.Last();
    ASSERT_EQ(animation->GetFrames()->Count(), frames);
    CFrame* first = AsFrame(animation->GetFrames()->ItemAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(first->GetDelaySeconds(20), 0.1);
    EXPECT_EQ(first->Count(), 1);

    // A text file is no animation: reported, and the frames stay.
    std::string text = dir + "/notes.txt";
    std::ofstream(text) << "not an animation\n";
    EXPECT_FALSE(animation->LoadFile(text.c_str()));
    EXPECT_EQ(animation->GetFrames()->Count(), frames);
    ASSERT_FALSE(errors.Texts().empty());
    EXPECT_EQ(errors.Last(), text + " is not a supported animation");
}
