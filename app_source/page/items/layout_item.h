// Layout items: the flat list a parsed page is made of. Every character, picture, control and
// structural mark (line break, table start and end, font change ...) is one item; nesting is
// expressed by start and end items, never by a tree. Items are pooled (item_pools.h): a parse takes
// them from per-kind free lists and the page returns them before it parses again.
#pragma once

#include <cstdint>
#include <vector>

#include "core/string_list.h"
#include "core/text_string.h"
#include "core/wide_string.h"

class CUnit;
class CObject;
class CHTML;
class CFontItem;

// Item kinds.
enum LayoutItemKind : int32_t {
    kItemChar = 1, kItemImage = 2, kItemButton = 3, kItemButtonEnd = 4, kItemIndentIn = 5,
    kItemIndentOut = 6, kItemLineEnd = 7, kItemBreak = 8, kItemRule = 9, kItemParagraph = 10,
    kItemPicture = 11, kItemTable = 12, kItemTableEnd = 13, kItemRow = 14, kItemRowEnd = 15,
    kItemCell = 16, kItemCellEnd = 17, kItemFont = 18, kItemSpacer = 19, kItemGroupBox = 20,
    kItemGroupBoxEnd = 21, kItemTabControl = 22, kItemTabPage = 23, kItemTabRow = 24,
    kItemTabControlEnd = 25, kItemFontEntry = 26, kItemRectangle = 27, kItemSliderPicture = 28,
    kItemVerticalRule = 29, kItemProgress = 30, kItemTreeFirst = 32, kItemTreeLast = 40,
    kItemWrapOn = 41, kItemWrapOff = 42, kItemDivisionEnd = 43, kItemNoWidth = 44, kItemInput = 45,
    kItemRadio = 46, kItemPageInput = 47, kItemTextInput = 48, kItemTextArea = 49, kItemPassword = 50,
    kItemCheckBox = 51, kItemTime = 52, kItemReserved = 53, kItemDropdown = 54, kItemSlider = 55,
    kItemRuler = 56, kItemFrames = 57, kItemColorInput = 58, kItemSampStart = 59, kItemSampEnd = 60,
    kItemNewline = 61, kItemTab = 62, kItemEnd = 63,
};

// Alignment codes.
enum : uint8_t { kAlignLeft = 1, kAlignRight = 2, kAlignCenter = 3, kAlignTop = 4, kAlignMiddle = 5,
                 kAlignBottom = 6, kAlignFloatRight = 7 };

struct CItemRect {
    int32_t left, top, right, bottom;
};

class CLayoutItem {
public:
    CLayoutItem() = default;
    virtual ~CLayoutItem() = default;
    CLayoutItem(const CLayoutItem&) = delete;
    CLayoutItem& operator=(const CLayoutItem&) = delete;

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t line = 0;
    uint16_t kind = 0;
    uint8_t widthMode = 0;     // 0 natural, 1 pixels, 2 percent, 3 exact, 5 max, 7 not counted
    uint8_t widthPercent = 0;
    uint8_t heightMode = 0;    // 0 natural, 1 given, 5 max, 6 centred (tables)
    uint8_t hAlign = 0;
    uint8_t vAlign = 0;
    uint8_t visible = 1;
    uint8_t releasable = 1;    // 0: embedded in another item, never pooled

    virtual void Reset();
    virtual int32_t GetKind() const { return kind; }
    virtual void Show() { visible = 1; }
    virtual void Hide() { visible = 0; }
    virtual bool IsHovered() const { return false; }
    virtual bool IsSpace() const { return false; }
    virtual bool IsWordCharacter() const { return false; }
    virtual bool IsText() const { return kind == kItemNewline || kind == kItemTab; }
    virtual bool IsTextOrEnd() const { return kind == kItemNewline || kind == kItemTab || kind == kItemEnd; }
    virtual const char* GetText() const;
    virtual int32_t GetTextLength() const;
    virtual void AppendText(CString& out) const;
    virtual uint32_t GetColor() const { return 0; }
    virtual uint32_t GetHoverColor() const { return 128; }
    virtual void SetColor(uint32_t) {}
    virtual bool HitTest(int32_t px, int32_t py);
    virtual void AddToBounds(CItemRect& bounds);
    virtual void StoreScroll() {}
    virtual void Prepare() {}
    virtual void PaintControl() {}
    virtual bool SelectOption(CLayoutItem*) { return false; }
    virtual bool OnMouseButton(void*, int32_t, int32_t, int32_t) { return false; }
    virtual bool OnMouseMove(void*, int32_t, int32_t, int32_t) { return false; }
};

