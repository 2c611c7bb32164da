// Per-class operation rows: registered by type id and merged along an object's type chain, each
// operation of a later (more derived) registration taking the place of an earlier one. The merged
// row of a class is kept until the next registration.

#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <unordered_map>

#include "object/object.h"

// Sets slot to value when value is given.
template <class F>
void TakeRowSlot(F& slot, F value) {
    if (value != nullptr) slot = value;
}

// Row is a struct of operations; MergeRow copies the given operations of its second argument into
// its first.
template <class Row, void (*MergeRow)(Row&, const Row&)>
class CClassRowTable {
public:
    // Adds the row's operations to those registered for the type.
    void Register(int32_t typeId, const Row& row) {
        auto it = byType_.find(typeId);
        if (it == byType_.end())
            byType_.emplace(typeId, row);
        else
            MergeRow(it->second, row);
        Forget();
    }

    // Puts the row in place of the type's; gives the row it replaced (empty when there was none).
    Row Replace(int32_t typeId, const Row& row) {
        Row old{};
        auto it = byType_.find(typeId);
        if (it != byType_.end()) old = it->second;
        byType_[typeId] = row;
        Forget();
        return old;
    }

    // The operations that apply to the unit's class.
    const Row& RowOf(CObject* unit) {
        const CObjectDescriptor* d = unit->Descriptor();
        // A walk asks for the rows of one class many times in a row. The entry is kept as one pointer,
        // so that a look from another thread sees a whole entry.
        const Merged* last = last_.load(std::memory_order_relaxed);
        if (last != nullptr && last->first == d) return last->second;
        auto it = merged_.find(d);
        if (it == merged_.end()) {
            Row row{};
            for (int32_t i = 0; i < unit->TypeChainCount(); ++i) {
                auto r = byType_.find(unit->TypeChainAt(i));
                if (r != byType_.end()) MergeRow(row, r->second);
            }
            it = merged_.emplace(d, row).first;
        }
        last_.store(&*it, std::memory_order_relaxed);
        return it->second;
    }

private:
    using Merged = std::pair<const CObjectDescriptor* const, Row>;
    void Forget() {
        last_.store(nullptr, std::memory_order_relaxed);
        merged_.clear();
    }

    std::unordered_map<int32_t, Row> byType_;
    std::unordered_map<const CObjectDescriptor*, Row> merged_;
    // The entry asked for last (merged_ keeps it in place until it is cleared).
    std::atomic<const Merged*> last_{nullptr};
};
