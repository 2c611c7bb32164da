#include "object/save_load.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "core/object_file.h"
#include "core/paths.h"
#include "core/registry.h"
#include "object/array.h"
#include "object/object.h"
#include "object/object_descriptor.h"
#include "object/object_names.h"
#include "object/object_paths.h"
#include "object/passes.h"
#include "object/property_flags.h"
#include "object/type_ids.h"
#include "object/type_registry.h"
#include "object/version_convert.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/memory.h"
#include "values/value_units.h"

namespace {

bool g_windowPositions = false;

// State flags of the object record, one per state byte.
enum : uint32_t {
    kStateFirst = 0x1,
    kStateVisible = 0x2,
    kStateEnabled = 0x4,
    kStateStartShow = 0x8,
    kStateDelay = 0x10,
    kStateSelectable = 0x20,
    kStateCopy = 0x40,
    kStateFileName = 0x80,
    kStateLoadFile = 0x100,
    kStateExportFile = 0x200,
    kStateExtraText = 0x400,
    kStateStartPlay = 0x800,
    kStateKeepPlace = 0x1000,
    kStateAbsolute = 0x2000,
    // The flags of the fields a record holds only when they are set.
    kStateOptionalFields = kStateFileName | kStateLoadFile | kStateExportFile | kStateExtraText | kStateAbsolute,
    // Those of the fields that follow the name.
    kStateHeadFields = kStateFileName | kStateLoadFile | kStateExportFile | kStateExtraText,
};

constexpr uint32_t kVersionExtraWord = 20070115;
constexpr uint32_t kVersionLengths = 20030212;
constexpr uint32_t kVersionStartPlay = 20071112;
constexpr uint32_t kVersionOldItems = 20060506;
constexpr uint32_t kVersionCheckBoxes = 20070115;
constexpr uint32_t kVersionMouseItems = 20070101;

uint32_t BuildStateFlags(const CObject& o) {
    uint32_t flags = 0;
    if (o.stateBytes[0] != 0) flags |= kStateFirst;
    if (o.visible != 0) flags |= kStateVisible;
    if (o.enabled != 0) flags |= kStateEnabled;
    if (o.startShowFlag != 0) flags |= kStateStartShow;
    if (o.delayFlag != 0) flags |= kStateDelay;
    if (o.selectableFlag != 0) flags |= kStateSelectable;
    if (o.copyFlag != 0) flags |= kStateCopy;
    if (o.stateBytes[1] != 0) flags |= kStateFileName;
    if (o.loadFileFlag != 0) flags |= kStateLoadFile;
    if (o.stateByte4 != 0) flags |= kStateExportFile;
    if (o.stateBytes[2] != 0) flags |= kStateExtraText;
    if (o.startPlayFlag != 0) flags |= kStateStartPlay;
    if (o.keepPlaceFlag != 0) flags |= kStateKeepPlace;
    return flags;
}

// The switches of the state word. Each lies at the bit of its flag in the two bytes that follow
// stateBytes (object.h declares them in that order), and classByte, the mark of a loaded object, at
// bit 0 of them.
constexpr uint32_t kStateSwitches = kStateVisible | kStateEnabled | kStateStartShow | kStateDelay | kStateSelectable |
                                    kStateCopy | kStateLoadFile | kStateExportFile | kStateStartPlay | kStateKeepPlace;
constexpr uint16_t kLoadedSwitch = 0x1;

// Sets the object's state from a record's state word and marks it loaded: the state bytes one by one,
// the switches with one masked write.
void ApplyLoadedState(CObject& o, uint32_t flags) {
    o.stateBytes[0] = (flags & kStateFirst) != 0 ? 1 : 0;
    o.stateBytes[1] = (flags & kStateFileName) != 0 ? 1 : 0;
    o.stateBytes[2] = (flags & kStateExtraText) != 0 ? 1 : 0;
    if constexpr (std::endian::native == std::endian::little) {
        auto* const object = reinterpret_cast<unsigned char*>(&o);
        const ptrdiff_t stateAt = reinterpret_cast<unsigned char*>(o.stateBytes) - object;
        unsigned char* const at = object + stateAt + sizeof o.stateBytes;
        uint16_t switches;
        std::memcpy(&switches, at, sizeof switches);
        switches = static_cast<uint16_t>((switches & ~kStateSwitches) | (flags & kStateSwitches) | kLoadedSwitch);
        std::memcpy(at, &switches, sizeof switches);
    } else {
        auto bit = [flags](uint32_t b) -> bool { return (flags & b) != 0; };
        o.SetVisible(bit(kStateVisible));
        o.enabled = bit(kStateEnabled);
        o.startShowFlag = bit(kStateStartShow);
        o.delayFlag = bit(kStateDelay);
        o.selectableFlag = bit(kStateSelectable);
        o.copyFlag = bit(kStateCopy);
        o.loadFileFlag = bit(kStateLoadFile);
        o.stateByte4 = bit(kStateExportFile);
        o.startPlayFlag = bit(kStateStartPlay);
        o.keepPlaceFlag = bit(kStateKeepPlace);
        o.classByte = true;
    }
}

// Releases a unit created for the loader that nobody took over.
void DropCreated(CUnit* unit) {
    if (unit != nullptr && unit->refCount == 0) RecycleUnit(unit);
}

// Whether property i of o, holding value, goes into the record, compared with the fresh object of the
// class.
bool ChooseValue(CObject& o, int32_t i, CUnit* value, CObject* fresh) {
    uint32_t flags = o.PropertyFlags(i);
    const char* name = o.PropertyName(i);
    if (flags & kPropNotSaved) return false;
    if (o.HasLoadFile() && value->IsObject() && !(flags & (kPropSaveWithLoadFile | kPropSaveObjectValue))) return false;
    if (value->IsActionScript() && !(flags & kPropSaveWithLoadFile) && !static_cast<CObject*>(value)->HoldsScriptCode())
        return false;
    if (o.IsScriptClass() && value->IsFunction()) return false;
    if (!g_windowPositions && std::strcmp(name, "window_rect") == 0) return false;
    if (flags & kPropAlwaysSaved) return true;
    if (fresh == nullptr) return true;
    int32_t j = fresh->FindProperty(name);
    if (j < 0) return true;
    return !value->Equals(fresh->PropertyValue(j));
}

// Whether property i of o goes into the record. A default that waits for its first read keeps
// waiting: the question is answered with a unit made for it alone.
bool ChooseProperty(CObject& o, int32_t i, CObject* fresh) {
    if (!o.DefaultWaitsForRead(i)) return ChooseValue(o, i, o.PropertyValue(i), fresh);
    if (o.PropertyFlags(i) & kPropNotSaved) return false;
    CUnit* made = o.MakeDefaultOnRead(i);
    bool chosen = ChooseValue(o, i, made, fresh);
    DropCreated(made);
    return chosen;
}

// Writes a unit's record prefixed with its length; false when the unit fails to save.
bool SaveWithLength(CObjectFile& file, CUnit* unit) {
    file.OpenRecord();
    bool saved = unit->Save(file);
    file.CloseRecord(saved);
    return saved;
}

// After a record of recorded length: the reader continues at its end whatever the record's own
// reader took, and a record that ends past the body fails.
bool ResyncAt(CObjectFile& file, int64_t end) {
    if (end > file.body.length) {
        file.body.overrun = true;
        file.body.cursor = file.body.length;
        return false;
    }
    file.body.cursor = static_cast<int32_t>(end);
    return true;
}

// Objects nest in a document as deep as its records say. Deeper than a program makes them, or deeper
// than the native stack allows, the file is taken for damaged, before the stack runs out. Each thread
// that loads counts its own nesting.
constexpr int32_t kMaxLoadNesting = 10000;
constexpr uintptr_t kLoadStackReserve = 512 * 1024;
thread_local int32_t t_loadNesting = 0;
// The lowest frame address a record may be read at on this thread: kLoadStackReserve above the end of
// its stack, found at the thread's first record (0 before; 1 when the system does not tell the end,
// and no depth is refused for the stack).
constinit thread_local uintptr_t t_loadStackFloor = 0;

bool LoadStackLeft() {
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t floor = t_loadStackFloor;
    if (floor == 0) [[unlikely]] {
        const auto lowest = reinterpret_cast<uintptr_t>(ThreadStackLowest());
        floor = lowest != 0 ? lowest + kLoadStackReserve : 1;
        t_loadStackFloor = floor;
    }
    return here >= floor;
}

// Reads the record of a newly created unit (an object when isObject, a simple value when simple);
// false when it fails or runs past its recorded end. A simple value's record holds no other record,
// so only the others count as a level of nesting.
[[gnu::always_inline]] inline bool LoadRecord(CObjectFile& file, CUnit* unit, bool isObject, bool simple,
                                              bool hasLength, int64_t end) {
    bool ok;
    if (simple) {
        ok = unit->Load(file);
    } else {
        if (t_loadNesting >= kMaxLoadNesting || !LoadStackLeft()) {
            if (!file.failed) {
                file.failed = true;
                ReportErrorWithText("Corrupted file: ", EscapePageText(file.filePath.data));
            }
            return false;
        }
        if (isObject) static_cast<CObject*>(unit)->SetLoadedVersion(file.Version());
        ++t_loadNesting;
        ok = unit->Load(file);
        --t_loadNesting;
    }
    if (isObject) static_cast<CObject*>(unit)->CompleteLoadedDefaults();
    if (hasLength) ok = ResyncAt(file, end) && ok;
    return ok && !file.Overrun();
}

}  // namespace

