// The element's geometry: the matrix built from its properties, the owner links that say how
// elements nest, point and rectangle mapping through the parents, accumulated values, bounds, the
// hit test and the topmost element under a point.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "elements/image.h"
#include "object/passes.h"
#include "object/selection.h"
#include "values/color_transform.h"
#include "values/matrix_value.h"
#include "values/runtime/transform.h"
#include "values/value_units.h"

namespace {

bool Empty(const CRect& r) { return !(r.left < r.right && r.top < r.bottom); }

// The parent whose values an element accumulates for a component: null when the component is
// absolute or there is no parent; also null at a sprite parent when sprites stop that component.
CImage* AccumulatingParent(const CImage* image, int32_t component, bool stopAtSprite) {
    if (image->absoluteFlags[component] != 0)
        return nullptr;
    CImage* parent = image->transformParent;
    if (parent == nullptr || (stopAtSprite && parent->IsSprite()))
        return nullptr;
    return parent;
}

// Asks for the lines of an element that taking its bounds reads (a hint: nothing is read). An element
// need not start on a line, so the lines from the one holding its first byte to the one holding its
// last are asked for.
inline void PrefetchElement(const void* unit) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(unit) & ~uintptr_t{63};
    const uintptr_t last = reinterpret_cast<uintptr_t>(unit) + sizeof(CImage) - 1;
    for (uintptr_t line = first; line <= last; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

// Writes a build's numbers into a matrix unit.
inline void WriteBuilt(CMatrix& m, const CElementMatrix& built) {
    m.a = built.a, m.b = built.b, m.c = built.c, m.d = built.d;
    m.tx = built.tx, m.ty = built.ty;
    m.centreX = built.centreX, m.centreY = built.centreY;
}

}  // namespace

// ---- the matrix ----

void CImage::StoreMatrixCache(const CElementMatrix& m) {
    CElementHot& h = *hot_;
    h.matrix = m;
    h.identity = m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1;
    const uint64_t links = ElementLinkCount();
    if (h.linkStamp != links) {
        CImage* outer = OuterLink();
        h.outer = outer != nullptr ? outer->hot_ : nullptr;
        h.linkStamp = links;
        // What was known of the filters array was known at the old count.
        boundsKnownPlain_ = 0;
    }
    // Every caller built the block just before (which cleared the stale mark).
    h.stamp = HotStamp();
}

void CImage::RefreshMatrixCache() {
    SettleMatrix();
    if (hot_->Stale()) {
        matrixBuilt_ = 0;
        UpdateMatrix();
    }
    if (hot_->stamp != HotStamp()) {
        // The copy may differ from what the properties build (a script changed the matrix). A unit
        // that lags the block was changed by nobody: the block holds what it would hold.
        matrixBuilt_ = 0;
        if (pendingSlots_ & kMatrixLags) {
            const CElementMatrix kept = hot_->matrix;
            StoreMatrixCache(kept);
            return;
        }
        const CMatrix& m = *TransformUnit()->HolderMatrix();
        StoreMatrixCache(CElementMatrix{m.a, m.b, m.c, m.d, m.tx, m.ty, m.centreX, m.centreY});
    }
}

CMatrix* CImage::MatrixUnit() {
    if (!GeometryKept())
        RefreshGeometry();
    if (matrixUnit_ == nullptr) {
        // Finding the transform may put a new one in, which drops what is kept: the matrix found
        // is returned either way and found again at the next use.
        CMatrix* m = TransformUnit()->HolderMatrix();
        matrixUnit_ = m;
        return m;
    }
    return matrixUnit_;
}

bool CImage::LeaveMatrixUnitBehind(CMatrix* m) {
    // Every way to the matrix then goes through the transform, which has the element write it in
    // first: GetMatrix and SetMatrix (which hand the matrix out for good), its copies, and this
    // element's own readers (below and in image.cpp).
    CTransformUnit* t = transform_;
    if (t == nullptr || t->MatrixHandedOut() || t->refCount != 2 || m != matrixUnit_ || m->refCount != 1)
        return false;
    const int32_t i = kDeclaredFirstIndex + kImageTransform;
    if (!propertiesDeclared || i >= PropertyCount() || StoredPropertyValue(i) != t || t->HolderMatrix() != m)
        return false;
    CTransformUnit::InstallLagWriter(&CImage::WriteLaggingMatrixOf);
    t->SetLagHolder(this);
    pendingSlots_ |= kMatrixLags;
    return true;
}

void CImage::WriteMatrixUnit() {
    pendingSlots_ &= static_cast<uint16_t>(~kMatrixLags);
    // Whoever reads the matrix now may write it: the next UpdateMatrix builds again.
    matrixBuilt_ = 0;
    transform_->SetLagHolder(nullptr);
    WriteBuilt(*transform_->HolderMatrix(), hot_->matrix);
}

void CImage::WriteLaggingMatrixOf(CUnit* holder) {
    CImage* element = static_cast<CImage*>(holder);
    element->SettleMatrix();
    if (element->pendingSlots_ & kMatrixLags)
        element->WriteMatrixUnit();
}

CMatrix* CImage::GetMatrix() {
    hot_->DropStamp();
    matrixBuilt_ = 0;
    return TransformUnit()->GetMatrix();
}

namespace {

// (x, y) through the block's matrix, as CMatrix::TransformPoint maps it.
inline void MapThrough(const CElementHot& h, double& x, double& y, bool subtractCentre) {
    const CElementMatrix& m = h.matrix;
    if (subtractCentre) {
        x -= m.centreX;
        y -= m.centreY;
    }
    if (h.identity) {
        x += m.tx;
        y += m.ty;
        return;
    }
    double nx = m.tx + m.a * x + m.b * y;
    double ny = m.c * x + m.d * y + m.ty;
    x = nx;
    y = ny;
}

// Whether a side of the local bounds, scaled by (sx, sy), comes out under one pixel.
bool CollapsesUnder(const CRect& local, double sx, double sy) {
    double w = static_cast<double>(local.right) - local.left;
    double h = static_cast<double>(local.bottom) - local.top;
    return std::fabs(w * sx) < 1 || std::fabs(h * sy) < 1;
}

}  // namespace

const CRect& CImage::CollapseBounds() {
    // An element whose content holds no bounds has the bounds of its own drawing, kept across moves.
    if (ContentHoldsNoBounds() && collapseEpoch_ == (ElementShapeEpoch() | kKeptAcrossMoves))
        return collapseBounds_;
    // Otherwise kept while nothing that moves or resizes an element changed. A parent's bounds take
    // those of its children through here too, so rebuilding every matrix of a tree takes each
    // element's bounds once, not once for every element above it.
    if (collapseEpoch_ != ElementGeometryEpoch()) {
        collapseBounds_ = GetLocalBounds(9);
        // A painting's points are edited in place, which no count sees: its bounds are taken again
        // after any change, moves included.
        if (ContentHoldsNoBounds() && !IsPaint())
            collapseEpoch_ = ElementShapeEpoch() | kKeptAcrossMoves;
        else
            collapseEpoch_ = ElementGeometryEpoch();
        DropShiftOnly();
    }
    return collapseBounds_;
}

bool CImage::CollapsesAtScale(double sx, double sy) {
    // Unless the kept bounds answer, an element with items asks first for its own part (flag 4: no
    // content). The bounds with the content hold a non-empty own part, so when that part alone keeps
    // both scaled sides at one pixel or more (the products grow with the side, whatever the scale),
    // so do the bounds, and the items' bounds are not taken for the test.
    // The own part is that of the element's own drawing, which no move changes: it is kept across
    // moves (a painting's points excepted, as in CollapseBounds), so that a tree whose elements only
    // move asks each element with items for it once.
    // Either kept mark answers without a look at the items: each tells whether the element had items
    // when the bounds were taken, and every change of an element's items moves ElementShapeEpoch().
    const uint64_t shape = ElementShapeEpoch();
    CRect own;
    if (collapseEpoch_ == (shape | kKeptAcrossMoves) && elementRows_ == 0 && !elementRowsDue_) {
        // The bounds of the element's own drawing, kept across moves, as CollapseBounds answers first.
        return CollapsesUnder(collapseBounds_, sx, sy);
    } else if (collapseEpoch_ == (shape | kOwnPartKept)) {
        own = collapseBounds_;
    } else if (Count() > 0 && collapseEpoch_ != ElementGeometryEpoch()) {
        own = GetLocalBounds(9 | 4);
        if (!IsPaint()) {
            collapseBounds_ = own;
            collapseEpoch_ = shape | kOwnPartKept;
            DropShiftOnly();
        }
    } else {
        return CollapsesUnder(CollapseBounds(), sx, sy);
    }
    if (!Empty(own) && !CollapsesUnder(own, sx, sy))
        return false;
    // The items' bounds are taken: the first item is fetched while the walk starts (the walk fetches
    // the next ones itself).
    PrefetchElement(ItemAt(0));
    return CollapsesUnder(CollapseBounds(), sx, sy);
}

void CImage::UpdateMatrix() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The quick return reads one 32-byte span: the two stamps, the origin offsets and the flag bits.
    static_assert(offsetof(CImage, builtStamp_) % 32 == 0 && offsetof(CImage, geometryStamp_) == offsetof(CImage, builtStamp_) + 8 &&
                  offsetof(CImage, originOffsetY) < offsetof(CImage, builtStamp_) + 24 &&
                  offsetof(CImage, absoluteWord) == offsetof(CImage, builtStamp_) + 32);
    // A rebuild reads the collapse test's epoch in the 64 bytes from the stamps and its bounds right
    // after the kept numbers.
    static_assert(offsetof(CImage, collapseEpoch_) < offsetof(CImage, builtStamp_) + 64 &&
                  offsetof(CImage, collapseBounds_) == offsetof(CImage, geometry_) + sizeof(geometry_));
    // A build of the translation alone (ShiftMatrix) reads the 96 bytes from the stamps, which start
    // on a 64-byte boundary of the element: two lines, whether the element starts on a line or 32
    // bytes into one. It writes the first line of the block alone.
    static_assert(offsetof(CImage, builtStamp_) % 64 == 0 && offsetof(CImage, hot_) < offsetof(CImage, builtStamp_) + 96 &&
                  offsetof(CImage, collapseEpoch_) < offsetof(CImage, builtStamp_) + 96 &&
                  offsetof(CImage, elementRows_) + sizeof(elementRows_) <= offsetof(CImage, builtStamp_) + 96 &&
                  offsetof(CImage, pendingSlots_) + sizeof(pendingSlots_) <= offsetof(CImage, builtStamp_) + 96 &&
                  offsetof(CImage, geometry_) + (KeptAt(kImageY) + 1) * sizeof(double) <= offsetof(CImage, builtStamp_) + 96 &&
                  KeptAt(kImageX) <= 1 && KeptAt(kImageY) <= 1);
    static_assert(offsetof(CElementHot, stamp) < 64 &&
                  offsetof(CElementHot, matrix) + offsetof(CElementMatrix, ty) + sizeof(double) <= 64);
#pragma GCC diagnostic pop
    // What the last build left stands while no counter it depends on moved, the kept geometry was
    // neither read again nor changed, nothing outside could have written the matrix unit and the
    // origin offsets are still 0: the matrix, its block and the collapse test would come out the same.
    const uint64_t quiet = QuietStamp();
    if (matrixBuilt_ && builtStamp_ == quiet && GeometryKept() && originOffsetX == 0 && originOffsetY == 0) {
        if (builtLinear_)
            collapsed = builtCollapsed_;
        return;
    }
    // The element only moved since that build: the translation alone is built again.
    if (matrixBuilt_ && (pendingSlots_ & (kShiftOnly | kMatrixLags | kMatrixOwed)) == (kShiftOnly | kMatrixLags) &&
        GeometryKept() && originOffsetX == 0 && originOffsetY == 0 && ShiftMatrix()) {
        if (builtLinear_)
            collapsed = builtCollapsed_;
        builtStamp_ = quiet;
        return;
    }
    matrixBuilt_ = 0;
    // The units read after the build, fetched while it runs (a build that leaves the matrix unit
    // behind reads neither).
    if (!(pendingSlots_ & kMatrixLags)) {
        __builtin_prefetch(matrixUnit_);
        __builtin_prefetch(transform_);
    }
    double sx, sy;
    const bool linear = BuildMatrix(sx, sy);
    if (linear && CollapsesAtScale(sx, sy))
        collapsed = 1;
    // Only a build from the element's own kept numbers into a matrix no other holder writes can be
    // taken as standing: absolute components read the parents, a held matrix is not built, a value
    // that is no number unit can change unseen, and so can offsets written directly.
    if (matrixHeld_ || HasAbsoluteComponent() || (slowSlots_ & 0x1FF) != 0 || originOffsetX != 0 ||
        originOffsetY != 0 || !GeometryKept() || QuietStamp() != quiet)
        return;
    // While the unit lags, nothing outside could have written the matrix: reaching it through the
    // transform writes the unit in, which ends the lag and drops matrixBuilt_.
    if (!(pendingSlots_ & kMatrixLags) && (matrixUnit_ == nullptr || matrixUnit_->refCount > 1 ||
                                           transform_ == nullptr || transform_->refCount > 2))
        return;
    matrixBuilt_ = 1;
    builtStamp_ = quiet;
    builtLinear_ = linear ? 1 : 0;
    builtCollapsed_ = collapsed;
    if ((pendingSlots_ & kMatrixLags) && (!linear || CollapseKeptAcrossMoves()))
        pendingSlots_ |= kShiftOnly;
}

