// The kept rectangles of items for pointer moves, and the moves owed to the items passed by.

#include "elements/move_reach.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "elements/change_scope.h"
#include "elements/display_classes.h"
#include "elements/image.h"
#include "script/interpreter.h"
#include "values/matrix_value.h"
#include "values/value_units.h"

bool g_movesOwed = false;

namespace {

// Below this many items a move is offered to each item as it comes.
constexpr int32_t kFewItems = 16;
// A subtree with more elements than this is always offered the move.
constexpr int32_t kScanBudget = 64;

struct ReachEntry {
    const CUnit* unit = nullptr;  // the item, told apart by its address before anything is read
    CImage* item = nullptr;       // the item as an element (null for any other unit)
    CRect reach{0, 0, 0, 0};  // in the element's coordinates
    uint64_t stamp = 0;       // the item's SubtreeStamp() when reach was taken
    int32_t owedX = 0, owedY = 0;
    uint32_t owedKeys = 0;
    // The subtree does nothing on a move outside reach but note the point.
    uint8_t quiet = 0;
    // An element of the subtree holds pointer state (was inside at the last move it got): the next
    // move is offered, so that it can leave.
    uint8_t holdsPointer = 0;
    uint8_t owed = 0;
    // The item's bounds as its parent's GetLocalBounds(1) joins them (empty for a hidden item).
    CRect shown{0, 0, 0, 0};
};

}  // namespace

class CMoveReach {
public:
    explicit CMoveReach(CImage* owner) : owner_(owner) {}
    ~CMoveReach();
    bool ShownBounds(CRect& bounds);
    bool Route(void* origin, int32_t outerX, int32_t outerY, int32_t x, int32_t y, uint32_t keys, bool& taken);
    // Hands the owed moves down to the items still held (false when none was owed).
    void HandDown();

private:
    bool Current() const;
    // Takes the rectangles again where the items changed since.
    void Refresh();
    void Take();
    void TakeEntry(ReachEntry& e, CImage* item);
    void Owe(ReachEntry& e, int32_t x, int32_t y, uint32_t keys);
    bool OfferNow(ReachEntry& e, void* origin, int32_t outerX, int32_t outerY, int32_t x, int32_t y, uint32_t keys);

    CImage* owner_;
    std::vector<ReachEntry> entries_;
    uint64_t globalStamp_ = ~uint64_t{0};
    uint64_t ownerStamp_ = 0;
    bool listed_ = false;  // in g_owing
    bool allElements_ = true;  // every item is an element
};

