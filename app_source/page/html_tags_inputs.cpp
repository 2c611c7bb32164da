// The input tags: INPUT (CHECKBOX, TEXTBOX), SELECT and ELEMENT with their OPTION rows, TREE and SLIDER.

#include <algorithm>
#include <initializer_list>
#include <cstring>

#include "core/charset.h"
#include "core/registry.h"
#include "elements/scrollbar.h"
#include "object/object.h"
#include "object/object_paths.h"
#include "page/html_color.h"
#include "page/html_interpreter.h"
#include "page/items/item_pools.h"
#include "values/color_value.h"
#include "values/value_units.h"

namespace {

// One row ties a TYPE attribute's text to the item kind it selects. TagInput scans the rows
// without regard to case, so a new type needs a row here and a matching case in MakeInput, or the
// tag yields nothing.
struct InputType {
    const char* name;
    int32_t kind;
};

constexpr InputType kInputTypes[] = {
    {"radio", kItemRadio},     {"page", kItemPageInput}, {"text", kItemTextInput}, {"textarea", kItemTextArea},
    {"password", kItemPassword}, {"checkbox", kItemCheckBox}, {"time", kItemTime}, {"slider", kItemSlider},
    {"ruler", kItemRuler},     {"frames", kItemFrames},  {"color", kItemColorInput},
};

// Picks the pool function for a kind. A null result is the normal answer for a kind with no input
// behind it, and TagInput then drops the tag before touching the page.
CInputItem* MakeInput(int32_t kind) {
    switch (kind) {
    case kItemRadio: case kItemCheckBox: return NewInputItem(kind);
    case kItemPageInput: case kItemTextInput: case kItemTextArea: case kItemPassword: return NewTextInputItem(kind);
    case kItemTime: return NewTimeInputItem();
    case kItemSlider: return NewSliderItem();
    case kItemRuler: return NewRulerItem();
    case kItemFrames: return NewFramesItem();
    case kItemColorInput: return NewColorInputItem();
    default: return nullptr;
    }
}

// An editor input's own font: "fontface", "fontheight" or "charset" with its evaluated value.
void EditorFont(CHTML* editor, const char* name, const char* value) {
    // The attribute holds an expression, not a literal, so it is evaluated through the host page.
    // TagInput sets hostPage before it reads attributes for this reason; without a host or a
    // result the font stays as it was.
    CUnit* result = editor->hostPage != nullptr ? editor->hostPage->Evaluate(value) : nullptr;
    if (result == nullptr) return;
    if (CompareNoCase(name, "fontface") == 0) editor->baseFont.face = result->AsText(nullptr);
    else if (CompareNoCase(name, "fontheight") == 0) {
        double height = result->AsNumber(nullptr);
        // The self-comparison fails only for NaN, which std::clamp would let through into the font
        // height. Such a value leaves the old height in place.
        if (height == height) editor->baseFont.height = static_cast<float>(std::clamp(height, -4096.0, 4096.0));
    }
    else editor->baseFont.charset = static_cast<uint8_t>(CharsetFromName(result->AsText(nullptr)));
}

// Decides whether TagInput may cast the input to CTextInputItem and use its editor page. The first
// test is a range, so it relies on the page, text, text area and password kinds being numbered
// within kItemPageInput to kItemPassword.
bool IsEditorKind(int32_t kind) { return (kind >= kItemPageInput && kind <= kItemPassword) || kind == kItemTime; }

// "xscroll" / "yscroll": the editor keeps the number (so a new text keeps its scroll position) and
// scrolls to its number.
void BindScrollUnit(CHTML* editor, bool horizontal, CUnit* value) {
    CUnit*& slot = horizontal ? editor->xScrollUnit : editor->yScrollUnit;
    // The slot owns one reference, taken below with AddReference. The old number must be given
    // back before the slot is overwritten, because a repeated attribute would otherwise leak it.
    if (slot != nullptr) ReleaseReference(slot);
    slot = nullptr;
    if (value == nullptr) return;
    // Results belong to the script engine: the editor keeps a number of its own.
    double n = value->AsNumber(nullptr);
    // Converting NaN or an out-of-range double to an integer is undefined in C++. NaN therefore
    // becomes 0 and the rest is held to plus or minus 1e9, which fits in 32 bits.
    int32_t position = n == n ? static_cast<int32_t>(std::clamp(n, -1e9, 1e9)) : 0;
    slot = NewNumberUnit(position);
    AddReference(slot);
    if (horizontal) editor->SetScrollX(position);
    else editor->SetScrollY(position);
}

// "scrollwidth": the thickness of a text area's scroll bars.
void SetScrollWidth(CHTML* editor, int32_t width) {
    // The scroll bars are asked for first so that a width can be set on them during attribute
    // reading, before the editor has been parsed. The pointer is still tested before use.
    editor->EnsureScrollbars();
    if (CScrollbar* bars = editor->GetScrollbar()) bars->SetPropertyUnit("width", NewNumberUnit(width), 0, nullptr);
}

// "color" of a colour chooser: a colour value becomes its colour; anything else leaves it.
void TakeColour(CColorInputItem* input, CUnit* value) {
    if (value == nullptr || !value->IsColor()) return;
    auto* c = static_cast<CColorValue*>(value);
    // Red goes in the low byte and blue in the third: red 0x12, green 0x34, blue 0x56 gives
    // 0x563412.
    input->color = c->red | (c->green << 8) | (uint32_t(c->blue) << 16);
}

// "editor": the page script's variable "editor" holds the input's editor page, which the page
// publishes as the current editor when it takes the focus.
void PublishEditor(CHTML* page, CHTML* editor) {
    if (page->pageScript != nullptr) page->pageScript->SetPropertyUnit("editor", editor, 0x380, nullptr);
    page->publishEditor = true;
    page->deferBlur = true;
}

// "SELECTED" on an editor input: its whole text selected, or the caret after it.
void SelectText(CHTML* editor, bool all) {
    if (all) {
        editor->SelectAllItems();
        return;
    }
    // The caret index is that of the last item, so 8 items give 7. An empty editor gives -1, which
    // the std::max below turns into 0. All four positions are set alike so that no range remains.
    int32_t end = static_cast<int32_t>(editor->items.size()) - 1;
    editor->caret = editor->anchor = editor->selStart = editor->selEnd = std::max(end, 0);
    editor->hasSelection = false;
}

}  // namespace

