#include <filesystem>
#include <functional>

#include "core/object_file.h"
#include "script/value_storage.h"
#include "script_test_support.h"
#include "support/test_env.h"

using namespace script_test;

namespace {

// Writes a body with the writer, saves the file, opens it again (as a file of the given version when
// one is given) and hands it to the reader.
void RoundTrip(const std::function<void(CObjectFile&)>& write, const std::function<void(CObjectFile&)>& read,
               uint32_t readAsVersion = 0) {
    static int counter = 0;
    std::filesystem::create_directories(TestTempDir() + "/values");
    std::string path = TestTempDir() + "/values/v" + std::to_string(++counter) + ".object";
    CObjectFile out;
    out.SetFileName(path.c_str());
    out.InitTrailer();
    write(out);
    ASSERT_FALSE(out.failed);
    ASSERT_TRUE(out.Finish());
    ASSERT_TRUE(out.SaveToDisk(true));
    CObjectFile in;
    ASSERT_TRUE(in.Open(path.c_str()));
    in.ReadBody();
    ASSERT_FALSE(in.failed);
    if (readAsVersion) in.trailer[10] = readAsVersion;
    read(in);
    EXPECT_FALSE(in.Overrun());
}

class ValueStorageTest : public testing::Test {
protected:
    void SetUp() override { InitEngine(); }
};

TEST_F(ValueStorageTest, ScalarValuesRoundTrip) {
    CUnit* saved[] = {NewBooleanUnit(true), NewIntegerUnit(-7),        NewUnsignedUnit(268435455),
                      NewNumberUnit(0.1),   NewStringUnit("text \"q\""), NewCommentUnit("note"),
                      GetNullUnit(),        GetUndefinedUnit()};
    for (CUnit* unit : saved) AddReference(unit);
    RoundTrip(
        [&](CObjectFile& f) {
            for (CUnit* unit : saved) EXPECT_TRUE(unit->Save(f)) << unit->GetClassName();
        },
        [&](CObjectFile& f) {
            for (CUnit* unit : saved) {
                CUnit* loaded = unit->IsShared() ? unit : unit->Clone(58);
                AddReference(loaded);
                EXPECT_TRUE(loaded->Load(f)) << unit->GetClassName();
                if (unit->IsNumber())
                    EXPECT_EQ(loaded->AsNumber(nullptr), static_cast<double>(0.1f));
                else
                    EXPECT_STREQ(loaded->AsText(nullptr), unit->AsText(nullptr)) << unit->GetClassName();
                ReleaseReference(loaded);
            }
        });
    for (CUnit* unit : saved) ReleaseReference(unit);
}

TEST_F(ValueStorageTest, UnstorableValuesAreRefused) {
    CUnit* point = FindPrototypeByName("Point")->Clone(58);
    AddReference(point);
    CObjectFile file;
    file.InitTrailer();
    std::string errors = CaptureErrors([&] { EXPECT_FALSE(point->Save(file)); });
    EXPECT_EQ(errors, "'Point' cannot be saved to disk\n");
    errors = CaptureErrors([&] { EXPECT_FALSE(point->Load(file)); });
    EXPECT_EQ(errors, "'Point' cannot be loaded from disk\n");
    ReleaseReference(point);
    CResultUnit* reference = NewNamedReference(kResultProperty, nullptr, "x");
    AddReference(reference);
    errors = CaptureErrors([&] { EXPECT_FALSE(reference->Save(file)); });
    EXPECT_EQ(errors, "'ResultUnit' cannot be saved to disk\n");
    ReleaseReference(reference);
}

TEST_F(ValueStorageTest, ColoursAndOlderFiles) {
    const uint8_t colour[4] = {10, 20, 30, 40};
    RoundTrip([&](CObjectFile& f) { SaveColorValue(f, colour); },
              [&](CObjectFile& f) {
                  uint8_t back[4] = {0, 0, 0, 255};
                  LoadColorValue(f, back);
                  EXPECT_EQ(back[3], 40);
                  EXPECT_EQ(back[2], 30);
              });
    // A file of 20000819 holds no alpha: the new value keeps 255.
    RoundTrip([&](CObjectFile& f) { for (int i = 0; i < 3; ++i) f.WriteByte(colour[i]); },
              [&](CObjectFile& f) {
                  uint8_t back[4] = {0, 0, 0, 255};
                  LoadColorValue(f, back);
                  EXPECT_EQ(back[0], 10);
                  EXPECT_EQ(back[3], 255);
              },
              20000819);
}

TEST_F(ValueStorageTest, VectorsRectanglesAndBoxes) {
    const double vector[3] = {1.5, -2.25, 0.1};
    const float rect[4] = {1, 2, 3, 4};
    const double box[6] = {12.75, 3, 4, 5, 6, 7};
    RoundTrip(
        [&](CObjectFile& f) {
            SaveVectorValue(f, vector, 3);
            SaveRectangleValue(f, rect);
            SaveRectangleValue(f, rect);
            EXPECT_TRUE(SaveBox3DValue(f, box));
        },
        [&](CObjectFile& f) {
            double v[3];
            LoadVectorValue(f, v, 3);
            EXPECT_EQ(v[1], -2.25);
            EXPECT_EQ(v[2], static_cast<double>(0.1f));
            // The rectangle is stored top first.
            for (float expected : {2.0f, 1.0f, 3.0f, 4.0f}) EXPECT_EQ(f.ReadNumber(), expected);
            float r[4];
            LoadRectangleValue(f, r);
            EXPECT_EQ(r[0], 1);
            EXPECT_EQ(r[1], 2);
            EXPECT_EQ(r[3], 4);
            double b[6];
            LoadBox3DValue(f, b);
            EXPECT_EQ(b[0], 12);
            EXPECT_EQ(b[5], 7);
        });
    // A negative box value cannot be carried by the variable-length integer: the save fails.
    CObjectFile file;
    file.InitTrailer();
    const double negative[6] = {-5, 0, 0, 0, 0, 0};
    std::string errors = CaptureErrors([&] { EXPECT_FALSE(SaveBox3DValue(file, negative)); });
    EXPECT_NE(errors, "");
    EXPECT_TRUE(file.failed);
}

TEST_F(ValueStorageTest, RotationsAndVerticesOfOlderFiles) {
    const double angles[3] = {10, 20, 30};
    RoundTrip([&](CObjectFile& f) { SaveRotate3DValue(f, 2, angles); },
              [&](CObjectFile& f) {
                  int32_t axis = 0;
                  double back[3] = {0, 0, 0};
                  LoadRotate3DValue(f, axis, back);
                  EXPECT_EQ(axis, 2);
                  EXPECT_EQ(back[2], 30);
              });
    RoundTrip(
        [&](CObjectFile& f) {
            f.WriteVarUInt(2);
            f.WriteNumber(45);
        },
        [&](CObjectFile& f) {
            int32_t axis = 7;
            double back[3] = {1, 2, 3};
            LoadRotate3DValue(f, axis, back);
            EXPECT_EQ(back[0], 1);
            EXPECT_EQ(back[1], 45);
            EXPECT_EQ(back[2], 3);
        },
        20060617);
    Vertex3DFields plain = {1, 2, 3, {0, 0, 0}, 0, 0, 0};
    Vertex3DFields full = {1, 2, 3, {0, 0, 1}, 0.5f, 0.25f, 3};
    RoundTrip(
        [&](CObjectFile& f) {
            SaveVertex3DValue(f, plain);
            SaveVertex3DValue(f, full);
        },
        [&](CObjectFile& f) {
            // Flag word 0: only x, y, z and the flag word were written.
            int32_t start = f.body.cursor;
            Vertex3DFields a = {};
            LoadVertex3DValue(f, a);
            EXPECT_EQ(f.body.cursor - start, 4);
            Vertex3DFields b = {};
            LoadVertex3DValue(f, b);
            EXPECT_EQ(b.flags, 3);
            EXPECT_EQ(b.normal[2], 1);
            EXPECT_EQ(b.v, 0.25f);
        });
    RoundTrip(
        [&](CObjectFile& f) {
            for (float x : {1.0f, 2.0f, 3.0f, 0.5f, 0.75f}) f.WriteNumber(x);
        },
        [&](CObjectFile& f) {
            Vertex3DFields old = {};
            old.flags = 9;
            LoadVertex3DValue(f, old);
            EXPECT_EQ(old.u, 0.5f);
            EXPECT_EQ(old.v, 0.75f);
            EXPECT_EQ(old.flags, 9);
        },
        20070720);
}

TEST_F(ValueStorageTest, TokenListsRoundTrip) {
    ScriptRunner runner;
    CCollectionUnit* tokens = NewCollectionUnit();
    AddReference(tokens);
    ASSERT_TRUE(runner.script()->Tokenize("x = trace(a.b, 0x1F) + -2", *tokens, 1, &runner.ctx()));
    CCollectionUnit* loaded = NewCollectionUnit();
    AddReference(loaded);
    RoundTrip([&](CObjectFile& f) { EXPECT_TRUE(tokens->Save(f)); },
              [&](CObjectFile& f) { EXPECT_TRUE(loaded->Load(f)); });
    ASSERT_EQ(loaded->Count(), tokens->Count());
    for (int32_t i = 0; i < tokens->Count(); ++i) {
        EXPECT_EQ(loaded->At(i)->GetTypeId(), tokens->At(i)->GetTypeId()) << i;
        EXPECT_STREQ(loaded->At(i)->GetClassName(), tokens->At(i)->GetClassName()) << i;
        EXPECT_STREQ(loaded->At(i)->AsText(nullptr), tokens->At(i)->AsText(nullptr)) << i;
    }
    // The built-in call keeps its number and its expected count.
    CExpressionUnit* call = static_cast<CExpressionUnit*>(loaded->At(2));
    EXPECT_EQ(call->kind, kTokenBuiltinCall);
    EXPECT_EQ(call->character, 0);
    EXPECT_EQ(call->value, 1);
    ReleaseReference(loaded);
    ReleaseReference(tokens);
}

}  // namespace
