// Word and cell boxes of our layout against Chromium's on pages written twice: in the page language
// and as hand-written HTML twins (tests/fixtures/page/NAME.html and NAME.twin.html). The twins' font
// sizes and line heights are filled in from the metrics our font items report ({{font:FACE:SIZE}}).
//
// Where the two cannot coincide the comparison allows for it: Chromium's advances are fractional and
// ours whole pixels, so a word's x may differ by 1 pixel plus half a pixel per glyph before it on its
// line (all glyphs of the line when the line is centred or right-aligned); our wrap counts a word's
// trailing blank, so a word within that bound or one blank of the limit may break either way (the rest
// of its block is then not compared); auto table columns carry 1 pixel per word, so cell boxes may also
// differ by 1 per word of the widest line of their row.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "page/items/item_pools.h"
#include "page_test_support.h"
#include "platform/device_context.h"
#include "support/test_files.h"

using namespace page_test;
namespace fs = std::filesystem;

namespace {

struct PageCase {
    const char* name;
    int32_t width;
};

const PageCase kPages[] = {
    {"text_sizes", 500}, {"tables_auto", 600}, {"tables_fixed", 800}, {"spans_nested", 700},
    {"align", 600}, {"long_words", 300}, {"text_sizes", 1200}, {"tables_auto", 1000},
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "font-family:...;font-size:Npx;line-height:Lpx" for the font our pages make of FACE at SIZE.
std::string FontCss(const std::string& face, int32_t size) {
    CFontItem* font = NewFontItem(nullptr);
    font->face = face.c_str();
    font->size = size;
    Page measure;
    CDeviceContext dc;
    measure->MeasureFont(&dc, font, false);
    // The family fontconfig gave our side for the face (Chromium asks fontconfig too, but may settle on
    // another fallback for a face that is not installed).
    char family[64] = {};
    dc.GetTextFace(family, sizeof family);
    char css[200];
    snprintf(css, sizeof css, "font-family:'%s';font-size:%dpx;line-height:%dpx", family, FontPixelHeight(*font),
             font->lineHeight);
    ReleaseLayoutItem(font);
    return css;
}

std::string FillTwin(std::string text) {
    for (size_t at = text.find("{{font:"); at != std::string::npos; at = text.find("{{font:")) {
        size_t end = text.find("}}", at);
        std::string face = text.substr(at + 7, end - at - 7);  // "family:size"
        size_t colon = face.rfind(':');
        text.replace(at, end + 2 - at, FontCss(face.substr(0, colon), std::stoi(face.substr(colon + 1))));
    }
    return text;
}

struct Word {
    std::string text;
    double x, top, width;
    int32_t glyphsBefore = 0;  // on its line, blanks included
    int32_t glyphsOnLine = 0;
    bool aligned = false;      // centred or right-aligned line
    int32_t block = 0;         // index of the paragraph or cell it belongs to
    double blank = 0;
    double right = 0;          // the right limit of its block
    int32_t cell = -1;         // index of the innermost cell holding it
};

struct Cell {
    double x, y, width, height;
    double slack = 0;
};

// Our words and cells after a layout at the width.
void OurBoxes(CHTML* page, std::vector<Word>& words, std::vector<Cell>& cells) {
    int32_t block = 0;
    CFontItem* font = nullptr;
    std::vector<int32_t> cellStack;
    std::vector<int32_t> rights;
    int32_t right = page->layoutCanvasWidth;
    for (CLayoutItem* item : page->items) {
        int32_t kind = item->GetKind();
        if (kind == kItemFont) font = static_cast<CFontItem*>(item);
        if (kind == kItemCell) {
            block++;
            cellStack.push_back(static_cast<int32_t>(cells.size()));
            cells.push_back({double(item->x), double(item->y), double(item->width), double(item->height)});
            rights.push_back(right);
            right = item->x + item->width - static_cast<CTableCellItem*>(item)->cellPadding;
        } else if (kind == kItemCellEnd || kind == kItemBreak || kind == kItemLineEnd) {
            block++;
            if (kind == kItemCellEnd && !rights.empty()) {
                right = rights.back();
                rights.pop_back();
                cellStack.pop_back();
            }
        }
        if (kind != kItemChar) continue;
        auto* c = static_cast<CCharItem*>(item);
        Word w{std::string(c->text.data, size_t(c->text.length)), double(c->x), double(c->y), double(c->width)};
        w.aligned = c->hAlign == kAlignCenter || c->hAlign == kAlignRight;
        w.block = block;
        w.blank = font != nullptr ? font->spaceWidth : 4;
        w.right = right;
        w.cell = cellStack.empty() ? -1 : cellStack.back();
        words.push_back(w);
    }
    // Glyphs before each word on its line, and on the whole line.
    for (size_t i = 0; i < words.size(); i++) {
        if (i > 0 && words[i - 1].top == words[i].top && words[i - 1].block == words[i].block)
            words[i].glyphsBefore = words[i - 1].glyphsBefore + int32_t(words[i - 1].text.size()) + 1;
    }
    for (size_t i = words.size(); i-- > 0;) {
        bool last = i + 1 == words.size() || words[i + 1].top != words[i].top || words[i + 1].block != words[i].block;
        words[i].glyphsOnLine = last ? words[i].glyphsBefore + int32_t(words[i].text.size()) : words[i + 1].glyphsOnLine;
    }
}

// The words and cells Chromium reported for one page.
bool ParseReport(const std::string& json, std::vector<Word>& words, std::vector<Cell>& cells) {
    size_t at = json.find("\"words\":[");
    if (at == std::string::npos) return false;
    at += 9;
    while (at < json.size() && json[at] == '[') {
        size_t quote = json.find('"', at);
        size_t close = json.find('"', quote + 1);
        Word w{json.substr(quote + 1, close - quote - 1), 0, 0, 0};
        if (sscanf(json.c_str() + close + 1, ",%lf,%lf,%lf,%d]", &w.x, &w.top, &w.width, &w.cell) != 4) return false;
        words.push_back(w);
        at = json.find(']', close) + 1;
        if (json[at] == ',') at++;
    }
    at = json.find("\"cells\":[");
    if (at == std::string::npos) return false;
    at += 9;
    while (at < json.size() && json[at] == '[') {
        Cell c{};
        if (sscanf(json.c_str() + at, "[%lf,%lf,%lf,%lf]", &c.x, &c.y, &c.width, &c.height) != 4) return false;
        cells.push_back(c);
        at = json.find(']', at) + 1;
        if (json[at] == ',') at++;
    }
    return true;
}

TEST(ChromiumLayoutInterop, WordAndCellBoxes) {
    InitPageEngine();
    std::string npm = InstallNpmPackages("page-judge-1", "playwright-core@1.66.0", "playwright-core/package.json");
    fs::path dir = fs::path(TestTempDir()) / "page-judge";
    fs::create_directories(dir);
    fs::path fixtures = fs::path(VORP_FIXTURES_DIR) / "page";
    std::string job = "{\"pages\":[";
    std::map<std::string, std::pair<std::vector<Word>, std::vector<Cell>>> ours;
    for (size_t i = 0; i < std::size(kPages); i++) {
        const PageCase& c = kPages[i];
        std::string name = std::string(c.name) + "@" + std::to_string(c.width);
        fs::path twin = dir / (std::string(c.name) + "_" + std::to_string(c.width) + ".html");
        std::ofstream(twin, std::ios::binary) << FillTwin(ReadAll(fixtures / (std::string(c.name) + ".twin.html")));
        job += std::string(i ? "," : "") + "{\"name\":\"" + name + "\",\"file\":\"" + twin.string() +
               "\",\"width\":" + std::to_string(c.width) + "}";
        Page page(ReadAll(fixtures / (std::string(c.name) + ".html")).c_str());
        page->layoutCanvasWidth = c.width;
        page->Parse();
        ASSERT_TRUE(page->Layout(c.width, true));
        OurBoxes(page.get(), ours[name].first, ours[name].second);
    }
    job += "]}";
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    fs::path jobFile = dir / "job.json";
    std::ofstream(jobFile) << job;
    std::string output;
    int rc = RunCommand("node " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/page/chromium_layout.mjs") + " " +
                            ShellQuote(npm) + " " + ShellQuote(jobFile.string()),
                        &output);
    ASSERT_EQ(rc, 0) << output;
    ASSERT_NE(output.find("END"), std::string::npos) << output;
    std::istringstream lines(output);
    std::string line;
    size_t pages = 0;
    double worstWord = -1e9, worstCell = -1e9, largestDx = 0;
    size_t compared = 0, skipped = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("PAGE ", 0) != 0) continue;
        size_t space = line.find(' ', 5);
        std::string name = line.substr(5, space - 5);
        std::vector<Word> theirs;
        std::vector<Cell> theirCells;
        ASSERT_TRUE(ParseReport(line.substr(space + 1), theirs, theirCells)) << line;
        auto& [words, cells] = ours[name];
        pages++;
        ASSERT_EQ(words.size(), theirs.size()) << name;
        ASSERT_EQ(cells.size(), theirCells.size()) << name;
        int32_t skipBlock = -1;
        for (size_t i = 0; i < words.size(); i++) {
            const Word& o = words[i];
            const Word& t = theirs[i];
            ASSERT_EQ(o.text, t.text) << name << " word " << i;
            ASSERT_EQ(o.cell, t.cell) << name << " word " << i;
            if (o.block == skipBlock) {
                skipped++;
                continue;
            }
            // Inside a cell positions count from the cell's corner: the columns may differ (above).
            double ox = o.x, oy = o.top, tx = t.x, ty = t.top;
            if (o.cell >= 0) {
                ox -= cells[size_t(o.cell)].x;
                oy -= cells[size_t(o.cell)].y;
                tx -= theirCells[size_t(o.cell)].x;
                ty -= theirCells[size_t(o.cell)].y;
            }
            double bound = 1 + 0.5 * (o.aligned ? o.glyphsOnLine : o.glyphsBefore);
            double dx = std::fabs(ox - tx);
            double dy = std::fabs(oy - ty);
            if (dy > 1 && o.glyphsBefore == 0 && i > 0 && words[i - 1].block == o.block) {
                // The line broke before another word than Chromium's: allowed only at the limit, and
                // the rest of the block is then laid out differently.
                const Word& previous = theirs[i - 1];
                double end = previous.x + previous.width + o.blank + t.width;
                bool nearLimit = std::fabs(end - o.right) <= bound + o.blank;
                EXPECT_TRUE(nearLimit) << name << ": \"" << o.text << "\" ours at (" << o.x << ", " << o.top
                                       << "), Chromium at (" << t.x << ", " << t.top << ")";
                skipBlock = o.block;
                continue;
            }
            worstWord = std::max(worstWord, dx - bound);
            largestDx = std::max(largestDx, dx);
            compared++;
            EXPECT_LE(dy, 1) << name << ": \"" << o.text << "\" ours y " << o.top << ", Chromium " << t.top;
            EXPECT_LE(dx, bound) << name << ": \"" << o.text << "\" ours x " << o.x << ", Chromium " << t.x;
        }
        for (size_t i = 0; i < cells.size(); i++) {
            const Cell& o = cells[i];
            const Cell& t = theirCells[i];
            // Words of the widest line of any cell: each carries up to half a pixel per glyph and 1 pixel.
            int32_t glyphs = 0, perLine = 0;
            for (const Word& w : words) glyphs = std::max(glyphs, w.glyphsOnLine), perLine = std::max(perLine, w.glyphsOnLine / 4);
            double bound = 1 + 0.5 * glyphs + perLine;
            worstCell = std::max({worstCell, std::fabs(o.x - t.x) - bound, std::fabs(o.width - t.width) - bound});
            EXPECT_LE(std::fabs(o.x - t.x), bound) << name << " cell " << i;
            EXPECT_LE(std::fabs(o.width - t.width), bound) << name << " cell " << i << " width " << o.width << " vs " << t.width;
            EXPECT_LE(std::fabs(o.height - t.height), 1.5) << name << " cell " << i << " height";
        }
    }
    EXPECT_EQ(pages, std::size(kPages));
    printf("words compared %zu (skipped after an allowed break %zu), largest x difference %.2f, closest to the bound "
           "%.2f (words) and %.2f (cells); negative: inside it\n",
           compared, skipped, largestDx, worstWord, worstCell);
}

}  // namespace
