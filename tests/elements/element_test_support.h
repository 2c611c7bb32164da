// Elements for the tests: held while the test runs, boxes with fixed content, and small trees.
#pragma once

#include <vector>

#include "elements/image.h"
#include "object/model_setup.h"

namespace element_test {

// A held unit, released when the holder goes.
template <class T>
class Held {
public:
    explicit Held(T* unit = nullptr) : unit_(unit) { AddReference(unit_); }
    ~Held() { ReleaseReference(unit_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return unit_; }
    T* get() const { return unit_; }

private:
    T* unit_;
};

// An element whose content is a fixed rectangle of its own coordinates (with its children's).
class BoxElement : public CImage {
public:
    BoxElement(int32_t l, int32_t t, int32_t r, int32_t b) : CImage(1), box_{l, t, r, b} {}
    CRect GetLocalBounds(uint32_t flags) override {
        CRect bounds = GetContentBounds(flags);
        if (flags & 4)
            return bounds;
        if (bounds.left < bounds.right && bounds.top < bounds.bottom)
            bounds.Union(box_);
        else
            bounds = box_;
        lastLocalBounds = bounds;
        return bounds;
    }

private:
    CRect box_;
};

inline CImage* NewBox(int32_t l, int32_t t, int32_t r, int32_t b) { return new BoxElement(l, t, r, b); }

// A tree of elements under a plain root element.
class Tree {
public:
    Tree() : root_(new CImage(1)) {}
    CImage* Root() const { return root_.get(); }
    CImage* Add(CImage* parent, CImage* child) {
        parent->AddUnit(child, -1, kItemParent);
        return child;
    }
    // Sets the owner links from the root down.
    void Link() { root_->SetOwners(nullptr, nullptr, nullptr, nullptr); }
    // The element, then its children's trees in item order.
    void DrawingOrder(CImage* e, std::vector<CImage*>& out) {
        out.push_back(e);
        for (int32_t i = 0; i < e->Count(); ++i)
            if (CImage* child = AsImage(e->ItemAt(i)))
                DrawingOrder(child, out);
    }

private:
    Held<CImage> root_;
};

}  // namespace element_test
