// Input items: attribute lists, binding, the text inputs with their editor page, the time input and
// the dropdown list.

#include "page/items/input_items.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/number_text.h"
#include "elements/scrollbar.h"
#include "object/object.h"
#include "page/html.h"
#include "page/items/item_pools.h"
#include "page/page_control_pictures.h"
#include "page/page_host.h"
#include "page/slider_items.h"
#include "platform/display.h"
#include "script/expression_entry.h"

namespace {

void ClearList(CStringList& list) {
    if (list.Count() != 0) list.Clear();
}

// Runs a statement for its effect in the input's page script with its object bound.
void RunStatement(CInputItem* input, const char* text) {
    // Null and empty text are accepted as "nothing to do", which lets SelectOption pass on
    // attributes and option scripts without testing them first.
    if (text == nullptr || text[0] == 0 || input->scriptContext == nullptr) return;
    // The result is released by the engine after the statement.
    ResolveExpressionFor(input->scriptContext, text, input->object, input->pageName.data, input->sourceLine);
}

}  // namespace

// ---- CInputItem ----

CInputItem::~CInputItem() = default;

// Brings a reused item back to its starting state. Derived classes call their base Reset first and
// then set their own kind and defaults, since the base would overwrite them.
void CInputItem::Reset() {
    CLayoutItem::Reset();
    kind = kItemInput;
    sourceLine = 0;
    reparse = 0;
    hovered = pressed = 0;
    ClearList(attributeNames);
    ClearList(attributeValues);
    pageName.Truncate(0);
    scriptContext = nullptr;
    object = nullptr;
    page = nullptr;
    timeline = nullptr;
    backgroundColor = 0;
    caption.Truncate(0);
}

bool CInputItem::HasAttribute(const char* name) const { return FindAttribute(attributeNames, name) >= 0; }

// Null means the attribute is absent, which differs from an attribute present with an empty value.
const char* CInputItem::GetAttribute(const char* name) const {
    int32_t i = FindAttribute(attributeNames, name);
    return i < 0 ? nullptr : attributeValues.GetAt(i);
}

void CInputItem::SetAttribute(const char* name, const char* value) {
    SetAttributeIn(attributeNames, attributeValues, name, value);
}

// Stores plain pointers without adding references, and Reset clears them without releasing, so the
// bound objects must outlive their use by this item.
void CInputItem::Bind(CObject* context, CObject* boundObject, CHTML* owner) {
    scriptContext = context;
    object = boundObject;
    page = owner;
}

void CInputItem::SetTimeline(CUnit* list) { timeline = list; }

// The caller hands over its reference. This base version has no use for the unit and drops it at
// once; CFramesItem overrides the method to keep it.
void CInputItem::AttachUnit(CUnit* unit) { ReleaseReference(unit); }

// ---- CTextInputItem ----

CTextInputItem::CTextInputItem() {
    kind = kItemTextInput;
    // The editor page is created once and lives as long as the item; Reset cleans it for reuse
    // instead of replacing it. Its ownerInput link lets code such as OpenList get from the page
    // back to this item.
    editor = new CHTML(1);
    AddReference(editor);
    editor->ownerInput = this;
}

CTextInputItem::~CTextInputItem() { ReleaseReference(editor); }

// Runs for derived inputs too, which then override some of these settings, so a default changed
// here also reaches the time input and the dropdown.
void CTextInputItem::Reset() {
    CInputItem::Reset();
    kind = kItemTextInput;
    maxLength = 1000;
    cols = 16;
    rows = 1;
    editor->ResetState();  // a reused editor starts without items, selection or history
    editor->hostPage = nullptr;
    editor->SetText("");
    editor->hasScrollbars = false;
    // Scroll units of the previous use are released and cleared, so the next input does not
    // inherit them.
    for (CUnit** unit : {&editor->xScrollUnit, &editor->yScrollUnit})
        if (*unit != nullptr) ReleaseReference(*unit), *unit = nullptr;
    // A text area's "scrollwidth" does not outlive its parse.
    if (CScrollbar* bars = editor->GetScrollbar(); bars != nullptr && bars->GetNumberProperty("width") != ScaledMetric(19))
        bars->SetPropertyUnit("width", NewNumberUnit(ScaledMetric(19)), 0, nullptr);
    editor->pageFlags = kPagePlainText | kPageEditable | kPageEditorMenu | kPageOwnFont;
    editor->borderOn = true;
    editor->borderType = "sunken";
    editor->wordWrap = false;
    editor->multiline = true;
    editor->readOnly = false;  // READONLY and "syntax" hold for the parse that gave them
    editor->colourMode = 0;
    editor->leftMargin = 4;
    editor->rightMargin = editor->topMargin = editor->bottomMargin = 3;
    editor->bindScript = nullptr;
    editor->bindUnit = nullptr;
    editor->bindExpression.Truncate(0);
    editor->scriptsCompiled = false;
}