bool CImage::CollapseKeptAcrossMoves() const {
    // With items, the kept own part answered (a collapsing own part has the full bounds taken, which
    // replace the mark).
    const uint64_t shape = ElementShapeEpoch();
    return (collapseEpoch_ == (shape | kKeptAcrossMoves) && elementRows_ == 0 && !elementRowsDue_) ||
           collapseEpoch_ == (shape | kOwnPartKept);
}

bool CImage::ShiftMatrix() {
    // The block must hold that build: its stamp is current but for the stale mark a move set. The
    // collapse test answered from a kept mark that still stands (with the scale unchanged, it answers
    // the same).
    CElementHot& h = *hot_;
    const uint64_t stamp = HotStamp();
    if ((h.stamp & ~CElementHot::kStale) != stamp || (builtLinear_ && !CollapseKeptAcrossMoves()))
        return false;
    // As BuildMatrix forms the translation.
    h.matrix.tx = static_cast<double>(originOffsetX) + geometry_[KeptAt(kImageX)];
    h.matrix.ty = static_cast<double>(originOffsetY) + geometry_[KeptAt(kImageY)];
    h.stamp = stamp;
    pendingSlots_ &= static_cast<uint16_t>(~kHotMarkedStale);
    return true;
}

bool CImage::BuildMatrix(double& sx, double& sy) {
    DropOwedMatrix();
    DropShiftOnly();
    MarkHotBuilt();
    if (matrixHeld_ != 0)
        return false;
    // While the unit lags the block, the build goes into the block alone.
    CMatrix* m = (pendingSlots_ & kMatrixLags) ? nullptr : MatrixUnit();
    double x, y, hx, hy, rotation;
    CElementMatrix built;
    if (HasAbsoluteComponent()) {
        x = GetGlobalX();
        y = GetGlobalY();
        sx = GetAccumulatedScaleX();
        sy = GetAccumulatedScaleY();
        hx = GetAccumulatedSheerX();
        hy = GetAccumulatedSheerY();
        rotation = GetAccumulatedRotation();
        built.centreX = GetCenterX();
        built.centreY = GetCenterY();
    } else if (GeometryKept() && (slowSlots_ & 0x1FF) == 0) {
        // Every kept number holds a number unit's value (or an own slot's) and none is out of date:
        // each accessor would return the kept number, so they are read at once.
        x = geometry_[KeptAt(kImageX)], y = geometry_[KeptAt(kImageY)];
        sx = geometry_[KeptAt(kImageScaleX)], sy = geometry_[KeptAt(kImageScaleY)];
        hx = geometry_[KeptAt(kImageSheerX)], hy = geometry_[KeptAt(kImageSheerY)];
        rotation = geometry_[KeptAt(kImageRotation)];
        built.centreX = geometry_[KeptAt(kImageCenterX)], built.centreY = geometry_[KeptAt(kImageCenterY)];
    } else {
        x = GetX(), y = GetY();
        sx = GetScaleX(), sy = GetScaleY();
        hx = GetSheerX(), hy = GetSheerY();
        rotation = GetRotation();
        built.centreX = GetCenterX();
        built.centreY = GetCenterY();
    }
    double theta = rotation * 3.14159265359 / 180;
    CElementHot& h = *hot_;
    built.tx = static_cast<double>(originOffsetX) + x;
    built.ty = static_cast<double>(originOffsetY) + y;
    bool linear = !(sx == 1 && sy == 1 && hx == 0 && hy == 0 && theta == 0);
    if (linear) {
        collapsed = 0;
        // Most rebuilds follow a change of something other than the angle.
        if (std::bit_cast<uint64_t>(theta) != std::bit_cast<uint64_t>(h.theta)) {
            h.theta = theta;
            h.cosTheta = std::cos(theta);
            h.sinTheta = std::sin(theta);
        }
        double cs = h.cosTheta, sn = h.sinTheta;
        built.a = cs * sx + sn * hy;
        built.b = cs * hx - sn * sy;
        built.c = sn * sx - cs * hy;
        built.d = sn * hx + cs * sy;
    }
    if (!(pendingSlots_ & kMatrixLags)) {
        // The unit may have been written in while the values were read.
        if (m == nullptr)
            m = MatrixUnit();
        if (!LeaveMatrixUnitBehind(m))
            WriteBuilt(*m, built);
    }
    StoreMatrixCache(built);
    return linear;
}

