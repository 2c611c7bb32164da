// Check buttons (CCheckButton, script class "CheckButton", type id 302), radio buttons
// (CRadioCheckButton, "RadioCheckButton", 303) and text buttons (CTextButton, "TextButton", 301):
// buttons whose state sets their own rebuild fills. A check or radio button shows a small picture per
// state (off, on, pressed) with one rich-text label to its right; a text button shows a label
// coloured per state, optional pictures beside it and the generated rounded backgrounds.
#pragma once

#include <cstdint>

#include "elements/buttons/button.h"

class CCheckButton : public CButton {
public:
    explicit CCheckButton(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Rebuild(bool flag) override;
    void MarkConvertedFromOldFile() override { converted = 1; }
    void UpgradeLoaded(CObjectFile& file) override;

    // The picture names, in this order: on, off, pressed.
    virtual const char* GetOnImagePath() const { return "image:check_on.gif"; }
    virtual const char* GetOffImagePath() const { return "image:check_off.gif"; }
    virtual const char* GetDownImagePath() const { return "image:check_off_click.gif"; }

    // Set when the loader turned an older "CheckBox" or "RadioButton" into this button: the first
    // rebuild then leaves the button where it stands.
    uint8_t converted = 0;

protected:
    CCheckButton(uint32_t flags, const char* className, int32_t typeId);
    void DeclareCheckProperties(const char* prefix, const char* className, const char* mode);
};

class CRadioCheckButton : public CCheckButton {
public:
    explicit CRadioCheckButton(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    const char* GetOnImagePath() const override { return "image:radio_on.gif"; }
    const char* GetOffImagePath() const override { return "image:radio_off.gif"; }
    const char* GetDownImagePath() const override { return "image:radio_off_click.gif"; }
};

class CTextButton : public CButton {
public:
    explicit CTextButton(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Rebuild(bool flag) override;
    // Sets the four picture links from "attach_images" (all empty outside a project).
    void LinkAttachedImages();
};

// A label made by class name and sized by its own resize method; null when the class is unknown.
CImage* NewButtonLabel();
// Runs the label's resize method with no argument, when its class has one.
void ResizeButtonLabel(CImage* label);

// Registers the check, radio and text button classes.
void RegisterButtonKindClasses();
