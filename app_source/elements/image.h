// CImage (script class "Image", type id 224): the base of every drawable element of a movie, below
// CEventDispatcher (250) and CArray. Its items are the element's children.
//
// The element keeps its geometry in properties (a table of 65 declared properties, read and written
// through kept indices), the matrix built from them in its "transform" unit, the links to its owners
// in the drawing tree, the pointer state of input routing, the drag state of the transform tool, the
// tile grid of scroll tiles and the bookkeeping of clones. The classes of the display chain
// (DisplayObject ... MovieClip) and the stand-ins of the element families are in display_classes.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/geometry.h"
#include "core/text_string.h"
#include "core/vector.h"
#include "elements/image_rare.h"
#include "elements/move_reach.h"
#include "object/array.h"
#include "object/type_ids.h"
#include "values/matrix_value.h"

class CBitmap;
class CMatrix;
class CColorTransform;
class CTransformUnit;
class CActionScript;
class CCollectionUnit;

constexpr int32_t kTypeMovieClip = 225;
constexpr int32_t kTypeDisplayObject = 251;
constexpr int32_t kTypeInteractiveObject = 252;
constexpr int32_t kTypeDisplayObjectContainer = 253;

// Feature classes the element code creates or looks for.
constexpr int32_t kTypeFeatureDropShadow = 432;
constexpr int32_t kTypeFeatureScrollTiles = 433;
constexpr int32_t kTypeFeatureColorTransform = 435;
constexpr int32_t kTypeFeatureCacheAsBitmap = 436;
constexpr int32_t kTypeFeaturePhysics = 440;
constexpr int32_t kTypeFeatureClones = 443;
constexpr int32_t kTypeFeatureBoundary = 445;
constexpr int32_t kTypeFeatureEventFrame = 446;
constexpr int32_t kTypeFeatureEventMouse = 448;
constexpr int32_t kTypeFeatureEventKeyboard = 450;
constexpr int32_t kTypeFeatureEventTextbox = 452;
constexpr int32_t kTypeFeatureDragDrop = 454;

// The declared properties of every element, in declaration order.
enum ImagePropertySlot : int32_t {
    kImageX, kImageY, kImageScaleX, kImageScaleY, kImageCenterX, kImageCenterY, kImageSheerX, kImageSheerY,
    kImageRotation, kImageRotationX, kImageRotationY, kImageAlpha,
    kImageVelocityX, kImageVelocityY, kImageAccelerationX, kImageAccelerationY,
    kImageRelativeAccelerationEnable, kImageRelativeAccelerationX, kImageRelativeAccelerationY,
    kImageMaximumVelocityX, kImageMaximumVelocityY, kImageAngularVelocity, kImageAngularAcceleration,
    kImageMaximumAngularVelocity, kImageAngularFriction, kImageFrictionX, kImageFrictionY,
    kImageRelativeFrictionEnable, kImageRelativeFrictionX, kImageRelativeFrictionY, kImageRelativeTractionX,
    kImageRelativeTractionY, kImageScaleRateX, kImageScaleRateY, kImageAlphaRate,
    kImageShadowOn, kImageShadowOffset, kImageShadowAlpha, kImageShadowSoftWidth,
    kImageEnableSprite, kImageEnablePhysics, kImageSimpleSprite,
    kImageGraphics, kImageFeatures, kImageTransform, kImageHitArea, kImageMask, kImageCacheAsBitmap,
    kImageBitmapCache, kImageFilters, kImageScrollClones, kImageCloneArray, kImageWindowEvent,
    kImageTileEnableX, kImageTileEnableY, kImageTileCountX, kImageTileCountY,
    kImageStartingScript, kImagePollingScript, kImageScriptEditor, kImageOnEnterFrame, kImageScenes,
    kImageBuildArray, kImageExportMode, kImageAboveClones,
    kImagePropertyCount
};
static_assert(kImagePropertyCount == 65);

// The index of the record of the first declared property: the container declares frames_on,
// frame_delay and selected_tag before it.
constexpr int32_t kDeclaredFirstIndex = 3;

// The name of a declared element property.
const char* ImagePropertyName(int32_t property);
// The declared element property a name names, or -1 (one hashed probe, no scan of the table).
int32_t ImagePropertyOfName(const char* name);
// The default value that every element keeping a declared number or boolean property shares (never
// changed in place); null for the other properties.
CUnit* ImageRowDefault(int32_t property);

// Kinds of editing handles.
constexpr int32_t kHandleFrame = 1;
constexpr int32_t kHandlePoint = 2;

// Cursors the element code asks for (the window framework shows its own shapes for them).
constexpr int32_t kCursorHand = 128;
constexpr int32_t kCursorMove = 129;
constexpr int32_t kCursorHandle = 130;

// What the element code needs of the application shell: the editor's current tool and the cursor
// shown after the current pointer move. The shell installs its own; until then no tool is current and
// cursors are not shown.
struct CElementShellHooks {
    bool (*IsCurrentTool)(const char* name);
    void (*SetMouseCursor)(int32_t cursor);
};
CElementShellHooks& ElementShellHooks();
void ResetElementShellHooks();

// How an event feature's actions run: through the script engine, with the element's sprite object as
// this (tests record them instead).
struct CElementInputHooks {
    bool (*RunFeatureActions)(CObject* feature, CActionScript* actions, CObject* thisObject);
};
CElementInputHooks& ElementInputHooks();
void ResetElementInputHooks();

// A feature's work of one frame in preview, installed by the feature classes (none until then).
class CImage;
using FeatureTickHook = void (*)(CObject* feature, CImage* element, CScriptContext* ctx);
void SetFeatureTickHook(FeatureTickHook hook);

// Registers the script methods of an element's own timeline (gotoAndPlay, gotoAndStop, nextFrame,
// prevFrame) for every element class (image_timeline.cpp).
void RegisterImageTimelineMethods(CUnit* prototype);
// Registers the script methods every element inherits, then the timeline methods (sprite_methods.cpp).
void RegisterImageMethods(CUnit* prototype);

// Counts changes that can move or resize any element; kept bounds are current while
// ElementGeometryEpoch() stays. Two kinds are told apart. A write of one of an element's numbers x
// ... alpha rate (NoteElementMove) places, turns or moves that element in its parent: the bounds of
// the elements above it change, but not what any element draws itself, so it only marks the count
// due (a store, no read), and the next reading counts it. Every other change
// (NoteElementGeometryChange) may change an element's own drawing too: it is counted at once, in
// ElementShapeEpoch() as well, which with the name scopes and the property values moves with every
// change of what an element draws itself in its own coordinates.
extern uint64_t g_elementGeometryChanges;
extern bool g_elementGeometryChangeDue;
extern uint64_t g_elementShapeChanges;
// The forms that name the element changed tell an open change scope (CountObjectChange) where the
// change was made; the others spoil it.
inline void NoteElementMove() {
    g_elementGeometryChangeDue = true;
    if (g_changeScopeRoot != nullptr) g_changeScopeSpoiled = true;
}
inline void NoteElementGeometryChange() {
    ++g_elementShapeChanges;
    if (g_changeScopeRoot != nullptr) g_changeScopeSpoiled = true;
}
inline void NoteElementMove(const CObject* element) {
    g_elementGeometryChangeDue = true;
    if (g_changeScopeRoot != nullptr) NoteScopedMove(element);
}
inline void NoteElementGeometryChange(const CObject* element) {
    ++g_elementShapeChanges;
    if (g_changeScopeRoot != nullptr) NoteScopedChange(element);
}
inline uint64_t ElementShapeEpoch() { return g_elementShapeChanges + g_nameScopeEpoch + g_objectChangeEpoch; }
inline uint64_t ElementGeometryEpoch() {
    if (g_elementGeometryChangeDue) {
        g_elementGeometryChangeDue = false;
        ++g_elementGeometryChanges;
    }
    return g_elementGeometryChanges + ElementShapeEpoch();
}

// The numbers of an element's matrix, as a walk through the parents reads them.
struct CElementMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0, centreX = 0, centreY = 0;
};

