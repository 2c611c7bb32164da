// Editing an element on the canvas: the handles around its bounds, the transform tool that drags
// them, the box resize of text-like elements, and the commands that reposition an element.

#include <cmath>

#include "elements/image.h"
#include "object/selection.h"

namespace {

// Computes new geometry for an element from pointer movement and writes it back as properties.
// PlaceHandles sends eight frame handles and a center point up the transform chain to the canvas.
// BeginTransformDrag records the start geometry in the edit state; DragTransform and
// ResizeByHandle then work from that snapshot and the total pointer movement, so it must run
// before either of them. The commands at the end reposition the element from its bounds, its
// center or the canvas grid.
constexpr double kPi = 3.14159265359;
constexpr double kHalfPi = 1.5707963268;
constexpr double kTwoPi = 6.28318530718;

// The element's canvas owner, when it is an element (the canvas that collects handles and drags).
CImage* CanvasOf(CImage* e) {
    // Refreshes the owner links first, because canvasOwner is read directly on the next line.
    e->UpdateOwnerLinks();
    return AsImage(e->canvasOwner);
}

// A value computed by the tool, assigned only when it is a number.
void AssignIfFinite(CImage* e, int32_t property, double value) {
    if (std::isfinite(value))
        e->AssignNumberAt(property, value);
}

}  // namespace

// ---- handles ----

void CImage::PlaceHandles() {
    if (!IsSelectable())
        return;
    // Resolving the canvas here also refreshes canvasOwner, which SetHandle reads later without
    // updating it. The old handles are cleared first, so repeated calls do not pile up duplicates.
    CImage* canvas = CanvasOf(this);
    if (canvas != nullptr)
        canvas->ClearHandleLists();
    CRect r = GetLocalBounds(1);
    if (r.left < r.right && r.top < r.bottom) {
        // The sum is formed in 64 bits because two large 32-bit edges could overflow before the
        // division.
        int32_t m = static_cast<int32_t>((static_cast<int64_t>(r.left) + r.right) / 2);
        int32_t n = static_cast<int32_t>((static_cast<int64_t>(r.top) + r.bottom) / 2);
        struct Place {
            int32_t x, y, dirX, dirY;
        };
        // Handles run clockwise from the top left, and their index is the row number of kRows in
        // both drag methods, so the three tables must keep the same order. The last two numbers
        // point from the handle into the box, such as -1, 0 for the middle of the right edge.
        const Place frame[8] = {{r.left, r.top, 1, 1},     {m, r.top, 0, 1},       {r.right, r.top, -1, 1},
                                {r.right, n, -1, 0},       {r.right, r.bottom, -1, -1}, {m, r.bottom, 0, -1},
                                {r.left, r.bottom, 1, -1}, {r.left, n, 1, 0}};
        for (int32_t i = 0; i < 8; ++i)
            SetHandle(kHandleFrame, frame[i].x, frame[i].y, 0, frame[i].dirX, frame[i].dirY, i, kCursorHandle);
    }
    // Index 8 is the center point. It is placed even when the bounds are empty, but not for text
    // elements.
    if (!IsTextElement())
        SetHandle(kHandlePoint, GetCenterX(), GetCenterY(), 0, 0, 0, 8, kCursorHandle);
}

// Each level converts the point out of its own space and hands it to its transform parent, until
// the outermost element adds it to the canvas. With neither a parent nor a canvas the handle is
// dropped.
void CImage::SetHandle(int32_t kind, double x, double y, double z, int32_t dirX, int32_t dirY, int32_t index,
                       int32_t cursor) {
    double px, py;
    LocalToGlobal(px, py, x, y, false);
    if (transformParent != nullptr)
        transformParent->SetHandle(kind, px, py, z, dirX, dirY, index, cursor);
    else if (CImage* canvas = AsImage(canvasOwner))
        canvas->AddHandle(this, kind, px, py, dirX, dirY, index, cursor);
}

// ---- the transform tool ----