namespace {
thread_local CUnit* t_handedOver = nullptr;
}  // namespace

CLoadedValueHandOver::CLoadedValueHandOver(CUnit* unit) : previous_(t_handedOver) { t_handedOver = unit; }
CLoadedValueHandOver::~CLoadedValueHandOver() { t_handedOver = previous_; }
int32_t HandedOverReferences(const CUnit* unit) { return unit != nullptr && unit == t_handedOver ? 1 : 0; }

bool WindowPositionsEnabled() { return g_windowPositions; }
void SetWindowPositionsEnabled(bool on) { g_windowPositions = on; }
void ReadWindowPositionsOption() { g_windowPositions = GetRegistryNumber("Options", nullptr, "window_positions", 0) != 0; }

namespace {

// The replacing class name: a name of the tables below, or the name itself.
const char* ReplacedClassName(const char* name, uint32_t version) {
    if (version >= 20071201) return name;  // no table below applies
    struct Row {
        const char* from;
        const char* to;
    };
    static const Row kBefore20070115[] = {
        {"Text", "HTMLElement"},       {"Title", "TextElement"},  {"TextElement3D", "Text3D"},
        {"Title3D", "Text3D"},         {"Mask", "MaskElement"},   {"Actions", "ActionsElement"},
        {"Script", "ScriptElement"},   {"Explosion", "ExplosionElement"}, {"Chooser", "SlideShow"},
        {"Selection", "Paint"},        {"Shape3D", "Array"},
    };
    static const Row kUpTo20070601[] = {{"FeatureDetails3D", "FeaturePosition3D"}};
    static const Row kUpTo20070721[] = {{"Stroke", "BrushStroke"}, {"ColorUnit", "ColorValue"}};
    static const Row kUpTo20071023[] = {{"Animation", "AnimateFrames"}, {"Scene", "SceneElement"}};
    static const Row kBefore20071201[] = {{"Color", "ColorValue"}};
    struct Group {
        bool applies;
        const Row* rows;
        size_t count;
    };
    const Group groups[] = {
        {version < 20070115, kBefore20070115, sizeof(kBefore20070115) / sizeof(Row)},
        {version <= 20070601, kUpTo20070601, 1},
        {version <= 20070721, kUpTo20070721, 2},
        {version <= 20071023, kUpTo20071023, 2},
        {version < 20071201, kBefore20071201, 1},
    };
    const char* current = name;
    for (const Group& group : groups) {
        if (!group.applies) continue;
        for (size_t i = 0; i < group.count; ++i) {
            if (std::strcmp(current, group.rows[i].from) == 0) {
                current = group.rows[i].to;
                break;
            }
        }
    }
    return current;
}


// A name kept to be compared with the texts a file's string table gives: its bytes in whole words,
// with a mask of the bytes of each word up to and including its terminating zero. While the file's
// texts can be read a word past their ends (CObjectFile::TextsReadByWords), a text is compared a word
// at a time, without a search for its end: it equals the name when the masked bytes agree.
struct KeptName {
    static constexpr int kWords = 4;  // up to 31 characters; longer names are not kept
    static_assert(kWords * 8 <= CObjectFile::kTextTailRoom);
    uint64_t words[kWords];
    uint64_t masks[kWords];