// Works in a fixed order: choose the kind, create the item, read the attributes, bind it, fill and
// parse the editor if it has one, then append the item to the page. The attribute loop mostly just
// records settings, because the editor's text and font are settled only after it.
void CPageInterpreter::TagInput(CPageTag& tag) {
    if (tag.closing) return;
    int32_t kind = 0;
    // The tag name gives a default kind and a recognised TYPE overrides it, so CHECKBOX with
    // type="radio" becomes a radio button. An unknown TYPE keeps the default; for a plain INPUT
    // that is 0, which creates nothing.
    if (CompareNoCase(tag.name.data, "CHECKBOX") == 0) kind = kItemCheckBox;
    if (CompareNoCase(tag.name.data, "TEXTBOX") == 0) kind = kItemTextInput;
    const char* type = tag.Find("type");
    if (type != nullptr)
        for (const InputType& t : kInputTypes)
            if (CompareNoCase(type, t.name) == 0) kind = t.kind;
    CInputItem* input = MakeInput(kind);
    if (input == nullptr) return;
    CHTML* p = page;
    // Null for inputs without an editor page. The attribute branches test either this pointer or
    // the kind before they use editor fields, and new branches must do the same.
    auto* text = IsEditorKind(kind) ? static_cast<CTextInputItem*>(input) : nullptr;
    if (text != nullptr) text->editor->hostPage = p;
    if (kind == kItemRadio || kind == kItemCheckBox || kind >= kItemSlider) p->controls.push_back(input);
    input->hAlign = static_cast<uint8_t>(hAlign);
    input->vAlign = static_cast<uint8_t>(vAlign);
    input->pageName = fileName;
    input->sourceLine = p->lineCounter;
    input->backgroundColor = 0xF4F4F4;
    // Set before the attribute loop so that "nowrap" can still switch wrapping off for a text
    // area.
    if (kind == kItemTextArea) text->editor->wordWrap = true;
    bool ownFont = false, noScroll = false;
    const char* source = nullptr;
    const char* selected = nullptr;
    for (int32_t i = 0; i < tag.Count(); i++) {
        const char* v = tag.Value(i);
        if (tag.Is(i, "NAME")) input->SetAttribute("name", v);
        else if (tag.Is(i, "VALUE")) input->SetAttribute("value", v);
        else if (tag.Is(i, "READONLY")) { if (text) text->editor->readOnly = true; }
        else if (tag.Is(i, "MAXLENGTH")) { if (text) text->maxLength = AttributeInt(v); }
        else if (tag.Is(i, "SELECTED")) p->focusItem = input, selected = v != nullptr ? v : "";
        else if (tag.Is(i, "size") || tag.Is(i, "cols")) {
            // "max" sets the width mode on any input, while a number is a column count and counts
            // only for editors. The "rows" branch below treats the height in the same way.
            if (StartsWithNoCase(v, "max")) input->widthMode = 5;
            else if (text) text->cols = AttributeInt(v);
        } else if (tag.Is(i, "width")) {
            if (StartsWithNoCase(v, "max")) input->widthMode = 5;
            else { input->width = AttributeInt(v); input->widthMode = 1; }
        } else if (tag.Is(i, "height")) { input->height = AttributeInt(v); input->heightMode = 1; }
        else if (tag.Is(i, "rows")) {
            if (StartsWithNoCase(v, "max")) input->heightMode = 5;
            else if (text) text->rows = AttributeInt(v);
        } else if (tag.Is(i, "minimum") || tag.Is(i, "min")) { if (kind == kItemSlider) static_cast<CSliderItem*>(input)->minimum = AttributeReal(v); }
        else if (tag.Is(i, "maximum") || tag.Is(i, "max")) { if (kind == kItemSlider) static_cast<CSliderItem*>(input)->maximum = AttributeReal(v); }
        else if (tag.Is(i, "increment") || tag.Is(i, "inc")) { if (kind == kItemSlider) static_cast<CSliderItem*>(input)->increment = AttributeReal(v); }
        else if (tag.Is(i, "mode")) { if (kind == kItemColorInput) static_cast<CColorInputItem*>(input)->mode = v; }
        else if (tag.Is(i, "actions")) { if (kind == kItemFrames) static_cast<CFramesItem*>(input)->mode = 2; }
        else if (tag.Is(i, "seconds")) { if (kind == kItemRuler) static_cast<CRulerItem*>(input)->mode = 1; }
        else if (tag.Is(i, "syntax")) {
            // "java" gives mode 3 and "html" mode 1; any other name keeps the mode the editor
            // already has.
            if (kind == kItemTextArea) text->editor->colourMode = CompareNoCase(v, "java") == 0 ? 3 : CompareNoCase(v, "html") == 0 ? 1 : text->editor->colourMode;
        } else if (tag.Is(i, "bgcolor")) input->backgroundColor = ParseHTMLColor(v);
        else if (tag.Is(i, "fontface") || tag.Is(i, "fontheight") || tag.Is(i, "charset")) {
            // Even one of these three attributes turns off the inheritance of face, height and
            // charset further down. With only "fontface" given, height and charset keep the
            // editor's own values, not those of the surrounding text.
            if (text) EditorFont(text->editor, tag.Name(i), v);
            ownFont = true;
        }
        else if (tag.Is(i, "onLoad") || tag.Is(i, "enable")) Evaluate(v);
        else if (tag.Is(i, "reparse")) input->reparse = strcmp(v, "all") == 0 ? 4 : 1;
        else if (tag.Is(i, "gamma")) { if (kind == kItemColorInput) static_cast<CColorInputItem*>(input)->gamma = AttributeReal(v); }
        else if (tag.Is(i, "spectrum")) { if (kind == kItemColorInput) static_cast<CColorInputItem*>(input)->spectrum = AttributeInt(v); }
        else if (tag.Is(i, "nowrap")) { if (text) text->editor->wordWrap = false; }
        else if (tag.Is(i, "caption")) input->caption = v;
        else if (tag.Is(i, "frames")) {
            CUnit* list = Evaluate(v);
            // The value must be both an object and an array to serve as a timeline; anything else
            // is ignored.
            if (list != nullptr && list->IsObject() && list->IsArray()) input->SetTimeline(list);
        } else if (tag.Is(i, "element")) {
            CUnit* unit = Evaluate(v);
            if (unit != nullptr && unit->IsObject()) {
                AddReference(unit);  // the input takes this reference
                input->AttachUnit(unit);
            }
        } else if (tag.Is(i, "src")) source = v;
        else if (tag.Is(i, "noscroll")) noScroll = kind == kItemTextArea;
        else if (tag.Is(i, "xscroll") || tag.Is(i, "yscroll")) {
            // A null result from Evaluate is passed on as it is: it clears the kept number and
            // leaves the scroll position alone.
            if (kind == kItemTextArea) BindScrollUnit(text->editor, tag.Is(i, "xscroll"), Evaluate(v));
        } else if (tag.Is(i, "scrollwidth")) { if (kind == kItemTextArea) SetScrollWidth(text->editor, AttributeInt(v)); }
        else if (tag.Is(i, "color")) { if (kind == kItemColorInput) TakeColour(static_cast<CColorInputItem*>(input), Evaluate(v)); }
        else if (tag.Is(i, "editor")) { if (text) PublishEditor(p, text->editor); }
        else input->SetAttribute(tag.Name(i), v);
    }
    // Comes after the loop, so the input already carries its name, value and scripts when it is
    // bound to the page's script and object.
    input->Bind(p->pageScript, p->boundObject, p);
    if (text != nullptr) {
        CHTML* editor = text->editor;
        const char* name = input->GetAttribute("name");
        // NAME wins over VALUE. The name is evaluated as an expression for the starting text, and
        // the same expression is stored with its script and object as the editor's binding. VALUE
        // is literal text and sets up no binding.
        if (name != nullptr) {
            CString value;
            EvaluateText(name, value);
            editor->SetText(value.data);
            editor->bindScript = p->pageScript;
            editor->bindExpression = name;
            editor->bindUnit = p->boundObject;
        } else if (const char* value = input->GetAttribute("value")) {
            editor->SetText(value);
        }
        editor->hasScrollbars = !noScroll;
        editor->pageFlags = kind == kItemPageInput ? (kPageFile | kPageOwnFont) : 30;
        // Without font attributes of its own the editor takes face, height and charset from the
        // font in force at the tag. The size below is taken from there in either case.
        if (!ownFont) {
            editor->baseFont.face = Font()->face;
            editor->baseFont.height = Font()->height;
            editor->baseFont.charset = Font()->charset;
        }
        editor->baseFont.size = Font()->size;
        editor->normalBackground = editor->background = input->backgroundColor;
        // One row means a single-line field, so this undoes the scroll bar setting made just above
        // and must stay after it. A height of "max" keeps the field multi-line even with rows=1.
        if (text->rows == 1 && input->heightMode != 5) {
            editor->hasScrollbars = false;
            editor->multiline = false;
        }
        editor->isPassword = kind == kItemPassword;
        // The file is imported after NAME or VALUE has set the text and before the editor is
        // parsed. Time inputs skip it, since they build their page themselves in the next step.
        if (source != nullptr && kind != kItemTime) editor->ImportFile(source);
        if (kind == kItemTime) static_cast<CTimeInputItem*>(text)->BuildPage();
        else editor->Parse();
        // Must follow Parse or BuildPage, because SelectText works on the editor's item list. Only
        // the exact value "true" selects the whole text; anything else puts the caret at the end.
        if (selected != nullptr) SelectText(editor, strcmp(selected, "true") == 0);
        p->inputs.push_back(input);
    }
    page->AddChild(input);
    page->Append(input);
    // A caption makes the text beside a radio button or check box clickable too. With no NAME
    // there is nothing to assign, so the caption is added as plain text without a button.
    if ((kind == kItemRadio || kind == kItemCheckBox) && input->caption.length > 0) {
        CButtonItem* button = nullptr;
        const char* name = input->GetAttribute("name");
        if (name != nullptr) {
            button = NewButtonItem();
            // Builds the assignment the click runs. A radio with name "mode" and value "2" gives
            // "mode=2"; a check box named "grid" with onChange "draw()" gives "grid=!grid,draw()".
            CString click = name;
            if (kind == kItemRadio) {
                click.Append("=");
                const char* value = input->GetAttribute("value");
                click.Append(value != nullptr ? value : "");
            } else {
                click.Append("=!");
                click.Append(name);
            }
            if (const char* change = input->GetAttribute("onChange")) {
                click.Append(",");
                click.Append(change);
            }
            button->SetAttribute("onClick", click.data);
            button->object = p->boundObject;
            button->reparse = 1;
            p->buttons.push_back(button);
            p->Append(button);
        }
        CCharItem* word = NewCharacterItem();
        SetCharText(word, input->caption.data, input->caption.length);
        word->hAlign = static_cast<uint8_t>(hAlign);
        word->vAlign = static_cast<uint8_t>(vAlign);
        // The word is listed twice on purpose: as the button's child, which ties it to the click,
        // and in the page's flat list after the button.
        if (button != nullptr) button->children.push_back(word);
        p->Append(word);
    }
}