void CImage::PropertyUnitReplaced(int32_t index) {
    if (rare_ != nullptr) [[unlikely]]
        NoteObjectRow(index);
    // Most records replaced or appended are neither the table as a whole, nor a geometry record, nor
    // the transform's record while its matrix lags: for them this is GeometryUnitReplaced without
    // the steps that do nothing for such a record, and without a call.
    const int32_t slot = index - kDeclaredFirstIndex;
    if (index < 0 || static_cast<uint32_t>(slot) <= static_cast<uint32_t>(kImageRotation) ||
        ((pendingSlots_ & kMatrixLags) && index == kDeclaredFirstIndex + kImageTransform)) [[unlikely]] {
        GeometryUnitReplaced(index);
        return;
    }
    OtherRecordReplaced(index);
}

void CImage::GeometryUnitReplaced(int32_t index) {
    // The transform's record took another unit (or the table changed as a whole): the transform the
    // unit lagged in gets the numbers while the element still holds it.
    if ((pendingSlots_ & kMatrixLags) && (index < 0 || index == kDeclaredFirstIndex + kImageTransform))
        WriteMatrixUnit();
    framesKnownOff_ = 0;
    boundsKnownPlain_ = 0;
    // The table taken away: its declared rows are no longer at their kept indices.
    if (index < 0 && PropertyCount() == 0)
        propertiesDeclared = 0;
    if (index < 0) {
        elementRows_ = ~0u;
        elementRowsDue_ = 1;
    } else if (index < PropertyCount()) {
        const CUnit* stored = StoredPropertyValue(index);
        if (stored != nullptr && (stored->unitBits & kUnitBitElement))
            elementRows_ |= 1u << (index & 31);
    }
    // Rows appended: an owed matrix is built from the values as they stand. The table taken away:
    // nobody can reach that matrix any more.
    if ((pendingSlots_ & kMatrixOwed) && index < 0) {
        if (PropertyCount() > 0)
            SettleMatrix();
        else
            DropOwedMatrix();
    }
    if (ownSlots_ != 0) {
        // Any record may have changed (index -1: rows appended, or the table taken away): the own
        // slots end, their values written into their units while the records stand. A replaced
        // record of an own slot holds the value that replaced it.
        const int32_t slot = index - kDeclaredFirstIndex;
        if (index < 0)
            ReleaseOwnSlots(ownSlots_, PropertyCount() > 0);
        else if (slot >= 0 && slot <= kImageRotation)
            ReleaseOwnSlots(static_cast<uint16_t>(1u << slot), false);
    }
    // The record of one slot at its kept index took another unit while everything else is kept:
    // that slot alone is taken again. Any other record replaced or appended changes nothing kept
    // while every slot's record is at its kept index (those are the records the slots are read from,
    // whatever is appended after them). Otherwise the kept units are found again at their next use,
    // and the copy of the matrix is either way.
    const int32_t slot = index - kDeclaredFirstIndex;
    const bool geometryRecord = slot >= 0 && slot <= kImageRotation;
    if (geometryRecord && ((homeRecords_ >> slot) & 1) && index < PropertyCount() &&
        PropertyName(index) == ImagePropertyName(slot) && GeometryKept()) {
        KeepGeometrySlot(slot, index);
        matrixBuilt_ = 0;
    } else if (index >= 0 && !geometryRecord && (homeRecords_ & 0x1FF) == 0x1FF && GeometryKept()) {
        // The next UpdateMatrix builds again, as it would after taking the slots again.
        matrixBuilt_ = 0;
    } else {
        geometryStamp_ = 0;
    }
    matrixUnit_ = nullptr;
    hot_->DropStamp();
}

