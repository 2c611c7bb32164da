// Sizes of texts, vectors and streams: every length sum is checked against the limit, a text that
// would pass it is refused with "String too long" and left unchanged, and large blocks grow
// geometrically, so that appending piece by piece stays linear.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/text_string.h"
#include "core/vector.h"
#include "core/wide_string.h"
#include "support/error_sink.h"
#include "support/test_env.h"

namespace {

// Lowers the text length limit for one test.
struct TextLimit {
    explicit TextLimit(int32_t limit) { SetMaxTextLength(limit); }
    ~TextLimit() { SetMaxTextLength(kMaxTextLength); }
};

}  // namespace

TEST(SizeLimits, TextSumsPastTheLimitAreRefusedAndLeaveTheTextUnchanged) {
    ErrorSink sink;
    CString s("abc");
    char byte = 'x';
    // Each of these would need more than 2^31 bytes; computed in an int, the sums wrapped around.
    s.AppendBytes(INT_MAX - 1, &byte);
    s.Insert(1, INT_MAX, &byte);
    EXPECT_EQ(s.SetLength(INT_MAX), -1);
    EXPECT_EQ(s.GetBuffer(INT_MAX), nullptr);
    EXPECT_EQ(std::string(s.data, static_cast<size_t>(s.length)), "abc");
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>(4, "String too long")));

    CWideString w;
    w += "ab";
    w.AppendBytes(INT_MAX - 1, &byte);
    EXPECT_EQ(w.SetLength(INT_MAX / 2 + 10), -1);
    EXPECT_EQ(w.length, 2);
    EXPECT_EQ(sink.Texts().size(), 6u);
}

TEST(SizeLimits, AssigningPastTheLimitIsRefusedEvenWhereTheBlockHasRoom) {
    ErrorSink sink;
    CString s("0123456789abcdef0123");
    const char* block = s.data;
    TextLimit limit(8);
    s.AssignBytes(10, "ABCDEFGHIJ");
    EXPECT_EQ(std::string(s.data, static_cast<size_t>(s.length)), "0123456789abcdef0123");
    s.AssignBytes(8, "ABCDEFGH");
    EXPECT_EQ(std::string(s.data, static_cast<size_t>(s.length)), "ABCDEFGH");
    EXPECT_EQ(s.data, block);
    CString fresh;
    fresh.AssignBytes(9, "123456789");
    EXPECT_EQ(fresh.length, 0);
    EXPECT_EQ(fresh.capacity, 0);
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>(2, "String too long")));
}

TEST(SizeLimits, DoublingATextStopsAtTheLimit) {
    ErrorSink sink;
    TextLimit limit(1 << 20);
    CString s("x");
    int doublings = 0;
    for (int i = 0; i < 40; ++i) {
        int before = s.length;
        s.Append(s);
        if (s.length == before) break;
        ++doublings;
    }
    EXPECT_EQ(doublings, 20);
    EXPECT_EQ(s.length, 1 << 20);
    EXPECT_EQ(s.data[s.length], 0);
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"String too long"}));
    // Appending one byte more is refused the same way; what was there stays.
    EXPECT_EQ(s.AppendChar('y'), -1);
    EXPECT_EQ(s.LastChar(), 'x');
}

// Appending 16 MB in 4 KB pieces: the blocks grow by half, so there are few moves (the allocator's
// classes up to its largest, then a few geometric steps), not one per 256 KB of headroom.
TEST(SizeLimits, LargeTextsVectorsAndStreamsGrowGeometrically) {
    constexpr int kPiece = 4096;
    constexpr int kTotal = 16 << 20;
    std::vector<char> piece(kPiece, 'a');

    std::set<int> textSizes;
    CString text;
    for (int done = 0; done < kTotal; done += kPiece) {
        text.AppendBytes(kPiece, piece.data());
        textSizes.insert(text.capacity);
    }
    EXPECT_EQ(text.length, kTotal);
    EXPECT_LT(textSizes.size(), 40u);

    std::set<int> wideSizes;
    CWideString wide;
    std::vector<char16_t> units(kPiece, u'a');
    for (int done = 0; done < kTotal / 2; done += kPiece) {
        wide.AppendUnits(kPiece, units.data());
        wideSizes.insert(wide.capacity);
    }
    EXPECT_EQ(wide.length, kTotal / 2);
    EXPECT_LT(wideSizes.size(), 40u);

    std::set<int> streamSizes;
    CByteStream stream;
    for (int done = 0; done < kTotal; done += kPiece) {
        stream.WriteBytes(piece.data(), kPiece);
        streamSizes.insert(stream.capacity);
    }
    EXPECT_EQ(stream.length, kTotal);
    EXPECT_LT(streamSizes.size(), 40u);

    std::set<int> vectorSizes;
    CVector vector;
    for (int i = 0; i < kTotal / 8; ++i) {
        vector.PushPointer(&vector);
        vectorSizes.insert(vector.allocated);
    }
    EXPECT_EQ(vector.Count(), kTotal / 8);
    EXPECT_LT(vectorSizes.size(), 40u);
}
