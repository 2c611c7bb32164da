/*
 * Builds object trees through the type registry, turns them into object file bytes in memory and
 * takes such bytes apart again, so that tests can compare stored tables with what was put in. The
 * builders create objects by class name, which relies on the registration done once by
 * EnsureDocumentsSetup. Property values go through one helper that holds a reference during the
 * store. ParseObjectFile works backwards from the trailer at the end of the bytes: it inflates the
 * body, then follows trailer offsets to the numbers and strings.
 */
#include "documents_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <zlib.h>

#include "object/document_file.h"
#include "object/document_types.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "shell/startup.h"
#include "support/test_env.h"
#include "values/value_units.h"

namespace fs = std::filesystem;

void EnsureDocumentsSetup() {
    // A function-local static is initialised on the first call, so tests may call this as often as
    // they like without registering anything twice.
    static bool done = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        RegisterFileTypes();
        return true;
    }();
    (void)done;
}

std::string FreshFolder(const std::string& name) {
    std::string folder = TestTempDir() + "/docs_" + name;
    std::error_code ec;
    // A folder left without write permission by an earlier run could not be emptied, so the
    // owner's rights are added first. On a first run the folder does not exist and the error lands
    // in ec, where it is ignored.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    return folder;
}

std::string ReadBytes(const std::string& path) {
    // A file that cannot be opened reads as an empty string, the same result as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are written out
    // before a caller reopens the file.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

CObject* NewObjectOf(const char* className) {
    CUnit* unit = CreateObjectByName(className, nullptr);
    // ASSERT macros need a function returning void, so a failure is recorded here and the pointer
    // is still returned.
    EXPECT_NE(unit, nullptr) << className;
    EXPECT_TRUE(unit != nullptr && unit->IsObject()) << className;
    return static_cast<CObject*>(unit);
}

CArray* NewArrayOf(const char* className) {
    CObject* o = NewObjectOf(className);
    EXPECT_TRUE(o->IsArray()) << className;
    return static_cast<CArray*>(o);
}

void AddItem(CArray* container, CObject* item) { container->AddUnit(item, -1, kItemParent); }

namespace {
void SetUnit(CObject* o, const char* name, CUnit* value, uint32_t flags) {
    // The extra reference keeps the value alive while SetProperty runs. Once it is released, the
    // value lives on just through references held elsewhere, such as one taken by the property.
    AddReference(value);
    o->SetProperty(name, value, flags, nullptr);
    ReleaseReference(value);
}
}  // namespace

void SetNumber(CObject* o, const char* name, double value, uint32_t flags) {
    SetUnit(o, name, NewNumberUnit(value), flags);
}
void SetText(CObject* o, const char* name, const char* text, uint32_t flags) {
    SetUnit(o, name, NewStringUnit(text), flags);
}
void SetBoolean(CObject* o, const char* name, bool value, uint32_t flags) {
    SetUnit(o, name, NewBooleanUnit(value), flags);
}
void SetObject(CObject* o, const char* name, CUnit* value, uint32_t flags) { SetUnit(o, name, value, flags); }

namespace {
// A frame's delay is a Delay unit: its value counts frames.
void SetFrameDelay(CObject* frame, double value) {
    // A negative index means the frame has no such property. An existing delay object is kept and
    // its inner value changed; otherwise a plain number is stored under the same name.
    int32_t i = frame->FindProperty("delay");
    CUnit* delay = i >= 0 ? frame->PropertyValue(i) : nullptr;
    if (delay != nullptr && delay->IsObject())
        SetNumber(static_cast<CObject*>(delay), "value", value);
    else
        SetNumber(frame, "delay", value);
}
}  // namespace

CArray* BuildSampleProject() {
    CArray* project = NewArrayOf("Project");
    project->SetName("Sample", 0);
    CArray* movie = NewArrayOf("Movie");
    movie->SetName("Intro", 0);
    AddItem(project, movie);
    for (int f = 0; f < 2; ++f) {
        CArray* frame = NewArrayOf("Frame");
        // The delays 0.5 and 1.5 and the speeds 12.25 and 13.25 are exact in binary, so they can
        // be compared for equality after a round trip.
        SetFrameDelay(frame, 0.5 + f);
        AddItem(movie, frame);
        CArray* sprite = NewArrayOf("Sprite");
        sprite->SetName(f == 0 ? "Ball" : "Paddle", 0);
        SetNumber(sprite, "speed", 12.25 + f);
        SetText(sprite, "label", "Hello, world");
        SetBoolean(sprite, "bouncy", f == 0);
        CObject* data = NewObjectOf("Object");
        SetNumber(data, "score", 100);
        SetText(data, "player", "Ann");
        // Object, array and script values pass kPropSaved and kPropBackLink, while the scalar
        // properties above keep the default flags of 0.
        SetObject(sprite, "data", data, kPropSaved | kPropBackLink);
        CArray* list = NewArrayOf("Array");
        list->AddUnit(NewNumberUnit(1), -1, 0);
        list->AddUnit(NewStringUnit("two"), -1, 0);
        SetObject(sprite, "list", list, kPropSaved | kPropBackLink);
        CActionScript* script = static_cast<CActionScript*>(NewObjectOf("ActionScript"));
        script->SetText("var a = 1;\nspeed = a * 2;");
        SetObject(sprite, "script", script, kPropSaved | kPropBackLink);
        AddItem(frame, sprite);
    }
    return project;
}

CArray* BuildSyntheticTree(int32_t n) {
    CArray* project = NewArrayOf("Project");
    CArray* movie = NewArrayOf("Movie");
    AddItem(project, movie);
    // The project and movie count towards n, the property values do not. With n = 60 the first
    // frame and its 50 sprites bring the count to 53, the second frame to 54, and six more sprites
    // end it. An n below 2 still yields the project and movie.
    int32_t made = 2;
    int32_t frameNumber = 0;
    while (made < n) {
        CArray* frame = NewArrayOf("Frame");
        SetFrameDelay(frame, 0.04 * (frameNumber % 7));
        AddItem(movie, frame);
        ++made;
        ++frameNumber;
        for (int32_t e = 0; e < 50 && made < n; ++e) {
            CArray* element = NewArrayOf("Sprite");
            SetNumber(element, "x", (e * 37) % 640);
            // frameNumber has already been advanced, so the first frame adds 1: element 10 gets y
            // = 531 % 480 = 51.
            SetNumber(element, "y", (e * 53 + frameNumber) % 480);
            SetText(element, "label", e % 3 == 0 ? "Title" : "Item");
            SetBoolean(element, "active", e % 2 == 0);
            AddItem(frame, element);
            ++made;
        }
    }
    return project;
}

std::string SaveToBytes(CObject* object, const char* path) {
    CObjectFile file;
    if (!BuildObjectFile(file, object, path, false)) return std::string();
    // Copying the smaller of the two lengths keeps the read inside the memory block.
    int32_t n = file.file.size < file.file.memory.length ? file.file.size : file.file.memory.length;
    return std::string(reinterpret_cast<const char*>(file.file.memory.data), static_cast<size_t>(n));
}

namespace {
uint32_t U32(const std::string& s, size_t at) {
    uint32_t v = 0;
    // Little-endian: the bytes 2C 01 00 00 give 300. The cast to uint8_t stops a byte above 7F
    // from being sign-extended. The caller must make sure that four bytes are there.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
}
// Reads seven bits per byte, highest group first, going on while the top bit is set and for at
// most four bytes. The bytes 82 2C give 2 * 128 + 44 = 300, and at ends up behind them.
uint32_t VarUInt(const std::string& s, size_t& at) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && at < s.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(s[at++]);
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return v;
}
}  // namespace

