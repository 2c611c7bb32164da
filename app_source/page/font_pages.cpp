// The font list and the character chooser as page items.

#include "page/font_pages.h"

#include <cstdio>
#include <cstring>

#include "core/charset.h"
#include "core/vector.h"
#include "elements/text/installed_fonts.h"
#include "page/html.h"
#include "page/items/input_items.h"
#include "page/items/item_pools.h"

namespace {

// The page item of one family of the installed-font list: its picture as page pixels, ink black on
// white.
CFontEntry* MakeEntry(const CInstalledFamily& family) {
    auto* entry = new CFontEntry();
    // The entry belongs to Entries(), which deletes it in FreeEntries, yet the same pointer is
    // appended to each page that lists fonts. Those pages hand their items to ReleaseLayoutItem,
    // so the mark has to keep a shared entry from being released with a page.
    entry->releasable = 0;
    entry->family = family.name;
    entry->trueType = family.truetype;
    // Sizes below 1 are raised to 1 so the picture has at least one pixel. The loops below still
    // run over the family's own size, so a 0 by 0 preview becomes a single white pixel.
    entry->width = family.width < 1 ? 1 : family.width;
    entry->height = family.height < 1 ? 1 : family.height;
    entry->widthMode = 1;
    entry->heightMode = 1;
    // The cast comes before the multiplication, so the product is computed in size_t and not in 32
    // bits.
    entry->preview.assign(static_cast<size_t>(entry->width) * entry->height, 0xFFFFFF);
    for (int32_t y = 0; y < family.height; y++)
        for (int32_t x = 0; x < family.width; x++)
            if (PreviewInkAt(family.preview, family.previewStride, family.width, family.height, x, y))
                entry->preview[static_cast<size_t>(y) * entry->width + x] = 0;
    return entry;
}

void FreeEntries();

std::vector<CFontEntry*>& Entries() {
    // Built on the first call, which also fixes its place in the order of clean-up at exit; see
    // the atexit call in PageFontEntries.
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
    // The length is passed explicitly, so text needs no terminator: AppendCodeRow hands in the
    // address of a single char.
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
        // The button goes into the flat list before the grey cell, and kItemButtonEnd after that
        // cell's end, so the cell and its character lie inside the button's span. The plain cell
        // opened just before is closed straight after the button item. Moving any of these appends
        // changes what nests in what.
        CButtonItem* button = NewButtonItem();
        button->style = 1;
        button->state = 1;
        button->controlKind = 1;
        button->flat = 2;
        char script[32];
        // Code 65 gives "Choose (65)". The longest int32_t takes 11 characters, so with the 9
        // fixed ones and the terminator 21 of the 32 bytes are used.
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
        // A wide character leaves the byte text empty and stores one UTF-16 unit, so a code must
        // fit in 16 bits.
        if (wide) {
            character = CharacterItem("", 0);
            const char16_t unit = static_cast<char16_t>(code);
            character->wideText.AppendChar(unit);
            character->wide = 1;
        } else {
            // Codes above 127 turn into the byte of the same value: 233 is stored as 0xE9, and its
            // glyph depends on the character set in use.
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
    // A separate flag, not an empty list, records that the work is done, so a system without
    // installed families is not asked again on each call.
    if (!built) {
        built = true;
        const int32_t count = InstalledFamilyCount();
        entries.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; i++) entries.push_back(MakeEntry(InstalledFamilyAt(i)));
        // Entries() was called above, so its static vector is already constructed when this
        // handler is registered. Exit runs these in reverse order: the entries are deleted first
        // and the vector is destroyed afterwards.
        std::atexit(FreeEntries);
    }
    return entries;
}

void AppendFontOptions(CHTML* page, bool trueTypeOnly) {
    // The kind check is what makes the static_cast below valid; any other owner returns with the
    // page untouched.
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
        // The values, texts, scripts and option buttons are parallel lists, one element each per
        // family. The null script is added to keep the indices in step.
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
    // The three vectors are parallel: index r gives the first code, last code and heading of one
    // range.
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
        // Both ends are inclusive and the last row is cut at the range's end. Codes 32 to 255 make
        // 14 full rows, the last from 240 to 255; a range of 32 to 41 makes one row of ten.
        for (int32_t code = first; code <= last; code += 16)
            AppendCodeRow(page, code, code + 15 < last ? code + 15 : last, wide);
    }
    page->Append(NewStructureItem(kItemTableEnd));
}
