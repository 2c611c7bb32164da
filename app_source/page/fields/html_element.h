// CHTMLElement (script class "HTMLElement", type id 332): the rich-text element placed on a frame. Its
// text is a page in the page language kept in init_text, laid out into the element's canvas with the
// element's own font. In the editor every update takes the text from init_text again; in a run the page
// keeps what scripts set. The element saves no items: its children are rebuilt from its text.
#pragma once

#include <cstdint>
#include <string>

#include "page/fields/text_field.h"
#include "object/type_ids.h"

class CDeviceContext;

class CHTMLElement : public CTextFieldBase {
public:
    explicit CHTMLElement(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    bool CanBeSprite() const override { return false; }
    bool GetSimpleSprite() const override { return true; }
    void SetModified(CObject* source) override { CObject::SetModified(source); }
    void AfterPropertyChange(int32_t index) override;
    bool PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) override;
    bool EnsureLoaded(bool flag) override;
    void Update(uint32_t flags) override;
    // The element's own font replaces the page fonts of the settings.
    void SetPageFont() override;

    // ---- accessors ----
    const char* GetFontFace() const;
    double GetFontHeight() const;
    bool GetFontBold() const;
    bool GetFontItalic() const;
    int32_t GetCharset() const;
    const char* GetInitText() const;
    void SetInitText(const char* text);
    const char* GetExportStyle() const;
    const char* GetExportFlashFont() const;
    // export_adjust clamped to -5..5.
    double GetExportAdjust() const;
    // export_extended_font, or the project's export_fonts_as for "project" ("project" without one).
    const char* GetExportExtendedFont();
    // The text colour as 0xRRGGBB.
    uint32_t GetTextColor() const;
    bool IsFlashStyle() const;
    // Sprite style with the "sunken" font mode.
    bool IsSunkenText();
    // Selects the font of a font record of the laid-out page at 96 dots per inch.
    void SelectFont(CDeviceContext* dc, const CFontItem& font) const;
    // Puts init_text in as the page source, parses and lays the page out for the canvas width.
    bool LayoutFromInitText();
    // init_text laid out for the export and written as the player's HTML (PlayerHtmlFromPage).
    std::string GetPlayerHtml();
    // The visible text of the laid-out page as UTF-8 (words, their spaces), for the exported font.
    std::string GetPageTextUtf8();
    // The element is being prepared for an export: its font grows by export_adjust.
    bool preparedForExport = false;

};

CHTMLElement* AsHTMLElement(CUnit* unit);
// The pixel height of a font record as the element draws it: ceil(points x step scale / 7.5).
int32_t HTMLElementFontPixels(const CFontItem& font);
// The laid-out page as the Flash player's HTML: a <p align> per laid-out line, <font face size color>
// (size: the em in pixels the preview draws), <b>, <i>, <u>, <a href target> and <img>; text and values
// escaped, values double-quoted, characters past ASCII as UTF-8.
std::string PlayerHtmlFromPage(CHTML* page);
// Registers the HTMLElement class in place of its stand-in.
void RegisterHTMLElementClass();
