// The input items of pages: check items, text inputs with their embedded editor page, the time
// input, the dropdown list, and the slider, ruler, frames and colour inputs.
#pragma once

#include <cstdint>

#include "page/items/layout_item.h"

class CHTML;
class CObject;
class CUnit;

class CInputItem : public CLayoutItem {
public:
    int32_t sourceLine = 0;
    int32_t reparse = 0;
    uint8_t hovered = 0;
    uint8_t pressed = 0;
    CStringList attributeNames;
    CStringList attributeValues;
    CString pageName;
    CObject* scriptContext = nullptr;
    CObject* object = nullptr;
    CHTML* page = nullptr;
    CUnit* timeline = nullptr;
    uint32_t backgroundColor = 0;
    CString caption;

    CInputItem() { kind = kItemInput; }
    ~CInputItem() override;
    void Reset() override;
    bool HasAttribute(const char* name) const;
    const char* GetAttribute(const char* name) const;
    void SetAttribute(const char* name, const char* value);

    virtual void Bind(CObject* context, CObject* boundObject, CHTML* owner);
    virtual void SetTimeline(CUnit* list);
    virtual void AttachUnit(CUnit* unit);
    virtual bool OnRightButton(void*, int32_t, int32_t, int32_t) { return false; }
    virtual bool HasEditor() const { return false; }
};

class CTextInputItem : public CInputItem {
public:
    int32_t maxLength = 1000;
    int32_t cols = 16;
    int32_t rows = 1;
    uint8_t partOfControl = 0;  // a field of a time input or dropdown: sized by its owner
    CHTML* editor = nullptr;

    CTextInputItem();
    ~CTextInputItem() override;
    void Reset() override;
    bool HasEditor() const override { return true; }
    void Show() override;
    void Hide() override;
    // Configures the editor page as a field embedded in another control.
    void MakeEmbeddedField(CHTML* enclosing, CLayoutItem* owner);
};

class CTimeInputItem final : public CTextInputItem {
public:
    CTextInputItem* hours;
    CTextInputItem* minutes;
    CTextInputItem* seconds;

    CTimeInputItem();
    ~CTimeInputItem() override;
    void Reset() override;
    int32_t GetKind() const override { return kItemTime; }
    void SetSeconds(double s);
    void BuildPage();
};

class CDropdownItem final : public CTextInputItem {
public:
    int32_t visibleChars = 0;
    uint8_t fillWidth = 0;
    uint8_t linkMode = 0;
    uint8_t scrollable = 0;
    uint8_t plainValue = 0;
    uint8_t resizeToValue = 0;
    CStringList optionValues;
    CStringList optionTexts;
    CStringList optionScripts;
    CString currentValue;
    std::vector<CLayoutItem*> options;
    CTextInputItem* valueField;
    CImageItem* arrow;
    CButtonItem* arrowButton;
    CHTML* listPage = nullptr;

    CDropdownItem();
    ~CDropdownItem() override;
    void Reset() override;
    int32_t GetKind() const override { return kItemDropdown; }
    bool SelectOption(CLayoutItem* option) override;
    void RefreshValue();
    // Opens the list page as a sub-menu below the given page (the drop-down's own page or the page
    // holding it), unless it is open but hidden by the click that closed it.
    void OpenList(CHTML* page);
    // Shows the option whose value the text names (or the text itself); the text the value field shows.
    void ShowValue(const char* text);
    void ShowOption(int32_t index);
    // Puts the value field and the arrow button into the item's own page, for the item's laid-out
    // width (again only when that changed); without "editable" that page is read-only, and a press
    // inside it opens the list.
    void BuildPage();
    // The text the value field's page now holds.
    const char* ShownText() const;
};

class CSliderItem final : public CInputItem {
public:
    double minimum = 0;
    double maximum = 100;
    double increment = 1;
    int32_t GetKind() const override { return kItemSlider; }
    void Reset() override;
    // Value and drag state (slider_items.cpp).
    float value = 0;
    CItemRect thumb{0, 0, 0, 0};
    double dragStartValue = 0;
    int16_t dragStartX = 0;
    int16_t dragStartY = 0;
    bool HitTest(int32_t px, int32_t py) override;
    void Prepare() override;
};

class CRulerItem final : public CInputItem {
public:
    int32_t mode = 0;
    int32_t GetKind() const override { return kItemRuler; }
    void Reset() override;
    // Sizing and painting of its canvas (slider_items.cpp).
    void Prepare() override;
    void PaintControl() override;
};

class CFramesItem final : public CInputItem {
public:
    int32_t mode = 0;
    CUnit* unit = nullptr;
    int32_t GetKind() const override { return kItemFrames; }
    void Reset() override;
    void AttachUnit(CUnit* u) override;
    // Sizing and painting of its canvas, the frame under the pointer (slider_items.cpp).
    int32_t frameUnderPointer = -1;
    void Prepare() override;
    void PaintControl() override;
};

class CColorInputItem final : public CInputItem {
public:
    CString mode;
    double gamma = 0;
    int32_t spectrum = 0;
    uint32_t color = 0;
    int32_t GetKind() const override { return kItemColorInput; }
    void Reset() override;
    // Colours, knob and drag state (slider_items.cpp); colours are red, green, blue, alpha.
    uint8_t current[4] = {0, 0, 0, 255};
    uint8_t first[4] = {0, 0, 0, 255};
    uint8_t second[4] = {255, 255, 255, 255};
    int32_t knob = 5;
    int32_t stopCount = 0;
    int32_t dragStartX = 0;
    int32_t knobPosition = 0;
    double dragStartT = 0;
    CItemRect knobRect{0, 0, 0, 0};
};
