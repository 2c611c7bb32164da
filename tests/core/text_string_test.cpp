/*
 * Checks the string class CString against literal texts, lengths, capacities and block addresses.
 * The tests read the fields data, length and capacity directly: a capacity of 0 means the string
 * owns no block and merely points at a text it must not write. The large editing table runs twice,
 * first on strings filled by copying and then on strings that show a lasting text, so an edit has
 * to give the same result from either state. The remaining tests cover growth, searches, number
 * output and the virtual Append, which a derived class counts.
 */
#include "core/text_string.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/pool_alloc.h"
#include "core/string_list.h"
#include "support/test_env.h"

namespace {
// Copies by length rather than up to the first zero byte, so a zero inside the text or a wrong
// length shows up in the comparison. The == operator of CString stops at a zero byte and would
// miss both.
std::string Bytes(const CString& s) { return std::string(s.data, static_cast<size_t>(s.length)); }
}  // namespace

TEST(CString, EmptyStringsShareOneTextAndAllocateNothing) {
    CString a;
    CString b;
    EXPECT_EQ(a.length, 0);
    EXPECT_EQ(a.capacity, 0);
    // Compares the addresses, not the texts: two empty strings must point at the very same
    // terminator.
    EXPECT_EQ(a.data, b.data);
    EXPECT_STREQ(a.data, "");
    a.Empty();
    EXPECT_EQ(a.data, b.data);
    // Copying an empty string, or constructing from "" or from null, must not take a block either.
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
    // One character and its terminator need 2 bytes, which the allocator rounds up to its smallest
    // class, 8.
    EXPECT_EQ(s.capacity, 8);
    s.Append("bcdefghi");
    // Nine characters and the terminator need 10 bytes, so the block moves up to the class of 16.
    EXPECT_EQ(s.capacity, 16);
    EXPECT_EQ(Bytes(s), "abcdefghi");
    // Appending one byte at a time walks the class sizes; the capacity never shrinks.
    CString t;
    std::vector<int> seen;
    // 127 characters plus the terminator fill exactly 128 bytes, so the walk ends on that class
    // without touching the next one.
    for (int i = 0; i < 127; ++i) {
        t += 'x';
        if (seen.empty() || seen.back() != t.capacity) seen.push_back(t.capacity);
        ASSERT_EQ(t.data[t.length], 0);
    }
    // A class is left when length + 1 no longer fits: 8 bytes hold seven characters, and the
    // eighth moves the text to 16. The steps between classes widen from 8 to 16 and then 32 bytes.
    EXPECT_EQ(seen, (std::vector<int>{8, 16, 24, 32, 40, 48, 64, 96, 128}));
    t.Slice(0, 1);
    EXPECT_EQ(t.capacity, 128);
}

TEST(CString, TruncateKeepsTheBlock) {
    CString s("abcdefghijklmnopq");
    // Remembered so that the end of the test can show that cutting and refilling neither resized
    // nor moved the block.
    int capacity = s.capacity;
    char* block = s.data;
    s.Truncate(40);  // not below the length: nothing changes
    EXPECT_EQ(Bytes(s), "abcdefghijklmnopq");
    s.Truncate(3);
    EXPECT_EQ(Bytes(s), "abc");
    EXPECT_EQ(s.data[3], 0);
    s.Truncate(0);
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(s.data[0], 0);
    // What is written next goes into the same block.
    for (char c : std::string("0123456789")) s += c;
    EXPECT_EQ(Bytes(s), "0123456789");
    // The ten new characters and their terminator need 11 bytes, fewer than the 18 the original
    // text took, so there is no reason to grow.
    EXPECT_EQ(s.capacity, capacity);
    EXPECT_EQ(s.data, block);
    CString empty;
    // The length is already 0, so nothing is cut, and the string must not take a block just to
    // write a terminator.
    empty.Truncate(0);
    EXPECT_EQ(empty.capacity, 0);
    EXPECT_EQ(Bytes(empty), "");
}