class CCharItem final : public CLayoutItem {
public:
    uint8_t spaceAfter = 0;
    uint8_t wide = 0;
    uint8_t measured = 0;
    uint8_t hovered = 0;
    uint32_t color = 0;
    CString text;
    CWideString wideText;

    void Reset() override;
    int32_t GetKind() const override { return kItemChar; }
    bool IsHovered() const override { return hovered != 0; }
    bool IsSpace() const override { return text.length > 0 && text.data[0] == ' '; }
    bool IsWordCharacter() const override { return text.length > 0 && static_cast<int8_t>(text.data[0]) > 32; }
    bool IsText() const override { return true; }
    bool IsTextOrEnd() const override { return true; }
    const char* GetText() const override { return text.data; }
    int32_t GetTextLength() const override { return text.length; }
    void AppendText(CString& out) const override;
    uint32_t GetColor() const override { return color; }
    void SetColor(uint32_t c) override { color = c; }
};

class CImageItem final : public CLayoutItem {
public:
    CUnit* picture = nullptr;
    int8_t hSpace = 0;
    int8_t vSpace = 0;
    CString imageName;

    ~CImageItem() override;
    void Reset() override;
    int32_t GetKind() const override { return kItemImage; }
    bool HitTest(int32_t px, int32_t py) override;
    void SetPicture(CUnit* unit);
};

class CButtonItem final : public CLayoutItem {
public:
    CObject* object = nullptr;       // the object its scripts run with
    CUnit* handler = nullptr;        // the object whose handler a click notifies
    CLayoutItem* owner = nullptr;    // a dropdown told by an "optionMouseUp" click
    uint32_t backgroundColor = 0;
    uint8_t controlKind = 0;
    uint8_t state = 0;
    uint8_t style = 0;
    uint8_t reparse = 0;
    int32_t sourceLine = 0;
    int8_t hPlus = 2;
    int8_t vPlus = 2;
    int8_t hSpace = 0;
    int8_t vSpace = 0;
    int32_t rightOffset = 0;
    uint8_t flat = 0;
    uint8_t hasBackground = 0;
    uint8_t hovered = 0;
    uint8_t pressed = 0;
    uint8_t pointerFlag = 0;
    uint8_t rightIsMax = 0;
    uint8_t hasOnDrop = 0;
    CFontItem* hoverFont = nullptr;
    CStringList attributeNames;
    CStringList attributeValues;
    std::vector<CLayoutItem*> children;
    CString pageName;

    void Reset() override;
    int32_t GetKind() const override { return kItemButton; }
    bool HitTest(int32_t px, int32_t py) override;
    void AddToBounds(CItemRect& bounds) override;
    bool HasAttribute(const char* name) const;
    const char* GetAttribute(const char* name) const;
    void SetAttribute(const char* name, const char* value);
    void SetObject(CObject* o) { object = o; }
    void SetHovered(bool flag);
    CItemRect Bounds();
};

class CPictureItem final : public CLayoutItem {
public:
    int8_t hSpace = 0;
    uint8_t hanging = 0;
    CUnit* picture = nullptr;
    CString imageName;

    ~CPictureItem() override;
    void Reset() override;
    int32_t GetKind() const override { return kItemPicture; }
    void SetPicture(CUnit* unit);
    // The colour a bullet without picture is drawn in (set by page drawing).
    uint32_t color = 0;
    uint32_t GetColor() const override { return color; }
    void SetColor(uint32_t c) override { color = c; }
};

