// The preview's physics step and scroll tiles of a sprite.

#include <cmath>
#include <cstdio>

#include "elements/image.h"
#include "object/child_passes.h"
#include "object/property_flags.h"
#include "orvo_core_error/orvo_core_error.h"

// Moves a sprite by its velocities, accelerations and rates in one time step, and lays out the
// copies that make it scroll as repeated tiles. PrepareRun leads to CreateTileCopies, which has
// ComputeTileOffsets store the tile base, size and offsets in the element's CImageExtra and then
// fills the array at kImageScrollClones. StepPhysics reads the same base and size to wrap the
// position, so they must be computed before the wrap means anything. Copies carry a clone source,
// and stepping, copying and matching return early for such elements. StepPhysics does not ask
// HasPhysics itself.
bool CImage::HasPhysics() {
    if (!IsSprite() || !BooleanAt(kImageEnablePhysics))
        return false;
    // An element whose type is exactly kTypeImage needs no physics feature; other sprites do.
    return FindFeature(kTypeFeaturePhysics) != nullptr || GetTypeId() == kTypeImage;
}

bool CImage::HasTileX() {
    return IsSprite() && BooleanAt(kImageTileEnableX) && FindFeature(kTypeFeatureScrollTiles) != nullptr;
}

bool CImage::HasTileY() {
    return IsSprite() && BooleanAt(kImageTileEnableY) && FindFeature(kTypeFeatureScrollTiles) != nullptr;
}

bool CImage::HasScrollTiles() { return HasTileX() || HasTileY(); }

// Updates velocity in place: acceleration, then friction, then the limit. With velocity 100,
// acceleration 50, friction 20, maximum 100 and dt 1 it goes 150, 130, 100. A maximum of zero or
// less means no limit.
bool CImage::IntegrateAxis(double& velocity, double acceleration, double maximum, double friction, double dt) {
    if (acceleration != 0)
        velocity += acceleration * dt;
    if (friction > 0) {
        if (velocity > 0) {
            velocity -= friction * dt;
            // Friction stops a motion but never reverses it: velocity 5 with friction 60 and dt
            // 0.1 would reach -1 and becomes 0.
            if (velocity < 0)
                velocity = 0;
        } else if (velocity < 0) {
            velocity += friction * dt;
            if (velocity > 0)
                velocity = 0;
        }
    }
    if (maximum > 0) {
        if (velocity > maximum)
            velocity = maximum;
        else if (velocity < -maximum)
            velocity = -maximum;
    }
    return true;
}

