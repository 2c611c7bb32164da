// The element base: construction with the property table, clones, the accessors of the kept
// properties, the absolute flags and drawing.

#include "elements/image.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/pool_alloc.h"
#include "core/spin_lock.h"
#include "object/array_rows.h"
#include "object/child_passes.h"
#include "object/method_call.h"
#include "object/passes.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/action_script.h"
#include "values/collection_unit.h"
#include "values/color_transform.h"
#include "values/matrix_value.h"
#include "values/rectangle_value.h"
#include "values/runtime/transform.h"
#include "values/value_units.h"

namespace {

enum RowKind : uint8_t { kNumber, kBoolean, kText, kNull, kNewArray, kNewTransform };

struct PropertyRow {
    const char* name;
    RowKind kind;
    double number;       // kNumber, kBoolean (0 or 1)
    const char* text;    // kText
    uint32_t flags;
};

// The property table, in declaration order (index = ImageProperty).
constexpr PropertyRow kRows[kImagePropertyCount] = {
    {"x", kNumber, 0, nullptr, 0x220011},
    {"y", kNumber, 0, nullptr, 0x220011},
    {"scaleX", kNumber, 1, nullptr, 0x220011},
    {"scaleY", kNumber, 1, nullptr, 0x220011},
    {"centerX", kNumber, 0, nullptr, 0x1},
    {"centerY", kNumber, 0, nullptr, 0x1},
    {"sheerX", kNumber, 0, nullptr, 0x220011},
    {"sheerY", kNumber, 0, nullptr, 0x220011},
    {"rotation", kNumber, 0, nullptr, 0x220011},
    {"rotationX", kNumber, 0, nullptr, 0x220011},
    {"rotationY", kNumber, 0, nullptr, 0x220011},
    {"alpha", kNumber, 1, nullptr, 0x220011},
    {"velocity_x", kNumber, 0, nullptr, 0x220001},
    {"velocity_y", kNumber, 0, nullptr, 0x220001},
    {"acceleration_x", kNumber, 0, nullptr, 0x220001},
    {"acceleration_y", kNumber, 0, nullptr, 0x220001},
    {"relative_acceleration_enable", kBoolean, 0, nullptr, 0x1},
    {"relative_acceleration_x", kNumber, 0, nullptr, 0x20001},
    {"relative_acceleration_y", kNumber, 0, nullptr, 0x20001},
    {"maximum_velocity_x", kNumber, 0, nullptr, 0x20001},
    {"maximum_velocity_y", kNumber, 0, nullptr, 0x20001},
    {"angular_velocity", kNumber, 0, nullptr, 0x20001},
    {"angular_acceleration", kNumber, 0, nullptr, 0x20001},
    {"maximum_angular_velocity", kNumber, 0, nullptr, 0x20001},
    {"angular_friction", kNumber, 0, nullptr, 0x20001},
    {"friction_x", kNumber, 0, nullptr, 0x20001},
    {"friction_y", kNumber, 0, nullptr, 0x20001},
    {"relative_friction_enable", kBoolean, 0, nullptr, 0x1},
    {"relative_friction_x", kNumber, 0, nullptr, 0x20001},
    {"relative_friction_y", kNumber, 0, nullptr, 0x20001},
    {"relative_traction_x", kNumber, 0, nullptr, 0x20001},
    {"relative_traction_y", kNumber, 0, nullptr, 0x20001},
    {"scale_rate_x", kNumber, 0, nullptr, 0x20001},
    {"scale_rate_y", kNumber, 0, nullptr, 0x20001},
    {"alpha_rate", kNumber, 0, nullptr, 0x20001},
    {"shadow_on", kBoolean, 0, nullptr, 0x1},
    {"shadow_offset", kNumber, 4, nullptr, 0x1},
    {"shadow_alpha", kNumber, 20, nullptr, 0x1},
    {"shadow_soft_width", kNumber, 1, nullptr, 0x1},
    {"enable_sprite", kBoolean, 0, nullptr, 0x1},
    {"enable_physics", kBoolean, 0, nullptr, 0x1},
    {"simple_sprite", kBoolean, 0, nullptr, 0x1},
    {"graphics", kNull, 0, nullptr, 0x14E},
    {"features", kNewArray, 0, nullptr, 0x1000003},
    {"transform", kNewTransform, 0, nullptr, 0x101},
    {"hitArea", kNull, 0, nullptr, 0x3},
    {"mask", kNull, 0, nullptr, 0x3},
    {"cacheAsBitmap", kBoolean, 0, nullptr, 0x1},
    {"bitmapCache", kNull, 0, nullptr, 0x301},
    {"filters", kNewArray, 0, nullptr, 0x101},
    {"scroll_clones", kNewArray, 0, nullptr, 0x30B},
    {"clone_array", kNewArray, 0, nullptr, 0x301},
    {"window_event", kNull, 0, nullptr, 0x300},
    {"tile_enable_x", kBoolean, 0, nullptr, 0x1},
    {"tile_enable_y", kBoolean, 0, nullptr, 0x1},
    {"tile_count_x", kNumber, 1, nullptr, 0x1},
    {"tile_count_y", kNumber, 1, nullptr, 0x1},
    {"starting_script", kNull, 0, nullptr, 0x40002},
    {"polling_script", kNull, 0, nullptr, 0x40002},
    {"script_editor", kText, 0, "", 0x401},
    {"onEnterFrame", kNull, 0, nullptr, 0x40002},
    {"scenes", kNull, 0, nullptr, 0x8000003},
    {"build_array", kNull, 0, nullptr, 0x3},
    {"export_mode", kText, 0, "project", 0x1},
    {"above_clones", kBoolean, 0, nullptr, 0x1},
};

CElementShellHooks MakeDefaultShellHooks() {
    CElementShellHooks hooks{};
    hooks.IsCurrentTool = [](const char*) { return false; };
    hooks.SetMouseCursor = [](int32_t) {};
    return hooks;
}

CElementShellHooks g_shellHooks = MakeDefaultShellHooks();

}  // namespace

