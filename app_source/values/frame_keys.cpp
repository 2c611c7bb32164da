#include "values/frame_keys.h"

#include <cstring>
#include <utility>

#include "core/object_file.h"
#include "object/array.h"
#include "object/object.h"
#include "object/object_paths.h"
#include "values/value_class_support.h"
#include "values/value_units.h"

namespace {

constexpr int32_t kTypePlayUnit = 213;
constexpr int32_t kTypeStopUnit = 214;
constexpr int32_t kApplyEffect = 1;
constexpr int32_t kFlagReplaced = 2;  // cleared by AddFlags

const CUnitClass kPlayUnitClass = {
    kTypePlayUnit, "PlayUnit", nullptr, "play", nullptr, nullptr, 0, 0, kCapFrameChange, 3988540, nullptr, nullptr,
};
const CUnitClass kStopUnitClass = {
    kTypeStopUnit, "StopUnit", nullptr, "stop", nullptr, nullptr, 0, 0, kCapFrameChange, 3947740, nullptr, nullptr,
};

void NoWriter(CObject*, void*) {}
CFrameKeySwfWriters g_writers = {&NoWriter, &NoWriter};

template <class T>
T* NewKey(int32_t typeId) {
    T* key = TakePooledOrNew<T>(typeId);
    key->owner = nullptr;
    return key;
}

}  // namespace

CFrameKey::~CFrameKey() { SetElement(nullptr); }

void CFrameKey::Reset() {
    SetElement(nullptr);
    targetPath.Empty();
    flags = 0;
}

bool CFrameKey::Save(CObjectFile& file) {
    file.WriteByte(static_cast<uint8_t>(flags & 0xFF));
    file.WriteString(targetPath.data);
    return !file.failed;
}

bool CFrameKey::Load(CObjectFile& file) {
    SetElement(nullptr);
    flags = file.ReadByte();
    const char* path = file.ReadString();
    targetPath = path != nullptr ? path : "";
    return !file.Overrun();
}

int32_t CFrameKey::AddFlags(int32_t bits) {
    flags = (flags & ~kFlagReplaced) | bits;
    return flags;
}

void CFrameKey::SetElement(CObject* element) {
    if (element == element_) return;
    CObject* old = element_;
    element_ = element;
    AddReference(element);
    ReleaseReference(old);
}

CUnit* CFrameKey::GetTarget() {
    if (element_ != nullptr) return this;
    if (owner == nullptr || targetPath.length == 0) return nullptr;
    CObject* found = owner->FindByPath(targetPath.data);
    if (found == nullptr) return nullptr;
    SetElement(found);
    return this;
}

CObject* CFrameKey::GetTargetElement() {
    GetTarget();
    return element_;
}

namespace {

// The relative paths of elements whose container is an ancestor of the record's owner: such a path is
// "relative", a backslash per step from the owner up to the container, then "[name@tag]". The records
// of sibling frames (one parent each) share it. An entry holds while no object gained or lost a parent
// (the name-scope epoch), the container's items did not change (tags included) and the element keeps
// its name.
struct KeptPath {
    CObject* element = nullptr;
    CObject* ownerParent = nullptr;
    CObject* container = nullptr;
    uint64_t itemsVersion = 0;
    uint32_t epoch = 0;
    CString name;
    CString path;
};
// Two entries a set: the elements of one timeline rarely evict each other.
constexpr size_t kKeptPathSets = 1024;

KeptPath* KeptPathSet(const CObject* element) {
    static KeptPath* kept = new KeptPath[2 * kKeptPathSets];
    return &kept[2 * ((reinterpret_cast<uintptr_t>(element) * 0x9E3779B97F4A7C15ull) >> 54)];
}

// The owner's one parent, or null when it has none or several.
CObject* SoleParent(CObject* owner) {
    if (owner == nullptr || owner->ReferrerCount() + owner->ContainerCount() != 1) return nullptr;
    return owner->GetParent();
}

uint64_t ItemsVersionOf(CObject* container) {
    return container->IsArray() ? static_cast<CArray*>(container)->ItemsVersion() : 0;
}

const CString* KeptRelativePath(CObject* element, CObject* owner) {
    CObject* parent = SoleParent(owner);
    if (parent == nullptr || element->ContainerCount() == 0) return nullptr;
    KeptPath* set = KeptPathSet(element);
    const KeptPath& kept = set[1].element == element ? set[1] : set[0];
    CObject* container = element->ContainerAt(0);
    if (kept.element != element || kept.ownerParent != parent || kept.epoch != g_nameScopeEpoch ||
        kept.container != container || kept.itemsVersion != ItemsVersionOf(container) || container == owner)
        return nullptr;
    const char* name = element->GetName();
    return std::strcmp(name != nullptr ? name : "", kept.name.data) == 0 ? &kept.path : nullptr;
}

void KeepRelativePath(CObject* element, CObject* owner, const CString& path) {
    CObject* parent = SoleParent(owner);
    if (parent == nullptr || element->ContainerCount() == 0 || path.length == 0) return;
    CObject* container = element->ContainerAt(0);
    const char* name = element->GetName();
    if (container == owner || name == nullptr || std::strpbrk(name, "[]@") != nullptr ||
        !owner->HasAncestor(container))
        return;
    // The entry of the element, else the one not used last (moved to the second place).
    KeptPath* set = KeptPathSet(element);
    if (set[0].element == element) std::swap(set[0], set[1]);
    else if (set[1].element != element) std::swap(set[0], set[1]);
    KeptPath& kept = set[1];
    kept.element = element;
    kept.ownerParent = parent;
    kept.container = container;
    kept.itemsVersion = ItemsVersionOf(container);
    kept.epoch = g_nameScopeEpoch;
    kept.name = name;
    kept.path = path;
}

}  // namespace