bool CImage::StepPhysics(double dt, bool invalidate) {
    if (CloneSource() != nullptr)
        return false;
    // Read before anything moves, since the area the sprite leaves has to be repainted too.
    CRect old = GetWindowBounds(1u);
    bool moved = false;
    double vx = NumberAt(kImageVelocityX), vy = NumberAt(kImageVelocityY), va = NumberAt(kImageAngularVelocity);
    // The position takes the velocities from before this step's acceleration. From rest with
    // acceleration 100 and dt 0.1, the first step only stores velocity 10 and reports no move; the
    // second moves by 1.
    if (vx != 0)
        SetX(GetX() + vx * dt), moved = true;
    if (vy != 0)
        SetY(GetY() + vy * dt), moved = true;
    // Kept from before the turn, so the relative acceleration below uses the angle the step began
    // with.
    double r = GetRotation();
    if (va != 0)
        SetRotation(r + va * dt), moved = true;
    double ax = NumberAt(kImageAccelerationX), ay = NumberAt(kImageAccelerationY);
    double aa = NumberAt(kImageAngularAcceleration);
    if (BooleanAt(kImageRelativeAccelerationEnable)) {
        double rx = NumberAt(kImageRelativeAccelerationX), ry = NumberAt(kImageRelativeAccelerationY);
        if (rx != 0 || ry != 0) {
            // Degrees to radians; the relative acceleration turns with the sprite. At 90 degrees,
            // (10, 0) adds about (0, 10) to the acceleration.
            double theta = r * 0.0174532925;
            ax += std::cos(theta) * rx - std::sin(theta) * ry;
            ay += std::sin(theta) * rx + std::cos(theta) * ry;
        }
    }
    IntegrateAxis(vx, ax, NumberAt(kImageMaximumVelocityX), NumberAt(kImageFrictionX), dt);
    IntegrateAxis(vy, ay, NumberAt(kImageMaximumVelocityY), NumberAt(kImageFrictionY), dt);
    IntegrateAxis(va, aa, NumberAt(kImageMaximumAngularVelocity), NumberAt(kImageAngularFriction), dt);
    AssignNumberAt(kImageVelocityX, vx);
    AssignNumberAt(kImageVelocityY, vy);
    AssignNumberAt(kImageAngularVelocity, va);
    // The rates are percentages per unit of dt: 50 adds 0.5 to the scale when dt is 1.
    double sx = NumberAt(kImageScaleRateX) / 100, sy = NumberAt(kImageScaleRateY) / 100;
    if (sx != 0 || sy != 0) {
        SetScaleX(GetScaleX() + sx * dt);
        SetScaleY(GetScaleY() + sy * dt);
        moved = true;
    }
    double ar = NumberAt(kImageAlphaRate) / 100;
    if (ar != 0) {
        SetAlpha(GetAlpha() + ar * dt);
        moved = true;
    }
    if (const CImageExtra* extra = ExtraIfAny()) {
        const CImageExtra& t = *extra;
        if (HasTileX()) {
            double x = GetX();
            // The sprite may stray one tile from its base and is then set back by one tile, which
            // looks the same in a repeating pattern. With base 100 and width 50, 152 becomes 102
            // and 48 becomes 98, while exactly 150 stays.
            if (x > static_cast<double>(t.tileBaseX) + t.tileWidth)
                SetX(x - t.tileWidth);
            else if (x < static_cast<double>(t.tileBaseX) - t.tileWidth)
                SetX(x + t.tileWidth);
        }
        if (HasTileY()) {
            double y = GetY();
            if (y > static_cast<double>(t.tileBaseY) + t.tileHeight)
                SetY(y - t.tileHeight);
            else if (y < static_cast<double>(t.tileBaseY) - t.tileHeight)
                SetY(y + t.tileHeight);
        }
    }
    if (invalidate && moved) {
        UpdateOwnerLinks();
        if (old.left < old.right && old.top < old.bottom)
            InvalidateRect(old, false);
        UpdateMatrix();
        RefreshArea();
    }
    return moved;
}

namespace {

// The most tile copies one sprite makes.
constexpr int64_t kMostTileCopies = 10000;

// An enabled axis gets at least one copy on each side, even for a count of zero or less.
int32_t TileCount(double value) {
    int32_t n = SaturateToInt32(value, 1);
    return n < 1 ? 1 : n;
}

}  // namespace

void CImage::ComputeTileOffsets(bool relative, bool shrink) {
    CImageExtra& t = Extra();
    CRect bounds = GetWindowBounds(0u);
    t.tileBaseX = static_cast<float>(GetX());
    t.tileBaseY = static_cast<float>(GetY());
    if (relative) {
        CImage* sprite = AsImage(GetParentSprite());
        if (sprite != nullptr && !sprite->IsProject()) {
            t.tileBaseX -= static_cast<float>(sprite->GetCenterX());
            t.tileBaseY -= static_cast<float>(sprite->GetCenterY());
        }
    }
    t.tileWidth = static_cast<float>(static_cast<double>(bounds.right) - bounds.left);
    t.tileHeight = static_cast<float>(static_cast<double>(bounds.bottom) - bounds.top);
    if (shrink)
        t.tileWidth -= 0.01f, t.tileHeight -= 0.01f;
    if (HasTransform() || IsPaint())
        t.tileWidth -= 1, t.tileHeight -= 1;
    // An axis without tiling counts 0, so its loop below runs once, at offset 0.
    int32_t nx = HasTileX() ? TileCount(NumberAt(kImageTileCountX)) : 0;
    int32_t ny = HasTileY() ? TileCount(NumberAt(kImageTileCountY)) : 0;
    // Emptied before the limit is tested, so a refused layout leaves no offsets and
    // CreateTileCopies makes nothing.
    t.tileOffsetsX.Free();
    t.tileOffsetsY.Free();
    int64_t copies = (2 * static_cast<int64_t>(nx) + 1) * (2 * static_cast<int64_t>(ny) + 1);
    // The count covers both sides and the middle of each axis: 49 by 49 gives 99 * 99 = 9801 and
    // passes, 50 by 50 gives 10201 and is refused.
    if (copies > kMostTileCopies) {
        char text[320];
        std::snprintf(text, sizeof text, "Scroll tiles of '%.200s' would need %lld copies; at most %lld are made, so none are",
                      GetName(), static_cast<long long>(copies), static_cast<long long>(kMostTileCopies));
        ReportError(text);
        return;
    }
    for (int32_t i = -nx; i <= nx; ++i)
        for (int32_t j = -ny; j <= ny; ++j) {
            // Only a relative layout leaves out the middle. Otherwise one tile each way on x
            // alone, 50 wide, gives -50, 0 and 50. The two arrays are read in pairs by index.
            if (relative && i == 0 && j == 0)
                continue;
            t.tileOffsetsX.PushDouble(i * static_cast<double>(t.tileWidth));
            t.tileOffsetsY.PushDouble(j * static_cast<double>(t.tileHeight));
        }
}

