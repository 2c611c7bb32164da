// The page unit's life: the update cycle, page loading with its histories, reloading, the scroll
// position and its line steps, the canvas box, the focus kept across updates, the scripts of items
// and of the page, file names and the unload scripts.

#include <cmath>
#include <cstring>

#include "core/paths.h"
#include "core/registry.h"
#include "elements/scrollbar.h"
#include "object/property_flags.h"
#include "page/fields/text_field.h"
#include "page/html.h"
#include "page/items/input_items.h"
#include "page/page_host.h"
#include "page/page_draw.h"
#include "platform/process.h"
#include "script/expression_entry.h"
#include "values/value_units.h"

// ---- the host and the drawing hooks ----

namespace {

CPageHost g_defaultHost;
CPageHost* g_host = &g_defaultHost;
PageRedrawHook g_redraw = nullptr;
PagePlainDrawHook g_plainDraw = nullptr;

// The text of an item's attribute (buttons and inputs carry attributes), or null.
const char* ItemAttribute(CLayoutItem* item, const char* name) {
    if (item == nullptr) return nullptr;
    if (item->GetKind() == kItemButton) return static_cast<CButtonItem*>(item)->GetAttribute(name);
    if (auto* input = dynamic_cast<CInputItem*>(item)) return input->GetAttribute(name);
    return nullptr;
}

}  // namespace

bool CPageHost::OpenLink(const char* url) { return OpenWithDesktop(url); }

CPageHost* PageHost() { return g_host; }

// Passing null puts the built-in host back, so PageHost() does not return null and its callers use
// it without a check.
void SetPageHost(CPageHost* host) { g_host = host != nullptr ? host : &g_defaultHost; }

void SetPageRedrawHook(PageRedrawHook hook) { g_redraw = hook; }

void SetPagePlainDrawHook(PagePlainDrawHook hook) { g_plainDraw = hook; }

// Moves parseState on to 3, the drawn state, when the page has at least been laid out (2). A page
// still waiting for parsing (0) or layout (1) keeps its state, so a later Update still does that
// work.
void RedrawPage(CHTML* page, uint32_t flags) {
    RenderPageCanvas(page, flags);
    if (g_redraw != nullptr) g_redraw(page, flags);
    if (page->parseState >= 2) page->parseState = 3;
}

void DrawPagePlainText(CHTML* page) {
    DrawPlainText(page, 0);
    if (g_plainDraw != nullptr) g_plainDraw(page);
}

// Border on and border type reach drawing through the page's own fields, which the text-box
// properties keep up to date.
void InstallPageUnitDrawHooks() {
    PageDrawHooks hooks;
    hooks.borderColor = [](CHTML* page) { return page->GetBorderColor(0); };
    hooks.gradient = [](CHTML* page, int32_t index) { return page->GetGradient(index); };
    // Both flags must be set: a caret that is on but not painted at the moment leaves the canvas
    // free of it.
    hooks.caretInCanvas = [](CHTML* page) { return page->caretOn && page->caretDrawn; };
    hooks.clearCaretDrawn = [](CHTML* page) { page->caretDrawn = false; };
    hooks.redrawSelection = [](CHTML* page) {
        if (!page->hasSelection) return;
        // The repaint has covered the old selection, so the flag is dropped before ShowSelection
        // marks it again.
        page->hasSelection = false;
        page->ShowSelection(true, false);
    };
    hooks.resetEditor = [](CHTML* editor) { editor->ResetState(); };
    // 16 is flag 0x10: this update neither saves nor restores the focus.
    hooks.updatePage = [](CHTML* page) { page->Update(16); };
    SetPageDrawHooks(hooks);
}

// ---- construction ----

