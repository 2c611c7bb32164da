#include "shell/window_placement.h"

#include <algorithm>
#include <cstring>

#include "object/object.h"
#include "platform/files.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "shell/registry_values.h"
#include "shell/window_registry.h"
#include "shell/window_unit.h"

namespace {

// What a tool window shows counts as a project when it is a document of its own kind.
bool ShowsProject(const CWindowUnit* unit) {
    CObject* shown = unit->ShownObject();
    return shown != nullptr && (shown->IsMovie() || shown->IsAnimateFrames() || shown->IsSlideShow());
}

CRect EditionDefault(const CRect& start, int32_t minimumDivisor, bool lotixLowerHalf) {
    CRect r = start;
    const char* edition = GetEditionName();
    if (lotixLowerHalf && strcmp(edition, "Lotix") == 0) {
        r.top = start.top + start.Height() / 2;
    } else if (strcmp(edition, "common") == 0) {
        CRect documents{};
        r.top = UnionOfDocumentWindowRects(&documents, false) ? start.top + documents.Height() : start.top + start.Height() / 2;
        CRect tools{};
        r.right = UnionOfToolWindowRects(&tools) ? start.right - tools.Width() : start.left + start.Width() * 2 / 3;
    }
    const int32_t minWidth = start.Width() / minimumDivisor, minHeight = start.Height() / minimumDivisor;
    if (r.Width() < minWidth) r.right = r.left + minWidth;
    if (r.Height() < minHeight) r.top = r.bottom - minHeight;
    return r;
}

}  // namespace

CRect DefaultPagePlacement(const CRect& start, int32_t preferredWidth) {
    CRect r = start;
    r.left = r.right - preferredWidth;
    return r;
}

CRect DefaultHalfPlacement(const CRect& start, const char* className) {
    CRect remembered{};
    ReadWindowRect(&remembered, "Windows", className, EditionDefault(start, 2, false));
    return remembered;
}

CRect DefaultThirdPlacement(const CRect& start, const char* className) {
    CRect remembered{};
    ReadWindowRect(&remembered, "Windows", className, EditionDefault(start, 3, true));
    return remembered;
}

CRect FitFrameRect(const CRect& bounds, CRect rect) {
    rect.MoveInside(bounds);
    if (rect.right > bounds.right) rect.right = bounds.right;
    if (rect.bottom > bounds.bottom) rect.bottom = bounds.bottom;
    const int32_t least = CaptionHeight() + 2 * FrameThickness(WS_THICKFRAME) + 16;
    if (rect.Height() < least) rect.bottom = rect.top + least;
    return rect;
}

bool UnionOfToolWindowRects(CRect* out) {
    bool any = false;
    CRect all{};
    for (CWindowUnit* unit : WindowRegistry::Windows()) {
        if (!unit->IsA(kTypeHtmlWindow) || !ShowsProject(unit) || !IsLiveWindow(unit->WindowHandle())) continue;
        CWindowBox b = GetWindowOuterBox(unit->WindowHandle());
        CRect r{b.x, b.y, b.x + b.width, b.y + b.height};
        all = any ? CRect{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                          std::max(all.bottom, r.bottom)}
                  : r;
        any = true;
    }
    if (any) *out = all;
    return any;
}