void CFrameKey::SetTarget(CObject* element, int32_t form) {
    if (element != nullptr && form == kPathRelative) {
        if (const CString* kept = KeptRelativePath(element, owner)) {
            targetPath.Empty();
            targetPath = *kept;
            return;
        }
    }
    // The path is put together in a buffer that keeps its block, then copied once into a block of
    // its own size.
    static CString path;
    path.Truncate(0);
    if (element != nullptr) element->GetPath(path, form, owner, true);
    if (element != nullptr && form == kPathRelative) KeepRelativePath(element, owner, path);
    targetPath.Empty();
    if (path.length > 0) targetPath = path;
}

void CFrameKey::CopyFrom(const CFrameKey& other) {
    flags = other.flags;
    targetPath = other.targetPath;
}

const char* CFrameKey::Describe(const char* name) const {
    static CString text;
    text = name;
    if (element_ != nullptr) {
        text += ' ';
        text += element_->GetName();
    }
    return text.data;
}

namespace {

// A record of the same class holding the other's flags and path.
template <class T>
CUnit* CopyOf(const T& key, T* copy) {
    copy->CopyFrom(key);
    return copy;
}

// With mode bit 1, the target (when the path names one) is started or stopped.
int32_t ApplyToTarget(CFrameKey& key, int32_t mode, void (CObject::*act)()) {
    if (!(mode & kApplyEffect)) return 0;
    CObject* target = key.GetTargetElement();
    if (target == nullptr) return 0;
    (target->*act)();
    return 1;
}

void WriteForTarget(CFrameKey& key, void* context, void (*writer)(CObject*, void*)) {
    if (CObject* target = key.GetTargetElement()) writer(target, context);
}

}  // namespace

const CUnitClass& CPlayUnit::Class() const { return kPlayUnitClass; }
CUnit* CPlayUnit::Clone(uint32_t) { return CopyOf(*this, NewPlayUnit()); }
int32_t CPlayUnit::Apply(int32_t mode) { return ApplyToTarget(*this, mode, &CObject::Play); }
void CPlayUnit::WriteSwfActions(void* context) { WriteForTarget(*this, context, g_writers.writePlay); }

const CUnitClass& CStopUnit::Class() const { return kStopUnitClass; }
CUnit* CStopUnit::Clone(uint32_t) { return CopyOf(*this, NewStopUnit()); }
int32_t CStopUnit::Apply(int32_t mode) { return ApplyToTarget(*this, mode, &CObject::Stop); }
void CStopUnit::WriteSwfActions(void* context) { WriteForTarget(*this, context, g_writers.writeStop); }

CPlayUnit* NewPlayUnit() { return NewKey<CPlayUnit>(kTypePlayUnit); }
CStopUnit* NewStopUnit() { return NewKey<CStopUnit>(kTypeStopUnit); }

void SetFrameKeySwfWriters(const CFrameKeySwfWriters& writers) {
    g_writers.writePlay = writers.writePlay != nullptr ? writers.writePlay : &NoWriter;
    g_writers.writeStop = writers.writeStop != nullptr ? writers.writeStop : &NoWriter;
}
