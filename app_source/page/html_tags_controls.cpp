// Images, links and buttons, and the input tags (INPUT, SELECT, ELEMENT, OPTION, TREE, SLIDER).

#include <algorithm>
#include <cstring>

#include "core/paths.h"
#include "core/registry.h"
#include "object/object.h"
#include "page/html_color.h"
#include "page/html_interpreter.h"
#include "page/items/item_pools.h"

namespace {

// Builds the items for images, links and buttons from a tag's attributes. Each handler walks the
// attributes in order, fills an item taken from the pools and appends it once the walk is done, so
// a later attribute can override an earlier one. Both handlers look up style names in one table
// and pass names they don't know on to the button as attributes. A button opens in the item list
// with its own item and closes with a button end item; for links, containerStack remembers the
// enclosing item between the two tags.
struct StyleRow {
    const char* name;
    uint8_t style;
    uint8_t controlKind;  // 0: unchanged
    // Such a name matches in TagImage alone; on a link it falls through to SetAttribute.
    bool imageOnly;
};

// checkbutton, checktoolbutton and radiotoolbutton share style 8 and are told apart by controlKind
// 7, 8 and 9.
constexpr StyleRow kStyles[] = {
    {"button", 1, 1, false},      {"toolbutton", 2, 0, false},     {"dropbutton", 3, 0, false},
    {"highlight", 4, 0, false},   {"menuitem", 5, 0, false},       {"showfocus", 6, 0, false},
    {"radiobutton", 7, 6, false}, {"checkbutton", 8, 7, false},    {"checktoolbutton", 8, 8, true},
    {"radiotoolbutton", 8, 9, true},
};

const StyleRow* FindStyle(const CPageTag& tag, int32_t i, bool image) {
    for (const StyleRow& row : kStyles)
        if (tag.Is(i, row.name) && (image || !row.imageOnly)) return &row;
    return nullptr;
}

void ApplyStyle(CButtonItem* button, const StyleRow& row) {
    button->style = row.style;
    // A row with 0 keeps the kind set before: a BUTTON tag with toolbutton gets style 2 but keeps
    // controlKind 1.
    if (row.controlKind != 0) button->controlKind = row.controlKind;
    if (row.style == 1) button->state = 1;
    // Resets the margins at this point in the attribute order: hplus=4 is lost before highlight
    // and kept after it.
    if (row.style == 4 || row.style == 5) button->hPlus = button->vPlus = 0;
}

// Keeps the value within what int8_t holds: "200" gives 127, "-5" gives 0.
int8_t SmallByte(const char* v) { return static_cast<int8_t>(std::clamp(AttributeInt(v), 0, 127)); }

}  // namespace

// ---- images ----