// Serves both SELECT and ELEMENT. The two differ in where the option rows come from and in a few
// attributes; either way the rows end up as markup that the dropdown's own list page parses, where
// TagOption fills the option lists.
void CPageInterpreter::TagSelect(CPageTag& tag, bool element) {
    if (tag.closing) return;
    CHTML* p = page;
    CDropdownItem* list = NewDropdownItem();
    list->hAlign = static_cast<uint8_t>(hAlign);
    list->vAlign = static_cast<uint8_t>(vAlign);
    list->pageName = fileName;
    list->sourceLine = p->lineCounter;
    list->backgroundColor = 0xF4F4F4;
    list->Bind(p->pageScript, p->boundObject, p);
    // ELEMENT starts with 10 visible characters. Its "size" and "editable" are not acted on below
    // but fall through to the last branch, which stores them as plain attributes.
    if (element) list->visibleChars = 10;
    bool editable = false;
    const char* elementType = nullptr;
    bool withRoot = false;
    for (int32_t i = 0; i < tag.Count(); i++) {
        const char* v = tag.Value(i);
        if (tag.Is(i, "name")) list->SetAttribute("name", v);
        else if (tag.Is(i, "value") && !element) list->SetAttribute("value", v);
        else if (tag.Is(i, "bgcolor")) list->backgroundColor = ParseHTMLColor(v);
        else if (tag.Is(i, "scrollable")) list->scrollable = 1;
        else if (tag.Is(i, "size") && !element) list->visibleChars = AttributeInt(v);
        else if (tag.Is(i, "width")) { if (StartsWithNoCase(v, "max")) list->fillWidth = 1; }
        else if (tag.Is(i, "editable") && !element) editable = true;
        else if (tag.Is(i, "reparse")) list->reparse = 2;
        else if (tag.Is(i, "resize")) { list->resizeToValue = 1; list->reparse = 2; }
        else if (tag.Is(i, "link")) { if (p->brokenLinks) list->linkMode = 1; }
        else if (element && tag.Is(i, "type")) elementType = v;
        else if (element && tag.Is(i, "root")) withRoot = true;
        else list->SetAttribute(tag.Name(i), v);
    }
    // The wrapper opens a table and leaves it open, since TagOption adds rows and cells and closes
    // only the row before its own.
    CString markup = "<div nowrap><table cellspacing=0 cellpadding=2>";
    if (element) {
        // One option row per element of the bound object's tree.
        if (p->boundObject != nullptr) WriteObjectOptions(markup, p->boundObject, elementType, withRoot);
    } else {
        // The text between the tags is copied raw and not interpreted on this page. The cursor
        // must be saved before SkipTo moves it, because the copied length is the distance between
        // the two.
        const char* start = cursor;
        SkipTo("</SELECT>", false);
        markup.AppendBytes(static_cast<int32_t>(cursor - start), start);
        // Steps over the 9 characters of "</SELECT>". If the closing tag is missing the cursor
        // stands on the terminating zero and must not move beyond it.
        if (*cursor != 0) cursor += 9;
    }
    // The three pages that make up the dropdown get the same font and background, so the closed
    // field and the open list match the text around the tag.
    for (CHTML* sub : {list->editor, list->valueField->editor, list->listPage}) {
        sub->baseFont.face = Font()->face;
        sub->baseFont.size = Font()->size;
        sub->baseFont.height = Font()->height;
        sub->normalBackground = sub->background = list->backgroundColor;
        sub->pageFlags |= kPageOwnFont;
    }
    list->editor->title = "Select option";
    list->editor->hostPage = p;
    list->listPage->SetText(markup.data);
    // An option may itself contain a dropdown, whose list is parsed inside this parse. The depth
    // carried to the list page bounds that recursion; at the limit the dropdown is still added,
    // but its list stays unparsed. The depth is reset once parsing is done.
    if (p->includeDepth < kMaxIncludeDepth) {
        list->listPage->includeDepth = p->includeDepth + 1;
        list->listPage->Parse(p->pageScript);
        list->listPage->includeDepth = 0;
    }
    list->plainValue = editable ? 1 : 0;
    list->valueField->editor->readOnly = !editable;
    p->inputs.push_back(list);
    p->Append(list);
}