namespace {

// The elements whose items owe moves.
std::vector<CMoveReach*> g_owing;

// Moves with every change that can alter a kept rectangle outside a change scope confined to one
// subtree: geometry and items of any element, links, matrices put into transforms, numbers changed in
// place. Each count only grows, so the sum stays while none of them moves.
uint64_t ReachStamp() {
    return ElementEpochOutsideScopes() + ElementLinkCount() + g_matrixChangeEpoch + g_numbersWrittenInPlace +
           g_elementTransformsShared;
}

bool Running(CObject* o) { return o->IsVisible() && o->enabled != 0 && o->IsRunMode(); }

// Offers the move to one child, held meanwhile: the outer point for an absolute component.
bool Offer(CObject* child, void* origin, int32_t outerX, int32_t outerY, int32_t x, int32_t y, uint32_t keys) {
    const int32_t absolute = child->IsImage() ? child->PackAbsoluteFlags() : 0;
    AddReference(child);
    const bool taken = child->OnMouseMove(origin, (absolute & 1) ? outerX : x, (absolute & 2) ? outerY : y, keys, 1);
    ReleaseReference(child);
    return taken;
}

// Whether a move whose point lies outside the subtree's bounds does nothing in it but note the point
// in its elements, as far as the subtree stands now; holds is set where an element keeps pointer
// state from an earlier move. Visibility is not asked: hidden elements count as shown.
bool ScanQuiet(CObject* o, const CImage* root, bool& holds, int32_t& budget) {
    if (--budget < 0)
        return false;
    CImage* e = AsImage(o);
    if (e == nullptr) {
        // Any other object passes the move on to its object children (its items and the values of
        // its saved records) and does nothing of its own.
        if (!o->PassesMovesQuietly())
            return false;
        if (o->IsArray())
            for (int32_t i = 0; i < static_cast<CArray*>(o)->Count(); ++i) {
                CUnit* item = static_cast<CArray*>(o)->ItemAt(i);
                if (item != nullptr && item->IsObject() && !ScanQuiet(static_cast<CObject*>(item), root, holds, budget))
                    return false;
            }
        for (int32_t i = 0; i < o->PropertyCount(); ++i) {
            CUnit* stored = o->StoredPropertyValue(i);
            if (stored == &g_defaultOnRead)
                return false;
            if (stored != nullptr && stored->unitKind == CUnit::kUnitKindObject &&
                !ScanQuiet(static_cast<CObject*>(stored), root, holds, budget))
                return false;
        }
        return true;
    }
    if (!e->PassesMovesQuietly() || e->HasAbsoluteComponent())
        return false;
    if (CArray* features = e->GetFeatures()) {
        // An empty "features" array is watched from here on: a feature put into it moves
        // ElementLinkCount(), and the rectangles are taken again.
        if (features->Count() != 0)
            return false;
        features->unitBits |= CUnit::kUnitBitItemsWatched;
    }
    // A button acts inside its hot area (MoveReachExtra): kept for the button at the top alone.
    if (e->IsButton() && e != root)
        return false;
    if (e->HoldsPointerState())
        holds = true;
    for (int32_t i = 0; i < e->Count(); ++i) {
        CUnit* item = e->ItemAt(i);
        if (item != nullptr && item->IsObject() && !ScanQuiet(static_cast<CObject*>(item), root, holds, budget))
            return false;
    }
    for (int32_t i = 0; i < e->PropertyCount(); ++i) {
        CUnit* stored = e->StoredPropertyValue(i);
        // A value an element makes on its first read is a text, an empty plain array, a null or (a
        // button's state brush) a brush: none does anything on a move.
        if (stored == &g_defaultOnRead)
            continue;
        if (stored != nullptr && stored->unitKind == CUnit::kUnitKindObject &&
            !ScanQuiet(static_cast<CObject*>(stored), root, holds, budget))
            return false;
    }
    return true;
}

}  // namespace

CMoveReach::~CMoveReach() {
    if (listed_)
        g_owing.erase(std::remove(g_owing.begin(), g_owing.end(), this), g_owing.end());
}

void CMoveReachDeleter::operator()(CMoveReach* reach) const { delete reach; }

bool CMoveReach::Current() const {
    if (globalStamp_ != ReachStamp() || static_cast<int32_t>(entries_.size()) != owner_->Count())
        return false;
    return true;
}

void CMoveReach::TakeEntry(ReachEntry& e, CImage* item) {
    e.item = item;
    e.stamp = item->SubtreeStamp();
    e.shown = item->IsVisible() ? item->GetWindowBounds(uint32_t{1}) : CRect{0, 0, 0, 0};
    bool holds = false;
    int32_t budget = kScanBudget;
    e.quiet = ScanQuiet(item, item, holds, budget) ? 1 : 0;
    e.holdsPointer = holds ? 1 : 0;
    if (!e.quiet)
        return;
    e.reach = item->GetWindowBounds(uint32_t{0});
    CRect extra = item->MoveReachExtra();
    if (extra.left < extra.right && extra.top < extra.bottom) {
        if (e.reach.left < e.reach.right && e.reach.top < e.reach.bottom)
            e.reach.Union(extra);
        else
            e.reach = extra;
    }
}

void CMoveReach::Take() {
    entries_.assign(static_cast<size_t>(owner_->Count()), ReachEntry{});
    allElements_ = true;
    for (int32_t i = 0; i < owner_->Count(); ++i) {
        ReachEntry& e = entries_[static_cast<size_t>(i)];
        CUnit* unit = owner_->ItemAt(i);
        e.unit = unit;
        if (CImage* item = AsImage(unit))
            TakeEntry(e, item);
        else
            allElements_ = allElements_ && (unit == nullptr || !unit->IsObject());
    }
    globalStamp_ = ReachStamp();
    ownerStamp_ = owner_->SubtreeStamp();
}

