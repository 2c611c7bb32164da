// Free lists of layout items: a parse takes its items here and the page gives them back before it
// parses again, so items are made once and reused. The lists only grow.
#pragma once

#include <cstdint>

#include "page/items/input_items.h"
#include "page/items/layout_item.h"

CLayoutItem* NewStructureItem(int32_t kind);
CCharItem* NewCharacterItem();
CImageItem* NewImageItem();
CButtonItem* NewButtonItem();
CPictureItem* NewPictureItem();
CTableItem* NewTableItem();
CTableRowItem* NewTableRowItem();
CTableCellItem* NewTableCellItem();
CFontItem* NewFontItem(const CFontItem* source);
CGroupBoxItem* NewGroupBoxItem();
CTabControlItem* NewTabControlItem();
CRectangleItem* NewRectangleItem();
CProgressItem* NewProgressItem();
CInputItem* NewInputItem(int32_t kind);
CTextInputItem* NewTextInputItem(int32_t kind);
CTimeInputItem* NewTimeInputItem();
CDropdownItem* NewDropdownItem();
CSliderItem* NewSliderItem();
CRulerItem* NewRulerItem();
CFramesItem* NewFramesItem();
CColorInputItem* NewColorInputItem();

// Resets the item and puts it back on the list its kind names; an embedded item (releasable 0) and a
// font list entry are left alone.
void ReleaseLayoutItem(CLayoutItem* item);

// Items taken and not yet given back, and items made since the start (for the tests and benchmarks).
int64_t LiveLayoutItems();
int64_t ConstructedLayoutItems();
// The number of items waiting on the list of that kind.
int32_t PooledLayoutItems(int32_t kind);