TEST(CString, AssignNullEmptiesAndFrees) {
    CString s("hello");
    ASSERT_GT(s.capacity, 0);
    // The cast selects the const char* form of the assignment. Null gives the block back, whereas
    // AssignBytes with a length of 0 keeps it, as the next test shows.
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
    // Neither a null text nor a length of 0 changes anything; the "zz" passed with length 0 must
    // not reach the text.
    s.AppendText(nullptr);
    s.AppendBytes(0, "zz");
    EXPECT_EQ(s, "abcdefghi");
    // The return value is the index the character was written to: nine characters stood before it,
    // so 9. The zero byte counts as text and the length becomes 10.
    EXPECT_EQ(s.AppendChar(0), 9);
    EXPECT_EQ(s.length, 10);
    s.AssignBytes(0, "x");
    EXPECT_EQ(s.length, 0);
    EXPECT_GT(s.capacity, 0);
    // Appending a string to itself survives the block moving.
    CString self("0123456");
    // Seven characters and the terminator fill an 8-byte block, so appending must move the text
    // while the source pointer still points into the old block. The length goes from 7 to 14, and
    // the next append takes it to 28, which outgrows the block again.
    self.AppendText(self.data);
    self.Append(self);
    EXPECT_EQ(self, "0123456012345601234560123456");
    CString line;
    // Null adds nothing at all, not even the line break that follows a real text.
    line.AppendLine(nullptr);
    EXPECT_EQ(line.length, 0);
    line.AppendLine("a");
    line.AppendBool(true);
    line.AppendComma();
    line.AppendSpace();
    // The text already ends in a space, so this second call adds none. On an empty string neither
    // the comma nor the space is added, as the lines below check.
    line.AppendSpace();
    EXPECT_EQ(Bytes(line), "a\r\ntrue, ");
    CString none;
    none.AppendComma();
    none.AppendSpace();
    EXPECT_EQ(none.length, 0);
}

// Assigning reuses the block while the text fits it, makes a block of the allocator's class for a
// string without one, and takes a source that lies inside the string's own block.
TEST(CString, AssignKeepsTheBlockWhileTheTextFits) {
    CString s;
    s.AssignBytes(5, "hello");
    EXPECT_EQ(Bytes(s), "hello");
    EXPECT_EQ(s.capacity, 8);
    EXPECT_EQ(s.data[5], 0);
    struct Case {
        std::string text;
        int capacity;
        bool sameBlock;  // else the text may move
    };
    // The rows run in order on one string, each starting from the block the previous row left.
    // That is why "x" expects 16: the block grown for "12345678" is kept for the shorter text.
    const Case cases[] = {
        {"hi", 8, true},
        {"1234567", 8, true},     // the last byte of the block holds the terminator
        {"12345678", 16, false},  // one more does not fit
        {"x", 16, true},
    };
    for (const Case& c : cases) {
        const char* before = s.data;
        s.AssignBytes(static_cast<int>(c.text.size()), c.text.data());
        EXPECT_EQ(Bytes(s), c.text);
        EXPECT_EQ(s.data[s.length], 0) << c.text;
        EXPECT_EQ(s.capacity, c.capacity) << c.text;
        // The address is checked only where the block must stay. After growth it may lie anywhere,
        // so nothing is claimed about it.
        if (c.sameBlock) {
            EXPECT_EQ(s.data, before) << c.text;
        }
    }
    // A part of the string's own text, before and after the block moves.
    CString own("abcdefghij");
    // Source and target overlap: bytes 3 to 6 move to 0 to 3 and share byte 3. The copy has to
    // work within one block without first freeing or clearing it.
    own.AssignBytes(4, own.data + 3);
    EXPECT_EQ(Bytes(own), "defg");
    CString small("ab");
    small.Append("cdefghijklmnopqrstuvwxyz");
    // By now the text has outgrown its first block, and the 20 bytes from offset 6 again overlap
    // their target at the start.
    small.AssignBytes(20, small.data + 6);
    EXPECT_EQ(Bytes(small), "ghijklmnopqrstuvwxyz");
    CString copy(own);
    EXPECT_EQ(Bytes(copy), "defg");
    // A copy is sized for its text, not for the capacity of its source: "defg" and a terminator
    // need 5 bytes, hence 8, although the source still holds the larger block of its first ten
    // characters.
    EXPECT_EQ(copy.capacity, 8);
}

