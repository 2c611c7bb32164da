// A movie of 1,000 build frames holding every kind of record, and a 1,000-frame animation, save and load
// to equal documents; Python reads the same records back from the file.
#include <cstdio>
#include <string>
#include <vector>

#include "elements/image.h"
#include "object/array.h"
#include "script/action_script.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "timeline/delay.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline_support.h"

using namespace timeline_test;

namespace {

constexpr int32_t kFrames = 1000;
// Frames take the elements in turn, so with 1,000 frames each element is placed 20 times, 50
// frames apart.
constexpr int32_t kElements = 50;

// The caller owns the movie returned. The record kinds are spread by divisors, so frames hold
// different mixtures of them; frame 0 is divisible by all of them and holds every kind at once.
CMovie* BuildBigMovie() {
    CMovie* movie = Create<CMovie>("Movie");
    movie->SetName("Big", 0);
    std::vector<CImage*> elements;
    for (int32_t e = 0; e < kElements; ++e) {
        CImage* element = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
        element->SetName(("E" + std::to_string(e)).c_str(), 0);
        movie->AddUnit(element, -1, kItemParent);
        elements.push_back(element);
    }
    CArray* build = movie->GetBuild();
    // Asking for the last frame fills the array up to it, which lets the loop below read each
    // frame with ItemAt.
    build->GetFrame(kFrames - 1);
    for (int32_t f = 0; f < kFrames; ++f) {
        CFrame* frame = AsFrame(build->ItemAt(f));
        CImage* element = elements[f % kElements];
        // This also makes the record, as each new frame starts without one for the element. The
        // first 50 frames therefore make the first placements and the later ones do not.
        CPlaceUnit* place = frame->GetElementChange(element);
        place->flags = f % 3 == 0 ? kRecordStart : kRecordPlaceOnly;
        // Halves and whole numbers of this size are exact in a float, so no coordinate changes on
        // its way through the file.
        place->SetX(f * 0.5);
        place->SetY(-f);
        if (f % 4 == 0) place->SetAlpha(0.25);
        if (f % 5 == 0) place->SetRotation(f % 360);
        if (f % 6 == 0) {
            // The last byte keeps the frame number modulo 256: frame 300 stores 44.
            uint8_t tint[6] = {1, 2, 3, 4, 5, static_cast<uint8_t>(f)};
            place->SetColorTransform(tint);
        }
        auto key = [&](CFrameKey* record, int32_t flags) {
            frame->AddEffect(record);
            // Another element than the one placed in this frame: frame 7 places E7, and 7 * 7 + 3
            // = 52 picks E2. The two indexes never meet, since 6f + 3 is odd and cannot be a
            // multiple of 50.
            record->SetTarget(elements[(f * 7 + 3) % kElements], 2);
            record->flags = flags;
        };
        if (f % 7 == 0) key(NewRemoveUnit(), kRecordSequence);
        if (f % 11 == 0) key(NewPlayUnit(), 0);
        if (f % 13 == 0) key(NewStopUnit(), 0);
        if (f % 17 == 0) key(NewMaskUnit(), 0);
        if (f % 100 == 0) frame->AddEffect(NewLabelUnit(("Label " + std::to_string(f)).c_str()));
        if (f % 10 == 0) frame->AddScriptText(("counter = " + std::to_string(f) + ";").c_str());
        // Even frames hold their delay in seconds, from 0 to 0.4, and odd frames hold theirs as 1
        // or 3 frames, so both delay modes pass through the file.
        if (f % 2 == 0)
            frame->SetDelaySeconds(0.05 * (f % 9));
        else
            frame->SetDelayFrames(f % 4);
    }
    return movie;
}

// Every record of the build array, printed as the Python reader prints it.
std::vector<std::string> ListRecords(CMovie* movie, bool& allResolve) {
    std::vector<std::string> out;
    allResolve = true;
    CArray* build = movie->GetBuild();
    char buffer[1024];
    for (int32_t f = 0; f < build->Count(); ++f) {
        CArray* effects = AsFrame(build->ItemAt(f))->GetEffects();
        for (int32_t i = 0; i < effects->Count(); ++i) {
            CUnit* unit = effects->ItemAt(i);
            // Labels are printed by their text and leave the loop here, before the cast to
            // CFrameKey that the other records need for their flags and path.
            if (unit->GetTypeId() == kTypeLabelUnit) {
                out.push_back(std::string("LabelUnit '") + static_cast<CLabelUnit*>(unit)->label.data + "'");
                continue;
            }
            CFrameKey* key = static_cast<CFrameKey*>(unit);
            // Asking for the target makes a loaded record look its element up by path. One failure
            // is enough to turn the result false for the whole movie.
            if (key->GetTargetElement() == nullptr) allResolve = false;
            std::string path;
            // Each backslash is doubled, as in a quoted Python string: a path starting relative\[
            // is printed as relative\\[.
            for (const char* p = key->targetPath.data; *p; ++p) path += *p == '\\' ? std::string("\\\\") : std::string(1, *p);
            // Just the low byte of the flags is printed, since the stream stores no more of the
            // word.
            std::snprintf(buffer, sizeof buffer, "%s flags=%d path='%s'", unit->GetClassName(), key->flags & 0xFF, path.c_str());
            std::string line = buffer;
            if (unit->GetTypeId() == kTypePlaceUnit) {
                CPlaceUnit* place = static_cast<CPlaceUnit*>(unit);
                uint32_t bits = 0;
                // Each value that is set gives the bit of its own index; morph, tint and first
                // placement take bits 13, 14 and 16. A record with a tint therefore has 0x4000 in
                // its word.
                for (int32_t v = 0; v < kPlaceValueCount; ++v) bits |= place->valueSet[v] ? 1u << v : 0;
                bits |= (place->morphSet ? 1u << 13 : 0) | (place->tintSet ? 1u << 14 : 0) | (place->firstPlacement ? 1u << 16 : 0);
                std::snprintf(buffer, sizeof buffer, " bits=0x%x values=", bits);
                line += buffer;
                for (int32_t v = 0; v < kPlaceValueCount; ++v) {
                    // The cast to float gives the live movie the precision of the file. Without
                    // it, a number that a float cannot hold exactly could print differently before
                    // and after loading.
                    std::snprintf(buffer, sizeof buffer, "%s%g", v ? "," : "", static_cast<double>(static_cast<float>(place->values[v])));
                    line += buffer;
                }
                std::snprintf(buffer, sizeof buffer, " ratio=%g tint=%d,%d,%d,%d,%d,%d", place->morphRatio, place->tint[0],
                              place->tint[1], place->tint[2], place->tint[3], place->tint[4], place->tint[5]);
                line += buffer;
            }
            out.push_back(line);
        }
    }
    return out;
}

}  // namespace