bool CImage::BeginTransformDrag(CObject* source, int32_t x, int32_t y, double handle) {
    (void)source;
    SaveUndo(1);
    CImageEditState& s = EditState();
    s.dragStartX = x;
    s.dragStartY = y;
    s.dragHandle = SaturateToInt32(handle);
    // Fills s.saved, which the ratios and the start angle below read, so it has to come first.
    SaveGeometry(true);
    CRect box = GetLocalBounds(1);
    s.dragWidth = static_cast<double>(box.right) - box.left;
    s.dragHeight = static_cast<double>(box.bottom) - box.top;
    // A box without width or height has no ratios (the drag then leaves the scale alone).
    s.ratioX = s.dragWidth != 0 ? (s.dragWidth - s.saved[0]) / s.dragWidth : 0;
    s.ratioY = s.dragHeight != 0 ? (s.dragHeight - s.saved[1]) / s.dragHeight : 0;
    // The x difference is the first argument, so angles are measured from the downward axis.
    // DragTransform must use the same argument order for the two to be comparable.
    s.startAngle = std::atan2(x - s.saved[2], y - s.saved[3]);
    s.previousAngle = 0;
    return true;
}

// Applies the whole drag since BeginTransformDrag on every call instead of adding small steps, so
// rounding does not build up. RefreshArea runs before the change and again after the matrix is
// updated, covering both the old and the new placement.
bool CImage::DragTransform(int32_t handle, int32_t x, int32_t y) {
    RefreshArea();
    CImageEditState& s = EditState();
    // Order of the saved values: center, position, scale and sheer as x, y pairs, then rotation in
    // degrees.
    const double cx0 = s.saved[0], cy0 = s.saved[1], x0 = s.saved[2], y0 = s.saved[3];
    const double sx0 = s.saved[4], sy0 = s.saved[5], hx0 = s.saved[6], hy0 = s.saved[7], r0 = s.saved[8];
    const double dx = static_cast<double>(x) - s.dragStartX, dy = static_cast<double>(y) - s.dragStartY;
    const double theta = r0 * kPi / 180, c = std::cos(theta), sn = std::sin(theta);
    const double ac = std::fabs(c), as = std::fabs(sn);
    const double W = s.dragWidth, H = s.dragHeight, rx = s.ratioX, ry = s.ratioY;
    CElementShellHooks& tools = ElementShellHooks();
    if (tools.IsCurrentTool("move point") || tools.IsCurrentTool("scale")) {
        // The pointer movement is projected onto the element's rotated axes. Unrotated, at scale 1
        // and width 100, dx = 10 gives wL = 90 and wR = 110.
        const double wL = sx0 * W - dx * c - dy * sn, wR = sx0 * W + dx * c + dy * sn;
        const double hT = sy0 * H + dx * sn - dy * c, hB = sy0 * H - dx * sn + dy * c;
        // Per handle: the new width (0 none, 1 wL, 2 wR), height (0 none, 1 hT, 2 hB) and the weights of
        // the horizontal and vertical ratios in the position.
        struct Row {
            int8_t width, height;
        };
        static constexpr Row kRows[8] = {{1, 1}, {0, 1}, {2, 1}, {2, 0}, {2, 2}, {0, 2}, {1, 2}, {1, 0}};
        if (handle >= 0 && handle < 8 && W != 0 && H != 0) {
            const Row& row = kRows[handle];
            // The share of the width (rx from the left, 1 − rx from the right) and of the height.
            double fx = row.width == 1 ? rx : row.width == 2 ? 1 - rx : 0;
            double fy = row.height == 1 ? ry : row.height == 2 ? 1 - ry : 0;
            if (row.width != 0)
                AssignIfFinite(this, kImageScaleX, (row.width == 1 ? wL : wR) / W);
            if (row.height != 0)
                AssignIfFinite(this, kImageScaleY, (row.height == 1 ? hT : hB) / H);
            // Moves the position so the opposite edge stays put. With width 100, center 25 and no
            // rotation, rx is 0.75; pulling the right edge by 10 gives scale 1.1 and x + 2.5,
            // which leaves the left edge where it was.
            AssignIfFinite(this, kImageX, x0 + ac * dx * fx + as * dx * fy);
            AssignIfFinite(this, kImageY, y0 + as * dy * fx + ac * dy * fy);
        } else if (handle == 8) {
            AssignIfFinite(this, kImageX, x0 + dx);
            AssignIfFinite(this, kImageY, y0 + dy);
            // The drag is turned back by the rotation and divided by the scale, so the center
            // follows the position and the picture stays still. At scale 2 without rotation, dx =
            // 10 moves x by 10 and the center by 5.
            if (sx0 != 0)
                AssignIfFinite(this, kImageCenterX, cx0 + c * dx / sx0 + sn * dy / sx0);
            if (sy0 != 0)
                AssignIfFinite(this, kImageCenterY, cy0 + c * dy / sy0 - sn * dx / sy0);
        }
    } else if (tools.IsCurrentTool("move object") || tools.IsCurrentTool("move all")) {
        AssignIfFinite(this, kImageX, x0 + dx);
        AssignIfFinite(this, kImageY, y0 + dy);
    } else if (tools.IsCurrentTool("sheer")) {
        // The lever is the distance from the position to the drag start: starting 50 below it, dx
        // = 10 adds 0.2. A zero lever leaves that sheer unchanged.
        if (s.dragStartY - y0 != 0)
            AssignIfFinite(this, kImageSheerX, hx0 + dx / (s.dragStartY - y0));
        if (s.dragStartX - x0 != 0)
            AssignIfFinite(this, kImageSheerY, hy0 - dy / (s.dragStartX - x0));
    } else if (tools.IsCurrentTool("rotate")) {
        // atan2 jumps by a full turn when the pointer crosses straight above the position. Going
        // from -3.1 to 3.1 adds a turn to startAngle, so the rotation continues smoothly instead
        // of leaping.
        double w = std::atan2(x - x0, y - y0);
        if (w > kHalfPi && s.previousAngle < -kHalfPi)
            s.startAngle += kTwoPi;
        else if (w < -kHalfPi && s.previousAngle > kHalfPi)
            s.startAngle -= kTwoPi;
        AssignIfFinite(this, kImageRotation, (s.startAngle - w + theta) * 180 / kPi);
        s.previousAngle = w;
    }
    UpdateMatrix();
    PlaceHandles();
    RefreshArea();
    Render(2);
    SetModified(this);
    return true;
}

