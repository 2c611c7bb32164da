// CHTML (script class "HTML", type id 227): the page unit. It holds a page source in the page
// language, turns it into a flat list of pooled layout items (html_parse.cpp and the tag files),
// lays them out for a width (html_layout.cpp, html_measure.cpp, html_plain.cpp) and draws into the
// canvas it has as a Bitmap. Its page script object (CHTMLScript, type id 321) runs the attribute
// scripts of its items with "window" naming the page.
#pragma once

#include <cstdint>
#include <vector>

#include "core/string_list.h"
#include "core/text_string.h"
#include "page/items/layout_item.h"
#include "raster/image/bitmap.h"
#include "script/action_script.h"

class CDeviceContext;
class CFont;
class CTableItem;

constexpr int32_t kTypeHTMLScript = 321;
constexpr int32_t kTypeHTML = 227;

// Page flags.
constexpr uint32_t kPageFile = 1;
constexpr uint32_t kPagePlainText = 2;
constexpr uint32_t kPageEditable = 4;
constexpr uint32_t kPageEditorMenu = 8;
constexpr uint32_t kPageOwnFont = 0x10;
constexpr uint32_t kPageDialog = 0x20;
constexpr uint32_t kPageSourceView = 0x80;

// Deepest nesting of INCLUDE texts and list pages inside one parse.
constexpr int32_t kMaxIncludeDepth = 16;

class CHTMLScript : public CActionScript {
public:
    explicit CHTMLScript(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
};

class CHTML : public CBitmap {
public:
    explicit CHTML(uint32_t flags);
    ~CHTML() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;

    // ---- fields ----
    CHTML* hostPage = nullptr;
    CObject* ownerWindow = nullptr;
    CObject* boundObject = nullptr;
    CLayoutItem* ownerInput = nullptr;
    CLayoutItem* focusItem = nullptr;
    int32_t parseState = 0;  // 0 parse needed, 1 layout needed, 2 laid out, 3 drawn
    CString sourceText;
    CString pageFileName;
    CString title;
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    int32_t lineStep = 0;
    int64_t tableWalks = 0;  // table measurements made by the last layout
    bool hasPageWidth = false;
    bool hasPageHeight = false;
    bool centreOnLayout = false;
    int32_t fontKind = 0;
    int32_t colourMode = 0;
    uint32_t pageFlags = 1;
    int32_t readMode = 0;
    // Under a single-byte character set a word that is valid UTF-8 holding a multi-byte sequence is
    // read as UTF-8, as the player reads the field's text; other words stay bytes of the code page.
    bool utf8Words = false;
    int32_t lineCounter = 0;
    int32_t defaultAlign = kAlignLeft;
    int32_t tabWidth = 4;
    int32_t caret = 0;
    int32_t virtualCharWidth = 0;
    std::vector<CLayoutItem*> items;
    std::vector<CLayoutItem*> buttons;
    std::vector<CLayoutItem*> controls;
    std::vector<CLayoutItem*> inputs;
    std::vector<CLayoutItem*> tabControls;
    CStringList classNames;
    std::vector<CStringList*> classAttributeNames;
    std::vector<CStringList*> classAttributeValues;
    std::vector<int32_t> lineStarts;
    CLayoutItem* currentItem = nullptr;
    CHTMLScript* pageScript = nullptr;
    CString registryBase;
    CStringList compiledScripts;
    bool scriptsCompiled = false;
    bool isPassword = false;
    bool rememberPlace = false;
    bool takesFocus = true;
    bool publishEditor = false;
    bool deferBlur = false;
    bool brokenLinks = true;
    uint32_t normalBackground = 0xFFFFFF;
    uint32_t background = 0xFFFFFF;
    int32_t backgroundMode = 0;
    CString backgroundImage;
    CButtonItem pageItem;
    CFontItem baseFont;
    CFontItem* fontState = nullptr;
    CFontItem* currentFont = nullptr;
    CStringList linkNames;
    std::vector<int32_t> linkIndices;
    CStringList unitNames;           // embedded units and the files they came from
    std::vector<CUnit*> units;
    CUnit* xScrollUnit = nullptr;
    CUnit* yScrollUnit = nullptr;
    CObject* bindScript = nullptr;
    CString bindExpression;
    CObject* bindUnit = nullptr;
    // Text box properties used by the layout.
    int32_t leftMargin = 4;
    int32_t rightMargin = 4;
    int32_t topMargin = 4;
    int32_t bottomMargin = 4;
    bool wordWrap = true;
    bool multiline = true;
    bool readOnly = false;
    bool hasScrollbars = false;
    bool borderOn = false;
    CString borderType;
    // Copies the text box settings above (margins, wrapping, lines, read-only, border) to a clone.
    void CopyBoxSettingsTo(CHTML* copy) const {
        copy->leftMargin = leftMargin;
        copy->rightMargin = rightMargin;
        copy->topMargin = topMargin;
        copy->bottomMargin = bottomMargin;
        copy->wordWrap = wordWrap;
        copy->multiline = multiline;
        copy->readOnly = readOnly;
        copy->borderOn = borderOn;
    }
    // Results of the layout.
    int32_t contentWidth = 0;
    int32_t contentHeight = 0;
    int32_t scrollLimitX = 0;
    int32_t scrollLimitY = 0;
    int32_t layoutCanvasWidth = 0;   // canvas size the layout uses while the page has no canvas
    int32_t layoutCanvasHeight = 0;
    // Guards of one parse.
    int32_t includeDepth = 0;
    bool includeReported = false;

