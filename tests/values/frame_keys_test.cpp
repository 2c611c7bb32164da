// Frame-change records that play and stop their target (values/frame_keys.cpp).
#include "values/frame_keys.h"

#include <functional>
#include <string>
#include <vector>

#include "object/array.h"
#include "object/object_paths.h"
#include "script/script_test_support.h"

using namespace script_test;

namespace {

// An element stand-in that records what it was told.
class RecordingElement : public CObject {
public:
    // Calls are kept in the order they arrive, so a test can check both that a call came and which
    // came first.
    std::vector<std::string> calls;
    void Play() override { calls.push_back("play"); }
    void Stop() override { calls.push_back("stop"); }
};

// Filled by the writers that SetUp installs. It lives outside the fixture, so SetUp has to clear
// it or one test's lines would show up in the next.
std::vector<std::string> g_written;

class FrameKeys : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngine();
        // A movie holding the element and the frame whose records name it.
        movie = new CArray(true);
        // This reference is the one TearDown gives back. The fixture counts none of its own on the
        // element or the frame, so both pointers are good only while the movie holds them.
        AddReference(movie);
        element = new RecordingElement;
        element->SetName("clip", 0);
        movie->AddUnit(element, -1, kItemParent);
        owner = new CArray(true);
        owner->SetName("frame", 0);
        movie->AddUnit(owner, -1, kItemParent);
        g_written.clear();
        // The play writer adds " ctx" when its context is not null, which lets a test see whether
        // the pointer given to WriteSwfActions came through.
        SetFrameKeySwfWriters({[](CObject* e, void* ctx) { g_written.push_back(std::string("play ") + e->GetName() + (ctx ? " ctx" : "")); },
                               [](CObject* e, void*) { g_written.push_back(std::string("stop ") + e->GetName()); }});
    }
    void TearDown() override {
        // The writers go before the movie does, so none of this fixture's functions stays
        // installed for a later test.
        SetFrameKeySwfWriters({nullptr, nullptr});
        ReleaseReference(movie);
    }
    // Takes one reference that the test must release. The record only points at the frame and is
    // not added to its children. The owner is set before SetTarget because the relative path is
    // worked out from the owner.
    template <class T>
    T* Filed(T* key) {
        AddReference(key);
        key->owner = owner;
        key->SetTarget(element, kPathRelative);
        return key;
    }
    CArray* movie = nullptr;
    CArray* owner = nullptr;
    RecordingElement* element = nullptr;
};

TEST_F(FrameKeys, AppliedRecordsPlayAndStopTheirTarget) {
    CPlayUnit* play = Filed(NewPlayUnit());
    CStopUnit* stop = Filed(NewStopUnit());
    // The C++ literal holds one backslash: one step up from the frame to the movie, then the
    // element by name and number.
    EXPECT_STREQ(play->targetPath.data, "relative\\[clip@0]");
    EXPECT_EQ(play->Apply(0), 0);  // without bit 1 nothing happens
    EXPECT_TRUE(element->calls.empty());
    EXPECT_EQ(play->Apply(1), 1);
    // 3 is binary 11, so bit 1 is set here too and the further bit does not hinder the call.
    EXPECT_EQ(stop->Apply(3), 1);
    EXPECT_EQ(element->calls, (std::vector<std::string>{"play", "stop"}));
    int context = 0;
    play->WriteSwfActions(&context);
    stop->WriteSwfActions(nullptr);
    EXPECT_EQ(g_written, (std::vector<std::string>{"play clip ctx", "stop clip"}));
    EXPECT_STREQ(play->GetName(), "Play clip");
    EXPECT_STREQ(stop->GetTypeKeyword(), "stop");
    EXPECT_EQ(play->GetDisplayColor(), 3988540u);
    EXPECT_EQ(stop->GetDisplayColor(), 3947740u);
    EXPECT_STREQ(play->AsText(nullptr), "");
    EXPECT_TRUE(play->IsFrameChange());
    ReleaseReference(play);
    ReleaseReference(stop);
}

TEST_F(FrameKeys, APathThatNamesNothingDoesNothingQuietly) {
    CPlayUnit* play = NewPlayUnit();
    AddReference(play);
    // The path is written straight into the field instead of through SetTarget, so the record
    // holds a path for which no element was ever given.
    play->owner = owner;
    play->targetPath = "relative[gone@7]";
    ErrorSink sink;
    EXPECT_EQ(play->GetTarget(), nullptr);
    EXPECT_EQ(play->Apply(1), 0);
    play->WriteSwfActions(nullptr);
    EXPECT_TRUE(sink.Empty());
    EXPECT_TRUE(element->calls.empty());
    // The writers installed by SetUp call GetName on the element they get, so a record without a
    // target must not reach them.
    EXPECT_TRUE(g_written.empty());
    ReleaseReference(play);
}