// Works only in a page owned by a dropdown. It adds one table row per option and, for an enabled
// one, a button plus an entry in each of the dropdown's parallel lists. The cell is left open, so
// the markup that follows the tag lands in it.
void CPageInterpreter::TagOption(CPageTag& tag) {
    if (tag.closing) return;
    CHTML* p = page;
    if (p->ownerInput == nullptr || p->ownerInput->GetKind() != kItemDropdown) return;
    auto* list = static_cast<CDropdownItem*>(p->ownerInput);
    const char* value = tag.Find("VALUE");
    const char* action = tag.Find("ACTION");
    bool disabled = tag.Find("DISABLED") != nullptr;
    const char* depthText = tag.Find("DEPTH");
    CString text;
    // Reads ahead without moving the cursor, so the same markup is afterwards interpreted as the
    // row's visible content.
    for (const char* q = cursor; *q != 0; q++) {
        if (CompareNoCaseN(q, "<OPTION", 7) == 0 || CompareNoCaseN(q, "</OPTION>", 9) == 0 || CompareNoCaseN(q, "</SELECT>", 9) == 0)
            break;
        // Without VALUE the text drops its tags: "<b>Red</b>" becomes "Red". With VALUE the tags
        // are kept in the text. A "<" that is never closed ends the text there.
        if (value == nullptr && *q == '<') {
            while (*q != 0 && *q != '>') q++;
            if (*q == 0) break;
            continue;
        }
        text += *q;
    }
    text.Trim();
    CButtonItem* button = nullptr;
    // A disabled option still gets its row and cell, but no button and no entry in the option
    // lists, so it cannot be picked and takes up no index.
    if (disabled) {
        p->currentItem = nullptr;
    } else {
        button = NewButtonItem();
        p->currentItem = button;
        p->buttons.push_back(button);
        p->Append(button);
    }
    if (!list->options.empty() || lastPart == kItemCell) {
        if (!list->options.empty()) {
            Structure(kItemCellEnd);
            Structure(kItemRowEnd);
        }
    }
    p->Append(NewTableRowItem());
    CTableCellItem* cell = NewTableCellItem();
    p->Append(cell);
    if (depthText != nullptr) {
        CLayoutItem* spacer = Structure(kItemSpacer);
        // Indents by 6 for each level, so DEPTH=3 gives a spacer 18 wide.
        spacer->width = 6 * AttributeInt(depthText);
        spacer->widthMode = 1;
    }
    if (button != nullptr) {
        button->SetAttribute("optionMouseUp", "");
        button->style = 5;
        button->hPlus = button->vPlus = 0;
        button->owner = list;
        // These four lists share one index per option, so they must be extended together. VALUE
        // and ACTION may be null here; the entry is added regardless to keep the indexes in step.
        list->optionValues.Add(value);
        list->optionTexts.Add(text.data);
        list->optionScripts.Add(action);
        list->options.push_back(button);
        button->children.push_back(cell);
    }
    lastPart = kItemCell;
}