    // ---- text box accessors ----
    int32_t GetLeftMargin() const { return leftMargin; }
    int32_t GetRightMargin() const { return rightMargin; }
    int32_t GetTopMargin() const { return topMargin; }
    int32_t GetBottomMargin() const { return bottomMargin; }
    void SetLeftMargin(int32_t n) { leftMargin = n; }
    void SetRightMargin(int32_t n) { rightMargin = n; }
    void SetTopMargin(int32_t n) { topMargin = n; }
    void SetBottomMargin(int32_t n) { bottomMargin = n; }
    bool GetWordWrap() const { return wordWrap; }
    bool IsMultiline() const { return multiline; }
    bool IsReadOnly() const { return readOnly; }
    void SetWordWrap(bool b) { wordWrap = b; }
    void SetMultiline(bool b) { multiline = b; }
    void SetReadOnly(bool b) { readOnly = b; }
    bool IsPassword() const { return isPassword; }

    // ---- source and state ----
    void InitState();
    bool SetText(const char* text);
    void AppendSourceText(const char* text) { sourceText.Append(text); }
    bool ImportFile(const char* name);
    void NewPageScript();
    void AttachObject(CObject* owner, CObject* object);
    void ClearItems();
    // The canvas height the layout fills to (the canvas's, else the one set for layout).
    int32_t LayoutCanvasHeight() const;
    int32_t LayoutCanvasWidth() const;

    // ---- parse ----
    bool Parse(CHTMLScript* scriptOverride = nullptr);
    bool InterpretTags(const char* text, const char* fileName, int32_t& lastPart, int32_t& depth, int32_t vAlign);
    virtual void SetPageFont();
    virtual void SetFontKindFont() {}
    CUnit* Evaluate(const char* text);
    CUnit* EvaluateWith(const char* text, CObject* object);
    CLayoutItem* Append(CLayoutItem* item);
    void AddChild(CLayoutItem* item);
    void AddPageUnit(CUnit* unit, const char* tag);

    // ---- layout ----
    bool Layout(int32_t width, bool align);
    int32_t LayoutTable(CDeviceContext* dc, CTableItem* table, int32_t available, bool fixed, int32_t charWidth,
                        int32_t start, bool widthsOnly = false);
    bool MeasureText(bool align);
    int32_t GetPreferredWidth(int32_t width);
    int32_t GetPreferredHeight(int32_t width);
    void SelectItemFont(CDeviceContext* dc, CFontItem* font);
    void MeasureFont(CDeviceContext* dc, CFontItem* font, bool password);

    // ---- embedded units ----
    void ReturnUnitsToCache();
    void ReturnUnitToCache(CUnit* unit);

    // ---- drawing into other canvases (plain_text_draw.cpp) ----
    // A page that is an element of a movie (text field, edit box) brings its canvas up to date and
    // is drawn into the target as a Bitmap is (DrawPageIntoCanvas, page_draw.h).
    bool DrawIntoCanvas(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, uint32_t flags) override;