void CPageInterpreter::TagImage(CPageTag& tag) {
    CImageItem* image = NewImageItem();
    image->hAlign = static_cast<uint8_t>(hAlign);
    image->vAlign = static_cast<uint8_t>(vAlign);
    bool widthGiven = false, heightGiven = false, hasSource = false, hasObject = false;
    bool useCache = page->GetTypeId() != 332;
    CButtonItem* button = nullptr;
    // The button is made on first need, by a style name or an unknown attribute. Until then hplus,
    // vplus, flat and reparse have nothing to act on and are passed over.
    auto makeButton = [&]() {
        if (button == nullptr) {
            button = NewButtonItem();
            button->pageName = fileName;
            button->sourceLine = page->lineCounter;
        }
        return button;
    };
    for (int32_t i = 0; i < tag.Count(); i++) {
        const char* v = tag.Value(i);
        if (tag.Is(i, "src")) {
            // Names with a colon, network paths and absolute paths are used as they stand;
            // "logo.png" becomes "image:logo.png".
            if (strchr(v, ':') != nullptr || strncmp(v, "\\\\", 2) == 0 || IsAbsolutePath(v)) {
                image->imageName = v;
            } else {
                image->imageName = "image:";
                image->imageName.Append(v);
            }
            hasSource = true;
        } else if (tag.Is(i, "object")) {
            CUnit* value = Evaluate(v);
            if (value != nullptr && value->IsObject() && value->IsImage()) {
                image->SetPicture(value);
                page->AddPageUnit(value, nullptr);
            }
            hasObject = true;
        } else if (tag.Is(i, "eval")) {
            CString text;
            EvaluateText(v, text);
            image->imageName = IsAbsolutePath(text.data) ? "" : "image:";
            image->imageName.Append(text.data);
            hasSource = true;
        } else if (tag.Is(i, "WIDTH")) {
            image->width = AttributeInt(v);
            widthGiven = true;
        } else if (tag.Is(i, "HEIGHT")) {
            image->height = AttributeInt(v);
            heightGiven = true;
        } else if (tag.Is(i, "ALIGN")) {
            if (CompareNoCase(v, "RIGHT") == 0) image->hAlign = kAlignFloatRight;
            else if (CompareNoCase(v, "TOP") == 0) image->vAlign = kAlignTop;
            else if (CompareNoCase(v, "MIDDLE") == 0) image->vAlign = kAlignMiddle;
            else if (CompareNoCase(v, "BOTTOM") == 0) image->vAlign = kAlignBottom;
        } else if (tag.Is(i, "HSPACE")) {
            image->hSpace = SmallByte(v);
        } else if (tag.Is(i, "VSPACE")) {
            image->vSpace = SmallByte(v);
        } else if (tag.Is(i, "hplus")) {
            if (button != nullptr) button->hPlus = SmallByte(v);
        } else if (tag.Is(i, "vplus")) {
            if (button != nullptr) button->vPlus = SmallByte(v);
        } else if (const StyleRow* row = FindStyle(tag, i, true)) {
            ApplyStyle(makeButton(), *row);
        } else if (tag.Is(i, "nocache")) {
            useCache = false;
        } else if (tag.Is(i, "surface")) {
        } else if (tag.Is(i, "flat") || tag.Is(i, "flatter")) {
            if (button != nullptr) button->flat = tag.Is(i, "flat") ? 1 : 2;
        } else if (tag.Is(i, "reparse")) {
            if (button != nullptr) button->reparse = strcmp(v, "all") == 0 ? 4 : 1;
        } else {
            // An unlisted attribute turns the image into a button. surface has an empty branch
            // above, so it does not.
            makeButton()->SetAttribute(tag.Name(i), v);
        }
    }
    // The load sits inside the condition: it runs only if there is no picture yet and WIDTH and
    // HEIGHT are not both given. The tag is dropped if it names no source or object, or if that
    // load brings no picture; with both sizes given the item stays without one.
    if ((!hasSource && !hasObject) ||
        (image->picture == nullptr && !(widthGiven && heightGiven) &&
         (image->SetPicture(useCache ? LoadCachedPageUnit(page, image->imageName.data)
                                     : LoadPageUnit(page, image->imageName.data)),
          image->picture == nullptr))) {
        // Neither item is in the page's lists yet, so both must be released here.
        ReleaseLayoutItem(image);
        if (button != nullptr) ReleaseLayoutItem(button);
        return;
    }
    if (image->picture != nullptr && image->picture->IsObject()) {
        auto* unit = static_cast<CImage*>(static_cast<CObject*>(image->picture));
        CRect bounds = unit->GetLocalBounds(0);
        int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
        if (CBitmap* bitmap = AsBitmap(unit)) {  // a clone shares the canvas before it has bounds of its own
            w = bitmap->CanvasWidth();
            h = bitmap->CanvasHeight();
        }
        // Each missing size is taken from the picture on its own, without scaling: a 200 by 100
        // picture with WIDTH 50 becomes 50 by 100.
        if (!widthGiven) image->width = w;
        if (!heightGiven) image->height = h;
    }
    if (button != nullptr) {
        button->children.push_back(image);
        button->object = page->boundObject;
        button->hSpace = button->hPlus;
        button->vSpace = button->vPlus;
        button->flat |= flatButtons ? 1 : 0;
        page->buttons.push_back(button);
        page->Append(button);
    } else {
        page->AddChild(image);
    }
    // Comes after the size is settled, because the space is added on both sides: width 40 with
    // hSpace 5 gives 50.
    image->width += 2 * image->hSpace;
    image->height += 2 * image->vSpace;
    // The image has to follow its button and come before the button end item, which marks what
    // belongs to the button.
    page->Append(image);
    if (button != nullptr) Structure(kItemButtonEnd);
}

