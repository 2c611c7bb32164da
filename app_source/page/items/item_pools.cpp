// The free lists of layout items, one per item class (and one per kind group of the input classes).

#include "page/items/item_pools.h"

#include <cstdlib>
#include <vector>

namespace {

// Hands out layout items from free lists and takes them back for reuse. Take pops a waiting item
// or constructs one when the list is empty, and the New functions for shared lists then set the
// kind. ReleaseLayoutItem finds the list from that kind through PoolOf, so PoolOf must name the
// list the matching New function took from. The enum values index the array of lists, which
// kPoolCount sizes.
enum Pool : int32_t {
    kPoolStructure, kPoolCharacter, kPoolImage, kPoolButton, kPoolPicture, kPoolTable, kPoolRow, kPoolCell,
    kPoolFont, kPoolGroupBox, kPoolTabControl, kPoolRectangle, kPoolProgress, kPoolInput, kPoolTextInput,
    kPoolTime, kPoolDropdown, kPoolSlider, kPoolRuler, kPoolFrames, kPoolColor, kPoolCount,
    kPoolNone = -1,
};

// A list owns the items waiting on it; a taken item is on no list until it is released.
std::vector<CLayoutItem*> g_pools[kPoolCount];
int64_t g_live = 0;
int64_t g_constructed = 0;

// Kinds that share a class share a list, so a released radio item can come back as a check box.
// Kinds without a case, such as kItemBreak, count as plain CLayoutItem objects; a new item class
// needs its own case, or Take would cast its objects to the wrong type.
int32_t PoolOf(int32_t kind) {
    switch (kind) {
    case kItemChar: return kPoolCharacter;
    case kItemImage: return kPoolImage;
    case kItemButton: return kPoolButton;
    case kItemPicture: return kPoolPicture;
    case kItemTable: return kPoolTable;
    case kItemRow: return kPoolRow;
    case kItemCell: return kPoolCell;
    case kItemFont: return kPoolFont;
    case kItemGroupBox: return kPoolGroupBox;
    case kItemTabControl: return kPoolTabControl;
    case kItemRectangle: return kPoolRectangle;
    case kItemProgress: return kPoolProgress;
    case kItemInput: case kItemRadio: case kItemCheckBox: return kPoolInput;
    case kItemPageInput: case kItemTextInput: case kItemTextArea: case kItemPassword: return kPoolTextInput;
    case kItemTime: return kPoolTime;
    case kItemDropdown: return kPoolDropdown;
    case kItemSlider: return kPoolSlider;
    case kItemRuler: return kPoolRuler;
    case kItemFrames: return kPoolFrames;
    case kItemColorInput: return kPoolColor;
    case kItemFontEntry: case kItemReserved: return kPoolNone;
    default: return kPoolStructure;
    }
}

// At the end of the program the lists are emptied and their items deleted; an item that owns a page
// gives that page's items back while it goes, so the lists are walked until all stay empty.
void FreePools() {
    for (bool more = true; more;) {
        more = false;
        for (std::vector<CLayoutItem*>& list : g_pools) {
            while (!list.empty()) {
                CLayoutItem* item = list.back();
                // The item leaves the list before the delete, because its destructor may push
                // other items onto this same list.
                list.pop_back();
                delete item;
                more = true;
            }
        }
    }
}

template <class T>
T* Take(Pool pool) {
    // This static exists once for each T, so FreePools may be registered several times; a later
    // run has only newly returned items to delete.
    static bool registered = std::atexit(FreePools) == 0;
    (void)registered;
    std::vector<CLayoutItem*>& list = g_pools[pool];
    T* item;
    if (list.empty()) {
        item = new T();
        g_constructed++;
    } else {
        item = static_cast<T*>(list.back());
        list.pop_back();
    }
    // New items are reset too, so both paths give the same state: a fresh cell has vAlign 0 until
    // its Reset sets kAlignMiddle.
    item->Reset();
    g_live++;
    return item;
}

}  // namespace

CLayoutItem* NewStructureItem(int32_t kind) {
    CLayoutItem* item = Take<CLayoutItem>(kPoolStructure);
    // Set after Take, whose Reset clears it. The kind must be one that PoolOf maps to
    // kPoolStructure, since the release goes by this value.
    item->kind = static_cast<uint16_t>(kind);
    return item;
}
CCharItem* NewCharacterItem() { return Take<CCharItem>(kPoolCharacter); }
CImageItem* NewImageItem() { return Take<CImageItem>(kPoolImage); }
CButtonItem* NewButtonItem() { return Take<CButtonItem>(kPoolButton); }
CPictureItem* NewPictureItem() { return Take<CPictureItem>(kPoolPicture); }
CTableItem* NewTableItem() { return Take<CTableItem>(kPoolTable); }
CTableRowItem* NewTableRowItem() { return Take<CTableRowItem>(kPoolRow); }
CTableCellItem* NewTableCellItem() { return Take<CTableCellItem>(kPoolCell); }
CFontItem* NewFontItem(const CFontItem* source) {
    CFontItem* item = Take<CFontItem>(kPoolFont);
    // With a null source the font keeps the values of Reset, Arial in size 3.
    if (source != nullptr) item->CopyFrom(*source);
    return item;
}
CGroupBoxItem* NewGroupBoxItem() { return Take<CGroupBoxItem>(kPoolGroupBox); }
CTabControlItem* NewTabControlItem() { return Take<CTabControlItem>(kPoolTabControl); }
CRectangleItem* NewRectangleItem() { return Take<CRectangleItem>(kPoolRectangle); }
CProgressItem* NewProgressItem() { return Take<CProgressItem>(kPoolProgress); }
CInputItem* NewInputItem(int32_t kind) {
    CInputItem* item = Take<CInputItem>(kPoolInput);
    item->kind = static_cast<uint16_t>(kind);
    return item;
}
CTextInputItem* NewTextInputItem(int32_t kind) {
    CTextInputItem* item = Take<CTextInputItem>(kPoolTextInput);
    item->kind = static_cast<uint16_t>(kind);
    return item;
}
CTimeInputItem* NewTimeInputItem() { return Take<CTimeInputItem>(kPoolTime); }
CDropdownItem* NewDropdownItem() { return Take<CDropdownItem>(kPoolDropdown); }
CSliderItem* NewSliderItem() { return Take<CSliderItem>(kPoolSlider); }
CRulerItem* NewRulerItem() { return Take<CRulerItem>(kPoolRuler); }
CFramesItem* NewFramesItem() { return Take<CFramesItem>(kPoolFrames); }
CColorInputItem* NewColorInputItem() { return Take<CColorInputItem>(kPoolColor); }

void ReleaseLayoutItem(CLayoutItem* item) {
    if (item == nullptr || item->releasable == 0) return;
    // The list is looked up before Reset, which clears the stored kind.
    int32_t pool = PoolOf(item->GetKind());
    if (pool == kPoolNone) return;
    // Resetting here as well as in Take lets go of picture references and large blocks while the
    // item waits. The caller must forget its pointer, as the next Take may hand the item out.
    item->Reset();
    g_pools[pool].push_back(item);
    g_live--;
}

int64_t LiveLayoutItems() { return g_live; }
int64_t ConstructedLayoutItems() { return g_constructed; }

int32_t PooledLayoutItems(int32_t kind) {
    int32_t pool = PoolOf(kind);
    return pool == kPoolNone ? 0 : static_cast<int32_t>(g_pools[pool].size());
}
