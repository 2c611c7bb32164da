// A page host that records what pages ask of the windows, for the page unit, input and method tests,
// and the set-up of editor pages.
#pragma once

#include <string>
#include <vector>

#include "page/html.h"
#include "page/page_host.h"
#include "page_test_support.h"

// Takes the place of the windows while a test drives a page: it registers itself as the page host
// on construction and turns most requests into short text lines, kept in call order in one list.
// Fields such as pointerX, menuOpen and hiddenPopup work the other way, as answers a test sets
// before the page asks. The destructor clears the host instead of putting an earlier one back, so
// two of these must not overlap. The helpers after it give a page the state of an editor and read
// its text back.
class FakePageHost : public CPageHost {
public:
    FakePageHost() { SetPageHost(this); }
    ~FakePageHost() override { SetPageHost(nullptr); }
    // A copy would clear the registered host when destroyed, while the first object was still in
    // use.
    FakePageHost(const FakePageHost&) = delete;
    FakePageHost& operator=(const FakePageHost&) = delete;

    std::vector<std::string> calls;
    // menus, menuSources and menuArguments grow together in OpenMenu, so one index finds the same
    // request in all three.
    std::vector<CPageMenuRequest> menus;
    std::vector<std::string> menuSources;
    std::vector<std::string> menuArguments;  // the dialog arguments as text, "" for none
    std::vector<std::string> links;
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    bool menuOpen = false;

    void Record(const std::string& text) { calls.push_back(text); }
    void QueueUpdate(CObject*, uint32_t flags) override { Record("queue " + Hex(flags)); }
    void UpdateAllWindows(uint32_t flags) override { Record("all " + Hex(flags)); }
    void PostClose(void*) override { Record("close"); }
    void ShowTooltip(CHTML*, const char* text) override { Record(std::string("tip ") + text); }
    void HideTooltip() override { Record("untip"); }
    void OpenMenu(const CPageMenuRequest& request) override {
        menus.push_back(request);
        menus.back().dialogArguments = nullptr;  // held by the call only
        menuSources.push_back(request.source);
        // Read from the request, since the stored copy has just lost its pointer; the value is
        // turned into text before the call returns.
        CUnit* arguments = request.dialogArguments;
        menuArguments.push_back(arguments == nullptr ? "" : arguments->IsSimpleValue() ? arguments->AsText(nullptr) : "(list)");
        Record(std::string("menu ") + request.source + " " + std::to_string(request.x) + "," +
               std::to_string(request.y) + " alt " + std::to_string(request.alternativeX));
    }
    // Both pages are kept as plain pointers without ownership, and only the position goes into the
    // text.
    void OpenSubMenu(CHTML* opener, CHTML* page, int32_t x, int32_t y) override {
        subMenuOpener = opener;
        subMenuPage = page;
        Record("submenu " + std::to_string(x) + "," + std::to_string(y));
    }
    bool IsHiddenPopup(CHTML*) override { return hiddenPopup; }
    CHTML* subMenuOpener = nullptr;
    CHTML* subMenuPage = nullptr;
    bool hiddenPopup = false;
    void CloseMenu(CObject*) override { Record("closemenu"); }
    // OpenMenu and CloseMenu leave menuOpen alone; a test that needs an open menu sets it itself.
    bool IsMenuOpen(CObject*) override { return menuOpen; }
    void HidePopupMenus() override {}
    void DestroyHiddenPopupMenus() override {}
    void OpenFindDialog(CHTML*) override { Record("find"); }
    void OpenSlider(const CPageSliderRequest& r) override {
        Record(std::string("slider ") + r.property + " " + std::to_string(r.minimum) + " " + std::to_string(r.maximum));
    }
    void ShowStatusLine(int32_t) override {}
    void SetCurrentEditor(CHTML*) override { Record("editor"); }
    void GetPointerPosition(CHTML*, int32_t& x, int32_t& y) override {
        x = pointerX;
        y = pointerY;
    }
    bool RunHotKeyScript(const char* attribute) override {
        Record(std::string("hotkey ") + attribute);
        return false;
    }
    bool OpenLink(const char* url) override {
        links.push_back(url);
        Record(std::string("open ") + url);
        return true;
    }

    // The calls whose text starts with the prefix.
    std::vector<std::string> With(const std::string& prefix) const {
        std::vector<std::string> out;
        // An empty prefix matches each call, and a call shorter than the prefix matches none.
        // "close" also finds "closemenu", so a test that counts closed windows has to allow for
        // that.
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }

private:
    static std::string Hex(uint32_t v) {
        // The longest result, "0xFFFFFFFF", takes 11 bytes with its terminator.
        char text[16];
        snprintf(text, sizeof text, "0x%X", v);
        return text;
    }
};

namespace page_test {

// An editor page (plain text, editable, editor menu) holding the text, laid out for a width.
inline void MakeEditor(CHTML* page, const char* text, int32_t colourMode = 0, int32_t width = 600) {
    // Assigned, not combined: flags the caller set earlier are lost, so extra ones go in after
    // this call. Flags and canvas size come before Update so that the layout sees them.
    page->pageFlags = kPagePlainText | kPageEditable | kPageEditorMenu;
    page->colourMode = colourMode;
    page->layoutCanvasWidth = width;
    page->layoutCanvasHeight = 400;
    page->SetText(text);
    page->Update(0);
}

// The text of an editor's items.
inline std::string Text(CHTML* page) { return page->CollectItemText(); }

}  // namespace page_test
