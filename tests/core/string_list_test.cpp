/*
 * Checks a list of texts that can hold private copies, borrowed pointers and nulls side by side.
 * Two parallel vectors carry this: items holds the pointers, and sizes tells how each is owned,
 * with the block size for a copy, 0 for null and -1 for a borrowed text. Insert, move, replace and
 * remove must keep both in step, as the size decides whether an item is freed. Searching, joining
 * and splitting are checked mostly through tables of cases.
 */
#include "core/string_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/pool_alloc.h"
#include "core/text_string.h"
#include "support/test_env.h"

namespace {

std::vector<std::string> Items(const CStringList& list) {
    std::vector<std::string> out;
    // Nulls are written out as "<null>" so that they can be told apart from empty texts in a
    // comparison.
    for (int32_t i = 0; i < list.Count(); i++) out.push_back(list[i] != nullptr ? list[i] : "<null>");
    return out;
}

void Fill(CStringList& list, std::initializer_list<const char*> texts) {
    for (const char* t : texts) list.Add(t);
}

}  // namespace

TEST(CStringList, ItemsArePrivateCopiesWithTheirBlockSizes) {
    char text[] = "hello";
    CStringList list;
    EXPECT_EQ(list.Add(text), 0);
    EXPECT_EQ(list.Add(nullptr), 1);
    EXPECT_EQ(list.Add(""), 2);
    // 23 characters and the terminator fill the 24-byte block exactly.
    EXPECT_EQ(list.Add("a text of exactly 24 by"), 3);
    text[0] = 'j';
    EXPECT_STREQ(list[0], "hello");
    EXPECT_NE(list[0], text);
    EXPECT_EQ(list[1], nullptr);
    // Block sizes: 6 -> 8, null -> 0, 1 -> 8, 24 -> 24.
    EXPECT_EQ(list.sizes.GetInt(0), 8);
    EXPECT_EQ(list.sizes.GetInt(1), 0);
    EXPECT_EQ(list.sizes.GetInt(2), 8);
    EXPECT_EQ(list.sizes.GetInt(3), 24);
    // Searching for null finds the null item, not the empty text at index 2.
    EXPECT_EQ(list.Find(nullptr), 1);
    EXPECT_STREQ(list.Last(), "a text of exactly 24 by");
}

TEST(CStringList, InsertSetRemoveTakeAndMove) {
    CStringList list;
    Fill(list, {"a", "c"});
    list.InsertAt(1, "b");
    // Index 3 equals the count at this point, so the item is appended.
    list.InsertOrAdd(3, "d");
    list.InsertOrAdd(0, "0");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"0", "a", "b", "c", "d"}));
    // The new text is the very block being replaced, so it must be copied before the old one is
    // freed.
    list.SetAt(0, list[0]);  // replacing an item with its own text
    list.SetAt(1, nullptr);
    EXPECT_EQ(list.sizes.GetInt(1), 0);
    list.SetAt(1, "a much longer text than before");
    // 30 characters and the terminator need 31 bytes, which gives a block of 32.
    EXPECT_EQ(list.sizes.GetInt(1), 32);
    EXPECT_STREQ(list.TakeAt(1), "a much longer text than before");
    // After the take the list is 0, b, c, d; dropping both ends leaves b and c.
    list.RemoveAt(0);
    list.RemoveLast();
    EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "c"}));
    list.Add(nullptr);
    EXPECT_EQ(list.TakeAt(2), nullptr);

    CStringList moved;
    Fill(moved, {"0", "1", "22222222222", "3", "4"});
    // The arguments are target, source and count.
    moved.Move(0, 2, 2);  // "22222222222" and "3" to the front, sizes with them
    EXPECT_EQ(Items(moved), (std::vector<std::string>{"22222222222", "3", "0", "1", "4"}));
    // 11 characters and the terminator take 12 bytes, so the block of 16 has moved along with its
    // text.
    EXPECT_EQ(moved.sizes.GetInt(0), 16);
    EXPECT_EQ(moved.sizes.GetInt(2), 8);
    // The target is the index after the move: the first item ends at 3, behind "1".
    moved.Move(3, 0, 1);
    EXPECT_EQ(Items(moved), (std::vector<std::string>{"3", "0", "1", "22222222222", "4"}));
}

