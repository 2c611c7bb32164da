// Elements for the tests: held while the test runs, boxes with fixed content, and small trees.
#pragma once

#include <string>
#include <vector>

#include "elements/image.h"
#include "object/model_setup.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "support/held.h"

namespace element_test {

// The type registry, the script keywords and the runtime classes, set up once for tests that run
// scripts on elements.
inline void InitElementScripts() {
    static bool done = [] {
        EnsureTypeRegistry();
        InitScriptKeywordTables();
        InitScriptRuntime();
        return true;
    }();
    (void)done;
}

// A held unit, released when the holder goes.
template <class T>
using Held = test_support::Held<T>;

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
        return bounds;
    }

private:
    CRect box_;
};

inline CImage* NewBox(int32_t l, int32_t t, int32_t r, int32_t b) { return new BoxElement(l, t, r, b); }

// The canvas of the editor and the preview, as the element code sees it: an element that owns its
// canvas and records the handles, drags, invalidated areas and cursors the elements ask for; the
// current tool of the editor is set here too.
class FakeCanvas : public CImage {
public:
    struct Handle {
        CImage* element;
        int32_t kind;
        double x, y;
        int32_t dirX, dirY, index, cursor;
    };
    FakeCanvas(int32_t width = 640, int32_t height = 480) : CImage(1), width_(width), height_(height) {
        Current() = this;
        ElementShellHooks().IsCurrentTool = [](const char* name) { return Current() != nullptr && Current()->tool == name; };
        ElementShellHooks().SetMouseCursor = [](int32_t cursor) {
            if (Current() != nullptr)
                Current()->cursors.push_back(cursor);
        };
    }
    ~FakeCanvas() override {
        Current() = nullptr;
        ResetElementShellHooks();
    }
    bool HasSurface() const override { return true; }
    int32_t CanvasWidth() const override { return width_; }
    int32_t CanvasHeight() const override { return height_; }
    bool IsGridShown() const override { return gridShown; }
    int32_t GetGridWidth() const override { return gridWidth; }
    void ClearHandleLists() override { handles.clear(); }
    void AddHandle(CImage* element, int32_t kind, double x, double y, int32_t dirX, int32_t dirY, int32_t index,
                   int32_t cursor) override {
        handles.push_back(Handle{element, kind, x, y, dirX, dirY, index, cursor});
    }
    void BeginDrag(CImage* element, bool lockCentre) override {
        (void)lockCentre;
        drags.push_back("begin " + std::string(element->GetName()));
    }
    void EndDrag(CImage* element) override { drags.push_back("end " + std::string(element->GetName())); }
    void InvalidateRect(const CRect& rect, bool) override { areas.push_back(rect); }
    // Puts the element on this canvas.
    CImage* Put(CImage* element) {
        AddUnit(element, -1, kItemParent);
        element->SetOwners(this, this, nullptr, nullptr);
        return element;
    }

    std::string tool;
    bool gridShown = false;
    int32_t gridWidth = 0;
    std::vector<Handle> handles;
    std::vector<std::string> drags;
    std::vector<CRect> areas;
    std::vector<int32_t> cursors;

private:
    static FakeCanvas*& Current() {
        static FakeCanvas* current = nullptr;
        return current;
    }
    int32_t width_, height_;
};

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
