// A unit held by one counted reference for as long as the holder lives: the tests' way to keep what
// they make without a release at every return.
#pragma once

#include "object/unit.h"

namespace test_support {

template <class T>
class Held {
public:
    explicit Held(T* unit = nullptr) : unit_(unit) {
        if (unit_ != nullptr) AddReference(unit_);
    }
    // A copy holds the unit by a reference of its own.
    Held(const Held& other) : Held(other.unit_) {}
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (unit_ != nullptr) ReleaseReference(unit_);
    }
    T* operator->() const { return unit_; }
    T& operator*() const { return *unit_; }
    T* get() const { return unit_; }
    explicit operator bool() const { return unit_ != nullptr; }
    // Holds another unit (or none) in place of this one.
    void reset(T* unit = nullptr) {
        if (unit != nullptr) AddReference(unit);
        if (unit_ != nullptr) ReleaseReference(unit_);
        unit_ = unit;
    }

private:
    T* unit_;
};

}  // namespace test_support
