// One keystroke in a script editor holding 5,000 lines: the character is inserted with its history
// record, the text measured again and coloured as script, and the plain text drawn (through the
// drawing hook the drawing code installs). The anchor is one frame at 60 Hz, 16.7 ms: the counter
// "ratio" is our time per keystroke over it; "pixels" hashes the canvas with the text as it started.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/pool_alloc.h"
#include "object/type_registry.h"
#include "page/html.h"
#include "page/page_host.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "values/value_units.h"

#include "page_pixels.h"

void InitScriptKeywordTables();
void UseRegistryClassNames();

namespace {

std::string ScriptText(int32_t lines) {
    std::string text;
    for (int32_t i = 0; i < lines; i++) {
        switch (i % 4) {
        case 0: text += "function step" + std::to_string(i) + "(count) {\n"; break;
        case 1: text += "\tvar total = count * 2 + Math.floor(" + std::to_string(i) + ") // a comment\n"; break;
        case 2: text += "\tif (total > 10) trace(\"large \" + total); /* block */\n"; break;
        default: text += "}\n"; break;
        }
    }
    return text;
}

void BM_ScriptEditorKeystroke(benchmark::State& state) {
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
    CHTML* page = new CHTML(1);
    AddReference(page);
    page->pageFlags = kPagePlainText | kPageEditable | kPageEditorMenu;
    page->colourMode = 3;
    page->wordWrap = false;
    page->SetBounds(0, 0, 1280, 800);
    page->SetText(ScriptText(5000).c_str());
    page->Update(0);
    page->caret = static_cast<int32_t>(page->items.size()) / 2;
    int64_t keys = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (keys % 2 == 0) page->OnChar('x', false);
        else page->OnKeyDown(8, 0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        keys++;
    }
    // The text as it started (an odd count ends on an insert), drawn again, for the canvas's hash.
    if (keys % 2 == 1) page->OnKeyDown(8, 0);
    const double pixels = bench_support::PagePixelHash(page);
    double perKey = seconds / static_cast<double>(keys > 0 ? keys : 1);
    state.counters["items"] = static_cast<double>(page->items.size());
    state.counters["ms_per_key"] = perKey * 1000;
    state.counters["ratio"] = perKey / 0.0167;
    state.counters["pixels"] = pixels;
    ReleaseReference(page);
}

}  // namespace

BENCHMARK(BM_ScriptEditorKeystroke)->Unit(benchmark::kMillisecond);
