/*
 * Tracks menu windows in three lists and works out where a new menu goes. A window enters the open
 * or sub-menu list, moves to the hidden list when hidden, and is destroyed from there or directly
 * by CloseAllPopups.
 */
#include "shell/popup_menus.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<CPlatformWindow*> g_open, g_sub, g_hidden;

bool Listed(const std::vector<CPlatformWindow*>& list, const CPlatformWindow* w) {
    return w != nullptr && std::find(list.begin(), list.end(), w) != list.end();
}

void HideAll(std::vector<CPlatformWindow*>& list) {
    while (!list.empty()) {
        CPlatformWindow* w = list.back();
        list.pop_back();
        // Listed as hidden before the window is touched, so code run by the hiding already finds
        // it there.
        g_hidden.push_back(w);
        if (IsLiveWindow(w)) ShowMessageWindow(w, false);
    }
}

void DestroyAll(std::vector<CPlatformWindow*>& list, bool lastFirst) {
    // Each window leaves the list before it is destroyed and the list is tested afresh each round,
    // so ForgetPopupMenu may change the lists meanwhile.
    while (!list.empty()) {
        CPlatformWindow* w = lastFirst ? list.back() : list.front();
        if (lastFirst)
            list.pop_back();
        else
            list.erase(list.begin());
        if (IsLiveWindow(w)) DestroyMessageWindow(w);
    }
}

}  // namespace

void AddOpenPopupMenu(CPlatformWindow* window) { g_open.push_back(window); }
void AddOpenSubMenu(CPlatformWindow* window) { g_sub.push_back(window); }

void ForgetPopupMenu(CPlatformWindow* window) {
    for (auto* list : {&g_open, &g_sub, &g_hidden}) list->erase(std::remove(list->begin(), list->end(), window), list->end());
}

void HidePopupMenus() { HideAll(g_open); }
void HideSubMenus() { HideAll(g_sub); }
void DestroyHiddenPopups() { DestroyAll(g_hidden, false); }

void CloseAllPopups() {
    DestroyAll(g_open, true);
    DestroyAll(g_sub, true);
    DestroyHiddenPopups();
}

bool IsOpenPopupMenu(const CPlatformWindow* window) { return Listed(g_open, window); }
bool IsOpenSubMenu(const CPlatformWindow* window) { return Listed(g_sub, window); }
bool IsHiddenPopup(const CPlatformWindow* window) { return Listed(g_hidden, window); }

CWindowBox PlacePopupMenu(const CRect& workArea, int32_t px, int32_t py, int32_t qx, bool oneEdge, int32_t w,
                          int32_t (*heightFor)(int32_t width, void* user), void* user) {
    if (px < 0) px = 0;
    // With a right edge of 1000, px 900 and w 200, one edge gives 800, while a qx of 850 gives
    // 650.
    if (px + w > workArea.right) {
        if (oneEdge)
            px = workArea.right - w;
        else
            px = std::max(qx - w, 0);
    }
    int32_t h = heightFor != nullptr ? heightFor(w, user) : 0;
    // With a bottom of 700 and py 500, a height of 300 moves up to 400; a height of 900 starts at
    // 0 and is cut to 700.
    if (py + h > workArea.bottom) {
        py = std::max(workArea.bottom - h, 0);
        h = workArea.bottom - py;
    }
    return CWindowBox{px, py, w, h};
}
