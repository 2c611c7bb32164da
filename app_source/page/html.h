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
    bool hasPageWidth = false;
    bool hasPageHeight = false;
    bool centreOnLayout = false;
    int32_t fontKind = 0;
    int32_t colourMode = 0;
    uint32_t pageFlags = 1;
    int32_t readMode = 0;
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
                        int32_t start);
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

private:
    friend class CPageInterpreter;
    void ReleaseItems();
};

CHTML* AsHTML(CUnit* unit);
// A font for page text, made once and kept for the whole run (not to be deleted by the caller).
CFont* PageFont(const char* face, int32_t height, int32_t weight, bool italic, int32_t charset);
// The em height in pixels that a font item selects on the screen (its size number and scale).
int32_t FontPixelHeight(const CFontItem& font);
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
