// Documents of older versions, written by a generator that shares the object-file writer of the
// document fixtures: loop mode, the first movie format, background bitmaps, animations that kept
// their frames as items, and a clear-text upload password.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/object_file.h"
#include "object/array.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/secret_box.h"
#include "support/error_sink.h"
#include "timeline/movie.h"
#include "timeline_support.h"

using namespace timeline_test;

namespace {

// The documents are generated once for the whole suite and then only read, so the tests share one
// folder and do not depend on each other's order.
class OldVersions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureSetup();
        folder_ = TestTempDir() + "/old_movies";
        // The two commands are joined by &&, so the zero status checked below means that the
        // folder exists and the generator also succeeded.
        std::string command = "mkdir -p '" + folder_ + "' && /usr/bin/python3 " VORP_FIXTURES_DIR
                              "/timeline/make_old_movies.py '" + folder_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    void SetUp() override { EnsureSetup(); }
    static std::string Path(const char* name) { return folder_ + "/" + name; }
    static std::string folder_;
};
std::string OldVersions::folder_;

// Takes the messages meant for the results window.
struct MessageCapture : ErrorOutputHost {
    std::vector<std::string> lines;
    // This initialiser runs before the constructor's body installs the capture, so it still sees
    // the previous host, which the destructor puts back.
    ErrorOutputHost* saved = GetErrorOutputHost();
    MessageCapture() { SetErrorOutputHost(this); }
    ~MessageCapture() override { SetErrorOutputHost(saved); }
    // Hands out its own address as the window, so the caller gets a pointer that is not null. The
    // other overrides ignore that argument, and nothing here uses it as a window.
    CResultWindow* ShowResultWindow() override { return reinterpret_cast<CResultWindow*>(this); }
    // Keeps the text as it comes, line end included, so expected lines must carry their "\n".
    void AppendMessage(CResultWindow*, const char* text) override { lines.emplace_back(text); }
    void ActivateWindow(CResultWindow*, bool) override {}
    void RaiseWindow(CResultWindow*) override {}
    void RefreshResultWindow() override {}
    void* GetMainWindowHandle() override { return nullptr; }
};

// Answers null both when the object has no such property and when its value is not an array. The
// array still belongs to the object, so it may not be used after the object is gone.
CArray* ArrayOf(CObject* o, const char* name) {
    int32_t i = o->FindProperty(name);
    return i >= 0 && o->PropertyValue(i)->IsArray() ? static_cast<CArray*>(o->PropertyValue(i)) : nullptr;
}

}  // namespace

TEST_F(OldVersions, AMovieWithoutLoopModePlaysInALoop) {
    Held<CObject> loaded(LoadObjectFile(Path("m20030214.movie").c_str(), false));
    CMovie* movie = AsMovie(loaded.get());
    ASSERT_NE(movie, nullptr);
    // The default depends on where the movie comes from: the older file without the setting must
    // loop, while the newer file and a movie made here stop. A change to the constructor's default
    // must leave the first case alone.
    EXPECT_STREQ(movie->GetLoopMode(), "loop");
    Held<CObject> newer(LoadObjectFile(Path("m20060506.movie").c_str(), false));
    ASSERT_NE(AsMovie(newer.get()), nullptr);
    EXPECT_STREQ(AsMovie(newer.get())->GetLoopMode(), "stop");
    Held<CMovie> fresh(Create<CMovie>("Movie"));
    EXPECT_STREQ(fresh->GetLoopMode(), "stop");
}

TEST_F(OldVersions, TheFirstMovieFormatBecomesScenes) {
    ErrorSink errors;
    // Has to be in place before the load, because the notice is sent while the file is being read.
    MessageCapture messages;
    Held<CObject> loaded(LoadObjectFile(Path("m20020629.movie").c_str(), false));
    CMovie* movie = AsMovie(loaded.get());
    ASSERT_NE(movie, nullptr);
    // Comparing the whole list demands the notice exactly once and no other message beside it.
    EXPECT_EQ(messages.lines, std::vector<std::string>{"Old movie format cannot be loaded properly into this version\n"});
    // The notice is not an error: it goes to the results window, and the error sink must stay
    // empty.
    EXPECT_TRUE(errors.Texts().empty()) << errors.Last();
    CArray* scenes = static_cast<CArray*>(movie->GetScenes());
    ASSERT_EQ(scenes->Count(), 2);
    CArray* opening = static_cast<CArray*>(scenes->ItemAt(0));
    EXPECT_STREQ(opening->GetClassName(), "SceneElement");
    EXPECT_STREQ(opening->GetName(), "Opening");
    ASSERT_EQ(opening->Count(), 2);
    EXPECT_STREQ(static_cast<CObject*>(opening->ItemAt(0))->GetName(), "Show title");
    // The scene keeps its title first, and its actions are gathered in one object behind it, so
    // "Go" sits one level deeper than the title.
    EXPECT_STREQ(opening->ItemAt(1)->GetClassName(), "ActionsObject");
    EXPECT_STREQ(static_cast<CObject*>(static_cast<CArray*>(opening->ItemAt(1))->ItemAt(0))->GetName(), "Go");
    // A scene without content is kept as an empty one and not dropped, so the scene count still
    // matches.
    EXPECT_EQ(static_cast<CArray*>(scenes->ItemAt(1))->Count(), 0);
    // The converted content must live in the scenes alone, with nothing left behind in the frames.
    EXPECT_EQ(ArrayOf(movie, "frames")->Count(), 0);
    // Converting on load does not count as an edit, so merely opening an old movie leaves it
    // unmodified.
    EXPECT_EQ(movie->modified, 0);
}