TEST(CStringList, BorrowedItemsAreNeverCopiedOrFreed) {
    // Texts that live outside the pool: freeing one as a pooled block would read a header that is not
    // there (the sanitizer builds and valgrind see it).
    char texts[] = "one\0two\0three";
    // The borrowed texts start at offsets 0, 4 and 8 of one array, each ended by its own zero
    // byte.
    CStringList list;
    list.Add("owned");
    EXPECT_EQ(list.AddBorrowed(texts), 1);
    EXPECT_EQ(list.AddBorrowed(texts + 4), 2);
    list.AddBorrowed(texts + 8);
    list.AddBorrowed(nullptr);
    EXPECT_EQ(list[1], texts);
    EXPECT_EQ(list.sizes.GetInt(1), -1);
    // A null has size 0 even when added as borrowed, since there is nothing to own.
    EXPECT_EQ(list.sizes.GetInt(4), 0);
    EXPECT_EQ(list.Find("two"), 2);
    EXPECT_EQ(list.Find(nullptr), 4);
    list.SetAt(1, "replaced");  // the borrowed text is left alone, the new item is a copy
    // The size changes from -1 to 16, the block for 9 bytes, so the item is now owned.
    EXPECT_EQ(list.sizes.GetInt(1), 16);
    EXPECT_STREQ(list.TakeAt(2), "two");
    list.RemoveAt(0);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"replaced", "three", "<null>"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // The array is unchanged after the replace, take and clear above.
    EXPECT_STREQ(texts, "one");
    EXPECT_STREQ(texts + 4, "two");
    EXPECT_STREQ(texts + 8, "three");
}

TEST(CStringList, ClearFreesEachOwnedItemAmongManyBorrowedOnes) {
    // Owned items at the ends of runs of 64 and in the part below the last whole run; the rest borrowed.
    static const char kBorrowedText[] = "borrowed";
    // Owned texts of a size class that the list's own arrays never reach here.
    const std::string ownedText(3000, 'o');
    // One more byte for the terminator, as the class must match the block that the list allocates.
    const int cls = PoolClassFor(static_cast<int>(ownedText.size()) + 1);
    struct Case {
        int count;
        std::vector<int> owned;
    };
    // Counted down from the end, 200 items form runs of 64 starting at 136, 72 and 8, with 0 to 7
    // left over. The pairs 135 and 136, 71 and 72, and 7 and 8 therefore lie on either side of an
    // edge.
    const Case cases[] = {{0, {}}, {7, {}}, {64, {}}, {200, {}}, {200, {0}}, {200, {199}}, {200, {136, 135}},
                          {200, {7, 8, 71, 72}}, {130, {0, 1, 2, 3, 64, 65, 129}}, {5, {0, 4}}};
    for (const Case& c : cases) {
        // Counts are compared with this starting value, so blocks already in use elsewhere do not
        // matter.
        const int64_t before = PoolBlocksInUse(cls);
        {
            CStringList list;
            for (int i = 0; i < c.count; ++i) {
                bool owned = std::find(c.owned.begin(), c.owned.end(), i) != c.owned.end();
                if (owned)
                    list.Add(ownedText.c_str());
                else
                    list.AddBorrowed(kBorrowedText);
            }
            // Just the owned items take blocks of this class; borrowed ones add nothing.
            EXPECT_EQ(PoolBlocksInUse(cls), before + static_cast<int64_t>(c.owned.size())) << c.count;
            list.Clear();
            EXPECT_EQ(list.Count(), 0);
            // A higher count would mean an owned item was missed.
            EXPECT_EQ(PoolBlocksInUse(cls), before) << c.count;
            list.AddBorrowed(kBorrowedText);  // the list stays usable
            EXPECT_EQ(list.Count(), 1);
        }
        EXPECT_STREQ(kBorrowedText, "borrowed");
    }
}

TEST(CStringList, Searches) {
    CStringList list;
    Fill(list, {"Alpha", "beta", nullptr, "beta", "GAMMA"});
    // The last two columns limit the search by a last index that is itself included: with 2, the
    // null at index 2 is found, while with 0 just "Alpha" is looked at.
    struct Case { const char* text; int find, findLast, noCase, inFirst0, inFirst2; } cases[] = {
        {"beta", 1, 3, 1, -1, 1},
        {"Alpha", 0, 0, 0, 0, 0},
        {"alpha", -1, -1, 0, -1, -1},
        {"gamma", -1, -1, 4, -1, -1},
        {nullptr, 2, 2, 2, -1, 2},
        {"", -1, -1, -1, -1, -1},
        {"bet", -1, -1, -1, -1, -1},
    };
    for (const auto& c : cases) {
        const char* name = c.text != nullptr ? c.text : "<null>";
        EXPECT_EQ(list.Find(c.text), c.find) << name;
        EXPECT_EQ(list.FindLast(c.text), c.findLast) << name;
        EXPECT_EQ(list.FindNoCase(c.text), c.noCase) << name;
        EXPECT_EQ(list.FindInFirst(c.text, 0), c.inFirst0) << name;
        EXPECT_EQ(list.FindInFirst(c.text, 2), c.inFirst2) << name;
        // With the last index of the list as the limit, the result must equal that of a plain
        // Find.
        EXPECT_EQ(list.FindInFirst(c.text, list.Count() - 1), c.find) << name;
    }
    // An item already present gives its index and adds nothing.
    EXPECT_EQ(list.AddUnique("beta"), 1);
    EXPECT_EQ(list.AddUnique("delta"), 5);
    // "beta" is at 1 and 3, but just index 0 is searched, so another copy is appended.
    EXPECT_EQ(list.AddUniqueInFirst("beta", 0), 6);
    EXPECT_EQ(list.Count(), 7);

    EXPECT_TRUE(list.ItemEquals(1, "beta"));
    EXPECT_TRUE(list.ItemEquals(2, nullptr));
    EXPECT_FALSE(list.ItemEquals(2, ""));
    EXPECT_FALSE(list.ItemEquals(1, nullptr));
    EXPECT_TRUE(list.ItemEquals(0, list[0]));
}

