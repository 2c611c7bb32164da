/*
 * Works out the rectangles of page windows in the client coordinates of the document area and
 * applies them. MoveFrameWindow is the centre: it takes either the "window_rect" property of the
 * shown object, with a cascaded default behind it, or the rectangle of a class default passed in
 * by the caller, then fits the result to the area and moves the window. StoreMovedWindowRect
 * closes the circle by writing a moved window's rectangle back into that property, where the next
 * placement finds it. The edition defaults depend on which windows are open at the time of the
 * call.
 */
#include "shell/window_placement.h"

#include <algorithm>
#include <cstring>

#include "core/drawing.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "object/type_ids.h"
#include "platform/files.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "shell/main_window_access.h"
#include "shell/registry_values.h"
#include "shell/window_registry.h"
#include "shell/window_unit.h"
#include "values/rectangle_value.h"
#include "values/value_units.h"

namespace {

// What a tool window shows counts as a project when it is a document of its own kind.
bool ShowsProject(const CWindowUnit* unit) {
    CObject* shown = unit->ShownObject();
    return shown != nullptr && (shown->IsMovie() || shown->IsAnimateFrames() || shown->IsSlideShow());
}

// In a 1200 by 800 area of the "common" edition, with document windows spanning 300 in height and
// tool windows 400 in width, the result is left 0, top 300, right 800, bottom 800. With a divisor
// of 2 the least size is 600 by 400. Had the documents spanned 600, the height of 200 would be too
// small and top would go back up to 400. An edition that matches neither branch keeps the whole
// start rectangle.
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
    // A narrow result grows to the right, a low one upwards, so the left and bottom edges stay
    // where they were.
    if (r.Width() < minWidth) r.right = r.left + minWidth;
    if (r.Height() < minHeight) r.top = r.bottom - minHeight;
    return r;
}

// Scripts open beside the window of what holds them, not over it.
bool OpensInStrip(CObject* object) {
    return object->IsScriptUnit() || object->IsA(kTypeScriptObject) || object->IsA(kTypeScriptElement) ||
           object->IsA(kTypeClassElement);
}

}  // namespace

CRect DefaultPagePlacement(const CRect& start, int32_t preferredWidth) {
    CRect r = start;
    r.left = r.right - preferredWidth;
    return r;
}

// Takes a class name where MoveFrameWindow's classDefault takes a width, so it can't be passed
// there directly; a function that supplies the name has to stand between.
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

// The least height is applied after the clipping and wins over it: with a caption of 20 and a
// frame of 4 it is 20 + 8 + 16 = 44, so in an area 30 high the rectangle reaches below the bounds.
CRect FitFrameRect(const CRect& bounds, CRect rect) {
    rect.MoveInside(bounds);
    if (rect.right > bounds.right) rect.right = bounds.right;
    if (rect.bottom > bounds.bottom) rect.bottom = bounds.bottom;
    const int32_t least = CaptionHeight() + 2 * FrameThickness(WS_THICKFRAME) + 16;
    if (rect.Height() < least) rect.bottom = rect.top + least;
    return rect;
}

// Leaves the output untouched when it returns false. Unlike UnionOfDocumentWindowRects, it keeps
// the real position of the union and not just its size.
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

void SetWindowRectProperty(CObject* object, const CRect& rect) {
    if (object == nullptr) return;
    object->SetPropertyUnit("window_rect", NewRectangleUnitFromRect(rect.left, rect.top, rect.right, rect.bottom),
                            kPropNotCopied | kPropNoNotify, nullptr);
}

bool GetWindowRectProperty(CObject* object, CRect* out) {
    const int32_t i = object != nullptr ? object->FindProperty("window_rect") : -1;
    if (i < 0) return false;
    CUnit* value = object->PropertyValue(i);
    if (value == nullptr || value->GetTypeId() != kTypeRectangle) return false;
    const CRectF& b = static_cast<CRectangle*>(value)->bounds;
    *out = CRect{int32_t(b.left), int32_t(b.top), int32_t(b.right), int32_t(b.bottom)};
    return true;
}

// Recurses up the holders until one has a stored rectangle or no holder is left. Take bounds of
// 1000 by 700, a page width of 300, a scroll bar of 16, a frame of 4 and a caption of 20. The
// topmost window is 300 + 32 + 8 = 340 wide, from 660 to 1000. A page inside it starts at left 648
// and top 24 with the same right and bottom edges; a script gets the strip from 0 to 660.
CRect ObjectDefaultWindowRect(CObject* object, const CRect& bounds, int32_t preferredWidth) {
    const int32_t frame = FrameThickness(WS_THICKFRAME), caption = CaptionHeight(), bar = ScrollBarWidth();
    const int32_t width = preferredWidth + 2 * bar + 2 * frame;
    CRect r = bounds;
    CObject* holder = object != nullptr ? object->GetParentWithWindow() : nullptr;
    if (holder != nullptr) {
        CRect at{};
        if (!GetWindowRectProperty(holder, &at)) at = ObjectDefaultWindowRect(holder, bounds, preferredWidth);
        if (OpensInStrip(object)) {
            r = CRect{0, bounds.top, at.left, bounds.bottom};
        } else {
            r = at;
            r.top += frame + caption;
            r.left -= bar / 2 + frame;
        }
    } else {
        r.left = r.right - width;
    }
    if (r.top < 0) r.top = 0;
    if (r.left < 0) {
        // Subtracting the negative left edge shifts the rectangle right at the same width: -30 to
        // 310 becomes 0 to 340. The clipping to the right bound comes after this, so a window
        // wider than the area loses width there.
        r.right -= r.left;
        r.left = 0;
    }
    if (r.right > bounds.right) r.right = bounds.right;
    return r;
}

// Does nothing without a document area or a window handle. reset matters for owner-placed windows
// alone; classDefault is called for the others, and also when the flag is set but no object is
// shown, so it must not be null then.
void MoveFrameWindow(CWindowUnit* unit, int32_t reset, int32_t preferredWidth,
                     CRect (*classDefault)(const CRect& start, int32_t preferredWidth)) {
    CPlatformWindow* area = GetDocumentAreaHandle();
    if (unit == nullptr || area == nullptr || unit->WindowHandle() == nullptr) return;
    const CWindowBox client = GetClientBox(area);
    const CRect bounds{0, 0, client.width, client.height};
    CRect r{};
    CObject* owner = unit->ShownObject();
    if ((unit->WindowFlags() & kWindowOwnerPlaces) != 0 && owner != nullptr) {
        if (reset != 0 || !GetWindowRectProperty(owner, &r)) r = ObjectDefaultWindowRect(owner, bounds, preferredWidth);
    } else {
        r = classDefault(bounds, preferredWidth);
    }
    r = FitFrameRect(bounds, r);
    SetWindowOuterBox(unit->WindowHandle(), CWindowBox{r.left, r.top, r.Width(), r.Height()});
    InvalidateWholeWindow(unit->WindowHandle());
}

void StoreMovedWindowRect(CWindowUnit* unit, const CRect& rect) {
    // The shown object may be null here, since SetWindowRectProperty ignores a null object.
    if (unit != nullptr && (unit->WindowFlags() & kWindowOwnerPlaces) != 0) SetWindowRectProperty(unit->ShownObject(), rect);
}
