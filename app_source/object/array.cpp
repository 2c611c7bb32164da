#include "object/array.h"

#include <typeinfo>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/pool_alloc.h"
#include "core/text_string.h"
#include "object/array_methods.h"
#include "object/array_rows.h"
#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/selection.h"
#include "object/type_ids.h"
#include "object/unit_messages.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/value_units.h"

namespace {

// The highest item index a script may create by assignment or by setting a length: far beyond any
// real document, well below an allocation that would exhaust memory.
constexpr int32_t kMaxScriptItems = 1 << 22;

}  // namespace

int32_t g_arrayFramesOn = -1;
int32_t g_arrayFrameDelay = -1;
int32_t g_arraySelectedTag = -1;

const CUnitClass kArrayClass = {
    221, "Array", nullptr, nullptr, nullptr, "Object", 0, -1,
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, &RegisterArrayMethods,
};

const CUnitClass& CArray::Class() const { return kArrayClass; }

uint64_t g_watchedItemsChanges = 0;

namespace {
// Each array's versions start from a stamp of their own in the high half. A thread takes the stamps
// from the shared count a run at a time and hands them out itself, so that making an array costs no
// atomic operation (one per array showed in every load of a large document).
std::atomic<uint64_t> g_arrayStamps{0};
constexpr uint64_t kStampRun = 4096;
thread_local uint64_t t_nextStamp = 0;
thread_local uint64_t t_stampEnd = 0;

uint64_t NextArrayStamp() {
    if (t_nextStamp == t_stampEnd) [[unlikely]] {
        t_nextStamp = g_arrayStamps.fetch_add(kStampRun, std::memory_order_relaxed);
        t_stampEnd = t_nextStamp + kStampRun;
    }
    return t_nextStamp++;
}

// The declared values, made once: every array that keeps one holds the same unit (MakeSharedDefault).
struct ArrayDefaults {
    CUnit* framesOn = MakeSharedDefault(NewBooleanUnit(false));
    CUnit* frameDelay = MakeSharedDefault(NewNumberUnit(0));
    CUnit* selectedTag = MakeSharedDefault(NewNumberUnit(-1));
};
const ArrayDefaults& SharedArrayDefaults() {
    static const ArrayDefaults defaults;
    return defaults;
}
}  // namespace

const CObjectDescriptor* CArray::ArrayChain() {
    static const CObjectDescriptor* const chain = CObject::PlainChain()->WithType(221)->WithClassName("Array");
    return chain;
}

const CNewPropertyRow* DeclaredArrayRows() {
    static const CNewPropertyRow* const rows = [] {
        const ArrayDefaults& d = SharedArrayDefaults();
        static const CNewPropertyRow table[kArrayDeclaredRows] = {{"frames_on", d.framesOn, 1, kPropertyBoolean},
                                                                  {"frame_delay", d.frameDelay, 1, kPropertyNumber},
                                                                  {"selected_tag", d.selectedTag, 1, kPropertyNumber}};
        return table;
    }();
    return rows;
}

void DeclaredArrayRowsAt(int32_t first) {
    g_arrayFramesOn = first;
    g_arrayFrameDelay = first + 1;
    g_arraySelectedTag = first + 2;
}

CArray::CArray(bool declare, int32_t reserve) : CArray(declare, reserve, ArrayChain()) {}

CArray::CArray(bool declare, int32_t reserve, const CObjectDescriptor* chain, CPropertyRecord* inlineRecords)
    : CObject(declare ? 1 : 0, chain), itemsVersion_((NextArrayStamp() + 1) << 32) {
    if (inlineRecords != nullptr) UseInlineTable(inlineRecords, reserve);
    if (declare) {
        // Declaring the rows makes room for them; a class that declares more names its total first.
        if (reserve > kArrayDeclaredRows) ReserveProperties(reserve);
        // A new array has none of these names yet: its three rows, prepared once, go in at once.
        static const CPreparedRows prepared = PrepareRows(DeclaredArrayRows(), kArrayDeclaredRows);
        const int32_t first = PropertyCount();
        // Nothing to tell: no class makes an object a display element before its array part is made.
        StorePreparedRows(prepared, nullptr, 0);
        DeclaredArrayRowsAt(first);
    }
}

