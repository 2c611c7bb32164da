#include "timeline/frame.h"
#include "timeline/timeline_passes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#include "core/object_file.h"
#include "object/array_rows.h"
#include "object/passes.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/type_ids.h"
#include "object/type_registry.h"
#include "object/version_convert.h"
#include "script/action_script.h"
#include "script/engine_entry.h"
#include "timeline/delay.h"
#include "timeline/frame_records.h"
#include "values/value_units.h"

namespace {

const CUnitClass kFrameClass = {
    kTypeFrame, "Frame", nullptr, nullptr, nullptr, nullptr, 0, 0, kCapObject | kCapArray | kCapDataValue | kCapDuplicable,
    kDefaultDisplayColor, nullptr, nullptr};

void NoActionCode(CUnit*, uint32_t, CString&) {}
FrameActionCodeWriter g_actionCode = &NoActionCode;

CArray* NewNamedArray(const char* name) {
    CUnit* unit = CreateObjectByName("Array", nullptr);
    CArray* array = unit != nullptr && unit->IsObject() && unit->IsArray() ? static_cast<CArray*>(unit) : nullptr;
    if (array != nullptr) array->SetName(name, 0);
    return array;
}

}  // namespace

void SetFrameActionCodeWriter(FrameActionCodeWriter writer) { g_actionCode = writer != nullptr ? writer : &NoActionCode; }

namespace {

// The frame's type and class name on top of the array's, taken by a new frame in one step.
const CObjectDescriptor* FrameChain() {
    static const CObjectDescriptor* const chain = CArray::ArrayChain()->WithType(kTypeFrame)->WithClassName("Frame");
    return chain;
}

// The array's rows and the frame's five: room for all of them at once.
constexpr int32_t kFrameRows = 8;

// The frame's own rows, after the array's, in order: name, flags, and the type of the default each
// holds (which types the row).
struct FrameRow {
    const char* name;
    uint32_t flags;
    int32_t type;
};
constexpr FrameRow kFrameOwnRows[] = {
    {"delay", kPropTyped | kPropUndoClones, kTypeDelay},
    {"events", kPropTyped | kPropBackLink, kTypeArray},
    {"actions", kPropTyped | kPropBackLink, kTypeArray},
    {"effects", kPropTyped | kPropBackLink, kTypeArray},
    {"scripts", kPropTyped | kPropBackLink, kTypeArray},
};
constexpr int32_t kFrameOwnRowCount = static_cast<int32_t>(std::size(kFrameOwnRows));
static_assert(kArrayDeclaredRows + kFrameOwnRowCount == kFrameRows);

// The default of the frame's own row k: a delay of 0 frames, or an empty array named for the row.
CUnit* NewFrameRowDefault(int32_t k) {
    if (k == 0) {
        CDelay* delay = NewDelay();
        delay->SetMode("frames");
        delay->SetValue(0);
        return delay;
    }
    static constexpr const char* kArrayNames[] = {nullptr, "Events", "Actions", "Effects", "Scripts"};
    return NewNamedArray(kArrayNames[k]);
}

}  // namespace

CFrame::CFrame(uint32_t flags) : CArray(flags != 0, kFrameRows, FrameChain()) {
    if (flags == 0) return;
    // A new frame holds none of these names yet: each is stored without looking for it first.
    for (int32_t k = 0; k < kFrameOwnRowCount; ++k)
        DeclareNewUnit(kFrameOwnRows[k].name, NewFrameRowDefault(k), kFrameOwnRows[k].flags);
    modified = 0;
}

