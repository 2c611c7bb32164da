// The physics step and the scroll-tile grid of a sprite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "element_test_support.h"
#include "elements/image.h"
#include "object/model_setup.h"
#include "support/error_sink.h"

using namespace element_test;

namespace {

// IntegrateAxis changes the velocity through its reference argument and returns true in each of
// these cases, even where 0 stays 0. Friction works against the sign of the velocity and may not
// carry it past 0: 3 with friction 10 over 0.5 would reach -2, so the result is 0.
TEST(Physics, IntegrateAxisCases) {
    struct Case {
        const char* what;
        double v, a, max, friction, dt, expected;
    };
    const Case cases[] = {
        {"acceleration adds", 1, 4, 0, 0, 0.5, 3},
        {"friction stops at 0 from above", 3, 0, 0, 10, 0.5, 0},
        {"friction stops at 0 from below", -3, 0, 0, 10, 0.5, 0},
        {"friction slows", 10, 0, 0, 4, 0.5, 8},
        {"0 stays 0 under friction", 0, 0, 0, 4, 0.5, 0},
        {"maximum 0 means no limit", 80, 0, 0, 0, 1, 80},
        {"maximum clamps above", 8, 0, 5, 0, 1, 5},
        {"maximum clamps below", -8, 0, 5, 0, 1, -5},
    };
    for (const Case& c : cases) {
        double v = c.v;
        EXPECT_TRUE(CImage::IntegrateAxis(v, c.a, c.max, c.friction, c.dt));
        EXPECT_DOUBLE_EQ(v, c.expected) << c.what;
    }
}

// A feature stand-in of the type, appended to the element's features.
void AddStandInFeature(CImage* e, int32_t type) {
    // A bare array tagged with the feature's type id is enough for these tests, since the tile
    // code under test accepts it without the real feature class.
    auto* feature = new CArray(true);
    feature->AddType(type);
    e->GetFeatures()->AddUnit(feature, -1, kItemParent);
}

// Both flags are needed before the sprite has physics. The box is 10 wide and 10 high, and the
// tile offsets expected below are multiples of that size.
CImage* NewPhysicsSprite() {
    CImage* e = NewBox(0, 0, 10, 10);
    e->SetEnableSprite(true);
    e->SetEnablePhysics(true);
    return e;
}

// Each block uses its own sprite where leftover rates would disturb the result. The first one
// moves 10 * 0.5 = 5 per step, so x goes from 0 to 5 to 10.
TEST(Physics, StepMovesByTheRates) {
    EnsureTypeRegistry();
    Held<CImage> e(NewPhysicsSprite());
    e->SetVelocityX(10);
    EXPECT_TRUE(e->StepPhysics(0.5, false));
    EXPECT_EQ(e->GetX(), 5);
    EXPECT_TRUE(e->StepPhysics(0.5, true));
    EXPECT_EQ(e->GetX(), 10);
    // Each maximum limits its own axis.
    e->AssignNumberAt(kImageVelocityY, 8);
    e->AssignNumberAt(kImageMaximumVelocityX, 5);
    // A step of zero time moves nothing but still applies the limits: x velocity drops from 10 to
    // 5, while y keeps 8 because its own maximum was never set.
    e->StepPhysics(0, false);
    EXPECT_EQ(e->GetVelocityX(), 5);
    EXPECT_EQ(e->GetVelocityY(), 8);
    // Relative acceleration at rotation 90 drives the vertical velocity.
    Held<CImage> r(NewPhysicsSprite());
    // A quarter turn maps the sprite's own (1, 0) onto (0, 1) of its parent. The horizontal part
    // is compared with a tolerance because the cosine of 90 degrees does not come out as exactly 0
    // in doubles.
    r->SetRotation(90);
    r->AssignBooleanAt(kImageRelativeAccelerationEnable, true);
    r->AssignNumberAt(kImageRelativeAccelerationX, 1);
    r->StepPhysics(1, false);
    EXPECT_NEAR(r->GetVelocityX(), 0, 1e-6);
    EXPECT_NEAR(r->GetVelocityY(), 1, 1e-9);
    // Alpha is clamped.
    Held<CImage> a(NewPhysicsSprite());
    a->SetAlpha(0.95);
    a->AssignNumberAt(kImageAlphaRate, 20);
    EXPECT_TRUE(a->StepPhysics(1, false));
    EXPECT_EQ(a->GetAlpha(), 1);
    // Nothing set: nothing moves.
    Held<CImage> still(NewPhysicsSprite());
    // The return value tells whether the step had anything to do, so a sprite with physics on but
    // no rates gives false.
    EXPECT_FALSE(still->StepPhysics(1, true));
    // A plain element with physics on has physics; without the sprite flag it has none.
    EXPECT_TRUE(still->HasPhysics());
    still->SetEnableSprite(false);
    EXPECT_FALSE(still->HasPhysics());
}

TEST(Physics, ScrollTilesMakeTheGridAndTileCopiesNeverStep) {
    EnsureTypeRegistry();
    Held<CImage> e(NewPhysicsSprite());
    AddStandInFeature(e.get(), kTypeFeatureScrollTiles);
    e->AssignBooleanAt(kImageTileEnableX, true);
    e->AssignNumberAt(kImageTileCountX, 2);
    // A count of 2 puts two tiles on either side of the sprite's own place: -20, -10, 0, 10 and
    // 20, five offsets in all.
    e->ComputeTileOffsets(false, false);
    EXPECT_EQ(e->Extra().tileOffsetsX.Count(), 5);
    EXPECT_EQ(e->Extra().tileOffsetsX.GetDouble(0), -20);
    EXPECT_EQ(e->Extra().tileOffsetsX.GetDouble(4), 20);
    e->AssignBooleanAt(kImageTileEnableY, true);
    e->AssignNumberAt(kImageTileCountX, 1);
    // A fractional count still gives a whole tile on each side, so 0.5 makes three rows, and three
    // columns by three rows are 9 offsets.
    e->AssignNumberAt(kImageTileCountY, 0.5);
    e->ComputeTileOffsets(false, false);
    EXPECT_EQ(e->Extra().tileOffsetsX.Count(), 9);
    // With the first argument true the same grid has one place fewer, 8. CreateTileCopies below
    // still makes 9, so it does not depend on the list left by this call.
    e->ComputeTileOffsets(true, false);
    EXPECT_EQ(e->Extra().tileOffsetsX.Count(), 8);
    e->CreateTileCopies();
    auto* clones = static_cast<CArray*>(e->GetScrollClones());
    ASSERT_EQ(clones->Count(), 9);
    CImage* copy = AsImage(clones->ItemAt(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->CloneSource(), e.get());
    // The copy gets a velocity and both flags, everything that makes an ordinary sprite move, so
    // being a copy is the only thing left to stop the step.
    copy->SetVelocityX(10);
    copy->SetEnableSprite(true);
    copy->SetEnablePhysics(true);
    EXPECT_FALSE(copy->StepPhysics(1, true));
    // Wrapping by one tile when the sprite passes a tile.
    e->SetX(25);
    // No time passes, so the change comes from wrapping alone. One step takes off a single tile
    // width, 25 - 10 = 15, and does not go on to 5.
    e->StepPhysics(0, false);
    EXPECT_EQ(e->GetX(), 15);

    // A grid of more than 10,000 copies is reported and makes none.
    ErrorSink errors;
    // The count is far beyond what a 32-bit integer holds, so the limit has to be applied before
    // the grid is sized. The earlier offsets are dropped too: the list ends empty.
    e->AssignNumberAt(kImageTileCountX, 1e12);
    e->ComputeTileOffsets(false, false);
    EXPECT_EQ(e->Extra().tileOffsetsX.Count(), 0);
    ASSERT_EQ(errors.Texts().size(), 1u);
    EXPECT_NE(errors.Last().find("at most 10000"), std::string::npos) << errors.Last();
}

// A copy runs no timeline: the sprite's tick hands its items' visibility to every copy, both ways,
// down into the items' own items.
TEST(Physics, TileCopiesShowWhatTheSpriteShows) {
    EnsureTypeRegistry();
    Held<CImage> e(NewPhysicsSprite());
    AddStandInFeature(e.get(), kTypeFeatureScrollTiles);
    e->AssignBooleanAt(kImageTileEnableX, true);
    CImage* group = NewBox(0, 0, 10, 10);
    CImage* square = NewBox(0, 0, 4, 4);
    group->AddUnit(square, -1, kItemParent);
    e->AddUnit(group, -1, kItemParent);
    // Both items are hidden before the copies are made, so the copies start hidden and only the
    // later tick can show them.
    square->SetVisible(false);
    group->SetVisible(false);
    e->CreateTileCopies();
    auto* clones = static_cast<CArray*>(e->GetScrollClones());
    ASSERT_EQ(clones->Count(), 3);
    // The items are looked up through the clone array on every call, so no pointer into a copy is
    // kept across a tick.
    auto inner = [&](int32_t k) { return AsImage(static_cast<CArray*>(clones->ItemAt(k))->ItemAt(0)); };
    auto innermost = [&](int32_t k) { return AsImage(inner(k)->ItemAt(0)); };
    ASSERT_NE(inner(0), nullptr);
    ASSERT_NE(innermost(0), nullptr);
    EXPECT_FALSE(inner(0)->visible);
    group->SetVisible(true);
    square->SetVisible(true);
    e->Tick(0, 0, nullptr);
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(inner(k)->visible) << k;
        EXPECT_TRUE(innermost(k)->visible) << k;
    }
    // Hiding only the inner item shows that each level is handed over separately: the group stays
    // visible in the copies while the square disappears.
    square->SetVisible(false);
    e->Tick(0, 0, nullptr);
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(inner(k)->visible) << k;
        EXPECT_FALSE(innermost(k)->visible) << k;
    }
}