void CImage::PropertyWrittenInPlace(int32_t index) {
    // The numbers read from the units are read again at their next use when the record is one of
    // the geometry records (or when which records those are is not known now).
    int32_t slot = index - kDeclaredFirstIndex;
    if (!GeometryKept() || (slot >= 0 && slot <= kImageRotation) ||
        (homeRecords_ & 0x1FF) != 0x1FF)
        geometryStamp_ = 0;
}

void CImage::AfterPropertyChange(int32_t index) {
    CArray::AfterPropertyChange(index);
    if (GeometrySlotAt(index) < 0)
        return;
    NoteElementMove(this);
    // The matrix follows the value as soon as anybody could see it (scripts read it through
    // "transform"): at once, or when the build can be owed, at the first look. The collapse test
    // takes the bounds of every element below, so a change by name leaves it to the next UpdateMatrix
    // instead of walking the subtree at every write.
    if (OweMatrix())
        return;
    uint8_t wasCollapsed = collapsed;
    double sx, sy;
    BuildMatrix(sx, sy);
    collapsed = wasCollapsed;
}

bool CImage::HasTransform() {
    for (CImage* e = this; e != nullptr; e = e->transformParent) {
        const CElementMatrix& m = e->CurrentMatrixCache();
        if (m.a != 1 || m.b != 0 || m.c != 0 || m.d != 1)
            return true;
    }
    return false;
}

CMatrix* CImage::ReplaceMatrix(CMatrix* matrix, bool hold) {
    hot_->DropStamp();
    matrixBuilt_ = 0;
    CTransformUnit* transform = TransformUnit();
    CMatrix* old = transform->GetMatrix();
    AddReference(old);
    if (matrix != nullptr) {
        matrix->centreX = old->centreX;
        matrix->centreY = old->centreY;
        transform->SetMatrix(matrix);
        // A matrix put back is brought up to date with the properties at its next use.
        matrixHeld_ = hold ? 1 : 0;
        if (!hold)
            hot_->MarkStale();
    }
    return old;
}

void CImage::ResetOrigin() {
    SetPosition(0, 0);
    SetCenter(0, 0);
    GetMatrix()->SetIdentity();
    MarkHotBuilt();
}

// ---- mapping points and rectangles ----

void CImage::LocalToGlobal(double& outX, double& outY, double x, double y, bool chain) {
    // Up the blocks: an element's own fields are read only where its block is out of date (a stale
    // block's stamp never equals HotStamp()). The counters move only in a refresh, so the stamp is
    // read again only after one.
    CElementHot* h = hot_;
    uint64_t stamp = HotStamp();
    if (!chain) {
        if (h->stamp != stamp) [[unlikely]]
            h->element->RefreshMatrixCache();
        MapThrough(*h, x, y, true);
    } else {
        for (;;) {
            if (h->stamp != stamp) [[unlikely]] {
                h->element->RefreshMatrixCache();
                stamp = HotStamp();
            }
            MapThrough(*h, x, y, true);
            h = h->outer;
            if (h == nullptr)
                break;
        }
    }
    outX = x;
    outY = y;
}

void CImage::AppendGlobalMapping(std::vector<double>& out) {
    // As LocalToGlobal walks the blocks.
    uint64_t stamp = HotStamp();
    for (CElementHot* h = hot_; h != nullptr; h = h->outer) {
        if (h->stamp != stamp) [[unlikely]] {
            h->element->RefreshMatrixCache();
            stamp = HotStamp();
        }
        const CElementMatrix& m = h->matrix;
        out.insert(out.end(), {m.a, m.b, m.c, m.d, m.tx, m.ty, m.centreX, m.centreY, double(h->identity)});
    }
}

