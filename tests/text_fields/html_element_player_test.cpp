// The player HTML of an HTMLElement: written from the laid-out page, one paragraph per line, with the
// preview's em as the font size; python3's html.parser finds only the player's tags, values quoted.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "elements/element_test_support.h"
#include "object/model_setup.h"
#include "page/fields/html_element.h"
#include "support/test_files.h"
#include "values/value_units.h"

using element_test::Held;

namespace {

// Both tests feed page source through the Html helper, which builds a fresh element, gives it the
// source, the charset and a canvas size, and returns its player HTML. The first test compares that
// text exactly with strings built from the two macros. The second writes one page per line to a
// temporary file, has a Python script parse each line, and reads the findings back from the
// script's output. The fixture prepares the type registry and the element scripts before an
// element is made.
class PlayerHtml : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTypeRegistry();
        element_test::InitElementScripts();
    }
};

// The source and the charset are both in place before SetBitmapSize, the last call before the HTML
// is read; no Update is needed in between.
std::string Html(const char* source, const char* charset = "normal", int32_t width = 400) {
    Held<CHTMLElement> e(new CHTMLElement(1));
    e->SetInitText(source);
    CUnit* cs = NewStringUnit(charset);
    // This reference belongs to the helper and is dropped after the property is set, so the count
    // balances whatever the element does with the unit.
    AddReference(cs);
    e->SetPropertyUnit("font_charset", cs, 0, nullptr);
    ReleaseReference(cs);
    e->SetBitmapSize(width, 60, 3);
    return e->GetPlayerHtml();
}

// Both macros are bare string literals, so P F16 "text" joins into a single literal at compile
// time. Size 16 is the default 12-point font in pixels.
#define F16 "<font face=\"Arial\" size=\"16\" color=\"#000000\">"
#define P "<p align=\"left\">"

}  // namespace