TEST_F(FrameKeys, AClonedRecordFindsItsTargetAgain) {
    CStopUnit* stop = Filed(NewStopUnit());
    stop->AddFlags(4);
    // Proves that the original finds its element, so the empty cache of the copy below comes from
    // cloning and not from a bad path.
    ASSERT_EQ(stop->GetTargetElement(), element);
    auto* copy = static_cast<CStopUnit*>(stop->Clone(58));
    AddReference(copy);
    EXPECT_EQ(copy->targetPath, stop->targetPath);
    EXPECT_EQ(copy->flags, 4);
    EXPECT_EQ(copy->CachedElement(), nullptr);
    EXPECT_EQ(copy->owner, nullptr);
    // A clone carries the path and the flags but neither owner nor cached element. A relative path
    // needs a starting point, so the owner is set before the target is looked up.
    copy->owner = owner;
    // On success GetTarget returns the record itself and leaves the element in the cache; for a
    // path that names nothing it returns null.
    EXPECT_EQ(copy->GetTarget(), copy);
    EXPECT_EQ(copy->CachedElement(), element);
    ReleaseReference(copy);
    ReleaseReference(stop);
}

TEST_F(FrameKeys, ElementReferencesAndFlags) {
    CPlayUnit* play = Filed(NewPlayUnit());
    // Taken after Filed, so it includes whatever SetTarget may have counted; the rise by one below
    // belongs to SetElement alone.
    int32_t count = element->refCount;
    play->SetElement(element);
    EXPECT_EQ(element->refCount, count + 1);
    play->SetElement(element);  // the same element again: no change
    EXPECT_EQ(element->refCount, count + 1);
    play->flags = 2;
    // From flags 2, adding 1 gives 1: the old 2 does not survive. From 1, adding 6 gives 7, so
    // there the old bit is kept.
    EXPECT_EQ(play->AddFlags(1), 1);
    EXPECT_EQ(play->AddFlags(6), 7);
    // Recycled, the record lets go of the element and forgets its path and flags.
    ReleaseReference(play);
    EXPECT_EQ(element->refCount, count);
    CPlayUnit* again = NewPlayUnit();
    EXPECT_EQ(again->flags, 0);
    EXPECT_EQ(again->targetPath.length, 0);
    EXPECT_EQ(again->owner, nullptr);
    // No reference was ever counted on this record, so it is handed back directly instead of
    // through ReleaseReference.
    RecycleUnit(again);
}

// Records of sibling frames share their element's path; after each change below, a record filed in
// either frame holds the path the element has now.
TEST_F(FrameKeys, RecordPathsFollowRenamesAndMoves) {
    CArray* sibling = new CArray(true);
    movie->AddUnit(sibling, -1, kItemParent);
    CArray* nested = new CArray(true);
    nested->SetName("scene", 0);
    movie->AddUnit(nested, -1, kItemParent);
    // The steps below take both units out of their parent for a moment. These references keep them
    // alive until they are added again.
    AddReference(element);
    AddReference(sibling);
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* ownerPath;
        const char* siblingPath;
    };
    // The steps build on each other: each starts from the tree the one before left behind, so
    // their order is part of the expected paths.
    const Step steps[] = {
        {"unchanged", [] {}, "relative\\[clip@0]", "relative\\[clip@0]"},
        {"renamed", [&] { element->SetName("ball", 0); }, "relative\\[ball@0]", "relative\\[ball@0]"},
        {"taken out and put back",
         [&] {
             // Coming back into the movie, the element keeps its name but has number 4 instead of
             // 0, and the paths follow.
             movie->RemoveUnit(element, nullptr);
             movie->AddUnit(element, -1, kItemParent);
         },
         "relative\\[ball@4]", "relative\\[ball@4]"},
        {"sibling moved a level down",
         [&] {
             // One level deeper, the sibling needs two steps up to reach the movie, hence two
             // backslashes, while the path from the other frame stays as it was.
             movie->RemoveUnit(sibling, nullptr);
             nested->AddUnit(sibling, -1, kItemParent);
         },
         "relative\\[ball@4]", "relative\\\\[ball@4]"},
        {"renamed back", [&] { element->SetName("clip", 0); }, "relative\\[clip@4]", "relative\\\\[clip@4]"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // The first frame is asked again after the sibling, so a path remembered for one frame and
        // wrongly handed to the other would be noticed.
        for (CArray* frame : {owner, sibling, owner}) {
            CPlayUnit* play = NewPlayUnit();
            AddReference(play);
            play->owner = frame;
            play->SetTarget(element, kPathRelative);
            CString fresh;
            // The element's own answer for this frame is compared as well as the literal, so the
            // record's path must agree with both.
            element->GetPath(fresh, kPathRelative, frame, true);
            EXPECT_STREQ(play->targetPath.data, fresh.data);
            EXPECT_STREQ(play->targetPath.data, frame == owner ? step.ownerPath : step.siblingPath);
            EXPECT_EQ(play->GetTargetElement(), element);
            ReleaseReference(play);
        }
    }
    ReleaseReference(sibling);
    ReleaseReference(element);
}

}  // namespace