void CImage::LocalToGlobalFloat(float& x, float& y) {
    double dx = x, dy = y;
    // As LocalToGlobal walks: the stamp is read again only after a refresh.
    uint64_t stamp = HotStamp();
    for (CElementHot* h = hot_; h != nullptr; h = h->outer) {
        if (h->stamp != stamp) [[unlikely]] {
            h->element->RefreshMatrixCache();
            stamp = HotStamp();
        }
        MapThrough(*h, dx, dy, false);
    }
    x = static_cast<float>(dx);
    y = static_cast<float>(dy);
}

void CImage::GlobalToLocal(double& outX, double& outY, double x, double y, bool chain) {
    CImage* parent = OuterLink();
    if (chain && parent != nullptr)
        parent->GlobalToLocal(x, y, x, y, true);
    // A matrix that cannot be inverted gives (0, 0) without resetting the element's matrix.
    UndoElementMatrix(CurrentMatrixCache(), x, y);
    outX = x;
    outY = y;
}

void CImage::AppendGlobalUndoChain(std::vector<CElementMatrix>& out) {
    // In GlobalToLocal's order: the parents first, each matrix taken as it takes it.
    if (CImage* parent = OuterLink())
        parent->AppendGlobalUndoChain(out);
    out.push_back(CurrentMatrixCache());
}

bool CImage::GlobalToLocalInt(int32_t& outX, int32_t& outY, int32_t x, int32_t y, bool chain) {
    double lx, ly;
    GlobalToLocal(lx, ly, x, y, chain);
    if (!(lx == lx) || !(ly == ly)) {
        outX = outY = INT32_MIN;
        return false;
    }
    outX = SaturateToInt32(std::floor(lx));
    outY = SaturateToInt32(std::floor(ly));
    return true;
}

// The box of four mapped corners, taken in single precision as the drawing takes it, rounded to
// whole pixels (outwards when asked); empty when a corner is not a number.
static void BoxOfCorners(CRect& out, const double gx[4], const double gy[4], bool outward) {
    float left = 3.4028235e38f, top = 3.4028235e38f, right = -3.4028235e38f, bottom = -3.4028235e38f;
    for (int32_t k = 0; k < 4; ++k) {
        if (!(gx[k] == gx[k]) || !(gy[k] == gy[k])) {
            out = CRect{0, 0, 0, 0};
            return;
        }
        float fx = static_cast<float>(gx[k]), fy = static_cast<float>(gy[k]);
        left = fx < left ? fx : left;
        top = fy < top ? fy : top;
        right = fx > right ? fx : right;
        bottom = fy > bottom ? fy : bottom;
    }
    out.left = FloorToInt32(left);
    out.top = FloorToInt32(top);
    out.right = outward ? CeilToInt32(right) : FloorToInt32(right);
    out.bottom = outward ? CeilToInt32(bottom) : FloorToInt32(bottom);
}

void CImage::LocalRectToGlobal(CRect& out, const CRect& rect, bool chain, bool outward) {
    if (!chain) {
        LocalRectThroughOwnMatrix(out, rect, outward);
        return;
    }
    const double corners[4][2] = {{double(rect.left), double(rect.top)},
                                  {double(rect.right), double(rect.top)},
                                  {double(rect.right), double(rect.bottom)},
                                  {double(rect.left), double(rect.bottom)}};
    double gx[4], gy[4];
    for (int32_t k = 0; k < 4; ++k)
        LocalToGlobal(gx[k], gy[k], corners[k][0], corners[k][1], true);
    BoxOfCorners(out, gx, gy, outward);
}

void CImage::LocalRectThroughOwnMatrix(CRect& out, const CRect& rect, bool outward) {
    // Each corner goes through the element's own block alone, brought up to date once, as
    // LocalToGlobal maps it without the chain: the centre taken off, then tx + a x + b y and
    // c x + d y + ty. The corners share their coordinates, so each product is taken once; every sum
    // is the one LocalToGlobal forms, in its order.
    const CElementMatrix& m = CurrentMatrixCache();
    const double x0 = static_cast<double>(rect.left) - m.centreX, x1 = static_cast<double>(rect.right) - m.centreX;
    const double y0 = static_cast<double>(rect.top) - m.centreY, y1 = static_cast<double>(rect.bottom) - m.centreY;
    double gx[4], gy[4];   // corners left-top, right-top, right-bottom, left-bottom
    if (hot_->identity) {
        gx[0] = gx[3] = x0 + m.tx;
        gx[1] = gx[2] = x1 + m.tx;
        gy[0] = gy[1] = y0 + m.ty;
        gy[2] = gy[3] = y1 + m.ty;
    } else {
        const double ax0 = m.a * x0, ax1 = m.a * x1, by0 = m.b * y0, by1 = m.b * y1;
        const double cx0 = m.c * x0, cx1 = m.c * x1, dy0 = m.d * y0, dy1 = m.d * y1;
        gx[0] = m.tx + ax0 + by0, gy[0] = cx0 + dy0 + m.ty;
        gx[1] = m.tx + ax1 + by0, gy[1] = cx1 + dy0 + m.ty;
        gx[2] = m.tx + ax1 + by1, gy[2] = cx1 + dy1 + m.ty;
        gx[3] = m.tx + ax0 + by1, gy[3] = cx0 + dy1 + m.ty;
    }
    BoxOfCorners(out, gx, gy, outward);
}

bool CImage::MapPointFromAncestor(CObject* ancestor, int32_t& outX, int32_t& outY, int32_t x, int32_t y) {
    if (ancestor == this) {
        outX = x;
        outY = y;
        return true;
    }
    if (!CArray::MapPointFromAncestor(ancestor, outX, outY, x, y))
        return false;
    GlobalToLocalInt(outX, outY, x, y, false);
    return true;
}

// ---- accumulated values ----

double CImage::GetAccumulatedAlpha() {
    double a = 1;
    for (CImage* e = this; e != nullptr; e = AccumulatingParent(e, 7, false))
        a *= e->GetAlpha();
    return a;
}

int32_t CImage::GetAccumulatedAlpha255() { return SaturateToInt32(GetAccumulatedAlpha() * 255); }