class CTableCellItem;

// One slot of a table grid: the cell that covers it and the widths it asks for.
// What a released item keeps of its blocks for its next use: the room of ordinary words, cells and
// tables, so that parsing a page again allocates nothing. Larger blocks are given back, so that the
// item lists never hold more than the pages alive need.
constexpr int32_t kKeptTextBytes = 256;
constexpr size_t kKeptListEntries = 1024;
constexpr size_t kKeptGridSlots = 4096;

template <class T>
void ClearKeepingRoom(std::vector<T>& list, size_t most) {
    if (list.capacity() > most)
        std::vector<T>().swap(list);
    else
        list.clear();
}

struct CCellSlot {
    CTableCellItem* cell = nullptr;
    int32_t rowOffset = 0;
    int32_t contentBottom = 0;
    int32_t givenWidth = 0;
    int32_t minWidth = 0;
    int32_t maxWidth = 0;
    int32_t widthMode = 0;
};

// A cell's hold on the rows below its own that the table has not reached yet: the slots are written
// when the row is added, so rows that a span announces and no row tag reaches take no memory.
struct CPendingSpan {
    CTableCellItem* cell = nullptr;
    int32_t startRow = 0;  // the cell's own row
    int32_t endRow = 0;    // one past the last row it holds
    int32_t firstColumn = 0;
    int32_t endColumn = 0;
    int32_t givenWidth = 0;
    int32_t widthMode = 0;
};

// Limits of a table grid: wider or longer spans are cut.
constexpr int32_t kMaxTableColumns = 1024;
constexpr int32_t kMaxTableRows = 65536;

class CTableItem final : public CLayoutItem {
public:
    uint8_t border = 0;
    uint8_t borderStyle = 0;
    uint8_t hasBackground = 0;
    uint8_t badReported = 0;
    uint32_t borderColor = 0;
    uint32_t backgroundColor = 0;
    int32_t cellPadding = 3;
    int32_t cellSpacing = 0;
    int32_t column = 0;
    int32_t rowX = 0;
    int32_t row = 0;
    int32_t rowTop = 0;
    int32_t cellColumn = 0;
    int32_t minWidth = 0;
    int32_t maxWidth = 0;
    int32_t rowCount = 0;                      // grids in use; the vectors keep their room
    std::vector<std::vector<CCellSlot>> rows;  // each row's slots; its size is the columns in use
    std::vector<int32_t> columnWidths;
    std::vector<CPendingSpan> pendingSpans;  // in the order the cells were placed

    void Reset() override;
    int32_t GetKind() const override { return kItemTable; }

    void ClearGrid();
    void StartRows() { row = -1; column = 0; }
    void AddRow();
    void NextRow() { row++; column = 0; }
    void SetRowTop(int32_t y) { rowTop = y; }
    void PlaceCell(CTableCellItem* cell);
    void NextCell();
    void SetCellWidths(int32_t min, int32_t max);
    int32_t CellWidth();
    int32_t RowBottom();
    void SetCellBottom(int32_t bottom);
    void ComputeColumnWidths(int32_t available, bool fixed);

private:
    std::vector<CCellSlot>* GridRow(int32_t r);
    std::vector<CCellSlot>& EnsureRow(int32_t r);
    static void HoldSlots(std::vector<CCellSlot>& slots, const CPendingSpan& span, int32_t r);
    int32_t SkipHeldColumns(int32_t r, int32_t c);
    int32_t CellSpan(const CCellSlot& slot) const;
};

class CTableRowItem final : public CLayoutItem {
public:
    uint8_t hasBorder = 0;
    uint8_t hasBackground = 0;
    uint32_t borderColor = 0;
    uint32_t backgroundColor = 0;

    void Reset() override;
    int32_t GetKind() const override { return kItemRow; }
};

class CTableCellItem final : public CLayoutItem {
public:
    uint32_t borderColor = 0;
    uint32_t backgroundColor = 0;
    int32_t colSpan = 1;
    int32_t rowSpan = 1;
    int32_t cellPadding = 0;
    uint8_t borderStyle = 0;
    uint8_t hasBackground = 0;
    int32_t heightCopy = 0;
    std::vector<CLayoutItem*> contents;

