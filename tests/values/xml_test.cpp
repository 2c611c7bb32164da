// XML values: the reader, the writer, queries and the script methods.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "object/object.h"
#include "script/script_test_support.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "values/xml_unit.h"

using namespace script_test;

namespace {

// Checks XML nodes from the C++ side and from scripts. Most C++ tests parse a short text into a
// held node, then compare its children, attributes or written form with fixed strings. The script
// tests instead run a list of steps, holding source, expected result and expected error, in one
// runner, so later steps use variables and changes left by earlier ones. Reader and writer share
// global settings, which the fixture resets around each test. The interop test also passes written
// text to xmllint, which must be installed. Held keeps one reference on its node and cannot be
// copied, since a copy would release that reference twice.
struct Held {
    CXML* node;
    Held() : node(new CXML()) { AddReference(node); }
    ~Held() { ReleaseReference(node); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    CXML* operator->() const { return node; }
};

// Mode 0 gives the XML text; the tests use mode 1 for the text conversion. The string is built
// from the stored length, not up to the first zero byte.
std::string Written(CXML* node, int32_t mode = 0) {
    CString out;
    node->ToXMLString(mode, out);
    return std::string(out.data, static_cast<size_t>(out.length));
}

// Flattens one level of children into a single comparable string: element names bare, texts in
// quotes, joined by commas. An element b followed by the text y gives b,"y"; grandchildren are not
// shown.
std::string Children(const CXML* node) {
    std::string out;
    for (int32_t i = 0; i < node->ChildCount(); ++i) {
        const CXML* c = node->Child(i);
        if (!out.empty()) out += ",";
        out += c->kind == kXmlText ? "\"" + std::string(c->value.data) + "\"" : std::string(c->name.data);
    }
    return out;
}

// The settings outlive a test, and several tests change them directly or through a script, so they
// are reset on both sides of each test.
class Xml : public ::testing::Test {
protected:
    void SetUp() override { ResetXmlSettings(); }
    void TearDown() override { ResetXmlSettings(); }
};

// Shared by the writer tests. The reader keeps only the text after the last child element, so the
// t inside mixed is gone once this is parsed and the fixtures expect just b and u.
const char* const kDocument =
    "<root a=\"1\"><item>x</item><item>y &amp; z</item><empty/><mixed>t<b/>u</mixed></root>";

TEST_F(Xml, ReaderCases) {
    struct Case {
        const char* text;
        const char* name;
        const char* children;  // element names and quoted texts
        int32_t consumed;      // -1: the whole text
        const char* error;
    };
    // The table pins how forgiving the reader is. Text before a child element is dropped, while a
    // CDATA section becomes a child of its own, ahead of the text. Entity names ignore case and
    // may lack the semicolon; unknown, empty and zero references vanish. Stray end tags and tags
    // whose name starts with a digit are skipped without an error. Reading stops after the first
    // root element, hence 4 characters for the two-root text. An unclosed element reports an error
    // yet leaves the tree built so far.
    const Case cases[] = {
        {"<a>one\n   two</a>", "a", "\"one two\"", -1, ""},
        {"<a>x<b/>y</a>", "a", "b,\"y\"", -1, ""},
        {"<a>t<![CDATA[<c> & d]]></a>", "a", "\"<c> & d\",\"t\"", -1, ""},
        {"<a>&#65;&AMP;&apos;&#x263A;&eacute;&nosuch;&#0;&#;&amp2</a>", "a", "\"A&'\xE2\x98\xBA\xC3\xA9&2\"", -1, ""},
        {"<a/><b/>", "a", "", 4, ""},
        {"<a>x</a>tail", "a", "\"x\"", 8, ""},
        {"<a><b>", "a", "b", -1, "Incorrectly formatted XML"},
        {"</x><a>k</a>", "a", "\"k\"", -1, ""},
        {"<?xml version='1.0'?><!-- <c> --><!DOCTYPE a><a>k</a>", "a", "\"k\"", -1, ""},
        {"<a><!-- open", "a", "", 3, "Incorrectly formatted XML"},
        {"<a>  </a>", "a", "", -1, ""},
        {"<a><1x/><b/></a>", "a", "b", -1, ""},
        {"plain text", "", "", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Held x;
        // The sink must exist before the parse to catch its error; an empty string stands for no
        // error.
        ErrorSink sink;
        const int32_t consumed = ParseXmlText(x.node, c.text, nullptr);
        EXPECT_EQ(consumed, c.consumed < 0 ? static_cast<int32_t>(strlen(c.text)) : c.consumed);
        EXPECT_STREQ(x->name.data, c.name);
        EXPECT_EQ(Children(x.node), c.children);
        EXPECT_EQ(sink.Last(), c.error);
    }
}

TEST_F(Xml, WhitespaceKeptWhenNotIgnored) {
    // With the setting off, the blanks at both ends survive, but the tab and space between the
    // words still come out as one space.
    GetXmlSettings().ignoreWhitespace = false;
    Held x;
    ParseXmlText(x.node, "<a> one\t two </a>", nullptr);
    EXPECT_EQ(Children(x.node), "\" one two \"");
}

// Storage and lookup differ on duplicates: both id attributes stay in the list in source order,
// while a lookup by name finds the first, so the number is 1 and not 2. The last value also shows
// that quotes are optional.
TEST_F(Xml, AttributesKeepOrderDuplicatesAndDecodeEntities) {
    Held x;
    ParseXmlText(x.node, "<a id=\"1\" v='&lt;&#233;&amp;x&quot;' id=2/>", nullptr);
    // A fatal check, because the lines below index the nodes directly.
    ASSERT_EQ(x->AttributeCount(), 3);
    EXPECT_STREQ(x->AttributeNode(0)->name.data, "id");
    EXPECT_STREQ(x->AttributeNode(1)->value.data, "<\xC3\xA9&x\"");
    EXPECT_STREQ(x->AttributeNode(2)->value.data, "2");
    EXPECT_STREQ(x->GetAttributeText("v"), "<\xC3\xA9&x\"");
    EXPECT_EQ(x->GetAttributeNumber("id"), 1);
}

TEST_F(Xml, WriterFixtures) {
    Held x;
    ParseXmlText(x.node, kDocument, nullptr);
    struct Fixture {
        bool pretty;
        int32_t indent;
        const char* expected;
    };
    // An element whose only child is a text stays on one line, while mixed content is spread over
    // lines. Indent 0 still breaks lines, and turning pretty printing off drops both the indent
    // and the final line break.
    const Fixture fixtures[] = {
        {true, 2,
         "<root a=\"1\">\r\n  <item>x</item>\r\n  <item>y &amp; z</item>\r\n  <empty />\r\n  <mixed>\r\n"
         "    <b />\r\n    u\r\n  </mixed>\r\n</root>\r\n"},
        {true, 4,
         "<root a=\"1\">\r\n    <item>x</item>\r\n    <item>y &amp; z</item>\r\n    <empty />\r\n    <mixed>\r\n"
         "        <b />\r\n        u\r\n    </mixed>\r\n</root>\r\n"},
        {true, 0,
         "<root a=\"1\">\r\n<item>x</item>\r\n<item>y &amp; z</item>\r\n<empty />\r\n<mixed>\r\n<b />\r\nu\r\n"
         "</mixed>\r\n</root>\r\n"},
        {false, 2, "<root a=\"1\"><item>x</item><item>y &amp; z</item><empty /><mixed><b />u</mixed></root>"},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.expected);
        GetXmlSettings().prettyPrinting = f.pretty;
        GetXmlSettings().prettyIndent = f.indent;
        EXPECT_EQ(Written(x.node), f.expected);
        EXPECT_EQ(Written(x.node, 1), f.expected);  // an element child: the text conversion is the same
    }
}

TEST_F(Xml, WriterEdgeCases) {
    Held empty;
    EXPECT_EQ(Written(empty.node), "< />\r\n");

    Held text;
    ParseXmlText(text.node, "<a>only &lt;text&gt;</a>", nullptr);
    EXPECT_EQ(Written(text.node), "<a>only &lt;text&gt;</a>\r\n");
    // The text conversion of an element holding only text returns the raw text, without tags,
    // escapes or line break.
    EXPECT_EQ(Written(text.node, 1), "only <text>");

    Held two;
    two->name = "a";
    // The reader never leaves two neighbouring plain texts here, so the tree is built by hand. The
    // blanks around q are trimmed in the pretty form but kept in the text conversion, where p and
    // the padded q join to "p q ".
    for (const char* t : {"p", " q "}) {
        CXML* node = new CXML();
        node->kind = kXmlText;
        node->value = t;
        two->children.Push(node);
    }
    EXPECT_EQ(Written(two.node), "<a>\r\n  p\r\n  q\r\n</a>\r\n");  // two text children: a block
    EXPECT_EQ(Written(two.node, 1), "p q ");

    Held attrs;
    attrs->name = "e";
    // In attribute values a greater-than sign stays as it is, while the line feed is written as a
    // character reference. XML parsers turn a raw line feed in an attribute into a space, so only
    // the reference survives the round trip below.
    attrs->AddAttribute("v", "a&b<c>\"d\ne");
    EXPECT_EQ(Written(attrs.node), "<e v=\"a&amp;b&lt;c>&quot;d&#10;e\" />\r\n");
    Held back;
    ParseXmlText(back.node, Written(attrs.node).c_str(), nullptr);
    EXPECT_STREQ(back->GetAttributeText("v"), "a&b<c>\"d\ne");

    // A list: each item on its own line; a list of one item is that item.
    Held doc;
    ParseXmlText(doc.node, kDocument, nullptr);
    CXML* items = doc->GetChildrenNamed("item");
    // Query results are not made by Held, so the reference is taken and released by hand around
    // their use.
    AddReference(items);
    EXPECT_EQ(Written(items), "<item>x</item>\r\n<item>y &amp; z</item>\r\n");
    ReleaseReference(items);
    CXML* one = doc->GetChildrenNamed("empty");
    AddReference(one);
    EXPECT_EQ(Written(one), "<empty />\r\n");
    ReleaseReference(one);
}

// Documents deeper than the reader accepts are refused; trees built deeper by hand are copied, written,
// searched and freed without one nested call per level.
TEST_F(Xml, DeepDocuments) {
    // The expected outcome follows kXmlMaxDepth; 200000 levels would also exhaust the stack of a
    // reader that made one nested call per level.
    for (int depth : {1000, 1001, 200000}) {
        SCOPED_TRACE(depth);
        std::string text;
        for (int i = 0; i < depth; ++i) text += "<a>";
        for (int i = 0; i < depth; ++i) text += "</a>";
        Held x;
        ErrorSink sink;
        ParseXmlText(x.node, text.c_str(), nullptr);
        EXPECT_EQ(sink.Last(), depth <= kXmlMaxDepth ? "" : "Incorrectly formatted XML");
    }

    Held deep;
    deep->name = "a";
    CXML* at = deep.node;
    // Even steps add b and odd steps add a, so 100000 steps below the root give the 50000 matches
    // expected next.
    for (int i = 0; i < 100000; ++i) at = at->AddChildElement(i % 2 ? "a" : "b");
    CXML* found = deep->GetDescendants("b");
    AddReference(found);
    EXPECT_EQ(found->ChildCount(), 50000);
    ReleaseReference(found);
    CUnit* copy = deep->Clone(58);
    AddReference(copy);
    // Indentation grows with depth, so pretty output of this chain would need billions of spaces.
    GetXmlSettings().prettyPrinting = false;
    CString written;
    static_cast<CXML*>(copy)->ToXMLString(0, written);
    // The chain has 100001 elements of 7 characters, start and end tag together. The innermost is
    // self-closing and takes 5, which gives 700005.
    EXPECT_EQ(written.length, 100001 * 7 - 2);  // the innermost element is written "<b />"
    ReleaseReference(copy);
}

TEST_F(Xml, NoNodeIsAddedBelowItself) {
    ScriptRunner runner;
    // A refused call reports the error and still returns the node, so the chained length shows
    // that nothing was added. A copy of x is a separate tree and may go below x, which raises the
    // child count to 2.
    RunSteps(runner, {
        {"var x = new XML('<a><b><c/></b></a>')", "<a>\r\n  <b>\r\n    <c />\r\n  </b>\r\n</a>\r\n", ""},
        {"var b = x.b", "<b>\r\n  <c />\r\n</b>\r\n", ""},
        {"x.b.appendChild(x).length()", "1", "An XML node cannot be added to itself or below itself"},
        {"x.appendChild(x).children().length()", "1", "An XML node cannot be added to itself or below itself"},
        {"b.c.prependChild(b).length()", "1", "An XML node cannot be added to itself or below itself"},
        {"x.appendChild(x.copy()).children().length()", "2", ""},
    });
}

TEST_F(Xml, ScriptMethods) {
    ScriptRunner runner;
    // The order of steps matters. The replace puts y where the first item stood and removes the
    // other items, so the later prepend counts c, y and o. Two assignments to the same attribute
    // name leave two attributes. The indent set through x is global, so it also changes how a
    // newly made XML value is written.
    RunSteps(runner, {
        {"var x = new XML('<r><item>1</item><o/><item>2</item><item>3</item></r>')", "<r>\r\n  <item>1</item>\r\n  <o />\r\n  <item>2</item>\r\n  <item>3</item>\r\n</r>\r\n", ""},
        {"x.elements('item').length()", "3", ""},
        {"x.children().length()", "4", ""},
        {"x.length()", "1", ""},
        {"x.item[1]", "2", ""},
        {"x.item[5]", "null", "XMLList index 5 out of range 3"},
        {"x.item.name()", "null", "name not available in an XMLList with multiple items"},
        {"x.o.name()", "o", ""},
        {"x.o.nodeKind()", "element", ""},
        {"x.item[0].children()[0].nodeKind()", "text", ""},
        {"x.replace('item', new XML('<y/>')).toXMLString()", "<r>\r\n  <y />\r\n  <o />\r\n</r>\r\n", ""},
        {"x.prependChild(new XML('<c/>')).children().length()", "3", ""},
        {"x.children()[0].name()", "c", ""},
        {"x.@id = 1", "1", ""},
        {"x.@id = 2", "2", ""},
        {"x.attributes().length()", "2", ""},
        {"x.contains(x)", "false", ""},
        {"x.hasComplexContent()", "true", ""},
        {"new XML('<t>5</t>') + 1", "6", ""},
        {"new XML('<t>5</t>').toString()", "5", ""},
        {"x.descendants().length()", "3", ""},
        {"x.prettyIndent = 4", "4", ""},
        {"new XML('<p><q/></p>').toXMLString()", "<p>\r\n    <q />\r\n</p>\r\n", ""},
        {"x.prettyIndent", "4", ""},
    });
}

// An outside parser reads our output: well formed, and the same texts, attribute values and counts.
TEST_F(Xml, WrittenTextXmllintInterop) {
    Held x;
    ParseXmlText(x.node,
                 "<doc q='a &amp; b &lt; c &quot;d&quot; &#233;t&#xE9;'>"
                 "<item n='1'>x &amp; y &lt; z &gt; w</item><item n='2'>caf\xC3\xA9 &#x263A;</item>"
                 "<item n='3'><![CDATA[a<b&c]]></item><sub><item n='4'>deep</item></sub></doc>",
                 nullptr);
    // Added directly and not parsed, so the writer alone has to escape the quotes, the ampersand
    // and the less-than sign.
    x->AddAttribute("r", "<\"&\">");
    const std::string dir = TestTempDir();
    for (bool pretty : {true, false}) {
        SCOPED_TRACE(pretty);
        GetXmlSettings().prettyPrinting = pretty;
        const std::string path = dir + (pretty ? "/pretty.xml" : "/flat.xml");
        {
            // Binary mode keeps the written line breaks unchanged, and the inner block closes the
            // file before xmllint opens it.
            std::ofstream out(path, std::ios::binary);
            out << Written(x.node);
        }
        auto xpath = [&](const std::string& expression) {
            // The expression sits in single quotes for the shell, so it must hold none itself;
            // that is why the last query quotes its 4 doubly. Error output joins the result, so a
            // failed call shows up in the comparison.
            std::string command = "xmllint --nonet --xpath '" + expression + "' " + path + " 2>&1";
            std::string result;
            FILE* pipe = popen(command.c_str(), "r");
            if (pipe == nullptr) return std::string("<popen failed>");
            char buffer[512];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.append(buffer, n);
            pclose(pipe);
            while (!result.empty() && result.back() == '\n') result.pop_back();
            return result;
        };
        EXPECT_EQ(std::system(("xmllint --noout --nonet " + path).c_str()), 0);
        EXPECT_EQ(xpath("string(/doc/@q)"), "a & b < c \"d\" \xC3\xA9t\xC3\xA9");
        EXPECT_EQ(xpath("string(/doc/@r)"), "<\"&\">");
        EXPECT_EQ(xpath("string(/doc/item[1])"), "x & y < z > w");
        EXPECT_EQ(xpath("string(/doc/item[2])"), "caf\xC3\xA9 \xE2\x98\xBA");
        EXPECT_EQ(xpath("string(/doc/item[3])"), "a<b&c");
        EXPECT_EQ(xpath("count(//item)"), "4");
        EXPECT_EQ(xpath("count(/doc/@*)"), "2");
        EXPECT_EQ(xpath("string(//item[@n=\"4\"])"), "deep");
    }
}

}  // namespace

namespace {

TEST_F(Xml, LiteralsInScriptsAreXmlValues) {
    ScriptRunner runner;
    // A literal in the source behaves like a value parsed from a string, down to attribute access
    // and name().
    RunSteps(runner, {
        {"var x = <a k=\"v\"><b>t</b></a>", "<a k=\"v\">\r\n  <b>t</b>\r\n</a>\r\n", ""},
        {"x.b.toString()", "t", ""},
        {"x.@k.toString()", "v", ""},
        {"x.b.name()", "b", ""},
    });
}

// The filter query: names, attributes and methods come from each item, other names from outside.
TEST_F(Xml, FilterQueries) {
    ScriptRunner runner;
    // Filters return the items themselves and not copies: the seen attribute set through a filter
    // is read back through x.b[0]. Comparison with a number is numeric, so ids 2 and 3 pass the
    // test above 1. The failing condition runs for both direct b children, which is why its error
    // appears twice, joined by a bar.
    RunSteps(runner, {
        {"var x = <a><b id=\"1\"><n>one</n></b><b id=\"2\"><n>two</n></b><c><b id=\"3\"/></c></a>", "<a>\r\n  <b id=\"1\">\r\n    <n>one</n>\r\n  </b>\r\n  <b id=\"2\">\r\n    <n>two</n>\r\n  </b>\r\n  <c>\r\n    <b id=\"3\" />\r\n  </c>\r\n</a>\r\n", ""},
        {"x.b.(@id == \"2\").n.toString()", "two", ""},
        {"x.b.(@id != \"2\").length()", "1", ""},
        {"x.b.(n == \"one\").@id.toString()", "1", ""},
        {"x.b.(n.toString().length == 3).length()", "2", ""},
        {"var want = \"2\"", "2", ""},
        {"x.b.(@id == want).n.toString()", "two", ""},
        {"x.children().(name() == \"c\").b.@id.toString()", "3", ""},
        {"x.descendants(\"b\").(@id > 1).length()", "2", ""},
        {"x.b.(false).length()", "0", ""},
        {"x.b.(@id == \"1\").@seen = \"yes\"", "yes", ""},
        {"x.b[0].@seen.toString()", "yes", ""},
        // A condition that fails counts as false for that item.
        {"x.b.(n.nosuch()).length()", "0", "nosuch() is not a method of 'XML'|nosuch() is not a method of 'XML'"},
    });
}

}  // namespace
