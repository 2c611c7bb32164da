// The transform value (values/runtime/transform.cpp).
#include "values/runtime/transform.h"

#include "core/pool_alloc.h"
#include "script/script_test_support.h"
#include "values/color_transform.h"
#include "values/matrix_value.h"

using namespace script_test;

namespace {

class TransformOfAnObject : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngine();
        holder = new CObject(0);
        AddReference(holder);
        holder->SetPropertyUnit("transform", NewTransformUnit(), 0, nullptr);
        runner = std::make_unique<ScriptRunner>(1, holder);
    }
    void TearDown() override {
        runner.reset();
        ReleaseReference(holder);
    }
    CTransformUnit* Transform() {
        return static_cast<CTransformUnit*>(holder->PropertyValue(holder->FindProperty("transform")));
    }
    CObject* holder = nullptr;
    std::unique_ptr<ScriptRunner> runner;
};

TEST_F(TransformOfAnObject, ScriptsReachTheHeldValuesThemselves) {
    RunSteps(*runner, {
        {"var t = this.transform", "", ""},
        {"t.matrix.tx = 10", "10", ""},
        {"this.transform.matrix.tx", "10", ""},
        {"var m = new Matrix()", "(a=1, b=0, c=0, d=1, tx=0, ty=0)", ""},
        {"t.matrix = m", "(a=1, b=0, c=0, d=1, tx=0, ty=0)", ""},
        {"m.ty = 7", "7", ""},
        {"t.matrix.ty", "7", ""},
        {"t.colorTransform.redOffset = 12", "12", ""},
        {"t.colorTransform.redOffset", "12", ""},
        {"\"[\" + t + \"]\"", "[]", ""},
        {"t.matrix = 5", "5", "Cannot assign Number to property 'matrix' of Unit"},
        {"t.colorTransform = new Matrix()", "(a=1, b=0, c=0, d=1, tx=0, ty=0)",
         "Cannot assign Matrix to property 'colorTransform' of Unit"},
        {"t.other = 1", "1", "'other' is not a property of Unit:'Unit'"},
        {"t.matrix.ty", "7", ""},
    });
    EXPECT_EQ(Transform()->GetMatrix()->ty, 7);
}

TEST_F(TransformOfAnObject, ACloneHoldsItsOwnValues) {
    CTransformUnit* original = Transform();
    original->GetMatrix()->tx = 3;
    auto* copy = static_cast<CTransformUnit*>(original->Clone(58));
    AddReference(copy);
    EXPECT_NE(copy->GetMatrix(), original->GetMatrix());
    EXPECT_NE(copy->GetColorTransform(), original->GetColorTransform());
    EXPECT_EQ(copy->GetMatrix()->tx, 3);
    copy->GetMatrix()->tx = 9;
    EXPECT_EQ(original->GetMatrix()->tx, 3);
    ReleaseReference(copy);
}

TEST(Transform, ReleasedTransformsGoWithTheirValues) {
    InitEngine();
    auto cycle = [] {
        CTransformUnit* t = NewTransformUnit();
        AddReference(t);
        t->SetMatrix(NewMatrixUnit());
        ReleaseReference(t);
    };
    for (int i = 0; i < 100; ++i) cycle();
    int before[kPoolClassCount];
    for (int c = 0; c < kPoolClassCount; ++c) before[c] = PoolFreeCount(c);
    ErrorSink sink;
    for (int i = 0; i < 100000; ++i) cycle();
    EXPECT_TRUE(sink.Empty()) << sink.Last();
    for (int c = 0; c < kPoolClassCount; ++c) EXPECT_EQ(PoolFreeCount(c), before[c]) << c;
}

}  // namespace