double CImage::GetAccumulatedMinScale() {
    double s = 1;
    for (CImage* e = this; e != nullptr;) {
        double sx = std::fabs(e->GetScaleX()), sy = std::fabs(e->GetScaleY());
        s *= sx < sy ? sx : sy;
        if (e->absoluteFlags[2] != 0 && e->absoluteFlags[3] != 0)
            break;
        e = e->transformParent;
    }
    return s;
}

double CImage::GetAccumulatedRotation() {
    double r = 0;
    for (CImage* e = this; e != nullptr; e = AccumulatingParent(e, 6, true))
        r += e->GetRotation();
    return r;
}

double CImage::GetAccumulatedScaleX() {
    double s = 1;
    for (CImage* e = this; e != nullptr; e = AccumulatingParent(e, 2, true))
        s *= e->GetScaleX();
    return s;
}

double CImage::GetAccumulatedScaleY() {
    double s = 1;
    for (CImage* e = this; e != nullptr; e = AccumulatingParent(e, 3, true))
        s *= e->GetScaleY();
    return s;
}

double CImage::GetAccumulatedSheerX() {
    double h = 0;
    for (CImage* e = this; e != nullptr; e = AccumulatingParent(e, 4, true))
        h += e->GetSheerX();
    return h;
}

double CImage::GetAccumulatedSheerY() {
    double h = 0;
    for (CImage* e = this; e != nullptr; e = AccumulatingParent(e, 5, true))
        h += e->GetSheerY();
    return h;
}

namespace {

// (x, y) through the own matrices of the non-sprite ancestors on the transformParent chain.
void MapThroughNonSpriteAncestors(CImage* image, double& x, double& y) {
    for (CImage* p = image->transformParent; p != nullptr && !p->IsSprite(); p = p->transformParent)
        p->LocalToGlobal(x, y, x, y, false);
}

}  // namespace

double CImage::GetGlobalX() {
    if (absoluteFlags[0] != 0)
        return GetX();
    double x = GetX(), y = GetY();
    MapThroughNonSpriteAncestors(this, x, y);
    return x;
}

double CImage::GetGlobalY() {
    if (absoluteFlags[1] != 0)
        return GetY();
    double x = GetX(), y = GetY();
    MapThroughNonSpriteAncestors(this, x, y);
    return y;
}

namespace {

// The point mapped back from outside the chain of non-sprite ancestors, outermost first.
void MapBackThroughNonSpriteAncestors(CImage* image, double& x, double& y) {
    CImage* chain[64];
    int32_t n = 0;
    for (CImage* p = image->transformParent; p != nullptr && !p->IsSprite() && n < 64; p = p->transformParent)
        chain[n++] = p;
    while (n > 0)
        chain[--n]->GlobalToLocal(x, y, x, y, false);
}

}  // namespace

double CImage::GetParentLocalX() {
    double x = GetX(), y = GetY();
    if (absoluteFlags[0] != 0)
        MapBackThroughNonSpriteAncestors(this, x, y);
    if (transformParent != nullptr)
        x -= transformParent->GetCenterX();
    return x;
}

double CImage::GetParentLocalY() {
    double x = GetX(), y = GetY();
    if (absoluteFlags[1] != 0)
        MapBackThroughNonSpriteAncestors(this, x, y);
    if (transformParent != nullptr)
        y -= transformParent->GetCenterY();
    return y;
}

bool CImage::MakeComponentsAbsolute() {
    if (!HasAbsoluteComponent())
        return false;
    // Every value first, from the links as they are, then the flags.
    double values[7] = {GetGlobalX(),           GetGlobalY(),           GetAccumulatedScaleX(), GetAccumulatedScaleY(),
                        GetAccumulatedSheerX(), GetAccumulatedSheerY(), GetAccumulatedRotation()};
    static constexpr int32_t kProperties[7] = {kImageX,      kImageY,      kImageScaleX,  kImageScaleY,
                                               kImageSheerX, kImageSheerY, kImageRotation};
    for (int32_t k = 0; k < 7; ++k) {
        if (absoluteFlags[k] != 0)
            continue;
        AssignNumberAt(kProperties[k], values[k]);
        absoluteFlags[k] = 1;
    }
    NoteElementLinkChange();
    UpdateMatrix();
    return true;
}

const uint8_t* CImage::GetInheritedColorTint() const {
    for (const CImage* e = this; e != nullptr; e = e->transformParent)
        if (const uint8_t* tint = e->ColorTint())
            return tint;
    return nullptr;
}

// ---- bounds and hit tests ----

template <class F>
void CImage::ForEachSavedElementRow(F f) {
    if (elementRowsDue_) {
        uint32_t rows = 0;
        for (int32_t index = 0; index < PropertyCount(); ++index) {
            const CUnit* stored = StoredPropertyValue(index);
            if (stored != nullptr && (stored->unitBits & kUnitBitElement))
                rows |= 1u << (index & 31);
        }
        elementRows_ = rows;
        elementRowsDue_ = 0;
    }
    // The records as they stand when the walk starts, as ForEachSavedChild takes them, skipping those
    // whose bit is clear: they hold no element, and nothing else has bounds.
    const uint32_t mask = SavedPropertyMask(false);
    const int32_t count = PropertyCount();
    for (int32_t index = 0; index < count && index < PropertyCount(); ++index) {
        const uint32_t ahead = elementRows_ >> (index & 31);
        if (ahead == 0) {
            index |= 31;
            continue;
        }
        index += std::countr_zero(ahead);
        if (index >= count || index >= PropertyCount())
            break;
        if (!(PropertyFlags(index) & mask))
            continue;
        CUnit* value = StoredPropertyValue(index);
        if (value != nullptr && value->IsObject())
            f(static_cast<CObject*>(value));
    }
}

bool CImage::FramesShown() {
    if (framesKnownOff_)
        return false;
    // As FramesOn() reads it.
    const int32_t index = FindProperty("frames_on");
    if (index < 0) {
        framesKnownOff_ = 1;
        return false;
    }
    CUnit* value = PropertyValue(index);
    const bool on = value->AsBoolean(nullptr);
    if (!on && IsSharedDefault(value))
        framesKnownOff_ = 1;
    return on;
}

