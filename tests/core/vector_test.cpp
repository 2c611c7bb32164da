/*
 * Checks the growable containers that sit on the pool allocator: a vector of pointers, ints,
 * doubles or bytes, an array of fixed-size records, and a list of memory blocks that are either
 * owned or borrowed. The tests read the bookkeeping fields directly; in the vector, count is in
 * elements while used and allocated are in bytes. Pointer and text searches keep a hint between
 * calls, so the order of calls matters in those tests. The block list exchanges buffers with byte
 * streams, and a capacity of 0 marks the side that must not free them.
 */
#include "core/vector.h"

#include <cstring>
#include <vector>

#include "core/byte_stream.h"
#include "core/pool_alloc.h"
#include "support/test_env.h"

namespace {

// The vector does not record the type of its elements, so the caller must choose the helper that
// matches what was pushed.
std::vector<int32_t> Ints(const CVector& v) { return std::vector<int32_t>(v.Ints(), v.Ints() + v.count); }
std::vector<double> Doubles(const CVector& v) {
    return std::vector<double>(v.Doubles(), v.Doubles() + v.count);
}

}  // namespace

TEST(CVector, ZeroFilledIsEmptyAndFreeZeroesEverything) {
    alignas(CVector) unsigned char raw[sizeof(CVector)];
    memset(raw, 0, sizeof raw);
    // No constructor runs here: memory filled with zeros must already be a valid empty vector. No
    // destructor runs either, so the Free below is what returns the block.
    auto* v = reinterpret_cast<CVector*>(raw);
    EXPECT_EQ(v->Count(), 0);
    EXPECT_EQ(v->FindPointer(nullptr), -1);
    v->PushInt(7);
    v->hint = 3;
    v->Free();
    // Free also clears the search hint, which leaves the same state as the zero fill.
    EXPECT_EQ(v->hint, 0);
    EXPECT_EQ(v->count, 0);
    EXPECT_EQ(v->used, 0);
    EXPECT_EQ(v->allocated, 0);
    EXPECT_EQ(v->data, nullptr);
}