    void Reset() override;
    int32_t GetKind() const override { return kItemCell; }
};

class CFontItem final : public CLayoutItem {
public:
    uint32_t color = 0;
    uint32_t linkColor = 0;
    float height = 8.0f;
    int32_t size = 3;
    int32_t spaceWidth = 0;
    int32_t oWidth = 0;
    int32_t lineHeight = 0;
    uint8_t charset = 0;
    uint8_t fixedPitch = 0;
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t useColors = 1;
    uint8_t measured = 0;
    CString face;

    CFontItem();
    void Reset() override;
    int32_t GetKind() const override { return kItemFont; }
    uint32_t GetColor() const override { return color; }
    uint32_t GetHoverColor() const override { return linkColor; }
    void CopyFrom(const CFontItem& font);
    // Bytes of the character led by this byte: the UTF-8 length under a multibyte character set.
    int32_t CharacterLength(uint8_t byte) const;
    bool IsMultibyte() const;
};

class CGroupBoxItem final : public CLayoutItem {
public:
    int32_t rightmost = 0;
    int32_t inset = 0;
    int32_t captionHeight = 0;
    int32_t captionWidth = 0;
    CString caption;

    void Reset() override;
    int32_t GetKind() const override { return kItemGroupBox; }
};

class CTabControlItem final : public CLayoutItem {
public:
    int32_t rightmost = 0;
    int32_t contentTop = 0;
    int32_t bottom = 0;
    int32_t inset = 12;
    int32_t tabLeft = 0;
    int32_t tabHeight = 0;
    int32_t tabsHeight = 0;
    int32_t tabGap = 0;
    int32_t currentTab = -1;
    int32_t hotTab = -1;
    int32_t tabRows = 1;
    uint32_t color = 0;
    uint32_t backgroundColor = 0;
    uint8_t hasBackground = 0;
    uint8_t reparse = 0;
    CString name;
    CStringList captions;
    CStringList clickScripts;
    CStringList imageNames;
    CStringList countTexts;
    std::vector<int32_t> tabWidths;
    std::vector<CItemRect> tabRects;
    std::vector<int32_t> tabRowOf;
    CObject* object = nullptr;
    CObject* script = nullptr;

    void Reset() override;
    int32_t GetKind() const override { return kItemTabControl; }
    uint32_t GetColor() const override { return color; }
    void SetColor(uint32_t c) override { color = c; }
    int32_t TabAt(int32_t px, int32_t py) const;
};

// An entry of the installed-font list; owned by that list, never pooled.
class CFontEntry final : public CLayoutItem {
public:
    uint8_t trueType = 0;
    CString family;
    int32_t GetKind() const override { return kItemFontEntry; }
    // The family name drawn in its own font, width x height pixels as 0x00BBGGRR (font_pages.cpp).
    std::vector<uint32_t> preview;
};

class CRectangleItem final : public CLayoutItem {
public:
    uint32_t color = 0;
    uint32_t frameColor = 0;
    CUnit* object = nullptr;
    uint8_t hasFrame = 0;

    ~CRectangleItem() override;
    void Reset() override;
    int32_t GetKind() const override { return kItemRectangle; }
    uint32_t GetColor() const override { return color; }
    void SetColor(uint32_t c) override { color = c; }
    void SetFrameColor(uint32_t c) { frameColor = c; hasFrame = 1; }
    void SetObject(CUnit* unit);
};

class CProgressItem final : public CLayoutItem {
public:
    CString name;
    uint32_t color = 0;
    CHTML* page = nullptr;
    double fraction = 0;

    void Reset() override;
    int32_t GetKind() const override { return kItemProgress; }
};

// Case-insensitive lookups in two parallel attribute lists.
int32_t FindAttribute(const CStringList& names, const char* name);
void SetAttributeIn(CStringList& names, CStringList& values, const char* name, const char* value);