uint64_t g_elementGeometryChanges = 1;
uint64_t g_elementShapeChanges = 0;
uint64_t g_elementLinkChanges = 1;
uint64_t g_elementTransformsShared = 0;

namespace {

// The blocks of CElementHot, made in chunks and never given back to the system. A new element takes
// the free block nearest the start of the earliest chunk that has one, so elements made one after
// the other (a loaded or built tree) get blocks side by side even after others were freed.
struct HotBlocks {
    static constexpr uint32_t kChunk = 512;
    struct Chunk {
        std::unique_ptr<CElementHot[]> blocks;
        uint64_t free[kChunk / 64];   // bit set where the block is free
        uint32_t freeCount;
        uint32_t firstFreeWord = 0;   // no word before this one has a free block
    };
    CSpinLock lock;  // held only to take or give back one block
    std::vector<Chunk> chunks;
    size_t firstFree = 0;   // no chunk before this one has a free block
    int64_t inUse = 0;
};

HotBlocks& Blocks() {
    static HotBlocks* blocks = new HotBlocks;
    return *blocks;
}

CElementHot* NewElementHot(CImage* element) {
    HotBlocks& b = Blocks();
    CElementHot* h;
    uint32_t place;
    {
        std::lock_guard<CSpinLock> guard(b.lock);
        ++b.inUse;
        size_t c = b.firstFree;
        while (c < b.chunks.size() && b.chunks[c].freeCount == 0)
            ++c;
        if (c == b.chunks.size()) {
            HotBlocks::Chunk chunk{std::make_unique<CElementHot[]>(HotBlocks::kChunk), {}, HotBlocks::kChunk, 0};
            for (uint64_t& word : chunk.free)
                word = ~uint64_t{0};
            b.chunks.push_back(std::move(chunk));
        }
        b.firstFree = c;
        HotBlocks::Chunk& chunk = b.chunks[c];
        uint32_t w = chunk.firstFreeWord;
        while (chunk.free[w] == 0)
            ++w;
        chunk.firstFreeWord = w;
        uint32_t i = w * 64 + static_cast<uint32_t>(std::countr_zero(chunk.free[w]));
        chunk.free[w] &= chunk.free[w] - 1;
        --chunk.freeCount;
        h = &chunk.blocks[i];
        place = static_cast<uint32_t>(c) * HotBlocks::kChunk + i;
    }
    *h = CElementHot{};
    h->element = element;
    h->place = place;
    return h;
}

void FreeElementHot(CElementHot* h) {
    HotBlocks& b = Blocks();
    h->element = nullptr;
    const uint32_t place = h->place;
    const size_t c = place / HotBlocks::kChunk;
    const uint32_t i = place % HotBlocks::kChunk;
    std::lock_guard<CSpinLock> guard(b.lock);
    --b.inUse;
    HotBlocks::Chunk& chunk = b.chunks[c];
    chunk.free[i / 64] |= uint64_t{1} << (i % 64);
    ++chunk.freeCount;
    if (i / 64 < chunk.firstFreeWord)
        chunk.firstFreeWord = i / 64;
    if (c < b.firstFree)
        b.firstFree = c;
}

}  // namespace

int64_t ElementHotBlocksInUse() {
    HotBlocks& b = Blocks();
    std::lock_guard<CSpinLock> guard(b.lock);
    return b.inUse;
}

CElementShellHooks& ElementShellHooks() { return g_shellHooks; }
void ResetElementShellHooks() { g_shellHooks = MakeDefaultShellHooks(); }

bool g_elementGeometryChangeDue = false;

const char* ImagePropertyName(int32_t property) {
    return property >= 0 && property < kImagePropertyCount ? kRows[property].name : "";
}

namespace {

// The declared names in an open-addressed table of 256 places (65 used), placed by their length and
// three of their characters (the first, the middle and the last), which tell nearly all of them
// apart: a name is compared whole only with a declared name of its length at its place.
uint32_t NamePlace(const char* s, size_t n) {
    const uint32_t h = static_cast<uint32_t>(n) * 0x9E3779B1u ^ static_cast<uint8_t>(s[0]) * 0x85EBCA6Bu ^
                       static_cast<uint8_t>(s[n / 2]) * 0xC2B2AE35u ^ static_cast<uint8_t>(s[n - 1]) * 0x27D4EB2Fu;
    return h >> 24;
}

struct NameTable {
    static constexpr uint32_t kMask = 255;
    int8_t slots[kMask + 1];
    uint8_t lengths[kImagePropertyCount];
    NameTable() {
        std::memset(slots, -1, sizeof slots);
        for (int32_t k = 0; k < kImagePropertyCount; ++k) {
            const size_t n = std::strlen(kRows[k].name);
            lengths[k] = static_cast<uint8_t>(n);
            uint32_t h = NamePlace(kRows[k].name, n);
            while (slots[h] >= 0)
                h = (h + 1) & kMask;
            slots[h] = static_cast<int8_t>(k);
        }
    }
};

}  // namespace

int32_t ImagePropertyOfName(const char* name) {
    static const NameTable table;
    if (name == nullptr || name[0] == 0)
        return -1;
    const size_t n = std::strlen(name);
    for (uint32_t h = NamePlace(name, n);; h = (h + 1) & NameTable::kMask) {
        const int32_t k = table.slots[h];
        if (k < 0)
            return -1;
        if (table.lengths[k] == n && (kRows[k].name == name || std::memcmp(kRows[k].name, name, n) == 0))
            return k;
    }
}

int32_t KeptPropertyIndex(const CObject* object, int32_t kept, const char* name) {
    if (kept >= 0 && kept < object->PropertyCount() && std::strcmp(object->PropertyName(kept), name) == 0)
        return kept;
    return object->FindProperty(name);
}

int32_t KeepPropertyIndex(const CObject* object, int32_t& kept, const char* name) {
    const int32_t i = KeptPropertyIndex(object, kept, name);
    if (i >= 0)
        kept = i;
    return i;
}