// A point of the parent's coordinates back into the element's, x = A^-1 (x' - t) + c; a matrix that
// cannot be inverted gives what the Matrix value's own inversion gives, (0, 0).
inline void UndoElementMatrix(const CElementMatrix& m, double& x, double& y) {
    const double det = m.a * m.d - m.b * m.c;
    if (det == 0) {
        x = y = 0;
        return;
    }
    const double dx = x - m.tx, dy = y - m.ty;
    x = (m.d * dx - m.b * dy) / det + m.centreX;
    y = (m.a * dy - m.c * dx) / det + m.centreY;
}

class CImage;

// What a walk through the parents reads of an element: the copy of its matrix and the block of the
// element the walk goes to next. The blocks live apart from the elements, in chunks filled in the
// order elements are made, so a walk up a chain touches two adjacent lines per element instead of
// fields spread through each element.
struct alignas(64) CElementHot {
    CElementHot* outer = nullptr;   // the block of the element's OuterLink(); null at the top
    // The element's HotStamp() when matrix and outer were taken (0 none), with kStale set while a
    // geometry value changed since the matrix was built. HotStamp() never reaches that bit, so one
    // compare with it tells a walk that the block is current.
    uint64_t stamp = kStale;
    // The stamp and the translation share the first line: a build that only moves the element
    // writes that line alone.
    CElementMatrix matrix;
    CImage* element = nullptr;
    uint64_t linkStamp = 0;         // ElementLinkCount() when outer was taken
    uint8_t identity = 1;           // the 2 x 2 part of matrix is the identity (taken with matrix)
    uint32_t place = 0;             // where the block lies among the blocks (kept by their allocator)
    // The angle (radians) of the last rebuild and its cosine and sine.
    double theta = 0, cosTheta = 1, sinTheta = 0;

    static constexpr uint64_t kStale = uint64_t{1} << 63;
    bool Stale() const { return (stamp & kStale) != 0; }
    void MarkStale() { stamp |= kStale; }
    // The block is being built: its stamp is taken with the copy (StoreMatrixCache), or the copy is
    // taken again at its next use. A store alone, so a build need not read the line first.
    void MarkBuilt() { stamp = 0; }
    // Forgets the stamp (the copy is taken again at its next use), keeping the stale mark.
    void DropStamp() { stamp &= kStale; }
};

// Counts changes of the links between elements (parents, sprite ancestors, absolute flags) and
// elements destroyed: the blocks' outer links are taken again after each.
// Matrix blocks held by live elements (for benchmarks and diagnostics).
int64_t ElementHotBlocksInUse();

extern uint64_t g_elementLinkChanges;
inline void NoteElementLinkChange() { ++g_elementLinkChanges; }
// What a block's linkStamp is taken from: the link changes and the changes of watched arrays (the
// "filters" arrays an element knows to be empty). Each only grows, so the sum stays while neither moves.
inline uint64_t ElementLinkCount() { return g_elementLinkChanges + g_watchedItemsChanges; }
// Counts transform units an element took while another holder held them too.
extern uint64_t g_elementTransformsShared;

// A flag of the element constructors beside the clone flags: the element is a fresh one for the
// loader (made with kCloneFresh), which leaves defaults its record nearly always replaces to
// CompleteLoadedDefaults.
constexpr uint32_t kElementFreshForLoad = 0x80000000u;

// CEventDispatcher (script class "EventDispatcher", type id 250): the container every display
// element derives from, and a class of its own for scripts that dispatch events. It builds its
// container part with declarations whatever its flag; its script methods are the event methods every
// object has. A script construction takes none or one argument and ignores it.
class CEventDispatcher : public CArray {
public:
    explicit CEventDispatcher(uint32_t flags);
    static const CObjectDescriptor* DispatcherChain();
    const CUnitClass& Class() const override;
    // A dispatcher with the properties and items copied.
    CUnit* Clone(uint32_t flags) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;

protected:
    CEventDispatcher(bool declare, int32_t reserve, const CObjectDescriptor* chain) : CArray(declare, reserve, chain) {}
};

class CImage : public CEventDispatcher {
public:
    explicit CImage(uint32_t flags);
    ~CImage() override;
    // The descriptor of a plain element: the array's chain with the types and class names
    // EventDispatcher (250) and Image (224).
    static const CObjectDescriptor* ImageChain();
    // Elements are cut from a region of their own, so that a pass over many elements in the order
    // they were made reads memory in that order, and each starts on a 32-byte boundary.
    static void* operator new(size_t size);
    static void operator delete(void* p);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    // Accepts none or one argument and ignores it.
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
    // Copies the element fields into a clone (kept geometry, absolute flags, clone naming).
    void CopyOnClone(CImage* copy, uint32_t flags);

protected:
    // An element of a derived class that hands its whole descriptor down (see CObject).
    CImage(uint32_t flags, const CObjectDescriptor* chain);

public:

