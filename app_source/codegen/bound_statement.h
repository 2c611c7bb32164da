// What the two action compilers share of a statement's bound tokens.
#pragma once

#include <cstdint>
#include <vector>

#include "script/work_lists.h"
#include "values/collection_unit.h"

class CUnit;

// A bound list used here and given back: a spare work list keeps its room for the next statement,
// as the interpreter's bound lists do.
class BoundList {
public:
    BoundList() = default;
    BoundList(const BoundList&) = delete;
    BoundList& operator=(const BoundList&) = delete;
    CCollectionUnit& operator*() { return *list_; }

private:
    CWorkList list_;
};

// The kinds of the references that assignments of a bound list still have to store into, the
// innermost last. A statement has few: they live in the compiler's frame, and only a deeper nesting
// takes memory.
class KindStack {
public:
    bool empty() const { return count_ == 0; }
    void push_back(int32_t kind) {
        if (count_ < kInline) inline_[count_] = kind;
        else more_.push_back(kind);
        ++count_;
    }
    int32_t back() const { return count_ <= kInline ? inline_[count_ - 1] : more_.back(); }
    void pop_back() {
        if (count_ > kInline) more_.pop_back();
        --count_;
    }

private:
    static constexpr int32_t kInline = 16;
    int32_t inline_[kInline];
    std::vector<int32_t> more_;
    int32_t count_ = 0;
};

// Whether the last item of a statement's expression leaves a value the statement must drop.
bool LeavesValue(CUnit* last);