    // False, keeping nothing, for a name too long.
    bool Keep(const char* name) {
        const size_t length = std::strlen(name);
        if (length >= sizeof words) return false;
        std::memset(words, 0, sizeof words);
        std::memcpy(words, name, length);
        for (size_t i = 0; i < kWords; ++i) {
            const size_t bytes = length + 1 > 8 * i ? length + 1 - 8 * i : 0;  // of the name and its zero
            masks[i] = bytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1;
        }
        return true;
    }
    bool Equals(const char* text, bool byWords) const {
        if constexpr (std::endian::native == std::endian::little) {
            if (byWords) {
                // Names of up to 15 characters (nearly all) take the first two words.
                uint64_t a;
                uint64_t b;
                std::memcpy(&a, text, 8);
                std::memcpy(&b, text + 8, 8);
                if ((((a ^ words[0]) & masks[0]) | ((b ^ words[1]) & masks[1])) != 0) return false;
                if (masks[2] == 0) return true;
                std::memcpy(&a, text + 16, 8);
                std::memcpy(&b, text + 24, 8);
                return (((a ^ words[2]) & masks[2]) | ((b ^ words[3]) & masks[3])) == 0;
            }
        }
        return std::strcmp(reinterpret_cast<const char*>(words), text) == 0;
    }
};

// What the loader asks of every unit it makes for a record, the same for every unit of a class.
struct MadeUnit {
    CUnit* unit;
    bool object;  // IsObject()
    bool simple;  // IsSimpleValue()
};

// Objects of one load come from a handful of classes: the prototypes found for the class names of
// a load are kept while its root object loads, so each record costs one name comparison instead of
// a search of the whole type registry. A name is kept in one of a few sets chosen by its first two
// characters, two names a set (the newer first); each thread that loads keeps its own.
struct PrototypeCache {
    static constexpr int kSets = 16;
    struct Entry {
        CUnit* prototype;
        bool object;
        bool simple;
        bool scriptClass;
        KeptName name;
    };
    Entry entries[kSets][2];
    int depth;
    // Counts the loads whose prototypes were forgotten: what was kept elsewhere from this cache holds
    // while the count is the one it was kept under.
    uint64_t generation;