void CArray::PreDestroy() {
    ClearSelectionIfParent(this);
    CObject::PreDestroy();
}

bool CArray::VisitHeldUnits(void (*visit)(CUnit* held, void* arg), void* arg) {
    if (typeid(*this) != typeid(CArray) || !IsPlainTraced()) return false;
    if (visit == nullptr) return true;
    VisitCountedRecords(visit, arg);
    for (int32_t i = 0; i < Count(); ++i)
        if (!(ArrayFlag(i) & kItemUncounted)) visit(ItemAt(i), arg);
    return true;
}

void CArray::ReleaseHeldUnits() {
    ClearArray(1);
    ClearProperties();
}

CArray::~CArray() {
    ClearArray(1);
    items_.Free();
}

CVector& CArray::SelectedFrames() { return EditSide().selectedFrames; }

int32_t CArray::SelectedFrameCount() const { return Side().selectedFrames.Count(); }

int32_t CArray::SelectedFrameAt(int32_t i) const { return Side().selectedFrames.GetInt(i); }

CUnit* CArray::Clone(uint32_t flags) {
    CArray* copy = new CArray((flags & kCloneFresh) != 0);
    if (flags == kCloneFresh) {
        // A fresh array (the loader makes one for every array record): it takes no item and no
        // property, only the link to its constructor object.
        LinkCopyToConstructor(copy);
        return copy;
    }
    CopyItemsTo(copy, flags);
    CopyPropertiesTo(copy, flags);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Adding and removing

int32_t CArray::AssignTag() {
    // At or above the ceiling no item has the candidate: the search could only come up empty.
    if (int64_t{nextTag} < int64_t{tagCeiling_}) {
        while (items_.HasTag(nextTag))
            ++nextTag;
    }
    NoteTag(nextTag);
    return nextTag++;
}

bool CArray::RefusesAsItem(CUnit* unit) { return RefusesHolding(unit); }

int32_t CArray::AddUnit(CUnit* unit, int32_t tag, uint32_t flags) {
    if (RefusesAsItem(unit))
        return -1;
    if ((flags & kItemUncounted) == 0)
        AddReferenceTagged(unit, "CArray::AddUnit");
    if (tag == -1)
        tag = AssignTag();
    NoteTag(tag);
    int32_t index = items_.Push(unit, tag, flags);
    NoteItemsChanged();
    if (unit->IsObject()) {
        CObject* object = static_cast<CObject*>(unit);
        if (flags & kItemParent)
            object->AddContainer(this);
        if (flags & kItemModified)
            object->modified = 0;
    }
    if (flags & kItemModified)
        SetModified(nullptr);
    return index;
}

void CArray::InsertUnit(int32_t index, CUnit* unit, int32_t tag) {
    if (index < 0 || index > Count()) {
        std::snprintf(MessageBuffer(), 1024, "[%s]%s array index %d out of range %d", GetClassName(), GetName(),
                      index, Count());
        ReportError(MessageBuffer());
        return;
    }
    if (RefusesAsItem(unit))
        return;
    AddReferenceTagged(unit, "CArray::InsertUnit");
    if (unit->IsObject()) {
        CObject* object = static_cast<CObject*>(unit);
        object->modified = 0;
        object->AddContainer(this);
    }
    if (tag == -1)
        tag = AssignTag();
    NoteTag(tag);
    items_.Insert(index, unit, tag, 0);
    NoteItemsChanged();
    SetModified(nullptr);
}

bool CArray::CheckIndex(int32_t index, CScriptContext* ctx) {
    if (index >= 0 && index < Count())
        return true;
    ReportUnitError(ctx, "{%s}%s array index %d out of range %d", GetClassName(), GetName(), index, Count());
    return false;
}

// Takes the container out of an object item's container list (first occurrence).
void CArray::Unlink(int32_t i) {
    CUnit* unit = ItemAt(i);
    if (unit->IsObject())
        static_cast<CObject*>(unit)->RemoveContainer(this);
}

CUnit* CArray::RemovePos(int32_t index, bool keep, CScriptContext* ctx) {
    if (!CheckIndex(index, ctx))
        return nullptr;
    SetModified(nullptr);
    uint32_t flags = ArrayFlag(index);
    CUnit* unit = ItemAt(index);
    if (unit->IsObject())
        RemoveFromSelection(static_cast<CObject*>(unit), false);
    Unlink(index);
    items_.Remove(index);
    NoteItemsChanged();
    if (flags & kItemUncounted)
        return nullptr;
    if (!keep) {
        ReleaseReferenceTagged(unit, "CArray::RemovePos");
        return nullptr;
    }
    DeferRelease(unit);
    DropReference(unit);
    return unit;
}

void CArray::ClearArray(uint32_t flags) {
    if (Count() > 0) {
        if ((flags & 1) == 0)
            SetModified(nullptr);
        while (Count() > 0) {
            int32_t i = Count() - 1;
            uint32_t word = ArrayFlag(i);
            CUnit* unit = ItemAt(i);
            Unlink(i);
            items_.Pop();
            NoteItemsChanged();
            if (unit->IsObject())
                RemoveFromSelection(static_cast<CObject*>(unit), false);
            if ((word & kItemUncounted) == 0)
                ReleaseReferenceTagged(unit, "CArray::ClearArray");
        }
    }
    DeselectFrames();
    currentIndex = -1;
}

bool CArray::AppendUndefined(int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        AddUnit(GetUndefinedUnit(), -1, kItemParent);
    return true;
}

void CArray::RemoveUnit(CUnit* unit, CScriptContext* ctx) {
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (i < Count() && ItemAt(i) == unit)
            RemovePos(i, false, ctx);
}

namespace {

// Long lists asked again and again while they stay unchanged (an element's path is put together for
// every change record of a timeline) answer from a table of each unit's first position instead of a
// scan. A table is made for one items version: the version changes with every edit of the list and
// never repeats one another list had, so a table cannot answer for items it was not made from. A few
// tables are kept per thread; a list gets one only at its fourth lookup at the same version, so a
// list edited between lookups keeps the plain scan.
constexpr int32_t kPositionTableFrom = 32;
constexpr int32_t kLookupsBeforeTable = 4;

struct PositionTable {
    struct Slot {
        const void* unit;
        int32_t position;
    };
    uint64_t version = 0;  // no list has version 0
    int32_t shift = 64;
    std::vector<Slot> slots;

    void Build(uint64_t itemsVersion, CUnit* const* p, int32_t n) {
        int32_t bits = 4;
        while ((int64_t{1} << bits) < 2 * int64_t{n}) ++bits;
        slots.assign(size_t{1} << bits, Slot{nullptr, -1});
        shift = 64 - bits;
        const size_t mask = slots.size() - 1;
        for (int32_t i = 0; i < n; ++i) {
            for (size_t s = SlotOf(p[i]);; s = (s + 1) & mask) {
                if (slots[s].position < 0) {
                    slots[s] = Slot{p[i], i};
                    break;
                }
                if (slots[s].unit == p[i]) break;  // an earlier position of the same unit stays
            }
        }
        version = itemsVersion;
    }
    int32_t Find(const void* unit) const {
        const size_t mask = slots.size() - 1;
        for (size_t s = SlotOf(unit);; s = (s + 1) & mask) {
            if (slots[s].position < 0) return -1;
            if (slots[s].unit == unit) return slots[s].position;
        }
    }
    size_t SlotOf(const void* unit) const {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(unit) * 0x9E3779B97F4A7C15ull) >> shift);
    }
};