void CHTML::CompletePage() {
    EnsureScrollbars();
    DeclareTextProperties();
    // The script hangs on the page as a property but is not written out with it. LoadPage repeats
    // this call after NewPageScript so that the property follows the new script.
    if (pageScript != nullptr) SetPropertyUnit("script", pageScript, kPropReadOnly | kPropNotSaved, nullptr);
    // The page's present setting is the default, so a missing registry value changes nothing.
    virtualSpace = GetRegistryNumber("Options", nullptr, "virtual_space", virtualSpace ? 1 : 0) != 0;
}

// ---- the update cycle ----

void CHTML::Update(uint32_t flags) {
    // The steps depend on each other: the focus is saved before items can go, then come parsing,
    // layout, scrolling and drawing. Each stage runs if parseState asks for it, so an update of a
    // drawn page goes straight to the drawing.
    if (!EnsureLoaded(true)) return;
    // This must come before the reset under flag 4, which clears focusItem. The saved index
    // outlives the items and finds the matching input after parsing.
    if (!(flags & 0x10)) SaveFocus();
    if (flags & 0x100) Reload();
    if (flags & 4) {
        baseFont.Reset();
        PageHost()->HideTooltip();
        ResetState();
    }
    if (parseState == 0) {
        Parse();
        // A fresh parse leaves no selection: its ends and the anchor collapse onto the caret.
        anchor = selStart = selEnd = caret;
    }
    // When Layout fails, the scroll bars keep their old limits and centreOnLayout stays set for
    // the next attempt.
    if (parseState == 1 && Layout(LayoutCanvasWidth(), true)) {
        SyncScrollbars();
        centreOnLayout = false;
    }
    // Jumping to the end has to wait for layout and SyncScrollbars, which bring scrollLimitY and
    // the bars' limit up to date.
    if (flags & 0x200) SetScrollY(scrollLimitY);
    // Either bit, 0x80 or 0x10, turns the restoring off; 0x10 alone also turns off the saving
    // above.
    bool keepFocus = (flags & 0x90) == 0;
    // Done on both sides of the drawing: first so that the caret and scroll position of the
    // focused editor are set when it is painted, then again so that ShowCaret acts on the finished
    // canvas.
    if (keepFocus) RestoreFocus();
    RedrawPage(this, flags);
    if (keepFocus) RestoreFocus();
}

// Brings the page back to unparsed while keeping sourceText, so the next Update can rebuild the
// items from it. Pointers to items are nulled because ClearItems takes the items away;
// savedFocusIndex is left alone, since Update still needs it.
void CHTML::ResetState() {
    HideCaret();
    ClearItems();
    parseState = 0;
    undoRecords.clear();
    undoPosition = 0;
    backgroundMode = 0;
    focusItem = nullptr;
    pressedControl = nullptr;
    captureInput = nullptr;
    dragSelecting = false;
    hasSelection = false;
    selStart = selEnd = anchor = 0;
    caret = 0;
    virtualColumn = 0;
}

// Scrolling comes before the reset, because the setters may touch parseState and ResetState has to
// leave it at 0.
void CHTML::ClearText() {
    sourceText.Truncate(0);
    SetScrollX(0);
    SetScrollY(0);
    ResetState();
}

// ---- loading ----

bool CHTML::LoadPage(const char* name, bool asLink) {
    if (name == nullptr) name = "";
    CString target(name);  // the name may live in a list this changes
    // Following a link starts a new branch: the forward list is dropped and the page being left,
    // if it has a file name, goes onto the back list. Other loads leave both lists as they are.
    if (asLink) {
        forwardHistory.Clear();
        if (pageFileName.length > 0) backHistory.Add(pageFileName.data);
    }
    PageHost()->HideTooltip();
    CString previous = pageFileName;
    pageFileName.Truncate(0);
    bool loaded = ImportFile(target.data);
    // A failed import brings the old name back and returns before the items, units and script of
    // the current page are replaced.
    if (!loaded) {
        pageFileName = previous;
        return false;
    }
    // Items go before the units are handed to the cache, where the next parse can pick up the same
    // files by name.
    ResetState();
    ReturnUnitsToCache();
    NewPageScript();
    if (pageScript != nullptr) SetPropertyUnit("script", pageScript, kPropReadOnly | kPropNotSaved, nullptr);
    pageFileName = target;
    // Nothing is parsed or drawn here. The owner window gets an update with value 4 queued, and
    // parseState 0 makes the page parse when it is next updated.
    if (CObject* owner = GetOwnerWindow()) PageHost()->QueueUpdate(owner, 4);
    SetScrollX(0);
    SetScrollY(0);
    modified = 0;
    return true;
}