    static int SetOf(const char* name) {
        const unsigned first = static_cast<unsigned char>(name[0]);
        const unsigned second = first != 0 ? static_cast<unsigned char>(name[1]) : 0;
        return static_cast<int>((first * 5 + second) & (kSets - 1));
    }
    const Entry* Find(const char* name, bool byWords) const {
        const Entry* set = entries[SetOf(name)];
        for (int way = 0; way < 2; ++way)
            if (set[way].prototype != nullptr && set[way].name.Equals(name, byWords)) return &set[way];
        return nullptr;
    }
    // Keeps the prototype under the name, with the answers of `made`, a unit made from it.
    void Keep(const char* name, CUnit* prototype, bool scriptClass, const MadeUnit& made) {
        KeptName kept;
        if (!kept.Keep(name)) return;
        Entry* set = entries[SetOf(name)];
        set[1] = set[0];
        set[0] = Entry{prototype, made.object, made.simple, scriptClass, kept};
    }
    void Forget() {
        for (auto& set : entries) set[0].prototype = set[1].prototype = nullptr;
        ++generation;
    }
};
constinit thread_local PrototypeCache t_prototypes{};

struct PrototypeCacheScope {
    PrototypeCacheScope() { ++t_prototypes.depth; }
    ~PrototypeCacheScope() {
        if (--t_prototypes.depth == 0) t_prototypes.Forget();
    }
};

// Each use of a property name in a record has a text of its own in the file's string table, though
// the objects of a class mostly write the same names in the same order. Each thread keeps the
// lasting (interned) text of the name last read at each position of a class's records: a name that
// comes again is matched with one comparison instead of being hashed, and the property is set under
// that lasting text, which the object finds and stores by its address. While a load's prototype
// cache holds, a place also keeps the class of the record read there, so that a record of the same
// name and class is made without a look in that cache.
struct RecordNames {
    static constexpr uint32_t kPlaces = 64;
    static constexpr size_t kLongest = 64;  // a longer name is set as it was read
    struct Place {
        const char* lasting;
        bool byName;  // compared by `name`; a name too long for it is compared with `lasting`
        KeptName name;
        uint64_t classGeneration;  // 1 + the generation of the prototype cache `known` was kept from; 0: none
        PrototypeCache::Entry known;
    };
    Place places[kPlaces];

    // Where the places of a class's records begin, found once per record list.
    static uint32_t FirstPlace(const void* descriptor) {
        return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(descriptor) * 0x9E3779B97F4A7C15ull) >> 58);
    }
    Place& At(uint32_t firstPlace, uint32_t position) { return places[(firstPlace + position) & (kPlaces - 1)]; }
    // The place's kept class when the record read there has its name and class, texts of a table read
    // by words; else null.
    const PrototypeCache::Entry* Known(const Place& place, const char* name, const char* className) const {
        if (place.classGeneration != t_prototypes.generation + 1) return nullptr;
        if (!place.name.Equals(name, true) || !place.known.name.Equals(className, true)) return nullptr;
        return &place.known;
    }
    const char* Lasting(Place& place, const char* name, bool byWords) {
        if (place.lasting != nullptr &&
            (place.byName ? place.name.Equals(name, byWords) : std::strcmp(place.lasting, name) == 0))
            return place.lasting;
        place.classGeneration = 0;
        if (std::strlen(name) > kLongest) return name;
        place.lasting = InternedText(name);
        place.byName = place.name.Keep(name);
        return place.lasting;
    }
    // Keeps the class of the record just read at the place, which holds its name, when the prototype
    // cache holds the class.
    static void KeepClass(Place& place, const char* className) {
        const PrototypeCache& cache = t_prototypes;
        if (!place.byName || cache.depth == 0) return;
        if (const PrototypeCache::Entry* kept = cache.Find(className, true)) {
            place.known = *kept;
            place.classGeneration = cache.generation + 1;
        }
    }
};
constinit thread_local RecordNames t_recordNames{};