void CTextInputItem::Show() {
    CLayoutItem::Show();
    editor->SetVisible(true);
}

void CTextInputItem::Hide() {
    CLayoutItem::Hide();
    editor->SetVisible(false);
}

// Must follow the field's own Reset, which clears hostPage and puts back the wide margins and
// sunken border. The field is marked not releasable because the enclosing item owns and deletes
// it. ownerInput is redirected to the enclosing control.
void CTextInputItem::MakeEmbeddedField(CHTML* enclosing, CLayoutItem* owner) {
    releasable = 0;
    partOfControl = 1;
    editor->hostPage = enclosing;
    editor->ownerInput = owner;
    editor->hasScrollbars = false;
    editor->multiline = false;
    editor->wordWrap = false;
    editor->leftMargin = editor->rightMargin = editor->topMargin = editor->bottomMargin = 1;
    editor->borderOn = true;
    editor->borderType = "empty";
    editor->pageFlags = kPagePlainText | kPageEditable | kPageEditorMenu | kPageOwnFont;
}

// ---- CTimeInputItem ----

CTimeInputItem::CTimeInputItem() {
    kind = kItemTime;
    // Three complete text inputs owned by this item. They also appear in the editor's item list,
    // but the destructor here is what deletes them.
    hours = new CTextInputItem();
    minutes = new CTextInputItem();
    seconds = new CTextInputItem();
}

CTimeInputItem::~CTimeInputItem() {
    delete hours;
    delete minutes;
    delete seconds;
}

void CTimeInputItem::Reset() {
    CTextInputItem::Reset();
    kind = kItemTime;
    cols = 10;
    editor->leftMargin = editor->rightMargin = editor->topMargin = editor->bottomMargin = 2;
    for (CTextInputItem* field : {hours, minutes, seconds}) {
        // Reset goes first and embedding second; the other order would lose the host page and the
        // narrow margins.
        field->Reset();
        field->MakeEmbeddedField(editor, this);
    }
}

// Splits a count of seconds into the three fields. For 3725.5, h = 1, m = floor(125.5 / 60) = 2
// and sec = 5.5; minutes and seconds below 10 get a leading "0", hours do not.
void CTimeInputItem::SetSeconds(double s) {
    double h = std::floor(s / 3600);
    double m = std::floor((s - 3600 * h) / 60);
    double sec = s - 3600 * h - 60 * m;
    CString text;
    text = RealToText(h, 15);
    hours->editor->SetText(text.data);
    text = m < 10 ? "0" : "";
    text.Append(RealToText(m, 15));
    minutes->editor->SetText(text.data);
    text = sec < 10 ? "0" : "";
    text.Append(RealToShortText(sec));
    seconds->editor->SetText(text.data);
}

void CTimeInputItem::BuildPage() {
    // Emptied first, so building again does not double the fields.
    editor->ClearItems();
    CTextInputItem* fields[3] = {hours, minutes, seconds};
    for (int32_t i = 0; i < 3; i++) {
        if (i > 0) {
            CCharItem* colon = NewCharacterItem();
            colon->text = ": ";
            editor->items.push_back(colon);
        }
        editor->items.push_back(fields[i]);
        // The fields go into both lists, as items to lay out and as inputs, while the colons are
        // items alone.
        editor->inputs.push_back(fields[i]);
    }
    editor->items.push_back(NewStructureItem(kItemEnd));
    // The items were placed directly instead of by parsing text, so the state is set by hand.
    editor->parseState = 1;
}

// ---- CDropdownItem ----

CDropdownItem::CDropdownItem() {
    kind = kItemDropdown;
    valueField = new CTextInputItem();
    arrow = new CImageItem();
    // The arrow and its button are placed in the editor's item list but belong to this object,
    // hence the mark that they may not be released from there.
    arrow->releasable = 0;
    arrowButton = new CButtonItem();
    arrowButton->releasable = 0;
    listPage = new CHTML(1);
    AddReference(listPage);
}