// Imports the page's file again. Without a file name nothing happens, and when the import fails
// the parsed items stay.
void CHTML::Reload() {
    if (pageFileName.length == 0) return;
    PageHost()->HideTooltip();
    CString name = pageFileName;
    CString kept = sourceText;
    if (!ImportFile(name.data)) return;
    CString loaded = sourceText;
    // The old text is put back while the old items and units are taken down; the new text takes
    // its place just before parsing.
    sourceText = kept;
    ResetState();
    ReturnUnitsToCache();
    sourceText = loaded;
    // Flag 0x100 is not passed on, so an Update that called Reload does not end up here again.
    Update(2);
    modified = 0;
}

// Loads a file page on first need: it must have a file name but neither pixels nor text yet. A
// page with nothing to load counts as loaded, so false means that the import failed.
bool CHTML::EnsureLoaded(bool) {
    if ((pageFlags & kPageFile) && pageFileName.length > 0 && !HasPixels() && sourceText.length == 0) {
        CString name = pageFileName;
        if (!ImportFile(name.data)) return false;
    }
    return true;
}

// ---- scrolling ----

bool CHTML::HasPageScrollbars() const { return hasScrollbars && GetScrollbar() != nullptr; }

void CHTML::SyncScrollbars() {
    CScrollbar* bars = GetScrollbar();
    if (bars == nullptr) return;
    // The bars show only on pages that have them; pages without still scroll (editors follow the caret).
    if (bars->IsEnabled() != hasScrollbars) bars->SetEnabled(hasScrollbars);
    CRect frame{0, 0, LayoutCanvasWidth(), LayoutCanvasHeight()};
    // The bars get their frame first and their limits after it, both from the latest layout.
    bars->SetFrame(frame, this, this);
    bars->SetLimitX(scrollLimitX);
    bars->SetLimitY(scrollLimitY);
}

// The position lives in the scroll bar object, so without one the call does nothing. A drawn page
// drops from 3 to 2 and needs drawing again; lower states stay, as they already ask for more work.
void CHTML::SetScrollX(int32_t x) {
    CScrollbar* bars = GetScrollbar();
    if (bars == nullptr) return;
    bars->SetPosX(x);
    if (parseState == 3) parseState = 2;
    if (IsRunMode()) OnScrolled();
}

void CHTML::SetScrollY(int32_t y) {
    CScrollbar* bars = GetScrollbar();
    if (bars == nullptr) return;
    bars->SetPosY(y);
    if (parseState == 3) parseState = 2;
    if (auto* field = dynamic_cast<CTextFieldBase*>(this)) field->TellScrollElement();
    if (IsRunMode()) OnScrolled();
}

// Null unless the page wants bars, has them, and they are enabled with at least one visible.
CScrollbar* CHTML::ShownScrollbars() const {
    CScrollbar* bars = GetScrollbar();
    if (!hasScrollbars || bars == nullptr || !bars->IsEnabled() || !bars->HasVisibleBars()) return nullptr;
    return bars;
}

void CHTML::OnScrolled() { RunFeatureEvent(kTypeFeatureEventTextbox, "onScroller"); }

// The first item with a height stands for all lines. The fallback of 1 keeps the division in
// GetMaxScroll valid on an empty page.
int32_t CHTML::GetLineHeight() const {
    for (CLayoutItem* item : items)
        if (item->height > 0) return item->height;
    return 1;
}