CFrame::CFrame(uint32_t flags, LoadTag) : CArray(flags != 0, kFrameRows, FrameChain()) {
    if (flags == 0) return;
    // The rows as the constructor above declares them, each default left to be made on its first
    // read: a loaded frame's record nearly always holds all five, which take their places.
    static const CPreparedRows prepared = [] {
        CNewPropertyRow rows[kFrameOwnRowCount];
        for (int32_t k = 0; k < kFrameOwnRowCount; ++k)
            rows[k] = {kFrameOwnRows[k].name, &g_defaultOnRead, kFrameOwnRows[k].flags, kFrameOwnRows[k].type};
        return PrepareRows(rows, kFrameOwnRowCount);
    }();
    DeclarePreparedRows(prepared, nullptr, 0);
    modified = 0;
}

CFrame::~CFrame() {
    if (!deferredRecords.empty()) TimelinePasses().releaseSwfRecords(deferredRecords);
}

const CUnitClass& CFrame::Class() const { return kFrameClass; }

CUnit* CFrame::Clone(uint32_t flags) {
    CFrame* copy = new CFrame(flags);
    CopyPropertiesTo(copy, flags);
    CopyItemsTo(copy, flags);
    copy->labelFlag = labelFlag;
    return copy;
}

CUnit* CFrame::CloneForLoad() {
    CFrame* copy = new CFrame(kCloneFresh, LoadTag{});
    CopyPropertiesTo(copy, kCloneFresh);
    CopyItemsTo(copy, kCloneFresh);
    copy->labelFlag = labelFlag;
    return copy;
}

CUnit* CFrame::MakeDefaultOnRead(int32_t i) {
    const int32_t k = i - kArrayDeclaredRows;
    if (k >= 0 && k < kFrameOwnRowCount && PropertyName(i) == kFrameOwnRows[k].name) return NewFrameRowDefault(k);
    return CArray::MakeDefaultOnRead(i);
}

void CFrame::CompleteLoadedDefaults() {
    CArray::CompleteLoadedDefaults();
    const int32_t end = std::min(PropertyCount(), kFrameRows);
    for (int32_t i = kArrayDeclaredRows; i < end; ++i)
        if (DefaultWaitsForRead(i)) VisitedPropertyValue(i);
}

int32_t CFrame::TakeLoadedRow(const char* name, CUnit* value, uint32_t setFlags) {
    // Only a quiet write of an object of the row's own type, into a frame nobody holds yet (which
    // no object can refuse to hold but the frame itself): SetPropertyIndex would store it in place of
    // the made default the same way, and the default is then never made.
    if (!(setFlags & kSetQuiet) || value == nullptr || value == this || !value->IsObject() || ReferrerCount() != 0 ||
        ContainerCount() != 0)
        return -1;
    const int32_t end = std::min(PropertyCount(), kFrameRows);
    for (int32_t i = kArrayDeclaredRows; i < end; ++i) {
        const FrameRow& row = kFrameOwnRows[i - kArrayDeclaredRows];
        if (!DefaultWaitsForRead(i) || PropertyName(i) != row.name || std::strcmp(name, row.name) != 0) continue;
        if (value->GetTypeId() != row.type) return -1;
        ExchangeCountedUnit(i, value);
        if (row.flags & kPropBackLink) static_cast<CObject*>(value)->AddReferrer(this);
        return i;
    }
    return -1;
}

int32_t CFrame::SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) {
    if (int32_t taken = TakeLoadedRow(name, value, setFlags); taken >= 0) return taken;
    if (value != nullptr && value->IsNumeric() && std::strcmp(name, "delay") == 0 && GetDelay() != nullptr) {
        SetDelaySeconds(value->AsNumber(ctx));
        RecycleIfFree(value);
        return FindProperty("delay");
    }
    return CArray::SetProperty(name, value, setFlags, ctx);
}

CFrame* AsFrame(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject() || !unit->IsA(kTypeFrame)) return nullptr;
    return dynamic_cast<CFrame*>(static_cast<CObject*>(unit));
}

CArray* CFrame::ArrayAt(const char* name) const {
    int32_t index = FindProperty(name);
    if (index < 0) return nullptr;
    CUnit* value = PropertyValue(index);
    return value->IsObject() && value->IsArray() ? static_cast<CArray*>(value) : nullptr;
}