void CImage::ResizeByHandle(int32_t handle, int32_t x, int32_t y) {
    CImageEditState& s = EditState();
    const double dx = static_cast<double>(x) - s.dragStartX, dy = static_cast<double>(y) - s.dragStartY;
    CElementShellHooks& tools = ElementShellHooks();
    if (tools.IsCurrentTool("move point") || tools.IsCurrentTool("scale")) {
        // Per handle: the factors of dx and dy in left, top, width and height.
        struct Row {
            int8_t left, top, width, height;
        };
        // Dragging a left or top edge moves that edge and shrinks the size equally, so the
        // opposite edge holds: in row 0, dx = 10 gives left + 10 and width - 10.
        static constexpr Row kRows[8] = {{1, 1, -1, -1}, {0, 1, 0, -1}, {0, 1, 1, -1}, {0, 0, 1, 0},
                                         {0, 0, 1, 1},   {0, 0, 0, 1},  {1, 0, -1, 1}, {1, 0, -1, 0}};
        if (handle < 0 || handle >= 8)
            return;
        const Row& r = kRows[handle];
        // Position minus center gives the box's starting left edge; scale and rotation play no
        // part in this resize.
        double left = s.saved[2] - s.saved[0] + r.left * dx;
        double top = s.saved[3] - s.saved[1] + r.top * dy;
        double width = s.dragWidth + r.width * dx;
        double height = s.dragHeight + r.height * dy;
        SetBoundsRect(SaturateToInt32(left), SaturateToInt32(top), SaturateToInt32(width), SaturateToInt32(height));
        Update(1);
    } else if (tools.IsCurrentTool("move object") || tools.IsCurrentTool("move all")) {
        AssignIfFinite(this, kImageX, s.saved[2] + dx);
        AssignIfFinite(this, kImageY, s.saved[3] + dy);
        UpdateMatrix();
    }
}

