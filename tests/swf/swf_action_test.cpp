// AVM1 action records and the DoAction and DoInitAction tags (swf/swf_action.*).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/error_sink.h"
#include "swf/swf_action.h"
#include "swf/swf_test_util.h"
#include "values/value_units.h"

using swf_test::Hex;

namespace {

class SwfActionTest : public swf_test::SwfTest {};

// A row holds a maker rather than an action, so each action is built when its row runs and the
// loop can delete it. The bytes are written as Hex prints them, in lower case with single spaces.
struct Row {
    const char* name;
    std::function<CSwfAction*()> make;
    const char* bytes;
};

// Codes from 0x80 up carry a two-byte length, low byte first, that leaves out the code and the
// length itself; lower codes are one byte alone. Pushing "ab" gives length 4: the type 00, two
// letters and the closing zero.
TEST_F(SwfActionTest, ActionBytesAndSizes) {
    const Row rows[] = {
        {"push text", [] { return MakeSwfActionPushString("ab"); }, "96 04 00 00 61 62 00"},
        {"push null", [] { return MakeSwfActionPushNull(); }, "96 01 00 02"},
        {"push undefined",
         [] {
             CSwfActionPush* p = MakeSwfActionPushNull();
             // Undefined, like null, is a type byte with no value after it, so changing the type
             // is enough.
             p->type = 3;
             return p;
         },
         "96 01 00 03"},
        {"push register 2", [] { return MakeSwfActionPushRegister(2); }, "96 02 00 04 02"},
        {"push true", [] { return MakeSwfActionPushBoolean(true); }, "96 02 00 05 01"},
        {"push integer 1", [] { return MakeSwfActionPushInteger(1); }, "96 05 00 07 01 00 00 00"},
        {"push 0.5", [] { return MakeSwfActionPushFloat(0.5); }, "96 05 00 01 00 00 00 3f"},
        {"push floats",
         [] {
             // Both values share one push, each with its own type byte: 2 x 5 = 10 bytes, 0a.
             auto* p = new CSwfActionPushFloats;
             p->Add(1);
             p->Add(-2);
             return p;
         },
         "96 0a 00 01 00 00 80 3f 01 00 00 00 c0"},
        {"push no floats", [] { return new CSwfActionPushFloats; }, "96 00 00"},
        {"one-byte action", [] { return MakeSwfAction(0x26); }, "26"},
        {"goto frame 3", [] { return MakeSwfActionGotoFrame(3); }, "81 02 00 03 00"},
        {"store register 1", [] { return new CSwfActionStoreRegister(1); }, "87 01 00 01"},
        {"with", [] { return new CSwfActionWith(12); }, "94 02 00 0c 00"},
        {"jump back", [] { return new CSwfActionJump(-10); }, "99 02 00 f6 ff"},
        {"if", [] { return new CSwfActionIf(7); }, "9d 02 00 07 00"},
        {"get URL 2", [] { return MakeSwfActionGetUrl2(0x40); }, "9a 01 00 40"},
        {"goto label", [] { return new CSwfActionGotoLabel("end"); }, "8c 04 00 65 6e 64 00"},
        {"define function",
         [] {
             auto* f = new CSwfActionDefineFunction("f");
             f->parameters.Add("x");
             // The body size is the last field, and the body it announces is not part of the
             // action's length: name 2, count 2, parameter 2 and size 2 make 8.
             f->bodySize = 5;
             return f;
         },
         "9b 08 00 66 00 01 00 78 00 05 00"},
        {"define function 2 with PreloadThis: parameters from register 2",
         [] {
             auto* f = new CSwfActionDefineFunction2("g");
             // Flag 1 preloads "this" into register 1, so the parameters move up to registers 2
             // and 3.
             f->flags = 1;
             f->registerCount = 4;
             f->parameters.Add("a");
             f->parameters.Add("b");
             return f;
         },
         "8e 0f 00 67 00 02 00 04 01 00 02 61 00 03 62 00 00 00"},
        {"define function 2 without flags: parameters from register 1",
         [] {
             auto* f = new CSwfActionDefineFunction2("");
             f->parameters.Add("a");
             f->bodySize = 3;
             return f;
         },
         "8e 0b 00 00 01 00 01 00 00 01 61 00 03 00"},
        {"template bytes",
         [] {
             // These bytes are already a whole action, code and length included, and go out as
             // they stand.
             const uint8_t b[3] = {0x96, 0x00, 0x00};
             return new CSwfActionBytes(b, 3);
         },
         "96 00 00"},
    };
    for (const Row& row : rows) {
        CSwfAction* action = row.make();
        int32_t size = action->GetSize();
        CByteStream s;
        action->Write(s);
        delete action;
        EXPECT_EQ(Hex(s), row.bytes) << row.name;
        // GetSize must count the code and length bytes too, not just the payload.
        EXPECT_EQ(size, s.length) << row.name;
    }
}

TEST_F(SwfActionTest, KindQuestions) {
    CSwfActionCode pop(0x17);
    CSwfActionIf branch;
    CSwfActionJump jump;
    EXPECT_TRUE(pop.IsCode(0x17));
    EXPECT_FALSE(pop.IsCode(0x1C));
    EXPECT_FALSE(pop.IsIf() || pop.IsJump());
    EXPECT_TRUE(branch.IsIf());
    // IsCode is false here even though 9d is the byte an if action writes, so a branch has to be
    // recognised with IsIf.
    EXPECT_FALSE(branch.IsJump() || branch.IsCode(0x9D));
    EXPECT_TRUE(jump.IsJump());
}

// The unit's type decides, not its value: a number becomes a float push, while signed and unsigned
// integers share type 7, with -1 as ff ff ff ff.
TEST_F(SwfActionTest, PushValueChoosesTheTypeByTheConstant) {
    struct Case {
        CUnit* unit;
        const char* bytes;
    };
    Case cases[] = {
        {NewBooleanUnit(true), "96 02 00 05 01"},
        {NewNumberUnit(0.5), "96 05 00 01 00 00 00 3f"},
        {NewIntegerUnit(-1), "96 05 00 07 ff ff ff ff"},
        {NewUnsignedUnit(2), "96 05 00 07 02 00 00 00"},
        {NewStringUnit("hi"), "96 04 00 00 68 69 00"},
    };
    for (Case& c : cases) {
        CSwfActionPush* push = MakeSwfActionPushValue(c.unit);
        CByteStream s;
        push->Write(s);
        delete push;
        EXPECT_EQ(Hex(s), c.bytes);
        // The unit is let go only after the push made from it has been written and deleted.
        RecycleIfFree(c.unit);
    }
}

TEST_F(SwfActionTest, DoActionAndDoInitAction) {
    auto* empty = new CSwfDoAction;
    // The size leaves out the closing zero byte that the tag still writes, hence 0 here against a
    // body of one byte.
    EXPECT_EQ(empty->GetSize(), 0);
    EXPECT_EQ(swf_test::Written(empty), "01 03 00");

    auto* init = new CSwfDoInitAction(5);
    init->AddRecord(MakeSwfActionPushString("a"));
    init->AddRecord(MakeSwfAction(0x26));
    // The push takes 6 bytes, the one-byte action 1 and the leading id 2. With the closing zero
    // the body is 10, the length held in the low six bits of the tag header 0x0eca.
    EXPECT_EQ(init->GetSize(), 6 + 1 + 2);
    EXPECT_EQ(swf_test::Written(init), "ca 0e 05 00 96 03 00 00 61 00 26 00");
}

TEST_F(SwfActionTest, PayloadsOver64KiBAreReported) {
    ErrorSink sink;
    CSwfMovie movie(true);
    std::string longText(65534, 'x');  // payload: type, text, zero = 65536 bytes
    auto* action = new CSwfDoAction;
    action->AddRecord(MakeSwfActionPushString(longText.c_str()));
    movie.AddRecord(action);
    CByteStream out;
    EXPECT_FALSE(movie.WriteToStream(out, 8, 100, 100, 12));
    // A failed write leaves the stream empty, so the second movie can use it too.
    EXPECT_EQ(out.length, 0);
    EXPECT_EQ(sink.Last(), "SWF action too long (65536 bytes, at most 65535)");

    // A second sink, because the first already holds the message from the movie that failed.
    ErrorSink fits;
    CSwfMovie ok(true);
    auto* shorter = new CSwfDoAction;
    // Skipping one character leaves 65533, and with the type and the zero that is 65535, the
    // longest payload a two-byte length can state.
    shorter->AddRecord(MakeSwfActionPushString(longText.c_str() + 1));
    ok.AddRecord(shorter);
    EXPECT_TRUE(ok.WriteToStream(out, 8, 100, 100, 12));
    EXPECT_TRUE(fits.Texts().empty());
}

}  // namespace