CDelay* CFrame::GetDelay() const {
    int32_t index = FindProperty("delay");
    if (index < 0) return nullptr;
    CUnit* value = PropertyValue(index);
    return value->IsObject() && value->IsA(kTypeDelay) ? static_cast<CDelay*>(value) : nullptr;
}

void CFrame::AddScript(CUnit* unit) {
    if (CArray* scripts = GetScripts()) scripts->AddUnit(unit, -1, kItemParent);
}

void CFrame::AddEffect(CUnit* unit) {
    CArray* effects = GetEffects();
    if (effects == nullptr) return;
    if (unit->HasCap(kCapFrameChange) && unit->GetTypeId() != kTypeLabelUnit) static_cast<CFrameKey*>(unit)->owner = this;
    effects->AddUnit(unit, -1, kItemParent);
}

CActionScript* CFrame::AddScriptText(const char* text) {
    CUnit* unit = CreateObjectByName("ActionScript", nullptr);
    CActionScript* script = unit != nullptr && unit->IsActionScript() ? static_cast<CActionScript*>(unit) : nullptr;
    if (script == nullptr) {
        if (unit != nullptr) RecycleUnit(unit);
        return nullptr;
    }
    script->SetText(text);
    AddScript(script);
    return script;
}

CActionScript* CFrame::MakeActionsScript(uint32_t exportMode, bool stop) {
    CArray* actions = GetActions();
    int32_t n = actions != nullptr ? actions->Count() : 0;
    if (n == 0 && !stop) return nullptr;
    CString code;
    for (int32_t i = 0; i < n; ++i) g_actionCode(actions->ItemAt(i), exportMode, code);
    if (stop) code += "stop();";
    CUnit* unit = CreateObjectByName("ActionScript", nullptr);
    CActionScript* script = unit != nullptr && unit->IsActionScript() ? static_cast<CActionScript*>(unit) : nullptr;
    if (script == nullptr) {
        if (unit != nullptr) RecycleUnit(unit);
        return nullptr;
    }
    script->SetText(code.data);
    return script;
}

bool CFrame::IsEmpty() const {
    CArray* effects = GetEffects();
    CArray* scripts = GetScripts();
    return (effects == nullptr || effects->Count() == 0) && (scripts == nullptr || scripts->Count() == 0);
}

void CFrame::SetDelaySeconds(double x) {
    if (CDelay* delay = GetDelay()) {
        delay->SetValue(x);
        delay->SetMode("seconds");
    }
}

void CFrame::SetDelayFrames(double n) {
    if (CDelay* delay = GetDelay()) {
        delay->SetValue(n);
        delay->SetMode("frames");
    }
}

double CFrame::GetDelaySeconds(double frameRate) const {
    CDelay* delay = GetDelay();
    return delay != nullptr ? delay->GetSeconds(frameRate) : 0;
}

int32_t CFrame::GetDelayFrames(double frameRate) const {
    CDelay* delay = GetDelay();
    return delay != nullptr ? delay->GetFrames(frameRate) : 0;
}

bool CFrame::Load(CObjectFile& file) {
    bool ok = CArray::Load(file);
    BindRecords();
    return ok;
}

void CFrame::UpgradeLoaded(CObjectFile& file) {
    CArray::UpgradeLoaded(file);
    // Everything below the frame was made while its record was read, after the frame: the loader
    // makes each value and item it reads, and no upgrade of a file of the current version moves an
    // older object in, nor does a load file (the root's alone) add one later.
    const bool plain = file.Version() > kLastConvertedVersion && !HasLoadFile() && g_lastAfterLoadWorkSerial < serial;
    afterLoadPlain_ = plain ? LoadInProgress() : 0;
}

void CFrame::AfterLoad() {
    // The note holds for the pass that ends the frame's own load alone.
    if (afterLoadPlain_ != 0) {
        const bool own = afterLoadPlain_ == ClosingAfterLoad();
        afterLoadPlain_ = 0;
        if (own) return;
    }
    CArray::AfterLoad();
}