int32_t CHTML::GetMaxScroll() const {
    if (!HasPageScrollbars()) return 0;
    // Counts line steps, rounded up. With a limit of 500, a canvas height of 200 and lines of 16,
    // 300 / 16 + 1 is 19.75, which gives 20. Pages with scroll bars report at least 1.
    double lines = std::ceil((scrollLimitY - LayoutCanvasHeight()) / static_cast<double>(GetLineHeight()) + 1);
    return lines < 1 ? 1 : static_cast<int32_t>(lines);
}

void CHTML::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    // Sizes below 8 are raised to 8 so that the canvas keeps some pixels.
    if (width < 8) width = 8;
    if (height < 8) height = 8;
    // A new size needs a new layout but no new parse, and a page not yet parsed stays at 0.
    if (parseState > 1) parseState = 1;
    if (GetBitmapData() != nullptr && HasPixels())
        ResizeBitmap(width, height, kPixelBgr);
    else if (SetBitmapSize(width, height, kPixelBgr))
        CreateBitmapSection();
    layoutCanvasWidth = width;
    layoutCanvasHeight = height;
    // Centre and position use the same rounded half, so the left edge stays exact for odd sizes:
    // with left 10 and width 101 the centre is 50, the position 60 and the edge 10.
    SetCenterX(width / 2);
    SetCenterY(height / 2);
    SetPosition(left + width / 2, top + height / 2);
    UpdateMatrix();
}

// ---- texts ----

const char* CHTML::CollectItemText() {
    // The result points into plainText and holds until the next call refills it. Items other than
    // characters, tabs and newlines add nothing.
    plainText.Truncate(0);
    for (CLayoutItem* item : items) {
        int32_t kind = item->GetKind();
        if (kind == kItemChar) item->AppendText(plainText);
        else if (kind == kItemTab) plainText.Append("\t");
        else if (kind == kItemNewline) plainText.Append("\n");
    }
    return plainText.data;
}

const char* CHTML::GetSourceText() {
    // Once a plain-text page is parsed, its items hold the current text and the source is rebuilt
    // from them. In state 0 there are no items to read, and rebuilding would empty the source.
    if ((pageFlags & kPagePlainText) && parseState != 0) sourceText = CollectItemText();
    return sourceText.data;
}

// ---- the focus across an update ----

int32_t CHTML::SaveFocus() {
    // An index is kept instead of a pointer because parsing replaces the items. -1 means that no
    // input had the focus.
    savedFocusIndex = -1;
    savedFocusCaret = 0;
    for (size_t i = 0; i < inputs.size(); i++) {
        if (inputs[i] != focusItem || focusItem == nullptr) continue;
        savedFocusIndex = static_cast<int32_t>(i);
        if (CHTML* editor = EditorOf(focusItem)) savedFocusCaret = editor->caret;
        break;
    }
    return savedFocusIndex;
}

void CHTML::RestoreFocus() {
    // The new parse may have produced fewer inputs; an index past the end restores nothing.
    if (savedFocusIndex < 0 || savedFocusIndex >= static_cast<int32_t>(inputs.size())) return;
    focusItem = inputs[static_cast<size_t>(savedFocusIndex)];
    CHTML* editor = EditorOf(focusItem);
    if (editor == nullptr || !(editor->pageFlags & kPageEditable)) return;
    // The caret is an index into the editor's items, so they must exist before it can be limited.
    if (editor->parseState == 0) editor->Parse();
    editor->caret = savedFocusCaret;
    int32_t last = static_cast<int32_t>(editor->items.size()) - 1;
    // A saved caret of 12 in an editor that now has 5 items becomes 4; with no items it becomes 0.
    if (editor->caret > last) editor->caret = last < 0 ? 0 : last;
    editor->background = 0xFFFFFF;
    editor->MeasureText(true);
    editor->ScrollToCaret(nullptr, nullptr, nullptr);
    editor->ShowCaret();
}

