// Page drawing judged from outside: fixture pages are drawn here and by draw_reference.py (PIL and
// cairo, from the drawing rules), and ImageMagick's compare counts the pixels that differ.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "page/items/item_pools.h"
#include "page/page_draw.h"
#include "page/vector_frames.h"
#include "page_draw_support.h"
#include "support/test_files.h"

using namespace page_test;

namespace {

// Initialised with the other statics of this file, so TestTempDir is called here before main
// starts the first test.
[[maybe_unused]] const std::string g_ownFolders = TestTempDir();

// The pieces joined (GCC 12 warns falsely about chains of + on temporary strings).
std::string Cat(std::initializer_list<std::string> parts) {
    // Taking std::string parts lets literals, const char pointers and strings mix in one call. A
    // null pointer must not be passed, since a std::string cannot be built from it.
    std::string out;
    for (const std::string& p : parts) out += p;
    return out;
}

// One script serves two commands: "page" draws a description written by DescribePage into a
// picture, and "band" takes two pictures of a vector frame and prints two counts.
const std::string kReference = Cat({VORP_FIXTURES_DIR, "/page/draw_reference.py"});

// The page's items as the reference script reads them.
std::string DescribePage(CHTML* page, const std::string& bindings, int32_t border, uint32_t borderColor) {
    // The JSON is put together by hand and nothing is escaped. The bindings text goes in as it
    // stands between braces, so it must be empty or a comma-separated list of complete members
    // such as "r":"3".
    std::ostringstream out;
    out << "{\"width\":" << page->CanvasWidth() << ",\"height\":" << page->CanvasHeight()
        << ",\"background\":" << page->background << ",\"border\":" << border << ",\"borderColor\":" << borderColor
        << ",\"baseColor\":" << page->baseFont.color << ",\"baseLink\":" << page->baseFont.linkColor
        << ",\"bindings\":{" << bindings << "},\"items\":[";
    // The comma goes before each item but the first, so a page without items gives a valid empty
    // list.
    bool first = true;
    for (CLayoutItem* item : page->items) {
        if (!first) out << ',';
        first = false;
        int32_t kind = item->GetKind();
        // Kept as edges, because a button may replace the rectangle with its Bounds() below. Width
        // and height are worked out again by subtraction when written.
        CItemRect r{item->x, item->y, item->x + item->width, item->y + item->height};
        bool empty = false;
        if (kind == kItemButton) {
            auto* b = static_cast<CButtonItem*>(item);
            // A button without children has no content to take bounds from. It keeps its own
            // rectangle and is reported as not visible, even if its visible flag is set.
            empty = b->children.empty();
            if (!empty) r = b->Bounds();
        }
        out << "{\"kind\":" << kind << ",\"x\":" << r.left << ",\"y\":" << r.top << ",\"w\":" << r.right - r.left
            << ",\"h\":" << r.bottom - r.top << ",\"visible\":" << int(item->visible && !empty);
        if (kind == kItemButton) {
            auto* b = static_cast<CButtonItem*>(item);
            // The int() casts matter for byte-sized fields, which a stream prints as characters:
            // state 10 would otherwise put a raw line feed into the JSON instead of the digits 10.
            out << ",\"state\":" << int(b->state) << ",\"flat\":" << int(b->flat) << ",\"style\":" << int(b->style)
                << ",\"hasBackground\":" << int(b->hasBackground) << ",\"bg\":" << b->backgroundColor;
        } else if (kind == kItemTable) {
            auto* t = static_cast<CTableItem*>(item);
            out << ",\"borderStyle\":" << int(t->borderStyle) << ",\"borderColor\":" << t->borderColor
                << ",\"hasBackground\":" << int(t->hasBackground) << ",\"bg\":" << t->backgroundColor;
        } else if (kind == kItemRow) {
            auto* r = static_cast<CTableRowItem*>(item);
            out << ",\"hasBorder\":" << int(r->hasBorder) << ",\"borderColor\":" << r->borderColor
                << ",\"hasBackground\":" << int(r->hasBackground) << ",\"bg\":" << r->backgroundColor;
        } else if (kind == kItemCell) {
            auto* c = static_cast<CTableCellItem*>(item);
            out << ",\"borderStyle\":" << int(c->borderStyle) << ",\"borderColor\":" << c->borderColor
                << ",\"hasBackground\":" << int(c->hasBackground) << ",\"bg\":" << c->backgroundColor;
        } else if (kind == kItemFont) {
            auto* f = static_cast<CFontItem*>(item);
            out << ",\"useColors\":" << int(f->useColors) << ",\"color\":" << f->color << ",\"linkColor\":" << f->linkColor;
        } else if (kind == kItemPicture) {
            auto* p = static_cast<CPictureItem*>(item);
            // The hover state of a picture is not looked up but written as a constant 0. A fixture
            // that hovers a picture would have to pass the real state here.
            out << ",\"hasPicture\":" << (p->picture != nullptr ? 1 : 0) << ",\"hovered\":0";
        } else if (kind == kItemGroupBox) {
            out << ",\"captionHeight\":" << static_cast<CGroupBoxItem*>(item)->captionHeight;
        } else if (kind == kItemRectangle) {
            auto* r = static_cast<CRectangleItem*>(item);
            out << ",\"color\":" << r->color << ",\"hasFrame\":" << int(r->hasFrame) << ",\"frameColor\":" << r->frameColor;
        } else if (kind == kItemProgress) {
            auto* p = static_cast<CProgressItem*>(item);
            // A stream prints six significant digits by default, so 0.37 stays 0.37 and 1.0
            // becomes 1. A fraction with more digits would reach the reference rounded.
            out << ",\"color\":" << p->color << ",\"fraction\":" << p->fraction;
        } else if (kind == kItemRadio || kind == kItemCheckBox) {
            auto* input = static_cast<CInputItem*>(item);
            // An absent attribute leaves its key out altogether, so the reference can tell it from
            // an empty one. Names and values used in fixtures must be free of quotes and
            // backslashes, as they are not escaped.
            if (input->GetAttribute("name")) out << ",\"name\":\"" << input->GetAttribute("name") << "\"";
            if (input->GetAttribute("value")) out << ",\"value\":\"" << input->GetAttribute("value") << "\"";
            out << ",\"pressed\":" << int(input->pressed);
        }
        // Kinds without a branch above, characters among them, carry just kind, rectangle and
        // visibility. The description therefore tells the reference where text stands but not what
        // it says.
        out << '}';
    }
    out << "]}";
    return out.str();
}

// The table rows fill this struct by position, so the order of the fields is part of each row. The
// pointers are not owned and must stay valid while the fixture is in use.
struct Fixture {
    const char* name;
    const char* source;
    const char* bindings;  // the values the page's LET defines, as the reference sees them
    int32_t width, height;
    std::function<void(CHTML*)> adjust;  // after the layout, before drawing
    int32_t border = 0;
    const char* borderType = "";
};

// The number of pixels ImageMagick finds different between our drawing and the reference.
std::string CompareWithReference(const Fixture& f) {
    // Failures come back in the same string as the pixel count. The caller compares with "0", so a
    // missing canvas or a failed script shows its reason in the test message.
    Page page(f.source);
    if (!GiveCanvas(page.get(), f.width, f.height)) return "no canvas";
    page->Parse();
    page->Layout(f.width, true);
    // The page learns its border by name, the reference by the number handed to DescribePage, so
    // both columns of a fixture must agree: 2 goes with plain, 3 with raised, 4 with sunken and 5
    // with groove. With 0 the page keeps its own border settings.
    if (f.border != 0) {
        page->borderOn = true;
        page->borderType = f.borderType;
    }
    // This has to come after parsing, which creates the items to adjust, and before both the
    // drawing and DescribePage, so that our picture and the reference show the same states.
    if (f.adjust) f.adjust(page.get());
    RedrawPage(page.get(), kPageDrawNoInvalidate);
    std::string dir = TestTempDir();
    dir += "/draw_";
    dir += f.name;
    // Fixture names may contain spaces, as in "flat buttons", so these paths go through ShellQuote
    // wherever they enter a command.
    std::string ours = dir + "/ours.ppm", reference = dir + "/reference.png", json = dir + "/case.json";
    // The description is written before the picture because WritePpm opens its file with fopen,
    // which creates no folders; the folder of the case has to exist by then.
    PutFile(json, DescribePage(page.get(), f.bindings, f.border, 0));
    if (!WritePpm(page.get(), ours)) return "cannot write";
    std::string output;
    // Joining the error stream to the output puts the script's own error text into the string
    // returned when the status is not 0.
    int status = RunCommand(Cat({kSystemPython, " ", ShellQuote(kReference), " page ", ShellQuote(json), " ", ShellQuote(ours),
                                 " ", ShellQuote(reference), " 2>&1"}),
                            &output);
    if (status != 0) return "reference failed: " + output;
    std::string ae;
    // ImageMagick's compare prints the metric on the error stream, hence the redirection. Its exit
    // status is not used, since it is also nonzero when the pictures merely differ. If the command
    // cannot run, the shell's message lands in the result and does not equal "0".
    RunCommand("compare -metric AE " + ShellQuote(ours) + " " + ShellQuote(reference) + " " +
               ShellQuote(dir + "/diff.png") + " 2>&1", &ae);
    return ae;
}

void SetButtons(CHTML* page, std::initializer_list<int> states) {
    // States are handed out in the order of page->buttons. Buttons beyond the end of the list keep
    // their state and surplus states are dropped without notice, so a caller that needs an exact
    // match must check the count itself.
    auto it = states.begin();
    for (CLayoutItem* item : page->buttons)
        if (it != states.end()) static_cast<CButtonItem*>(item)->state = static_cast<uint8_t>(*it++);
}

void SetProgress(CHTML* page, std::initializer_list<double> fractions) {
    // Works like SetButtons but walks all items. The kind is tested first, so a fraction is used
    // up by a progress bar and not by the items between: {0.37, 1.0, 0.0} fills three bars in page
    // order.
    auto it = fractions.begin();
    for (CLayoutItem* item : page->items)
        if (item->GetKind() == kItemProgress && it != fractions.end()) static_cast<CProgressItem*>(item)->fraction = *it++;
}

TEST(PageDrawInterop, PixelsWithoutTextEqualTheReference) {
    // Every button state 0-14 at flatness 1 and at flatness 2, and four buttons without content.
    std::string flatButtons;
    for (const char* flatness : {"flat", "flatter"})
        for (int32_t state = 0; state < 15; state++)
            flatButtons += Cat({"<BUTTON ", flatness, state == 7 ? " bgcolor=#FFCC00" : "", "><RECTANGLE WIDTH=14 HEIGHT=8 COLOR=",
                                flatness[4] == 0 ? "#00AA00" : "#0000AA", "></BUTTON>", state == 7 || state == 14 ? "<BR>" : " "});
    // These follow the 30 buttons above, so the last four values of the "flat buttons" list, 1, 2,
    // 10 and 11, are meant for them. The list must keep 34 entries to match.
    flatButtons += "<BUTTON flat></BUTTON> <BUTTON flat></BUTTON> <BUTTON flat></BUTTON> <BUTTON flat></BUTTON>";
    // The "flat buttons" row holds flatButtons.c_str(), so that string must not change from here
    // on. Where a page has LET values, the bindings column must repeat them, with numbers and
    // booleans written as strings.
    const Fixture fixtures[] = {
        {"rules", "<BODY BGCOLOR=#336699><HR><HR SIZE=1><HR SIZE=6 WIDTH=50%>a<VR>b", "", 160, 80, nullptr},
        {"tables",
         "<TABLE BORDERSTYLE=RAISED BGCOLOR=#FFFF00 CELLPADDING=4><TR><TD BORDERSTYLE=SUNKEN><RECTANGLE WIDTH=20 "
         "HEIGHT=10 COLOR=blue></TD><TD BORDERCOLOR=#FF0000 BGCOLOR=#00FF00><RECTANGLE WIDTH=8 HEIGHT=8 "
         "COLOR=red></TD></TR></TABLE><TABLE BORDERSTYLE=RIDGE><TR BGCOLOR=#C0C0FF BORDERCOLOR=#000080><TD "
         "BORDERSTYLE=GROOVE><RECTANGLE WIDTH=30 HEIGHT=6 COLOR=black></TD></TR></TABLE><TABLE BORDERSTYLE=GROOVE "
         "BGCOLOR=#FFE0E0><TR><TD BORDERSTYLE=RIDGE><RECTANGLE WIDTH=12 HEIGHT=12 COLOR=#808000></TD></TR></TABLE>"
         "<TABLE BORDERCOLOR=#008000 BORDERSTYLE=SUNKEN BGCOLOR=#E0FFE0><TR><TD BORDERSTYLE=RAISED><RECTANGLE "
         "WIDTH=5 HEIGHT=5 COLOR=#00FFFF></TD></TR></TABLE><TABLE BORDERCOLOR=#800000><TR><TD><RECTANGLE WIDTH=9 "
         "HEIGHT=9></TD></TR></TABLE>",
         "", 160, 200, nullptr},
        {"trees",
         "<TREE TYPE=T WIDTH=18 HEIGHT=18><TREE TYPE=L WIDTH=18 HEIGHT=18><TREE TYPE=I WIDTH=18 HEIGHT=18><TREE "
         "TYPE=+ WIDTH=18 HEIGHT=18><TREE TYPE=- WIDTH=18 HEIGHT=18><TREE TYPE=T+ WIDTH=18 HEIGHT=18><TREE TYPE=T- "
         "WIDTH=18 HEIGHT=18><TREE TYPE=L+ WIDTH=18 HEIGHT=18><TREE TYPE=L- WIDTH=18 HEIGHT=18><BR><TREE TYPE=T "
         "WIDTH=17 HEIGHT=21><TREE TYPE=T+ WIDTH=17 HEIGHT=21><TREE TYPE=L- WIDTH=21 HEIGHT=17>",
         "", 200, 60, nullptr},
        {"bullets",
         "<FONT COLOR=#CC0000><UL><LI SRC=missing.gif>one<LI SRC=missing.gif>two<UL><LI SRC=none.gif>three</UL></UL>"
         "<FONT COLOR=#0000CC><UL><LI SRC=missing.gif>four</UL>",
         "", 160, 100, nullptr},
        {"progress", "<PROGRESS HEIGHT=14 COLOR=#0000FF><P><PROGRESS HEIGHT=10 COLOR=#00C000><P><PROGRESS HEIGHT=8>", "", 120,
         70, [](CHTML* p) { SetProgress(p, {0.37, 1.0, 0.0}); }},
        {"shapes",
         "<BODY BGCOLOR=#F0F0E0><RECTANGLE WIDTH=30 HEIGHT=20 COLOR=#FF8800 FRAME=#000000><RECTANGLE WIDTH=10 "
         "HEIGHT=10 COLOR=#FF0000><GROUPBOX><RECTANGLE WIDTH=40 HEIGHT=12 COLOR=#008080></GROUPBOX>",
         "", 140, 90, nullptr},
        {"checks",
         "<LET VALUE={r = 3}><LET VALUE={c = true}><LET VALUE={d = false}><INPUT TYPE=radio NAME=r VALUE=3><INPUT TYPE=radio NAME=r "
         "VALUE=4><INPUT TYPE=radio NAME=nothing VALUE=3><INPUT TYPE=checkbox NAME=c><INPUT TYPE=checkbox "
         "NAME=d><INPUT TYPE=checkbox NAME=nothing><INPUT TYPE=checkbox>",
         "\"r\":\"3\",\"c\":\"true\",\"d\":\"false\"", 200, 40, nullptr},
        {"pressed checks", "<LET VALUE={r = 3}><LET VALUE={c = true}><INPUT TYPE=radio NAME=r VALUE=3><INPUT TYPE=radio NAME=r VALUE=4><INPUT TYPE=checkbox NAME=c>",
         "\"r\":\"3\",\"c\":\"true\"", 120, 30,
         [](CHTML* p) {
             // Pressing is set on top of the bound values, so the three controls show a pressed
             // radio whose value equals r (3), one whose value does not (4), and a pressed check
             // box with c true.
             for (CLayoutItem* item : p->items)
                 if (item->GetKind() == kItemRadio || item->GetKind() == kItemCheckBox) static_cast<CInputItem*>(item)->pressed = 1;
         }},
        {"flat buttons", flatButtons.c_str(), "", 230, 130,
         [](CHTML* p) { SetButtons(p, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                       12, 13, 14, 1, 2, 10, 11}); }},
        {"plain border", "<BODY BGCOLOR=#FFFFE0><RECTANGLE WIDTH=10 HEIGHT=10 COLOR=red>", "", 60, 40, nullptr, 2, "plain"},
        {"raised border", "<RECTANGLE WIDTH=10 HEIGHT=10 COLOR=red>", "", 60, 40, nullptr, 3, "raised"},
        {"sunken border", "<RECTANGLE WIDTH=10 HEIGHT=10 COLOR=red>", "", 60, 40, nullptr, 4, "sunken"},
        {"groove border", "<RECTANGLE WIDTH=10 HEIGHT=10 COLOR=red>", "", 60, 40, nullptr, 5, "groove"},
    };
    for (const Fixture& f : fixtures) {
        std::string ae = CompareWithReference(f);
        // A mismatch does not stop the loop, so one run reports all differing fixtures. The folder
        // named in the message holds the description, both pictures and diff.png.
        EXPECT_EQ(ae, "0") << f.name << " (" << TestTempDir() << "/draw_" << f.name << ")";
    }
}

}  // namespace