TEST_F(OldVersions, AMovieBackgroundBitmapBecomesABackgroundElement) {
    Held<CObject> loaded(LoadObjectFile(Path("m20070115.movie").c_str(), false));
    CMovie* movie = AsMovie(loaded.get());
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->Count(), 2);
    // The new element goes to index 0, before the movie's other item.
    CObject* background = static_cast<CObject*>(movie->ItemAt(0));
    EXPECT_STREQ(background->GetClassName(), "Background");
    EXPECT_STREQ(background->GetName(), "Project background");
    EXPECT_STREQ(background->GetTextProperty("background_bitmap_mode"), "tile");
    EXPECT_TRUE(background->GetBooleanProperty("background_bitmap_on"));
    int32_t held = background->FindProperty("background_bitmap");
    // An ASSERT, because a negative index must not reach PropertyValue in the next statement.
    ASSERT_GE(held, 0);
    CObject* sky = static_cast<CObject*>(background->PropertyValue(held));
    EXPECT_STREQ(sky->GetName(), "Sky");
    EXPECT_STREQ(sky->GetTextProperty("export_mode"), "project");
    // The movie gives the bitmap up: its switch is off and its value is null, so the picture is
    // held by the background element only.
    EXPECT_FALSE(movie->GetBooleanProperty("background_bitmap_on"));
    EXPECT_TRUE(movie->PropertyValue(movie->FindProperty("background_bitmap"))->IsNullOrUndefined());
}

TEST_F(OldVersions, AnOldAnimationMovesItsItemsIntoItsFrames) {
    Held<CObject> loaded(LoadObjectFile(Path("a20020629.animation").c_str(), false));
    CAnimateFrames* animation = AsAnimateFrames(loaded.get());
    ASSERT_NE(animation, nullptr);
    // The items are moved and not copied: the animation itself ends up empty, and the three stand
    // in its frames array.
    EXPECT_EQ(animation->Count(), 0);
    ASSERT_EQ(animation->GetFrames()->Count(), 3);
    // The last item is found at index 2 under its own name, so the move keeps the order.
    EXPECT_STREQ(static_cast<CObject*>(animation->GetFrames()->ItemAt(2))->GetName(), "Three");
    EXPECT_TRUE(animation->GetFrames()->FramesOn());
}

TEST_F(OldVersions, AClearTextPasswordLoadsAndIsSealedAtTheNextSave) {
    Held<CObject> loaded(LoadObjectFile(Path("p20070101.project").c_str(), false));
    CProject* project = AsProject(loaded.get());
    ASSERT_NE(project, nullptr);
    // A password stored in clear is accepted as it is; sealing waits until the document is saved.
    EXPECT_EQ(project->GetFtpPassword(), "old-clear-secret");
    std::string bytes = SaveToBytes(project, Path("again.project").c_str());
    CObjectFile file;
    ASSERT_TRUE(file.OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size()), "again.project"));
    file.ReadBody();
    // The length is passed explicitly because the body is binary and may contain zero bytes, which
    // would cut a plain C string short.
    std::string body(reinterpret_cast<const char*>(file.body.data), static_cast<size_t>(file.body.length));
    // Searching for just the start of the password also catches a shortened copy. The texts are
    // searched separately below, since the file object offers them apart from the body.
    EXPECT_EQ(body.find("old-clear"), std::string::npos);
    for (int32_t i = 0; i < file.TextCount(); ++i)
        EXPECT_EQ(std::string(file.TextAt(static_cast<uint32_t>(i))).find("old-clear"), std::string::npos);
    Held<CObject> again(LoadFromBytes(bytes, "again.project"));
    ASSERT_NE(again.get(), nullptr);
    // The raw property must hold the sealed form, while GetFtpPassword gives back the clear text,
    // so other code should read the password through that getter.
    EXPECT_TRUE(IsSealedSecret(again->GetTextProperty("ftp_password")));
    EXPECT_EQ(AsProject(again.get())->GetFtpPassword(), "old-clear-secret");
}