struct PositionTables {
    static constexpr int kKept = 4;
    PositionTable tables[kKept];
    int next = 0;
    uint64_t askedVersion = 0;  // the version asked last without a table, and how often in a row
    int32_t asked = 0;
};

thread_local PositionTables t_positionTables;

}  // namespace

int32_t CArray::IndexOf(CUnit* unit) const {
    CUnit* const* p = items_.Units();
    const int32_t n = Count();
    if (n >= kPositionTableFrom) {
        PositionTables& kept = t_positionTables;
        const uint64_t version = itemsVersion_;
        for (const PositionTable& table : kept.tables)
            if (table.version == version) return table.Find(unit);
        if (kept.askedVersion != version) {
            kept.askedVersion = version;
            kept.asked = 0;
        }
        if (++kept.asked >= kLookupsBeforeTable) {
            PositionTable& table = kept.tables[kept.next];
            kept.next = (kept.next + 1) % PositionTables::kKept;
            table.Build(version, p, n);
            return table.Find(unit);
        }
    }
    // Four items are compared at a time without a branch between them (the compiler keeps them in
    // vector registers), then the first match among them is found one by one.
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        if ((p[i] == unit) | (p[i + 1] == unit) | (p[i + 2] == unit) | (p[i + 3] == unit))
            break;
    for (; i < n; ++i)
        if (p[i] == unit)
            return i;
    return -1;
}