// A fresh unit of the prototype's class for a record; a record of a version past the conversions
// lets a built-in class leave out the defaults such records usually replace.
[[gnu::always_inline]] inline CUnit* MakeForRecord(CUnit* prototype, bool scriptClass, bool current) {
    if (current && !scriptClass) return prototype->CloneForLoad();
    return CreateFromPrototype(prototype);
}

MadeUnit Made(CUnit* unit) {
    return MadeUnit{unit, unit != nullptr && unit->IsObject(), unit != nullptr && unit->IsSimpleValue()};
}

// CreateLoadedUnit for a name the prototype cache does not hold: the prototype is searched for in
// the type registry and kept.
[[gnu::noinline]] MadeUnit CreateUncachedUnit(const char* className, bool current) {
    CUnit* prototype = FindPrototypeByName(className);
    // An unknown name is reported there.
    if (prototype == nullptr) return Made(CreateObjectByName(className, nullptr));
    const bool scriptClass = prototype->IsObject() && prototype->IsScriptClass();
    const MadeUnit made = Made(MakeForRecord(prototype, scriptClass, current));
    PrototypeCache& cache = t_prototypes;
    if (made.unit != nullptr && cache.depth > 0) cache.Keep(className, prototype, scriptClass, made);
    return made;
}

// A new unit of the named class, as CreateObjectByName makes it (which also reports unknown names).
// The record that fills it is of the given file version; a name the file's string table gave is
// compared a word at a time when the file allows it (byWords). A class the cache holds, as nearly
// every record's is, is made here in the loop that reads the records.
[[gnu::always_inline]] inline MadeUnit CreateLoadedUnit(const char* className, uint32_t version, bool byWords = false) {
    const bool current = version > kLastConvertedVersion;
    const PrototypeCache& cache = t_prototypes;
    if (cache.depth > 0) {
        if (const PrototypeCache::Entry* kept = cache.Find(className, byWords))
            return MadeUnit{MakeForRecord(kept->prototype, kept->scriptClass, current), kept->object, kept->simple};
    }
    return CreateUncachedUnit(className, current);
}

// A new unit for a property record of the named class, or null (a class missing from the table is
// reported). A record of the current versions at a place that knows its name and class is made from
// the kept prototype, and knownName set to the name's lasting text; any other is made by
// CreateLoadedUnit.
[[gnu::always_inline]] inline MadeUnit CreatePropertyUnit(const char* readName, const char* readClass, uint32_t version,
                                                          bool byWords, const RecordNames::Place* place,
                                                          const char*& knownName) {
    if (readClass == nullptr) {
        ReportError("Unknown type '' cannot be created");
        return MadeUnit{};
    }
    const char* className = ReplacedClassName(readClass, version);
    const bool byWordsAsRead = byWords && className == readClass;
    if (place != nullptr && byWordsAsRead && readName != nullptr) {
        if (const PrototypeCache::Entry* known = t_recordNames.Known(*place, readName, className)) {
            knownName = place->lasting;
            return MadeUnit{MakeForRecord(known->prototype, known->scriptClass, true), known->object, known->simple};
        }
    }
    return CreateLoadedUnit(className, version, byWordsAsRead);
}

}  // namespace

const char* MapOldClassName(const char* name, uint32_t version) {
    static CString shared;
    if (name == nullptr) return nullptr;
    shared = ReplacedClassName(name, version);
    return shared.data;
}

bool CObject::Save(CObjectFile& file) {
    if (!ShouldSave(file)) return false;
    uint32_t state = BuildStateFlags(*this);
    int32_t absolute = PackAbsoluteFlags();
    if (absolute != 0) state |= kStateAbsolute;
    file.WriteVarUInt(static_cast<int32_t>(state));
    if (absolute != 0) file.WriteVarUInt(absolute);
    file.WriteVarUInt(identityWords[0]);
    file.WriteString(GetName());
    if (state & kStateFileName) file.WritePath(Side().fileName.data);
    if (state & kStateLoadFile) {
        file.WritePath(Side().loadFileName.data);
        file.AddToArchive(Side().loadFileName.data);
    }
    if (state & kStateExportFile) file.WritePath(Side().exportFileName.data);
    if (state & kStateExtraText) file.WriteString(Side().identityText.data);

    CUnit* freshUnit = Clone(kCloneFresh);
    CObject* fresh = freshUnit != nullptr && freshUnit->IsObject() ? static_cast<CObject*>(freshUnit) : nullptr;
    CVector chosen;
    for (int32_t i = 0; i < PropertyCount(); ++i) {
        if (ChooseProperty(*this, i, fresh)) chosen.PushInt(i);
    }
    DropCreated(freshUnit);

    file.WriteVarUInt(chosen.Count());
    for (int32_t k = 0; k < chosen.Count(); ++k) {
        int32_t i = chosen.GetInt(k);
        CUnit* value = PropertyValue(i);
        file.WriteString(PropertyName(i));
        file.WriteString(value->GetClassName());
        if (!SaveWithLength(file, value)) return false;
    }
    return !file.failed;
}