TEST(CString, Comparisons) {
    CString s("Hello");
    EXPECT_TRUE(s == "Hello");
    EXPECT_FALSE(s == "Hell");
    EXPECT_TRUE(s != "hello");
    EXPECT_TRUE(s.EqualsNoCase("hELLO"));
    EXPECT_FALSE(s.EqualsNoCase("hELL"));
    EXPECT_TRUE(s == CString("Hello"));
    // Null compares equal to the empty string instead of being read.
    EXPECT_TRUE(CString() == static_cast<const char*>(nullptr));
    // An empty string has no last character; 0xFF is returned in its place.
    EXPECT_EQ(CString().LastChar(), 0xFF);
    EXPECT_EQ(s.LastChar(), 'o');
}

TEST(CString, Find) {
    // With word set, a hit counts only if no word character touches it: in "abab ab" the hits at 0
    // and 2 have a letter beside them, so 5 is returned. A start equal to the length, as in the
    // last row, finds nothing and gives -1.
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
        // The arguments come in another order than the fields of the row: start is passed last.
        EXPECT_EQ(s.FindEx(c.search, c.noCase, c.word, c.start), c.want) << c.text << " / " << c.search;
    }
    CString s("a.b.c");
    EXPECT_EQ(s.FindChar('.', 2), 3);
    // The search runs backwards from the given index: from 4 it meets the dot at 3, from 2 the one
    // at 1. An index outside the text, -1 or 6 here, gives -1 and is not moved to the nearest end.
    EXPECT_EQ(s.FindLastFrom(".", 4), 3);
    EXPECT_EQ(s.FindLastFrom(".", 2), 1);
    EXPECT_EQ(s.FindLastFrom(".", -1), -1);
    EXPECT_EQ(s.FindLastFrom(".", 6), -1);
}