void CMoveReach::Owe(ReachEntry& e, int32_t x, int32_t y, uint32_t keys) {
    e.owed = 1;
    e.owedX = x;
    e.owedY = y;
    e.owedKeys = keys;
    if (!listed_) {
        listed_ = true;
        g_owing.push_back(this);
    }
    if (!g_movesOwed) {
        g_movesOwed = true;
        g_beforeScriptWork = &HandDownOwedMovesSlow;
    }
}

bool CMoveReach::OfferNow(ReachEntry& e, void* origin, int32_t outerX, int32_t outerY, int32_t x, int32_t y,
                          uint32_t keys) {
    CImage* item = e.item;
    e.owed = 0;
    const uint64_t ownerBefore = owner_->SubtreeStamp(), itemBefore = item->SubtreeStamp();
    const uint64_t globalBefore = ReachStamp();
    const bool taken = Offer(item, origin, outerX, outerY, x, y, keys);
    const bool still = owner_->Count() == static_cast<int32_t>(entries_.size());
    if (!still || ReachStamp() != globalBefore) {
        // Items or something outside this subtree changed: the rectangles are taken again.
        globalStamp_ = ~uint64_t{0};
        return taken;
    }
    const uint64_t ownerAfter = owner_->SubtreeStamp(), itemAfter = item->SubtreeStamp();
    if (ownerAfter - ownerBefore != itemAfter - itemBefore) {
        // A change was charged to another item's subtree: all are looked at again.
        globalStamp_ = ~uint64_t{0};
        return taken;
    }
    // What changed, changed in this item's subtree alone (a button showing another set).
    if (ownerAfter != ownerBefore || e.stamp != itemAfter) {
        TakeEntry(e, item);
        ownerStamp_ = ownerAfter;
    } else {
        bool holds = false;
        int32_t budget = kScanBudget;
        e.quiet = ScanQuiet(item, item, holds, budget) ? 1 : 0;
        e.holdsPointer = holds ? 1 : 0;
    }
    return taken;
}

void CMoveReach::Refresh() {
    if (!Current()) {
        HandDownOwedMoves();
        Take();
    } else if (owner_->SubtreeStamp() != ownerStamp_) {
        // Changes charged to items' subtrees since: those items' rectangles are taken again.
        for (int32_t i = 0; i < owner_->Count(); ++i) {
            ReachEntry& e = entries_[static_cast<size_t>(i)];
            if (e.unit != owner_->ItemAt(i)) {
                // An item was replaced by another: everything is taken again.
                HandDownOwedMoves();
                Take();
                return;
            }
            if (e.item != nullptr && e.item->SubtreeStamp() != e.stamp)
                TakeEntry(e, e.item);
        }
        ownerStamp_ = owner_->SubtreeStamp();
    }
}

bool CMoveReach::ShownBounds(CRect& bounds) {
    Refresh();
    if (!allElements_)
        return false;
    bounds = owner_->GetRecordBounds(1);
    for (size_t i = 0; i < entries_.size(); ++i) {
        const CRect& r = entries_[i].shown;
        if (entries_[i].unit != owner_->ItemAt(static_cast<int32_t>(i)))
            return false;
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        if (bounds.left < bounds.right && bounds.top < bounds.bottom)
            bounds.Union(r);
        else
            bounds = r;
    }
    return true;
}