    // ---- fields ----
    // What UpdateMatrix reads when nothing changed lies in the 32 bytes from here (builtStamp_,
    // geometryStamp_, the origin offsets, the flag bits), so its quick return reads one line however
    // the element is placed; the link to the element's matrix block follows in the same line.
private:
    // QuietStamp() when UpdateMatrix last built the matrix with matrixBuilt_ set.
    uint64_t builtStamp_ = 0;
    // What the element keeps of its records x ... rotation, current while geometryStamp_ equals
    // GeometryStamp(): a unit of this element's records replaced or changed in place by the
    // element's own writers drops it, and so does a number changed in place anywhere else.
    mutable uint64_t geometryStamp_ = 0;
public:
    // Added to x and y when the matrix translation is built.
    float originOffsetX = 0, originOffsetY = 0;
    uint8_t collapsed = 0;                // a scaled side of the content is under one pixel
    uint8_t appearanceChanged = 1;        // the cached drawing of the element is stale
    uint8_t pressedInside : 1 = 0;        // a press inside has not been released yet
    uint8_t pointerInside : 1 = 0;        // the pointer was inside at the last move
    uint8_t propertiesDeclared = 0;       // the property table is at its kept indices
    // Default scripts (1 starting, 2 polling) and the "features" array (kFeaturesPending) left for the
    // end of a load.
    uint8_t defaultScriptsPending = 0;
    static constexpr uint8_t kFeaturesPending = 4;
    uint8_t shownByTimeline = 0;          // shown by a frame-change record of a timeline
    uint8_t claimedByPlacement = 0;       // a place record holds the element's first placement
private:
    uint8_t cachedAbsoluteBelow_ : 1 = 0; // FindElementAt: an element below has an absolute component
    uint8_t matrixHeld_ : 1 = 0;          // the matrix was put in from outside: BuildMatrix leaves it
    // UpdateMatrix would build again what it built last (see UpdateMatrix), which left the 2 x 2 part
    // other than the identity (builtLinear_) and the collapse test at builtCollapsed_.
    mutable uint8_t matrixBuilt_ : 1 = 0;
    uint8_t builtLinear_ : 1 = 0;
    uint8_t builtCollapsed_ : 1 = 0;
    // The whole table changed since elementRows_ was narrowed: it is all ones, and the next bounds
    // walk looks every record through first.
    uint8_t elementRowsDue_ : 1 = 1;
    // "frames_on" is off, read from a shared default (never changed in place) or from no record at
    // all; dropped when any record is replaced.
    uint8_t framesKnownOff_ : 1 = 0;
    // No shadow and no filter grows the bounds: "shadow_on" is off as above, and "filters" holds no
    // array or a watched array without items. Dropped when any record is replaced, and current only
    // while the block's linkStamp equals ElementLinkCount() (a block taking a new linkStamp drops it).
    uint8_t boundsKnownPlain_ : 1 = 0;
public:
    // x, y, scaleX, scaleY, sheerX, sheerY, rotation, alpha.
    union {
        uint8_t absoluteFlags[8];
        uint64_t absoluteWord;
    };

private:
    // The copy of the matrix of the "transform" unit and the next block of a walk, current while the
    // block is not stale and its stamp equals HotStamp(): any script change of a matrix, any matrix
    // put into a transform and any change of links count there; a unit of this element's records
    // replaced drops it (PropertyUnitReplaced), and so does code that writes through GetMatrix().
    CElementHot* hot_;
    // UpdateMatrix's collapse test: the local bounds (flags 9) in collapseBounds_, current while
    // collapseEpoch_ equals ElementGeometryEpoch(). The epoch lies in the line of the stamps a rebuild
    // reads first, the bounds right after the kept numbers, so that a rebuild reads no line for the
    // test alone.
    uint64_t collapseEpoch_ = 0;
    // Bit k set where a record whose index leaves k when divided by 32 may hold an element (only
    // elements have bounds): the bounds walk over the saved records looks at those records alone.
    // Storing an element in a record sets its bit; a bit whose records no longer hold one stays until
    // the whole table changes, which sets every bit and has the next walk look the records through.
    uint32_t elementRows_ = ~0u;
    // Bit k set where record k is a plain number record (not read-only, no accessor, link or
    // notification rule; untyped or typed number), whose value a write by name may assign in place.
    // Record flags never change once appended.
    mutable uint16_t plainNumberRecords_ = 0;
    // Bit k set where the record of slot k is at its declared index.
    mutable uint16_t homeRecords_ = 0;
    // The own-slot masks and the numbers x, y and rotation lie in one 32-byte span that starts on a
    // 32-byte boundary of the element (checked in NumberAtSlow).
    // Bit k set where the element made the unit of geometry slot k itself, at the slot's declared
    // index, and has handed it to nobody: its kept number is the value, and the unit is written only
    // when somebody reads the record (ReleaseKeptValue). keptRows_ has the records' bits.
    mutable uint16_t ownSlots_ = 0;
    // Bit k set where the kept number of an own slot is newer than its unit.
    mutable uint16_t pendingSlots_ = 0;
    // Bit k set where a kept number of slot k holds no number unit: it is read through the unit.
    mutable uint16_t slowSlots_ = 0;
    // Set in pendingSlots_ where a write by name changed a geometry number and the matrix was not
    // built for it yet: the build is owed until somebody could see the matrix (see OweMatrix). While
    // it is owed, every geometry record and the "transform" record are in keptRows_, so reading one
    // of them builds it first.
    static constexpr uint16_t kMatrixOwed = 0x8000;
    // Set in pendingSlots_ where this element marked its matrix block stale and the block has not
    // been built since: an accessor write then leaves the block alone (its line is not touched).
    static constexpr uint16_t kHotMarkedStale = 0x4000;
    void MarkHotStale() {
        if (!(pendingSlots_ & kHotMarkedStale)) {
            hot_->MarkStale();
            pendingSlots_ |= kHotMarkedStale;
        }
    }
    // A geometry number was written by name without notification: the next walk through the parents
    // builds the matrix again before it reads it, and so does the next UpdateMatrix.
    void MarkQuietGeometryWrite() {
        matrixBuilt_ = 0;
        hot_->MarkStale();
        pendingSlots_ |= kHotMarkedStale;
    }
    // Set in pendingSlots_ while the matrix unit lags the block: the numbers of the last build are
    // in hot_->matrix alone, and the transform has the element write them in (WriteMatrixUnit) before
    // anybody reads, copies or replaces its matrix. Only while nobody else can reach the matrix but
    // through the transform: see LeaveMatrixUnitBehind.
    static constexpr uint16_t kMatrixLags = 0x2000;
    // Set in pendingSlots_ by an UpdateMatrix whose build stands (matrixBuilt_) in a lagging matrix
    // unit, with the collapse test answered from a kept mark (or not taken, the 2 x 2 part being the
    // identity): until a kept number other than x and y changes, a kept mark is taken again or
    // anything else builds the matrix, only the translation can differ from that build. Every writer
    // of those numbers that leaves matrixBuilt_ set drops it.
    static constexpr uint16_t kShiftOnly = 0x1000;
    void DropShiftOnly() const { pendingSlots_ &= static_cast<uint16_t>(~kShiftOnly); }
    // The build an UpdateMatrix makes when kShiftOnly says that only x or y changed; false when the
    // full build is needed.
    bool ShiftMatrix();
    // The collapse test answers from a kept mark that no move of any element changes.
    bool CollapseKeptAcrossMoves() const;
    // The block is current: the next accessor write marks it stale again.
    void MarkHotBuilt() {
        hot_->MarkBuilt();
        pendingSlots_ &= static_cast<uint16_t>(~kHotMarkedStale);
    }
    // Whether the kept numbers of the slots are all newer than their units (only an own slot's can
    // be), no build is owed and the matrix block is already marked stale: a write of one of them
    // then stores the number alone, and a read takes it. One read of pendingSlots_ tells all three.
    // Bits of clear must be clear as well.
    bool KeptNewer(uint16_t slots, uint16_t clear = 0) const {
        return (pendingSlots_ & (kMatrixOwed | kHotMarkedStale | clear | slots)) == (kHotMarkedStale | slots);
    }
    // x, y and rotation: what a moving element writes together (a physics step, the place records
    // of a timeline, a script that moves and turns it).
    static constexpr uint16_t kMovingSlots = (1u << kImageX) | (1u << kImageY) | (1u << kImageRotation);
    // KeptNewer for the slot of a geometry property, asked first of the moving slots together: the
    // reads and writes of x, y and rotation that follow one another then share one test.
    // For a slot other than x and y, kShiftOnly sends the write the longer way, which drops it; the
    // moving slots are asked together with it clear, so that x, y and rotation still share the test.
    bool KeptNewerFor(int32_t property) const {
        return (((kMovingSlots >> property) & 1) && KeptNewer(kMovingSlots, kShiftOnly)) ||
               KeptNewer(static_cast<uint16_t>(1u << property), property <= kImageY ? 0 : kShiftOnly);
    }
    // The numbers x ... rotation hold, read from their units (or, for own slots, the values), at
    // KeptAt(slot): x, y and rotation first.
    mutable double geometry_[kImageRotation + 1] = {};
    CRect collapseBounds_{};
public:
    CImage* transformParent = nullptr;    // the parent whose matrix applies next; null at the top
private:
    static constexpr int32_t KeptAt(int32_t slot) {
        return slot == kImageRotation ? 2 : slot < 2 ? slot : slot + 1;
    }
    static uint64_t MatrixCacheStamp() { return g_nameScopeEpoch + g_matrixChangeEpoch; }
    static uint64_t HotStamp() { return MatrixCacheStamp() + g_elementLinkChanges; }
    // Moves with every counter that a built matrix or the collapse test depends on: HotStamp(),
    // GeometryStamp(), ElementGeometryEpoch() and transform units taken by more than one holder.
    // Each counter only grows, so the sum stays while none of them moves.
    static uint64_t QuietStamp() {
        return HotStamp() + g_numbersWrittenInPlace + ElementGeometryEpoch() + g_elementTransformsShared;
    }
    // What the kept geometry depends on beyond the element's own records (whose every change reaches
    // PropertyUnitReplaced or PropertyWrittenInPlace): numbers changed in place by writers that do not
    // tell the element, and matrices put into a transform (matrixUnit_). Objects made or linked
    // elsewhere change none of it. Never 0: the matrix count starts at 1.
    static uint64_t GeometryStamp() { return g_matrixChangeEpoch + g_numbersWrittenInPlace; }
    // The units x ... rotation hold (null where the element has no such property).
    mutable CUnit* geometryUnits_[kImageRotation + 1] = {};
    bool GeometryKept() const { return geometryStamp_ == GeometryStamp(); }
    void RefreshGeometry() const;
    // What RefreshGeometry keeps of a table just declared, each geometry row at its declared index
    // holding its shared default, taken without looking at the rows.
    void KeepDeclaredGeometry();
    // Leaves the first build of a loaded element's matrix to its first reader, as OweMatrix leaves a
    // build after a write by name, where that build changes nothing else (see UpgradeLoadedProperties);
    // false when it has to be made now.
    bool OweLoadedMatrix();
    // Takes what is kept of one slot from record i (-1: none), as RefreshGeometry takes every slot.
    void KeepGeometrySlot(int32_t k, int32_t i) const;
    static constexpr uint32_t kSlotPlain = 1, kSlotHome = 2, kSlotSlow = 4;
    uint32_t TakeGeometrySlot(int32_t k, int32_t i) const;
    // Writes the value of an own slot into its unit when the unit lags (a unit somebody else holds
    // too is replaced instead, quietly, as a write would have replaced it).
    void WritePendingSlot(int32_t slot);
    // Slots stop being own: with records true, their values first go into their units.
    void ReleaseOwnSlots(uint16_t slots, bool records);
    // A fresh number unit just stored at the home record of a geometry slot becomes the slot's own.
    void TakeOwnSlot(int32_t slot, CUnit* stored, double value);
    // The records kept for an owed matrix: the geometry records and bit 15 (the "transform" record).
    static constexpr uint16_t kOwedMatrixRows = static_cast<uint16_t>(0x1FFu << kDeclaredFirstIndex) | 0x8000u;
    // Leaves the build of the matrix for a change by name to when somebody could see the matrix;
    // false when the build has to be made now (the matrix or the transform is held elsewhere, a value
    // is read from elsewhere, an absolute component reads the parents).
    bool OweMatrix();
    // Makes an owed build, if one is owed, as the change by name would have made it (the collapse
    // test stays).
    void SettleMatrix() {
        if (pendingSlots_ & kMatrixOwed) [[unlikely]]
            BuildOwedMatrix();
    }
    void BuildOwedMatrix();
    // Forgets an owed build (the matrix is being built from the values as they are now).
    void DropOwedMatrix() {
        if (pendingSlots_ & kMatrixOwed) {
            pendingSlots_ &= static_cast<uint16_t>(~kMatrixOwed);
            keptRows_ = static_cast<uint16_t>((keptRows_ & ~kOwedMatrixRows) | (ownSlots_ << kDeclaredFirstIndex));
        }
    }
    // The record index of a geometry slot (-1 none).
    int32_t KeptGeometryIndex(int32_t slot) const {
        if (!GeometryKept())
            RefreshGeometry();
        if ((homeRecords_ >> slot) & 1)
            return kDeclaredFirstIndex + slot;
        return geometryUnits_[slot] != nullptr ? PropertyIndexOf(slot) : -1;
    }
    // Whether index is the record of the slot, as kept now.
    bool IsKeptGeometryRecord(int32_t slot, int32_t index) const {
        return GeometryKept() && ((homeRecords_ >> slot) & 1) && index == kDeclaredFirstIndex + slot;
    }
    // The unit of a geometry slot (null where the element has no such property).
    CUnit* KeptGeometryUnit(int32_t slot) const {
        if (!GeometryKept())
            RefreshGeometry();
        return geometryUnits_[slot];
    }
    // The matrix of the transform, kept with the geometry (null: found again at next use).
    mutable CMatrix* matrixUnit_ = nullptr;
    // For an element whose content holds no bounds, collapseEpoch_ may instead hold
    // ElementShapeEpoch() with this bit set: its bounds are those of its own drawing, which no move of
    // any element changes (the element's own numbers place it in its parent), so they are kept across
    // moves. The counts never reach the bit.
    static constexpr uint64_t kKeptAcrossMoves = uint64_t{1} << 63;
    // For an element with items, collapseEpoch_ may instead hold ElementShapeEpoch() with this bit
    // set: collapseBounds_ then holds the own part alone (flags 9 | 4), kept across moves for the same
    // reason. The full bounds, when asked for, take the place again.
    static constexpr uint64_t kOwnPartKept = uint64_t{1} << 62;
    const CRect& CollapseBounds();
    // No items, and no record holds an element (the records were looked through since the table
    // last changed as a whole): GetContentBounds visits nothing, a shown frame being an item.
    bool ContentHoldsNoBounds() const { return Count() == 0 && elementRows_ == 0 && !elementRowsDue_; }
    // The collapse test for the scales (sx, sy): whether a side of the local bounds (flags 9), scaled,
    // comes out under one pixel.
    bool CollapsesAtScale(double sx, double sy);
    // Calls f on each object that a saved record holding an element may hold, in record order.
    template <class F>
    void ForEachSavedElementRow(F f);
    // Asks for the lines of the units a rebuild reads: the matrix block, the matrix and the transform.
    void PrefetchBuildUnits() const;
    // FramesOn(), known without reading the records while framesKnownOff_ stands.
    bool FramesShown();
    // Whether a shadow or a filter may grow the window bounds (false while boundsKnownPlain_ stands).
    bool BoundsMayGrow();
    // The transform unit last found in "transform" (held), beside the matrix a rebuild writes.
    CTransformUnit* transform_ = nullptr;
    CMatrix* MatrixUnit();
    // Whether the builds from this one on may leave the matrix unit m (just found) behind the block:
    // the matrix was never handed out and nobody holds it but the transform, nor the transform but
    // its record and the element. Starts the lag when they may.
    bool LeaveMatrixUnitBehind(CMatrix* m);
    // Writes the numbers of the last build into the lagging matrix unit and ends the lag.
    void WriteMatrixUnit();
    // The transform's writer of lagging numbers: an owed build is made first, as a reader of the
    // record would have it made.
    static void WriteLaggingMatrixOf(CUnit* holder);
    double NumberAtSlow(int32_t property) const;
    void StoreMatrixCache(const CElementMatrix& m);
    void RefreshMatrixCache();
    // The matrix as the walks through the parents use it (rebuilt first when a geometry value changed).
    const CElementMatrix& CurrentMatrixCache() {
        if (hot_->stamp != HotStamp())
            RefreshMatrixCache();
        return hot_->matrix;
    }

public:
    CObject* owner = nullptr;             // the parent element, or the canvas owner at the top of a canvas
    CObject* canvasOwner = nullptr;       // the nearest enclosing object with a canvas of its own
    int32_t mouseX = 0, mouseY = 0;
    // Moves on whenever a change scope (elements/change_scope.h) closes on this element or on one of
    // its descendants having changed something there; 0 until the first.
    uint64_t SubtreeStamp() const { return rare_ != nullptr ? rare_->subtreeStamp : 0; }
    void NoteSubtreeChanged() { ++Rare().subtreeStamp; }

