// Shared set-up of the page tests: the engine as the program starts it, a page made from a source,
// and a compact text of its item list.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "object/type_registry.h"
#include "page/html.h"
#include "page/items/input_items.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "support/test_env.h"
#include "values/value_units.h"

void InitScriptKeywordTables();
void UseRegistryClassNames();

namespace page_test {

inline void InitPageEngine() {
    static bool done = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        InitScriptKeywordTables();
        UseRegistryClassNames();
        InitScriptRuntime();
        return true;
    }();
    (void)done;
}

// A page held for one test.
class Page {
public:
    explicit Page(const char* source = "", uint32_t flags = 1) {
        InitPageEngine();
        page_ = new CHTML(1);
        AddReference(page_);
        page_->pageFlags = flags;
        page_->SetText(source);
    }
    ~Page() { ReleaseReference(page_); }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    CHTML* operator->() const { return page_; }
    CHTML* get() const { return page_; }

private:
    CHTML* page_;
};

// The kinds of the items, blank-separated; characters as their text after "1:", a following blank
// flag as "+"; font changes as "18" (with "b" when bold); the leading font item and the end item are
// left out when trim is set.
inline std::string Kinds(CHTML* page, bool trim = true) {
    std::string out;
    size_t first = trim ? 1 : 0;
    size_t last = page->items.size() - (trim ? 1 : 0);
    for (size_t i = first; i < last && i < page->items.size(); i++) {
        CLayoutItem* item = page->items[i];
        if (!out.empty()) out += ' ';
        int32_t kind = item->GetKind();
        if (kind == kItemChar) {
            auto* c = static_cast<CCharItem*>(item);
            CString text;
            c->AppendText(text);
            out += "1:" + std::string(text.data, static_cast<size_t>(text.length));
            if (c->spaceAfter) out += "+";
        } else if (kind == kItemFont) {
            out += static_cast<CFontItem*>(item)->bold ? "18b" : "18";
        } else {
            out += std::to_string(kind);
        }
    }
    return out;
}

}  // namespace page_test
