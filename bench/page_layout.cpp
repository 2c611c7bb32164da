// The page engine on the corpus's table page (2,000 words in 100 rows of 4 cells): parse and layout
// at 800 pixels, and the layout again at 600 pixels, against the same markup in headless Chromium
// (bench/page_chromium.mjs: innerHTML plus offsetHeight, and a relayout after a width change).
// Also reported: the bytes each item takes, its text included, and what a second parse allocates,
// and the layout of a 35,000-character plain-text word with word wrap on, against the same relayout
// anchor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bench_process.h"
#include "core/pool_alloc.h"
#include "core/text_string.h"
#include "object/type_registry.h"
#include "page/html.h"
#include "page/items/input_items.h"
#include "page/items/item_pools.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "values/value_units.h"

void InitScriptKeywordTables();
void UseRegistryClassNames();

namespace {

int64_t g_allocations = 0;

}  // namespace

// Counts every allocation of the process through the global operator new (the replacement pairs
// malloc with free; the warning sees only the inlined call sites).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    g_allocations++;
    void* p = malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }

namespace {

const std::string kPageFile = std::string(VORP_SOURCE_DIR) + "/tests/fixtures/page/table_2000.html";

CHTML* MakePage() {
    static bool ready = [] {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        InitScriptKeywordTables();
        UseRegistryClassNames();
        InitScriptRuntime();
        return true;
    }();
    (void)ready;
    auto* page = new CHTML(1);
    AddReference(page);
    CString text;
    text.LoadFromFile(kPageFile.c_str());
    page->SetText(text.data);
    return page;
}

int64_t PoolBlocks() {
    int64_t n = 0;
    for (int c = 0; c < 64; c++) n += PoolBlocksInUse(c);
    return n;
}

void BM_PageParseLayout800(benchmark::State& state) {
    CHTML* page = MakePage();
    for (auto _ : state) {
        page->Parse();
        page->Layout(800, true);
        benchmark::DoNotOptimize(page->contentHeight);
    }
    state.counters["items"] = static_cast<double>(page->items.size());
    ReleaseReference(page);
}
BENCHMARK(BM_PageParseLayout800)->Unit(benchmark::kMillisecond);

void BM_PageRelayout600(benchmark::State& state) {
    CHTML* page = MakePage();
    page->Parse();
    page->Layout(800, true);
    int32_t width = 600;
    for (auto _ : state) {
        page->Layout(width, true);
        width = width == 600 ? 800 : 600;
        benchmark::DoNotOptimize(page->contentHeight);
    }
    ReleaseReference(page);
}
BENCHMARK(BM_PageRelayout600)->Unit(benchmark::kMillisecond);

// A plain-text page of one 35,000-character word with word wrap on: each character's wrap test
// takes the width of the rest of its word, which must stay one walk over the page.
constexpr int kPlainLength = 35000;

CHTML* MakePlainPage() {
    CHTML* page = MakePage();
    page->pageFlags = kPagePlainText;
    page->SetWordWrap(true);
    page->SetMultiline(true);
    page->layoutCanvasWidth = 800;
    page->SetText(std::string(kPlainLength, 'x').c_str());
    page->Parse();
    page->Layout(800, true);
    return page;
}

void BM_PlainTextWrapLongWord(benchmark::State& state) {
    CHTML* page = MakePlainPage();
    for (auto _ : state) {
        page->Layout(800, true);
        benchmark::DoNotOptimize(page->contentHeight);
    }
    state.counters["items"] = static_cast<double>(page->items.size());
    ReleaseReference(page);
}
BENCHMARK(BM_PlainTextWrapLongWord)->Unit(benchmark::kMillisecond);

// Tables nested n deep, a word in each cell (what a hostile page can send): the layout must grow
// with the depth times the items, not double with each level.
void BM_NestedTablesLayout(benchmark::State& state) {
    const auto depth = static_cast<int32_t>(state.range(0));
    std::string source;
    for (int32_t k = 0; k < depth; k++) source += "<TABLE><TR><TD>word ";
    for (int32_t k = 0; k < depth; k++) source += "end</TD><TD>x</TD></TR></TABLE>";
    CHTML* page = MakePage();
    page->SetText(source.c_str());
    page->Parse();
    for (auto _ : state) {
        page->Layout(800, true);
        benchmark::DoNotOptimize(page->contentHeight);
    }
    state.counters["table_walks"] = static_cast<double>(page->tableWalks);
    ReleaseReference(page);
}
BENCHMARK(BM_NestedTablesLayout)->Arg(20)->Arg(40)->Arg(160)->Unit(benchmark::kMillisecond);

// Bytes per item: each item's record and the blocks it owns (text, children, grid), over the items.
double BytesPerItem(CHTML* page) {
    int64_t bytes = 0;
    for (CLayoutItem* item : page->items) {
        switch (item->GetKind()) {
        case kItemChar: {
            auto* c = static_cast<CCharItem*>(item);
            bytes += static_cast<int64_t>(sizeof(CCharItem)) + c->text.capacity + c->wideText.capacity;
            break;
        }
        case kItemFont: bytes += static_cast<int64_t>(sizeof(CFontItem)) + static_cast<CFontItem*>(item)->face.capacity; break;
        case kItemTable: {
            auto* t = static_cast<CTableItem*>(item);
            bytes += static_cast<int64_t>(sizeof(CTableItem) + t->columnWidths.capacity() * sizeof(int32_t));
            for (const auto& row : t->rows) bytes += static_cast<int64_t>(sizeof(row) + row.capacity() * sizeof(CCellSlot));
            break;
        }
        case kItemRow: bytes += static_cast<int64_t>(sizeof(CTableRowItem)); break;
        case kItemCell:
            bytes += static_cast<int64_t>(sizeof(CTableCellItem) +
                                          static_cast<CTableCellItem*>(item)->contents.capacity() * sizeof(void*));
            break;
        default: bytes += static_cast<int64_t>(sizeof(CLayoutItem)); break;
        }
        bytes += static_cast<int64_t>(sizeof(void*));  // its entry in the page's list
    }
    return static_cast<double>(bytes) / static_cast<double>(page->items.size());
}

struct ChromiumTimes {
    double parseMs = 0;
    double relayoutMs = 0;
    bool ok = false;
};

ChromiumTimes RunChromium(const std::string& fontCss) {
    ChromiumTimes times;
    std::string prefix = std::string(VORP_BINARY_DIR) + "/npm/page-bench-1";
    if (!std::filesystem::exists(prefix + "/node_modules/playwright-core/package.json")) {
        std::vector<std::string> install = {"npm", "install", "--no-audit", "--no-fund", "--prefix", prefix,
                                            "playwright-core@1.66.0"};
        std::string out;
        RunCaptured(install, out);
    }
    std::vector<std::string> run = {"node", std::string(VORP_SOURCE_DIR) + "/bench/page_chromium.mjs", prefix,
                                    kPageFile, fontCss};
    std::string out;
    if (!RunCaptured(run, out)) return times;
    times.ok = sscanf(out.c_str(), "parse_ms %lf relayout_ms %lf", &times.parseMs, &times.relayoutMs) == 2;
    return times;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_PageRatiosChromium(benchmark::State& state) {
    CHTML* page = MakePage();
    page->Parse();
    page->Layout(800, true);
    auto* font = static_cast<CFontItem*>(page->items[0]);
    char css[128];
    snprintf(css, sizeof css, "font:%dpx Arial;line-height:%dpx", FontPixelHeight(*font), font->lineHeight);
    ChromiumTimes chromium = RunChromium(css);
    // A second parse: no item is made and no block is allocated.
    page->Parse();  // the first release of the items grows the free lists once
    int64_t madeBefore = ConstructedLayoutItems();
    int64_t newBefore = g_allocations;
    int64_t poolBefore = PoolBlocks();
    page->Parse();
    int64_t madeOnSecond = ConstructedLayoutItems() - madeBefore;
    int64_t newOnSecond = g_allocations - newBefore;
    int64_t poolOnSecond = PoolBlocks() - poolBefore;
    for (auto _ : state) {
        std::vector<double> parse, relayout;
        for (int i = 0; i < 30; i++) {
            auto t0 = std::chrono::steady_clock::now();
            page->Parse();
            page->Layout(800, true);
            auto t1 = std::chrono::steady_clock::now();
            page->Layout(600, true);
            auto t2 = std::chrono::steady_clock::now();
            parse.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            relayout.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
        std::vector<double> plain;
        CHTML* plainPage = MakePlainPage();
        for (int i = 0; i < 30; i++) {
            auto t0 = std::chrono::steady_clock::now();
            plainPage->Layout(800, true);
            plain.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        ReleaseReference(plainPage);
        double oursPlain = Median(plain);
        state.counters["ours_plain_wrap_ms"] = oursPlain;
        state.counters["plain_wrap_ratio"] = chromium.ok && chromium.relayoutMs > 0 ? oursPlain / chromium.relayoutMs : -1;
        double ours = Median(parse);
        double oursRelayout = Median(relayout);
        state.SetIterationTime(ours / 1000);
        state.counters["ours_parse_ms"] = ours;
        state.counters["ours_relayout_ms"] = oursRelayout;
        state.counters["chromium_parse_ms"] = chromium.parseMs;
        state.counters["chromium_relayout_ms"] = chromium.relayoutMs;
        state.counters["parse_ratio"] = chromium.ok && chromium.parseMs > 0 ? ours / chromium.parseMs : -1;
        state.counters["relayout_ratio"] = chromium.ok && chromium.relayoutMs > 0 ? oursRelayout / chromium.relayoutMs : -1;
    }
    state.counters["bytes_per_item"] = BytesPerItem(page);
    state.counters["items"] = static_cast<double>(page->items.size());
    state.counters["second_parse_items_made"] = static_cast<double>(madeOnSecond);
    state.counters["second_parse_news"] = static_cast<double>(newOnSecond);
    state.counters["second_parse_pool_blocks"] = static_cast<double>(poolOnSecond);
    ReleaseReference(page);
}
BENCHMARK(BM_PageRatiosChromium)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