    CImageEditState& EditState();
    CImageExtra& Extra();
    CImageRare& Rare();
    bool HasExtra() const { return rare_ != nullptr && rare_->extra != nullptr; }
    bool HasEditState() const { return rare_ != nullptr && rare_->edit != nullptr; }
    // The rarely set fields (their defaults when the element has no record of them).
    CObject* RedrawTarget() const { return rare_ != nullptr ? rare_->redrawTarget : nullptr; }
    CImage* MaskLink() const { return rare_ != nullptr ? rare_->maskLink : nullptr; }
    CImage* CloneSource() const { return rare_ != nullptr ? rare_->cloneSource : nullptr; }
    CObject* PathController() const { return rare_ != nullptr ? rare_->pathController : nullptr; }
    int32_t CloneCounter() const { return rare_ != nullptr ? rare_->cloneCounter : 0; }
    int32_t PendingFrame() const { return rare_ != nullptr ? rare_->pendingFrame : -1; }
    const uint8_t* ColorTint() const { return rare_ != nullptr ? rare_->colorTint : nullptr; }

    // ---- the property table ----
    // forLoad: a fresh element for the loader, which leaves the "features" array to
    // CompleteLoadedDefaults.
    void DeclareProperties(bool forLoad = false);
private:
    // DeclareProperties into an empty table; fresh: the element is being constructed and was never
    // told of rows, so nothing it keeps needs telling that rows were added.
    void DeclareTable(bool forLoad, bool fresh);
public:
    // The empty arrays and the texts of the declared rows other than "features", made on their
    // first read.
    CUnit* MakeDefaultOnRead(int32_t i) override;
    // The value at the kept index of a declared property (the shared null unit when the element has
    // no such property).
    CUnit* PropertyUnit(int32_t property) const;
    int32_t PropertyIndexOf(int32_t property) const;
    // The geometry property (x ... rotation) at a property index, or -1.
    int32_t GeometrySlotAt(int32_t index) const;
    double NumberAt(int32_t property) const {
        if (property <= kImageRotation) {
            // A read of x, y or rotation is mostly followed by a write of it: the read asks first
            // what the write asks first, so that the pair (and the reads and writes of the other
            // two that follow) tests the masks once.
            if ((((kMovingSlots >> property) & 1) && KeptNewer(kMovingSlots, kShiftOnly)) || ((ownSlots_ >> property) & 1))
                return geometry_[KeptAt(property)];
            if (!GeometryKept())
                RefreshGeometry();
            if (!((slowSlots_ >> property) & 1))
                return geometry_[KeptAt(property)];
        }
        return NumberAtSlow(property);
    }
    bool BooleanAt(int32_t property) const;
    // Assigns into the held value (no notification, no undo); a value held elsewhere too is replaced.
    void AssignNumberAt(int32_t property, double value) {
        // The common write (see KeptNewer) stores the number alone: the masks stay as they are, so
        // the next write to the element reads them without waiting for a store of them.
        if (property <= kImageRotation && KeptNewerFor(property)) [[likely]] {
            NoteElementMove(this);
            geometry_[KeptAt(property)] = value;
            return;
        }
        // With no build owed, the writes of a number the element keeps call nothing. An owed build
        // and the general path are each one call past them, so that no value is kept across a call
        // here.
        if (property <= kImageRotation && !(pendingSlots_ & kMatrixOwed)) {
            if ((ownSlots_ >> property) & 1) {
                NoteElementMove(this);
                MarkHotStale();
                geometry_[KeptAt(property)] = value;
                pendingSlots_ |= static_cast<uint16_t>(1u << property);
                if (property > kImageY)
                    DropShiftOnly();
                return;
            }
            if (GeometryKept()) {
                CUnit* u = geometryUnits_[property];
                if (u != nullptr && u->unitKind == kUnitKindNumber && u->refCount == 1) {
                    NoteElementMove(this);
                    hot_->MarkStale();
                    static_cast<CNumberUnit*>(u)->value = value;
                    KeepGeometryNumber(property, value);
                    return;
                }
            }
        }
        if (pendingSlots_ & kMatrixOwed) [[unlikely]]
            AssignNumberAtOwed(property, value);
        else
            AssignNumberAtSlow(property, value);
    }
    // AssignNumberAt with a build owed: the matrix owed for an earlier change by name is built from
    // the values that change left, then the write is made as with no build owed.
    void AssignNumberAtOwed(int32_t property, double value);
    void AssignNumberAtSlow(int32_t property, double value);
    // The kept number of a slot whose number unit was just assigned the value in place.
    void KeepGeometryNumber(int32_t slot, double value) {
        geometry_[KeptAt(slot)] = value;
        matrixBuilt_ = 0;
    }
    void AssignBooleanAt(int32_t property, bool value);