int32_t CArray::AddIfAbsent(CUnit* unit) {
    int32_t i = IndexOf(unit);
    return i >= 0 ? i : AddUnit(unit, -1, kItemParent);
}

void CArray::MoveItem(int32_t from, int32_t to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    CUnit* unit = ItemAt(from);
    int32_t tag = TagAt(from);
    uint32_t word = ArrayFlag(from);
    items_.Remove(from);
    items_.Insert(to, unit, tag, word);
    NoteItemsChanged();
}

void CArray::SwapAt(int32_t a, int32_t b) {
    if (a < 0 || a >= Count() || b < 0 || b >= Count() || a == b)
        return;
    CUnit* unit = ItemAt(a);
    int32_t tag = TagAt(a);
    uint32_t word = ArrayFlag(a);
    items_.SetUnit(a, ItemAt(b));
    items_.SetTag(a, TagAt(b));
    items_.SetFlags(a, ArrayFlag(b));
    items_.SetUnit(b, unit);
    items_.SetTag(b, tag);
    items_.SetFlags(b, word);
    NoteItemsChanged();
}

int32_t CArray::TagOf(CUnit* unit) const {
    int32_t i = IndexOf(unit);
    return i >= 0 ? TagAt(i) : -1;
}

CUnit* CArray::ItemByTag(int32_t tag) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (TagAt(i) == tag)
            return ItemAt(i);
    return nullptr;
}

CUnit* CArray::NextItemAfter(CUnit* unit) const {
    int32_t i = IndexOf(unit);
    if (i < 0)
        return nullptr;
    return ItemAt(i + 1 < Count() ? i + 1 : 0);
}

const char* CArray::ItemText(int32_t i) const { return ItemAt(i)->AsText(nullptr); }

int32_t CArray::IndexOfText(const char* text) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (std::strcmp(ItemText(i), text) == 0)
            return i;
    return -1;
}

CUnit* CArray::FindByName(const char* name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (CompareNoCase(ItemAt(i)->GetName(), name) == 0)
            return ItemAt(i);
    return nullptr;
}

void CArray::ListItemNames(CString& names, CString& indices) const {
    for (int32_t i = 0; i < Count(); ++i) {
        const char* name = ItemAt(i)->GetName();
        if (name == nullptr || *name == 0) continue;
        names.AppendComma();
        names.AppendChar('"');
        names.Append(name);
        names.AppendChar('"');
        indices.AppendComma();
        indices.AppendInt(i);
    }
}

CUnit* CArray::FindByClassName(const char* name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (std::strcmp(ItemAt(i)->GetClassName(), name) == 0)
            return ItemAt(i);
    return nullptr;
}

CUnit* CArray::FindByType(int32_t typeId) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (ItemAt(i)->GetTypeId() == typeId)
            return ItemAt(i);
    return nullptr;
}