int32_t SaturateToInt32(double value, int32_t fallback) {
    if (!(value == value))
        return fallback;
    if (value <= -2147483648.0)
        return INT32_MIN;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

CImageExtra::~CImageExtra() {
    spareClones.Free();
    tileOffsetsX.Free();
    tileOffsetsY.Free();
    touchedElements.Free();
    touchedSegments.Free();
    if (pollObjects != nullptr) {
        ReleaseReference(pollObjects);
        pollObjects = nullptr;
    }
    if (startState != nullptr) {
        ReleaseReference(startState);
        startState = nullptr;
    }
}

// ---- construction ----

const CUnitClass kImageClass = {
    kTypeImage, "Image", nullptr, nullptr, "Image", "Sprite", 0, 1,
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage, kDefaultDisplayColor, nullptr,
    &RegisterImageMethods};

const CUnitClass kEventDispatcherClass = {
    kTypeEventDispatcher, "EventDispatcher", nullptr, nullptr, "EventDispatcher", "Object", 0, 1,
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, nullptr};

const CObjectDescriptor* CEventDispatcher::DispatcherChain() {
    static const CObjectDescriptor* const chain =
        CArray::ArrayChain()->WithType(kTypeEventDispatcher)->WithClassName("EventDispatcher");
    return chain;
}

CEventDispatcher::CEventDispatcher(uint32_t) : CArray(true, 3, DispatcherChain()) {}

const CUnitClass& CEventDispatcher::Class() const { return kEventDispatcherClass; }

CUnit* CEventDispatcher::Clone(uint32_t flags) {
    CEventDispatcher* copy = new CEventDispatcher(flags);
    CopyPropertiesTo(copy, flags);
    CopyItemsTo(copy, flags);
    return copy;
}

void CEventDispatcher::ConstructWithArgs(CMethodCall&, CScriptContext*) {}

const CObjectDescriptor* CImage::ImageChain() {
    static const CObjectDescriptor* const chain =
        CEventDispatcher::DispatcherChain()->WithType(kTypeImage)->WithClassName("Image");
    return chain;
}

CImage::CImage(uint32_t flags) : CImage(flags, ImageChain()) {}

CImage::CImage(uint32_t flags, const CObjectDescriptor* chain)
    : CEventDispatcher(flags == 0, kDeclaredFirstIndex, chain),
      absoluteWord(0),
      hot_(NewElementHot(this)) {
    unitBits |= kUnitBitElement;
    selectableFlag = 1;
    if (flags != 0)
        DeclareTable((flags & kElementFreshForLoad) != 0, true);
}

CImage::~CImage() {
    // A transform that outlives the element holds the numbers of its last build.
    if (pendingSlots_ & kMatrixLags)
        WriteMatrixUnit();
    if (transform_ != nullptr)
        ReleaseReference(transform_);
    // The parts below are no element any more.
    unitBits &= static_cast<uint8_t>(~kUnitBitElement);
    // Blocks that led to this one are taken again before their next use.
    FreeElementHot(hot_);
    NoteElementLinkChange();
}

namespace {

// The number and boolean rows' values, made once: every element that keeps a default holds this one
// unit, and a change replaces it by a unit of the element's own. Rows of the same kind and value
// share one unit (a shared default never changes), so a new element counts a handful of units
// instead of one per row. Texts are not shared: the String methods change their receiver in place.
CUnit* const* RowDefaults() {
    static CUnit* const* const defaults = [] {
        static CUnit* units[kImagePropertyCount] = {};
        for (int32_t k = 0; k < kImagePropertyCount; ++k) {
            const PropertyRow& row = kRows[k];
            if (row.kind != kNumber && row.kind != kBoolean)
                continue;
            for (int32_t j = 0; j < k && units[k] == nullptr; ++j) {
                if (units[j] != nullptr && kRows[j].kind == row.kind && kRows[j].number == row.number)
                    units[k] = units[j];
            }
            if (units[k] != nullptr)
                continue;
            if (row.kind == kNumber)
                units[k] = MakeSharedDefault(NewNumberUnit(row.number));
            else
                units[k] = MakeSharedDefault(NewBooleanUnit(row.number != 0));
        }
        return units;
    }();
    return defaults;
}

}  // namespace

CUnit* ImageRowDefault(int32_t property) {
    return property >= 0 && property < kImagePropertyCount ? RowDefaults()[property] : nullptr;
}

void CImage::DeclareProperties(bool forLoad) {
    if (propertiesDeclared || PropertyCount() != 0)
        return;
    DeclareTable(forLoad, false);
}

void CImage::DeclareTable(bool forLoad, bool fresh) {
    // The object has no rows yet: the array part's rows come first, then row k of the element at
    // kDeclaredFirstIndex + k. Every name is new to the object: the records are prepared once and the
    // whole table is stored in one step, without a search through the rows before each. Only the
    // units of the element's own are made per element. A fresh element for the loader leaves the
    // "features" array to CompleteLoadedDefaults (its record nearly always holds its own): the row
    // holds null, typed as the array would have typed it. The other empty arrays and the texts are
    // made on their first read (MakeDefaultOnRead): most elements never read them, and a loaded one
    // reads them only when its record holds a value of its own.
    static_assert(kDeclaredFirstIndex == kArrayDeclaredRows, "the element's rows follow the array's");
    constexpr int32_t kAllRows = kDeclaredFirstIndex + kImagePropertyCount;
    struct Table {
        CPreparedRows prepared;
        int32_t own[kImagePropertyCount];
        int32_t ownCount = 0;
    };
    auto prepare = [](bool featuresLater) {
        Table t;
        CUnit* const* defaults = RowDefaults();
        // The type a typed row takes from a new transform unit, which every element makes alike.
        CUnit* probe = NewTransformUnit();
        AddReference(probe);
        const int32_t transformType = probe->IsNullOrUndefined() ? kPropertyUntyped : probe->GetTypeId();
        ReleaseReference(probe);
        CNewPropertyRow rows[kAllRows];
        const CNewPropertyRow* arrayRows = DeclaredArrayRows();
        for (int32_t k = 0; k < kDeclaredFirstIndex; ++k)
            rows[k] = arrayRows[k];
        for (int32_t k = 0; k < kImagePropertyCount; ++k) {
            const PropertyRow& row = kRows[k];
            CNewPropertyRow& out = rows[kDeclaredFirstIndex + k];
            out = {row.name, nullptr, row.flags, CNewPropertyRow::kRowAsNewUnit};
            switch (row.kind) {
                case kNumber:
                case kBoolean:
                    out.unit = defaults[k];
                    out.typeCode = row.kind == kNumber ? kPropertyNumber : kPropertyBoolean;
                    break;
                case kNull:
                    // The null unit is stored as DeclareNewUnit stores it: untyped, uncounted, held by
                    // every element, and no object that could refuse it or list a referrer.
                    out.unit = GetNullUnit();
                    break;
                case kText:
                    out.unit = &g_defaultOnRead;
                    out.typeCode = kPropertyText;
                    break;
                default:
                    if (featuresLater && k == kImageFeatures) {
                        out.unit = GetNullUnit();
                        out.typeCode = kTypeArray;
                        break;
                    }
                    if (row.kind == kNewArray && k != kImageFeatures) {
                        out.unit = &g_defaultOnRead;
                        out.typeCode = kTypeArray;
                        break;
                    }
                    // The element's own unit: the transform is stored as DeclareNew stores it, its
                    // type known, which is what DeclareNewUnit stores for it (no object, no simple value).
                    if (row.kind == kNewTransform)
                        out.typeCode = transformType;
                    t.own[t.ownCount++] = k;
                    break;
            }
        }
        t.prepared = PrepareRows(rows, kAllRows);
        // The units made per element below, in row order: "features" (unless left for the load),
        // then the transform.
        const bool expected = featuresLater ? t.ownCount == 1 && t.own[0] == kImageTransform
                                            : t.ownCount == 2 && t.own[0] == kImageFeatures &&
                                                  t.own[1] == kImageTransform;
        if (!expected)
            InternalError();
        return t;
    };
    static const Table tables[2] = {prepare(false), prepare(true)};
    const Table& table = tables[forLoad ? 1 : 0];
    COwnRowUnit own[2];
    int32_t n = 0;
    if (!forLoad)
        own[n++] = {kDeclaredFirstIndex + kImageFeatures, new CArray(true)};
    own[n++] = {kDeclaredFirstIndex + kImageTransform, NewTransformUnit()};
    // A fresh element keeps nothing of its rows yet (KeepDeclaredGeometry takes it below): being told
    // of them would change nothing.
    if (fresh)
        StorePreparedRows(table.prepared, own, n);
    else
        DeclarePreparedRows(table.prepared, own, n);
    DeclaredArrayRowsAt(0);
    propertiesDeclared = 1;
    KeepDeclaredGeometry();
    if (forLoad)
        defaultScriptsPending |= kFeaturesPending;
}

CUnit* CImage::MakeDefaultOnRead(int32_t i) {
    int32_t k = i - kDeclaredFirstIndex;
    if (k < 0 || k >= kImagePropertyCount || PropertyName(i) != kRows[k].name)
        k = ImagePropertyOfName(PropertyName(i));
    switch (k >= 0 ? kRows[k].kind : kNull) {
        // A fresh String is the empty text already.
        case kText: return NewStringUnit(kRows[k].text[0] != 0 ? kRows[k].text : nullptr);
        case kNewArray: return new CArray(true);
        default: return CArray::MakeDefaultOnRead(i);
    }
}

const CUnitClass& CImage::Class() const { return kImageClass; }

void CImage::AfterLoad() {
    // Rows are only ever appended, and a record keeps the flags it was made with: while the table
    // declared by DeclareProperties stands, the only rows of it that can be saved ones are those
    // declared so. The walk looks at them and at the rows appended after the table, in record order,
    // instead of passing over every declared number and text of the element.
    constexpr int32_t kTableEnd = kDeclaredFirstIndex + kImagePropertyCount;
    const int32_t count = PropertyCount();
    if (!propertiesDeclared || count < kTableEnd) {
        CArray::AfterLoad();
        return;
    }
    struct SavedRows {
        int32_t rows[kTableEnd];
        int32_t n = 0;
    };
    static const std::array<SavedRows, 2> saved = [] {
        std::array<SavedRows, 2> lists{};
        const CNewPropertyRow* arrayRows = DeclaredArrayRows();
        for (int32_t i = 0; i < kTableEnd; ++i) {
            const uint32_t flags = i < kDeclaredFirstIndex ? arrayRows[i].flags : kRows[i - kDeclaredFirstIndex].flags;
            if (flags & kPropSaved)
                lists[0].rows[lists[0].n++] = i;
            if (flags & kPropSavedInRun)
                lists[1].rows[lists[1].n++] = i;
        }
        return lists;
    }();
    auto visit = [](CObject* child) { child->AfterLoad(); };
    const uint32_t mask = SavedPropertyMask(false);
    const SavedRows& list = saved[mask == kPropSaved ? 0 : 1];
    for (int32_t r = 0; r < list.n; ++r) {
        const int32_t i = list.rows[r];
        if (i >= PropertyCount() || !(PropertyFlags(i) & mask))
            continue;
        CUnit* value = VisitedPropertyValue(i);
        if (value == nullptr || !value->IsObject())
            continue;
        static_cast<CObject*>(value)->AfterLoad();
        if (!propertiesDeclared) {
            // The table was taken away below: whatever stands in its place now is walked record by record.
            ForEachSavedChildFrom(this, mask, i + 1, count, visit);
            ForEachObjectItem(this, visit);
            return;
        }
    }
    // The rows appended after the table are mostly a few plain values: those before the first saved
    // one are passed over here, by their flags alone.
    const int32_t end = std::min(count, PropertyCount());
    int32_t from = kTableEnd;
    while (from < end && !(PropertyFlags(from) & mask))
        ++from;
    if (from < end)
        ForEachSavedChildFrom(this, mask, from, count, visit);
    ForEachObjectItem(this, visit);
}

CUnit* CImage::Clone(uint32_t flags) {
    CImage* copy = new CImage(flags);
    CopyPropertiesTo(copy, flags);
    CopyItemsTo(copy, flags);
    CopyOnClone(copy, flags);
    return copy;
}

void CImage::ConstructWithArgs(CMethodCall&, CScriptContext*) {}

void CImage::CopyOnClone(CImage* copy, uint32_t flags) {
    copy->absoluteWord = absoluteWord;
    NoteElementLinkChange();
    // A fresh sprite made for the loader (its default scripts left for the end of the load) has its
    // matrix built once its record is read (UpgradeLoaded, which the loader runs on every object it
    // made): built here from the constructor's defaults, which give no scale, sheer or rotation, it
    // would only be built again. Its flags ask for no saved geometry and no naming either.
    if (flags == kCloneFresh && copy->defaultScriptsPending != 0)
        return;
    if ((flags & kCloneSavedGeometry) && HasEditState()) {
        const CImageEditState& from = *rare_->edit;
        CImageEditState& to = copy->EditState();
        std::memcpy(to.saved, from.saved, sizeof to.saved);
        to.geometrySaved = from.geometrySaved;
    }
    struct Naming {
        uint32_t flag;
        const char* infix;
        const char* variable;
        const char* className;
    };
    static constexpr Naming kNamings[] = {{0x10000, " Clone ", "clone", "Clone"}, {0x20000, " Blur ", "blur", "Blur"}};
    for (const Naming& n : kNamings) {
        if (!(flags & n.flag))
            continue;
        char number[16];
        CImageRare& rare = Rare();
        std::snprintf(number, sizeof number, "%d", rare.cloneCounter);
        CString text(GetName());
        text += n.infix;
        text += number;
        copy->SetName(text.data, 0);
        copy->EditSide().exportVariableName = n.variable;
        copy->EditSide().exportVariableName += number;
        copy->EditSide().identityText = n.className;
        copy->EditSide().identityText += number;
        copy->Rare().cloneSource = this;
        ++rare.cloneCounter;
        break;
    }
    copy->UpdateMatrix();
}

CImageRare& CImage::Rare() {
    if (rare_ == nullptr)
        rare_ = std::make_unique<CImageRare>();
    return *rare_;
}

CImageEditState& CImage::EditState() {
    CImageRare& rare = Rare();
    if (rare.edit == nullptr)
        rare.edit = std::make_unique<CImageEditState>();
    return *rare.edit;
}

CImageExtra& CImage::Extra() {
    CImageRare& rare = Rare();
    if (rare.extra == nullptr)
        rare.extra = std::make_unique<CImageExtra>();
    return *rare.extra;
}

// ---- kept properties ----

int32_t CImage::PropertyIndexOf(int32_t property) const {
    int32_t i = kDeclaredFirstIndex + property;
    if (propertiesDeclared && i < PropertyCount() && PropertyName(i) == kRows[property].name)
        return i;
    return FindProperty(kRows[property].name);
}

int32_t CImage::GeometrySlotAt(int32_t index) const {
    int32_t slot = index - kDeclaredFirstIndex;
    if (slot >= 0 && slot <= kImageRotation && IsKeptGeometryRecord(slot, index))
        return slot;
    if (slot < 0 || slot > kImageRotation || PropertyIndexOf(slot) != index) {
        if (index < 0 || index >= PropertyCount())
            return -1;
        slot = ImagePropertyOfName(PropertyName(index));
        if (slot < 0 || slot > kImageRotation || PropertyIndexOf(slot) != index)
            return -1;
    }
    return slot;
}

CUnit* CImage::PropertyUnit(int32_t property) const {
    int32_t i = PropertyIndexOf(property);
    return i >= 0 ? PropertyValue(i) : GetNullUnit();
}

// What RefreshGeometry keeps of slot k from record i (-1: none): the unit and its number, here, and
// which of the masks get the slot's bit, returned (kSlotPlain, kSlotHome, kSlotSlow).
[[gnu::always_inline]] inline uint32_t CImage::TakeGeometrySlot(int32_t k, int32_t i) const {
    constexpr uint32_t kNotPlain = kPropReadOnly | kPropAccessor | kPropBackLink | kPropNoReference | kPropNoNotify;
    CUnit* u = i >= 0 ? StoredPropertyValue(i) : nullptr;
    const uint16_t bit = static_cast<uint16_t>(1u << k);
    uint32_t taken = 0;
    if (i == kDeclaredFirstIndex + k)
        taken |= kSlotHome;
    if (i >= 0) {
        uint32_t flags = PropertyFlags(i);
        if (!(flags & kNotPlain) && (!(flags & kPropTyped) || PropertyTypeCode(i) == kPropertyNumber))
            taken |= kSlotPlain;
    }
    if (ownSlots_ & bit) {
        // The value of an own slot is the kept number, while its record holds the same unit.
        if (i == kDeclaredFirstIndex + k && u == geometryUnits_[k])
            return taken;
        const_cast<CImage*>(this)->ReleaseOwnSlots(bit, false);
    }
    geometryUnits_[k] = u;
    if (u == nullptr)
        geometry_[KeptAt(k)] = kRows[k].number;
    else if (u->unitKind == kUnitKindNumber) {
        // Its changes in place by writers that do not tell this element are counted from now on.
        u->unitBits |= kUnitBitElementValue;
        geometry_[KeptAt(k)] = static_cast<const CNumberUnit*>(u)->value;
    }
    else
        taken |= kSlotSlow;
    return taken;
}

void CImage::KeepGeometrySlot(int32_t k, int32_t i) const {
    const uint32_t taken = TakeGeometrySlot(k, i);
    const uint16_t bit = static_cast<uint16_t>(1u << k);
    const uint16_t others = static_cast<uint16_t>(~bit);
    plainNumberRecords_ = static_cast<uint16_t>((plainNumberRecords_ & others) | ((taken & kSlotPlain) ? bit : 0));
    homeRecords_ = static_cast<uint16_t>((homeRecords_ & others) | ((taken & kSlotHome) ? bit : 0));
    slowSlots_ = static_cast<uint16_t>((slowSlots_ & others) | ((taken & kSlotSlow) ? bit : 0));
}

void CImage::RefreshGeometry() const {
    uint16_t plain = 0, home = 0, slow = 0;
    auto take = [&](int32_t k, int32_t i) __attribute__((always_inline)) {
        const uint32_t taken = TakeGeometrySlot(k, i);
        const uint16_t bit = static_cast<uint16_t>(1u << k);
        if (taken & kSlotPlain)
            plain |= bit;
        if (taken & kSlotHome)
            home |= bit;
        if (taken & kSlotSlow)
            slow |= bit;
    };
    const int32_t count = PropertyCount();
    // Mostly every record is at its kept index: the slots are then taken one after the other with
    // their places known, without looking for any record.
    bool allHome = propertiesDeclared && count > kDeclaredFirstIndex + kImageRotation;
    if (allHome) {
#pragma GCC unroll 9
        for (int32_t k = 0; k <= kImageRotation; ++k)
            allHome &= PropertyName(kDeclaredFirstIndex + k) == kRows[k].name;
    }
    if (allHome) [[likely]] {
#pragma GCC unroll 9
        for (int32_t k = 0; k <= kImageRotation; ++k)
            take(k, kDeclaredFirstIndex + k);
    } else {
        for (int32_t k = 0; k <= kImageRotation; ++k) {
            // The record at its kept index, as PropertyIndexOf finds it first.
            const int32_t at = kDeclaredFirstIndex + k;
            const bool atHome = propertiesDeclared && at < count && PropertyName(at) == kRows[k].name;
            take(k, atHome ? at : PropertyIndexOf(k));
        }
    }
    plainNumberRecords_ = plain;
    homeRecords_ = home;
    slowSlots_ = slow;
    matrixUnit_ = nullptr;
    matrixBuilt_ = 0;
    geometryStamp_ = GeometryStamp();
}

void CImage::KeepDeclaredGeometry() {
    // Every declared table holds the same geometry rows, flags and shared defaults: what RefreshGeometry
    // takes of them is taken once, from the first table declared, and copied from then on.
    struct Declared {
        CUnit* units[kImageRotation + 1];
        double numbers[kImageRotation + 1];
        uint16_t plain, home, slow;
    };
    static const Declared declared = [this] {
        RefreshGeometry();
        Declared d{};
        std::memcpy(d.units, geometryUnits_, sizeof d.units);
        std::memcpy(d.numbers, geometry_, sizeof d.numbers);
        d.plain = plainNumberRecords_;
        d.home = homeRecords_;
        d.slow = slowSlots_;
        return d;
    }();
    // Only a table just declared, whose slots are nobody's own yet. DeclareProperties, the one
    // caller, stored the prepared rows into an empty table a moment ago: every geometry row holds its
    // shared default at its declared index, so the rows need no look.
    if (ownSlots_ != 0 || declared.home != 0x1FF || declared.slow != 0) {
        RefreshGeometry();
        return;
    }
    std::memcpy(geometryUnits_, declared.units, sizeof declared.units);
    std::memcpy(geometry_, declared.numbers, sizeof declared.numbers);
    plainNumberRecords_ = declared.plain;
    homeRecords_ = declared.home;
    slowSlots_ = declared.slow;
    matrixUnit_ = nullptr;
    matrixBuilt_ = 0;
    geometryStamp_ = GeometryStamp();
}

void* CImage::operator new(size_t size) {
    int bytes = static_cast<int>(size);
    return PoolAllocApart(bytes, false);
}

void CImage::operator delete(void* p) { PoolFree(p, 0); }

double CImage::NumberAtSlow(int32_t property) const {
    // An accessor reads the own-slot masks and the kept number: they share one 32-byte span.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(CImage, ownSlots_) % 32 == 0 && offsetof(CImage, pendingSlots_) == offsetof(CImage, ownSlots_) + 2);
    static_assert(offsetof(CImage, geometry_) + (KeptAt(kImageRotation) + 1) * sizeof(double) <=
                  offsetof(CImage, ownSlots_) + 32);
#pragma GCC diagnostic pop
    int32_t i = PropertyIndexOf(property);
    if (i < 0)
        return kRows[property].number;
    CUnit* u = PropertyValue(i);
    return u->unitKind == kUnitKindNumber ? static_cast<CNumberUnit*>(u)->value : u->AsNumber(nullptr);
}

bool CImage::BooleanAt(int32_t property) const {
    int32_t i = PropertyIndexOf(property);
    if (i < 0)
        return kRows[property].number != 0;
    CUnit* u = PropertyValue(i);
    return u->unitKind == kUnitKindBoolean ? static_cast<CBooleanUnit*>(u)->value != 0 : u->AsBoolean(nullptr);
}

void CImage::AssignNumberAtOwed(int32_t property, double value) {
    SettleMatrix();
    AssignNumberAt(property, value);
}

void CImage::AssignNumberAtSlow(int32_t property, double value) {
    // x ... rotation, alpha and the motion numbers are part of no element's own drawing.
    if (property <= kImageAlphaRate)
        NoteElementMove(this);
    else
        NoteElementGeometryChange(this);
    if (property <= kImageRotation)
        hot_->MarkStale();
    int32_t i = PropertyIndexOf(property);
    if (i < 0) {
        // A bare element (a prototype) gets the property on first write.
        DeclareNumber(kRows[property].name, value, kRows[property].flags);
        geometryStamp_ = 0;
        return;
    }
    CUnit* u = PropertyValue(i);
    if (u->unitKind == kUnitKindNumber && u->refCount == 1) {
        static_cast<CNumberUnit*>(u)->value = value;
        if (property <= kImageRotation)
            geometryStamp_ = 0;
        return;
    }
    // A value another holder shares (or one of another type) is replaced, quietly.
    CNumberUnit* fresh = NewNumberUnit(value);
    SetPropertyIndex(i, fresh, kSetQuiet, nullptr);
    if (property <= kImageRotation && i == kDeclaredFirstIndex + property)
        TakeOwnSlot(property, fresh, value);
}

void CImage::TakeOwnSlot(int32_t slot, CUnit* stored, double value) {
    // A geometry unit made for the record and stored at its declared index is nobody else's: the
    // element keeps its value from now on and writes the unit when somebody reads the record.
    const int32_t i = kDeclaredFirstIndex + slot;
    if (i >= PropertyCount() || StoredPropertyValue(i) != stored || stored->refCount != 1 ||
        stored->unitKind != kUnitKindNumber || (PropertyFlags(i) & kPropNoReference) != 0)
        return;
    const uint16_t bit = static_cast<uint16_t>(1u << slot);
    stored->unitBits |= kUnitBitElementValue;
    geometryUnits_[slot] = stored;
    geometry_[KeptAt(slot)] = value;
    ownSlots_ |= bit;
    pendingSlots_ &= static_cast<uint16_t>(~bit);
    keptRows_ |= static_cast<uint16_t>(1u << i);
}

void CImage::WritePendingSlot(int32_t slot) {
    const uint16_t bit = static_cast<uint16_t>(1u << slot);
    if (!(pendingSlots_ & bit))
        return;
    pendingSlots_ &= static_cast<uint16_t>(~bit);
    CUnit* u = geometryUnits_[slot];
    if (u->unitKind == kUnitKindNumber && u->refCount == 1) {
        static_cast<CNumberUnit*>(u)->value = geometry_[KeptAt(slot)];
        return;
    }
    const int32_t i = kDeclaredFirstIndex + slot;
    if (i < PropertyCount() && StoredPropertyValue(i) == u)
        SetPropertyIndex(i, NewNumberUnit(geometry_[KeptAt(slot)]), kSetQuiet, nullptr);
}

void CImage::ReleaseOwnSlots(uint16_t slots, bool records) {
    slots &= ownSlots_;
    if (slots == 0)
        return;
    // Out of the own slots (and keptRows_) first: the writes below read the records.
    ownSlots_ &= static_cast<uint16_t>(~slots);
    for (int32_t k = 0; k <= kImageRotation; ++k) {
        if (!((slots >> k) & 1))
            continue;
        // An owed matrix keeps every geometry record until it is built.
        if (!(pendingSlots_ & kMatrixOwed))
            keptRows_ &= static_cast<uint16_t>(~(1u << (kDeclaredFirstIndex + k)));
        if (records)
            WritePendingSlot(k);
        else
            pendingSlots_ &= static_cast<uint16_t>(~(1u << k));
    }
}

void CImage::ReleaseKeptValue(int32_t index) {
    // Whoever reads a geometry record or the transform may go on to look at the matrix.
    SettleMatrix();
    const int32_t slot = index - kDeclaredFirstIndex;
    if (slot >= 0 && slot <= kImageRotation)
        ReleaseOwnSlots(static_cast<uint16_t>(1u << slot), true);
    keptRows_ &= static_cast<uint16_t>(~(1u << KeptBit(index)));
}

void CImage::AssignBooleanAt(int32_t property, bool value) {
    NoteElementGeometryChange(this);
    int32_t i = PropertyIndexOf(property);
    if (i < 0) {
        DeclareBoolean(kRows[property].name, value, kRows[property].flags);
        return;
    }
    CUnit* u = PropertyValue(i);
    if (u->unitKind == kUnitKindBoolean && u->refCount == 1) {
        static_cast<CBooleanUnit*>(u)->value = value ? 1 : 0;
        return;
    }
    SetPropertyIndex(i, NewBooleanUnit(value), kSetQuiet, nullptr);
}

double CImage::GetAlpha() const {
    double a = NumberAt(kImageAlpha);
    return a < 0 ? 0 : (a > 1 ? 1 : (a == a ? a : 0));
}

void CImage::SetAlpha(double v) { AssignNumberAt(kImageAlpha, v < 0 ? 0 : (v > 1 ? 1 : (v == v ? v : 0))); }

void CImage::SetSimpleSprite(bool on) {
    AssignBooleanAt(kImageSimpleSprite, on);
    if (on)
        SetEnableSprite(true);
}

int32_t CImage::GetShadowOffset() const {
    return SaturateToInt32(std::ceil(NumberAt(kImageShadowOffset)));
}

CUnit* CImage::GetCloneArray() {
    int32_t i = FindProperty("clone_array");
    return i >= 0 ? PropertyValue(i) : GetNullUnit();
}

CArray* CImage::GetFeatures() const {
    CUnit* u = PropertyUnit(kImageFeatures);
    return u->IsArray() ? static_cast<CArray*>(u) : nullptr;
}

CObject* CImage::AddFeature(const char* className) {
    CArray* features = GetFeatures();
    if (features == nullptr) {
        features = new CArray(true);
        SetPropertyUnit("features", features, kRows[kImageFeatures].flags, nullptr);
    }
    CUnit* feature = CreateObjectByName(className, nullptr);
    if (feature == nullptr || !feature->IsObject()) {
        RecycleIfFree(feature);
        return nullptr;
    }
    if (features->AddUnit(feature, -1, kItemParent) < 0) {
        ReleaseAndDelete(feature);
        return nullptr;
    }
    return static_cast<CObject*>(feature);
}

CTransformUnit* CImage::TransformUnit() {
    int32_t i = PropertyIndexOf(kImageTransform);
    CUnit* held = i >= 0 ? PropertyValue(i) : nullptr;
    if (held != nullptr && held == transform_)
        return transform_;
    CTransformUnit* found = held != nullptr ? dynamic_cast<CTransformUnit*>(held) : nullptr;
    if (found == nullptr) {
        // Whatever the property holds now, the element needs a matrix: it gets a transform of its own.
        found = NewTransformUnit();
        if (i >= 0)
            SetPropertyIndex(i, found, kSetQuiet, nullptr);
        else
            SetPropertyUnit("transform", found, kRows[kImageTransform].flags, nullptr);
    }
    // A transform another holder has too is written by each: no element may take its matrix as
    // still its own, so every element builds its matrix again at its next UpdateMatrix.
    if (found->refCount > 1)
        ++g_elementTransformsShared;
    // Held here too, so the kept pointer can never name a unit that has gone.
    AddReference(found);
    if (pendingSlots_ & kMatrixLags)
        WriteMatrixUnit();
    if (transform_ != nullptr)
        ReleaseReference(transform_);
    transform_ = found;
    return found;
}

CColorTransform* CImage::GetColorTransform() { return TransformUnit()->GetColorTransform(); }

double CImage::GetBoundsWidth() {
    CRect r = GetWindowBounds(0x80);
    return static_cast<double>(r.right) - r.left;
}

double CImage::GetBoundsHeight() {
    CRect r = GetWindowBounds(0x80);
    return static_cast<double>(r.bottom) - r.top;
}

// ---- absolute flags ----

int32_t CImage::PackAbsoluteFlags() const {
    int32_t bits = 0;
    for (int32_t k = 0; k < 8; ++k)
        if (absoluteFlags[k] != 0)
            bits |= 1 << k;
    return bits;
}

void CImage::UnpackAbsoluteFlags(int32_t flags) {
    SettleMatrix();
    for (int32_t k = 0; k < 8; ++k)
        absoluteFlags[k] = (flags >> k) & 1;
    NoteElementGeometryChange(this);
    NoteElementLinkChange();
    hot_->MarkStale();
}

// ---- identity ----

bool CImage::IsSprite() const { return BooleanAt(kImageEnableSprite); }

bool CImage::IsVisibleInTree() const {
    if (!visible)
        return false;
    for (CObject* p = const_cast<CImage*>(this)->GetParent(); p != nullptr; p = p->GetParent())
        if (AsImage(p) != nullptr && !p->visible)
            return false;
    return true;
}

bool CImage::IsExportExternal() {
    const char* mode = PropertyUnit(kImageExportMode)->AsText(nullptr);
    if (std::strcmp(mode, "project") == 0) {
        CObject* project = GetProject(nullptr);
        return project != nullptr && project != this && project->HasProperty("swf_export_external") &&
               project->GetBooleanProperty("swf_export_external");
    }
    return std::strcmp(mode, "internal") != 0;
}

// ---- the operations CImage adds ----

void CImage::SetWidth(double w) {
    double width = GetBoundsWidth();
    if (width == 0)
        return;
    SetScaleX(GetScaleX() * w / width);
    UpdateMatrix();
}

void CImage::SetHeight(double h) {
    double height = GetBoundsHeight();
    if (height == 0)
        return;
    SetScaleY(GetScaleY() * h / height);
    UpdateMatrix();
}

void CImage::RestoreStartValues() {
    CImageExtra* extra = ExtraIfAny();
    if (extra == nullptr || extra->startState == nullptr)
        return;
    RestoreFlaggedProperties(this, extra->startState);
    NoteElementGeometryChange(this);
}

void CImage::SetStartState(CObject* state) {
    if (state == nullptr && !HasExtra())
        return;
    CImageExtra& extra = Extra();
    AddReference(state);
    if (extra.startState != nullptr)
        ReleaseReference(extra.startState);
    extra.startState = state;
}

void CImage::SetBoundsRect(double left, double top, double width, double height) {
    CRect local = GetLocalBounds(0);
    int32_t lw = local.right - local.left;
    int32_t lh = local.bottom - local.top;
    SetCenter(local.left + lw / 2, local.top + lh / 2);
    SetX(left + width / 2);
    SetY(top + height / 2);
    if (lw != 0)
        SetScaleX(width / lw);
    if (lh != 0)
        SetScaleY(height / lh);
    UpdateMatrix();
}

void CImage::RoundPosition() {
    SetX(std::floor(GetX() + 0.5));
    SetY(std::floor(GetY() + 0.5));
    SetCenterX(std::floor(GetCenterX() + 0.5));
    SetCenterY(std::floor(GetCenterY() + 0.5));
    UpdateMatrix();
}

void CImage::SaveGeometry(bool force) {
    CImageEditState& s = EditState();
    if (s.geometrySaved && !force)
        return;
    s.saved[0] = GetCenterX();
    s.saved[1] = GetCenterY();
    s.saved[2] = GetX();
    s.saved[3] = GetY();
    s.saved[4] = GetScaleX();
    s.saved[5] = GetScaleY();
    s.saved[6] = GetSheerX();
    s.saved[7] = GetSheerY();
    s.saved[8] = GetRotation();
    s.saved[9] = GetAlpha();
    s.geometrySaved = true;
}

void CImage::RestoreGeometry() {
    if (HasEditState() && rare_->edit->geometrySaved) {
        const double* s = rare_->edit->saved;
        SetCenter(s[0], s[1]);
        SetPosition(s[2], s[3]);
        SetScale(s[4], s[5]);
        SetSheerX(s[6]);
        SetSheerY(s[7]);
        SetRotation(s[8]);
        SetAlpha(s[9]);
    }
    if (rare_ != nullptr)
        rare_->colorTint = nullptr;
    ClearAbsoluteFlags();
    UpdateMatrix();
}

// ---- drawing, the masks and the palette users of plain elements ----

void CImage::GetMaskRun(int32_t, int32_t, int32_t n, uint8_t* out) { std::memset(out, 255, static_cast<size_t>(n)); }

bool CImage::DrawIntoCanvas(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, uint32_t flags) {
    CDrawArgs args;
    args.target = target;
    args.clip = clip;
    args.x = ox;
    args.y = oy;
    return CArray::Draw(&args, flags);
}

bool CImage::Draw(CDrawArgs* args, uint32_t flags) {
    return DrawIntoCanvas(static_cast<CBitmap*>(args->target), static_cast<const CRect*>(args->clip), args->x,
                          args->y, flags);
}
