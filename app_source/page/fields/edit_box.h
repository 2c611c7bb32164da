// CEditBox (script class "EditBox", type id 344): the input field placed on a frame. In a run it is an
// editable page that moves the focus on with the Tab key in its tab order and can be bound to a script
// variable: every tick shows the variable's value, every change of the text writes it back.
#pragma once

#include <cstdint>

#include "page/fields/text_field.h"
#include "object/type_ids.h"

class CActionScript;
class CCollectionUnit;

class CEditBox : public CTextFieldBase {
public:
    explicit CEditBox(uint32_t flags);
    ~CEditBox() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    bool CanBeSprite() const override { return false; }
    bool CanHaveVelocity() const override { return false; }
    bool GetSimpleSprite() const override { return true; }
    void SetModified(CObject* source) override;
    void AfterPropertyChange(int32_t index) override;
    // A bordered edit box is filled, an unbordered one is not (the player's Border flag does both).
    bool ShowsBackground() override { return GetBooleanProperty("border"); }
    bool EnsureLoaded(bool flag) override;
    void Update(uint32_t flags) override;
    bool PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) override;
    void Tick(double frameRate, uint32_t flags, CScriptContext* ctx) override;

    // ---- accessors ----
    const char* GetFontFace() const;
    double GetFontHeight() const;
    bool GetFontBold() const;
    bool GetFontItalic() const;
    const char* GetInitText() const;
    const char* GetVariable() const;
    bool IsPassword() const;
    int32_t GetMaxLength() const;
    bool GetMaxLengthOn() const;
    bool GetExportFont() const;
    // export_adjust clamped to -5..5.
    double GetExportAdjust() const;
    // Typing writes the variable: set_value on and readOnly off.
    bool GetSetValue() const;
    // "center" 3, "right" 2, any other value 1.
    int32_t GetAlignmentCode() const;
    int32_t GetTabOrder() const;

    // ---- the bound variable ----
    // Builds and runs the script of getEditValue and setEditValue for the run (not for an export).
    bool WriteEditValueFunctions(uint32_t flags, int32_t target, CScriptContext* ctx);
    // The scope object of the variable (and its name when asked for).
    CObject* ResolveLinkTarget(CString* name);
    // Writes the field's text into the variable when the field may.
    void PushEditValue();
    // The newest edit-value script, or null.
    CActionScript* EditValueScript() const { return editValueScript; }
    int32_t EditValueScriptCount() const;

    // ---- the tab order and the scroll bar ----
    void NextInTabOrder();
    void PreviousInTabOrder() {}

    // The characters an export's font gets by the character-set switches, in one buffer shared by
    // all calls (valid until the next call).
    const char* GetExportCharacters(bool multiByte);

private:
    CCollectionUnit* editValueScripts = nullptr;
    CActionScript* editValueScript = nullptr;
};

CEditBox* AsEditBox(CUnit* unit);