TEST_F(PlayerHtml, FromTheLaidOutPage) {
    struct Case {
        const char* source;
        const char* charset;
        const char* html;
    };
    // Three BR tags in the fifth-last group of markup cases make four paragraphs, and the empty
    // one has no font tag. Table cells share one paragraph, each followed by a space. Script text
    // vanishes and only the first branch of the IF stays. Named letters come out as UTF-8, while
    // the less-than sign and the ampersand are escaped again.
    const Case cases[] = {
        {"plain words", "normal", P F16 "plain words</font></p>"},
        {"<B>b</B><I>i</I><U>u</U>", "normal",
         P F16 "<b>b</b></font>" F16 "<i>i</i></font>" F16 "<u>u</u></font></p>"},
        {"<FONT FACE=\"Courier New\">c</FONT>", "normal",
         P "<font face=\"Courier New\" size=\"16\" color=\"#000000\">c</font></p>"},
        {"<FONT SIZE=+2>big</FONT>", "normal", P "<font face=\"Arial\" size=\"20\" color=\"#000000\">big</font></p>"},
        {"<FONT SIZE=4 COLOR=#0000FF>blue</FONT>", "normal",
         P "<font face=\"Arial\" size=\"18\" color=\"#0000FF\">blue</font></p>"},
        {"<CENTER>mid</CENTER>", "normal", "<p align=\"center\">" F16 "mid</font></p>"},
        {"one<BR>two<BR><BR>four", "normal",
         P F16 "one</font></p>" P F16 "two</font></p><p align=\"left\"></p>" P F16 "four</font></p>"},
        {"<A HREF='x.html?a=1&b=\"2\"' TARGET=\"_blank\">go</A>", "normal",
         P "<a href=\"x.html?a=1&amp;b=&quot;2&quot;\" target=\"_blank\">" F16 "go</font></a></p>"},
        {"<IMG SRC=\"pic.png\" WIDTH=20 HEIGHT=10>", "normal", P "<img src=\"pic.png\" width=\"20\" height=\"10\"></p>"},
        {"<TABLE><TR><TD>a</TD><TD>b</TD></TR></TABLE>", "normal", P F16 "a b </font></p>"},
        {"x<SCRIPT>var hidden = 1;</SCRIPT>y", "normal", P F16 "xy</font></p>"},
        {"<IF VORP>yes<ELSE>no</IF>", "normal", P F16 "yes</font></p>"},
        {"&eacute;t&eacute;", "normal", P F16 "\xC3\xA9t\xC3\xA9</font></p>"},
        {"a&lt;b&amp;c", "normal", P F16 "a&lt;b&amp;c</font></p>"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "normal",
         P F16 "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82</font></p>"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "GB2312", P F16 "\xE4\xB8\xAD\xE6\x96\x87</font></p>"},
        {"smile \xF0\x9F\x98\x80", "normal", P F16 "smile \xF0\x9F\x98\x80</font></p>"},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the source in the message tells
    // which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(Html(c.source, c.charset), c.html) << c.source;
}

TEST_F(PlayerHtml, InteropPythonParserFindsOnlyPlayerTags) {
    // Several of these tags, such as CENTER, HR, TABLE, UL and DIV, are not in the script's
    // allowed set, so they must not reach the output. The same goes for the STYLE attribute of
    // SPAN.
    const char* sources[] = {
        "<B>b</B> <I>i</I> <U>u</U> <FONT FACE=\"Times New Roman\" SIZE=+2 COLOR=red>big</FONT>",
        "<CENTER>mid</CENTER><P ALIGN=right>right</P><HR>after",
        "<A HREF=\"a.html?x=1&y='2'\" TARGET=_top>link</A> <IMG SRC=\"p.png\" WIDTH=4 HEIGHT=4>",
        "<TABLE BORDER=1><TR><TD><B>a</B></TD><TD BGCOLOR=yellow>b</TD></TR></TABLE>",
        "<SCRIPT>var x = \"<B>\";</SCRIPT><IF VORP>yes<ELSE>no</IF> a<b&c &lt;d&gt; \"q\" 'a'",
        "<UL><LI>one<LI>two</UL><DIV>div</DIV><SPAN STYLE=\"color:red\">span</SPAN>",
        "\xD0\x9F\xD1\x80\xD0\xB8 \xF0\x9F\x98\x80 &eacute;",
    };
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "player_html";
    std::filesystem::create_directories(dir);
    std::filesystem::path input = dir / "pages.txt";
    {
        // The inner block closes the stream, which flushes the pages to disk before the command
        // reads them.
        std::ofstream out(input, std::ios::binary);
        for (const char* source : sources) {
            std::string html = Html(source);
            // The script takes each line as a whole page, so a newline inside one would split it
            // in two.
            ASSERT_EQ(html.find('\n'), std::string::npos);
            out << html << "\n";
        }
    }
    std::filesystem::path script = dir / "check.py";
    {
        std::ofstream out(script);
        // A raw literal keeps the quotes and the regular expression's backslashes as Python needs
        // them. The script looks for quotes in the raw tag text because the parser hands over
        // attribute values already unquoted. A new parser per line keeps an unclosed tag from
        // affecting the next page.
        out << R"PY(
import re, sys
from html.parser import HTMLParser
allowed = {"a": {"href", "target"}, "b": set(), "br": set(), "font": {"face", "size", "color", "letterspacing", "kerning"},
           "i": set(), "img": {"src", "width", "height", "hspace", "vspace", "align", "id"}, "li": set(),
           "p": {"align"}, "span": {"class"}, "textformat": {"leftmargin", "rightmargin", "indent", "blockindent",
           "leading", "tabstops"}, "u": set()}
class Check(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.problems = []
    def handle_starttag(self, tag, attrs):
        if tag not in allowed:
            self.problems.append("tag " + tag)
            return
        for name, value in attrs:
            if name not in allowed[tag]:
                self.problems.append("attribute " + name + " of " + tag)
        raw = self.get_starttag_text()
        for m in re.finditer(r'\s([a-zA-Z]+)=(.)', raw):
            if m.group(2) != '"':
                self.problems.append("unquoted " + m.group(1))
    def handle_endtag(self, tag):
        if tag not in allowed:
            self.problems.append("end tag " + tag)
    def handle_comment(self, data):
        self.problems.append("comment")
    def handle_decl(self, decl):
        self.problems.append("declaration")
problems = []
for line in open(sys.argv[1], encoding="utf-8"):
    c = Check()
    c.feed(line.rstrip("\n"))
    c.close()
    problems += c.problems
print("ok" if not problems else "; ".join(problems))
)PY";
    }
    std::string output, command = kSystemPython;
    command += ' ';
    // The temporary directory's path may hold spaces or shell characters, so both paths are
    // quoted.
    command += ShellQuote(script.string());
    command += ' ';
    command += ShellQuote(input.string());
    // The script ends normally even when it finds problems, so this check covers only whether it
    // ran; the findings are in the output.
    ASSERT_EQ(RunCommand(command, &output), 0);
    EXPECT_EQ(output, "ok\n");
}
