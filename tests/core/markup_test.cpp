/*
 * Exercises the tag reader, the tag search, the attribute lookup built on a CString, and the
 * entity tables. ReadTag and FindTag move the caller's cursor, so the tests check where it stands
 * as well as what is returned. The two searches match names differently: FindTag accepts a prefix,
 * while GetTagAttribute wants the whole name.
 */
#include "core/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/string_list.h"
#include "core/text_string.h"

namespace {

// One ReadTag call: the input text and everything the call must report, with attributes in source
// order and duplicates kept.
struct TagCase {
    const char* text;
    bool result;
    const char* name;
    std::vector<std::pair<std::string, std::string>> attributes;
    bool selfClosing;
    const char* rest;  // what the cursor stands on afterwards
};

}  // namespace

TEST(Markup, ReadTagCases) {
    // A '<' outside quotes ends a tag early: the result is true, the attributes are dropped and
    // the cursor stays on that '<'. Running out of text gives false but keeps what was gathered,
    // as with the unclosed value "open". Nested braces are balanced and only the outer pair is
    // removed; a backslash keeps a quote from ending the value and remains in it.
    const TagCase cases[] = {
        {"<IMG src=a.gif width=20>x", true, "IMG", {{"src", "a.gif"}, {"width", "20"}}, false, "x"},
        {"<BR/>x", true, "BR", {}, true, "x"},
        {"</B>x", true, "/B", {}, false, "x"},
        {"<A onClick={f({x:1})}>", true, "A", {{"onClick", "f({x:1})"}}, false, ""},
        {"<P ALIGN>", true, "P", {{"ALIGN", ""}}, false, ""},
        {"<P id=1 id='2'>", true, "P", {{"id", "1"}, {"id", "2"}}, false, ""},
        {"<T v=\"a&quot;b&QUOT;c\">", true, "T", {{"v", "a\"b\"c"}}, false, ""},
        {"<T v=\"a\\\"b\" w=1>", true, "T", {{"v", "a\\\"b"}, {"w", "1"}}, false, ""},
        {"<T v = \r\n 'x y' >z", true, "T", {{"v", "x y"}}, false, "z"},
        {"<T a==b>", true, "T", {{"a", "b"}}, false, ""},
        {"<T a=1 />", true, "T", {{"a", "1"}}, true, ""},
        {"<B", false, "B", {}, false, ""},
        {"<T a=\"open", false, "T", {{"a", "open"}}, false, ""},
        {"<X a=b<Y>", true, "X", {}, false, "<Y>"},
        {"<X a<Y>", true, "X", {}, false, "<Y>"},
        {"<X<Y>", true, "X", {}, false, "<Y>"},
        {"<>", true, "", {}, false, ""},
        {"<T\tv=1>", true, "T", {{"v", "1"}}, false, ""},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.text);
        const char* cursor = c.text;
        CString name;
        CStringList names;
        CStringList values;
        // Starts as true so that a case expecting false proves ReadTag writes the flag.
        bool selfClosing = true;
        EXPECT_EQ(ReadTag(cursor, name, names, values, &selfClosing), c.result);
        EXPECT_STREQ(name.data, c.name);
        // Fatal checks, because the loop below indexes both lists and the expected attributes by
        // the same i.
        ASSERT_EQ(names.Count(), static_cast<int32_t>(c.attributes.size()));
        ASSERT_EQ(values.Count(), names.Count());
        for (int32_t i = 0; i < names.Count(); ++i) {
            EXPECT_EQ(names[i], c.attributes[i].first);
            EXPECT_EQ(values[i], c.attributes[i].second);
        }
        EXPECT_EQ(selfClosing, c.selfClosing);
        EXPECT_STREQ(cursor, c.rest);
    }
}

