/*
 * Implements the methods scripts can call on arrays: editing, searching, sorting, text import and
 * export, frame lists, and the editor's selection and item clipboard. A function gets the array as
 * self and its arguments in the call, does its work through CArray, and returns a unit or null.
 * The table kArrayMethods ties the functions to their script names, and RegisterArrayMethods puts
 * that table on a prototype. The selection, the item clipboard and the scroll flag are shared by
 * the whole editor rather than kept per array, so the methods that change them affect other arrays
 * too. Units made here with a held reference are released once the array has taken its own.
 */
#include "object/array_methods.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/pool_alloc.h"
#include "core/text_string.h"
#include "object/array.h"
#include "object/editor_commands.h"
#include "object/method_call.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/selection.h"
#include "object/undo.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/value_units.h"

namespace {

// The most frames a script may ask a frame list for at once.
constexpr int32_t kMaxScriptFrames = 1 << 22;

// SelectOnly sets this and nothing in these methods clears it, so it stays true until a caller
// passes false to SetScrollSelectionIntoView.
bool g_scrollIntoView = false;

// The cast is unchecked: the methods below must be called with a CArray as self.
CArray* Self(CUnit* self) { return static_cast<CArray*>(self); }
CUnit* Integer(int32_t i) { return NewIntegerUnit(i); }
CUnit* Number(double x) { return NewNumberUnit(x); }
int32_t IndexArg(CMethodCall& call, int32_t i) { return TruncateToInt32(call.ArgNumber(i)); }

// Whether an item equals a searched value: by == for simple values, by identity otherwise.
bool ItemEquals(CUnit* item, CUnit* value) {
    // The searched value alone picks the test; the item may be of any kind.
    if (value->IsSimpleValue()) return UnitsEqual(item, value);
    return item == value;
}

// A unit as a new array holds it: simple values as copies, other units shared.
void AddShared(CArray* list, CUnit* unit) {
    if (unit->IsSimpleValue()) {
        // HeldCopy hands over a reference that belongs to this function. The list takes its own,
        // as kItemUncounted is not passed, so this one is dropped after the add; if the list
        // refused the copy, that also disposes of it.
        CUnit* copy = HeldCopy(unit);
        if (copy == nullptr) return;
        list->AddUnit(copy, -1, kItemParent);
        ReleaseReference(copy);
        return;
    }
    list->AddUnit(unit, -1, kItemParent);
}

// Holds only until the next removal, so loops that remove items have to ask again.
bool ValidIndex(CArray* a, int32_t i) { return i >= 0 && i < a->Count(); }

// ---- Adding and removing

CUnit* Array_push(CUnit* self, CMethodCall& call) {
    // The container refuses itself and its ancestors with the parent message.
    if (Self(self)->AddUnit(call.Arg(0), -1, 7) < 0) return nullptr;
    // A refused unit has already answered null, so a count tells the script that the unit went in.
    // The flag word 7 is kItemModified (1) and kItemParent (2) plus bit 4.
    return Integer(Self(self)->Count());
}

// Called without arguments it inserts nothing and still answers the count.
CUnit* Array_unshift(CUnit* self, CMethodCall& call) {
    if (call.ArgCount() > 0) Self(self)->InsertUnit(0, call.Arg(0), -1);
    return Integer(Self(self)->Count());
}

CUnit* Array_insert(CUnit* self, CMethodCall& call) {
    Self(self)->InsertUnit(IndexArg(call, 0), call.Arg(1), -1);
    return nullptr;
}

CUnit* Array_assign(CUnit* self, CMethodCall& call) {
    Self(self)->SetItem(IndexArg(call, 0), call.Arg(1), call.ctx);
    return nullptr;
}

// Builds the result on a clone, so self keeps its items. An array argument is flattened by one
// level: [1] with the argument [2, [3]] gives 1, 2 and the inner array [3] itself, shared rather
// than copied. Passing the array to its own concat ends normally, because the loop reads self
// while the clone grows.
CUnit* Array_concat(CUnit* self, CMethodCall& call) {
    CUnit* copy = self->Clone(kCloneFull);
    // A clone that failed or is no array cannot take the arguments and is returned as it is.
    if (copy == nullptr || !copy->IsArray()) return copy;
    auto* result = static_cast<CArray*>(copy);
    for (int32_t i = 0; i < call.ArgCount(); ++i) {
        CUnit* arg = call.Arg(i);
        if (arg->IsArray()) {
            auto* other = static_cast<CArray*>(arg);
            for (int32_t j = 0; j < other->Count(); ++j)
                AddShared(result, other->GetItem(j, call.ctx));
        } else {
            AddShared(result, arg);
        }
    }
    return result;
}

// An empty array answers null here, which keeps index -1 from reaching RemovePos. The keep
// argument is true because the script gets the removed unit as the result.
CUnit* Array_pop(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    if (a->Count() == 0) return nullptr;
    return a->RemovePos(a->Count() - 1, true, call.ctx);
}

CUnit* Array_shift(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    if (a->Count() == 0) return nullptr;
    return a->RemovePos(0, true, call.ctx);
}

CUnit* Array_remove(CUnit* self, CMethodCall& call) { return Self(self)->RemovePos(call.ArgInteger(0), true, call.ctx); }

CUnit* Array_removeUnit(CUnit* self, CMethodCall& call) {
    Self(self)->RemoveUnit(call.Arg(0), call.ctx);
    return nullptr;
}

// Removes the first match and answers the index it had, or -1. The forward loop is correct because
// it returns right after the removal and so does not step over the item that moves into the gap.
CUnit* Array_removeValue(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    for (int32_t i = 0; i < a->Count(); ++i) {
        if (ItemEquals(a->ItemAt(i), call.Arg(0))) {
            a->RemovePos(i, false, call.ctx);
            return Integer(i);
        }
    }
    return Integer(-1);
}

// Same as removeValue but searching from the end, so of several equal items the last one goes.
CUnit* Array_removeLastValue(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    for (int32_t i = a->Count() - 1; i >= 0; --i) {
        if (ItemEquals(a->ItemAt(i), call.Arg(0))) {
            a->RemovePos(i, false, call.ctx);
            return Integer(i);
        }
    }
    return Integer(-1);
}

// Runs backwards so that a removal shifts only items already visited: removing 5 from [5, 3, 5]
// takes index 2, passes 3, then takes index 0. The count is compared again on each turn in case a
// removal took more than one item out.
CUnit* Array_removeAll(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    for (int32_t i = a->Count() - 1; i >= 0; --i)
        if (i < a->Count() && ItemEquals(a->ItemAt(i), call.Arg(0))) a->RemovePos(i, false, call.ctx);
    return nullptr;
}

CUnit* Array_removeName(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    // Copied before the loop, so the comparison does not depend on the argument's text staying put
    // while items are removed.
    std::string name = call.ArgText(0);
    for (int32_t i = a->Count() - 1; i >= 0; --i)
        if (i < a->Count() && name == a->ItemAt(i)->GetName()) a->RemovePos(i, false, call.ctx);
    return nullptr;
}

// The order matters: the undo snapshot needs the items still in place, and the selection is dealt
// with before ClearArray lets go of units it may point at.
CUnit* Array_clear(CUnit* self, CMethodCall&) {
    CArray* a = Self(self);
    a->SaveUndo(kUndoAll);
    ClearSelectionIfParent(a);
    a->ClearArray(0);
    return nullptr;
}

// With one argument, removes everything from start on; with more, removes the given number of
// items at start and inserts the remaining arguments there. On [a, b, c, d] the arguments 1, 2, x
// take out b and c and give [a, x, d]. The removed items are not returned, and a negative start is
// not counted from the end as it is in slice.
CUnit* Array_splice(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    if (call.ArgCount() == 0) return nullptr;
    int32_t start = IndexArg(call, 0);
    if (call.ArgCount() == 1) {
        // A start before the first item is a range error, not a request to empty the array.
        if (start < 0) {
            a->CheckIndex(start, call.ctx);
            return nullptr;
        }
        // Backwards, so the indices still to be removed stay valid; a start at or beyond the count
        // removes nothing.
        for (int32_t i = a->Count() - 1; i >= start; --i)
            a->RemovePos(i, false, call.ctx);
        return nullptr;
    }
    int32_t removals = IndexArg(call, 1);
    // The index stays at start because the following items move down into the gap after each
    // removal. A count of zero or less skips the loop.
    for (int32_t k = 0; k < removals; ++k) {
        // A start outside the items is reported once, not once per asked removal.
        if (!ValidIndex(a, start)) {
            a->CheckIndex(start, call.ctx);
            break;
        }
        a->RemovePos(start, false, call.ctx);
    }
    // Argument 2 goes to start, argument 3 to start + 1 and so on, which keeps the values in the
    // order they were written.
    for (int32_t i = 2; i < call.ArgCount(); ++i)
        a->InsertUnit(start + (i - 2), call.Arg(i), -1);
    return nullptr;
}

// Copies the items from start up to but not including end into a new array; negative positions
// count from the end. With 5 items, slice(-3, -1) becomes start 2 and end 4 and gives items 2 and
// 3.
CUnit* Array_slice(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    int32_t count = a->Count();
    int32_t start = call.ArgIntegerOr(0, 0);
    int32_t end = call.ArgIntegerOr(1, count);
    // After this end is at most count, so a start beyond the items gives an empty result without a
    // check of its own. An end still negative after the count is added also leaves the loop empty.
    if (end > count) end = count;
    if (start < 0) start += count;
    if (end < 0) end += count;
    if (start < 0) start = 0;
    auto* result = new CArray(true);
    for (int32_t i = start; i < end; ++i)
        AddShared(result, a->ItemAt(i));
    return result;
}

// Indices outside the items are ignored without a report.
CUnit* Array_swapAt(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    int32_t i = call.ArgInteger(0);
    int32_t j = call.ArgInteger(1);
    if (ValidIndex(a, i) && ValidIndex(a, j)) a->SwapAt(i, j);
    return nullptr;
}

CUnit* Array_last(CUnit* self, CMethodCall&) { return Self(self)->Last(); }

// ---- Searching

CUnit* Array_indexOf(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    CUnit* value = call.Arg(0);
    // Colours are compared by value here as well; ItemEquals, which lastIndexOf and the removal
    // methods use, has no such case.
    bool byValue = value->IsSimpleValue() || value->IsColor();
    for (int32_t i = 0; i < a->Count(); ++i) {
        CUnit* item = a->ItemAt(i);
        if (byValue ? UnitsEqual(item, value) : item == value) return Number(i);
    }
    return Number(-1);
}

CUnit* Array_lastIndexOf(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    for (int32_t i = a->Count() - 1; i >= 0; --i)
        if (ItemEquals(a->ItemAt(i), call.Arg(0))) return Number(i);
    return Number(-1);
}

// The name must match exactly, including case; the first match wins.
CUnit* Array_findName(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    std::string name = call.ArgText(0);
    for (int32_t i = 0; i < a->Count(); ++i)
        if (name == a->ItemAt(i)->GetName()) return Number(i);
    return Number(-1);
}

CUnit* Array_findStringIgnoreCase(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    // The searched text is copied because it must survive the AsText calls made on the items.
    std::string text = call.ArgText(0);
    for (int32_t i = 0; i < a->Count(); ++i)
        if (CompareNoCase(a->ItemAt(i)->AsText(call.ctx), text.c_str()) == 0) return Number(i);
    return Number(-1);
}

// How an object item's property text matches a searched text.
enum class Match { kEqual, kEqualOrContains };

// Items that are no objects, or that lack the property, do not match. Equality ignores case but
// the substring test does not: the value "red" equals "Red", yet it is not found in "DarkRed",
// while "Red" is.
bool PropertyMatches(CUnit* item, const std::string& property, const std::string& value, Match how,
                     CScriptContext* ctx) {
    if (!item->IsObject()) return false;
    auto* object = static_cast<CObject*>(item);
    int32_t index = object->FindProperty(property.c_str());
    if (index < 0) return false;
    CUnit* stored = object->PropertyValue(index);
    // A property without a stored unit reads as empty text, so it equals an empty searched value.
    // The substring test below asks for two non-empty texts, since an empty value would be found
    // in everything.
    std::string text = stored != nullptr ? stored->AsText(ctx) : "";
    if (CompareNoCase(text.c_str(), value.c_str()) == 0) return true;
    return how == Match::kEqualOrContains && !text.empty() && !value.empty() &&
           text.find(value) != std::string::npos;
}

// Returns the match numbered wanted, counting matches from 0: if items 2, 5 and 7 match, wanted 1
// gives item 5. With too few matches the answer is null.
CUnit* FindByProperty(CMethodCall& call, CArray* a, Match how, int32_t wanted) {
    std::string property = call.ArgText(0);
    std::string value = call.ArgText(1);
    int32_t n = 0;
    for (int32_t i = 0; i < a->Count(); ++i) {
        if (!PropertyMatches(a->ItemAt(i), property, value, how, call.ctx)) continue;
        if (n == wanted) return a->ItemAt(i);
        ++n;
    }
    return nullptr;
}

CUnit* Array_findObjectPropertyValue(CUnit* self, CMethodCall& call) {
    return FindByProperty(call, Self(self), Match::kEqual, 0);
}

CUnit* Array_findObjectPropertyValueSub(CUnit* self, CMethodCall& call) {
    return FindByProperty(call, Self(self), Match::kEqualOrContains, 0);
}

CUnit* Array_findObjectPropertyValueCount(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    std::string property = call.ArgText(0);
    std::string value = call.ArgText(1);
    int32_t n = 0;
    for (int32_t i = 0; i < a->Count(); ++i)
        if (PropertyMatches(a->ItemAt(i), property, value, Match::kEqual, call.ctx)) ++n;
    return Number(n);
}

CUnit* Array_findObjectPropertyValueIndex(CUnit* self, CMethodCall& call) {
    int32_t wanted = call.ArgInteger(2);
    // The match counter starts at 0 and only rises, so a negative number could not be reached;
    // this spares the scan.
    if (wanted < 0) return nullptr;
    return FindByProperty(call, Self(self), Match::kEqual, wanted);
}

// ---- Ordering and text

constexpr int32_t kSortIgnoreCase = 1;
constexpr int32_t kSortDescending = 2;
constexpr int32_t kSortNumeric = 16;

// The options are bits that can be added: 18 is 16 + 2, a numeric sort in descending order.
CUnit* Array_sort(CUnit* self, CMethodCall& call) {
    int32_t options = call.ArgIntegerOr(0, 0);
    Self(self)->Sort((options & kSortNumeric) != 0, (options & kSortIgnoreCase) != 0);
    // Descending is the ascending sort turned round. That sort keeps equal keys in their order, so
    // the reversal leaves them in the opposite one: 1a, 1b, 2 becomes 2, 1b, 1a.
    if (options & kSortDescending) Self(self)->Reverse();
    return nullptr;
}

CUnit* Array_sortOn(CUnit* self, CMethodCall& call) {
    std::string property = call.ArgText(0);
    int32_t options = call.ArgIntegerOr(1, 0);
    Self(self)->SortByProperty(property.c_str(), (options & kSortNumeric) != 0, (options & kSortIgnoreCase) != 0);
    if (options & kSortDescending) Self(self)->Reverse();
    return nullptr;
}

CUnit* Array_sortStrings(CUnit* self, CMethodCall&) {
    Self(self)->SortStrings();
    return nullptr;
}

CUnit* Array_reverse(CUnit* self, CMethodCall&) {
    Self(self)->Reverse();
    return nullptr;
}

// The separator goes between items only, so a single item gives its bare text and an empty array
// gives an empty string.
CUnit* Array_join(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    std::string separator = call.ArgText(0);
    std::string joined;
    for (int32_t i = 0; i < a->Count(); ++i) {
        if (i > 0) joined += separator;
        joined += a->ItemAt(i)->AsText(call.ctx);
    }
    return NewStringUnit(joined.c_str());
}

// Compares neighbours only, so equal texts must stand side by side, as after a sort: a, a, b, a
// becomes a, b, a. Of two equal neighbours the earlier one stays. With fewer than two items the
// loop does not run.
CUnit* Array_removeDuplicateStrings(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    for (int32_t i = a->Count() - 2; i >= 0; --i) {
        // Copied, because the text AsText returned for this item has to outlast the AsText call on
        // the next one.
        std::string here = a->ItemAt(i)->AsText(call.ctx);
        if (here == a->ItemAt(i + 1)->AsText(call.ctx)) a->RemovePos(i + 1, false, call.ctx);
    }
    // The array is marked modified even when nothing was removed.
    a->SetModified(nullptr);
    return nullptr;
}

CUnit* Array_removeInvalidEmailAddresses(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    for (int32_t i = a->Count() - 1; i >= 0; --i) {
        const char* text = a->ItemAt(i)->AsText(call.ctx);
        const char* at = std::strchr(text, '@');
        if (at == nullptr || std::strchr(at, '.') == nullptr) a->RemovePos(i, false, call.ctx);
    }
    a->SetModified(nullptr);
    return nullptr;
}

// A whole file read for a text import: its bytes up to the first zero byte; false after the file
// layer's report.
bool ReadTextFile(const char* name, std::string& text) {
    CFile file(2);
    int32_t size = 0;
    uint8_t* block = file.ReadAll(name, size);
    if (block == nullptr) return false;
    const char* bytes = reinterpret_cast<const char*>(block);
    // The search for a zero byte is bounded by the size, as the block need not hold one.
    size_t n = strnlen(bytes, static_cast<size_t>(size));
    text.assign(bytes, n);
    // The block belongs to this function once ReadAll returns it, and text has its own copy by
    // now.
    PoolFree(block, size);
    return true;
}

CUnit* Array_importTextList(CUnit* self, CMethodCall& call) {
    std::string text;
    if (!ReadTextFile(call.ArgText(0), text)) return nullptr;
    CArray* a = Self(self);
    size_t start = 0;
    // Runs one step past the last character so that the end of the text closes a last line like a
    // break would. For "a\r\nb" the CR at 1 adds "a", start becomes 3, and the end at 4 adds "b".
    // Empty lines in between become empty items, and lines are appended to what the array already
    // holds.
    for (size_t i = 0; i <= text.size(); ++i) {
        bool end = i == text.size();
        if (!end && text[i] != '\r' && text[i] != '\n') continue;
        // CR LF, CR and LF each end one line; a last line without a break counts when not empty.
        if (!end || i > start) a->AddUnit(NewStringUnit(text.substr(start, i - start).c_str()), -1, 0);
        // Steps onto the LF so that the pair counts as one break; start then lies just behind it.
        if (!end && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return nullptr;
}

// Every item, the last one included, is followed by CR LF. importTextList adds no empty item for
// that final break, but an item whose own text contains a line break comes back as several.
CUnit* Array_exportTextList(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    std::string name = call.ArgText(0);
    std::string text;
    for (int32_t i = 0; i < a->Count(); ++i) {
        text += a->ItemAt(i)->AsText(call.ctx);
        text += "\r\n";
    }
    // The file layer reports a file that cannot be created or written.
    WriteWholeFile(name.c_str(), text.data(), static_cast<int32_t>(text.size()));
    return nullptr;
}

// One field of a table line: a quoted text (a doubled quote inside stands for one quote) or an
// unquoted run up to a comma or a line break.
std::string ReadField(const std::string& text, size_t& i) {
    // On return i stands on the separator or at the end of the text; consuming the comma or the
    // line break is left to the caller.
    std::string field;
    if (i < text.size() && text[i] == '"') {
        ++i;
        // Commas and line breaks between the quotes are part of the field, and without a closing
        // quote the field takes the rest of the text. The input "a""b",c gives a"b and leaves i on
        // the comma.
        while (i < text.size()) {
            if (text[i] == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            field += text[i++];
        }
        // Anything between the closing quote and the next separator is not part of the field.
        while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
            ++i;
        return field;
    }
    while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
        field += text[i++];
    return field;
}

CUnit* FieldValue(const std::string& field) {
    if (CompareNoCase(field.c_str(), "true") == 0) return NewBooleanUnit(true);
    if (CompareNoCase(field.c_str(), "false") == 0) return NewBooleanUnit(false);
    // Numbers are not recognised: 12 is stored as the string "12".
    return NewStringUnit(field.c_str());
}

// The first line names the columns, and each later line with fields becomes one object whose
// properties carry those names. The lines "name,on" and "Lamp,true" add one object with name
// "Lamp" and on set to true. Rows are added as their lines end, so those before a bad line stay in
// the array.
CUnit* Array_importTextTable(CUnit* self, CMethodCall& call) {
    std::string name = call.ArgText(0);
    std::string text;
    if (!ReadTextFile(name.c_str(), text)) return nullptr;
    CArray* a = Self(self);
    std::vector<std::string> columns;
    auto* row = new CObject(1);
    // A reference is held while the row is being filled, so that it can be released the same way
    // whether or not the array took it.
    AddReference(row);
    int32_t line = 0;
    int32_t column = 0;
    bool lineHasFields = false;
    size_t i = 0;
    auto endLine = [&]() {
        // The column line adds no row, and after an empty line the untouched row serves the next
        // one.
        if (line > 0 && lineHasFields) {
            a->AddUnit(row, -1, kItemParent);
            ReleaseReference(row);
            row = new CObject(1);
            AddReference(row);
        }
        column = 0;
        lineHasFields = false;
        // Empty lines count too. The column line is 0, so the line after it is reported as 1.
        ++line;
    };
    bool failed = false;
    // Sets one field of the current line; false after the line-read report.
    auto takeField = [&](const std::string& field) {
        lineHasFields = true;
        // The names must stand on the very first line. If that is empty, line is already 1 while
        // columns has no entry, and the next field is refused.
        if (line == 0) {
            columns.push_back(field);
            return true;
        }
        // A line may have fewer fields than there are columns, leaving those properties unset, but
        // not more: with 2 columns a third field arrives with column 2 and ends the import.
        if (column >= static_cast<int32_t>(columns.size())) {
            std::snprintf(MessageBuffer(), 1024, "Cannot read line %d of table %s", line, name.c_str());
            ReportScriptError(MessageBuffer(), call.ctx);
            return false;
        }
        row->SetPropertyUnit(columns[column].c_str(), FieldValue(field), kSetInternName, call.ctx);
        return true;
    };
    // After a comma a field follows, empty when the line or the file ends there.
    bool fieldDue = false;
    // A turn handles either one line break or one field with the comma behind it, so i moves
    // forward and the loop ends. "a,,b" takes "a" and its comma, then the empty field and the
    // second comma, then "b".
    while (!failed && i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // A line ending in a comma has one more, empty field, which must be taken before
            // endLine closes the row.
            if (fieldDue && !takeField("")) {
                failed = true;
                break;
            }
            fieldDue = false;
            // CR LF, CR and LF each end one line; an empty line adds no row.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++i;
            endLine();
            continue;
        }
        std::string field = c == ',' ? std::string() : ReadField(text, i);
        fieldDue = false;
        if (!takeField(field)) {
            failed = true;
            break;
        }
        if (i < text.size() && text[i] == ',') {
            ++column;
            ++i;
            fieldDue = true;
        }
    }
    // The same for a text that ends in a comma; it has to come before the last row is added.
    if (!failed && fieldDue && !takeField("")) failed = true;
    // A last row without a line break after it is kept.
    if (!failed && line > 0 && lineHasFields) a->AddUnit(row, -1, kItemParent);
    // Drops the reference held here: a row the array took lives on, while an unused or half-filled
    // one goes away.
    ReleaseReference(row);
    return nullptr;
}

// ---- Frames

CUnit* Array_setFrameIndex(CUnit* self, CMethodCall& call) {
    // The index is stored as given, without a range check or a redraw; getFrameIndex reads it back
    // through ClampCurrentIndex.
    Self(self)->SetCurrentIndex(IndexArg(call, 0));
    return nullptr;
}

CUnit* Array_getFrameIndex(CUnit* self, CMethodCall&) { return Number(Self(self)->ClampCurrentIndex()); }

CUnit* Array_getFrame(CUnit* self, CMethodCall&) { return Self(self)->GetCurrentItem(); }

CUnit* Array_allocateFrames(CUnit* self, CMethodCall& call) {
    int32_t n = IndexArg(call, 0);
    // Keeps a single script number from asking for an enormous block: above 4194304 (1 << 22) the
    // count goes to CheckIndex and the frames stay as they are.
    if (n > kMaxScriptFrames) {
        Self(self)->CheckIndex(n, call.ctx);
        return nullptr;
    }
    Self(self)->SetFrameCount(n);
    return nullptr;
}

// These four differ in where the frame goes, at an inserted place or at the end, and in the copy
// flag they pass.
CUnit* Array_insertNewFrame(CUnit* self, CMethodCall&) { return Self(self)->InsertNewFrame(false); }
CUnit* Array_insertCopyFrame(CUnit* self, CMethodCall&) { return Self(self)->InsertNewFrame(true); }
CUnit* Array_addNewFrame(CUnit* self, CMethodCall&) { return Self(self)->AppendNewFrame(false); }
CUnit* Array_addCopyFrame(CUnit* self, CMethodCall&) { return Self(self)->AppendNewFrame(true); }

CUnit* Array_deleteFrames(CUnit* self, CMethodCall&) {
    Self(self)->DeleteFrames();
    return nullptr;
}

CUnit* Array_copyFrames(CUnit* self, CMethodCall&) {
    Self(self)->CopyFrames();
    return nullptr;
}

CUnit* Array_pasteInsertFrames(CUnit* self, CMethodCall&) {
    // Selected frames are kept as item indices, which an insertion would leave pointing at other
    // frames, so they are dropped first.
    Self(self)->DeselectFrames();
    Self(self)->PasteInsertFrames();
    return nullptr;
}

CUnit* Array_pasteAddFrames(CUnit* self, CMethodCall&) {
    Self(self)->DeselectFrames();
    Self(self)->PasteAddFrames();
    return nullptr;
}

CUnit* Array_deselectFrames(CUnit* self, CMethodCall&) {
    Self(self)->DeselectFrames();
    return nullptr;
}

CUnit* Array_showNextFrame(CUnit* self, CMethodCall&) {
    CArray* a = Self(self);
    ClearSelection(true);
    a->DeselectFrames();
    // RefreshCurrentItem works on the frame that is current at the time, so it is called for the
    // outgoing frame and, after the index has moved, for the incoming one. Passing true lets the
    // index wrap from the last frame to the first.
    a->RefreshCurrentItem();
    a->NextIndex(true);
    a->RefreshCurrentItem();
    return nullptr;
}

// Same order of steps as showNextFrame, moving back.
CUnit* Array_showPrevFrame(CUnit* self, CMethodCall&) {
    CArray* a = Self(self);
    ClearSelection(true);
    a->DeselectFrames();
    a->RefreshCurrentItem();
    a->PrevIndex(true);
    a->RefreshCurrentItem();
    return nullptr;
}

// ---- Editor selection and clipboard

// Makes the item the only selected one and the one to scroll into view.
CUnit* SelectOnly(CArray* a, CUnit* item) {
    ClearSelection(true);
    AddToSelection(a, item, false);
    // nextSelection and prevSelection take their position from the last clicked unit, so setting
    // it lets repeated calls walk through the items.
    SetLastClicked(item);
    g_scrollIntoView = true;
    return item;
}

CUnit* Array_selectUnit(CUnit* self, CMethodCall& call) {
    // A unit that is not an item of this array is ignored.
    if (Self(self)->IndexOf(call.Arg(0)) >= 0) AddToSelection(self, call.Arg(0), true);
    return nullptr;
}

CUnit* Array_selectIndex(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    int32_t i = IndexArg(call, 0);
    if (ValidIndex(a, i)) AddToSelection(a, a->ItemAt(i), true);
    return nullptr;
}

CUnit* Array_firstSelection(CUnit* self, CMethodCall&) {
    CArray* a = Self(self);
    if (a->Count() == 0) return nullptr;
    return SelectOnly(a, a->ItemAt(0));
}

CUnit* Array_lastSelection(CUnit* self, CMethodCall&) {
    CArray* a = Self(self);
    if (a->Count() == 0) return nullptr;
    return SelectOnly(a, a->ItemAt(a->Count() - 1));
}

CUnit* Array_nextSelection(CUnit* self, CMethodCall&) {
    CArray* a = Self(self);
    // The position is that of the last clicked unit, or -1 when there is none or it belongs
    // elsewhere. With three items, position 1 selects item 2; from position 2 or -1 the last item
    // is returned and the selection stays as it was.
    int32_t i = GetLastClicked() != nullptr ? a->IndexOf(GetLastClicked()) : -1;
    if (i >= 0 && i < a->Count() - 1) return SelectOnly(a, a->ItemAt(i + 1));
    return a->Last();
}

CUnit* Array_prevSelection(CUnit* self, CMethodCall&) {
    CArray* a = Self(self);
    int32_t i = GetLastClicked() != nullptr ? a->IndexOf(GetLastClicked()) : -1;
    // At position 0 or -1 the first item is returned without being selected, and an empty array
    // gives null.
    if (i >= 1) return SelectOnly(a, a->ItemAt(i - 1));
    return a->Count() > 0 ? a->ItemAt(0) : nullptr;
}

CUnit* Array_getSelections(CUnit* self, CMethodCall&) {
    CArray* a = Self(self);
    auto* list = new CArray(true);
    // The selection may hold units from elsewhere, so it is filtered by membership; the result
    // follows the order of selection, not of the array. Flag word 0 leaves the units' recorded
    // parent alone.
    for (int32_t i = 0; i < SelectionCount(); ++i)
        if (a->IndexOf(SelectedAt(i)) >= 0) list->AddUnit(SelectedAt(i), -1, 0);
    return list;
}

CUnit* Array_setSelectedTag(CUnit* self, CMethodCall& call) {
    Self(self)->SetSelectedTag(call.Arg(0));
    return nullptr;
}

CUnit* Array_getSelectedTag(CUnit* self, CMethodCall&) { return Self(self)->GetSelectedItem(); }

CUnit* Array_renameIndex(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    int32_t i = IndexArg(call, 0);
    if (ValidIndex(a, i)) a->ItemAt(i)->RequestRename();
    return nullptr;
}

CUnit* Array_openIndex(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    int32_t i = IndexArg(call, 0);
    if (ValidIndex(a, i) && a->ItemAt(i)->IsObject()) EditorHooks().OpenInEditor(static_cast<CObject*>(a->ItemAt(i)));
    return nullptr;
}

CUnit* Array_copyIndex(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    int32_t i = IndexArg(call, 0);
    // A bad index empties the clipboard, so that a later paste does not bring back an older item.
    if (ValidIndex(a, i))
        PutOnItemClipboard(a->ItemAt(i));
    else
        ClearItemClipboard();
    return nullptr;
}

CUnit* Array_deleteIndex(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    int32_t i = IndexArg(call, 0);
    if (!ValidIndex(a, i)) return nullptr;
    // The steps before RemovePos need the item in place: the snapshot must contain it, and its
    // windows and selection entry must go while the pointer is still good, as the removal may drop
    // the last reference.
    a->SaveUndo(kUndoAll);
    CUnit* item = a->ItemAt(i);
    if (item->IsObject()) EditorHooks().CloseWindowsOf(static_cast<CObject*>(item));
    RemoveFromSelection(item, false);
    a->RemovePos(i, false, call.ctx);
    UpdateWindowsOfTree(a, 4);
    return nullptr;
}

CUnit* Array_cutIndex(CUnit* self, CMethodCall& call) {
    // Copying has to come first, while the index still names the item. With a bad index the
    // clipboard is emptied and nothing is deleted.
    Array_copyIndex(self, call);
    return Array_deleteIndex(self, call);
}

CUnit* Array_pasteIndex(CUnit* self, CMethodCall& call) {
    CArray* a = Self(self);
    int32_t i = IndexArg(call, 0);
    // Pasting goes behind an existing item, so an empty array has no valid place for it.
    if (ItemClipboardCount() == 0 || !ValidIndex(a, i)) return nullptr;
    ClearSelection(true);
    a->SaveUndo(kUndoAll);
    int32_t at = i + 1;
    for (int32_t k = 0; k < ItemClipboardCount(); ++k) {
        // A fresh copy for each paste leaves the clipboard's own units free to be pasted again.
        CUnit* copy = HeldCopy(ItemClipboardAt(k));
        if (copy == nullptr) continue;
        int32_t before = a->Count();
        a->InsertUnit(at, copy, -1);
        // The place advances only when the unit really went in, so a refused one leaves the others
        // in sequence: pasting two units at index 1 puts them at 2 and 3.
        if (a->Count() > before) {
            ++at;
            if (copy->IsObject()) {
                static_cast<CObject*>(copy)->Update(1);
                AddToSelection(a, copy, false);
            }
        }
        // The array holds its own reference by now; a refused copy is let go here.
        ReleaseReference(copy);
    }
    UpdateWindowsOfTree(a, 4);
    return nullptr;
}

}  // namespace

bool ScrollSelectionIntoView() { return g_scrollIntoView; }
void SetScrollSelectionIntoView(bool on) { g_scrollIntoView = on; }

// Several functions read their arguments without looking at ArgCount, so the two counts in a row
// must fit what the function reads, such as 0 and 2 for slice. The rows with -1, -1 belong to
// functions that check ArgCount themselves. Some functions stand under two names: remove and
// removeAt, last and top, indexOf and findValue, lastIndexOf and findLastValue.
const MethodRow kArrayMethods[] = {
    {"push", &Array_push, 1, 1, "unit", -1},
    {"unshift", &Array_unshift, -1, -1, "value, ...", -1},
    {"insert", &Array_insert, 2, 2, "index, value", -1},
    {"assign", &Array_assign, 2, 2, "index, value", -1},
    {"concat", &Array_concat, -1, -1, "value, ...", -1},
    {"pop", &Array_pop, 0, 0, "", -1},
    {"shift", &Array_shift, 0, 0, "", -1},
    {"remove", &Array_remove, 1, 1, "index", -1},
    {"removeAt", &Array_remove, 1, 1, "index", -1},
    {"removeUnit", &Array_removeUnit, 1, 1, "unit", -1},
    {"removeValue", &Array_removeValue, 1, 1, "value", -1},
    {"removeLastValue", &Array_removeLastValue, 1, 1, "value", -1},
    {"removeAll", &Array_removeAll, 1, 1, "value", -1},
    {"removeName", &Array_removeName, 1, 1, "'name'", -1},
    {"clear", &Array_clear, 0, 0, "", -1},
    {"splice", &Array_splice, -1, -1, "start[, delete[, value[, ...", -1},
    {"slice", &Array_slice, 0, 2, "[start,[end]]", -1},
    {"swapAt", &Array_swapAt, 2, 2, "", -1},
    {"last", &Array_last, 0, 0, "", -1},
    {"top", &Array_last, 0, 0, "", -1},
    {"indexOf", &Array_indexOf, 1, 1, "value", -1},
    {"findValue", &Array_indexOf, 1, 1, "value", -1},
    {"lastIndexOf", &Array_lastIndexOf, 1, 1, "value", -1},
    {"findLastValue", &Array_lastIndexOf, 1, 1, "value", -1},
    {"findName", &Array_findName, 1, 1, "'name'", -1},
    {"findStringIgnoreCase", &Array_findStringIgnoreCase, 1, 1, "'string'", -1},
    {"findObjectPropertyValue", &Array_findObjectPropertyValue, 2, 2, "property, value", -1},
    {"findObjectPropertyValueSub", &Array_findObjectPropertyValueSub, 2, 2, "property, value", -1},
    {"findObjectPropertyValueCount", &Array_findObjectPropertyValueCount, 2, 2, "property, value", -1},
    {"findObjectPropertyValueIndex", &Array_findObjectPropertyValueIndex, 3, 3, "property, value, index", -1},
    {"sort", &Array_sort, 0, 1, "[options]", -1},
    {"sortOn", &Array_sortOn, 1, 2, "property,[options]", -1},
    {"sortStrings", &Array_sortStrings, 0, 0, "", -1},
    {"reverse", &Array_reverse, 0, 0, "", -1},
    {"join", &Array_join, 1, 1, "separator", -1},
    {"removeDuplicateStrings", &Array_removeDuplicateStrings, 0, 0, "", -1},
    {"removeInvalidEmailAddresses", &Array_removeInvalidEmailAddresses, 0, 0, "", -1},
    {"importTextList", &Array_importTextList, 1, 1, "'filename'", -1},
    {"exportTextList", &Array_exportTextList, 1, 1, "'filename'", -1},
    {"importTextTable", &Array_importTextTable, 1, 1, "'filename'", -1},
    {"setFrameIndex", &Array_setFrameIndex, 1, 1, "index", -1},
    {"getFrameIndex", &Array_getFrameIndex, 0, 0, "", -1},
    {"getFrame", &Array_getFrame, 0, 0, "", -1},
    {"allocateFrames", &Array_allocateFrames, 1, 1, "count", -1},
    {"insertNewFrame", &Array_insertNewFrame, 0, 0, "", -1},
    {"insertCopyFrame", &Array_insertCopyFrame, 0, 0, "", -1},
    {"addNewFrame", &Array_addNewFrame, 0, 0, "", -1},
    {"addCopyFrame", &Array_addCopyFrame, 0, 0, "", -1},
    {"deleteFrames", &Array_deleteFrames, 0, 0, "", -1},
    {"copyFrames", &Array_copyFrames, 0, 0, "", -1},
    {"pasteInsertFrames", &Array_pasteInsertFrames, 0, 0, "", -1},
    {"pasteAddFrames", &Array_pasteAddFrames, 0, 0, "", -1},
    {"deselectFrames", &Array_deselectFrames, 0, 0, "", -1},
    {"showNextFrame", &Array_showNextFrame, 0, 0, "", -1},
    {"showPrevFrame", &Array_showPrevFrame, 0, 0, "", -1},
    {"selectUnit", &Array_selectUnit, 1, 1, "object", -1},
    {"selectIndex", &Array_selectIndex, 1, 1, "index", -1},
    {"firstSelection", &Array_firstSelection, 0, 0, "", -1},
    {"lastSelection", &Array_lastSelection, 0, 0, "", -1},
    {"nextSelection", &Array_nextSelection, 0, 0, "", -1},
    {"prevSelection", &Array_prevSelection, 0, 0, "", -1},
    {"getSelections", &Array_getSelections, 0, 0, "", -1},
    {"setSelectedTag", &Array_setSelectedTag, 1, 1, "unit", -1},
    {"getSelectedTag", &Array_getSelectedTag, 0, 0, "", -1},
    {"renameIndex", &Array_renameIndex, 1, 1, "index", -1},
    {"openIndex", &Array_openIndex, 1, 1, "index", -1},
    {"copyIndex", &Array_copyIndex, 1, 1, "index", -1},
    {"cutIndex", &Array_cutIndex, 1, 1, "index", -1},
    {"deleteIndex", &Array_deleteIndex, 1, 1, "index", -1},
    {"pasteIndex", &Array_pasteIndex, 1, 1, "index", -1},
};

// Computed from the table, so an added row is registered without further changes.
const int32_t kArrayMethodCount = sizeof(kArrayMethods) / sizeof(kArrayMethods[0]);

void RegisterArrayMethods(CUnit* prototype) { RegisterMethodTable(prototype, kArrayMethods, kArrayMethodCount); }