// Collects a shape from TYPE and an open or closed state from NAME or REGISTRY, combines them into
// the final kind, and adds a button if the piece can be toggled.
void CPageInterpreter::TagTree(CPageTag& tag) {
    CHTML* p = page;
    int32_t kind = 0;
    // 0 means that no state was given, -1 stands for true and 1 for false. The signs let "reverse"
    // swap the two by negation while 0 stays unaffected.
    int32_t state = 0;
    const char* name = nullptr;
    const char* registry = nullptr;
    int32_t defaultValue = 1;
    bool reverse = false;
    // Created before the kind is known because the loop writes sizes straight into it. It belongs
    // to this method until it is appended, so the early return has to release it.
    CLayoutItem* piece = NewStructureItem(0);
    for (int32_t i = 0; i < tag.Count(); i++) {
        const char* v = tag.Value(i);
        if (tag.Is(i, "TYPE")) {
            static const char* const kTypes[] = {"T", "L", "I", "+", "-", "T+", "T-", "L+", "L-"};
            for (int32_t k = 0; k < 9; k++)
                if (CompareNoCase(v, kTypes[k]) == 0) kind = kItemTreeFirst + k;
        } else if (tag.Is(i, "WIDTH")) {
            piece->width = AttributeInt(v);
            piece->widthMode = 1;
        } else if (tag.Is(i, "HEIGHT")) {
            piece->height = AttributeInt(v);
            piece->heightMode = 1;
        } else if (tag.Is(i, "NAME")) {
            name = v;
            state = EvaluateTruth(v) ? -1 : 1;
        } else if (tag.Is(i, "REGISTRY")) {
            registry = v;
        } else if (tag.Is(i, "VALUE")) {
            defaultValue = strcmp(v, "false") == 0 ? 0 : 1;
        } else if (tag.Is(i, "reverse")) {
            reverse = true;
        }
    }
    if (registry != nullptr) {
        // Reads the stored number, or the default if there is none, and writes it straight back so
        // that the entry exists afterwards. The result replaces a state taken from NAME.
        int32_t stored = GetRegistryNumber(p->registryBase.data, nullptr, registry, defaultValue);
        SetRegistryNumber(p->registryBase.data, nullptr, registry, stored);
        state = stored != 0 ? -1 : 1;
    }
    if (reverse) state = -state;
    // A state turns a bare shape into its signed form. Kind 32 with NAME true gives 38, and with
    // NAME false 37; these literals fit the table above when kItemTreeFirst is 32, making them
    // "T-" and "T+". A kind that already carries a sign is left alone.
    if (state == -1) kind = kind == 0 ? 36 : kind == 32 ? 38 : kind == 33 ? 40 : kind;
    else if (state == 1) kind = kind == 0 ? 35 : kind == 32 ? 37 : kind == 33 ? 39 : kind;
    if (kind < kItemTreeFirst || kind > kItemTreeLast) {
        ReleaseLayoutItem(piece);
        return;
    }
    piece->kind = static_cast<uint16_t>(kind);
    piece->hAlign = static_cast<uint8_t>(hAlign);
    piece->vAlign = static_cast<uint8_t>(vAlign);
    CButtonItem* button = nullptr;
    // Only the signed forms, from 35 up, can be clicked, and only when there is a name or registry
    // entry to switch. NAME takes precedence over REGISTRY for the button.
    if (kind >= 35 && (name != nullptr || registry != nullptr)) {
        button = NewButtonItem();
        if (name != nullptr) button->SetAttribute("name", name);
        else button->SetAttribute("registry", registry);
        button->reparse = 1;
        button->object = p->boundObject;
        p->buttons.push_back(button);
        p->Append(button);
    }
    p->Append(piece);
    if (button != nullptr) button->children.push_back(piece);
    p->AddChild(piece);
}