TEST(Markup, FindTagIsAPrefixTestIgnoringCase) {
    const char* text = "ab<c><TD>";
    const char* cursor = text;
    // "<c>" at 2 does not match; the result is the offset of the '<' that does, and the cursor
    // moves onto it.
    EXPECT_EQ(FindTag(cursor, "td"), 5);
    EXPECT_STREQ(cursor, "<TD>");

    const char* page = "<BODY><b>x</TABLE>";
    cursor = page;
    EXPECT_EQ(FindTag(cursor, "B"), 0);  // BODY starts with B
    cursor = page + 1;
    // Offsets count from where the cursor stood, not from the page: the tag is at 10 and the
    // search began at 1.
    EXPECT_EQ(FindTag(cursor, "/table"), 9);
    EXPECT_STREQ(cursor, "</TABLE>");

    cursor = page;
    EXPECT_EQ(FindTag(cursor, "img"), -1);
    EXPECT_EQ(*cursor, 0);
    EXPECT_EQ(cursor, page + strlen(page));
}

TEST(Markup, GetTagAttributeReadsTheFirstTagOfThatName) {
    CString out;
    CString page = "<BODY bgcolor=red><B><img SRC=\"a.gif\" width=20><IMG src=b.gif>";
    // The result is the position of the tag's '<': 18 characters of BODY tag and 3 of B tag come
    // before it.
    EXPECT_EQ(page.GetTagAttribute("img", "src", out), 21);
    EXPECT_STREQ(out.data, "a.gif");
    EXPECT_EQ(page.GetTagAttribute("B", "x", out), -1);  // the first B tag lacks it; BODY is not a B tag
    EXPECT_EQ(page.GetTagAttribute("body", "BGCOLOR", out), 0);
    EXPECT_STREQ(out.data, "red");
    out = "kept";
    EXPECT_EQ(page.GetTagAttribute("img", "height", out), -1);  // not looked up in later tags
    EXPECT_STREQ(out.data, "kept");
    EXPECT_EQ(page.GetTagAttribute("table", "src", out), -1);
    // The extra '<' characters are passed over, so the tag is found at 2, and its attributes count
    // although it is never closed.
    CString cut = "<<<A onClick={f({x:1})} name='q'";
    EXPECT_EQ(cut.GetTagAttribute("a", "onclick", out), 2);
    EXPECT_STREQ(out.data, "f({x:1})");
    EXPECT_EQ(CString("<A").GetTagAttribute("a", "x", out), -1);
}

TEST(Markup, EntityTables) {
    struct Row {
        const char* name;
        int index;
        int byte;
    };
    const Row rows[] = {
        {"nbsp", 0, 0x20}, {"AMP", 4, 0x26},   {"quot", 5, 0x22},  {"Eacute", 17, 0xE9},
        {"tilda", 44, 0x7E}, {"rsquo", 43, 0xB4}, {"yuml", 40, 0xFF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int i = FindEntity(r.name, static_cast<int>(strlen(r.name)));
        EXPECT_EQ(i, r.index);
        // A failed EXPECT_EQ does not stop the test, so this keeps -1 from being used as an index.
        if (i >= 0) {
            EXPECT_EQ(EntityByte(i), r.byte);
        }
    }
    EXPECT_EQ(FindEntity("tilde", 5), -1);
    EXPECT_EQ(FindEntity("euro", 4), -1);
    EXPECT_EQ(FindEntity("ampx", 3), 4);  // only the given length is compared
    // The given length must cover the whole table name, so a prefix of "amp" is no match.
    EXPECT_EQ(FindEntity("am", 2), -1);
    EXPECT_STREQ(EntityName(2), "lt");
    // Picture entities have a table of their own: "euro" is missing from the character table above
    // but found here, whatever its case.
    EXPECT_EQ(FindPictureEntity("EURO", 4), 0);
    EXPECT_EQ(PictureEntityResourceId(0), 146);
    EXPECT_EQ(PictureEntityResourceId(FindPictureEntity("bigdrop", 7)), 107);
    EXPECT_EQ(FindPictureEntity("bullets", 7), -1);
}