// The lambdas capture nothing, so they convert to plain function pointers and can sit in a table.
// A new edit needs only a row, which both loops below then pick up.
TEST(CString, EditingTable) {
    using Op = void (*)(CString&);
    // Negative Slice positions count from the end: -3,-1 on six characters means 3 to 5, "de",
    // while -10 is raised to 0. Delete(4, 3) would pass the end of six characters and changes
    // nothing, yet DeleteFirst(5) on two characters empties the text. RemoveTrailingText takes off
    // one occurrence only, and RemoveTrailingDigits leaves the first character even if it is a
    // digit. RemoveCarriageReturnsUtf8 stops at a malformed byte, so the return before \x80 goes
    // and the one after it stays.
    struct Case { const char* name; std::string in; Op op; std::string want; } cases[] = {
        {"Trim", " !x! ", [](CString& s) { s.Trim(); }, "x"},
        {"Trim keeps high bytes", "\xC3\xA9 ", [](CString& s) { s.Trim(); }, "\xC3\xA9"},
        {"Trim controls", "\t\x01\r\nab c\x1F", [](CString& s) { s.Trim(); }, "ab c"},
        {"Trim all", " !! ", [](CString& s) { s.Trim(); }, ""},
        {"Slice -3,-1", "abcdef", [](CString& s) { s.Slice(-3, -1); }, "de"},
        {"Slice 4,2", "abcdef", [](CString& s) { s.Slice(4, 2); }, ""},
        {"Slice -10,2", "abcdef", [](CString& s) { s.Slice(-10, 2); }, "ab"},
        {"Slice 2,99", "abcdef", [](CString& s) { s.Slice(2, 99); }, "cdef"},
        {"Slice 6,8", "abcdef", [](CString& s) { s.Slice(6, 8); }, ""},
        {"Insert", "abef", [](CString& s) { s.Insert(2, 2, "cdxx"); }, "abcdef"},
        {"Insert self", "abc", [](CString& s) { s.Insert(1, 3, s.data); }, "aabcbc"},
        {"Delete", "abcdef", [](CString& s) { s.Delete(1, 2); }, "adef"},
        {"Delete past end", "abcdef", [](CString& s) { s.Delete(4, 3); }, "abcdef"},
        {"DeleteFirst", "abcdef", [](CString& s) { s.DeleteFirst(4); }, "ef"},
        {"DeleteFirst all", "ab", [](CString& s) { s.DeleteFirst(5); }, ""},
        {"RemoveLast", "ab", [](CString& s) { s.RemoveLast(); }, "a"},
        {"RemoveLast empty", "", [](CString& s) { s.RemoveLast(); }, ""},
        {"RemoveTrailingText", "a\t\t", [](CString& s) { s.RemoveTrailingText("\t"); }, "a\t"},
        {"RemoveTrailingText other end", "abc", [](CString& s) { s.RemoveTrailingText("\t"); }, "abc"},
        {"RemoveTrailingText longer", "ab", [](CString& s) { s.RemoveTrailingText("xab"); }, "ab"},
        {"RemoveTrailingDigits", "name123", [](CString& s) { s.RemoveTrailingDigits(); }, "name"},
        {"RemoveTrailingDigits keeps one", "123", [](CString& s) { s.RemoveTrailingDigits(); }, "1"},
        {"StripParentheses", "((a+b))", [](CString& s) { s.StripParentheses(); }, "a+b"},
        {"StripParentheses one side", "(a", [](CString& s) { s.StripParentheses(); }, "(a"},
        {"StripParentheses all", "(())", [](CString& s) { s.StripParentheses(); }, ""},
        {"Unquote", "\"ab\"", [](CString& s) { s.Unquote(); }, "ab"},
        {"Unquote one side", "\"ab", [](CString& s) { s.Unquote(); }, "ab"},
        {"Unquote lone quote", "\"", [](CString& s) { s.Unquote(); }, ""},
        {"AssignUnquoted", "x", [](CString& s) { s.AssignUnquoted("'ab\""); }, "ab"},
        {"AssignUnquoted null", "x", [](CString& s) { s.AssignUnquoted(nullptr); }, "x"},
        {"AssignUnquoted plain", "x", [](CString& s) { s.AssignUnquoted("ab"); }, "ab"},
        {"PadWithZeros", "42", [](CString& s) { s.PadWithZeros(5); }, "00042"},
        {"PadWithZeros long", "123456", [](CString& s) { s.PadWithZeros(3); }, "123456"},
        {"CapitalizeAndPrepend", "name", [](CString& s) { s.CapitalizeAndPrepend("get"); }, "getName"},
        {"CapitalizeAndPrepend empty", "", [](CString& s) { s.CapitalizeAndPrepend("on"); }, "on"},
        {"SetTrailingNewlines", "a\r\n\n\r", [](CString& s) { s.SetTrailingNewlines(2); }, "a\r\n\r\n"},
        {"SetTrailingNewlines 0", "a\n", [](CString& s) { s.SetTrailingNewlines(0); }, "a"},
        {"Replace grows", "aaa", [](CString& s) { s.ReplaceAll("a", "aa"); }, "aaaaaa"},
        {"Replace empty text", "a.b.c", [](CString& s) { s.ReplaceAll(".", nullptr); }, "abc"},
        {"Replace whole word", "ab abc ab", [](CString& s) { s.Replace("ab", "X", false, true); }, "X abc X"},
        {"Replace no case", "Ab aB", [](CString& s) { s.Replace("ab", "x", true, false); }, "x x"},
        {"ReplaceWithInt", "n=#", [](CString& s) { s.ReplaceWithInt("#", -12); }, "n=-12"},
        {"ReplaceWithReal", "x=#", [](CString& s) { s.ReplaceWithReal("#", 1.0 / 3); }, "x=0.3333333"},
        {"ReplaceTagAt", "a<b c>d", [](CString& s) { s.ReplaceTagAt(1, "[]"); }, "a[]d"},
        {"ReplaceTagAt open", "a<b", [](CString& s) { s.ReplaceTagAt(1, "[]"); }, "a<b"},
        {"ReplaceBlanks", "a b  c", [](CString& s) { s.ReplaceBlanks(); }, "a_b__c"},
        {"DotsToUnderscores", "a.b", [](CString& s) { s.DotsToUnderscores(); }, "a_b"},
        {"SlashesToUnderscores", "a/b/", [](CString& s) { s.SlashesToUnderscores(); }, "a_b_"},
        {"ReplaceQuoteCharacters", "[a]@'\"", [](CString& s) { s.ReplaceQuoteCharacters(); }, "(a)%``"},
        {"MakeUpper", "aZ\xE9", [](CString& s) { s.MakeUpper(); }, "AZ\xE9"},
        {"MakeLower", "aZ\xC9", [](CString& s) { s.MakeLower(); }, "az\xC9"},
        {"DoubleBackslashes", "a\\b\\", [](CString& s) { s.DoubleBackslashes(); }, "a\\\\b\\\\"},
        {"DecodeQuotEntities", "&QUOT;x&quot;", [](CString& s) { s.DecodeQuotEntities(); }, "\"x\""},
        {"DecodeQuotEntities at end", "a&quot", [](CString& s) { s.DecodeQuotEntities(); }, "a\""},
        {"DecodeQuotEntities short", "&quo", [](CString& s) { s.DecodeQuotEntities(); }, "&quo"},
        {"TextToHtml", "a\nb\tc", [](CString& s) { s.TextToHtml(); }, "a<br>b&nbsp;c"},
        {"RemoveLineTags", "<n>a</n><b>", [](CString& s) { s.RemoveLineTags(); }, "a<b>"},
        {"RemoveTags", "<b>Hello</b> <i>World</i>", [](CString& s) { s.RemoveTags(); }, "Hello World"},
        {"RemoveTags unclosed", "a<b", [](CString& s) { s.RemoveTags(); }, "a<b"},
        {"RemoveLineFeeds", "a\r\nb\n", [](CString& s) { s.RemoveLineFeeds(); }, "a\rb"},
        {"RemoveCarriageReturns", "a\r\nb\r", [](CString& s) { s.RemoveCarriageReturns(); }, "a\nb"},
        {"RemoveCarriageReturnsUtf8", "\xC3\xA9\r\n\xE2\x82\xAC\r", [](CString& s) { s.RemoveCarriageReturnsUtf8(); },
         "\xC3\xA9\n\xE2\x82\xAC"},
        {"RemoveCarriageReturnsUtf8 stops", "a\r\x80\r", [](CString& s) { s.RemoveCarriageReturnsUtf8(); }, "a\x80\r"},
        {"MakeIdentifier", "3d box!", [](CString& s) { s.MakeIdentifier(); }, "_3dbox"},
        {"MakeIdentifier empty", "%%", [](CString& s) { s.MakeIdentifier(); }, "element"},
        {"MakeLowerIdentifier", "My Value-2", [](CString& s) { s.MakeLowerIdentifier(); }, "my_value2"},
        {"MakeLowerIdentifier digit", "9 Lives", [](CString& s) { s.MakeLowerIdentifier(); }, "_9_lives"},
        {"MakeLowerIdentifier empty", "#", [](CString& s) { s.MakeLowerIdentifier(); }, "value"},
        {"MakeClassName", "my new-class", [](CString& s) { s.MakeClassName(); }, "MyNewClass"},
        {"MakeClassName digit", "3d model", [](CString& s) { s.MakeClassName(); }, "_3dModel"},
        {"MakeClassName empty", "--", [](CString& s) { s.MakeClassName(); }, "Unknown"},
        {"Truncate", "abc", [](CString& s) { s.Truncate(1); }, "a"},
        {"Truncate all", "abc", [](CString& s) { s.Truncate(0); }, ""},
        {"SetLength", "abc", [](CString& s) { s.SetLength(2); }, "ab"},
        {"Append", "ab", [](CString& s) { s.Append("cd"); }, "abcd"},
        {"Append self", "ab", [](CString& s) { s.AppendBytes(s.length, s.data); }, "abab"},
        {"Append char", "ab", [](CString& s) { s += 'c'; }, "abc"},
        {"ToForwardSlashes", "a\\b", [](CString& s) { s.ToForwardSlashes(); }, "a/b"},
        {"ToBackslashes", "a/b", [](CString& s) { s.ToBackslashes(); }, "a\\b"},
    };
    for (const auto& c : cases) {
        CString s;
        // Filled by byte count, so the input reaches the string whole whatever bytes it contains.
        s.AssignBytes(static_cast<int>(c.in.size()), c.in.data());
        c.op(s);
        EXPECT_EQ(Bytes(s), c.want) << c.name;
        EXPECT_EQ(s.data[s.length], 0) << c.name;
        // The length must stay below the capacity to leave room for the terminator. A capacity of
        // 0 is exempt because such a string owns no block.
        EXPECT_TRUE(s.capacity == 0 || s.length < s.capacity) << c.name;
    }
    // The same edits of a string that shows a lasting text: the result is the same, and the text it
    // showed is never written.
    for (const auto& c : cases) {
        // A separate copy of the input, so that c.in still holds the original to compare with
        // after the edit. It is declared before the string and therefore destroyed after it, which
        // keeps the shown text alive long enough.
        const std::string lasting = c.in;
        CString s;
        s.AssignLasting(lasting.c_str(), static_cast<int>(lasting.size()));
        // A text with characters is shown in place, so the pointers match; an empty one is not
        // pointed at, and they must differ.
        EXPECT_EQ(s.data == lasting.c_str(), !lasting.empty()) << c.name;
        c.op(s);
        EXPECT_EQ(Bytes(s), c.want) << c.name;
        EXPECT_EQ(s.data[s.length], 0) << c.name;
        EXPECT_EQ(lasting, c.in) << c.name;
    }
}