void CImage::CreateTileCopies() {
    if (CloneSource() != nullptr)
        return;
    ComputeTileOffsets(false, false);
    CUnit* held = PropertyUnit(kImageScrollClones);
    if (!held->IsArray())
        return;
    CArray* clones = static_cast<CArray*>(held);
    const CImageExtra& t = Extra();
    for (int32_t k = 0; k < t.tileOffsetsX.Count(); ++k) {
        CImage* copy = AsImage(Clone(0x83A));
        if (copy == nullptr)
            continue;
        copy->SetPosition(t.tileOffsetsX.GetDouble(k), t.tileOffsetsY.GetDouble(k));
        copy->SetCenter(0, 0);
        copy->StripBehaviours();
        // Marks the copy as one that neither steps nor makes tiles of its own.
        copy->Rare().cloneSource = this;
        char number[16];
        // Numbered from 1 by offset: a source named "cloud" gives "cloud1", "cloud2" and so on.
        std::snprintf(number, sizeof number, "%d", k + 1);
        CString name(Side().exportVariableName);
        name += number;
        copy->EditSide().exportVariableName = name;
        copy->SetVisible(true);
        copy->copyFlag = 1;
        clones->AddUnit(copy, -1, 0);
    }
}

namespace {

// The copy's items take the visibility of the source's items of the same index, down through the
// items both hold alike (a copy holds clones of the source's items, in their order).
void MatchItemVisibility(CArray* source, CArray* copy) {
    // Items are paired by index alone, so lists of different length are left as they are.
    if (source->Count() != copy->Count())
        return;
    for (int32_t i = 0; i < source->Count(); ++i) {
        CUnit* from = source->ItemAt(i);
        CUnit* to = copy->ItemAt(i);
        if (from == nullptr || to == nullptr || !from->IsObject() || !to->IsObject())
            continue;
        auto* a = static_cast<CObject*>(from);
        auto* b = static_cast<CObject*>(to);
        // Show and Hide are called only where the two differ.
        if (a->visible && !b->visible)
            b->Show(0);
        else if (!a->visible && b->visible)
            b->Hide(0);
        if (a->IsArray() && b->IsArray())
            MatchItemVisibility(static_cast<CArray*>(a), static_cast<CArray*>(b));
    }
}

}  // namespace

// Matches the items inside each copy; the copy's own visibility is not touched.
void CImage::MatchTileCopies() {
    CUnit* held = PropertyUnit(kImageScrollClones);
    if (CloneSource() != nullptr || !held->IsArray())
        return;
    CArray* clones = static_cast<CArray*>(held);
    for (int32_t k = 0; k < clones->Count(); ++k)
        if (CImage* copy = AsImage(clones->ItemAt(k)))
            MatchItemVisibility(this, copy);
}

void CImage::SaveStartState(bool flag) {
    UpdateMatrix();
    // Only the properties: the children keep snapshots of their own.
    if (IsSprite())
        if (CUnit* snapshot = Clone(kCloneIdentity | kCloneProperties | kCloneShareShared); snapshot != nullptr) {
            // Held across SetStartState, so that the release below drops the snapshot if nothing
            // else took a reference.
            AddReference(snapshot);
            if (snapshot->IsObject())
                SetStartState(static_cast<CObject*>(snapshot));
            ReleaseReference(snapshot);
        }
    CArray::SaveStartState(flag);
}

void CImage::RestoreStartState(bool flag) {
    RestoreStartValues();
    CArray::RestoreStartState(flag);
}

bool CImage::PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) {
    HandDownOwedMoves();
    bool ok = CArray::PrepareRun(flags, target, ctx);
    if ((flags & (kPrepareNoTiles | kPrepareLeaveRun)) || !HasScrollTiles())
        return ok;
    CUnit* held = PropertyUnit(kImageScrollClones);
    // Only an empty array is filled, so preparing again does not add a second set of copies.
    if (held->IsArray() && static_cast<CArray*>(held)->Count() == 0)
        CreateTileCopies();
    return ok;
}