bool CMoveReach::Route(void* origin, int32_t outerX, int32_t outerY, int32_t x, int32_t y, uint32_t keys,
                       bool& taken) {
    taken = false;
    Refresh();
    int32_t i = static_cast<int32_t>(entries_.size()) - 1;
    for (; i >= 0; --i) {
        ReachEntry& e = entries_[static_cast<size_t>(i)];
        if (e.unit != owner_->ItemAt(i)) {
            // Items changed without a count: offered as they come from here on.
            globalStamp_ = ~uint64_t{0};
            break;
        }
        if (e.item == nullptr) {
            // Any other object is offered the move as it comes.
            if (e.unit == nullptr || !e.unit->IsObject() || !Running(static_cast<CObject*>(const_cast<CUnit*>(e.unit))))
                continue;
            if (Offer(static_cast<CObject*>(const_cast<CUnit*>(e.unit)), origin, outerX, outerY, x, y, keys)) {
                taken = true;
                return true;
            }
            if (static_cast<int32_t>(entries_.size()) != owner_->Count() || !Current()) {
                globalStamp_ = ~uint64_t{0};
                --i;
                break;
            }
            continue;
        }
        if (e.quiet && !e.holdsPointer &&
            !(x >= e.reach.left && x < e.reach.right && y >= e.reach.top && y < e.reach.bottom)) {
            Owe(e, x, y, keys);
            continue;
        }
        e.owed = 0;
        if (!Running(e.item))
            continue;
        if (OfferNow(e, origin, outerX, outerY, x, y, keys)) {
            taken = true;
            return true;
        }
        if (globalStamp_ == ~uint64_t{0}) {
            --i;
            break;
        }
    }
    // The rest of the items, offered as they come (the rectangles are taken again at the next move).
    for (; i >= 0; --i) {
        if (i >= owner_->Count()) {
            i = owner_->Count() - 1;
            if (i < 0)
                break;
        }
        if (i < static_cast<int32_t>(entries_.size()))
            entries_[static_cast<size_t>(i)].owed = 0;
        CUnit* item = owner_->ItemAt(i);
        if (item == nullptr || !item->IsObject() || !Running(static_cast<CObject*>(item)))
            continue;
        if (Offer(static_cast<CObject*>(item), origin, outerX, outerY, x, y, keys)) {
            taken = true;
            return true;
        }
    }
    return true;
}

void CMoveReach::HandDown() {
    listed_ = false;
    // The items the rectangles were taken for may have left the element meanwhile: only those still
    // held get their moves.
    bool same = static_cast<int32_t>(entries_.size()) == owner_->Count();
    for (int32_t i = 0; same && i < owner_->Count(); ++i)
        same = entries_[static_cast<size_t>(i)].unit == owner_->ItemAt(i);
    std::unordered_set<const CUnit*> held;
    if (!same)
        for (int32_t i = 0; i < owner_->Count(); ++i)
            held.insert(owner_->ItemAt(i));
    AddReference(owner_);
    for (int32_t i = static_cast<int32_t>(entries_.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int32_t>(entries_.size()))
            continue;
        ReachEntry& e = entries_[static_cast<size_t>(i)];
        if (!e.owed)
            continue;
        e.owed = 0;
        CImage* item = e.item;
        if (item == nullptr || (!same && held.count(item) == 0) || !Running(item))
            continue;
        Offer(item, nullptr, e.owedX, e.owedY, e.owedX, e.owedY, e.owedKeys);
    }
    ReleaseReference(owner_);
}

void HandDownOwedMovesSlow() {
    // Handing down may owe moves again (an item with many items of its own): until none is owed.
    while (g_movesOwed) {
        g_movesOwed = false;
        g_beforeScriptWork = nullptr;
        std::vector<CMoveReach*> owing;
        owing.swap(g_owing);
        for (CMoveReach* reach : owing)
            reach->HandDown();
    }
}

// The classes whose bounds are those of their content (CImage::GetLocalBounds).
bool BoundsAreContent(const CImage* e) {
    const std::type_info& t = typeid(*e);
    return t == typeid(CImage) || t == typeid(CSprite) || t == typeid(CMovieClip) || t == typeid(CDisplayObject) ||
           t == typeid(CInteractiveObject) || t == typeid(CDisplayObjectContainer);
}

bool ShownBoundsByReach(CImage* element, CRect& bounds) {
    if (element->Count() < kFewItems || !BoundsAreContent(element))
        return false;
    CImageRare& rare = element->Rare();
    if (rare.moveReach == nullptr)
        rare.moveReach.reset(new CMoveReach(element));
    return rare.moveReach->ShownBounds(bounds);
}

bool RouteItemsByReach(CImage* element, void* origin, int32_t outerX, int32_t outerY, int32_t x, int32_t y,
                       uint32_t keys, bool& taken) {
    if (element->Count() < kFewItems)
        return false;
    CImageRare& rare = element->Rare();
    if (rare.moveReach == nullptr)
        rare.moveReach.reset(new CMoveReach(element));
    return rare.moveReach->Route(origin, outerX, outerY, x, y, keys, taken);
}