TEST(RoundTripInterop, AThousandFrameMovieSavesLoadsAndReadsTheSameInPython) {
    EnsureSetup();
    ErrorSink errors;
    Held<CMovie> movie(BuildBigMovie());
    std::string path = TestTempDir() + "/big.movie";
    std::string first = SaveToBytes(movie.get(), path.c_str());
    ASSERT_FALSE(first.empty());
    Held<CObject> loaded(LoadFromBytes(first, "big.movie"));
    CMovie* again = AsMovie(loaded.get());
    ASSERT_NE(again, nullptr);
    // The frame count is asserted because the loops below read frames of the loaded movie by
    // index, up to 999.
    ASSERT_EQ(again->GetBuild()->Count(), kFrames);
    bool resolvedBefore = false, resolvedAfter = false;
    std::vector<std::string> before = ListRecords(movie.get(), resolvedBefore);
    std::vector<std::string> after = ListRecords(again, resolvedAfter);
    EXPECT_TRUE(resolvedAfter) << "every loaded record finds its element";
    EXPECT_EQ(after, before);
    // Frames 0 and 10 have a script and a delay in seconds, frames 1 and 999 a delay in frames and
    // no script; 999 is also the last frame.
    for (int32_t f : {0, 1, 10, 999}) {
        CFrame* a = AsFrame(movie->GetBuild()->ItemAt(f));
        CFrame* b = AsFrame(again->GetBuild()->ItemAt(f));
        // At a rate of 20 both kinds of delay compare as seconds: the single frame of frame 1 is
        // 0.05.
        EXPECT_FLOAT_EQ(a->GetDelaySeconds(20), b->GetDelaySeconds(20)) << f;  // numbers are stored as floats
        EXPECT_EQ(a->GetScripts()->Count(), b->GetScripts()->Count()) << f;
    }
    EXPECT_EQ(SaveToBytes(again, path.c_str()), first) << "saving the loaded movie gives the same bytes";
    EXPECT_TRUE(errors.Texts().empty()) << errors.Last();

    {
        // The Python reader needs the bytes in a real file. Binary mode keeps them unchanged, and
        // closing the file writes them out before the command starts.
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(first.data(), 1, first.size(), out);
        std::fclose(out);
    }
    // Error output is joined to the normal output, so a traceback from Python appears in the
    // failed comparison instead of getting lost.
    std::string printed = CommandOutput("/usr/bin/python3 " VORP_FIXTURES_DIR "/documents/read_document.py --records '" + path + "' 2>&1");
    std::string expected;
    // The last line ends in a line break as well, as it does when each record is printed by its
    // own call.
    for (const std::string& line : after) expected += line + "\n";
    EXPECT_EQ(printed, expected);
}

