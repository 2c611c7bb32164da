// The main window of the editor at 1280 x 800 with its own pages: a frame in which all seven panes'
// pages are drawn again and composed into the top-level window's bitmap, and a hover frame in which
// the pointer moves over a tool button and what it changed is repainted. Goals: the whole frame within
// 8 ms (half a 60 fps frame), the hover frame within 1 ms; the counters give ours/goal.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/pool_alloc.h"
#include "core/registry.h"
#include "object/type_registry.h"
#include "page/html.h"
#include "platform/files.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "script/script_class.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/registry_values.h"
#include "shell/shell_hosts.h"
#include "shell/startup.h"
#include "shell/window_registry.h"
#include "values/value_units.h"

void InitScriptKeywordTables();

namespace {

struct Frame {
    CMainWindow* main = nullptr;
    Frame() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        const std::string scratch = (std::filesystem::temp_directory_path() / "vorp-bench-main-window").string();
        setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        InitScriptKeywordTables();
        InitScriptRuntime();
        // The pages live in the source tree two folders above the benchmark (build/bench).
        std::filesystem::path exe(ProgramFileName());
        SetProgramFolder(exe.parent_path().parent_path().parent_path().string().c_str());
        InitWindowSystem();
        RegisterWindowClasses();
        InstallWindowRegistryHooks();
        InstallShellHosts();
        SaveWindowRect("Windows", "Main", CRect{0, 0, 1280, 800});
        SetRegistryNumber("Windows", "Main", "zoomed", 0);
        if (!CreateMainWindow()) std::abort();
        main = TheMainWindow();
        for (int i = 0; i < 10; ++i) {
            PumpMessages();
            ProcessIdle();
        }
        PaintInvalidWindows();
    }
};

Frame& TheFrame() {
    static Frame frame;
    return frame;
}

void BM_MainWindowFrame(benchmark::State& state) {
    Frame& f = TheFrame();
    for (auto _ : state) {
        for (int pane = 0; pane < CMainWindow::kPaneCount; ++pane)
            RedrawPage(f.main->PaneOf(CMainWindow::Pane(pane))->Page(), 0);
        PaintInvalidWindows();
    }
    state.counters["ours/goal"] = benchmark::Counter(double(state.iterations()) * 0.008,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MainWindowFrame)->Unit(benchmark::kMillisecond);

void BM_HoverFrame(benchmark::State& state) {
    Frame& f = TheFrame();
    CPlatformWindow* tools = f.main->PaneOf(CMainWindow::kTools)->WindowHandle();
    // Over the "Open" button, then off it, so each frame changes what is shown.
    int32_t step = 0;
    for (auto _ : state) {
        const int32_t x = (step++ & 1) ? 40 : 600;
        SendWindowMessage(tools, WM_MOUSEMOVE, 0, MakePointParam(x, 10));
        PaintInvalidWindows();
    }
    state.counters["ours/goal"] = benchmark::Counter(double(state.iterations()) * 0.001,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HoverFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
