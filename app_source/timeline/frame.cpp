#include "timeline/frame.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/type_registry.h"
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

}  // namespace

CFrame::CFrame(uint32_t flags) : CArray(flags != 0, kFrameRows, FrameChain()) {
    if (flags == 0) return;
    CDelay* delay = NewDelay();
    delay->SetMode("frames");
    delay->SetValue(0);
    // A new frame holds none of these names yet: each is stored without looking for it first.
    DeclareNewUnit("delay", delay, kPropTyped | kPropUndoClones);
    DeclareNewUnit("events", NewNamedArray("Events"), kPropTyped | kPropBackLink);
    DeclareNewUnit("actions", NewNamedArray("Actions"), kPropTyped | kPropBackLink);
    DeclareNewUnit("effects", NewNamedArray("Effects"), kPropTyped | kPropBackLink);
    DeclareNewUnit("scripts", NewNamedArray("Scripts"), kPropTyped | kPropBackLink);
    modified = 0;
}

const CUnitClass& CFrame::Class() const { return kFrameClass; }

CUnit* CFrame::Clone(uint32_t flags) {
    CFrame* copy = new CFrame(flags);
    CopyPropertiesTo(copy, flags);
    CopyItemsTo(copy, flags);
    copy->labelFlag = labelFlag;
    return copy;
}

int32_t CFrame::SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) {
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

bool CFrame::RecordIndexCurrent(const CArray* effects) const {
    return recordIndex_.effects == effects && recordIndex_.itemsVersion == effects->ItemsVersion() &&
           recordIndex_.bindingsVersion == PlaceUnitBindingsVersion();
}

void CFrame::IndexRecord(CPlaceUnit* record) {
    CObject* element = record->CachedElement();
    if (element == nullptr) return;
    RecordIndex& index = recordIndex_;
    if (2 * (index.used + 1) > index.slots.Count()) {
        // Grown to twice the records at least, every record placed again.
        int32_t bits = 4;
        while ((int32_t{1} << bits) < 2 * (index.used + 1)) ++bits;
        CVector old = std::move(index.slots);
        index.slots.Resize(int32_t{1} << bits);
        std::memset(index.slots.data, 0, static_cast<size_t>(index.slots.used));
        index.shift = 64 - bits;
        index.used = 0;
        for (int32_t i = 0; i < old.Count(); ++i)
            if (old.GetPointer(i) != nullptr) IndexRecord(static_cast<CPlaceUnit*>(old.GetPointer(i)));
    }
    void** slots = index.slots.Pointers();
    size_t mask = static_cast<size_t>(index.slots.Count()) - 1;
    for (size_t i = SlotOf(element, index.shift);; i = (i + 1) & mask) {
        CPlaceUnit* held = static_cast<CPlaceUnit*>(slots[i]);
        if (held == nullptr) {
            slots[i] = record;
            ++index.used;
            return;
        }
        if (held->CachedElement() == element) return;
    }
}

CPlaceUnit* CFrame::IndexedRecord(CObject* element) const {
    const RecordIndex& index = recordIndex_;
    if (index.used == 0) return nullptr;
    void** slots = index.slots.Pointers();
    size_t mask = static_cast<size_t>(index.slots.Count()) - 1;
    for (size_t i = SlotOf(element, index.shift);; i = (i + 1) & mask) {
        CPlaceUnit* held = static_cast<CPlaceUnit*>(slots[i]);
        if (held == nullptr) return nullptr;
        if (held->CachedElement() == element) return held;
    }
}

void CFrame::RebuildRecordIndex(CArray* effects) {
    RecordIndex& index = recordIndex_;
    index.slots.Free();
    index.shift = 64;
    index.used = 0;
    for (int32_t i = 0; i < effects->Count(); ++i) {
        CUnit* unit = effects->ItemAt(i);
        if (unit->GetTypeId() == kTypePlaceUnit) IndexRecord(static_cast<CPlaceUnit*>(unit));
    }
    index.effects = effects;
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
    CPlaceUnit* record = NewPlaceUnit();
    record->owner = this;
    effects->AddUnit(record, -1, kItemParent);
    record->SetElement(element);
    record->SetTarget(element, 2);
    // When the new record is all that changed, the index takes it in instead of being built again.
    if (indexed && effects->ItemsVersion() == items + 1 && PlaceUnitBindingsVersion() == bindings + 1 &&
        effects->Last() == record) {
        IndexRecord(record);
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