TEST(RoundTrip, AThousandFrameAnimationSavesToTheSameBytes) {
    EnsureSetup();
    Held<CAnimateFrames> animation(Create<CAnimateFrames>("AnimateFrames"));
    CArray* frames = animation->GetFrames();
    for (int32_t f = 0; f < kFrames; ++f) {
        CFrame* frame = AsFrame(frames->GetFrame(f));
        frame->SetDelayFrames(f % 3);
        CImage* element = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
        // The position is the frame number, so frames that were swapped or lost would change the
        // saved bytes.
        element->SetX(f);
        // A frame is itself an array, and here the element is its item; no effect record is
        // involved in this test.
        frame->AddUnit(element, -1, kItemParent);
    }
    std::string first = SaveToBytes(animation.get(), "/tmp/big.animation");
    Held<CObject> loaded(LoadFromBytes(first, "big.animation"));
    CAnimateFrames* again = AsAnimateFrames(loaded.get());
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetFrames()->Count(), kFrames);
    EXPECT_EQ(AsFrame(again->GetFrames()->ItemAt(500))->GetDelayFrames(20), 500 % 3);
    EXPECT_EQ(SaveToBytes(again, "/tmp/big.animation"), first);
}

TEST(RoundTrip, ItemsOfClassesWithLikeNamesLoadAsTheirOwnClasses) {
    // Names that begin alike, taken in turns, each several times in one load.
    EnsureSetup();
    // DisplayObject is the beginning of DisplayObjectContainer, and both come back in each round,
    // so a lookup that matched by the beginning of a name, or kept the previous class, would give
    // a wrong item.
    const char* const kClasses[] = {"MovieClip",     "Sprite", "DisplayObjectContainer", "DisplayObject",
                                    "InteractiveObject", "Image", "DisplayObject", "MovieClip",
                                    "DisplayObjectContainer", "Sprite"};
    Held<CAnimateFrames> animation(Create<CAnimateFrames>("AnimateFrames"));
    CFrame* frame = AsFrame(animation->GetFrames()->GetFrame(0));
    std::vector<std::string> expected;
    for (int32_t round = 0; round < 3; ++round) {
        for (const char* name : kClasses) {
            CUnit* element = CreateObjectByName(name, nullptr);
            ASSERT_NE(element, nullptr) << name;
            frame->AddUnit(element, -1, kItemParent);
            // The class name is taken from the object made and not from the name asked for, so the
            // test compares the loaded items with what was really saved.
            expected.push_back(element->GetClassName());
        }
    }
    std::string first = SaveToBytes(animation.get(), "/tmp/like-names.animation");
    Held<CObject> loaded(LoadFromBytes(first, "like-names.animation"));
    CAnimateFrames* again = AsAnimateFrames(loaded.get());
    ASSERT_NE(again, nullptr);
    CArray* items = AsFrame(again->GetFrames()->ItemAt(0));
    // Three rounds of ten names give 30 items. The count is asserted because the loop indexes the
    // expected names by item.
    ASSERT_EQ(items->Count(), static_cast<int32_t>(expected.size()));
    for (int32_t i = 0; i < items->Count(); ++i)
        EXPECT_EQ(std::string(items->ItemAt(i)->GetClassName()), expected[static_cast<size_t>(i)]) << "item " << i;
    EXPECT_EQ(SaveToBytes(again, "/tmp/like-names.animation"), first);
}

