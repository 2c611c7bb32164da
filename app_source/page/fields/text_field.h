// The text fields: CTextFieldBase stands between the page unit and the three field classes (TextField,
// HTMLElement, EditBox). It adds the property set of the player's TextField class, a current format
// held by value, focus between the fields of one drawing surface, and the sizing rules they share.
// CTextField (script class "TextField", type id 372) is the field scripts create.
#pragma once

#include <cstdint>

#include "elements/buttons/scroll_element.h"
#include "page/fields/text_format.h"
#include "page/html.h"

constexpr int32_t kTypeTextField = 372;

class CTextFieldBase : public CHTML {
public:
    explicit CTextFieldBase(uint32_t flags);
    ~CTextFieldBase() override;
    // "text" and "htmlText" read and write the page source; "textWidth" and "textHeight" are the
    // preferred size of the laid-out text for the canvas width.
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
    bool IsSprite() const override { return true; }
    bool ResetsCenterForExport() const override { return true; }
    void SetModified(CObject* source) override { CObject::SetModified(source); }
    // Whether the field's box is filled with its background colour (in the player too): "background".
    virtual bool ShowsBackground() { return HasBackground(); }
    bool OnMouseButton(void* origin, int32_t x, int32_t y, int32_t buttonState, int32_t nested) override;
    bool OnDoubleClick(void* origin, int32_t x, int32_t y, int32_t nested) override;
    bool PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) override;
    // The width and height of a page set its canvas size instead of scaling it.
    void SetWidth(double w) override;
    void SetHeight(double h) override;

    // Whether the selectable property is set.
    bool IsSelectable() const;
    // The size of a field made by createTextField, with a white canvas (100 pixels for a side below 1).
    bool SizeNewField();
    // Fits the canvas to the laid-out text: the width for no available width, the height for the width.
    void FitToText(bool fitWidth, bool fitHeight);
    // Copies a format's properties over the current format.
    void CopyFormat(CTextFormat* format);
    // Marks the page for a reparse and updates the field.
    void Reparse();
    // The focus moves to this field from the surface's focused field (none: just gained).
    void TakeFocus();
    void LoseFocus();
    // The first ScrollElement of the field's container whose target is this field.
    CObject* FindScrollElement();
    // Moves the linked scroll bar's slider to where the page now stands in its overflow.
    void TellScrollElement();

    CTextFormat format;

protected:
    // What an edit box and a rich-text element do after a property change: "border" and "wordWrap"
    // switch the box's own flags, and outside a run any change but a drawing into another canvas's key
    // colour marks the element changed.
    void BoxPropertyChanged(int32_t index);
    // Makes the canvas surface of the set size when it has no pixels; false when the raster layer refuses.
    bool EnsureCanvas();
    // Sets the canvas to the size: the memory is resized keeping the format, a new canvas is made with
    // three bytes per pixel. A size the raster layer refuses keeps the canvas as it was.
    bool SetCanvasSize(int32_t width, int32_t height);
};

class CTextField : public CTextFieldBase {
public:
    explicit CTextField(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
    void SetModified(CObject* source) override;
    void AfterPropertyChange(int32_t index) override;
    void SetFontKindFont() override { ApplyTextFormat(); }
    // The page font from the current format.
    void ApplyTextFormat();
};

// The field the drawing surface's focus is on (null when none).
CTextFieldBase* FocusedTextField(CObject* surface);
void SetFocusedTextField(CObject* surface, CTextFieldBase* field);
// The field when the unit is one of the text-field classes, else null.
CTextFieldBase* AsTextField(CUnit* unit);
// The text-field method table (TextField and EditBox share it).
void RegisterTextFieldMethods(CUnit* prototype);
// Registers TextField, TextFormat and EditBox; start-up calls it before the table is built.
void RegisterFieldClasses();
