// A Loader placed in a movie is an element like the others: records move it, and the movie saves and
// reloads it with its content property.
#include "elements/loader.h"
#include "object/array.h"
#include "object/property_flags.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline_support.h"
#include "values/runtime/loaders.h"

using namespace timeline_test;

// Builds a one-loader movie in memory, moves the loader through a place record on frame 0, gives
// it a picture, then writes the movie to bytes and loads them back. The checks run twice: on the
// live loader after the record is applied, and on the loader found in the reloaded data. ASSERT
// guards each pointer before it is used.
TEST(LoaderInMovie, MovesSavesAndReloads) {
    EnsureSetup();
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CLoader* loader = dynamic_cast<CLoader*>(CreateObjectByName("Loader", nullptr));
    ASSERT_NE(loader, nullptr);
    loader->SetName("Holder", 0);
    movie->AddUnit(loader, -1, kItemParent);
    CFrame* frame = AsFrame(movie->GetBuild()->GetFrame(0));
    CPlaceUnit* record = NewPlaceUnit();
    frame->AddEffect(record);
    record->SetTarget(loader, 2);
    record->SetX(40);
    record->SetY(25);
    // The test never sets a position on the loader itself, so the 40 and 25 checked below have to
    // come from the record through this call.
    frame->ApplyChanges(0);
    // What the Loader shows: a picture it holds in its content property.
    CImage* picture = dynamic_cast<CImage*>(CreateObjectByName("Bitmap", nullptr));
    ASSERT_NE(picture, nullptr);
    picture->SetName("Picture", 0);
    picture->SetX(7);
    loader->SetPropertyUnit("content", picture, kPropSaved | kPropSavedInRun, nullptr);
    EXPECT_EQ(loader->GetX(), 40);
    EXPECT_EQ(loader->GetY(), 25);

    std::string bytes = SaveToBytes(movie.get(), "/tmp/loader.movie");
    ASSERT_FALSE(bytes.empty());
    Held<CObject> loaded(LoadFromBytes(bytes, "loader.movie"));
    ASSERT_NE(loaded.get(), nullptr);
    // The load result is read as an array of items, and the loader is picked out by type; with
    // several, the last would win.
    CArray* items = dynamic_cast<CArray*>(loaded.get());
    ASSERT_NE(items, nullptr);
    CLoader* again = nullptr;
    for (int32_t i = 0; i < items->Count(); ++i)
        if (CLoader* l = dynamic_cast<CLoader*>(items->ItemAt(i))) again = l;
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->GetName(), "Holder");
    EXPECT_EQ(again->GetX(), 40);
    EXPECT_EQ(again->GetY(), 25);
    int32_t content = again->FindProperty("content");
    // A negative index means the property was not found, so stop before using it.
    ASSERT_GE(content, 0);
    CImage* shown = dynamic_cast<CImage*>(again->PropertyValue(content));
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->GetName(), "Picture");
    EXPECT_EQ(shown->GetX(), 7);
    EXPECT_TRUE(shown->IsA(picture->GetTypeId()));
}