TEST(CString, ALastingTextIsShownCopiedOnChangeAndNeverFreed) {
    static const char kLasting[] = "When movie starts";
    CString shown;
    // sizeof counts the terminator of the array, so one is subtracted to pass the 17 characters.
    shown.AssignLasting(kLasting, static_cast<int>(sizeof kLasting - 1));
    // No block is owned although the length is 17, so a capacity of 0 must not be taken to mean an
    // empty string.
    EXPECT_EQ(shown.capacity, 0);
    EXPECT_EQ(shown.length, 17);
    EXPECT_TRUE(shown == "When movie starts");
    CString copy(shown);
    // A copy gets its own characters and does not go on pointing at the lasting text.
    EXPECT_NE(copy.data, kLasting);
    EXPECT_TRUE(copy == shown);
    CString assigned;
    assigned = shown;
    EXPECT_TRUE(assigned == kLasting);
    // Assigning over it, emptying it and its end leave the lasting text alone.
    shown = "other";
    EXPECT_STREQ(kLasting, "When movie starts");
    shown.AssignLasting(kLasting, static_cast<int>(sizeof kLasting - 1));
    // Emptying drops the pointer to the lasting text; there is no block to give back.
    shown.Empty();
    EXPECT_EQ(shown.length, 0);
    EXPECT_STREQ(shown.data, "");
    // A string with a block that holds the text takes a copy into it.
    CString owner("a text longer than the lasting one");
    const char* block = owner.data;
    owner.AssignLasting(kLasting, static_cast<int>(sizeof kLasting - 1));
    // The existing block is reused, so this string ends up owning its characters instead of
    // showing kLasting.
    EXPECT_EQ(owner.data, block);
    EXPECT_TRUE(owner == kLasting);
    static const char kLine[] = "first\tsecond";
    shown.AssignLasting(kLine, static_cast<int>(sizeof kLine - 1));
    // The cut writes a zero over the tab, so the string has to take its own copy first: kLine is
    // constant and must keep its tab.
    shown.CutAtLineEnd();
    EXPECT_STREQ(shown.data, "first");
    EXPECT_STREQ(kLine, "first\tsecond");
}