CHTML* CHTML::EditorOf(CLayoutItem* item) const {
    auto* text = dynamic_cast<CTextInputItem*>(item);
    return text != nullptr ? text->editor : nullptr;
}

// An editor can sit inside another page that belongs to the same input. Then the item of that host
// page which holds this editor places it; otherwise the owning input does, and that may be null.
CLayoutItem* CHTML::PlacingItem() const {
    if (ownerInput != nullptr && hostPage != nullptr && hostPage->ownerInput == ownerInput)
        for (CLayoutItem* item : hostPage->items)
            if (item != ownerInput && hostPage->EditorOf(item) == this) return item;
    return ownerInput;
}

// ---- scripts ----

void CHTML::RunItemScript(CLayoutItem* item, const char* attribute) {
    const char* text = ItemAttribute(item, attribute);
    if (text == nullptr || text[0] == 0 || pageScript == nullptr) return;
    // The page's bound object is the default, and an object set on the button or input itself
    // takes precedence.
    CObject* object = boundObject;
    int32_t line = 0;
    if (item->GetKind() == kItemButton) {
        auto* button = static_cast<CButtonItem*>(item);
        if (button->object != nullptr) object = button->object;
        line = button->sourceLine;
    } else if (auto* input = dynamic_cast<CInputItem*>(item)) {
        if (input->object != nullptr) object = input->object;
        line = input->sourceLine;
    }
    CString script(text);  // the script may reparse the page and free the item's texts
    // The page stays alive while its script runs (not while it is being destroyed).
    if (!unloading) AddReference(this);
    // The item is not touched after this call, since the script may have freed it.
    ResolveExpressionFor(pageScript, script.data, object, pageFileName.data, line);
    if (!unloading) ReleaseReference(this);
}

void CHTML::RunUnloadScripts() {
    // Tells RunItemScript to leave the page's reference count alone while the page is going away.
    unloading = true;
    // The page's own unload script runs first, with pageItem as the current item, followed by the
    // scripts of the visible buttons.
    currentItem = &pageItem;
    RunPageScript("onUnload");
    currentItem = nullptr;
    std::vector<CLayoutItem*> list = buttons;
    for (CLayoutItem* item : list) {
        if (!item->visible) continue;
        currentItem = item;
        RunItemScript(item, "onUnload");
        currentItem = nullptr;
    }
    unloading = false;
}

// ---- owners, names and files ----

CObject* CHTML::GetParent() {
    // A parent set explicitly wins over the host page, and the bitmap's own parent comes last.
    if (parentUnit != nullptr) return parentUnit;
    if (hostPage != nullptr) return hostPage;
    return CBitmap::GetParent();
}

// Without a window of its own, the page takes that of the nearest host up the chain, or null if
// none has one.
CObject* CHTML::GetOwnerWindow() {
    if (ownerWindow != nullptr) return ownerWindow;
    for (CHTML* host = hostPage; host != nullptr; host = host->hostPage)
        if (host->ownerWindow != nullptr) return host->ownerWindow;
    return nullptr;
}

void CHTML::SetName(const char* name, uint32_t flags) {
    CBitmap::SetName(name, flags);
    if (pageScript != nullptr) pageScript->SetName(name, flags);
}

const char* CHTML::GetFileType() {
    switch (colourMode) {
    case 0:
    case 1: return "html";
    case 3: return "script";
    case 4: return "vrml";
    default: return "txt";
    }
}

void CHTML::SetFileName(const char* text, uint32_t flags) {
    CFilePath path(text != nullptr ? text : "");
    // An empty name stays empty instead of turning into a bare extension.
    if (path.length > 0) path.AddDefaultExtension(GetFileType());
    pageFileName = path.data;
    CBitmap::SetFileName(pageFileName.data, flags);
}

const char* CHTML::GetFileName() {
    if (pageFileName.length > 0) return pageFileName.data;
    return CBitmap::GetFileName();
}