void CArray::AddAllArguments(CMethodCall& call) {
    for (int32_t i = 0; i < call.ArgCount(); ++i)
        AddUnit(call.Arg(i), -1, 0);
}

void CArray::MoveAllTo(CArray* other) {
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* unit = ItemAt(i);
        other->NoteTag(TagAt(i));
        other->items_.Push(unit, TagAt(i), ArrayFlag(i));
        other->NoteItemsChanged();
        if (unit->IsObject()) {
            CObject* object = static_cast<CObject*>(unit);
            object->RemoveContainer(this);
            object->AddContainer(other);
        }
    }
    items_.Free();
    NoteItemsChanged();
}

// ---------------------------------------------------------------------------------------------
// Sorting. Each sort inserts the items one by one, in their current order, before the first entry
// whose key is greater, so equal keys keep their order. Tags and flag words travel with their items.

namespace {

struct SortEntry {
    CUnit* unit;
    int32_t tag;
    uint32_t word;
    double number;
    std::string text;
};

int CompareBytes(const std::string& a, const std::string& b) {
    return std::strcmp(a.c_str(), b.c_str());  // unsigned byte order
}

}  // namespace

void CArray::SortItems(const char* property, bool numeric, bool ignoreCase) {
    std::vector<SortEntry> sorted;
    sorted.reserve(Count());
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* unit = ItemAt(i);
        CUnit* key = unit;
        if (property != nullptr)
            key = unit->IsObject() ? unit->GetProperty(property, nullptr) : GetNullUnit();
        SortEntry e{unit, TagAt(i), ArrayFlag(i), 0, {}};
        if (numeric)
            e.number = key->AsNumber(nullptr);
        else
            e.text = key->AsText(nullptr);
        if (key != unit)
            RecycleReadValue(key);
        size_t at = sorted.size();
        for (size_t k = 0; k < sorted.size(); ++k) {
            bool greater;
            if (numeric)
                greater = sorted[k].number > e.number;
            else if (ignoreCase)
                greater = CompareNoCase(sorted[k].text.c_str(), e.text.c_str()) > 0;
            else
                greater = CompareBytes(sorted[k].text, e.text) > 0;
            if (greater) {
                at = k;
                break;
            }
        }
        sorted.insert(sorted.begin() + static_cast<ptrdiff_t>(at), std::move(e));
    }
    for (int32_t i = 0; i < Count(); ++i) {
        items_.SetUnit(i, sorted[i].unit);
        items_.SetTag(i, sorted[i].tag);
        items_.SetFlags(i, sorted[i].word);
    }
}

void CArray::SortStrings() {
    SortItems(nullptr, false, false);
    NoteItemsChanged();
    SetModified(nullptr);
}

void CArray::Sort(bool numeric, bool ignoreCase) {
    SortItems(nullptr, numeric, ignoreCase);
    NoteItemsChanged();
    SetModified(nullptr);
}

void CArray::SortByProperty(const char* name, bool numeric, bool ignoreCase) {
    SortItems(name, numeric, ignoreCase);
    NoteItemsChanged();
}

void CArray::Reverse() {
    for (int32_t i = 0; i + 1 < Count(); ++i)
        MoveItem(Count() - 1, i);
}

// ---------------------------------------------------------------------------------------------
// Script-visible members

CUnit* CArray::GetProperty(const char* name, CScriptContext* ctx) {
    // The sort constants are all capitals: other names skip them at their first letter.
    if (GetTypeId() == kTypeArray && name[0] >= 'A' && name[0] <= 'Z') {
        static const char* const kConstants[] = {"CASEINSENSITIVE", "DESCENDING", "UNIQUESORT",
                                                 "RETURNINDEXEDARRAY", "NUMERIC"};
        for (int32_t i = 0; i < 5; ++i)
            if (std::strcmp(name, kConstants[i]) == 0)
                return NewIntegerUnit(1 << i);
    }
    if (IsA(kTypeImage)) {
        if (std::strcmp(name, "numChildren") == 0)
            return NewIntegerUnit(Count());
    } else if (std::strcmp(name, "length") == 0) {
        return NewNumberUnit(Count());
    }
    return CObject::GetProperty(name, ctx);
}

