#include "core/text_string.h"

#include <cstring>
#include <string>

#include "core/pool_alloc.h"
#include "support/test_env.h"

namespace {
std::string Bytes(const CString& s) { return std::string(s.data, static_cast<size_t>(s.length)); }
}  // namespace

TEST(CString, EmptyStringsShareOneTextAndAllocateNothing) {
    CString a;
    CString b;
    EXPECT_EQ(a.length, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.data, b.data);
    EXPECT_STREQ(a.data, "");
    a.Empty();
    EXPECT_EQ(a.data, b.data);
    CString c(a);
    CString d("");
    EXPECT_EQ(c.capacity, 0);
    EXPECT_EQ(d.capacity, 0);
    CString e(nullptr);
    EXPECT_EQ(e.capacity, 0);
}

TEST(CString, GrowthFollowsTheAllocatorClasses) {
    CString s;
    s.AppendChar('a');
    EXPECT_EQ(s.capacity, 8);
    s.Append("bcdefghi");
    EXPECT_EQ(s.capacity, 16);
    EXPECT_EQ(Bytes(s), "abcdefghi");
    // Appending one byte at a time walks the class sizes; the capacity never shrinks.
    CString t;
    int seen[] = {8, 16, 24, 32, 40, 48, 64, 96, 128};
    int next = 0;
    for (int i = 0; i < 127; ++i) {
        t += 'x';
        if (next < 9 && t.capacity != (next == 0 ? 0 : seen[next - 1])) {
            EXPECT_EQ(t.capacity, seen[next]) << "at length " << t.length;
            ++next;
        }
        EXPECT_EQ(t.data[t.length], 0);
    }
    EXPECT_EQ(next, 9);
    t.Slice(0, 1);
    EXPECT_EQ(t.capacity, 128);
}

TEST(CString, AssignNullEmptiesAndFrees) {
    CString s("hello");
    ASSERT_GT(s.capacity, 0);
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s.capacity, 0);
    EXPECT_EQ(s.length, 0);
    CString e;
    EXPECT_EQ(s.data, e.data);
}

TEST(CString, AssignAndAppendForms) {
    CString s;
    s = 'q';
    EXPECT_EQ(s, "q");
    s = "abc";
    s += "def";
    s += CString("gh");
    s += 'i';
    s.AppendText(nullptr);
    s.AppendBytes(0, "zz");
    EXPECT_EQ(s, "abcdefghi");
    EXPECT_EQ(s.AppendChar(0), 9);
    EXPECT_EQ(s.length, 10);
    s.AssignBytes(0, "x");
    EXPECT_EQ(s.length, 0);
    EXPECT_GT(s.capacity, 0);
    // Appending a string to itself survives the block moving.
    CString self("0123456");
    self.AppendText(self.data);
    self.Append(self);
    EXPECT_EQ(self, "0123456012345601234560123456");
    CString line;
    line.AppendLine(nullptr);
    EXPECT_EQ(line.length, 0);
    line.AppendLine("a");
    line.AppendBool(true);
    line.AppendComma();
    line.AppendSpace();
    line.AppendSpace();
    EXPECT_EQ(Bytes(line), "a\r\ntrue, ");
    CString none;
    none.AppendComma();
    none.AppendSpace();
    EXPECT_EQ(none.length, 0);
}

TEST(CString, Comparisons) {
    CString s("Hello");
    EXPECT_TRUE(s == "Hello");
    EXPECT_FALSE(s == "Hell");
    EXPECT_TRUE(s != "hello");
    EXPECT_TRUE(s.EqualsNoCase("hELLO"));
    EXPECT_FALSE(s.EqualsNoCase("hELL"));
    EXPECT_TRUE(s == CString("Hello"));
    EXPECT_TRUE(CString() == static_cast<const char*>(nullptr));
    EXPECT_EQ(CString().LastChar(), 0xFF);
    EXPECT_EQ(s.LastChar(), 'o');
}

TEST(CString, Find) {
    struct Case { const char* text; const char* search; int start; bool noCase; bool word; int want; } cases[] = {
        {"abab ab", "ab", 0, false, true, 5},
        {"abab ab", "ab", 0, false, false, 0},
        {"abab ab", "ab", 1, false, false, 2},
        {"abcABC", "ABC", 0, false, false, 3},
        {"xxabcABC", "ABC", 0, true, false, 2},
        {"a_b ab", "AB", 0, true, true, 4},
        {"ab", "abc", 0, false, true, -1},
        {"abc", "d", 0, false, false, -1},
        {"abc", "c", 3, false, false, -1},
    };
    for (const auto& c : cases) {
        CString s(c.text);
        EXPECT_EQ(s.FindEx(c.search, c.noCase, c.word, c.start), c.want) << c.text << " / " << c.search;
    }
    CString s("a.b.c");
    EXPECT_EQ(s.FindChar('.', 2), 3);
    EXPECT_EQ(s.FindLastFrom(".", 4), 3);
    EXPECT_EQ(s.FindLastFrom(".", 2), 1);
    EXPECT_EQ(s.FindLastFrom(".", -1), -1);
    EXPECT_EQ(s.FindLastFrom(".", 6), -1);
}