// Finds where the dropdown lies in the outermost page by walking up through the containers, then
// opens the list just below it.
void CDropdownItem::OpenList(CHTML* page) {
    listPage->hasScrollbars = scrollable != 0;
    if (page == nullptr || PageHost()->IsHiddenPopup(listPage)) return;
    // The page's place in the window: where each embedded page sits in its container, less the
    // container's scroll.
    int32_t x = 0, y = 0;
    CHTML* top = page;
    // The limit of 64 ends the walk even if the host links form a loop.
    for (int32_t depth = 0; depth < 64; depth++) {
        CLayoutItem* owner = top->ownerInput;
        CHTML* container = top->hostPage != nullptr ? top->hostPage : owner != nullptr ? static_cast<CInputItem*>(owner)->page : nullptr;
        if (owner == nullptr || container == nullptr || container == top) break;
        // A field inside the drop-down's own page sits where that page does.
        if (container->ownerInput != owner) {
            x += owner->x - container->GetScrollX();
            y += owner->y - container->GetScrollY();
        }
        top = container;
    }
    PageHost()->OpenSubMenu(top, listPage, x + 2, y + height - 2);
}

void CDropdownItem::BuildPage() {
    constexpr int32_t kArrowWidth = 16, kArrowHeight = 20;
    // Room left for the value beside the arrow: a width of 120 gives 120 - 4 - 16 = 100. The lower
    // bound keeps a very narrow control at 1 instead of zero or less.
    const int32_t fieldWidth = std::max(1, width - 4 - kArrowWidth);
    // A page already built for this width is kept; a changed width rebuilds it.
    if (!editor->items.empty() && valueField->width == fieldWidth) return;
    editor->ClearItems();
    editor->readOnly = plainValue == 0;
    editor->wordWrap = false;
    valueField->width = fieldWidth;
    valueField->height = kArrowHeight;
    if (arrow->picture == nullptr) arrow->SetPicture(ControlPicture(106));
    arrow->width = kArrowWidth;
    arrow->height = kArrowHeight;
    // The button object is reused, so its old child is removed before the arrow is added again.
    arrowButton->children.clear();
    arrowButton->children.push_back(arrow);
    editor->items.push_back(valueField);
    // Only an editable value takes presses and keys itself.
    if (plainValue) editor->inputs.push_back(valueField);
    // The button, the arrow and the button end must stand in this order, since the end item closes
    // what the button opens.
    editor->items.push_back(arrowButton);
    editor->items.push_back(arrow);
    editor->items.push_back(NewStructureItem(kItemButtonEnd));
    editor->buttons.push_back(arrowButton);
    editor->items.push_back(NewStructureItem(kItemEnd));
    editor->parseState = 1;
}

CDropdownItem::~CDropdownItem() {
    delete valueField;
    delete arrow;
    delete arrowButton;
    ReleaseReference(listPage);
}

void CDropdownItem::Reset() {
    CTextInputItem::Reset();
    kind = kItemDropdown;
    visibleChars = 0;
    fillWidth = linkMode = scrollable = plainValue = resizeToValue = 0;
    ClearList(optionValues);
    ClearList(optionTexts);
    ClearList(optionScripts);
    currentValue.Truncate(0);
    // The option pointers are forgotten, not deleted. Their positions match the entries of the
    // three option lists, so these are emptied together.
    options.clear();
    editor->pageFlags = kPageFile;
    editor->leftMargin = editor->rightMargin = editor->topMargin = editor->bottomMargin = 2;
    editor->multiline = false;
    listPage->ClearItems();
    listPage->SetText("");
    listPage->NewPageScript();
    listPage->wordWrap = true;
    listPage->hasScrollbars = false;
    listPage->title = "Dropdown";
    listPage->borderOn = true;
    listPage->borderType = "plain";
    listPage->ownerInput = this;
    listPage->pageFlags = kPageFile;
    valueField->Reset();
    valueField->MakeEmbeddedField(editor, this);
    // MakeEmbeddedField has just set the margins to 1 and the flags to plain editable text, so the
    // dropdown's own values have to come after it.
    valueField->editor->topMargin = 1;
    valueField->editor->bottomMargin = 0;
    valueField->editor->leftMargin = 3;
    valueField->editor->pageFlags = kPageFile;
    arrow->Reset();
    arrowButton->Reset();
    arrowButton->style = 1;
    arrowButton->state = 1;
    arrowButton->hPlus = arrowButton->vPlus = 0;
    arrowButton->SetAttribute("optionDrop", "");
    arrowButton->owner = this;
}