TEST(CVector, GrowsToExactlyTheBytesNeededRoundedByTheAllocator) {
    // Bytes used, bytes allocated after each push, per element kind.
    CVector ints, pointers, doubles, bytes;
    // Growth asks for just the bytes needed and does not double: three pointers get 24 bytes, not
    // 32. Seven need 56, which the allocator rounds up to 64, while seven ints need 28 and get 32.
    // The pointer columns assume 8-byte pointers.
    struct Step { int pushed; int intsUsed, intsAlloc, ptrUsed, ptrAlloc, dblUsed, dblAlloc; } steps[] = {
        {1, 4, 8, 8, 8, 8, 8},
        {2, 8, 8, 16, 16, 16, 16},
        {3, 12, 16, 24, 24, 24, 24},
        {7, 28, 32, 56, 64, 56, 64},
    };
    int pushed = 0;
    for (auto s : steps) {
        // The counter carries over from step to step, so each one pushes only the elements still
        // lacking.
        for (; pushed < s.pushed; pushed++) {
            ints.PushInt(pushed);
            pointers.PushPointer(&ints);
            doubles.PushDouble(pushed);
        }
        EXPECT_EQ(ints.used, s.intsUsed) << s.pushed;
        EXPECT_EQ(ints.allocated, s.intsAlloc) << s.pushed;
        EXPECT_EQ(pointers.used, s.ptrUsed) << s.pushed;
        EXPECT_EQ(pointers.allocated, s.ptrAlloc) << s.pushed;
        EXPECT_EQ(doubles.used, s.dblUsed) << s.pushed;
        EXPECT_EQ(doubles.allocated, s.dblAlloc) << s.pushed;
    }
    for (int i = 0; i < 9; i++) bytes.PushByte(static_cast<uint8_t>(i));
    EXPECT_EQ(bytes.used, 9);
    EXPECT_EQ(bytes.allocated, 16);
    // The values must have survived each move to a larger block.
    EXPECT_EQ(Ints(ints), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(CVector, PointerInsertRemovePopSet) {
    int a, b, c, d;
    CVector v;
    EXPECT_EQ(v.PushPointer(&a), 0);
    EXPECT_EQ(v.PushPointer(&c), 1);
    v.InsertPointer(1, &b);
    v.InsertPointer(3, &d);  // i == count appends
    ASSERT_EQ(v.Count(), 4);
    EXPECT_EQ(v.GetPointer(0), &a);
    EXPECT_EQ(v.GetPointer(1), &b);
    EXPECT_EQ(v.GetPointer(2), &c);
    EXPECT_EQ(v.GetPointer(3), &d);
    // Removing returns the element and closes the gap, so &c moves from 2 to 1. SetPointer
    // likewise returns what it replaces.
    EXPECT_EQ(v.RemovePointer(1), &b);
    EXPECT_EQ(v.GetPointer(1), &c);
    EXPECT_EQ(v.SetPointer(0, &b), &a);
    EXPECT_EQ(v.PopPointer(), &d);
    EXPECT_EQ(v.Count(), 2);
    EXPECT_EQ(v.used, 16);

    CVector other;
    other.PushPointer(&d);
    // The elements go from v to the end of the argument: &d stays first, then &b and &c follow.
    v.AppendTo(other);
    ASSERT_EQ(other.Count(), 3);
    EXPECT_EQ(other.GetPointer(1), &b);
    EXPECT_EQ(other.GetPointer(2), &c);
    CVector empty;
    empty.AppendTo(other);
    EXPECT_EQ(other.Count(), 3);

    // Growing keeps the three existing pointers. The seven new slots are not read here, as nothing
    // has been stored in them.
    other.Resize(10);
    EXPECT_EQ(other.Count(), 10);
    EXPECT_EQ(other.used, 80);
    EXPECT_GE(other.allocated, 80);
    EXPECT_EQ(other.GetPointer(2), &c);
    other.Resize(1);
    EXPECT_EQ(other.Count(), 1);
}

TEST(CVector, FindPointerStartsAtTheHintAndLeavesItBeforeTheHit) {
    int a, b, z;
    CVector v;
    v.PushPointer(&a);
    v.PushPointer(&b);
    v.PushPointer(&a);
    v.hint = 0;
    EXPECT_EQ(v.FindPointer(&a), 0);
    // A hit leaves the hint one before its index, so 0 gives -1. Looking for the same pointer
    // again then finds it within two steps.
    EXPECT_EQ(v.hint, -1);
    EXPECT_EQ(v.FindPointer(&b), 1);  // hint reset to 0 first
    EXPECT_EQ(v.hint, 0);
    v.hint = 2;
    EXPECT_EQ(v.FindPointer(&a), 2);  // duplicates: the first one from the hint
    EXPECT_EQ(v.hint, 1);
    v.hint = 2;
    // Starting at 2, the search passes the last &a, goes on from the start and meets &b at 1.
    EXPECT_EQ(v.FindPointer(&b), 1);  // wraps round to the start
    EXPECT_EQ(v.FindPointer(&z), -1);
    // A hint beyond the end must not be used as an index; the search still finds the element.
    v.hint = 99;
    EXPECT_EQ(v.FindPointer(&b), 1);
}

TEST(CVector, FindTextComparesTextsSkipsNullsAndStepsTheHintBackFour) {
    char x1[] = "x", x2[] = "x", y[] = "y";
    // The two "x" arrays have equal texts at different addresses, so only a comparison of the
    // characters can match them.
    CVector v;
    for (char* p : {static_cast<char*>(nullptr), y, y, y, y, y, x1}) v.PushPointer(p);
    EXPECT_EQ(v.FindText(x2), 6);
    // The hit at 6 less 4 gives 2. The null found next at 0 leaves -4, and the last search has to
    // cope with that negative start.
    EXPECT_EQ(v.hint, 2);
    EXPECT_EQ(v.FindText(nullptr), 0);  // a null text looks for a null pointer
    EXPECT_EQ(v.hint, -4);
    EXPECT_EQ(v.FindText("missing"), -1);
}

TEST(CVector, IntsSortedInsertFindAndJoin) {
    // An equal value goes in front of those already there: 5 into 1, 5, 9 lands at index 1.
    struct Case { std::vector<int32_t> start; int32_t value; int32_t index; std::vector<int32_t> after; } cases[] = {
        {{1, 5, 9}, 5, 1, {1, 5, 5, 9}},
        {{}, 3, 0, {3}},
        {{1, 2}, 7, 2, {1, 2, 7}},
        {{4}, -1, 0, {-1, 4}},
    };
    for (const auto& c : cases) {
        CVector v;
        for (int32_t x : c.start) v.PushInt(x);
        EXPECT_EQ(v.InsertSortedInt(c.value), c.index);
        EXPECT_EQ(Ints(v), c.after);
    }
    CVector v;
    EXPECT_STREQ(v.JoinInts(), "");
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an int
    // as a literal.
    for (int32_t x : {3, -2147483647 - 1, 0, 2147483647}) v.PushInt(x);
    EXPECT_STREQ(v.JoinInts(), "3,-2147483648,0,2147483647");
    EXPECT_EQ(v.FindInt(0), 2);
    EXPECT_EQ(v.RemoveInt(1), -2147483647 - 1);
    EXPECT_EQ(v.SetInt(0, 9), 3);
    EXPECT_EQ(v.PopInt(), 2147483647);
    EXPECT_STREQ(v.JoinInts(), "9,0");
}

TEST(CVector, DoubleSearches) {
    CVector v;
    EXPECT_EQ(v.SearchDouble(4, false), 0);
    EXPECT_EQ(v.SearchDouble(4, true), 0);
    for (double x : {7.0, 4.0, 1.0, 4.0}) v.InsertSortedDouble(x);
    ASSERT_EQ(Doubles(v), (std::vector<double>{1, 4, 4, 7}));
    // Passing false gives the first position not below x, the same as LowerBoundDouble; true gives
    // the position behind the equal values. For 4 in 1, 4, 4, 7 these are 1 and 3, and for an
    // absent value such as 5 they coincide at 3.
    struct Case { double x; int32_t lower, before, after; } cases[] = {
        {4, 1, 1, 3}, {0, 0, 0, 0}, {1, 0, 0, 1}, {5, 3, 3, 3}, {7, 3, 3, 4}, {8, 4, 4, 4},
    };
    for (auto c : cases) {
        EXPECT_EQ(v.LowerBoundDouble(c.x), c.lower) << c.x;
        EXPECT_EQ(v.SearchDouble(c.x, false), c.before) << c.x;
        EXPECT_EQ(v.SearchDouble(c.x, true), c.after) << c.x;
    }
    EXPECT_STREQ(v.JoinReals(8), "1,4,4,7");
    EXPECT_EQ(v.SetDouble(3, 8.5), 7.0);
    EXPECT_EQ(v.RemoveDouble(0), 1.0);
    v.InsertDouble(0, 0.5);
    EXPECT_EQ(Doubles(v), (std::vector<double>{0.5, 4, 4, 8.5}));
    v.SetDouble(1, 1.0 / 3);
    v.SetDouble(2, -0.0);
    // The argument limits the digits, and negative zero is written without its sign.
    EXPECT_STREQ(v.JoinReals(3), "0.5,0.333,0,8.5");
    CVector empty;
    EXPECT_STREQ(empty.JoinReals(8), "");
}

TEST(CVector, PairMidpointIndex) {
    // Pairs (key, value): midpoints between the value of one pair and the key of the next.
    CVector v;
    // Three pairs: (0, 10), (20, 30) and (40, 50). The limits are (10 + 20) / 2 = 15 and (30 + 40)
    // / 2 = 35. A value on a limit still belongs to the earlier pair, and the result is the index
    // of the pair's key, hence 0, 2 or 4.
    for (double x : {0.0, 10.0, 20.0, 30.0, 40.0, 50.0}) v.PushDouble(x);
    struct Case { double x; int32_t index; } cases[] = {
        {-5, 0}, {15, 0}, {15.5, 2}, {35, 2}, {36, 4}, {1000, 4},
    };
    for (auto c : cases) EXPECT_EQ(v.PairMidpointIndex(c.x), c.index) << c.x;
    CVector empty;
    EXPECT_EQ(empty.PairMidpointIndex(3), 0);
}

TEST(CVector, Bytes) {
    CVector v;
    for (uint8_t b : {1, 2, 4}) v.PushByte(b);
    // The index comes first, then the value: this puts the missing 3 before the 4, and the next
    // call puts a 0 at the front.
    v.InsertByte(2, 3);
    v.InsertByte(0, 0);
    EXPECT_EQ(v.RemoveByte(4), 4);
    ASSERT_EQ(v.Count(), 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(v.GetByte(i), i);
}

TEST(CStructArray, AddInsertSetRemove) {
    struct Rec { int32_t a; double b; };
    CStructArray array(sizeof(Rec));
    Rec r1{1, 1.5}, r2{2, 2.5}, r3{3, 3.5};
    EXPECT_EQ(array.Add(&r1), 0);
    EXPECT_EQ(array.Add(nullptr), 1);  // an all-zero element
    EXPECT_EQ(static_cast<Rec*>(array.At(1))->a, 0);
    EXPECT_EQ(static_cast<Rec*>(array.At(1))->b, 0.0);
    array.SetAt(1, &r3);
    // Slot 1 was just overwritten with r3; inserting r2 there pushes r3 to 2, which gives the
    // order 1, 2, 3.
    array.InsertAt(1, &r2);
    ASSERT_EQ(array.Count(), 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(static_cast<Rec*>(array.At(i))->a, i + 1);
    EXPECT_EQ(static_cast<Rec*>(array.Last())->b, 3.5);
    array.RemoveAt(0);
    EXPECT_EQ(static_cast<Rec*>(array.At(0))->a, 2);
    array.SetAt(0, nullptr);
    EXPECT_EQ(static_cast<Rec*>(array.At(0))->a, 0);
    EXPECT_EQ(array.allocated, 48);  // three 16-byte records asked for, exactly a class size
    array.SetCount(10);
    EXPECT_EQ(array.Count(), 10);
    EXPECT_GE(array.allocated, 160);
    EXPECT_EQ(static_cast<Rec*>(array.At(1))->a, 3);
    array.Free();
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.allocated, 0);
    EXPECT_EQ(array.data, nullptr);
    // Freeing drops the elements but keeps the record size, which the array needs to be filled
    // again.
    EXPECT_EQ(array.size, static_cast<int32_t>(sizeof(Rec)));
}

TEST(CBlockList, ClearFreesOwnedBlocksOnly) {
    char borrowed[] = "borrowed";
    CBlockList list;
    EXPECT_EQ(list.AddCopy("abc", 3), 0);
    EXPECT_EQ(list.AddBorrowed(borrowed, 8), 1);
    // A null source adds an entry with no block and a length of 0, whatever length was passed.
    EXPECT_EQ(list.AddCopy(nullptr, 5), 2);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(memcmp(list.Block(0), "abc", 3), 0);
    EXPECT_EQ(list.Length(0), 3);
    EXPECT_EQ(list.Capacity(0), 8);
    // A capacity of 0 marks the block as borrowed, so Clear must leave it alone.
    EXPECT_EQ(list.Capacity(1), 0);
    EXPECT_EQ(list.Block(2), nullptr);
    EXPECT_EQ(list.Length(2), 0);

    // The owned block goes back to its free list; the borrowed one is untouched.
    int before = PoolFreeCount(PoolClassFor(8));
    void* owned = list.Block(0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(PoolFreeCount(PoolClassFor(8)), before + 1);
    int size = 8;
    // The pool hands out the block freed last, so getting the same address back shows that Clear
    // really returned it.
    void* again = PoolAlloc(size, false);
    EXPECT_EQ(again, owned);
    PoolFree(again, size);
    EXPECT_STREQ(borrowed, "borrowed");
    EXPECT_NE(list.blocks.data, nullptr);  // the vectors keep their blocks
}

TEST(CBlockList, StreamsHandOverAndBorrowBlocks) {
    CBlockList list;
    CByteStream in;
    in.WriteBytes("stream", 6);
    uint8_t* buffer = in.data;
    int32_t capacity = in.capacity;
    EXPECT_EQ(list.AddStream(in), 0);
    EXPECT_EQ(list.Block(0), buffer);
    EXPECT_EQ(list.Length(0), 6);
    EXPECT_EQ(list.Capacity(0), capacity);
    EXPECT_EQ(in.capacity, 0);  // the list owns the buffer now
    // With its capacity at 0 the stream no longer owns the buffer, so releasing it must leave the
    // list's block intact for WriteTo below.
    in.Release();
    list.AddCopy(nullptr, 0);
    list.AddBorrowed(const_cast<char*>("-tail"), 5);

    CByteStream out;
    list.WriteTo(out);
    // 6 + 0 + 5 bytes: the empty entry in the middle adds nothing.
    ASSERT_EQ(out.length, 11);
    EXPECT_EQ(memcmp(out.data, "stream-tail", 11), 0);

    CByteStream view;
    view.WriteBytes("old content", 11);
    // The stream's own content is replaced by a view of block 2. Its capacity of 0 keeps it from
    // freeing that memory, and reading starts at the first byte.
    list.MoveToStream(2, view);
    EXPECT_EQ(view.data, list.Block(2));
    EXPECT_EQ(view.length, 5);
    EXPECT_EQ(view.capacity, 0);
    EXPECT_EQ(view.ReadByte(), '-');
}