// ---- links and buttons ----

void CPageInterpreter::TagLink(CPageTag& tag) {
    if (tag.closing) {
        CLayoutItem* current = page->currentItem;
        // The opening tag put the hover font into the item list, so the running font must be
        // appended again for the text after the link.
        if (current != nullptr && current->GetKind() == kItemButton &&
            static_cast<CButtonItem*>(current)->hoverFont != nullptr)
            AppendFontCopy();
        if (containerStack.empty()) {
            page->currentItem = nullptr;
        } else {
            page->currentItem = containerStack.back();
            containerStack.pop_back();
        }
        Structure(kItemButtonEnd);
        return;
    }
    // Saves the enclosing item, which may be null, so that the closing tag can restore it when
    // links are nested.
    containerStack.push_back(page->currentItem);
    CButtonItem* button = NewButtonItem();
    page->currentItem = button;
    button->pageName = fileName;
    button->sourceLine = page->lineCounter;
    button->flat = flatButtons ? 1 : 0;
    if (CompareNoCase(tag.name.data, "BUTTON") == 0) {
        button->style = 1;
        button->controlKind = 1;
        button->state = 1;
    }
    for (int32_t i = 0; i < tag.Count(); i++) {
        const char* v = tag.Value(i);
        if (tag.Is(i, "bgcolor")) {
            button->backgroundColor = ParseHTMLColor(v);
            button->hasBackground = 1;
        } else if (const StyleRow* row = FindStyle(tag, i, false)) {
            ApplyStyle(button, *row);
        } else if (tag.Is(i, "flat")) {
            button->flat = 1;
        } else if (tag.Is(i, "flatter")) {
            button->flat = 2;
        } else if (tag.Is(i, "bold")) {
            if (button->hoverFont == nullptr) button->hoverFont = NewFontItem(Font());
            button->hoverFont->bold = 1;
            button->hoverFont->useColors = 0;
        } else if (tag.Is(i, "name")) {
            page->linkNames.Add(v);
            // The current size of the list is the index the button gets when it is appended below,
            // as this loop appends no items itself.
            page->linkIndices.push_back(static_cast<int32_t>(page->items.size()));
            button->SetAttribute("name", v);
        } else if (tag.Is(i, "onDrop")) {
            button->SetAttribute("onDrop", v);
            button->hasOnDrop = 1;
        } else if (tag.Is(i, "onLoad")) {
            button->SetAttribute("onLoad", v);
            // The script runs during the parse, before the button has joined the page's lists.
            Evaluate(v);
            button->controlKind = button->state;
        } else if (tag.Is(i, "hplus")) {
            button->hPlus = SmallByte(v);
        } else if (tag.Is(i, "vplus")) {
            button->vPlus = SmallByte(v);
        } else if (tag.Is(i, "hspace")) {
            button->hSpace = SmallByte(v);
        } else if (tag.Is(i, "vspace")) {
            button->vSpace = SmallByte(v);
        } else if (tag.Is(i, "right") || tag.Is(i, "rplus")) {
            // "max" sets a flag instead of a number; "+12" and "12" both give 12.
            if (strcmp(v, "max") == 0) button->rightIsMax = 1;
            else button->rightOffset = AttributeInt(v[0] == '+' ? v + 1 : v);
        } else if (tag.Is(i, "reparse")) {
            button->reparse = strcmp(v, "all") == 0 ? 4 : 1;
        } else if (tag.Is(i, "close")) {
            // Shares its field with reparse, so the later of the two attributes wins.
            button->reparse = 8;
        } else {
            button->SetAttribute(tag.Name(i), v);
        }
    }
    button->object = page->boundObject;
    page->buttons.push_back(button);
    page->Append(button);
    // Follows the button item, so that the link's text is measured with this font.
    if (button->hoverFont != nullptr) page->Append(button->hoverFont);
}
