/*
 * Keeps the scroll position and content size of a framed view and runs its horizontal and vertical
 * bars. Position, limit, width and colours live in script properties; Layout turns them and the
 * frame into the shown flags and the hit zones. The mouse handlers test those zones, move the
 * position through the clamping setters and tell the attached objects before and after. SetFrame
 * therefore has to be followed by Layout before the bars can answer the pointer. A change of
 * position moves the thumb's zone only at the next Layout.
 */
#include "elements/scrollbar.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "object/editor_commands.h"
#include "object/property_flags.h"
#include "platform/display.h"
#include "platform/window.h"
#include "values/color_value.h"
#include "values/value_units.h"
#include "values/vector_values.h"

namespace {

int32_t g_enable = -1, g_pos = -1, g_limit = -1, g_width = -1;
int32_t g_colors[5] = {-1, -1, -1, -1, -1};

// Names, defaults and the colors_ slots share one index, so a reordering has to touch both tables
// together.
constexpr const char* kColorNames[5] = {"color_very_light", "color_light", "color_dark", "color_very_dark",
                                        "color_arrow"};
constexpr uint8_t kColorDefaults[5][3] = {{236, 234, 232}, {202, 200, 198}, {176, 174, 172}, {136, 134, 132}, {96, 96, 96}};

// The smallest thumb; a track shorter than that shows none.
constexpr int32_t kMinimumThumb = 17;
// What the windows of the owner are told when a press ends.
constexpr uint32_t kReleaseUpdate = 0x20 | 0x40;

// Left lies above right and top above bottom, so Inside fails for every point and a zone set to
// this can never be hit.
const CRect kEmpty{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

// Right and bottom edges are excluded, so two zones that touch never both claim a point.
bool Inside(const CRect& r, int32_t x, int32_t y) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; }

// Sizes taken in 64 bits: an empty zone spans the whole 32-bit range backwards.
int64_t WidthOf(const CRect& r) { return int64_t(r.right) - r.left; }
int64_t HeightOf(const CRect& r) { return int64_t(r.bottom) - r.top; }

CRect Shrunk(const CRect& r, int32_t n) { return CRect{r.left + n, r.top + n, r.right - n, r.bottom - n}; }

// Truncates toward zero (-1.5 gives -1). Out-of-range values stop at the nearest bound because
// converting them directly is undefined; infinities and NaN give 0.
int32_t Whole(double v) {
    if (!std::isfinite(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// A missing value or one that is not a vector reads as 0.
double VectorX(CUnit* u) { return u != nullptr && u->IsVector2D() ? static_cast<CVector2D*>(u)->x : 0; }
double VectorY(CUnit* u) { return u != nullptr && u->IsVector2D() ? static_cast<CVector2D*>(u)->y : 0; }


}  // namespace

const CUnitClass kScrollbarClass = {
    kTypeScrollbar, "Scrollbar", nullptr, nullptr, nullptr, nullptr, 0, 0,
    kCapObject | kCapDataValue | kCapDuplicable | kCapScrollbar, kDefaultDisplayColor, nullptr, nullptr};

// Without declare the object has no properties yet and no cached style: Clone fills in both.
CScrollbar::CScrollbar(bool declare) : CObject(declare ? 1 : 0) {
    AddType(kTypeScrollbar);
    AddClassName("Scrollbar");
    frame_ = kEmpty;
    for (CRect& r : zones_) r = kEmpty;
    if (declare) {
        DeclareProperties();
        CacheStyle();
    }
}

const CUnitClass& CScrollbar::Class() const { return kScrollbarClass; }

// The style is cached only after the properties are copied, since it is read from them. Frame and
// owners are not handed on here, so the copy needs its own SetFrame and Layout.
CUnit* CScrollbar::Clone(uint32_t flags) {
    CScrollbar* copy = new CScrollbar(false);
    CopyPropertiesTo(copy, flags);
    copy->CacheStyle();
    return copy;
}

void CScrollbar::DeclareProperties() {
    g_enable = DeclareBoolean("enable", false, kPropTyped);
    g_pos = DeclareNewUnit("pos", NewVector2DUnit(0, 0), kPropTyped);
    g_limit = DeclareNewUnit("limit", NewVector2DUnit(0, 0), kPropTyped);
    // 19 pixels at 96 dots per inch, scaled for the display.
    g_width = DeclareNumber("width", ScaledMetric(19), kPropTyped);
    for (int i = 0; i < 5; ++i)
        g_colors[i] = DeclareNewUnit(kColorNames[i],
                                     NewColorUnit(kColorDefaults[i][0], kColorDefaults[i][1], kColorDefaults[i][2], 255),
                                     kPropTyped);
    DeclareNewUnit("colors", GetNullUnit(), 0x100);
}

// A colour property holding anything but a colour value leaves its slot null, so a user of colors_
// has to expect null.
void CScrollbar::CacheStyle() {
    thickness_ = Whole(GetNumberProperty("width"));
    for (int i = 0; i < 5; ++i) {
        CUnit* u = GetPropertyAt(FindProperty(kColorNames[i]), nullptr);
        colors_[i] = (u != nullptr && u->GetTypeId() == kTypeColorValue) ? static_cast<CColorValue*>(u) : nullptr;
    }
}

// A null rect keeps the present frame, but both objects are replaced on each call, even by null.
// The zones still belong to the old frame until Layout runs.
void CScrollbar::SetFrame(const CRect* rect, CObject* owner, CObject* notified) {
    if (rect != nullptr) frame_ = *rect;
    owner_ = owner;
    notified_ = notified;
}

bool CScrollbar::IsEnabled() const { return GetBooleanProperty("enable"); }
void CScrollbar::SetEnabled(bool on) { SetPropertyUnit("enable", NewBooleanUnit(on), 0, nullptr); }

int32_t CScrollbar::GetPosX() const { return Whole(VectorX(const_cast<CScrollbar*>(this)->GetPropertyAt(FindProperty("pos"), nullptr))); }
int32_t CScrollbar::GetPosY() const { return Whole(VectorY(const_cast<CScrollbar*>(this)->GetPropertyAt(FindProperty("pos"), nullptr))); }
int32_t CScrollbar::GetLimitX() const { return Whole(VectorX(const_cast<CScrollbar*>(this)->GetPropertyAt(FindProperty("limit"), nullptr))); }
int32_t CScrollbar::GetLimitY() const { return Whole(VectorY(const_cast<CScrollbar*>(this)->GetPropertyAt(FindProperty("limit"), nullptr))); }

// Stores the position unclamped and with its fraction. Centring depends on this, as it needs
// negative positions.
void CScrollbar::SetPos(double x, double y) { SetPropertyUnit("pos", NewVector2DUnit(x, y), 0, nullptr); }

// The limit is one vector, so setting one direction writes the other back as well, cut to a whole
// number.
void CScrollbar::SetLimitX(int32_t x) { SetPropertyUnit("limit", NewVector2DUnit(x, GetLimitY()), 0, nullptr); }
void CScrollbar::SetLimitY(int32_t y) { SetPropertyUnit("limit", NewVector2DUnit(GetLimitX(), y), 0, nullptr); }

// Clamps to 0 up to limit minus visible width, using the vertical bar's state from the last
// Layout. With a frame 200 wide, a 19 pixel bar and limit 500, 181 pixels are visible and 400
// becomes 319. The lower bound comes last, so content smaller than the view ends at 0.
void CScrollbar::SetPosX(int32_t x) {
    int64_t visible = int64_t(frame_.right) - frame_.left - (verticalShown_ ? thickness_ : 0);
    int64_t v = std::min<int64_t>(x, int64_t(GetLimitX()) - visible);
    SetPos(double(std::max<int64_t>(v, 0)), GetPosY());
}

void CScrollbar::SetPosY(int32_t y) {
    int64_t visible = int64_t(frame_.bottom) - frame_.top - (horizontalShown_ ? thickness_ : 0);
    int64_t v = std::min<int64_t>(y, int64_t(GetLimitY()) - visible);
    SetPos(GetPosX(), double(std::max<int64_t>(v, 0)));
}

// Content smaller than the view gets a negative position: limit 100 in a view of 300 gives -100.
// SetPosX would turn that into 0, and so would the end adjustment in Layout, which centred_
// switches off.
void CScrollbar::CenterView(int32_t viewWidth, int32_t viewHeight) {
    SetPos(double((int64_t(GetLimitX()) - viewWidth) / 2), double((int64_t(GetLimitY()) - viewHeight) / 2));
    centred_ = true;
}

void CScrollbar::HalvePosition() {
    SetPosX(GetPosX() / 2);
    SetPosY(GetPosY() / 2);
}

// The product is formed as a double, so a large position saturates in Whole instead of
// overflowing.
void CScrollbar::DoublePosition() {
    SetPosX(Whole(GetPosX() * 2.0));
    SetPosY(Whole(GetPosY() * 2.0));
}

// Unlike halving and doubling, this neither clamps the result nor drops its fraction.
void CScrollbar::ScalePosition(double factor) { SetPos(GetPosX() * factor, GetPosY() * factor); }

// The limit itself lies beyond the last valid position; the clamp in SetPosX brings it back by the
// visible width.
void CScrollbar::ScrollToRightEnd() { SetPosX(GetLimitX()); }

// Settles which bars show, then the position, then the zones; each stage uses the results of the
// one before.
void CScrollbar::Layout(bool centre) {
    // The width is read afresh because the lines below may narrow thickness_ to a small frame;
    // otherwise the bar would stay narrow after the frame grows.
    CacheStyle();
    const int64_t W = int64_t(frame_.right) - frame_.left, H = int64_t(frame_.bottom) - frame_.top;
    int32_t w = int32_t(std::min<int64_t>(std::min<int64_t>(thickness_, W), H));
    thickness_ = w;
    // Without a frame (or with "enable" false) no bar shows.
    if (!IsEnabled() || W <= 0 || H <= 0) {
        // The zones keep their old rectangles here, so code that tests a zone must look at these
        // flags first.
        horizontalShown_ = verticalShown_ = false;
        return;
    }
    const int64_t limitX = GetLimitX(), limitY = GetLimitY();
    // Content exactly as large as the frame needs no bar.
    horizontalShown_ = W < limitX;
    verticalShown_ = H < limitY;
    int64_t q = W, r = H;
    // Each bar takes room from the other direction: three passes settle it.
    if (horizontalShown_) r = H - w, verticalShown_ = r < limitY;
    // Example: frame 200 by 200, thickness 19, limits 190 by 300. At first only the vertical bar
    // shows; it leaves 181 pixels, fewer than 190, so the horizontal bar appears too, and the next
    // pass lowers r to 181.
    if (verticalShown_) q = W - w, horizontalShown_ = q < limitX;
    if (horizontalShown_) r = H - w, verticalShown_ = r < limitY;
    // A thickness of 19 gives arrows 15 long. The caps below let both arrows and the one pixel
    // border at each end fit into a short bar: 20 pixels allow 9 each.
    const int32_t a = (w - 4) * 3 / 4 + 4;
    horizontalArrow_ = int32_t(std::min<int64_t>(a, q / 2 - 1));
    verticalArrow_ = int32_t(std::min<int64_t>(a, r / 2 - 1));
    // This follows the passes because the setters clamp with the flags settled there. With limit
    // 500 and q 181, position 400 leaves only 100 pixels of content and is pulled back to 319.
    if (!centred_) {
        // The content's end meets the view's edge after a resize or a limit change.
        if (limitX - GetPosX() < q) SetPosX(int32_t(limitX - q));
        if (limitY - GetPosY() < r) SetPosY(int32_t(limitY - r));
    }
    // A direction whose content fits gets half the spare room as a negative position: limit 100 in
    // 200 pixels gives -50. This comes after the adjustment above, which would reset it to 0; a
    // later Layout without centre does so unless centred_ is set.
    if (centre) {
        double x = GetPosX(), y = GetPosY();
        if (limitX < q)
            x = double((limitX - q) / 2);
        else if (x < 0)
            x = 0;
        if (limitY < r)
            y = double((limitY - r) / 2);
        else if (y < 0)
            y = 0;
        SetPos(x, y);
    }
    // The thumbs are placed from the position, so the zones come after its last change.
    if (horizontalShown_) LayoutHorizontal();
    if (verticalShown_) LayoutVertical();
}

void CScrollbar::LayoutHorizontal() {
    const int32_t w = thickness_, arrow = horizontalArrow_;
    const int64_t q = int64_t(frame_.right) - frame_.left - (verticalShown_ ? w : 0);
    const int64_t limit = GetLimitX();
    // The bar lies along the bottom edge and ends where the vertical bar begins, leaving the
    // corner free.
    CRect bar{frame_.left, frame_.bottom - w, int32_t(frame_.left + q), frame_.bottom};
    zones_[kHBar] = bar;
    CRect in = Shrunk(bar, 1);
    zones_[kLeftArrowZone] = CRect{in.left, in.top, in.left + arrow, in.bottom};
    zones_[kRightArrowZone] = CRect{in.right - arrow, in.top, in.right, in.bottom};
    // What remains between the arrows inside the border: 181 - 30 - 2 = 149 pixels. The test below
    // also keeps limit - q above zero for the division.
    const int64_t track = q - 2 * arrow - 2;
    if (track < kMinimumThumb || limit <= q) {
        // No room for a thumb: the bar keeps its arrows only.
        zones_[kHThumb] = zones_[kPageLeftZone] = zones_[kPageRightZone] = kEmpty;
        return;
    }
    // The thumb takes the visible share of the track: 149 * 181 / 500 = 53 pixels, but at least
    // the minimum.
    const int64_t t = std::max<int64_t>(track * q / limit, kMinimumThumb);
    // Maps positions 0 to limit - q onto the free part of the track. With 96 pixels free, position
    // 319 gives 96 + 15 = 111, where the thumb's end meets the right arrow.
    const int64_t o = int64_t(GetPosX()) * (track - t) / (limit - q) + arrow;
    CRect thumb{int32_t(in.left + o), in.top, int32_t(in.left + o + t), in.bottom};
    zones_[kHThumb] = thumb;
    CRect page = Shrunk(in, 1);
    // Paging starts one pixel away from the thumb. At position 0 this zone has its left beyond its
    // right, so it cannot be hit.
    zones_[kPageLeftZone] = CRect{page.left + arrow, page.top, thumb.left - 1, page.bottom};
    zones_[kPageRightZone] = CRect{thumb.right + 1, page.top, page.right - arrow, page.bottom};
}

// The counterpart of LayoutHorizontal along the right edge, ending above the horizontal bar when
// that shows. A change to the geometry of one has to be made in both, and in the matching drag
// formula of OnMouseMove.
void CScrollbar::LayoutVertical() {
    const int32_t w = thickness_, arrow = verticalArrow_;
    const int64_t r = int64_t(frame_.bottom) - frame_.top - (horizontalShown_ ? w : 0);
    const int64_t limit = GetLimitY();
    CRect bar{frame_.right - w, frame_.top, frame_.right, int32_t(frame_.top + r)};
    zones_[kVBar] = bar;
    CRect in = Shrunk(bar, 1);
    zones_[kUpArrowZone] = CRect{in.left, in.top, in.right, in.top + arrow};
    zones_[kDownArrowZone] = CRect{in.left, in.bottom - arrow, in.right, in.bottom};
    const int64_t track = r - 2 * arrow - 2;
    if (track < kMinimumThumb || limit <= r) {
        zones_[kVThumb] = zones_[kPageUpZone] = zones_[kPageDownZone] = kEmpty;
        return;
    }
    const int64_t t = std::max<int64_t>(track * r / limit, kMinimumThumb);
    const int64_t o = int64_t(GetPosY()) * (track - t) / (limit - r) + arrow;
    CRect thumb{in.left, int32_t(in.top + o), in.right, int32_t(in.top + o + t)};
    zones_[kVThumb] = thumb;
    CRect page = Shrunk(in, 1);
    zones_[kPageUpZone] = CRect{page.left, page.top + arrow, page.right, thumb.top - 1};
    zones_[kPageDownZone] = CRect{page.left, thumb.bottom + 1, page.right, page.bottom - arrow};
}

// Goes before a change of position, with AfterScroll behind it. The second_ object is told only
// afterwards.
void CScrollbar::BeforeScroll() {
    if (notified_ != nullptr) notified_->RequestRedraw();
}

void CScrollbar::AfterScroll() {
    // Views redraw through their update with flag 2.
    if (notified_ != nullptr) notified_->Update(2);
    if (second_ != nullptr) second_->Update(2);
}

// A page is half the frame less the bar's thickness, whether or not the other bar shows: (200 -
// 19) / 2 = 90. Steps past an end are stopped by the setters, and a thumb part does nothing.
void CScrollbar::Step(int32_t part) {
    const int32_t pageX = (frame_.right - frame_.left - thickness_) / 2;
    const int32_t pageY = (frame_.bottom - frame_.top - thickness_) / 2;
    const int32_t x = GetPosX(), y = GetPosY();
    switch (part) {
        case kLeftArrow: SetPosX(x - arrowStep_); break;
        case kRightArrow: SetPosX(x + arrowStep_); break;
        case kPageLeft: SetPosX(x - pageX); break;
        case kPageRight: SetPosX(x + pageX); break;
        case kUpArrow: SetPosY(y - arrowStep_); break;
        case kDownArrow: SetPosY(y + arrowStep_); break;
        case kPageUp: SetPosY(y - pageY); break;
        case kPageDown: SetPosY(y + pageY); break;
        default: break;
    }
}

bool CScrollbar::Release() {
    if (activePart_ == kNone) return false;
    // Cleared before the calls below, so a Release reached from one of them returns at once.
    activePart_ = kNone;
    if (owner_ != nullptr) EditorHooks().UpdateWindowsOf(owner_, kReleaseUpdate);
    AfterScroll();
    // The capture is given up only while it still belongs to the window of this press. The stored
    // pointer is compared, not followed.
    if (captureWindow_ != nullptr && GetWindowCapture() == captureWindow_) ReleaseWindowCapture();
    captureWindow_ = nullptr;
    return true;
}

bool CScrollbar::OnMouseButton(void* window, int32_t x, int32_t y, int32_t kind, int32_t) {
    // Kind 2 starts a press; any other kind ends the active one. The answer is false when none was
    // active.
    if (kind != 2) return Release();
    struct Hit {
        Zone zone;
        int32_t part;
    };
    static const Hit kHorizontal[] = {{kLeftArrowZone, kLeftArrow}, {kRightArrowZone, kRightArrow},
                                      {kPageLeftZone, kPageLeft},   {kPageRightZone, kPageRight},
                                      {kHThumb, kHorizontalThumb}};
    static const Hit kVertical[] = {{kUpArrowZone, kUpArrow}, {kDownArrowZone, kDownArrow}, {kPageUpZone, kPageUp},
                                    {kPageDownZone, kPageDown}, {kVThumb, kVerticalThumb}};
    for (int pass = 0; pass < 2; ++pass) {
        if (!(pass == 0 ? horizontalShown_ : verticalShown_)) continue;
        for (const Hit& h : pass == 0 ? kHorizontal : kVertical) {
            if (!Inside(zones_[h.zone], x, y)) continue;
            auto* w = static_cast<CPlatformWindow*>(window);
            // Without a live window the press still counts, only without capture.
            if (IsLiveWindow(w)) {
                SetWindowCapture(w);
                captureWindow_ = w;
            }
            activePart_ = h.part;
            if (h.part == kHorizontalThumb || h.part == kVerticalThumb) {
                // Remembers where in the thumb the press fell, so that dragging keeps that point
                // under the pointer. The position stays as it is until the pointer moves.
                grabX_ = x - zones_[kHThumb].left;
                grabY_ = y - zones_[kVThumb].top;
                return true;
            }
            BeforeScroll();
            Step(h.part);
            // Restarts the delay that OnTimerTick waits before repeating the step.
            repeat_ = 0;
            AfterScroll();
            return true;
        }
    }
    return Release();
}

// A drag is followed even when the pointer leaves the bar. With no drag, a move over a shown bar
// is still answered as taken.
bool CScrollbar::OnMouseMove(void*, int32_t x, int32_t y, uint32_t, int32_t) {
    const int32_t w = thickness_;
    if (horizontalShown_) {
        const CRect& bar = zones_[kHBar];
        if (activePart_ == kHorizontalThumb) {
            const int64_t q = int64_t(frame_.right) - frame_.left - (verticalShown_ ? w : 0);
            const int64_t travel = WidthOf(bar) - 2 * horizontalArrow_ - 2 - WidthOf(zones_[kHThumb]);
            // A thumb that fills its whole travel cannot be dragged.
            if (travel > 0) {
                // The reverse of the thumb placement in LayoutHorizontal. With 96 pixels of travel
                // and 319 positions, a thumb 48 pixels from its start gives 48 * 319 / 96 = 159.
                int64_t nx = (int64_t(x) - grabX_ - bar.left - horizontalArrow_ - 1) * (GetLimitX() - q) / travel;
                if (nx != GetPosX()) {
                    BeforeScroll();
                    // The clamp only makes the narrowing to 32 bits valid; SetPosX then applies
                    // the content's bounds.
                    SetPosX(int32_t(std::clamp<int64_t>(nx, INT32_MIN, INT32_MAX)));
                    AfterScroll();
                }
            }
            return true;
        }
        if (Inside(bar, x, y)) return true;
    }
    if (verticalShown_) {
        const CRect& bar = zones_[kVBar];
        if (activePart_ == kVerticalThumb) {
            const int64_t r = int64_t(frame_.bottom) - frame_.top - (horizontalShown_ ? w : 0);
            const int64_t travel = HeightOf(bar) - 2 * verticalArrow_ - 2 - HeightOf(zones_[kVThumb]);
            if (travel > 0) {
                // The same reversal for the vertical bar, measured from the bar's top past its
                // border and the up arrow.
                int64_t ny = (int64_t(y) - grabY_ - bar.top - verticalArrow_ - 1) * (GetLimitY() - r) / travel;
                if (ny != GetPosY()) {
                    BeforeScroll();
                    SetPosY(int32_t(std::clamp<int64_t>(ny, INT32_MIN, INT32_MAX)));
                    AfterScroll();
                }
            }
            return true;
        }
        if (Inside(bar, x, y)) return true;
    }
    return false;
}

// Moves the vertical position by half the delta, so 120 scrolls 60 pixels towards the top. The
// wheel counts as handled even at an end.
bool CScrollbar::OnMouseWheel(int32_t delta) {
    BeforeScroll();
    SetPosY(GetPosY() - delta / 2);
    AfterScroll();
    return true;
}

// Counting from 0 at the press, three ticks pass without a step and the fourth repeats it. The
// range test relies on the numeric order of the part constants, so arrows and pages must stay
// between kUpArrow and kPageRight.
bool CScrollbar::OnTimerTick() {
    bool repeated = false;
    if (repeat_ >= 3 && activePart_ >= kUpArrow && activePart_ <= kPageRight) {
        BeforeScroll();
        Step(activePart_);
        AfterScroll();
        repeated = true;
    }
    // Stops at the maximum, since the count goes on without a press and would otherwise overflow.
    if (repeat_ < INT32_MAX) ++repeat_;
    return repeated;
}

CScrollbar* NewScrollbar() { return new CScrollbar(true); }

// The type is checked before the casts, so null, a plain value or another kind of object gives
// null.
CScrollbar* AsScrollbar(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject() || unit->GetTypeId() != kTypeScrollbar) return nullptr;
    return static_cast<CScrollbar*>(static_cast<CObject*>(unit));
}