    // ---- accessors ----
    double GetX() const { return NumberAt(kImageX); }
    double GetY() const { return NumberAt(kImageY); }
    double GetScaleX() const { return NumberAt(kImageScaleX); }
    double GetScaleY() const { return NumberAt(kImageScaleY); }
    double GetSheerX() const { return NumberAt(kImageSheerX); }
    double GetSheerY() const { return NumberAt(kImageSheerY); }
    double GetRotation() const { return NumberAt(kImageRotation); }
    double GetRotationX() const { return NumberAt(kImageRotationX); }
    double GetRotationY() const { return NumberAt(kImageRotationY); }
    double GetVelocityX() const { return NumberAt(kImageVelocityX); }
    double GetVelocityY() const { return NumberAt(kImageVelocityY); }
    double GetShadowSoftWidth() const { return NumberAt(kImageShadowSoftWidth); }
    void SetX(double v) { AssignNumberAt(kImageX, v); }
    void SetY(double v) { AssignNumberAt(kImageY, v); }
    void SetScaleX(double v) { AssignNumberAt(kImageScaleX, v); }
    void SetScaleY(double v) { AssignNumberAt(kImageScaleY, v); }
    void SetSheerX(double v) { AssignNumberAt(kImageSheerX, v); }
    void SetSheerY(double v) { AssignNumberAt(kImageSheerY, v); }
    void SetRotation(double v) { AssignNumberAt(kImageRotation, v); }
    void SetRotationX(double v) { AssignNumberAt(kImageRotationX, v); }
    void SetRotationY(double v) { AssignNumberAt(kImageRotationY, v); }
    void SetVelocityX(double v) { AssignNumberAt(kImageVelocityX, v); }
    void SetVelocityY(double v) { AssignNumberAt(kImageVelocityY, v); }
    void SetPosition(double x, double y) { SetX(x), SetY(y); }
    void SetScale(double sx, double sy) { SetScaleX(sx), SetScaleY(sy); }
    // Clamped to 0..1 (NaN gives 0).
    void SetAlpha(double v);
    bool GetShadowOn() const { return BooleanAt(kImageShadowOn); }
    void SetShadowOn(bool on) { AssignBooleanAt(kImageShadowOn, on); }
    void SetEnablePhysics(bool on) { AssignBooleanAt(kImageEnablePhysics, on); }
    void SetEnableSprite(bool on) override { AssignBooleanAt(kImageEnableSprite, on); }
    void SetSimpleSprite(bool on);
    // "shadow_alpha" / 100 and "shadow_offset" rounded up.
    double GetShadowAlpha() const { return NumberAt(kImageShadowAlpha) / 100; }
    int32_t GetShadowOffset() const;
    CUnit* GetTransform() const { return PropertyUnit(kImageTransform); }
    CUnit* GetStartingScript() const { return PropertyUnit(kImageStartingScript); }
    CUnit* GetPollingScript() const { return PropertyUnit(kImagePollingScript); }
    CUnit* GetScrollClones() const { return PropertyUnit(kImageScrollClones); }
    CUnit* GetScenes() const { return PropertyUnit(kImageScenes); }
    CUnit* GetBuildArray() const { return PropertyUnit(kImageBuildArray); }
    CUnit* GetCloneArray();
    // The "features" array (null when the property holds no array).
    CArray* GetFeatures() const;
    // The matrix and colour transform of the "transform" unit (a new transform is stored when the
    // property holds none). The caller may change the matrix: the element reads it again on next use.
    CMatrix* GetMatrix();
    CColorTransform* GetColorTransform();
    double GetBoundsWidth();
    double GetBoundsHeight();

    // ---- absolute flags ----
    int32_t PackAbsoluteFlags() const override;
    void UnpackAbsoluteFlags(int32_t flags) override;
    void ClearAbsoluteFlags() {
        SettleMatrix();
        absoluteWord = 0;
        NoteElementLinkChange();
    }
    void SetAbsoluteFlag(int32_t component, uint8_t on) {
        if (absoluteFlags[component] != on) {
            SettleMatrix();
            absoluteFlags[component] = on;
            NoteElementLinkChange();
        }
    }
    // Any of the first seven (alpha does not count).
    bool HasAbsoluteComponent() const { return (absoluteWord & 0x00FFFFFFFFFFFFFFull) != 0; }

    // ---- identity and questions ----
    bool IsSprite() const override;
    bool IsVisibleInTree() const override;
    bool CanBeSprite() const override { return true; }
    bool CanBeSelected() const override { return true; }
    bool IsElementKind() const override { return true; }
    bool IsRuntimeClone() const override { return rare_ != nullptr && rare_->runtimeClone != 0; }
    CObject* ClonedFrom() const override { return CloneSource(); }
    bool IsExportExternal() override;
    bool HasShadowDrawn() const { return GetShadowOn(); }