bool CImage::BoundsMayGrow() {
    const uint64_t links = ElementLinkCount();
    if (boundsKnownPlain_ && hot_->linkStamp == links)
        return false;
    boundsKnownPlain_ = 0;
    if (GetShadowOn())
        return true;
    CArray* filters = MadeFilters();
    if (filters != nullptr && filters->Count() > 0) {
        // Nobody knows this array to be empty any more: a change of its items since the last time
        // somebody did was counted.
        filters->unitBits &= static_cast<uint8_t>(~kUnitBitItemsWatched);
        return true;
    }
    // Known from here on while the records stay and the array stays empty: a shadow switch that is a
    // shared default never changes in place, and a change of the watched array's items moves
    // ElementLinkCount().
    const int32_t shadow = PropertyIndexOf(kImageShadowOn);
    if ((shadow < 0 || IsSharedDefault(StoredPropertyValue(shadow))) && hot_->linkStamp == links) {
        if (filters != nullptr)
            filters->unitBits |= kUnitBitItemsWatched;
        boundsKnownPlain_ = 1;
    }
    return false;
}

void CImage::PrefetchBuildUnits() const {
    const char* hot = reinterpret_cast<const char*>(hot_);
    __builtin_prefetch(hot);
    __builtin_prefetch(hot + 64);
    if (pendingSlots_ & kMatrixLags)
        return;
    const char* matrix = reinterpret_cast<const char*>(matrixUnit_);
    __builtin_prefetch(matrix);
    __builtin_prefetch(matrix + 64);
    __builtin_prefetch(transform_);
}

namespace {

// Joins a child's bounds in its parent's coordinates (window bounds with childFlags) into bounds;
// with flag 1, only a visible child counts.
void UniteChildBounds(CRect& bounds, CObject* object, uint32_t flags, uint32_t childFlags) {
    if ((flags & 1) && !object->IsVisible())
        return;
    CRect r;
    if (CImage* image = AsImage(object)) {
        r = image->GetWindowBounds(childFlags);
    } else {
        double b[4];
        if (!object->GetWindowBounds(b))
            return;
        r = CRect{SaturateToInt32(std::floor(b[0])), SaturateToInt32(std::floor(b[1])),
                  SaturateToInt32(std::ceil(b[2])), SaturateToInt32(std::ceil(b[3]))};
    }
    if (Empty(r))
        return;
    if (!Empty(bounds))
        bounds.Union(r);
    else
        bounds = r;
}

}  // namespace

CRect CImage::GetRecordBounds(uint32_t flags) {
    CRect bounds{0, 0, 0, 0};
    if ((flags & 4) || ContentHoldsNoBounds())
        return bounds;
    ForEachSavedElementRow([&](CObject* child) { UniteChildBounds(bounds, child, flags, flags & 1); });
    return bounds;
}

CRect CImage::GetContentBounds(uint32_t flags) {
    if ((flags & 4) || ContentHoldsNoBounds())
        return CRect{0, 0, 0, 0};
    CRect bounds = GetRecordBounds(flags);
    if (FramesShown()) {
        CUnit* current = CurrentFrameItem();
        if (current != nullptr && current->IsObject())
            UniteChildBounds(bounds, static_cast<CObject*>(current), flags, flags & 9);
        return bounds;
    }
    // The items in order, as ForEachObjectItem visits them. Each item's own bounds take a while (its
    // matrix, its items): the next item's lines are fetched meanwhile.
    for (int32_t i = 0; i < Count(); ++i) {
        if (i + 2 < Count())
            PrefetchElement(ItemAt(i + 2));
        if (i + 1 < Count()) {
            if (i == 0)
                PrefetchElement(ItemAt(1));
            else if (CImage* next = AsImage(ItemAt(i + 1)))
                next->PrefetchBuildUnits();
        }
        CUnit* item = ItemAt(i);
        if (item != nullptr && item->IsObject())
            UniteChildBounds(bounds, static_cast<CObject*>(item), flags, flags & 9);
    }
    return bounds;
}

CRect CImage::GetLocalBounds(uint32_t flags) {
    return GetContentBounds(flags);
}

CRect CImage::GetWindowBounds(uint32_t flags) {
    CRect local;
    if (flags == 9) {
        // The bounds a parent's collapse test takes: the element's own rebuild makes the same matrix
        // and collapse test, and leaves them standing for its own UpdateMatrix in the same pass.
        CImage::UpdateMatrix();
        local = CollapseBounds();
    } else {
        // The matrix alone: the collapse test would take the local bounds a second time at every level.
        double sx, sy;
        bool scaled = BuildMatrix(sx, sy);
        local = GetLocalBounds(flags);
        if (scaled)
            collapsed = CollapsesUnder(local, sx, sy);
    }
    CRect out = local;
    if (!Empty(local))
        LocalRectToGlobal(out, local, (flags & 2) != 0, true);
    if (Empty(out) || (flags & 0x60) == 0x60 || !BoundsMayGrow())
        return out;
    if (GetShadowOn() && !(flags & 0x20)) {
        int32_t grow = GetShadowOffset();
        out.right = SaturateToInt32(static_cast<double>(out.right) + grow);
        out.bottom = SaturateToInt32(static_cast<double>(out.bottom) + grow);
    }
    if (!Empty(out) && !(flags & 0x40))
        GrowBoundsByFilters(out);
    return out;
}

bool CImage::GetWindowBounds(double bounds[4]) {
    CRect r = GetWindowBounds(2);
    bounds[0] = r.left, bounds[1] = r.top, bounds[2] = r.right, bounds[3] = r.bottom;
    return true;
}

bool CImage::HitTestPoint(int32_t x, int32_t y) {
    CRect local = GetLocalBounds(1);
    if (Empty(local))
        return false;
    int32_t lx, ly;
    if (!GlobalToLocalInt(lx, ly, x, y, false))
        return false;
    return lx >= local.left && lx < local.right && ly >= local.top && ly < local.bottom;
}

bool CImage::HitTest(double x, double y) {
    if (!(x == x) || !(y == y))
        return false;
    return HitTestPoint(SaturateToInt32(std::floor(x)), SaturateToInt32(std::floor(y)));
}