TEST(CString, ReplaceCountsAndNeverRescansInsertedText) {
    CString s("aaa");
    // Each inserted "aa" contains the search text. The search goes on behind the insertion, so it
    // ends after the three original hits.
    EXPECT_EQ(s.ReplaceAll("a", "aa"), 3);
    // An empty search text matches nowhere and reports 0 replacements.
    EXPECT_EQ(s.ReplaceAll("", "x"), 0);
    CString t("abab ab");
    // Only the "ab" at 5 stands as a whole word. The two words put in its place would match as
    // well, but they are not looked at again, so the count is 1.
    EXPECT_EQ(t.Replace("ab", "ab ab", false, true), 1);
    EXPECT_EQ(t, "abab ab ab");
}

TEST(CString, CutAtLineEndKeepsTheLength) {
    CString s("ab\tcd");
    s.CutAtLineEnd();
    EXPECT_STREQ(s.data, "ab");
    // The cut puts a zero at index 2 and leaves length at 5, so code that goes by length still
    // sees five bytes, while the C text and == see "ab".
    EXPECT_EQ(s.length, 5);
    EXPECT_TRUE(s == "ab");
    CString empty;
    empty.CutAtLineEnd();
    EXPECT_EQ(empty.length, 0);
}

TEST(CString, Tests) {
    // Bytes of \x80 and above do not spoil a plain name, but control characters, the colon, the
    // tilde and the backslash do. A line holding only spaces or only such high bytes is not
    // counted: of the five lines in the long row, just "a" and "b" are.
    struct Case { const char* text; bool plain; int lines; } cases[] = {
        {"name", true, 1},
        {"a b", true, 1},
        {"a:b", false, 1},
        {"a~", false, 1},
        {"tab\there", false, 1},
        {"\xC3\xA9", true, 0},
        {"a\n\n \n\xC3\xA9\nb", false, 2},
        {"", true, 0},
        {"x\\y", false, 1},
    };
    for (auto c : cases) {
        CString s(c.text);
        EXPECT_EQ(s.IsPlainName(), c.plain) << c.text;
        EXPECT_EQ(s.CountNonBlankLines(), c.lines) << c.text;
    }
    // Text after a valid number is tolerated, so the x does no harm, and digits may be missing
    // before the point. A point with no digit after it, as in "12.", is refused.
    EXPECT_TRUE(CString("-.5e-3x").IsNumber());
    EXPECT_FALSE(CString("12.").IsNumber());
}