    // The operations CImage adds, in this order.
    virtual bool IsContainerElement() const { return false; }
    virtual bool GetSimpleSprite() const { return BooleanAt(kImageSimpleSprite); }
    virtual bool IsNotSimpleSprite() const { return !GetSimpleSprite(); }
    virtual void ApplySettings() {}
    virtual bool Has3DPhysics() const { return false; }
    virtual void SetCenter(double x, double y) { SetCenterX(x), SetCenterY(y); }
    virtual void SetCenterX(double v) { AssignNumberAt(kImageCenterX, v); }
    virtual void SetCenterY(double v) { AssignNumberAt(kImageCenterY, v); }
    // Final: a rebuild of the matrix reads the centre through them, and calls on an element then
    // need not look up its class.
    virtual double GetCenterX() const final { return NumberAt(kImageCenterX); }
    virtual double GetCenterY() const final { return NumberAt(kImageCenterY); }
    // Alpha limited to 0..1 (NaN gives 0).
    virtual double GetAlpha() const;
    virtual void SetWidth(double w);
    virtual void SetHeight(double h);
    virtual void SetFromRectangle(const CRect& rect) { (void)rect; }
    virtual void UpdateOwnerLinks();
    virtual void SpareHook() {}
    virtual void RestoreStartValues();
    // Keeps the copy of the element that a run starts from (held; null forgets it).
    void SetStartState(CObject* state);
    virtual void SetBoundsRect(double left, double top, double width, double height);
    virtual void InvalidateRect(const CRect& rect, bool transformed);
    virtual void RoundPosition();
    virtual bool ResetsCenterForExport() const { return false; }
    virtual void UpdatePaint() {}
    virtual void UpdateBrush() {}
    virtual void SaveGeometry(bool force);
    virtual void RestoreGeometry();
    virtual void WriteExtraClassCode() {}
    virtual bool ExportsDisplayClassBody() const { return true; }

    // ---- the element's own timeline and its tick (image_timeline.cpp, element_tick.h) ----
    // One tick of the element: poll objects (sprites), its timeline's next or pending frame, its
    // children, the frame's records and scripts, then for a sprite physics, onEnterFrame and the
    // queued listener calls. A frame rate of 0 lets no time pass.
    virtual void Tick(double frameRate, uint32_t flags, CScriptContext* ctx);
    // With a build array the pending frame becomes the current one plus or minus one.
    void NextFrame();
    void PrevFrame();
    // With a build array: the pending frame becomes the frame given as a 1-based number or a frame
    // label, and the element stops / plays. GotoAndPlay with an empty frame text does nothing.
    void GotoAndStop(const char* frame, CScriptContext* ctx);
    void GotoAndPlay(const char* frame, CScriptContext* ctx);
    // ---- construction helpers ----
    // Makes the default scripts (1 starting, 2 polling) whose slots hold null.
    void CreateDefaultScripts(uint8_t which = 3);
    // A fresh element for the loader leaves both default scripts to CompleteLoadedDefaults: records
    // nearly always hold their own.
    void DeferDefaultScripts() { defaultScriptsPending |= 3; }
    // Makes the "features" array when its slot holds null.
    void CreateFeatures();
    void CreateScenesAndBuild();
    CArray* GetOrCreateBuildArray();
    void EnsureDragFeature();
    // 0, or for a sprite with a cloning feature 2 "position", 3 "properties", else 1.
    int32_t GetCloneMode();
    void ListPhysicsProperties(CArray* list);
    void StripBehaviours();
    // The drag limits of the drag-and-drop feature.
    bool GetDragLimits(CRect& out);
    bool GetUseDragLimits();
    void SetDragLimits(double left, double top, double right, double bottom);
    bool IsDraggable();
    void AddPollObject(CUnit* unit);
    void RemovePollObject(CUnit* unit);
    void SetPathController(CObject* path) {
        if (path != nullptr || rare_ != nullptr)
            Rare().pathController = path;
    }
    // Pushes a released clone onto its source's spare clones, then passes the call on.
    void ReturnToClonePool();
    // The most recently released spare clone (taken off the list, the caller's reference), or null.
    CImage* TakeSpareClone();
    // The first feature of the type in "features", or null.
    CObject* FindFeature(int32_t typeId) const;
    // A new feature of the class appended to "features" (held by the array).
    CObject* AddFeature(const char* className);
    // Gives every enabled feature of the type its frame's work (through the feature tick hook);
    // whether any was called.
    bool TickFeatures(int32_t typeId, CScriptContext* ctx);
    // The actions of the first event feature of the type (0: any) whose "event" is the name: null
    // when that feature is disabled. With create, a missing one is made and appended first.
    CObject* GetEventActions(int32_t typeId, const char* name, bool create);

    // ---- properties by name and the loading upgrade (image_properties.cpp) ----
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
    void UpgradeLoaded(CObjectFile& file) override;
    void CompleteLoadedDefaults() override;
    // The after-load pass: while the declared table stands, only its rows declared saved and the
    // rows appended after it are looked at for children.
    void AfterLoad() override;
    // Converts the properties of an element read from a file of that version (YYYYMMDD).
    void UpgradeLoadedProperties(uint32_t version);

private:
    // A write by name of a new number into a number only the record holds: the value is assigned in
    // place (notified as a replacement would be) and the new unit recycled; false when the record or
    // the units ask for the general path.
    bool AssignFreshNumber(int32_t slot, int32_t index, CUnit* value, uint32_t setFlags, CScriptContext* ctx);
    // The part of it for a geometry slot the element keeps as its own: false, having changed nothing,
    // unless the slot is one and the value a new number.
    bool AssignOwnNumber(int32_t slot, CUnit* value, uint32_t setFlags);
    // GetProperty and SetProperty past a number the element keeps as its own (byAddress: the declared
    // property whose name is at that address, or -1 when the name is looked up by its characters).
    CUnit* ReadByName(const char* name, int32_t byAddress, CScriptContext* ctx);
    int32_t WriteGeometryByName(const char* name, int32_t slot, CUnit* value, uint32_t setFlags, CScriptContext* ctx);
    int32_t WriteByName(const char* name, int32_t byAddress, CUnit* value, uint32_t setFlags, CScriptContext* ctx);
    // The write of a unit somebody holds into the record of a declared property at its kept index
    // (for x ... rotation, the record kept as the slot's), as WriteByName makes it.
    int32_t WriteHomeRecord(int32_t slot, CUnit* value, uint32_t setFlags, CScriptContext* ctx);
    // The part of it for a number into the record of a geometry slot that holds the slot's shared
    // default (a loaded x or y): false, with nothing done, for any other write.
    bool ReplaceDefaultNumber(int32_t slot, CUnit* value, uint32_t setFlags);
    // SetProperty's write of a loaded record (kSetQuiet | kSetInternName) in its common cases: a
    // declared name (slot) at its home record, a lasting name of no declared row. kNotWritten, with
    // nothing done, for any other.
    static constexpr int32_t kNotWritten = INT32_MIN;
    int32_t WriteLoadedRecord(const char* name, int32_t slot, CUnit* value);
    // A default script or the features array left for the end of a load is not made once its slot
    // was set.
    void NoteDefaultSet(int32_t slot) {
        if (defaultScriptsPending != 0) {
            if (slot == kImageStartingScript)
                defaultScriptsPending &= static_cast<uint8_t>(~1u);
            else if (slot == kImagePollingScript)
                defaultScriptsPending &= static_cast<uint8_t>(~2u);
            else if (slot == kImageFeatures)
                defaultScriptsPending &= static_cast<uint8_t>(~kFeaturesPending);
        }
    }

public:

    // ---- transforms and geometry (image_geometry.cpp) ----
    // Final, so that a call on an element is a direct call: a pass that updates every element then
    // reaches only the fields UpdateMatrix reads, not the line of the class pointer.
    void UpdateMatrix() final;
    void AfterPropertyChange(int32_t index) override;
    void PropertyUnitReplaced(int32_t index) override;
    // PropertyUnitReplaced for a record other than a geometry record and the transform's record
    // while its matrix lags: what is kept of the frames, the bounds, the element rows and the
    // matrix's build is taken again at its next use.
    void OtherRecordReplaced(int32_t index) {
        framesKnownOff_ = 0;
        boundsKnownPlain_ = 0;
        if (index < PropertyCount()) {
            const CUnit* stored = StoredPropertyValue(index);
            if (stored != nullptr && (stored->unitBits & kUnitBitElement))
                elementRows_ |= 1u << (index & 31);
        }
        if ((homeRecords_ & 0x1FF) == 0x1FF && GeometryKept())
            matrixBuilt_ = 0;
        else
            geometryStamp_ = 0;
        matrixUnit_ = nullptr;
        hot_->DropStamp();
    }
    // PropertyUnitReplaced for the table as a whole, a geometry record and the transform's record
    // while its matrix lags.
    void GeometryUnitReplaced(int32_t index);
    void PropertyWrittenInPlace(int32_t index) override;
    void ReleaseKeptValue(int32_t index) override;
    bool HasTransform();
    void LocalToGlobal(double& outX, double& outY, double x, double y, bool chain);
    // Appends what LocalToGlobal (chain) maps through, this element first: each matrix as the walk
    // takes it, with whether its 2 x 2 part counts as the identity. Equal lists map every point alike.
    void AppendGlobalMapping(std::vector<double>& out);
    void LocalToGlobalFloat(float& x, float& y);
    void GlobalToLocal(double& outX, double& outY, double x, double y, bool chain);
    // The matrices GlobalToLocal (chain) undoes, outermost first: UndoElementMatrix through each in
    // turn maps a point as GlobalToLocal does, for many points with one walk up the parents.
    void AppendGlobalUndoChain(std::vector<CElementMatrix>& out);
    // Rounded down; saturated to 32 bits. False (and INT32_MIN) when the result is not a number.
    bool GlobalToLocalInt(int32_t& outX, int32_t& outY, int32_t x, int32_t y, bool chain);
    // The bounding box of the mapped corners; left and top rounded down, right and bottom up when
    // outward is set. Not-a-number corners give an empty rectangle.
    void LocalRectToGlobal(CRect& out, const CRect& rect, bool chain, bool outward);
    // LocalRectToGlobal without the chain: the corners through the element's own matrix.
    void LocalRectThroughOwnMatrix(CRect& out, const CRect& rect, bool outward);
    // The parent link outwards: the sprite ancestor for an element with an absolute component.
    CImage* OuterLink() const { return HasAbsoluteComponent() ? spriteAncestor : transformParent; }
    // Bounds: flag 1 visible children only, 2 through the parents to window coordinates, 4 empty
    // content, 0x20 no shadow, 0x40 no filter growth, 0x80 for bitmap-backed elements the whole canvas.
    // An override joins the content with what the element draws itself (or answers without the
    // content): with flag 4 added, the answer is that own part alone, which the answer without it
    // holds whenever the own part is not empty. The collapse test relies on it, and keeps the answer
    // (flags 9) of an element whose content holds no bounds while elements only move: an override's
    // own drawing changes only with a change that ElementShapeEpoch() counts (a painting's points,
    // edited in place, are the exception the test knows of).
    virtual CRect GetLocalBounds(uint32_t flags);
    CRect GetContentBounds(uint32_t flags);
    CRect GetRecordBounds(uint32_t flags);  // the part the elements in saved records make
    CRect ShownBoundsForMove();  // GetLocalBounds(1) for a sprite's move test (kept: move_reach.h)
    CRect GetWindowBounds(uint32_t flags);
    bool GetWindowBounds(double bounds[4]) override;
    bool HitTestPoint(int32_t x, int32_t y);
    bool HitTest(double x, double y) override;
    // Whether the element needs a cached bitmap of its own (filters, colour transform, cache feature).
    bool NeedsBitmapCache();

    // ---- bitmap filters (image_filters.cpp) and the cached drawing (raster/image/element_cache.cpp) ----
    // Rebuilds the "filters" array from the features; nothing in run mode. No feature yields a filter
    // unit yet, so the array is emptied; the colour transform stays as set.
    void UpdateFiltersFromFeatures();
    // The "filters" array (null when the property holds no array).
    CArray* GetFilters() const;
    // GetFilters for a reader that only looks at the filters: also null while the element's empty
    // array is not made yet (it is made on its first read).
    CArray* MadeFilters() const;
    // Grows the rectangle by the reach of each filter of "filters", in order.
    void GrowBoundsByFilters(CRect& rect);
    // Applies the colour transform (when not neutral) to the whole canvas of the cache, then each filter
    // of "filters" in order with that canvas as source and destination.
    void RenderFilters(CBitmap* cache);
    // The cache for a window rectangle, resized to it and filled with transparent white; null (and the
    // cache dropped) when the element needs none or the rectangle is wider or taller than 2,880 pixels.
    // Without a rectangle the current cache (or null) is returned unchanged.
    CBitmap* GetCachedBitmap(const CRect* rect);
    void DropCachedBitmap();
    // Draws the element through its cache when it needs one (rebuilding the cache when it is stale),
    // else directly; flags other than 0 always draw directly.
    bool DrawCached(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, uint32_t flags);
    bool HasCachedDrawing() const override;
    bool DrawCached(CDrawArgs* args, uint32_t flags) override;
    double GetAccumulatedAlpha();
    int32_t GetAccumulatedAlpha255();
    double GetAccumulatedMinScale();
    double GetAccumulatedRotation();
    double GetAccumulatedScaleX();
    double GetAccumulatedScaleY();
    double GetAccumulatedSheerX();
    double GetAccumulatedSheerY();
    double GetGlobalX();
    double GetGlobalY();
    double GetParentLocalX();
    double GetParentLocalY();
    bool MakeComponentsAbsolute();
    const uint8_t* GetInheritedColorTint() const;
    void SetColorTint(const uint8_t* record) {
        if (record != nullptr || rare_ != nullptr)
            Rare().colorTint = record;
    }
    void InvalidateBeforeChange();
    void InvalidateAfterChange();
    void MoveBy(double dx, double dy);
    // Puts another matrix into the transform unit (with the old one's centre) and returns the old one,
    // held for the caller. With hold set the element draws through the given matrix as it stands: it is
    // not rebuilt from the element's properties until a matrix is put in without hold.
    CMatrix* ReplaceMatrix(CMatrix* matrix, bool hold);
    void ResetOrigin();
    bool MapPointFromAncestor(CObject* ancestor, int32_t& outX, int32_t& outY, int32_t x, int32_t y) override;
    // The topmost element under a point given in this element's parent coordinates: the last element
    // in drawing order (this element, then its children's trees in item order) whose local bounds
    // hold the point mapped through its chain; null when none. Content bounds are kept between
    // changes, so repeated tests only map points.
    CImage* FindElementAt(double x, double y);