    // ==== the unit, input, editing and script methods (page_unit*.cpp, page_input*.cpp,
    // page_keys*.cpp, page_edit*.cpp, page_methods.cpp, text_box.cpp) ====
    // One record of the edit history: the items an edit removed and those it inserted, as text.
    struct CEditRecord {
        int32_t removedAt = 0;
        int32_t removedLength = 0;
        CString removedText;
        int32_t insertedAt = 0;
        int32_t insertedLength = 0;
        CString insertedText;
        // Per item, '1' where a character item was wide (its text is then UTF-8), else '0'.
        CString removedWide;
        CString insertedWide;
    };
    CObject* parentUnit = nullptr;
    CLayoutItem* pressedControl = nullptr;
    CLayoutItem* captureInput = nullptr;
    int32_t savedFocusIndex = -1;
    int32_t savedFocusCaret = 0;
    CString plainText;
    CStringList backHistory;
    CStringList forwardHistory;
    int32_t selStart = 0;
    int32_t selEnd = 0;
    int32_t anchor = 0;
    bool dragSelecting = false;
    bool hasSelection = false;
    int32_t blinkCount = 0;
    int32_t caretX = 0;
    int32_t caretY = 0;
    int32_t caretHeight = 0;
    bool caretOn = false;
    bool caretDrawn = false;
    int32_t virtualColumn = 0;
    int32_t preferredX = 0;
    bool virtualSpace = false;
    CObject* editedUnit = nullptr;
    bool ignoreRelease = true;
    bool clickValid = false;
    bool inMouseMove = false;
    bool unloading = false;
    int32_t undoPosition = 0;
    std::vector<CEditRecord> undoRecords;