// ---- editing commands ----

void CImage::CenterInCanvas(bool horizontal, bool vertical) {
    UpdateOwnerLinks();
    RefreshArea();
    CImage* canvas = AsImage(canvasOwner);
    if (canvas == nullptr)
        return;
    double W = canvas->CanvasWidth(), H = canvas->CanvasHeight();
    CRect r = GetWindowBounds(3);
    if (r.left < r.right && r.top < r.bottom) {
        // Shifts by the distance between the two middles. On a canvas 800 wide, bounds from 100 to
        // 300 give 400 - 100 - 100, so x grows by 200.
        if (horizontal)
            SetX(GetX() + std::floor(W / 2 - (static_cast<double>(r.right) - r.left) / 2 - r.left));
        if (vertical)
            SetY(GetY() + std::floor(H / 2 - (static_cast<double>(r.bottom) - r.top) / 2 - r.top));
    } else {
        // Without visible bounds the position itself goes to the middle of the canvas, converted
        // into the parent's space when there is one.
        double px = W / 2, py = H / 2;
        if (transformParent != nullptr)
            transformParent->GlobalToLocal(px, py, px, py, true);
        if (horizontal)
            SetX(std::floor(px));
        if (vertical)
            SetY(std::floor(py));
    }
    Update(1);
}

void CImage::CenterOnBounds() {
    SaveUndo(7);
    SetModified(this);
    CRect window = GetWindowBounds(0xA1);
    CRect local = GetLocalBounds(0);
    if (!(window.left < window.right && window.top < window.bottom) || !(local.left < local.right && local.top < local.bottom))
        return;
    // Position and center are set to the middle of the same box, seen in window and in local
    // coordinates, so the picture keeps its place apart from rounding down.
    SetX(std::floor((static_cast<double>(window.left) + window.right) / 2));
    SetY(std::floor((static_cast<double>(window.top) + window.bottom) / 2));
    SetCenterX(std::floor((static_cast<double>(local.left) + local.right) / 2));
    SetCenterY(std::floor((static_cast<double>(local.top) + local.bottom) / 2));
    Update(1);
}

// The position must be shifted before the center is cleared, since both shifts read it: x 150 with
// center 50 becomes x 100 with center 0.
void CImage::ResetCenter() {
    SetX(GetX() - GetCenterX());
    SetY(GetY() - GetCenterY());
    SetCenter(0, 0);
}

// Position and center are left as they are; only scale, sheer and rotation return to neutral.
void CImage::ResetTransform() {
    SaveUndo(1);
    SetModified(this);
    UpdateOwnerLinks();
    RefreshArea();
    SetScale(1, 1);
    SetSheerX(0);
    SetSheerY(0);
    SetRotation(0);
    Update(1);
}

void CImage::MoveTopLeftToOrigin() {
    SaveUndo(7);
    SetModified(this);
    UpdateOwnerLinks();
    RefreshArea();
    CRect r = GetWindowBounds(2);
    // Subtracting the bounds' offset brings their corner to 0, 0: x 150 with left 100 becomes 50.
    // Empty bounds leave the position alone.
    if (r.left < r.right && r.top < r.bottom)
        SetPosition(GetX() - r.left, GetY() - r.top);
    Update(1);
}

void CImage::SnapToGrid() {
    CImage* canvas = CanvasOf(this);
    if (canvas == nullptr || !canvas->IsGridShown())
        return;
    double g = canvas->GetGridWidth();
    // Written as a negation so that NaN is refused along with zero and negative steps, before any
    // undo step is saved.
    if (!(g > 0))
        return;
    SaveUndo(7);
    RefreshArea();
    // Rounds down, not to the nearest line: with a step of 20, 47 becomes 40 and -5 becomes -20.
    SetX(std::floor(GetX() / g) * g);
    SetY(std::floor(GetY() / g) * g);
    UpdateMatrix();
    PlaceHandles();
    RefreshArea();
    SetModified(this);
}