namespace {

// The fields of a record's head that follow the object's name where its state has their flags (a
// file name, a loaded file, an export file, an extra text), read into o.
[[gnu::noinline]] void LoadOptionalFields(CObject& o, CObjectFile& file, uint32_t state) {
    if (state & kStateFileName) o.EditSide().fileName = file.ReadPath();
    if (state & kStateLoadFile) {
        o.EditSide().loadFileName = file.ReadPath();
        const char* opened = file.filePath.data;
        if (strncmp(opened, "image:", 6) == 0) {
            CString prefixed("image:");
            prefixed += FileNameOf(o.Side().loadFileName.data);
            o.EditSide().loadFileName = prefixed;
        }
    }
    if (state & kStateExportFile) o.EditSide().exportFileName = file.ReadPath();
    if (state & kStateExtraText) {
        const char* text = file.ReadString();
        o.EditSide().identityText = text != nullptr ? text : "";
    }
}

// The count property records that follow an object's head, set as o's properties: false when one
// fails or the body ends early.
[[gnu::noinline]] bool LoadPropertyRecords(CObject& o, CObjectFile& file, uint32_t count) {
    const uint32_t version = file.Version();
    // Declared properties flagged kPropAlwaysSaved are assigned after all the others (their setters
    // may depend on them).
    struct Deferred {
        CString name;
        CUnit* unit;
    };
    std::vector<Deferred> deferred;
    auto assignDeferred = [&]() {
        for (Deferred& d : deferred) {
            CLoadedValueHandOver handOver(d.unit);
            o.SetProperty(d.name.data, d.unit, kSetQuiet | kSetInternName, nullptr);
            ReleaseReference(d.unit);
        }
        deferred.clear();
    };
    struct DeferredGuard {
        std::vector<Deferred>& list;
        ~DeferredGuard() {
            for (Deferred& d : list) ReleaseReference(d.unit);
        }
    } deferredGuard{deferred};
    const bool byWords = file.TextsReadByWords();
    const bool current = version > kLastConvertedVersion;
    const uint32_t firstPlace = RecordNames::FirstPlace(o.Descriptor());
    // The name a record of an old version is set under, once converted.
    std::optional<CString> converted;
    for (uint32_t p = 0; p < count; ++p) {
        if (file.Overrun()) return false;
        const bool hasLength = version >= kVersionLengths;
        const char* readName;
        const char* readClass;
        uint32_t length = 0;
        if (hasLength) {
            const CObjectFile::RecordHeader header = file.ReadRecordHeader();
            readName = header.name;
            readClass = header.className;
            length = header.length;
        } else {
            readName = file.ReadString();
            readClass = file.ReadString();
        }
        if (!hasLength && readClass != nullptr && std::strcmp(readClass, "Script") == 0) {
            // The old script record: two texts, an integer, then a block that starts with its own length.
            file.ReadString();
            file.ReadString();
            file.ReadVarUInt();
            int64_t start = file.body.cursor;
            uint32_t blockLength = file.ReadU32();
            if (!ResyncAt(file, start + (blockLength < 4 ? 4 : blockLength))) return false;
            continue;
        }
        // A record of the current versions keeps its name's lasting text, and its class, at its place.
        RecordNames::Place* const place = current ? &t_recordNames.At(firstPlace, p) : nullptr;
        const char* knownName = nullptr;  // the lasting name, when the place knew the record
        const MadeUnit made = CreatePropertyUnit(readName, readClass, version, byWords, place, knownName);
        CUnit* const unit = made.unit;
        int64_t end = 0;
        if (hasLength) {
            end = static_cast<int64_t>(file.body.cursor) + length;
            if (unit == nullptr) {
                if (!ResyncAt(file, end)) return false;
                continue;
            }
        } else if (unit == nullptr) {
            return false;
        }
        if (!LoadRecord(file, unit, made.object, made.simple, hasLength, end)) {
            DropCreated(unit);
            return false;
        }
        // Files newer than the last conversion set their names as stored, without a copy.
        const char* propertyName = readName != nullptr ? readName : "";
        if (version <= kLastConvertedVersion) {
            converted.emplace(propertyName);
            if (!ConvertLoadedProperty(&o, *converted, unit, version)) {
                DropCreated(unit);
                continue;
            }
            propertyName = converted->data;
        } else if (knownName != nullptr) {
            propertyName = knownName;
        } else {
            propertyName = t_recordNames.Lasting(*place, propertyName, byWords && readName != nullptr);
            // The place keeps the class too when it now holds the name (kept by words) and the class
            // is the one the record named.
            if (byWords && readName != nullptr && propertyName != readName &&
                readClass == ReplacedClassName(readClass, version))
                RecordNames::KeepClass(*place, readClass);
        }
        AddReference(unit);
        // Only an object that has a property assigned last needs to look the name up first.
        int32_t declared =
            made.object || !(o.unitBits & CUnit::kUnitBitAssignedLast) ? -1 : o.FindProperty(propertyName);
        if (declared >= 0 && (o.PropertyFlags(declared) & kPropAlwaysSaved)) {
            deferred.push_back({CString(propertyName), unit});
            continue;
        }
        {
            // The loader holds the only reference to the value it read: the property may take it.
            CLoadedValueHandOver handOver(made.simple ? unit : nullptr);
            o.SetProperty(propertyName, unit, kSetQuiet | kSetInternName, nullptr);
        }
        if (made.object) {
            CObject* object = static_cast<CObject*>(unit);
            object->UpgradeLoaded(file);
            object->modified = 0;
        }
        ReleaseReference(unit);
    }
    assignDeferred();
    return !file.Overrun();
}

}  // namespace