namespace {

// The pixels a vector frame changes over a mid-grey canvas lie within its edge width of cairo's
// stroke of the same rounded rectangle, and cover all of that stroke.
TEST(PageDrawInterop, VectorFramesFollowCairosStroke) {
    struct Case {
        const char* name;
        void (*draw)(CHTML*, const CRect&, const CRect&);
        // The edge width in pixels, passed to the script as the tolerance around the stroke.
        int32_t edge;
    };
    const Case frames[] = {{"raised", DrawRaisedButtonFrame, 4}, {"pressed", DrawPressedButtonFrame, 2}};
    for (const Case& frame : frames) {
        for (int32_t height : {18, 19, 20, 21, 22, 24, 26, 40}) {
            // The empty page is neither parsed nor laid out; it serves as the owner of the canvas
            // that the frame functions draw on.
            Page page("");
            ASSERT_TRUE(GiveCanvas(page.get(), 80, 60));
            CBitmapData* data = page->GetBitmapData();
            data->SetColorRgb(0x906030);
            data->FillRect(CRect{0, 0, 80, 60});
            std::string dir = Cat({TestTempDir(), "/frame_", frame.name, std::to_string(height)});
            // The untouched background has to be saved before the frame is drawn, since the pixels
            // the frame changed are found by setting the two pictures side by side.
            ASSERT_TRUE(WritePpm(page.get(), dir + ".back.ppm"));
            // The frame is 60 wide, and at the greatest height, 40, it ends at 48 of 60 rows. At
            // least 8 pixels of background stay free on each side, so stray pixels around the
            // frame still land on the canvas.
            CRect r{10, 8, 70, 8 + height};
            frame.draw(page.get(), r, CRect{0, 0, 80, 60});
            ASSERT_TRUE(WritePpm(page.get(), dir + ".ours.ppm"));
            // The rectangle and the radius are the ones used for this height. ButtonFrameRadius is
            // asked again for each height, so the script's stroke follows a change of the radius
            // rule.
            std::string counts = CommandOutput(Cat({kSystemPython, " ", ShellQuote(kReference), " band ",
                                                    ShellQuote(dir + ".ours.ppm"), " ", ShellQuote(dir + ".back.ppm"),
                                                    " 10 8 70 ", std::to_string(8 + height), " ",
                                                    std::to_string(ButtonFrameRadius(height)), " ",
                                                    std::to_string(frame.edge)}));
            // Both counts must be zero, and the comparison includes the newline the script prints.
            // Error text or missing output therefore fails too.
            EXPECT_EQ(counts, "0 0\n") << frame.name << " " << height;
        }
    }
}

}  // namespace