    // ---- input (image_input.cpp) ----
    bool OnMouseMove(void* origin, int32_t x, int32_t y, uint32_t keys, int32_t nested) override;
    bool OnMouseButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) override;
    bool OnKeyDown(uint32_t keyCode, uint32_t data) override;
    bool OnKeyUp(uint32_t keyCode, uint32_t data) override;
    bool OnDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) override;
    bool OnRightButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) override;
    bool OnEditMouseButton(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) override;
    bool RouteButtonEventWithSource(CObject* source, int32_t x, int32_t y, int32_t state, int32_t nested) override;
    bool OnEditDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) override;
    bool OnEditMouseMove(void* origin, int32_t x, int32_t y, uint32_t keys, int32_t nested) override;
    bool RouteMoveEventWithSource(CObject* source, int32_t x, int32_t y, uint32_t keys, int32_t nested) override;
    bool OnEditClick(void* origin, int32_t x, int32_t y, int32_t state, int32_t nested) override;
    // The press and release of a button inside or outside the element; true when it started or
    // ended a drag.
    bool HandlePressRelease(bool inside, int32_t state);
    // Runs the enabled features of the type (0: any type) whose "event" is the name (and whose "key"
    // is the key code, when one is given); whether any ran.
    bool RunFeatureEvent(int32_t featureType, const char* name, int32_t key = -1);
    // Whether the top of the parent chain is a project other than the element.
    bool InProjectDocument();
    // Offers a pointer move on to the children as the container's routing does: the running items,
    // topmost first (the outer point for an absolute component), then the object values of the
    // saved records. The frames switch is read as FramesShown() keeps it, and records that keep
    // their number outside a unit are passed over without being read.
    bool RouteElementMouseMove(void* origin, int32_t outerX, int32_t outerY, int32_t x, int32_t y, uint32_t keys);
    // Keeps the record's bit of the rare record's objectRows (index -1: the table as a whole).
    void NoteObjectRow(int32_t index);
    // Whether a pointer move has nothing to do at the element itself (no sprite events, no
    // features), kept in the rare record while its records stay.
    bool MoveKnownQuiet();
    // For elements/move_reach.h: pointer state kept from an earlier move (the pointer was inside),
    // and where beyond its bounds (in its parent's coordinates) a move may concern the element.
    virtual bool HoldsPointerState() const { return pointerInside != 0; }
    virtual CRect MoveReachExtra() { return CRect{0, 0, 0, 0}; }
    // The last pointer position in the element's own coordinates, the moves owed to it handed down.
    int32_t MouseX() { return HandDownOwedMoves(), mouseX; }
    int32_t MouseY() { return HandDownOwedMoves(), mouseY; }

    // ---- handles, the transform tool and editing commands (image_edit.cpp) ----
    void PlaceHandles() override;
    void SetHandle(int32_t kind, double x, double y, double z, int32_t dirX, int32_t dirY, int32_t index,
                   int32_t cursor);
    bool BeginTransformDrag(CObject* source, int32_t x, int32_t y, double handle);
    bool DragTransform(int32_t handle, int32_t x, int32_t y);
    virtual void ResizeByHandle(int32_t handle, int32_t x, int32_t y);
    virtual void SnapToGrid();
    void CenterInCanvas(bool horizontal, bool vertical);
    void CenterOnBounds();
    void ResetCenter();
    void ResetTransform();
    void MoveTopLeftToOrigin();
    // Text elements have no centre handle.
    virtual bool IsTextElement() const { return false; }

    // ---- owner links ----
    virtual void SetOwners(CObject* newCanvasOwner, CObject* newOwner, CImage* sprite, CImage* parent);
    // The item-preparation pass run on a canvas before its items are drawn.
    virtual void PrepareItems();

    // ---- canvas services: the element that owns a canvas answers them ----
    virtual int32_t CanvasWidth() const { return 0; }
    virtual int32_t CanvasHeight() const { return 0; }
    virtual bool IsGridShown() const { return false; }
    virtual int32_t GetGridWidth() const { return 0; }
    virtual void ClearHandleLists() {}
    // Takes a handle of an element, in this canvas's coordinates.
    virtual void AddHandle(CImage* element, int32_t kind, double x, double y, int32_t dirX, int32_t dirY,
                           int32_t index, int32_t cursor) {
        (void)element, (void)kind, (void)x, (void)y, (void)dirX, (void)dirY, (void)index, (void)cursor;
    }
    virtual void BeginDrag(CImage* element, bool lockCentre) { (void)element, (void)lockCentre; }
    virtual void EndDrag(CImage* element) { (void)element; }

    // n mask bytes from (x, y) of this mask element; 255 where it has none.
    virtual void GetMaskRun(int32_t x, int32_t y, int32_t n, uint8_t* out);

    // ---- redraw (image_redraw.cpp) ----
    // flag set: the cache is stale and the request travels up; clear: the element redraws itself.
    void Redraw(bool flag) override;
    virtual void RedrawSelf();
    void RequestRedraw() override { RedrawSelf(); }
    // Updates the owner links and the bounds, invalidates the element's area on its canvas owner and
    // marks its appearance changed.
    void RefreshArea();

    // Palette translation of bitmaps drawn into a palette canvas; elements that are no bitmaps answer no.
    virtual void BuildPaletteMap(CBitmap* target) { (void)target; }
    virtual bool PaletteMapStale(CBitmap* target) { (void)target; return false; }
    // Appends the units under this element whose tables are stale for the target.
    virtual void CollectPaletteUsers(CBitmap* target, std::vector<CObject*>& list);

    // Drawing: the element draws itself into the canvas of target within the clip (null: all), at the
    // target's scroll offset; true when it drew anything.
    virtual bool DrawIntoCanvas(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, uint32_t flags);
    bool Draw(CDrawArgs* args, uint32_t flags) override;

    // ---- physics and scroll tiles (image_physics.cpp) ----
    bool HasPhysics();
    bool HasTileX();
    bool HasTileY();
    bool HasScrollTiles();
    // One step of the rates (dt in seconds); whether the element moved.
    bool StepPhysics(double dt, bool invalidate);
    static bool IntegrateAxis(double& velocity, double acceleration, double maximum, double friction, double dt);
    void ComputeTileOffsets(bool relative, bool shrink);
    void CreateTileCopies();
    // Gives each tile copy the sprite's current look: a copy runs no timeline, so the items the
    // sprite's timeline shows or hides are shown or hidden in every copy too.
    void MatchTileCopies();
    // The run preparation of the children, then the tile copies of a scroll-tiled sprite (not when the
    // run is left, nor when its copies exist already).
    bool PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) override;
    // A sprite snapshots its properties as a run starts (for reset and clone); restore puts them back.
    void SaveStartState(bool flag) override;
    void RestoreStartState(bool flag) override;

    // Whether the element can be drawn now (bitmap-backed classes: while their canvas has pixels).
    virtual bool IsDrawable() const { return true; }

private:
    std::unique_ptr<CImageRare> rare_;
    CImageExtra* ExtraIfAny() const { return rare_ != nullptr ? rare_->extra.get() : nullptr; }
public:
    CImage* spriteAncestor = nullptr;     // the nearest enclosing sprite below the canvas owner
private:
    uint64_t boundsEpoch_ = 0;              // FindElementAt: the content bounds below are current
    CRect cachedBounds_{};                  // local bounds (flags 1) at boundsEpoch_
    // Rebuilds the matrix from the properties; the scale factors used (for the collapse test) and
    // whether the 2 x 2 part is other than the identity.
    bool BuildMatrix(double& sx, double& sy);
    CTransformUnit* TransformUnit();
    void CacheBounds(uint64_t epoch);
    CImage* FindElementBelow(double px, double py, double wx, double wy);
};

// Every element takes a block of the pool's 512-byte class: a field that grows it belongs in the
// rarely set fields unless the drawing, hit tests, input or the timeline read it.
static_assert(sizeof(CImage) <= 512);

extern const CUnitClass kImageClass;

// The unit as an element when it is one, else null.
inline CImage* AsImage(CUnit* unit) {
    return unit != nullptr && (unit->unitBits & CUnit::kUnitBitElement) ? static_cast<CImage*>(unit) : nullptr;
}

// Passes owner links to the objects an object holds in its listed properties and, for containers, to
// its items: elements take them through SetOwners, other containers pass them on unchanged.
void PassOwnersToChildren(CObject* holder, CObject* canvasOwner, CObject* owner, CImage* sprite, CImage* parent);
// The index of a property kept in a global when it still names that property, else found by name;
// -1 when the object has no such property.
int32_t KeptPropertyIndex(const CObject* object, int32_t kept, const char* name);
// The same, and kept then holds the index found (when there is one) for the next call.
int32_t KeepPropertyIndex(const CObject* object, int32_t& kept, const char* name);
// An integer from a double: saturated to 32 bits; NaN gives fallback.
int32_t SaturateToInt32(double value, int32_t fallback = 0);
// SaturateToInt32(std::floor(value)) and SaturateToInt32(std::ceil(value)) for a value that is not NaN,
// in integer steps.
inline int32_t FloorToInt32(double value) {
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value < -2147483647.0)
        return INT32_MIN;
    int64_t t = static_cast<int64_t>(value);
    return static_cast<int32_t>(static_cast<double>(t) > value ? t - 1 : t);
}
inline int32_t CeilToInt32(double value) {
    if (value > 2147483646.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    int64_t t = static_cast<int64_t>(value);
    return static_cast<int32_t>(static_cast<double>(t) < value ? t + 1 : t);
}