bool CObject::Load(CObjectFile& file) {
    uint32_t version = file.Version();
    // A record with none of the optional fields, nearly every one, starts with its state, data version
    // word, name and property count: the four are read in one pass.
    uint32_t head[4];
    const int32_t headAt = file.body.cursor;
    const bool plainHead = version >= kVersionExtraWord && file.ReadVarUIntsAtOnce(head) &&
                           !(head[0] & kStateOptionalFields);
    if (!plainHead) file.body.cursor = headAt;
    uint32_t state = plainHead ? head[0] : file.ReadVarUInt();
    ApplyLoadedState(*this, state);
    if (version < kVersionStartPlay && (IsA(kTypeSound) || IsA(kTypeExplosionElement)))
        startPlayFlag = startShowFlag;
    if (state & kStateAbsolute) UnpackAbsoluteFlags(static_cast<int32_t>(file.ReadVarUInt()));
    if (plainHead) identityWords[0] = static_cast<int32_t>(head[1]);
    else identityWords[0] = version >= kVersionExtraWord ? static_cast<int32_t>(file.ReadVarUInt()) : 0;
    const char* storedName = plainHead ? file.TextAt(head[2]) : file.ReadString();
    SetLoadedName(*this, storedName, file.TextsReadByWords());
    if (state & kStateHeadFields) LoadOptionalFields(*this, file, state);
    if (file.Overrun()) return false;

    uint32_t count = plainHead ? head[3] : file.ReadVarUInt();
    // An object without records (an empty array, a script with no statements) is done.
    if (count == 0) return !file.Overrun();
    return LoadPropertyRecords(*this, file, count);
}

bool CArray::Save(CObjectFile& file) {
    if (!CObject::Save(file)) return false;
    if (HasLoadFile() || IsA(kTypeHTMLElement)) {
        file.WriteVarUInt(0);
        return true;
    }
    file.WriteVarUInt(Count());
    if (Count() == 0) return !file.failed;
    file.WriteVarUInt(nextTag);
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* item = ItemAt(i);
        file.WriteString(item->GetClassName());
        file.WriteVarUInt(TagAt(i));
        if (!SaveWithLength(file, item)) return false;
    }
    return !file.failed;
}