void CFrame::BindRecords() {
    CArray* effects = GetEffects();
    if (effects == nullptr) return;
    for (int32_t i = 0; i < effects->Count(); ++i) {
        CUnit* unit = effects->ItemAt(i);
        if (unit->HasCap(kCapFrameChange) && unit->GetTypeId() != kTypeLabelUnit) static_cast<CFrameKey*>(unit)->owner = this;
    }
}

void CFrame::ApplyChanges(int32_t flags) {
    CArray* effects = GetEffects();
    if (effects == nullptr) return;
    BindRecords();
    // A record may change the list (a mask element moving items); the units are held meanwhile.
    for (int32_t i = 0; i < effects->Count(); ++i) {
        CUnit* unit = effects->ItemAt(i);
        if (!unit->HasCap(kCapFrameChange) || unit->GetTypeId() == kTypeLabelUnit) continue;
        AddReference(unit);
        static_cast<CFrameKey*>(unit)->Apply(flags);
        ReleaseReference(unit);
    }
}

namespace {

// Effects lists shorter than this are searched item by item.
constexpr int32_t kIndexFrom = 16;

size_t SlotOf(const CObject* element, int32_t shift) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(element) * 0x9E3779B97F4A7C15ull) >> shift);
}

CPlaceUnit* ScanForRecord(const CArray* effects, const CObject* element) {
    for (int32_t i = 0; i < effects->Count(); ++i) {
        CUnit* unit = effects->ItemAt(i);
        if (unit->GetTypeId() != kTypePlaceUnit) continue;
        CPlaceUnit* record = static_cast<CPlaceUnit*>(unit);
        if (record->CachedElement() == element) return record;
    }
    return nullptr;
}

}  // namespace

namespace {
thread_local int32_t t_recordsHint = 0;
}  // namespace

CFrameRecordsHint::CFrameRecordsHint(int32_t records) : saved_(t_recordsHint) { t_recordsHint = records; }
CFrameRecordsHint::~CFrameRecordsHint() { t_recordsHint = saved_; }

bool CFrame::RecordIndexCurrent(const CArray* effects) const {
    return recordIndex_.effects == effects && recordIndex_.itemsVersion == effects->ItemsVersion() &&
           recordIndex_.bindingsVersion == PlaceUnitBindingsVersion();
}

namespace {

// The element of the record at effects item i, or null when the item is no bound PlaceUnit.
CObject* RecordElementAt(const CArray* effects, int32_t i) {
    CUnit* unit = effects->ItemAt(i);
    return unit->GetTypeId() == kTypePlaceUnit ? static_cast<CPlaceUnit*>(unit)->CachedElement() : nullptr;
}

}  // namespace

void CFrame::IndexRecord(int32_t item) {
    const CArray* effects = recordIndex_.effects;
    CObject* element = RecordElementAt(effects, item);
    if (element == nullptr) return;
    RecordIndex& index = recordIndex_;
    if (2 * (index.used + 1) > index.slots.Count()) {
        // Grown to twice the records at least, every record placed again.
        int32_t bits = 4;
        while ((int32_t{1} << bits) < 2 * (index.used + 1)) ++bits;
        CVector old = std::move(index.slots);
        index.slots.ResizeInts(int32_t{1} << bits);
        std::memset(index.slots.data, 0, static_cast<size_t>(index.slots.used));
        index.shift = 64 - bits;
        index.used = 0;
        for (int32_t i = 0; i < old.Count(); ++i)
            if (old.GetInt(i) != 0) IndexRecord(old.GetInt(i) - 1);
    }
    int32_t* slots = index.slots.Ints();
    size_t mask = static_cast<size_t>(index.slots.Count()) - 1;
    for (size_t i = SlotOf(element, index.shift);; i = (i + 1) & mask) {
        if (slots[i] == 0) {
            slots[i] = item + 1;
            ++index.used;
            return;
        }
        if (RecordElementAt(effects, slots[i] - 1) == element) return;
    }
}