TEST(CString, LinesDotsAndIdentifiers) {
    CString text("one\r\ntwo\nthree");
    CString line;
    text.GetLineAt(line, 1);
    EXPECT_EQ(line, "one");
    // The argument is a character position, not a line number: 6 is the w of "two". The result
    // starts with the line feed that ends the line before, while a line's own ending is left off.
    text.GetLineAt(line, 6);
    EXPECT_EQ(line, "\ntwo");
    text.GetLineAt(line, 12);
    EXPECT_EQ(line, "\nthree");

    // Without a dot the first output is not touched and keeps its old value, and the whole text
    // goes to the second. With a dot both are set, even to an empty text.
    struct Dot { const char* text; const char* first; const char* second; } dots[] = {
        {"file.name.ext", "file.name", "ext"},
        {".hidden", "", "hidden"},
        {"plain", "kept", "plain"},
        {"end.", "end", ""},
    };
    for (auto d : dots) {
        CString s(d.text), first("kept"), second("kept");
        s.SplitAtLastDot(first, second);
        EXPECT_EQ(first, d.first) << d.text;
        EXPECT_EQ(second, d.second) << d.text;
        EXPECT_EQ(s, d.text);
    }

    CString src("x = prefix_abc9_ z;");
    CString id;
    int match = -1;
    EXPECT_EQ(src.ReadPrefixedIdentifier("prefix", id, match), 4);
    EXPECT_EQ(id, "abc9_");
    // The match length covers the prefix, the underscore and the identifier: 6 + 1 + 5 = 12. The
    // return value is the position of the prefix, 4.
    EXPECT_EQ(match, 12);
    // The prefix must be followed by an underscore; with a dot there is no match.
    EXPECT_EQ(CString("prefix.x").ReadPrefixedIdentifier("prefix", id, match), -1);
    EXPECT_EQ(CString("pre").ReadPrefixedIdentifier("prefix", id, match), -1);
}