void CDropdownItem::ShowOption(int32_t index) {
    CString text;
    // A non-plain option is set as markup inside a one-cell table that centres it vertically; a
    // plain one is shown as its bare text.
    if (!plainValue) text = "<table cellpadding=0><tr height=24><td valign=middle>";
    text.Append(optionTexts.GetAt(index) != nullptr ? optionTexts.GetAt(index) : "");
    if (!plainValue) text.Append("</table>");
    valueField->editor->SetText(text.data);
}

// Shows the first option whose value matches: by object name in link mode, otherwise ignoring
// case. With no match, plain text is shown as given, and an empty link leaves the field empty.
void CDropdownItem::ShowValue(const char* text) {
    for (int32_t i = 0; i < optionValues.Count(); i++) {
        const char* value = optionValues.GetAt(i);
        if (value != nullptr && (linkMode ? MatchObjectName(value, text) : CompareNoCase(value, text) == 0)) {
            ShowOption(i);
            return;
        }
    }
    if (linkMode && text[0] != 0) {  // in link mode the value names an object no option shows
        valueField->editor->SetText("broken link");
        return;
    }
    valueField->editor->SetText(text);
}

// Returns the field's source, so for a non-plain option it includes the table markup added by
// ShowOption. The text belongs to the editor page and changes with its next SetText.
const char* CDropdownItem::ShownText() const { return valueField->editor->sourceText.data; }

void CDropdownItem::RefreshValue() {
    const char* name = GetAttribute("name");
    if (name == nullptr || scriptContext == nullptr) return;
    CUnit* value = ResolveExpressionFor(scriptContext, name, object, pageName.data, sourceLine);
    const char* text = value != nullptr ? value->AsText(nullptr) : "";
    // The field is rewritten only when the value differs from the last one seen, so repeated
    // refreshes leave it alone. A value that cannot be resolved counts as empty text.
    if (!(currentValue == text)) {
        currentValue = text;
        ShowValue(currentValue.data);
    }
}

// Returns false for an item that is not one of this list's options, before anything is shown or
// run.
bool CDropdownItem::SelectOption(CLayoutItem* option) {
    int32_t index = -1;
    for (size_t i = 0; i < options.size(); i++)
        if (options[i] == option) index = static_cast<int32_t>(i);
    if (index < 0) return false;
    ShowOption(index);
    const char* name = GetAttribute("name");
    if (name != nullptr) {
        const char* value = optionValues.GetAt(index);
        // An option without a value of its own assigns its shown text instead.
        if (value == nullptr) value = optionTexts.GetAt(index);
        CString statement = name;
        statement.Append(" = ");
        // The value is enclosed between characters 2 and 3, so for the name "size" and the value
        // "10" the statement reads size = 10 with those marks around the 10.
        statement += '\x02';
        statement.Append(value != nullptr ? value : "");
        statement += '\x03';
        RunStatement(this, statement.data);
    }
    // The order matters: the assignment has run by now, so the option's script, then the item's
    // onChange and last the page's onChange meet the new value.
    RunStatement(this, optionScripts.GetAt(index));
    RunStatement(this, GetAttribute("onChange"));
    if (page != nullptr) RunStatement(this, page->pageItem.GetAttribute("onChange"));
    return true;
}

// ---- the controls of animation windows (their behaviour lives with the slider code) ----

void CSliderItem::Reset() {
    CInputItem::Reset();
    kind = kItemSlider;
    minimum = 0;
    maximum = 100;
    increment = 1;
    // Comes last, when the range of 0 to 100 and the step of 1 are already in place.
    ResetSliderState(this);
}

void CRulerItem::Reset() {
    CInputItem::Reset();
    kind = kItemRuler;
    mode = 0;
    width = 100;
}

void CFramesItem::Reset() {
    CInputItem::Reset();
    kind = kItemFrames;
    mode = 0;
    frameUnderPointer = -1;
    width = 100;
    height = 28;
    // This item holds its own reference to the unit, so a reused item must give it up before the
    // pointer is cleared.
    ReleaseReference(unit);
    unit = nullptr;
}

// Takes over the caller's reference, so none is added here. The previous unit is released first,
// and Reset releases the last one.
void CFramesItem::AttachUnit(CUnit* u) {
    ReleaseReference(unit);
    unit = u;
}

void CColorInputItem::Reset() {
    CInputItem::Reset();
    kind = kItemColorInput;
    mode.Truncate(0);
    gamma = 0;
    spectrum = 0;
    color = 0;
    // Called after the fields are cleared, so it works on an item that already has its defaults.
    ResetColorInputState(this);
}