// Pass a fresh out: numbers and strings are appended to, not cleared.
bool ParseObjectFile(const std::string& bytes, ParsedObjectFile& out) {
    if (bytes.size() < 44) return false;
    size_t t = bytes.size() - 44;
    for (int i = 0; i < 11; ++i) out.trailer[i] = U32(bytes, t + static_cast<size_t>(i) * 4);
    // Trailer word 8 is the body's uncompressed length and word 9 its compressed length; the
    // compressed data starts at the first byte.
    out.body.assign(out.trailer[8], '\0');
    uLongf length = out.trailer[8];
    if (uncompress(reinterpret_cast<Bytef*>(out.body.data()), &length,
                   reinterpret_cast<const Bytef*>(bytes.data()), out.trailer[9]) != Z_OK)
        return false;
    size_t at = out.trailer[3];
    uint32_t count = VarUInt(out.body, at);
    for (uint32_t i = 0; i < count; ++i) {
        double d;
        // The table follows a count of variable length, so its doubles may be unaligned and are
        // copied out.
        std::memcpy(&d, out.body.data() + at, 8);
        out.numbers.push_back(d);
        at += 8;
    }
    at = out.trailer[4];
    count = VarUInt(out.body, at);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = VarUInt(out.body, at);
        std::string text = out.body.substr(at, n);
        // XOR with the same value undoes itself: a stored 1B becomes 41, the letter A.
        for (char& c : text) c = static_cast<char>(c ^ 0x5A);
        out.strings.push_back(text);
        at += n;
    }
    return true;
}
