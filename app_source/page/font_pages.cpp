// The font list and the character chooser as page items.

#include "page/font_pages.h"

#include <cstdio>
#include <cstring>

#include "core/charset.h"
#include "core/vector.h"
#include "page/html.h"
#include "page/items/input_items.h"
#include "page/items/item_pools.h"
#include "platform/device_context.h"
#include "platform/fonts.h"

namespace {

constexpr int32_t kPreviewHeight = 16;
constexpr int32_t kPreviewMaxWidth = 8 * kPreviewHeight;

// The family's name drawn in black on white in its own font.
void DrawPreview(CFontEntry* entry) {
    CLogFont description{};
    description.height = -kPreviewHeight + 3;
    description.weight = kWeightNormal;
    std::snprintf(description.faceName, sizeof description.faceName, "%s", entry->family.data);
    CFont* font = CreateFontIndirect(description);
    CDeviceContext dc;
    CFont* saved = dc.SelectFont(font);
    int32_t cx = 0, cy = 0;
    dc.GetTextExtentAnsi(entry->family.data, entry->family.length, &cx, &cy);
    entry->width = cx < 1 ? 1 : cx > kPreviewMaxWidth ? kPreviewMaxWidth : cx;
    entry->height = cy < 1 ? kPreviewHeight : cy;
    entry->widthMode = 1;
    entry->heightMode = 1;
    entry->preview.assign(static_cast<size_t>(entry->width) * entry->height, 0xFFFFFF);
    if (dc.CreateBitmap(entry->width, entry->height, 32)) {
        dc.FillRect(CRect{0, 0, entry->width, entry->height}, 0xFFFFFF);
        dc.SetBkMode(kBkTransparent);
        dc.SetTextColor(0);
        dc.TextOutAnsi(0, 0, entry->family.data, entry->family.length);
        for (int32_t y = 0; y < entry->height; y++)
            for (int32_t x = 0; x < entry->width; x++)
                entry->preview[static_cast<size_t>(y) * entry->width + x] = dc.GetPixel(x, y);
    }
    dc.SelectFont(saved);
    DeleteFont(font);
}

int AddFamily(const CLogFont* description, const CTextMetrics*, uint32_t fontType, void* parameter) {
    auto* list = static_cast<std::vector<CFontEntry*>*>(parameter);
    auto* entry = new CFontEntry();
    entry->releasable = 0;
    entry->family = description->faceName;
    entry->trueType = fontType == kTrueTypeFontType ? 1 : 0;
    DrawPreview(entry);
    list->push_back(entry);
    return 1;
}

void FreeEntries();

std::vector<CFontEntry*>& Entries() {
    static std::vector<CFontEntry*> entries;
    return entries;
}

void FreeEntries() {
    for (CFontEntry* e : Entries()) delete e;
    Entries().clear();
}

// A cell of the character grid.
CTableCellItem* Cell(uint32_t background, bool hasBackground) {
    CTableCellItem* cell = NewTableCellItem();
    cell->backgroundColor = background;
    cell->hasBackground = hasBackground ? 1 : 0;
    return cell;
}

void AppendRowEnd(CHTML* page) {
    page->Append(NewStructureItem(kItemCellEnd));
    page->Append(NewStructureItem(kItemRowEnd));
}

CCharItem* CharacterItem(const char* text, int32_t n) {
    CCharItem* c = NewCharacterItem();
    c->text.AssignBytes(n, text);
    return c;
}

void AppendCodeRow(CHTML* page, int32_t first, int32_t last, bool wide) {
    // The spacer row.
    page->Append(NewTableRowItem());
    CTableCellItem* spacer = Cell(0, false);
    spacer->height = 4;
    spacer->heightMode = 1;
    page->Append(spacer);
    AppendRowEnd(page);
    page->Append(NewTableRowItem());
    for (int32_t code = first; code <= last; code++) {
        page->Append(Cell(0, false));
        CButtonItem* button = NewButtonItem();
        button->style = 1;
        button->state = 1;
        button->controlKind = 1;
        button->flat = 2;
        char script[32];
        std::snprintf(script, sizeof script, "Choose (%d)", code);
        button->SetAttribute("onMouseUp", script);
        button->object = page->boundObject;
        page->buttons.push_back(button);
        page->Append(button);
        page->Append(NewStructureItem(kItemCellEnd));
        CTableCellItem* cell = Cell(0xF0F0F0, true);
        cell->width = 20;
        cell->widthMode = 1;
        cell->hAlign = kAlignCenter;
        button->children.push_back(cell);
        page->Append(cell);
        CCharItem* character;
        if (wide) {
            character = CharacterItem("", 0);
            const char16_t unit = static_cast<char16_t>(code);
            character->wideText.AppendChar(unit);
            character->wide = 1;
        } else {
            const char byte = static_cast<char>(code);
            character = CharacterItem(&byte, 1);
        }
        page->Append(character);
        page->Append(NewStructureItem(kItemCellEnd));
        page->Append(NewStructureItem(kItemButtonEnd));
    }
    page->Append(NewStructureItem(kItemRowEnd));
}

}  // namespace

const std::vector<CFontEntry*>& PageFontEntries() {
    std::vector<CFontEntry*>& entries = Entries();
    static bool built = false;
    if (!built) {
        built = true;
        EnumFontFamilies(0, AddFamily, &entries);
        std::atexit(FreeEntries);
    }
    return entries;
}

void AppendFontOptions(CHTML* page, bool trueTypeOnly) {
    if (page->ownerInput == nullptr || page->ownerInput->GetKind() != kItemDropdown) return;
    auto* dropdown = static_cast<CDropdownItem*>(page->ownerInput);
    for (CFontEntry* entry : PageFontEntries()) {
        if (trueTypeOnly && !entry->trueType) continue;
        CButtonItem* button = NewButtonItem();
        button->style = 5;
        button->hPlus = button->vPlus = 0;
        button->owner = dropdown;
        button->SetAttribute("optionMouseUp", "");
        page->buttons.push_back(button);
        page->Append(button);
        dropdown->optionValues.Add(entry->family.data);
        dropdown->optionTexts.Add(entry->family.data);
        dropdown->optionScripts.Add(nullptr);
        dropdown->options.push_back(button);
        page->Append(NewTableRowItem());
        CTableCellItem* cell = NewTableCellItem();
        button->children.push_back(cell);
        page->Append(cell);
        page->Append(entry);
        AppendRowEnd(page);
    }
    page->background = 0xFFFFFF;
}

void AppendCharacterGrid(CHTML* page, const char* group) {
    CVector firsts, lasts, names;
    // The named groups are Unicode ranges (wide characters); an unknown name gives 8-bit 32-255.
    bool wide = UnicodeRangesOf(group, firsts, lasts, names);
    CTableItem* table = NewTableItem();
    table->cellPadding = 2;
    page->Append(table);
    for (int32_t r = 0; r < firsts.count; r++) {
        int32_t first = firsts.GetInt(r), last = lasts.GetInt(r);
        const char* heading = static_cast<const char*>(names.GetPointer(r));
        page->Append(NewTableRowItem());
        CTableCellItem* cell = Cell(0xE0E0E0, true);
        cell->borderColor = 0x808080;
        cell->widthMode = 7;
        page->Append(cell);
        page->Append(CharacterItem(heading != nullptr ? heading : "", heading != nullptr ? static_cast<int32_t>(std::strlen(heading)) : 0));
        AppendRowEnd(page);
        for (int32_t code = first; code <= last; code += 16)
            AppendCodeRow(page, code, code + 15 < last ? code + 15 : last, wide);
    }
    page->Append(NewStructureItem(kItemTableEnd));
}