// Adds a small picture inside a button whose click opens the slider through script. No slider item
// is created here; the limits travel as text in the onClick call.
void CPageInterpreter::TagSlider(CPageTag& tag) {
    CHTML* p = page;
    CButtonItem* button = NewButtonItem();
    button->pageName = fileName;
    button->sourceLine = p->lineCounter;
    button->object = p->boundObject;
    // The numbers stay text because they are pasted into a script call. "min" is taken as written
    // while "minValue" is evaluated first; both write the same string, so the later one in the tag
    // wins.
    CString name, min = "0.0", max = "100.0", inc = "1.0", rel = "0.0", change, up;
    for (int32_t i = 0; i < tag.Count(); i++) {
        const char* v = tag.Value(i);
        if (tag.Is(i, "name")) name = v;
        else if (tag.Is(i, "min")) min = v;
        else if (tag.Is(i, "max")) max = v;
        else if (tag.Is(i, "inc")) inc = v;
        else if (tag.Is(i, "rel")) rel = v;
        else if (tag.Is(i, "onChange")) change = v;
        else if (tag.Is(i, "onMouseUp")) up = v;
        else if (tag.Is(i, "minValue")) EvaluateText(v, min);
        else if (tag.Is(i, "maxValue")) EvaluateText(v, max);
        else if (tag.Is(i, "incValue")) EvaluateText(v, inc);
    }
    // With name "zoom", min 1 and max 8 the result is window.openSlider('zoom',1,8,1.0,0.0,'','').
    // Name and scripts are quoted, the numbers are not.
    CString click = "window.openSlider('";
    for (const char* part : std::initializer_list<const char*>{name.data, "',", min.data, ",", max.data, ",", inc.data, ",", rel.data, ",'", change.data,
                             "','", up.data, "')"})
        click.Append(part);
    button->SetAttribute("onClick", click.data);
    CLayoutItem* picture = NewStructureItem(kItemSliderPicture);
    picture->width = 15;
    picture->height = 22;
    picture->widthMode = 1;
    picture->heightMode = 1;
    picture->hAlign = static_cast<uint8_t>(hAlign);
    picture->vAlign = static_cast<uint8_t>(vAlign);
    button->children.push_back(picture);
    p->buttons.push_back(button);
    p->Append(button);
    p->Append(picture);
}