bool CImage::NeedsBitmapCache() {
    if (!IsSprite())
        return false;
    CArray* filters = MadeFilters();
    if (filters != nullptr && filters->Count() > 0)
        return true;
    if (FindFeature(kTypeFeatureCacheAsBitmap) != nullptr || BooleanAt(kImageCacheAsBitmap))
        return true;
    CUnit* transform = PropertyUnit(kImageTransform);
    if (transform == transform_ && transform_ != nullptr) {
        CColorTransform* ct = transform_->GetColorTransform();
        return ct != nullptr && ct->IsNotIdentity();
    }
    return false;
}

// ---- the topmost element under a point ----

void CImage::CacheBounds(uint64_t epoch) {
    UpdateMatrix();
    cachedBounds_ = GetLocalBounds(1);
    cachedAbsoluteBelow_ = 0;
    ForEachObjectItem(this, [&](CObject* child) {
        if (CImage* image = AsImage(child)) {
            image->CacheBounds(epoch);
            if (image->HasAbsoluteComponent() || image->cachedAbsoluteBelow_)
                cachedAbsoluteBelow_ = 1;
        }
    });
    boundsEpoch_ = epoch;
}

CImage* CImage::FindElementBelow(double px, double py, double wx, double wy) {
    if (!IsVisible())
        return nullptr;
    // The point in this element's own coordinates: from the parent's coordinates through the own
    // matrix, or for an element with an absolute component from the window through its chain.
    double lx, ly;
    if (HasAbsoluteComponent())
        GlobalToLocal(lx, ly, wx, wy, true);
    else
        GlobalToLocal(lx, ly, px, py, false);
    if (!(lx == lx) || !(ly == ly))
        return nullptr;
    double fx = std::floor(lx), fy = std::floor(ly);
    // The kept bounds hold every plain descendant's area (one pixel of slack for rounding), so a
    // point outside them can only hit a descendant that maps through another chain.
    if (!cachedAbsoluteBelow_ && (Empty(cachedBounds_) || fx < cachedBounds_.left - 1.0 ||
                                  fx >= cachedBounds_.right + 1.0 || fy < cachedBounds_.top - 1.0 ||
                                  fy >= cachedBounds_.bottom + 1.0))
        return nullptr;
    for (int32_t i = Count() - 1; i >= 0; --i) {
        CImage* child = AsImage(ItemAt(i));
        if (child == nullptr)
            continue;
        if (CImage* found = child->FindElementBelow(lx, ly, wx, wy))
            return found;
    }
    if (!Empty(cachedBounds_) && fx >= cachedBounds_.left && fx < cachedBounds_.right && fy >= cachedBounds_.top &&
        fy < cachedBounds_.bottom)
        return this;
    return nullptr;
}

CImage* CImage::FindElementAt(double x, double y) {
    uint64_t epoch = ElementGeometryEpoch();
    if (boundsEpoch_ != epoch)
        CacheBounds(epoch);
    double wx = x, wy = y;
    if (CImage* parent = OuterLink())
        parent->LocalToGlobal(wx, wy, x, y, true);
    return FindElementBelow(x, y, wx, wy);
}

// ---- owner links ----

namespace {

void PassOwnersTo(CObject* child, CObject* canvasOwner, CObject* owner, CImage* sprite, CImage* parent) {
    if (CImage* image = AsImage(child))
        image->SetOwners(canvasOwner, owner, sprite, parent);
    else
        PassOwnersToChildren(child, canvasOwner, owner, sprite, parent);
}

}  // namespace

void PassOwnersToChildren(CObject* holder, CObject* canvasOwner, CObject* owner, CImage* sprite, CImage* parent) {
    ForEachSavedChild(holder, [&](CObject* child) { PassOwnersTo(child, canvasOwner, owner, sprite, parent); });
    if (!holder->IsArray())
        return;
    ForEachObjectItem(static_cast<CArray*>(holder),
                      [&](CObject* child) { PassOwnersTo(child, canvasOwner, owner, sprite, parent); });
}

void CImage::SetOwners(CObject* newCanvasOwner, CObject* newOwner, CImage* sprite, CImage* parent) {
    if (canvasOwner != newCanvasOwner || owner != newOwner || spriteAncestor != sprite || transformParent != parent)
        NoteElementGeometryChange(this);
    if (spriteAncestor != sprite || transformParent != parent) {
        hot_->MarkStale();
        NoteElementLinkChange();
    }
    canvasOwner = newCanvasOwner;
    owner = newOwner;
    spriteAncestor = sprite;
    transformParent = parent;
    PassOwnersToChildren(this, newCanvasOwner, this, IsSprite() ? this : sprite, this);
}

void CImage::UpdateOwnerLinks() {
    CObject* p = GetParentMoveable();
    if (p == nullptr)
        return;
    CImage* parent = AsImage(p);
    CObject* newCanvasOwner;
    CObject* newOwner = p;
    CImage* newSprite = nullptr;
    CImage* newParent = nullptr;
    if (parent != nullptr && !p->HasSurface() && !p->IsProject()) {
        parent->UpdateOwnerLinks();
        newCanvasOwner = parent->canvasOwner;
        newSprite = parent->IsSprite() ? parent : parent->spriteAncestor;
        newParent = parent;
    } else {
        newCanvasOwner = p;
    }
    if (canvasOwner != newCanvasOwner || owner != newOwner || spriteAncestor != newSprite || transformParent != newParent)
        NoteElementGeometryChange(this);
    if (spriteAncestor != newSprite || transformParent != newParent) {
        hot_->MarkStale();
        NoteElementLinkChange();
    }
    canvasOwner = newCanvasOwner;
    owner = newOwner;
    spriteAncestor = newSprite;
    transformParent = newParent;
}

void CImage::PrepareItems() {
    ForEachObjectItem(this, [](CObject* child) {
        CImage* image = AsImage(child);
        if (image != nullptr && image->IsVisible())
            image->PrepareItems();
    });
}

// ---- changes that move the element ----

void CImage::InvalidateBeforeChange() {
    UpdateOwnerLinks();
    RefreshArea();
}

void CImage::InvalidateAfterChange() {
    UpdateMatrix();
    RefreshArea();
}

void CImage::MoveBy(double dx, double dy) {
    UpdateOwnerLinks();
    RefreshArea();
    SetPosition(GetX() + dx, GetY() + dy);
    UpdateMatrix();
    if (IsSelected(this))
        PlaceHandles();
    RefreshArea();
}