CPlaceUnit* CFrame::IndexedRecord(CObject* element) const {
    const RecordIndex& index = recordIndex_;
    if (index.used == 0) return nullptr;
    const int32_t* slots = index.slots.Ints();
    size_t mask = static_cast<size_t>(index.slots.Count()) - 1;
    for (size_t i = SlotOf(element, index.shift);; i = (i + 1) & mask) {
        if (slots[i] == 0) return nullptr;
        CUnit* held = index.effects->ItemAt(slots[i] - 1);
        if (static_cast<CPlaceUnit*>(held)->CachedElement() == element) return static_cast<CPlaceUnit*>(held);
    }
}

void CFrame::RebuildRecordIndex(CArray* effects) {
    RecordIndex& index = recordIndex_;
    index.slots.Free();
    index.shift = 64;
    index.used = 0;
    index.effects = effects;
    for (int32_t i = 0; i < effects->Count(); ++i) IndexRecord(i);
    index.itemsVersion = effects->ItemsVersion();
    index.bindingsVersion = PlaceUnitBindingsVersion();
}

CPlaceUnit* CFrame::FindElementChange(CObject* element) {
    CArray* effects = GetEffects();
    if (effects == nullptr || element == nullptr) return nullptr;
    return FindElementChangeIn(effects, element);
}

CPlaceUnit* CFrame::FindElementChangeIn(CArray* effects, CObject* element) {
    if (effects->Count() < kIndexFrom) return ScanForRecord(effects, element);
    if (!RecordIndexCurrent(effects)) RebuildRecordIndex(effects);
    return IndexedRecord(element);
}

CPlaceUnit* CFrame::GetElementChange(CObject* element) {
    CArray* effects = GetEffects();
    if (element == nullptr || effects == nullptr) return nullptr;
    if (CPlaceUnit* found = FindElementChangeIn(effects, element)) return found;
    bool indexed = RecordIndexCurrent(effects);
    uint64_t items = effects->ItemsVersion(), bindings = PlaceUnitBindingsVersion();
    if (effects->Count() == 0 && t_recordsHint > 1) effects->ReserveItems(t_recordsHint);
    CPlaceUnit* record = NewPlaceUnit();
    record->owner = this;
    effects->AddUnit(record, -1, kItemParent);
    record->SetElement(element);
    record->SetTarget(element, 2);
    // When the new record is all that changed, the index takes it in instead of being built again.
    if (indexed && effects->ItemsVersion() == items + 1 && PlaceUnitBindingsVersion() == bindings + 1 &&
        effects->Last() == record) {
        IndexRecord(effects->Count() - 1);
        recordIndex_.itemsVersion = items + 1;
        recordIndex_.bindingsVersion = bindings + 1;
    }
    return record;
}

void CFrame::Play(CScriptContext* ctx) {
    ApplyChanges(kApplyStartTimelines);
    CArray* scripts = GetScripts();
    if (scripts == nullptr || scripts->Count() == 0) return;
    AddReference(scripts);
    CObject* movie = GetMovie();
    CObject* owner = GetSpriteObject();
    for (int32_t i = 0; i < scripts->Count(); ++i) {
        CUnit* unit = scripts->ItemAt(i);
        if (!unit->IsActionScript()) continue;
        CActionScript* script = static_cast<CActionScript*>(unit);
        AddReference(script);
        if (ctx != nullptr) ctx->PushObject(movie);
        EngineExecute(script, owner, ctx);
        if (ctx != nullptr) ctx->PopObject();
        ReleaseReference(script);
    }
    ReleaseReference(scripts);
}

void CFrame::ExportToSwf(CSwfExport* exportState, CSwfRecordList* records) {
    TimelinePasses().exportFrameToSwf(this, exportState, records);
}