// Two sprites with identical rates take 10,000 steps each and must agree exactly, then the first
// is held against stored bits. Reordering the arithmetic inside the step can change the last bits
// and fail this test.
TEST(Physics, ManyStepsAreRepeatable) {
    EnsureTypeRegistry();
    Held<CImage> e(NewPhysicsSprite());
    const ImagePropertySlot rates[] = {kImageVelocityX, kImageVelocityY, kImageAccelerationX, kImageAccelerationY,
                                       kImageAngularVelocity, kImageAngularAcceleration, kImageFrictionX,
                                       kImageFrictionY, kImageAngularFriction, kImageMaximumVelocityX,
                                       kImageMaximumVelocityY, kImageMaximumAngularVelocity, kImageScaleRateX,
                                       kImageScaleRateY, kImageAlphaRate, kImageRelativeAccelerationX,
                                       kImageRelativeAccelerationY};
    double value = 0.37;
    // Every slot gets a different value (0.37, 0.739, 1.3663 and so on), so mixing up two rates
    // would show in the results. The order of the array therefore belongs to the expected numbers.
    for (ImagePropertySlot p : rates) {
        e->AssignNumberAt(p, value);
        value = value * 1.7 + 0.11;
    }
    e->AssignBooleanAt(kImageRelativeAccelerationEnable, true);
    for (int32_t i = 0; i < 10000; ++i)
        e->StepPhysics(1.0 / 30, false);
    // Fixed results: the step is plain double arithmetic in a fixed order.
    const double got[] = {e->GetX(), e->GetY(), e->GetRotation(), e->GetScaleX(), e->GetVelocityX()};
    for (double g : got)
        EXPECT_TRUE(std::isfinite(g));
    Held<CImage> again(NewPhysicsSprite());
    // The sequence must restart from the same value, or the second sprite would get other rates.
    value = 0.37;
    for (ImagePropertySlot p : rates) {
        again->AssignNumberAt(p, value);
        value = value * 1.7 + 0.11;
    }
    again->AssignBooleanAt(kImageRelativeAccelerationEnable, true);
    for (int32_t i = 0; i < 10000; ++i)
        again->StepPhysics(1.0 / 30, false);
    EXPECT_EQ(again->GetX(), got[0]);
    EXPECT_EQ(again->GetY(), got[1]);
    EXPECT_EQ(again->GetRotation(), got[2]);
    // The same bits in every build (plain, sanitizers, valgrind): no contraction, no extended precision.
    const double kept[] = {0x1.44baf042a1b5dp+14, 0x1.144ea19dfd8d3p+15, 0x1.875b4787c5fb9p-2,
                           0x1.000e822383124p+10, 0x1.f2d849a0766f5p+5};
    // The comparison is exact on purpose. The last value, about 62.36, is the x velocity resting
    // at its maximum, the tenth rate assigned.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(got[i], kept[i]) << i;
    // The positive alpha rate has long since driven alpha to its upper limit, where it stays.
    EXPECT_EQ(e->GetAlpha(), 1);
}

}  // namespace