int32_t CArray::SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) {
    if (!IsA(kTypeImage) && std::strcmp(name, "length") == 0) {
        int32_t n = TruncateToInt32(value->AsNumber(nullptr));
        if (n < 0)
            return -1;
        if (n > kMaxScriptItems) {
            CheckIndex(n, ctx);
            return -1;
        }
        while (Count() > n)
            RemovePos(Count() - 1, false, nullptr);
        while (Count() < n)
            AddUnit(GetNullUnit(), -1, kItemParent);
        return -1;
    }
    return CObject::SetProperty(name, value, setFlags, ctx);
}

CUnit* CArray::GetItem(int32_t index, CScriptContext* ctx) {
    return CheckIndex(index, ctx) ? ItemAt(index) : GetNullUnit();
}

void CArray::SetItem(int32_t index, CUnit* value, CScriptContext* ctx) {
    if (index >= Count() && index >= kMaxScriptItems) {
        CheckIndex(index, ctx);
        return;
    }
    if (RefusesAsItem(value))
        return;
    while (index >= Count()) {
        NoteTag(nextTag);
        items_.Push(GetUndefinedUnit(), nextTag++, 0);
        NoteItemsChanged();
    }
    if (!CheckIndex(index, ctx))
        return;
    CUnit* old = ItemAt(index);
    uint32_t word = ArrayFlag(index);
    // The new unit is held first: assigning an item to its own place must not free it on the way.
    AddReferenceTagged(value, "CArray::InsertUnit");
    if (old->IsObject())
        RemoveFromSelection(static_cast<CObject*>(old), false);
    Unlink(index);
    items_.SetUnit(index, GetUndefinedUnit());
    NoteItemsChanged();
    if ((word & kItemUncounted) == 0)
        ReleaseReferenceTagged(old, "CArray::RemovePos");
    if (value->IsObject()) {
        CObject* object = static_cast<CObject*>(value);
        object->modified = 0;
        object->AddContainer(this);
    }
    items_.SetTag(index, AssignTag());
    items_.SetUnit(index, value);
    NoteItemsChanged();
    SetModified(nullptr);
}

CUnit* CArray::EnumHasNext(int32_t position, CScriptContext*) { return NewBooleanUnit(position < Count()); }

CUnit* CArray::EnumValue(int32_t position, CScriptContext*) { return ItemAt(position); }

CUnit* CArray::EnumPropertyName(int32_t position, CScriptContext*) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", position);
    return NewStringUnit(text);
}

const char* CArray::AsText(CScriptContext* ctx) {
    // Built locally first: an item that is itself an array uses the same shared text.
    std::string joined;
    for (int32_t i = 0; i < Count(); ++i) {
        if (i > 0)
            joined += ',';
        joined += ItemAt(i)->AsText(ctx);
    }
    static std::string shared;
    shared = joined;
    return shared.c_str();
}

void CArray::ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) {
    if (call.ArgCount() == 1) {
        int32_t n = TruncateToInt32(call.ArgNumber(0));
        if (n > kMaxScriptItems) {
            CheckIndex(n, ctx);
            return;
        }
        AppendUndefined(n);
        return;
    }
    for (int32_t i = 0; i < call.ArgCount(); ++i)
        AddUnit(call.Arg(i), -1, 0);
}

// ---------------------------------------------------------------------------------------------
// Copies

void CArray::CopyItemsTo(CArray* copy, uint32_t flags) {
    if ((flags & kCloneItems) == 0)
        return;
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* item = ItemAt(i);
        int32_t tag = TagAt(i);
        if (flags & (0x100 | 0x80)) {
            if (item->IsDuplicable())
                copy->AddUnit(item->Duplicate(flags), tag, kItemParent);
            continue;
        }
        CUnit* clone = item->Clone(flags);
        copy->AddUnit(clone, tag, kItemParent);
    }
    copy->modified = 0;
}