TEST(CString, NumbersAndAttributes) {
    CString s;
    s.AppendInt(-42);
    s.AppendComma();
    s.AppendReal(2.5e-5);
    s.AppendComma();
    s.AppendReal(5e-10);
    s.AppendComma();
    s.AppendReal(-1e-10);
    s.AppendComma();
    s.AppendReal(1.0 / 3);
    // Magnitudes as small as 5e-10 are written as 0, and a tiny negative number loses its sign as
    // well. One third shows the default of eight digits.
    EXPECT_EQ(s, "-42,2.5e-5,0,0,0.33333333");
    // The digit count is shared by all strings rather than kept in one, so it must be reset below
    // or later output would be shortened too.
    SetRealDigits(3);
    CString a;
    // The first argument is the number of spaces before the attribute: 2, 1 and 0 in these three
    // calls.
    a.AppendRealAttribute(2, "x", 1.0 / 3);
    a.AppendPairAttribute(1, "p", 1.5, -2.25);
    a.AppendTextAttribute(0, "id", "n");
    ResetRealDigits();
    EXPECT_EQ(a, "  x=\"0.333\" p=\"1.5,-2.25\"id=\"n\"");
    CString b;
    b.AppendReal(1.0 / 3);
    EXPECT_EQ(b, "0.33333333");
}

TEST(CString, QuotedUsesASharedBuffer) {
    CString s;
    s.AssignBytes(3, "a\n\"");
    const char* q = s.Quoted();
    // Copied out at once because the pointer leads into a shared buffer. The line feed and the
    // quote are escaped, which turns 3 bytes into 7 with the outer quotes.
    EXPECT_EQ(std::string(q), "\"a\\n\\\"\"");
    EXPECT_EQ(strlen(q), 7u);
    // Backslashes and carriage returns pass through unescaped.
    EXPECT_STREQ(CString("c:\\x\r").Quoted(), "\"c:\\x\r\"");
}

// Derived classes change what goes through the virtual Append; the appending forms that the
// table routes through it must reach the override.
namespace {
// Overriding one Append hides the other overloads of the base class, so the using declaration is
// needed for Append(CString) to compile on this type.
struct CountingString : CString {
    int calls = 0;
    using CString::Append;
    void Append(const char* text) override {
        ++calls;
        // The qualified name bypasses the virtual call; without it the override would call itself
        // forever.
        CString::Append(text);
    }
};
}  // namespace

TEST(CString, VirtualAppendIsReachedByTheTextForms) {
    CountingString s;
    s += "a";
    s.AppendText("b");
    s.AppendBool(false);
    s.AppendInt(1);
    s.AppendReal(2);
    s.AppendLine("c");
    // One call for each of the six lines above: AppendLine hands over its text through Append but
    // adds the line break without a second counted call.
    EXPECT_EQ(s.calls, 6);
    s.Append(CString("d"));
    s += CString("e");
    s += 'f';
    // The forms that take a CString or a single character do not pass through the virtual Append,
    // so the count stays at 6.
    EXPECT_EQ(s.calls, 6);
    EXPECT_EQ(Bytes(s), "abfalse12c\r\ndef");
}

TEST(CString, ReplaceWordPairs) {
    // The lists are read side by side: entry i of the first is replaced by entry i of the second,
    // so both must be filled in step.
    CStringList from, to;
    from.Add("width");
    to.Add("_width");
    from.Add("x");
    to.Add("_x");
    CString s("x = width + widthx + x1 + x;");
    s.ReplaceWordPairs(from, to);
    // Only whole words change, so widthx and x1 stay. The underscore counts as part of a word, so
    // an inserted "_x" is not an x again.
    EXPECT_EQ(s, "_x = _width + widthx + x1 + _x;");
}
