// HTMLElements drawn by our preview beside Ruffle's screenshots of their Flash 8 exports, compared
// outside a band around the edges of ours: fixture pages in the flash style (device and embedded
// fonts) and the sprite style's four font modes; a page scrolled to its end by moveScroll(1); a link
// clicked in the player. One browser plays every movie.
#include <gtest/gtest.h>
#include "object/object_paths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "codegen/element_export.h"
#include "elements/element_test_support.h"
#include "elements/image.h"
#include "frame_judge.h"
#include "movie_export.h"
#include "page/fields/html_element.h"
#include "page/items/layout_item.h"
#include "raster/image/bitmap_test_support.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "swf/swf_action.h"
#include "swf/rich_text_export.h"
#include "swf/swf_tags.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/timeline_support.h"
#include "values/color_value.h"
#include "values/value_units.h"

using namespace swf_test;

namespace {

// What the player logs when a movie asks to open a URL and the page denies it.
const char* const kUrlRefused = "SWF tried to open a URL, but opening URLs is not allowed";

constexpr int32_t kWidth = 320, kHeight = 200;

void Set(CObject* o, const char* name, CUnit* v) {
    AddReference(v);
    o->SetPropertyUnit(name, v, 0, nullptr);
    ReleaseReference(v);
}

// Links a scroll bar element to the text it scrolls, by the text's path from the bar.
void LinkScroll(CObject* scroll, CObject* text) {
    CString path;
    text->GetPath(path, kPathRelative, scroll, false);
    Set(scroll, "link", NewStringUnit(path.data));
}

struct Page {
    const char* name;
    const char* source;
    bool darkBackground;
    const char* charset = nullptr;  // font_charset when not "normal"
    bool overBox = false;           // background off, over a green box (another element) that shows through
};

const Page kPages[] = {
    {"fonts", "<B>Bold</B> <I>italic</I> <U>under</U> <FONT SIZE=+2 COLOR=#C00000>big red</FONT> "
              "<FONT FACE=\"Courier New\">mono</FONT> <A HREF=\"x.html\">a link</A><BR>"
              "plain words that wrap over the line end of the box",
     false},
    {"rule", "<CENTER>centred</CENTER><HR>after the rule<HR SIZE=4>", false},
    {"white", "<FONT COLOR=white>white on dark</FONT> and <B><FONT COLOR=yellow>yellow</FONT></B>", true},
    {"overflow", "one<BR>two<BR>three<BR>four<BR>five<BR>six<BR>seven<BR>eight<BR>nine<BR>ten", false},
    {"cyrillic", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80: "
                 "<B>\xd0\xb6\xd0\xb8\xd1\x80\xd0\xbd\xd1\x8b\xd0\xb9</B> \xd1\x82\xd0\xb5\xd0\xba\xd1\x81\xd1\x82",
     false},
    {"bullets", "<UL><LI>first point<LI>second point</UL>after the list", false},
    // A bullet whose picture is missing is drawn as a disc (large enough to show outside the edge band).
    {"disc", "<FONT SIZE=7 COLOR=#0000C0><UL><LI SRC=\"no such picture.gif\">big<LI>two</UL></FONT>", false},
    {"cjk", "\xe4\xb8\xad\xe6\x96\x87\xe6\xb5\x8b\xe8\xaf\x95 <B>\xe6\xb1\x89\xe5\xad\x97</B> abc", false, "chinese"},
    {"table", "<TABLE BORDER=1><TR><TD>one</TD><TD>two</TD></TR><TR><TD>three</TD><TD>four</TD></TR></TABLE>",
     false},
    {"clear", "<B>no background</B> over <FONT COLOR=#FFFF00>a green box</FONT> that shows through", false, nullptr,
     true},
};

struct Mode {
    const char* name;
    const char* style;
    const char* fonts;      // export_extended_font
    const char* flashFont;  // export_flash_font
};

const Mode kModes[] = {
    {"flash_device", "flash", "system", "system"}, {"flash_embedded", "flash", "system", "export"},
    {"system", "extended", "system", "system"},    {"bitmap", "extended", "bitmap", "system"},
    {"sunken", "extended", "sunken", "system"},    {"export", "extended", "export", "system"},
};

CMovie* Stage(const Page& page, const Mode& mode) {
    auto* movie = static_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
    bitmap_test::SetNumber(movie, "bitmap_width", kWidth);
    bitmap_test::SetNumber(movie, "bitmap_height", kHeight);
    bitmap_test::SetNumber(movie, "color_depth", 3);
    if (page.overBox) {
        auto* box = static_cast<CHTMLElement*>(CreateObjectByName("HTMLElement", nullptr));
        box->SetName("box", 0);
        Set(box, "export_style", NewStringUnit(mode.style));
        Set(box, "background", NewBooleanUnit(true));
        Set(box, "background_color", NewColorUnit(40, 120, 60, 255));
        box->SetBitmapSize(280, 160, 3);
        box->SetCenter(0, 0);
        movie->AddUnit(box, -1, kItemParent);
        CPlaceUnit* under = AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(box);
        under->flags = kRecordStart;
        under->SetX(10);
        under->SetY(10);
    }
    auto* e = static_cast<CHTMLElement*>(CreateObjectByName("HTMLElement", nullptr));
    e->SetName("text", 0);
    e->SetInitText(page.source);
    Set(e, "export_style", NewStringUnit(mode.style));
    Set(e, "export_extended_font", NewStringUnit(mode.fonts));
    Set(e, "export_flash_font", NewStringUnit(mode.flashFont));
    if (page.charset != nullptr)
        Set(e, "font_charset", NewStringUnit(page.charset));
    Set(e, "background", NewBooleanUnit(!page.overBox));
    if (page.darkBackground)
        Set(e, "background_color", NewColorUnit(30, 40, 90, 255));
    e->SetBitmapSize(240, 120, 3);
    e->SetCenter(0, 0);
    movie->AddUnit(e, -1, kItemParent);
    CPlaceUnit* r = AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(e);
    r->flags = kRecordStart;
    r->SetX(30);
    r->SetY(30);
    return movie;
}

// The overflow page with a (stand-in) scroll bar element linked to it, and a second frame that calls
// text1.moveScroll(1). The preview scrolls through the page's own moveScroll; the export's frame 1 calls
// the sprite's function (the flash style's field: the one its placement code defines).
CMovie* StageScrolled(const Mode& mode, bool preview) {
    CMovie* movie = Stage(kPages[3], mode);
    CArray* build = movie->GetOrCreateBuildArray();
    build->GetFrame(1);
    auto* e = static_cast<CHTMLElement*>(movie->ItemAt(0));
    auto* scroll = static_cast<CObject*>(CreateObjectByName("ScrollElement", nullptr));
    scroll->SetName("bar", 0);
    movie->AddUnit(scroll, -1, kItemParent);
    LinkScroll(scroll, e);
    if (preview) {
        e->EnsureScrollbars();
        e->EnsureLoaded(true);
        e->LayoutFromInitText();
        e->Evaluate("window.moveScroll(1)");
        EXPECT_EQ(e->GetScrollY(), e->scrollLimitY - e->CanvasHeight()) << "the preview did not scroll to the end";
        return movie;
    }
    auto* call = new CSwfDoAction;
    call->AddRecord(MakeSwfActionPushInteger(1));
    call->AddRecord(MakeSwfActionPushInteger(1));
    call->AddRecord(MakeSwfActionPushString("text1"));  // the export's instance name of "text"
    call->AddRecord(MakeSwfAction(0x1C));  // GetVariable
    call->AddRecord(MakeSwfActionPushString("moveScroll"));
    call->AddRecord(MakeSwfAction(0x52));  // CallMethod
    call->AddRecord(MakeSwfAction(0x17));  // Pop
    AsFrame(build->GetFrame(1))->AttachDeferredRecord(call);
    return movie;
}

// A page that is one link; where its middle lies on the stage.
const Page kLinkPage = {"link", "<A HREF=\"x.html\">a link to click</A> and text", false};

void LinkMiddle(const Mode& mode, int32_t& x, int32_t& y) {
    CMovie* movie = Stage(kLinkPage, mode);
    AddReference(movie);
    auto* e = static_cast<CHTMLElement*>(movie->ItemAt(0));
    e->LayoutFromInitText();
    x = y = -1;
    if (!e->buttons.empty()) {
        CItemRect r = static_cast<CButtonItem*>(e->buttons.front())->Bounds();
        x = 30 + (r.left + r.right) / 2;
        y = 30 + (r.top + r.bottom) / 2;
    }
    ReleaseReference(movie);
}

// Where the first bullet without a picture has its disc's centre on the stage.
void DiscCentre(const Mode& mode, int32_t& x, int32_t& y) {
    CMovie* movie = Stage(kPages[6], mode);
    AddReference(movie);
    auto* e = static_cast<CHTMLElement*>(movie->ItemAt(0));
    e->LayoutFromInitText();
    x = y = -1;
    for (CLayoutItem* item : e->items)
        if (item->GetKind() == kItemPicture && static_cast<CPictureItem*>(item)->picture == nullptr) {
            x = 30 + item->x + item->width / 3;
            y = 30 + item->y + item->height / 2;
            break;
        }
    ReleaseReference(movie);
}

// The stage points of each picture of a page: inside its red frame, and its blue middle.
std::vector<std::pair<int32_t, int32_t>> PicturePoints(const Page& page, const Mode& mode, bool middle) {
    std::vector<std::pair<int32_t, int32_t>> out;
    CMovie* movie = Stage(page, mode);
    AddReference(movie);
    auto* e = static_cast<CHTMLElement*>(movie->ItemAt(0));
    e->LayoutFromInitText();
    for (CLayoutItem* item : e->items) {
        if (item->GetKind() != kItemImage) continue;
        auto* image = static_cast<CImageItem*>(item);
        int32_t left = 30 + item->x + image->hSpace, top = 30 + item->y + image->vSpace;
        int32_t w = item->width - 2 * image->hSpace, h = item->height - 2 * image->vSpace;
        if (middle) out.emplace_back(left + w / 2, top + h / 2);
        else out.emplace_back(left + 2, top + h / 2);
    }
    ReleaseReference(movie);
    return out;
}

// Pixels of two pictures differing by over 10% (no band), -1 when the comparison failed.
long long Differing(const std::string& a, const std::string& b) {
    std::string out;
    RunCommand("compare -metric AE -fuzz 10% " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1", &out);
    long long n = -1;
    return std::sscanf(out.c_str(), "%lld", &n) == 1 ? n : -1;
}


// Pixels inside a rectangle of two pictures where a channel differs by more than 3% (-1 when the
// comparison failed).
long long DifferingInside(const std::string& a, const std::string& b, int32_t x, int32_t y, int32_t w, int32_t h) {
    std::string out;
    std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
    RunCommand("convert " + ShellQuote(a) + " " + ShellQuote(b) + " -alpha off -crop " + crop +
                   " +repage -compose difference -composite -separate -evaluate-sequence max -threshold 3% "
                   "-format '%[fx:int(mean*w*h+0.5)]' info: 2>&1",
               &out);
    long long n = -1;
    return std::sscanf(out.c_str(), "%lld", &n) == 1 ? n : -1;
}
}  // namespace

TEST(RichTextRuffleInterop, PreviewMatchesRuffleOutsideTheEdges) {
    timeline_test::EnsureSetup();
    element_test::InitElementScripts();
    ErrorSink sink;
    FrameJudge judge(kWidth, kHeight);
    judge.deviceFontRenderer = "canvas";
    for (const Mode& mode : kModes)
        for (const Page& page : kPages)
            judge.Add(std::string(mode.name) + "_" + page.name, [&]() { return Stage(page, mode); }, {0});
    for (const Mode& mode : kModes) {
        int32_t calls = 0;
        // The judge builds the export's movie first, then the preview's.
        judge.Add(std::string(mode.name) + "_scrolled", [&]() { return StageScrolled(mode, calls++ == 1); }, {1});
    }
    // Pictures at their own size and scaled, with spacing, in the sprite's modes (the player's HTML
    // reader skips img).
    std::string gif = TestTempDir() + "/picture.gif";
    ASSERT_EQ(RunCommand("convert -size 40x24 xc:'#E03030' -fill '#2040C0' -draw 'rectangle 8,6 31,17' " + ShellQuote(gif)), 0);
    std::string pictureSource = "before <IMG SRC=\"" + gif + "\" HSPACE=3 VSPACE=2> middle<BR><IMG SRC=\"" + gif +
                                "\" WIDTH=80 HEIGHT=36> after";
    const Page picturePage = {"picture", pictureSource.c_str(), false};
    for (const Mode& mode : kModes) {
        if (std::string(mode.style) == "flash") continue;
        judge.Add(std::string(mode.name) + "_picture", [&]() { return Stage(picturePage, mode); }, {0});
    }
    size_t linksFrom = judge.Frames().size();
    for (const Mode& mode : kModes) {
        int32_t x = -1, y = -1;
        LinkMiddle(mode, x, y);
        ASSERT_GE(x, 0) << mode.name;
        judge.Add(std::string(mode.name) + "_link", [&]() { return Stage(kLinkPage, mode); }, {0});
        judge.ClickLast(x, y, kUrlRefused);
    }
    if (BrowserJudgesSkipped())
        GTEST_SKIP() << kBrowserJudgesSkipped;
    std::string output;
    ASSERT_TRUE(judge.Run(output)) << output;
    for (const JudgedFrame& f : judge.Frames()) {
        SCOPED_TRACE(f.movie);
        ASSERT_GE(f.differing, 0) << output;
        std::printf("rich text %s: %lld of %lld pixels differ outside the band\n", f.movie.c_str(),
                    static_cast<long long>(f.differing), static_cast<long long>(f.pixels));
        EXPECT_LE(f.differing, f.pixels / 100) << f.ours << " " << f.theirs;
    }
    // The sprite's disc is there on both sides in the list's colour (the band rule alone would let a
    // missing one pass: it is small). The flash style's field draws the player's own bullet.
    for (const JudgedFrame& f : judge.Frames()) {
        if (f.movie.find("_disc") == std::string::npos || f.movie.rfind("flash", 0) == 0) continue;
        int32_t x = -1, y = -1;
        DiscCentre(kModes[0], x, y);
        ASSERT_GE(x, 0);
        EXPECT_TRUE(PixelNear(f.ours, x, y, 0, 0, 192)) << f.movie;
        EXPECT_TRUE(PixelNear(f.theirs, x, y, 0, 0, 192)) << f.movie << " " << f.theirs;
    }
    // The green box shows through the text element's box on both sides (a box drawn opaque would
    // hide it under white or the background colour).
    for (const JudgedFrame& f : judge.Frames()) {
        if (f.movie.find("_clear") == std::string::npos) continue;
        for (const std::string& png : {f.ours, f.theirs})
            EXPECT_TRUE(PixelNear(png, 30 + 230, 30 + 110, 40, 120, 60)) << png;
    }
    // Both sides moved: the scrolled pictures are far from the unscrolled ones (the band rule alone is
    // lenient with thin text that moved). The flash style's field scrolls by whole lines, ending on the
    // same last line.
    for (const JudgedFrame& f : judge.Frames()) {
        size_t at = f.movie.find("_scrolled");
        if (at == std::string::npos) continue;
        const JudgedFrame* unscrolled = nullptr;
        for (const JudgedFrame& g : judge.Frames())
            if (g.movie == f.movie.substr(0, at) + "_overflow") unscrolled = &g;
        ASSERT_NE(unscrolled, nullptr) << f.movie;
        EXPECT_GT(Differing(f.theirs, unscrolled->theirs), 640) << f.movie << ": the player did not scroll";
        EXPECT_GT(Differing(f.ours, unscrolled->ours), 640) << f.movie << ": the preview did not scroll";
    }
    // Both pictures are there on both sides: red at the left edge, blue in the middle.
    for (const JudgedFrame& f : judge.Frames()) {
        if (f.movie.find("_picture") == std::string::npos) continue;
        std::vector<std::pair<int32_t, int32_t>> edges = PicturePoints(picturePage, kModes[2], false);
        std::vector<std::pair<int32_t, int32_t>> middles = PicturePoints(picturePage, kModes[2], true);
        ASSERT_EQ(edges.size(), 2u);
        for (size_t i = 0; i < edges.size(); i++)
            for (const std::string& png : {f.ours, f.theirs}) {
                EXPECT_TRUE(PixelNear(png, edges[i].first, edges[i].second, 0xE0, 0x30, 0x30)) << png << " " << i;
                EXPECT_TRUE(PixelNear(png, middles[i].first, middles[i].second, 0x20, 0x40, 0xC0)) << png << " " << i;
            }
    }
    // The bitmap mode draws our own pixels: over the element's whole box the player shows every pixel
    // as the preview does, within 3% a channel, on the pages over the element's background. (Pictures
    // go through the project's lossless quality table, which moves a colour by up to 8.)
    for (const JudgedFrame& f : judge.Frames()) {
        if (f.movie.rfind("bitmap_", 0) != 0 || f.movie == "bitmap_clear" || f.movie == "bitmap_picture") continue;
        long long n = DifferingInside(f.ours, f.theirs, 30, 30, 240, 120);
        std::printf("rich text %s: %lld pixels differ by over 3%% inside the frame\n", f.movie.c_str(), n);
        EXPECT_EQ(n, 0) << f.movie << " " << f.ours << " " << f.theirs;
    }
    // The player refused the clicked link's URL.
    for (size_t i = linksFrom; i < judge.Frames().size(); i++)
        EXPECT_NE(judge.Frames()[i].clickLog.find(kUrlRefused),
                  std::string::npos)
            << judge.Frames()[i].movie << ":\n" << judge.Frames()[i].clickLog;
}


// The scroll functions reach the linked scroll bar through its path: in the player, onScroller calls
// the bar's setRatio (a stand-in that traces) with the share clickScroll scrolled, in the flash style
// (the field's onScroller, called by hand: Ruffle does not raise it when a script sets scroll) and the
// sprite style (clickScroll calls it; the sprite's share is two lines of the page's overflow).
TEST(RichTextRuffleInterop, ScrollBarPathResolvesInThePlayer) {
    timeline_test::EnsureSetup();
    element_test::InitElementScripts();
    if (BrowserJudgesSkipped())
        GTEST_SKIP() << kBrowserJudgesSkipped;
    ErrorSink sink;
    const Mode* modes[] = {&kModes[0], &kModes[2]};
    std::string job = TestTempDir() + "/scroll_path.json";
    std::string movies;
    double spriteShare = 0;
    for (const Mode* mode : modes) {
        CMovie* movie = Stage(kPages[3], *mode);
        AddReference(movie);
        CArray* build = movie->GetOrCreateBuildArray();
        build->GetFrame(1);
        auto* e = static_cast<CHTMLElement*>(movie->ItemAt(0));
        auto* scroll = static_cast<CObject*>(CreateObjectByName("ScrollElement", nullptr));
        scroll->SetName("bar", 0);
        movie->AddUnit(scroll, -1, kItemParent);
        LinkScroll(scroll, e);
        e->LayoutFromInitText();
        spriteShare = 2.0 * e->GetLineHeight() / std::max(1, e->scrollLimitY - e->CanvasHeight());
        CSwfDoAction* code = CompileElementActionsAt(
            movie,
            "bar1 = new Object(); bar1.setRatio = function (r){ trace(\"setRatio \" + r); }; text1.clickScroll(2); text1.onScroller(); trace(\"scrolled\");", 1);
        ASSERT_NE(code, nullptr) << mode->name;
        AsFrame(build->GetFrame(1))->AttachDeferredRecord(code);
        MovieExportOptions options;
        options.holdFrame = 1;
        options.width = kWidth;
        options.height = kHeight;
        std::string file = ExportMovieForTest(movie, std::string("scroll_path_") + mode->name + ".swf", options);
        ReleaseReference(movie);
        ASSERT_FALSE(file.empty());
        movies += std::string(movies.empty() ? "" : ", ") + "{\"file\": \"" + file + "\", \"width\": " +
                  std::to_string(kWidth) + ", \"height\": " + std::to_string(kHeight) +
                  ", \"until\": \"scrolled\"}";
    }
    PutFile(job, "{\"movies\": [" + movies + "]}");
    std::string output;
    ASSERT_EQ(RunCommand(RuffleDriverCommand(job), &output), 0) << output;
    EXPECT_EQ(output.find("ERROR "), std::string::npos) << output;
    for (const Mode* mode : modes) {
        size_t at = output.find(std::string("MOVIE scroll_path_") + mode->name + ".swf");
        ASSERT_NE(at, std::string::npos) << output;
        size_t end = output.find("MOVIE ", at + 6);
        std::string own = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t ratio = own.find("TRACE setRatio ");
        EXPECT_NE(ratio, std::string::npos) << mode->name << ": the bar was not reached\n" << own;
        if (ratio == std::string::npos) continue;
        double r = std::atof(own.c_str() + ratio + 15);
        EXPECT_GT(r, 0) << own;
        EXPECT_LE(r, 1) << own;
        if (std::string(mode->style) != "flash") {
            EXPECT_NEAR(r, spriteShare, 1e-6) << own;
        }
    }
}