namespace {

// Each record of a frame as name, flags, type code, class of its value and, for an object, its name
// and whether it lists the frame among its referrers; a delay also with its mode and value.
std::vector<std::string> FrameRows(CFrame* frame) {
    std::vector<std::string> rows;
    for (int32_t i = 0; i < frame->PropertyCount(); ++i) {
        CUnit* value = frame->PropertyValue(i);
        // Everything goes into one string per row, so two frames compare with a single equality
        // and a failure shows the whole row that differs.
        std::string row = std::string(frame->PropertyName(i)) + " flags=" + std::to_string(frame->PropertyFlags(i)) +
                          " type=" + std::to_string(frame->PropertyTypeCode(i)) + " " + value->GetClassName();
        if (value->IsObject()) {
            CObject* object = static_cast<CObject*>(value);
            // Linked means exactly one referrer, and that one this frame. A row linked twice, or
            // to another frame, prints 0.
            row += std::string(" '") + object->GetName() + "' linked=" +
                   std::to_string(object->ReferrerCount() == 1 && object->ReferrerAt(0) == frame);
            if (value->IsArray()) row += " items=" + std::to_string(static_cast<CArray*>(value)->Count());
        }
        if (value->GetTypeId() == kTypeDelay) {
            CDelay* delay = static_cast<CDelay*>(value);
            row += std::string(" ") + delay->GetMode() + " " + std::to_string(delay->GetValue());
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// A loaded frame has the rows of the frame that was saved: the same names, flags, types, values and
// links, whether the record held every row of a new frame or left some out (those keep the new
// frame's defaults), and the loaded frames save to the same bytes.
TEST(RoundTrip, LoadedFramesHaveTheRowsOfTheSavedOnes) {
    EnsureSetup();
    Held<CAnimateFrames> animation(Create<CAnimateFrames>("AnimateFrames"));
    CArray* frames = animation->GetFrames();
    // A new frame; one with a delay in seconds, a script and an effect; one whose record holds only
    // its delay and its effects (the rows it leaves out are a new frame's).
    AsFrame(frames->GetFrame(0));
    CFrame* busy = AsFrame(frames->GetFrame(1));
    busy->SetDelaySeconds(1.5);
    busy->AddScriptText("x = 1;");
    busy->AddEffect(NewStopUnit());
    CFrame* partial = AsFrame(frames->GetFrame(2));
    // Clearing the properties drops the frame's hold on both values, so these references keep them
    // alive until they are put back.
    Held<CUnit> delay(partial->GetDelay());
    Held<CUnit> effects(partial->GetEffects());
    partial->ClearProperties();
    // The flags follow the rows of a new frame: the delay has no back link and the effects list
    // has one. Other flags would show in the compared text.
    partial->SetPropertyUnit("delay", delay.get(), kPropTyped | kPropUndoClones, nullptr);
    partial->SetPropertyUnit("effects", effects.get(), kPropTyped | kPropBackLink, nullptr);
    // The delay is back in its row by now, so this call changes the same object that the record
    // will hold.
    partial->SetDelayFrames(4);
    // One whose record holds its delay as a plain number: read, it becomes the delay's seconds.
    CFrame* numbered = AsFrame(frames->GetFrame(3));
    numbered->ClearProperties();
    numbered->SetPropertyUnit("delay", NewNumberUnit(2), 0, nullptr);

    std::string first = SaveToBytes(animation.get(), "/tmp/frame-rows.animation");
    Held<CObject> loaded(LoadFromBytes(first, "frame-rows.animation"));
    CAnimateFrames* again = AsAnimateFrames(loaded.get());
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetFrames()->Count(), 4);
    Held<CFrame> fresh(new CFrame(1));
    // What the plain number 2 has to become: a new frame whose delay is 2 seconds.
    Held<CFrame> inSeconds(new CFrame(1));
    inSeconds->SetDelaySeconds(2);
    // The two frames saved whole are compared with themselves. The two with rows left out are
    // compared with new frames, from which the missing rows must come.
    const std::vector<std::vector<std::string>> expected = {
        FrameRows(AsFrame(frames->ItemAt(0))), FrameRows(busy), FrameRows(fresh.get()), FrameRows(inSeconds.get())};
    for (int32_t f = 0; f < 4; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        CFrame* read = AsFrame(again->GetFrames()->ItemAt(f));
        ASSERT_NE(read, nullptr);
        std::vector<std::string> rows = expected[static_cast<size_t>(f)];
        // The partial frame has just two rows, the delay first, while in a full frame the delay is
        // row 3. Its effects list is empty like a new frame's, so no other row needs replacing.
        if (f == 2) rows[3] = FrameRows(partial)[0];  // the delay read from the record
        EXPECT_EQ(FrameRows(read), rows);
    }
    // Saved again, the frames hold every row, and load as they were.
    std::string second = SaveToBytes(again, "/tmp/frame-rows.animation");
    Held<CObject> reloaded(LoadFromBytes(second, "frame-rows.animation"));
    ASSERT_NE(AsAnimateFrames(reloaded.get()), nullptr);
    EXPECT_EQ(SaveToBytes(reloaded.get(), "/tmp/frame-rows.animation"), second);
}