    // Unit (page_unit.cpp).
    void CompletePage();
    void Update(uint32_t flags) override;
    void ResetState();
    void Refresh() { Update(2); }
    bool LoadPage(const char* name, bool asLink);
    void Reload() override;
    bool EnsureLoaded(bool flag) override;
    bool HasPageScrollbars() const;
    void SetScrollX(int32_t x);
    void SetScrollY(int32_t y);
    void SyncScrollbars();
    // A scroll in run mode tells the page's "onScroller" features.
    virtual void OnScrolled();
    // The page's scroll bars when they show, to be offered pointer input first; else null.
    CScrollbar* ShownScrollbars() const;
    int32_t GetLineHeight() const;
    int32_t GetMaxScroll() const;
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    const char* GetSourceText();
    const char* CollectItemText();
    int32_t SaveFocus();
    void RestoreFocus();
    void RunUnloadScripts();
    void RunItemScript(CLayoutItem* item, const char* attribute);
    void RunPageScript(const char* attribute) { RunItemScript(&pageItem, attribute); }
    CObject* GetParent() override;
    CObject* GetOwnerWindow();
    void SetFileName(const char* text, uint32_t flags) override;
    const char* GetFileName() override;
    const char* GetFileType() override;
    void SetName(const char* name, uint32_t flags) override;
    void ForgetUndo() override {}
    void ForgetRedo() override {}
    void ClearText();
    // Keys, caret, selection and focus (page_keys*.cpp).
    bool OnKeyDown(uint32_t key, uint32_t data) override;
    bool OnChar(uint32_t character, bool extended) override;
    bool OnKeyUp(uint32_t key, uint32_t data) override;
    void OnTimer() override;
    void ShowCaret();
    void HideCaret();
    void PlaceCaret(int32_t x, int32_t y, int32_t height);
    void ToggleCaret(bool updateNow);
    void ShowSelection(bool shown, bool invalidate);
    bool SelectAll() override;
    void SelectAllItems();
    void SelectToEnd();
    void ClearSelection();
    CLayoutItem* ScrollToCaret(int32_t* xOut, int32_t* yOut, bool* scrolledOut);
    void RefreshAfterEdit(bool redraw, bool remeasure, bool selectionChanged, bool extend, bool showCaret);
    void SetFocusItem(CLayoutItem* item, bool withScripts, bool restoreColour);
    void OnFocus();
    void OnBlur(bool keepColour);
    void FocusNextInput();
    void FocusPreviousInput();
    void BindEditor(CObject* script, const char* expression, CObject* unit);
    void SetModified(CObject* source) override;
    void ReloadInputByName(const char* name);
    CHTML* EditorOf(CLayoutItem* item) const;
    // The item whose place is this page's origin in the page holding it: a field embedded in a time
    // input or drop-down sits at its own place in its owner's page; any other editor at its input's.
    CLayoutItem* PlacingItem() const;
    // Pointer input (page_input*.cpp).
    bool OnMouseButton(void* window, int32_t x, int32_t y, int32_t phase, int32_t global) override;
    bool OnMouseMove(void* cursorOut, int32_t x, int32_t y, uint32_t keys, int32_t global) override;
    bool OnDoubleClick(void* window, int32_t x, int32_t y, int32_t global) override;
    bool OnRightButton(void* window, int32_t x, int32_t y, int32_t phase, int32_t global) override;
    bool OnMouseWheel(int32_t delta);
    void OnMouseEnter();
    void OnMouseLeave();
    void MoveCaretToPoint(int32_t x, int32_t y, bool newAnchor);
    void SelectWordAt(int32_t x, int32_t y);
    // Editing (page_edit*.cpp).
    void RecordUndo(int32_t removedAt, const char* removedText, int32_t removedLength, int32_t insertedAt,
                    const char* insertedText, int32_t insertedLength, const char* removedWide = "",
                    const char* insertedWide = "");
    void RemoveItem(int32_t index);
    void InsertItem(int32_t index, CLayoutItem* item);
    void DeleteRange(int32_t from, int32_t to, bool record);
    int32_t InsertPlainText(const char* text, int32_t at, bool record);
    int32_t InsertWideText(int32_t at, const char16_t* units, int32_t count, bool record = false);
    // Inserts recorded text: the wide marks tell which characters were wide (UTF-8 in the text).
    int32_t InsertRecordedText(const char* text, const char* wideMarks, int32_t at);
    // The recorded text of the items [from, to) and their wide marks.
    void ItemRangeText(int32_t from, int32_t to, CString& text, CString& wideMarks) const;
    bool FindMatch(const char* what, bool matchCase, bool wholeWord, int32_t from, int32_t& start, int32_t& end);
    bool Undo() override;
    bool Redo() override;
    bool Copy();
    bool Paste() override;
    bool DeleteSelection() override;
    bool FindText(const char* what, bool matchCase, bool wholeWord);
    void ReplaceText(const char* replacement);
    void ReplaceAllText(const char* what, const char* replacement, bool matchCase, bool wholeWord);
    void ColourSyntax();
    void Reformat();
    bool SaveFile() override;
    bool SaveAs() override;
    // Text box properties (text_box.cpp).
    void DeclareTextProperties();
    int32_t GetBorderType();
    void SetBorderType(int32_t code);
    int32_t GetHorzAlign();
    int32_t GetVertAlign();
    bool HasBorder();
    bool HasBackground();
    void SetBorder(bool on);
    void SetBackground(bool on);
    uint32_t GetBorderColor(int32_t flag);
    CUnit* GetGradient(int32_t i);
    void AddGradient(CUnit* unit);
    void ClearGradients();
    CUnit* GetFlashProperty(const char* name);
    int32_t SetFlashProperty(const char* name, CUnit* value);
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
    void AfterPropertyChange(int32_t index) override;
    // ==== end ====

private:
    friend class CPageInterpreter;
    void ReleaseItems();
};

CHTML* AsHTML(CUnit* unit);
// A font for page text, made once and kept for the whole run (not to be deleted by the caller).
CFont* PageFont(const char* face, int32_t height, int32_t weight, bool italic, int32_t charset);
// The em height in pixels that a font item selects on the screen (its size number and scale).
int32_t FontPixelHeight(const CFontItem& font);
// The 45 script methods of "HTML" (page_methods.cpp).
void RegisterPageMethods(CUnit* prototype);
int32_t PageMethodCount();
// The page unit's classes: "HTML" and "HTMLScript".
void RegisterPageClasses();

// Embedded units: a unit for the file name, from the application-wide cache, a clone of one the page
// already shows, or loaded; none when it cannot be loaded (silently).
CUnit* LoadCachedPageUnit(CHTML* page, const char* name);
CUnit* LoadPageUnit(CHTML* page, const char* name);
void ClearPageUnitCache();
int32_t PageUnitCacheCount();
// How many files LoadCachedPageUnit read from disk (for the tests of the cache).
int32_t PageUnitLoadCount();