TEST(CStringList, EqualityCopyAndJoin) {
    CStringList a, b;
    Fill(a, {"x", nullptr, "y"});
    a.CopyTo(b);
    EXPECT_TRUE(a == b);
    // The lists are equal in content but hold separate blocks.
    EXPECT_NE(a[0], b[0]);
    // A null and an empty text are different items for the comparison.
    b.SetAt(1, "");
    EXPECT_FALSE(a == b);
    b.RemoveAt(1);
    EXPECT_FALSE(a == b);
    a.AppendTo(a);  // appending to itself doubles the list once
    EXPECT_EQ(a.Count(), 6);
    // Copying a list onto itself must not empty it first.
    a.CopyTo(a);
    EXPECT_EQ(a.Count(), 6);

    // A null separator means a comma, the prefix goes before each item, and a null item joins as
    // an empty text, hence "x--z".
    struct Case { std::vector<const char*> items; const char* separator; const char* prefix; const char* joined; } cases[] = {
        {{"x", "y"}, nullptr, "$", "$x,$y"},
        {{"x", "y"}, " | ", nullptr, "x | y"},
        {{"x"}, nullptr, nullptr, "x"},
        {{}, ";", "$", ""},
        {{"x", nullptr, "z"}, "-", nullptr, "x--z"},
    };
    for (const auto& c : cases) {
        CStringList list;
        for (const char* t : c.items) list.Add(t);
        EXPECT_STREQ(list.Join(c.separator, c.prefix), c.joined);
    }
    CString out("old");
    b.Concatenate(out);
    // The old content of the target is replaced, and the items follow each other without a
    // separator.
    EXPECT_STREQ(out.data, "xy");
}

TEST(CStringList, Split) {
    struct Case {
        // A maxParts of -1 sets no limit. Otherwise the last part keeps the rest unsplit, so 2
        // gives "a" and " b,,c", and both 0 and 1 give the whole text. Trimming also applies to
        // that rest.
        const char* text; const char* separator; int maxParts; bool trim; std::vector<std::string> parts;
    } cases[] = {
        {"a, b,,c", ",", -1, true, {"a", "b", "", "c"}},
        {"a, b,,c", ",", 2, true, {"a", "b,,c"}},
        {"a, b,,c", ",", 2, false, {"a", " b,,c"}},
        {"a, b,,c", ",", 0, false, {"a, b,,c"}},
        {"a, b,,c", ",", 1, false, {"a, b,,c"}},
        {"a, b,,c", ",", 3, false, {"a", " b", ",c"}},
        {"", ",", -1, false, {""}},
        {",", ",", -1, false, {"", ""}},
        {"one::two::", "::", -1, false, {"one", "two", ""}},
        {"no separator", ";", -1, false, {"no separator"}},
    };
    for (const auto& c : cases) {
        CStringList out;
        out.Add("kept");  // out is appended to, not cleared
        // The result is the number of items now in out, so the one already there adds 1.
        EXPECT_EQ(CStringList::Split(out, c.text, c.separator, c.maxParts, c.trim),
                  static_cast<int32_t>(c.parts.size()) + 1)
            << c.text << " max " << c.maxParts;
        out.RemoveAt(0);
        EXPECT_EQ(Items(out), c.parts) << c.text << " max " << c.maxParts;
    }
    CStringList out;
    // An empty or null separator adds nothing, not even the whole text.
    EXPECT_EQ(CStringList::Split(out, "a,b", "", -1, false), 0);
    EXPECT_EQ(CStringList::Split(out, "a,b", nullptr, -1, false), 0);
    EXPECT_EQ(out.Count(), 0);
}

TEST(CStringList, ClearKeepsTheVectorsBlocks) {
    CStringList list;
    Fill(list, {"a", "b", nullptr});
    void* itemsBlock = list.items.data;
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.items.Count(), 0);
    EXPECT_EQ(list.sizes.Count(), 0);
    // Clearing keeps the vector's block, so refilling the list can reuse it.
    EXPECT_EQ(list.items.data, itemsBlock);
    list.Add("c");
    EXPECT_STREQ(list[0], "c");
}
