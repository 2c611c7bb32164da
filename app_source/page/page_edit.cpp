// Editing the item list of an editor page: item edits with their history records, undo and redo,
// the clipboard, deleting the selection, and writing an editor's text back where it is bound.

#include <cstring>
#include <string>

#include "core/charset.h"
#include "orvo_core_error/orvo_core_error.h"
#include "page/html.h"
#include "page/items/input_items.h"
#include "page/items/item_pools.h"
#include "page/page_host.h"
#include "platform/clipboard.h"
#include "script/expression_entry.h"
#include "values/value_units.h"

namespace {

// Edits the list of layout items that holds an editor's text and keeps the history for undo and
// redo. Positions and lengths count items, not bytes, and insertions stay in front of the last
// item, the end item. Edits change the list, record the text with its wide marks if asked to, and
// call SetModified, which passes the new text to whatever is bound to the page. Undo and Redo
// replay a record through DeleteRange and InsertRecordedText without recording. The user commands
// go first to the editor of the focused item, if there is one.
bool IsEditable(const CHTML* page) { return (page->pageFlags & kPageEditable) != 0 && !page->readOnly; }

// Decodes one UTF-8 sequence at p (n bytes left); its code point and length, or length 0.
int32_t DecodeUtf8(const uint8_t* p, int32_t n, uint32_t& c) {
    // The first byte is read before n is looked at, so the caller must have at least one byte
    // left.
    uint32_t b = p[0];
    // Bytes 0x80 to 0xC1 and from 0xF5 up cannot start a sequence and give 0, which callers take
    // as a sign to treat the byte as a single character.
    int32_t size = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
    if (size == 0 || size > n) return 0;
    for (int32_t i = 1; i < size; i++)
        if ((p[i] & 0xC0) != 0x80) return 0;
    if (size == 1) c = b;
    else if (size == 2) c = (b & 0x1F) << 6 | (p[1] & 0x3F);
    else if (size == 3) c = (b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    else c = (b & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    // A value that would have fitted a shorter form is refused, as is one above U+10FFFF.
    if ((size == 3 && c < 0x800) || (size == 4 && (c < 0x10000 || c > 0x10FFFF))) return 0;
    return size;
}

// A wide character item for one code point (a surrogate pair above U+FFFF).
CCharItem* NewWideCharacter(uint32_t c) {
    CCharItem* item = NewCharacterItem();
    item->wide = 1;
    if (c >= 0x10000) {
        // For U+1F600 the rest is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
        // 0x200, give 0xDE00.
        c -= 0x10000;
        item->wideText.AppendChar(static_cast<char16_t>(0xD800 + (c >> 10)));
        item->wideText.AppendChar(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        item->wideText.AppendChar(static_cast<char16_t>(c));
    }
    return item;
}

// Where text may go in: after the leading font item of a plain-text page.
int32_t TextStart(const CHTML* page) {
    if (!(page->pageFlags & kPagePlainText)) return 0;
    // The search stops at the end item at the latest. With an empty list last is -1 and the result
    // is 0.
    auto last = static_cast<int32_t>(page->items.size()) - 1;
    int32_t i = 0;
    while (i < last && !page->items[static_cast<size_t>(i)]->IsTextOrEnd()) i++;
    return i;
}

CCharItem* NewByteCharacter(char byte) {
    CCharItem* item = NewCharacterItem();
    item->text.AssignBytes(1, &byte);
    return item;
}

}  // namespace

// ---- item edits ----

void CHTML::ItemRangeText(int32_t from, int32_t to, CString& text, CString& wideMarks) const {
    for (int32_t i = from; i < to && i < static_cast<int32_t>(items.size()); i++) {
        CLayoutItem* item = items[static_cast<size_t>(i)];
        int32_t kind = item->GetKind();
        bool wide = kind == kItemChar && static_cast<CCharItem*>(item)->wide;
        if (kind == kItemChar) item->AppendText(text);
        else if (kind == kItemTab) text.Append("\t");
        else if (kind == kItemNewline) text.Append("\n");
        // Each item adds exactly one mark, even one that adds no text, so marks count items while
        // the text counts bytes. An 8-bit letter, a tab and a wide letter give "001".
        wideMarks.Append(wide ? "1" : "0");
    }
}

// The lengths are item counts, because Undo and Redo use them as index ranges: a wide character
// recorded as two UTF-8 bytes has length 1.
void CHTML::RecordUndo(int32_t removedAt, const char* removedText, int32_t removedLength, int32_t insertedAt,
                       const char* insertedText, int32_t insertedLength, const char* removedWide,
                       const char* insertedWide) {
    if (removedLength == 0 && insertedLength == 0) return;
    // A new edit ends the chance to redo. With five records and the position at 3, the last two
    // are dropped before the new one is added.
    if (undoPosition < static_cast<int32_t>(undoRecords.size())) undoRecords.resize(static_cast<size_t>(undoPosition));
    CEditRecord record;
    record.removedAt = removedAt;
    record.removedText = removedText;
    record.removedLength = removedLength;
    record.removedWide = removedWide;
    record.insertedAt = insertedAt;
    record.insertedText = insertedText;
    record.insertedLength = insertedLength;
    record.insertedWide = insertedWide;
    undoRecords.push_back(record);
    undoPosition++;
}

// The end item always stays: the caret and every edit rely on it.
void CHTML::RemoveItem(int32_t index) {
    int32_t last = static_cast<int32_t>(items.size()) - 1;
    if (index < 0 || last < 1) return;
    // An index at or past the end item is pulled back to the item before it, so the end item is
    // not removed.
    if (index >= last) index = last - 1;
    CString text, wide;
    // The text has to be taken before the item is released, since the undo record is made from it.
    ItemRangeText(index, index + 1, text, wide);
    CLayoutItem* item = items[static_cast<size_t>(index)];
    items.erase(items.begin() + index);
    RecordUndo(index, text.data, 1, index, "", 0, wide.data, "");
    ReleaseLayoutItem(item);
    SetModified(this);
}

// The list keeps the given pointer, and RemoveItem or DeleteRange releases it later. The caret is
// not moved here; that is left to the caller.
void CHTML::InsertItem(int32_t index, CLayoutItem* item) {
    int32_t count = static_cast<int32_t>(items.size());
    if (index < TextStart(this)) index = TextStart(this);
    // Nothing goes after the end item.
    if (index > count - 1) index = count > 0 ? count - 1 : 0;
    items.insert(items.begin() + index, item);
    CString text, wide;
    ItemRangeText(index, index + 1, text, wide);
    RecordUndo(index, "", 0, index, text.data, 1, "", wide.data);
    SetModified(this);
}

// Undo and Redo pass false for record: recording during a replay would cut off the records still
// to be redone and add a new one.
void CHTML::DeleteRange(int32_t from, int32_t to, bool record) {
    int32_t last = static_cast<int32_t>(items.size()) - 1;
    if (from < 0) from = 0;
    // The text of a plain-text page starts at its first caret stop: the font item before it stays.
    if (pageFlags & kPagePlainText)
        while (from < to && from < last && !items[static_cast<size_t>(from)]->IsTextOrEnd()) from++;
    // Stopping at the last index keeps the end item, even when the caller asks for everything.
    if (to > last) to = last;
    if (from >= to) return;
    CString text, wide;
    if (record) ItemRangeText(from, to, text, wide);
    for (int32_t i = from; i < to; i++) ReleaseLayoutItem(items[static_cast<size_t>(i)]);
    items.erase(items.begin() + from, items.begin() + to);
    if (record) RecordUndo(from, text.data, to - from, from, "", 0, wide.data, "");
    // After deleting 2 to 5, a caret at 7 moves to 4, one at 4 falls back to 2, and one at 2 or
    // before stays.
    if (caret > from) caret = caret >= to ? caret - (to - from) : from;
    SetModified(this);
}

// A negative position means the caret, which then ends up behind the new text. With a given
// position, a caret at or after it moves along with the text that follows. The result is the index
// behind the last inserted item.
int32_t CHTML::InsertPlainText(const char* text, int32_t at, bool record) {
    if (text == nullptr || items.empty()) return at < 0 ? caret : at;
    bool atCaret = at < 0;
    int32_t last = static_cast<int32_t>(items.size()) - 1;
    int32_t index = atCaret ? caret : at;
    if (index < TextStart(this)) index = TextStart(this);
    if (index > last) index = last;
    int32_t start = index;
    std::vector<CLayoutItem*> made;
    // Each byte becomes an item of its own without UTF-8 decoding. Control characters other than
    // tab and newline are dropped, so fewer items than bytes may result.
    for (const char* p = text; *p != 0; p++) {
        auto c = static_cast<uint8_t>(*p);
        if (c == '\t') made.push_back(NewStructureItem(kItemTab));
        else if (c == '\n') made.push_back(NewStructureItem(kItemNewline));
        else if (c >= 32) made.push_back(NewByteCharacter(*p));
    }
    items.insert(items.begin() + index, made.begin(), made.end());
    index += static_cast<int32_t>(made.size());
    // The whole insertion is one record, so a single Undo takes it out again.
    if (record && !made.empty()) {
        CString recorded, wide;
        ItemRangeText(start, index, recorded, wide);
        RecordUndo(start, "", 0, start, recorded.data, index - start, "", wide.data);
    }
    if (atCaret) caret = index;
    else if (caret >= start) caret += index - start;
    if (!made.empty()) SetModified(this);
    return index;
}

// Wide characters are recorded as UTF-8 with their marks, so undo and redo make them wide again.
int32_t CHTML::InsertWideText(int32_t at, const char16_t* units, int32_t count, bool record) {
    if (units == nullptr || items.empty()) return at < 0 ? caret : at;
    bool atCaret = at < 0;
    int32_t last = static_cast<int32_t>(items.size()) - 1;
    int32_t index = atCaret ? caret : at;
    if (index < TextStart(this)) index = TextStart(this);
    if (index > last) index = last;
    int32_t start = index;
    std::vector<CLayoutItem*> made;
    for (int32_t i = 0; i < count; i++) {
        uint32_t c = units[i];
        // The count is checked before the next unit is read, so a high surrogate at the very end
        // is not paired with memory behind the text.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The pair becomes one
            // item, so positions advance by one for two units.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c < 0xE000) {
            continue;  // a lone surrogate is no character
        }
        if (c == '\t') made.push_back(NewStructureItem(kItemTab));
        else if (c == '\n') made.push_back(NewStructureItem(kItemNewline));
        else if (c >= 32) made.push_back(NewWideCharacter(c));
    }
    items.insert(items.begin() + index, made.begin(), made.end());
    index += static_cast<int32_t>(made.size());
    if (record && !made.empty()) {
        CString recorded, wide;
        ItemRangeText(start, index, recorded, wide);
        RecordUndo(start, "", 0, start, recorded.data, index - start, "", wide.data);
    }
    if (atCaret) caret = index;
    else if (caret >= start) caret += index - start;
    if (!made.empty()) SetModified(this);
    return index;
}

// Rebuilds items from a history record. It neither records nor moves the caret; Undo and Redo set
// the caret themselves afterwards.
int32_t CHTML::InsertRecordedText(const char* text, const char* wideMarks, int32_t at) {
    int32_t last = static_cast<int32_t>(items.size()) - 1;
    if (text == nullptr || last < 0) return at;
    int32_t index = at < TextStart(this) ? TextStart(this) : at > last ? last : at;
    std::vector<CLayoutItem*> made;
    auto n = static_cast<int32_t>(strlen(text));
    int32_t marks = wideMarks != nullptr ? static_cast<int32_t>(strlen(wideMarks)) : 0;
    for (int32_t i = 0; i < n;) {
        auto c = static_cast<uint8_t>(text[i]);
        size_t k = made.size();
        // The mark is looked up by the number of items made so far, not by the byte offset. With
        // an 8-bit letter followed by a two-byte wide one, the marks are "01" and the wide letter
        // at byte 1 uses mark 1.
        bool wide = static_cast<int32_t>(k) < marks && wideMarks[k] == '1';
        uint32_t code = 0;
        // Without a mark, or when decoding fails, size stays 0 and the byte goes in as an 8-bit
        // character below.
        int32_t size = wide ? DecodeUtf8(reinterpret_cast<const uint8_t*>(text + i), n - i, code) : 0;
        if (size > 0) {
            made.push_back(NewWideCharacter(code));
            i += size;
            continue;
        }
        if (c == '\t') made.push_back(NewStructureItem(kItemTab));
        else if (c == '\n') made.push_back(NewStructureItem(kItemNewline));
        else if (c >= 32) made.push_back(NewByteCharacter(text[i]));
        i++;
    }
    items.insert(items.begin() + index, made.begin(), made.end());
    if (!made.empty()) SetModified(this);
    return index + static_cast<int32_t>(made.size());
}

// ---- undo and redo ----

bool CHTML::Undo() {
    if (focusItem != nullptr)
        if (CHTML* editor = EditorOf(focusItem)) return editor->Undo();
    if (!IsEditable(this)) {
        CObject* object = GetInterfaceObject();
        // Comparing with this keeps a page that is its own interface object from calling itself
        // endlessly.
        return object != nullptr && object != this ? object->Undo() : false;
    }
    if (undoPosition > 0) {
        undoPosition--;
        // The record is copied because the edits below reach SetModified, which can run scripts;
        // the copy stays valid even if the history changes meanwhile.
        CEditRecord record = undoRecords[static_cast<size_t>(undoPosition)];
        // The edit is taken back in reverse: first the inserted items go, then the removed text
        // returns. For three characters typed at 4, items 4 to 6 are deleted and the caret goes
        // back to 4.
        DeleteRange(record.insertedAt, record.insertedAt + record.insertedLength, false);
        InsertRecordedText(record.removedText.data, record.removedWide.data, record.insertedAt);
        caret = record.removedAt + record.removedLength;
        int32_t last = static_cast<int32_t>(items.size()) - 1;
        if (caret > last) caret = last;
        if (caret < 0) caret = 0;
    }
    // This part also runs when there is nothing left to undo, so the scripts still run and the
    // result is still true.
    anchor = caret;
    ShowSelection(false, true);
    RefreshAfterEdit(true, true, true, false, true);
    currentItem = &pageItem;
    RunPageScript("onUndo");
    RunPageScript("onArrayChange");
    currentItem = nullptr;
    return true;
}

// The mirror of Undo: the removed range is deleted again and the inserted text put back. It reads
// the record at undoPosition, the one Undo last stepped back over, and moves the position on only
// afterwards.
bool CHTML::Redo() {
    if (focusItem != nullptr)
        if (CHTML* editor = EditorOf(focusItem)) return editor->Redo();
    if (!IsEditable(this)) {
        RunPageScript("onArrayChange");
        CObject* object = GetInterfaceObject();
        return object != nullptr && object != this ? object->Redo() : false;
    }
    if (undoPosition < static_cast<int32_t>(undoRecords.size())) {
        CEditRecord record = undoRecords[static_cast<size_t>(undoPosition)];
        DeleteRange(record.removedAt, record.removedAt + record.removedLength, false);
        InsertRecordedText(record.insertedText.data, record.insertedWide.data, record.removedAt);
        caret = record.insertedAt + record.insertedLength;
        int32_t last = static_cast<int32_t>(items.size()) - 1;
        if (caret > last) caret = last;
        undoPosition++;
    }
    anchor = caret;
    ShowSelection(false, true);
    RefreshAfterEdit(true, true, true, false, true);
    return true;
}

// ---- the clipboard ----

bool CHTML::Copy() {
    if (focusItem != nullptr)
        if (CHTML* editor = EditorOf(focusItem)) return editor->Copy();
    if (!hasSelection) {
        CObject* object = GetInterfaceObject();
        return object != nullptr && object != this ? object->CopySelection() : false;
    }
    // The clipboard takes UTF-8: 8-bit characters are Latin-1.
    std::string text;
    // Both ends are held within the list, since the indexes below are used without further checks.
    int32_t end = selEnd < static_cast<int32_t>(items.size()) ? selEnd : static_cast<int32_t>(items.size());
    for (int32_t i = selStart < 0 ? 0 : selStart; i < end; i++) {
        CLayoutItem* item = items[static_cast<size_t>(i)];
        int32_t kind = item->GetKind();
        if (kind == kItemChar) {
            auto* c = static_cast<CCharItem*>(item);
            CString bytes;
            c->AppendText(bytes);
            // Wide items already give UTF-8 and are copied as they are. An 8-bit byte is a code
            // point of its own, so 0xE9 goes out as the two bytes C3 A9.
            if (c->wide) text.append(bytes.data, static_cast<size_t>(bytes.length));
            else
                for (int32_t k = 0; k < bytes.length; k++) AppendUtf8CodePoint(text, static_cast<uint8_t>(bytes.data[k]));
            // The space belongs to the gap before the next item, so it is left out after the last
            // selected one.
            if (c->spaceAfter && i + 1 < end) text += ' ';
        } else if (kind == kItemTab) {
            text += '\t';
        } else if (kind == kItemNewline) {
            text += '\n';
        }
    }
    SetClipboardText(text.c_str());
    return true;
}

// Replacing a selection makes two history records, one for the deletion and one for the insertion,
// so it takes two Undo steps to get back.
bool CHTML::Paste() {
    if (focusItem != nullptr)
        if (CHTML* editor = EditorOf(focusItem)) return editor->Paste();
    if (IsEditable(this) && !items.empty()) {
        if (hasSelection && selEnd > selStart) {
            hasSelection = false;
            DeleteRange(selStart, selEnd, true);
            caret = anchor = selStart;
            selEnd = selStart;
        }
        std::string text;
        if (GetClipboardText(text)) {
            virtualColumn = 0;
            // Characters up to U+00FF go in as 8-bit text; a text with wider ones goes in as wide
            // characters, recorded like any other insertion.
            std::u16string wide;
            std::string narrow;
            bool allNarrow = true;
            auto n = static_cast<int32_t>(text.size());
            const auto* p = reinterpret_cast<const uint8_t*>(text.data());
            // Both forms are built in one pass, because only the end of the text shows whether a
            // character above U+00FF occurs.
            for (int32_t i = 0; i < n;) {
                uint32_t c = 0;
                int32_t size = DecodeUtf8(p + i, n - i, c);
                if (size == 0) {
                    c = p[i];  // not UTF-8: the byte as Latin-1
                    size = 1;
                }
                i += size;
                // Dropping the carriage return turns a CR LF pair into one newline item.
                if (c == '\r') continue;
                if (c > 0xFF) allNarrow = false;
                if (c >= 0x10000) {
                    wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                    wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
                } else {
                    wide += static_cast<char16_t>(c);
                }
                if (c <= 0xFF) narrow += static_cast<char>(c);
            }
            if (allNarrow) {
                // Without multiline only the part before the first tab or newline is kept. If
                // there is none, find_first_of returns npos and substr keeps the whole text.
                if (!multiline) narrow = narrow.substr(0, narrow.find_first_of("\t\n\r"));
                InsertPlainText(narrow.c_str(), -1, true);
            } else {
                InsertWideText(-1, wide.data(), static_cast<int32_t>(wide.size()), true);
            }
            // Inserting at -1 has moved the caret behind the new text; the anchor follows so that
            // no selection stretches over it.
            anchor = caret;
            RefreshAfterEdit(true, true, true, false, true);
            return true;
        }
    }
    // Reached when the page cannot be edited or the clipboard gave no text.
    RunPageScript("onArrayChange");
    CObject* object = GetInterfaceObject();
    return object != nullptr && object != this ? object->Paste() : false;
}

// For an editable page the result is true even with nothing selected. Other pages delete no items
// here and return false after running their scripts.
bool CHTML::DeleteSelection() {
    if (focusItem != nullptr)
        if (CHTML* editor = EditorOf(focusItem)) return editor->DeleteSelection();
    if (IsEditable(this)) {
        if (hasSelection && selEnd > selStart) {
            ShowSelection(false, true);
            DeleteRange(selStart, selEnd, true);
            caret = anchor = selStart;
            selEnd = selStart;
            RefreshAfterEdit(true, true, true, false, true);
        }
        return true;
    }
    if (!(pageFlags & kPageEditable)) {
        // The loop walks a copy, because an onDelete script may change the page's button list and
        // invalidate its iterators. Buttons are visited from last to first.
        std::vector<CLayoutItem*> list = buttons;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            auto* button = static_cast<CButtonItem*>(*it);
            if (!button->HasAttribute("onDelete")) continue;
            currentItem = button;
            RunItemScript(button, "onDelete");
            currentItem = nullptr;
        }
    }
    RunPageScript("onChange");
    // The page's own onDelete handler takes precedence; the host's hot-key script runs only when
    // there is none.
    if (pageItem.HasAttribute("onDelete")) RunPageScript("onDelete");
    else PageHost()->RunHotKeyScript("onDelete");
    return false;
}

// ---- writing the text back ----

void CHTML::SetModified(CObject*) {
    // Each edit ends here, so the item list must be consistent before the call: the text is
    // collected again and scripts may run. The bound expression is set by running an assignment.
    if (bindScript != nullptr && bindExpression.length > 0) {
        const char* text = CollectItemText();
        CString assignment(bindExpression);
        assignment.Append(" = ");
        CString quoted;
        quoted.Append("\"");
        for (const char* p = text; *p != 0; p++) {
            // Quotes and backslashes are escaped so that they do not end or alter the string
            // literal. With the expression t, the text a"b gives t = "a\"b".
            if (*p == '"' || *p == '\\') quoted.Append("\\");
            if (*p == '\n') quoted.Append("\\n");
            else if (*p == '\t') quoted.Append("\\t");
            else quoted.AppendBytes(1, p);
        }
        quoted.Append("\"");
        assignment.Append(quoted);
        ResolveExpressionFor(bindScript, assignment.data, bindUnit, "", 0);
    }
    if (auto* edited = dynamic_cast<CHTML*>(editedUnit)) {
        if (edited->LayoutCanvasWidth() > 0) {
            // The error switch is pushed and popped as a pair around the rebuild, so an early exit
            // added between the two would leave it unbalanced.
            PushErrorsEnabled(false);
            edited->ResetState();
            edited->SetText(CollectItemText());
            edited->Update(1);
            PopErrorsEnabled();
        }
    }
    if (auto* input = dynamic_cast<CInputItem*>(ownerInput)) {
        if (input->reparse == 1)
            if (CObject* owner = GetOwnerWindow()) PageHost()->QueueUpdate(owner, 0x84);
        if (hostPage != nullptr) hostPage->RunItemScript(input, "onChange");
        // A dropdown takes over the text only after the onChange call has been made, so the order
        // matters to scripts that read currentValue.
        if (auto* dropdown = dynamic_cast<CDropdownItem*>(input)) dropdown->currentValue = CollectItemText();
    }
    if (ownerWindow != nullptr) ownerWindow->modified = 1;
    // The flag goes to the bound unit if there is one, and only otherwise to the page itself; an
    // owner window is marked in either case.
    if (bindUnit != nullptr) bindUnit->modified = 1;
    else modified = 1;
}
