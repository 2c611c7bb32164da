/*
 * Sizes the panes by asking their pages in dependency order, since some answers feed the next
 * question. The menu and status heights are asked for the full width, the panel width fixes the
 * width the tools get, and the tools' height fixes where the middle row starts. The document area
 * takes what is left.
 */
#include "shell/pane_layout.h"

#include "platform/display.h"

namespace {

constexpr int32_t kScreenMargin = 40;
constexpr int32_t kFallbackScreenWidth = 1024;

int32_t WidthOf(MainPane pane, const CPanePreferences& p) {
    int32_t w = p.preferredWidth != nullptr ? p.preferredWidth(pane, p.user) : 0;
    // A missing callback counts as 0 too. With the display size unknown both cases give 1024 - 40
    // = 984.
    if (w == 0) {
        int32_t screenW = 0, screenH = 0;
        if (!DisplaySize(&screenW, &screenH)) screenW = kFallbackScreenWidth;
        w = screenW - kScreenMargin;
    }
    return w;
}

int32_t HeightOf(MainPane pane, int32_t width, const CPanePreferences& p) {
    return p.preferredHeight != nullptr ? p.preferredHeight(pane, width, p.user) : 0;
}

}  // namespace

CPaneLayout LayOutPanes(int32_t W, int32_t H, const CPanePreferences& p) {
    CPaneLayout out{};
    const int32_t menu = HeightOf(MainPane::kMenu, W, p);
    out.boxes[size_t(MainPane::kMenu)] = CWindowBox{0, 0, W, menu};
    const int32_t status = HeightOf(MainPane::kStatus, W, p);
    out.boxes[size_t(MainPane::kStatus)] = CWindowBox{0, H - status, W, status};
    const int32_t panel = WidthOf(MainPane::kPanel, p);
    const int32_t tools = HeightOf(MainPane::kTools, W - panel, p);
    out.boxes[size_t(MainPane::kTools)] = CWindowBox{panel, menu, W - panel, tools};
    // With H 700, menu 20, tools 30 and status 20, the middle row starts at 50 and is 630 tall.
    const int32_t middleTop = menu + tools, middleHeight = H - menu - tools - status;
    out.boxes[size_t(MainPane::kPanel)] = CWindowBox{0, middleTop, panel, middleHeight};
    const int32_t index = WidthOf(MainPane::kIndex, p);
    out.boxes[size_t(MainPane::kIndex)] = CWindowBox{W - index, middleTop, index, middleHeight};
    out.corner = CWindowBox{0, menu, panel, tools};
    out.boxes[size_t(MainPane::kDocumentArea)] = CWindowBox{panel, middleTop, W - panel - index, middleHeight};
    return out;
}