namespace {

// Reads, as CArray::Load would, the record of an array that holds no property and no item (nearly
// every script's, and an element's empty "features"): the head of a current record (state, data
// version word, name, property count 0) and the item count 0 after it. False, having read nothing,
// for any other record; the versions before kVersionStartPlay convert some states and items.
bool LoadEmptyArray(CArray& a, CObjectFile& file) {
    if (file.Version() < kVersionStartPlay || file.Overrun()) return false;
    uint32_t head[4];
    const int32_t headAt = file.body.cursor;
    if (!file.ReadVarUIntsAtOnce(head)) return false;
    if ((head[0] & kStateOptionalFields) != 0 || head[3] != 0 || file.body.cursor >= file.body.length ||
        file.body.data[file.body.cursor] != 0) {
        file.body.cursor = headAt;
        return false;
    }
    ++file.body.cursor;
    ApplyLoadedState(a, head[0]);
    a.identityWords[0] = static_cast<int32_t>(head[1]);
    SetLoadedName(a, file.TextAt(head[2]), file.TextsReadByWords());
    a.modified = 0;
    return true;
}

// The count items that follow an array's head and property records, with the tag each is added
// under: false when one fails or the body ends early.
[[gnu::noinline]] bool LoadItems(CArray& a, CObjectFile& file, uint32_t count) {
    const uint32_t version = file.Version();
    a.nextTag = static_cast<int32_t>(file.ReadVarUInt());
    const bool byWords = file.TextsReadByWords();
    for (uint32_t n = 0; n < count; ++n) {
        if (file.Overrun()) return false;
        const char* readClass = file.ReadString();
        int32_t tag = static_cast<int32_t>(file.ReadVarUInt());
        MadeUnit made{};
        bool converted = false;
        if (readClass != nullptr) {
            // Items of classes since renamed or replaced are made as their new classes.
            const char* className;
            if (version < kVersionOldItems && std::strcmp(readClass, "MenuElement") == 0) {
                className = "Image";
            } else if (version < kVersionOldItems && std::strcmp(readClass, "TextButton") == 0) {
                className = "Button";
            } else if (version <= kVersionCheckBoxes && std::strcmp(readClass, "CheckBox") == 0) {
                className = "CheckButton";
                converted = true;
            } else if (version <= kVersionCheckBoxes && std::strcmp(readClass, "RadioButton") == 0) {
                className = "RadioCheckButton";
                converted = true;
            } else {
                className = ReplacedClassName(readClass, version);
            }
            made = CreateLoadedUnit(className, version, byWords && className == readClass);
        } else {
            ReportError("Unknown type '' cannot be created");
        }
        CUnit* const item = made.unit;
        const bool known = item != nullptr;
        if (converted && made.object) static_cast<CObject*>(item)->MarkConvertedFromOldFile();
        bool hasLength = version >= kVersionLengths;
        int64_t end = 0;
        if (hasLength) {
            uint32_t length = file.ReadVarUInt();
            end = static_cast<int64_t>(file.body.cursor) + length;
            if (!known) {
                if (!ResyncAt(file, end)) return false;
                continue;
            }
        } else if (!known) {
            return false;
        }
        if (!LoadRecord(file, item, made.object, made.simple, hasLength, end)) {
            DropCreated(item);
            return false;
        }
        if (made.object) {
            CObject* object = static_cast<CObject*>(item);
            object->UpgradeLoaded(file);
            object->modified = 0;
        }
        if (a.AddUnit(item, tag, kItemParent) < 0) {
            DropCreated(item);
            return false;
        }
    }
    return true;
}

}  // namespace

bool CArray::Load(CObjectFile& file) {
    if (LoadEmptyArray(*this, file)) return true;
    uint32_t version = file.Version();
    // Items are never read from behind an object part that stopped part-way.
    if (!CObject::Load(file)) return false;
    if (version <= kVersionMouseItems && GetTypeId() == kTypeMouseElement) return true;
    uint32_t count = file.ReadVarUInt();
    if (count != 0 && !LoadItems(*this, file, count)) return false;
    modified = 0;
    return !file.Overrun();
}

void CArray::FinishLoad(CObjectFile& file) {
    CObject::FinishLoad(file);
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* item = ItemAt(i);
        if (item->IsObject()) static_cast<CObject*>(item)->FinishLoad(file);
    }
}

bool CObject::LoadRoot(CObjectFile& file) {
    PrototypeCacheScope cacheScope;
    CLoadNumberScope loadNumber;
    SetLoadedVersion(file.Version());
    // The root record ends where the number table begins: bytes left between them are no part of
    // any record (a damaged body).
    if (!Load(file) || file.body.cursor != static_cast<int32_t>(file.trailer[3])) {
        // A record that could not be read says why where it failed (or nothing, when the body ended
        // early); the refused document is named once here.
        if (!file.failed) {
            file.failed = true;
            ReportErrorWithText("Corrupted file: ", EscapePageText(file.filePath.data));
        }
        return false;
    }
    UpgradeLoaded(file);
    FinishLoad(file);
    bool ok = HasLoadFile() ? LoadFile(Side().loadFileName.data) : CheckLoaded(true);
    if (!ok) {
        // The reason was reported where the file it loads failed; the refused document is named too.
        if (HasLoadFile()) {
            std::snprintf(MessageBuffer(), kMessageBufferSize, "Cannot load '%s': the file it loads could not be read",
                          EscapePageText(file.filePath.data));
            ReportError(MessageBuffer());
        }
        return false;
    }
    loadNumber.BeginAfterLoad();
    AfterLoad();
    modified = 0;
    return true;
}
