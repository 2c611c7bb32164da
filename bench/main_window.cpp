// A frame of the main window's window layer at 1280 x 800: the seven panes tiled, painted and composed
// into the top-level window's bitmap, and a hover frame that repaints one tool button. The panes fill
// their areas (the pages that will draw there are not part of this measure). Goals: the whole frame
// within 8 ms (half a 60 fps frame), the hover frame within 1 ms; counters give ours/goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "core/pool_alloc.h"
#include "platform/device_context.h"
#include "platform/rect.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "shell/pane_layout.h"

namespace {

intptr_t FillPane(CPlatformWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_PAINT) {
        auto* dc = reinterpret_cast<CDeviceContext*>(wparam);
        dc->FillRect(*reinterpret_cast<CRect*>(lparam), 0xC8D0D4);
        return 0;
    }
    return DefaultWindowProcedure(w, message, wparam, lparam);
}

int32_t Heights(MainPane pane, int32_t, void*) { return pane == MainPane::kMenu ? 24 : pane == MainPane::kTools ? 40 : 22; }
int32_t Widths(MainPane pane, void*) { return pane == MainPane::kPanel ? 220 : 260; }

struct Frame {
    CPlatformWindow* top = nullptr;
    CPlatformWindow* tools = nullptr;
    std::vector<CPlatformWindow*> panes;
    Frame() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        PoolInit();
        InitWindowSystem();
        CWindowCreate c;
        c.style = WS_VISIBLE;
        c.box = CWindowBox{0, 0, 1280, 800};
        c.procedure = &FillPane;
        top = CreateMessageWindow(c);
        CPaneLayout layout = LayOutPanes(1280, 800, CPanePreferences{&Heights, &Widths, nullptr});
        c.parent = top;
        c.style = WS_CHILD | WS_VISIBLE;
        for (size_t i = 0; i < size_t(MainPane::kCount); ++i) {
            c.box = layout.boxes[i];
            panes.push_back(CreateMessageWindow(c));
        }
        c.box = layout.corner;
        panes.push_back(CreateMessageWindow(c));
        tools = panes[size_t(MainPane::kTools)];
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
        for (CPlatformWindow* pane : f.panes) InvalidateClientArea(pane, nullptr);
        PaintInvalidWindows();
    }
    // Seconds per frame over the 8 ms goal.
    state.counters["ours/goal"] = benchmark::Counter(double(state.iterations()) * 0.008,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MainWindowFrame)->Unit(benchmark::kMillisecond);

void BM_HoverFrame(benchmark::State& state) {
    Frame& f = TheFrame();
    const CRect button{100, 8, 124, 32};
    for (auto _ : state) {
        InvalidateClientArea(f.tools, &button);
        PaintInvalidWindows();
    }
    state.counters["ours/goal"] = benchmark::Counter(double(state.iterations()) * 0.001,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HoverFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