namespace {

// Pages with text drawn under the pinned fonts of the project's package list, compared with the
// reviewed pictures in tests/fixtures/page/reviewed/ (VORP_WRITE_REFERENCES=1 writes missing ones).
struct TextCase {
    // Also the file name of the picture, as name.ppm in the temporary folder and name.png among
    // the reviewed ones. In TextPagesEqualReviewedPictures a name that starts with "plain" selects
    // plain text parsing as well.
    const char* name;
    const char* source;
    uint32_t flags;
    int32_t width, height;
    std::function<void(CHTML*)> adjust;
};

std::string CompareWithReviewed(const TextCase& c, CHTML* page) {
    std::string dir = TestTempDir();
    std::string ours = dir + "/" + c.name + ".ppm";
    if (!WritePpm(page, ours)) return "cannot write";
    std::string reviewed = Cat({VORP_FIXTURES_DIR, "/page/reviewed/", c.name, ".png"});
    // An empty file counts as missing. A picture that exists is not overwritten even with the
    // variable set, so to renew one it must be deleted first.
    if (GetFile(reviewed).empty()) {
        const char* write = std::getenv("VORP_WRITE_REFERENCES");
        if (write == nullptr || std::string(write) != "1") return "no reviewed picture " + reviewed;
        // After writing, the code goes on to the comparison below, so a failed conversion still
        // shows up as a result other than "0".
        RunCommand(Cat({"mkdir -p ", ShellQuote(Cat({VORP_FIXTURES_DIR, "/page/reviewed"})), " && convert ", ShellQuote(ours),
                        " ", ShellQuote(reviewed)}));
    }
    std::string ae;
    // The null: target discards the difference picture, leaving just the count as output.
    RunCommand("compare -metric AE " + ShellQuote(ours) + " " + ShellQuote(reviewed) + " null: 2>&1", &ae);
    return ae;
}

TEST(PageDrawInterop, TextPagesEqualReviewedPictures) {
    const TextCase cases[] = {
        {"text_fonts",
         "<BODY BGCOLOR=#FFFFF0>Plain <B>bold</B> <I>italic</I> <U>underlined</U> <FONT COLOR=#C00000>red</FONT> "
         "<FONT SIZE=5>large</FONT><BR><A HREF=x.html>a link</A> and <SAMP>sample</SAMP>",
         kPageDrawNoInvalidate, 240, 60, nullptr},
        {"text_controls",
         "<GROUPBOX CAPTION=Settings><BUTTON>Normal</BUTTON> <BUTTON>Pressed</BUTTON> <BUTTON>Hover</BUTTON> "
         "<BUTTON>Checked</BUTTON></GROUPBOX><LET VALUE={tab = 'Two'}><LET VALUE={n = 3}>"
         "<TABCONTROL NAME=tab BGCOLOR=#E8F0FF><TABPAGE caption=One count=n>first<TABPAGE caption=Two>second"
         "<TABPAGE caption=Three count=0>third</TABCONTROL>",
         kPageDrawNoInvalidate, 300, 140,
         [](CHTML* p) {
             int i = 0;
             for (CLayoutItem* item : p->buttons) {
                 auto* b = static_cast<CButtonItem*>(item);
                 // The captions tell the states: Normal gets 1, Pressed 2, Hover 10 and Checked
                 // 11. The counter i also advances for buttons of another style, so such a button
                 // ahead of these four would shift the states.
                 if (b->style == 1) b->state = static_cast<uint8_t>(i == 0 ? 1 : i == 1 ? 2 : i == 2 ? 10 : 11);
                 i++;
             }
             auto* tabs = static_cast<CTabControlItem*>(nullptr);
             for (CLayoutItem* item : p->items)
                 if (item->GetKind() == kItemTabControl) tabs = static_cast<CTabControlItem*>(item);
             if (tabs != nullptr) tabs->hotTab = 2;
         }},
        // A drop-down shows the option its variable names, beside its arrow button.
        {"text_dropdown",
         "<LET VALUE={fruit = 2}>Fruit <SELECT NAME=fruit><OPTION VALUE=1>Apple<OPTION VALUE=2>Banana</SELECT>",
         kPageDrawNoInvalidate, 200, 40, nullptr},
        {"plain_password", "secret", kPageDrawNoInvalidate, 100, 24,
         [](CHTML* p) { p->isPassword = true; }},
        {"plain_colours", "one two three", kPageDrawNoInvalidate, 100, 40,
         [](CHTML* p) {
             p->colourMode = 1;
             uint32_t colours[] = {0x0000C0, 0x00A000, 0xC00000};
             // Three runs placed as words on two lines, whatever the plain layout made of the text.
             int i = 0;
             for (CLayoutItem* item : p->items)
                 if (item->GetKind() == kItemChar) {
                     // The first run goes to (4, 4), the second to (40, 4) and the third to (4,
                     // 20), each in its own colour. A fourth run would take the first colour again
                     // and land on top of the first.
                     item->SetColor(colours[i % 3]);
                     item->x = i == 1 ? 40 : 4;
                     item->y = i == 2 ? 20 : 4;
                     i++;
                 }
         }},
    };
    for (const TextCase& c : cases) {
        // Searching backwards from position 0 can match at the very start alone, so this is a
        // prefix test: true for "plain_colours", false for "text_fonts".
        bool plain = std::string(c.name).rfind("plain", 0) == 0;
        Page page(c.source, plain ? (kPagePlainText | kPageFile) : kPageFile);
        ASSERT_TRUE(GiveCanvas(page.get(), c.width, c.height));
        page->Parse();
        page->Layout(c.width, true);
        if (c.adjust) c.adjust(page.get());
        RedrawPage(page.get(), c.flags);
        EXPECT_EQ(CompareWithReviewed(c, page.get()), "0") << c.name;
    }
}

// Every button state 0-14 at flatness 0, 1 and 2, over a tinted page so that the highlights show,
// held to reviewed pictures pixel for pixel (the raised and pressed frames of flatness 0 are also
// judged against cairo's stroke above).
TEST(PageDrawInterop, ButtonStatesAtEveryFlatnessEqualReviewedPictures) {
    const char* const flatness[] = {"", "flat", "flatter"};
    for (int32_t f = 0; f < 3; f++) {
        std::string source = "<BODY BGCOLOR=#B0C4DE>";
        for (int32_t state = 0; state < 15; state++)
            source += Cat({"<BUTTON ", flatness[f], "><RECTANGLE WIDTH=20 HEIGHT=16 COLOR=#C00000></BUTTON>",
                           state == 7 ? "<BR>" : " "});
        // TextCase keeps bare pointers, so the name and the source live in variables of their own
        // that outlast c.
        const std::string name = Cat({"buttons_flatness", std::to_string(f)});
        TextCase c{name.c_str(), source.c_str(), kPageDrawNoInvalidate, 300, 90, nullptr};
        Page page(c.source, kPageFile);
        ASSERT_TRUE(GiveCanvas(page.get(), c.width, c.height));
        page->Parse();
        page->Layout(c.width, true);
        // SetButtons passes over a wrong count silently, so the count is checked first; otherwise
        // some states could go undrawn or fall on the wrong button.
        ASSERT_EQ(page->buttons.size(), 15u);
        SetButtons(page.get(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
        RedrawPage(page.get(), c.flags);
        EXPECT_EQ(CompareWithReviewed(c, page.get()), "0") << c.name;
    }
}

// What each partial pass draws, seen over a canvas filled with magenta first: 0x1000 only the
// progress bar; 0x40 only the tab captions (no strip frames) and the text input; 0x80 everything but
// the text input (its place gets the page background). The button is hovered and the bar 60 % full.
TEST(PageDrawInterop, PartialPassesEqualReviewedPictures) {
    const char* source =
        "<BODY BGCOLOR=#FFFFE0>Text <BUTTON>Press</BUTTON><HR><LET VALUE={title = 'Hello'}><INPUT TYPE=text NAME=title>"
        "<TABLE BORDERSTYLE=RAISED BGCOLOR=#C0FFC0><TR><TD>cell</TD></TR></TABLE><PROGRESS HEIGHT=12 COLOR=#0000FF>"
        "<LET VALUE={tab = 'One'}><TABCONTROL NAME=tab BGCOLOR=#E8F0FF><TABPAGE caption=One>first<TABPAGE "
        "caption=Two>second</TABCONTROL>";
    const std::pair<const char*, uint32_t> passes[] = {
        {"partial_progress", kPageDrawProgressOnly}, {"partial_inputs", kPageDrawInputsOnly},
        {"partial_no_text_inputs", kPageDrawSkipTextInputs}};
    for (const auto& [name, flags] : passes) {
        TextCase c{name, source, flags | kPageDrawNoInvalidate, 240, 200, nullptr};
        Page page(c.source, kPageFile);
        ASSERT_TRUE(GiveCanvas(page.get(), c.width, c.height));
        page->Parse();
        page->Layout(c.width, true);
        SetButtons(page.get(), {10});
        SetProgress(page.get(), {0.6});
        CBitmapData* data = page->GetBitmapData();
        data->SetColorRgb(0xFF00FF);
        // Painted over the white of GiveCanvas just before drawing. The page background is
        // #FFFFE0, so magenta left in the picture marks places the pass did not touch.
        data->FillRect(CRect{0, 0, c.width, c.height});
        RedrawPage(page.get(), c.flags);
        EXPECT_EQ(CompareWithReviewed(c, page.get()), "0") << c.name;
    }
}

// A text field without background over a dark stage keys out its background; a draw for a
// BitmapData gives white behind the text.
TEST(PageDrawInterop, TextFieldsOverAStageEqualReviewedPictures) {
    for (uint32_t flags : {0u, kDrawIntoBitmapData}) {
        Page stage("");
        ASSERT_TRUE(GiveCanvas(stage.get(), 120, 40));
        CBitmapData* data = stage->GetBitmapData();
        data->SetColorRgb(0x402010);
        data->FillRect(CRect{0, 0, 120, 40});
        Page field("<FONT COLOR=#FFFF00>over the stage</FONT>", kPageFile);
        ASSERT_TRUE(GiveCanvas(field.get(), 100, 24));
        field->Parse();
        field->Layout(100, true);
        // The field covers x 10 to 110 and y 8 to 32 of the 120 by 40 stage, so a margin of stage
        // colour stays visible on all sides for comparison.
        field->SetBounds(10, 8, 100, 24);
        PageDrawHooks hooks;
        hooks.hasBackground = [](CHTML*) { return false; };
        // The hooks are installed without naming a page, so they stay in force until replaced; the
        // default ones are put back right after the draw.
        SetPageDrawHooks(hooks);
        field->baseFont.color = 0x00FFFF;
        // EXPECT and not ASSERT, because an early return here would skip the reset of the hooks
        // and leave later tests drawing without backgrounds.
        EXPECT_TRUE(DrawPageIntoCanvas(field.get(), stage.get(), nullptr, 0, 0, flags));
        SetPageDrawHooks(PageDrawHooks());
        // CompareWithReviewed reads nothing but the name from the case, so the empty source and
        // zero flags have no effect. Each of the two flag values has its own reviewed picture.
        TextCase c{flags == 0 ? "field_keyed" : "field_bitmapdata", "", 0, 120, 40, nullptr};
        EXPECT_EQ(CompareWithReviewed(c, stage.get()), "0") << c.name;
    }
}

}  // namespace
