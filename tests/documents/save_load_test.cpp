#include <gtest/gtest.h>

#include <cstring>
#include <zlib.h>

#include "core/object_file.h"
#include "documents_support.h"
#include "elements/image.h"
#include "object/document_file.h"
#include "object/property_flags.h"
#include "object/save_load.h"
#include "script/action_script.h"
#include "support/error_sink.h"
#include "values/matrix_value.h"
#include "values/runtime/transform.h"
#include "values/value_units.h"

namespace {

struct SaveLoadTest : ::testing::Test {
    void SetUp() override {
        EnsureDocumentsSetup();
        SetWindowPositionsEnabled(false);
    }
};

CObject* PropertyObject(CObject* o, const char* name) {
    int32_t i = o->FindProperty(name);
    if (i < 0 || !o->PropertyValue(i)->IsObject()) return nullptr;
    return static_cast<CObject*>(o->PropertyValue(i));
}

size_t VarUIntAt(const std::string& s, size_t& at) {
    size_t v = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = static_cast<uint8_t>(s[at++]);
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return v;
}

// The property names written for the root record of a saved plain object.
std::vector<std::string> RootPropertyNames(const std::string& bytes) {
    ParsedObjectFile parsed;
    EXPECT_TRUE(ParseObjectFile(bytes, parsed));
    const std::string& b = parsed.body;
    size_t at = 0;
    VarUIntAt(b, at);                     // class name
    size_t state = VarUIntAt(b, at);      // state flags
    if (state & 0x2000) VarUIntAt(b, at);
    VarUIntAt(b, at);                     // extra word
    VarUIntAt(b, at);                     // name
    EXPECT_EQ(state & 0x780, 0u);         // no file names or extra text in these cases
    size_t count = VarUIntAt(b, at);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        names.push_back(parsed.strings[VarUIntAt(b, at)]);
        VarUIntAt(b, at);                 // class
        size_t length = VarUIntAt(b, at);
        at += length;
    }
    return names;
}

// Rewrites an object file after its body was changed in place.
std::string Reassemble(const ParsedObjectFile& parsed) {
    uLongf room = compressBound(static_cast<uLong>(parsed.body.size()));
    std::string out(room, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &room, reinterpret_cast<const Bytef*>(parsed.body.data()),
             static_cast<uLong>(parsed.body.size()));
    out.resize(room);
    uint32_t trailer[11];
    std::memcpy(trailer, parsed.trailer, sizeof trailer);
    trailer[9] = static_cast<uint32_t>(room);
    for (uint32_t w : trailer)
        for (int i = 0; i < 4; ++i) out += static_cast<char>(w >> (8 * i) & 0xFF);
    return out;
}

}  // namespace

TEST_F(SaveLoadTest, TreeSavesAndLoadsEqual) {
    std::string dir = FreshFolder("roundtrip");
    std::string path = dir + "/Sample.project";
    CArray* project = BuildSampleProject();
    project->SetFileName(path.c_str(), 0);
    std::string first = SaveToBytes(project, path.c_str());
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(SaveToBytes(project, path.c_str()), first) << "saving twice gives the same bytes";
    // The same through the document's own save, on disk.
    ASSERT_TRUE(project->SaveFile());
    EXPECT_EQ(ReadBytes(path), first);
    ASSERT_TRUE(project->SaveFile());
    EXPECT_EQ(ReadBytes(path), first);

    ErrorSink sink;
    CArray* loaded = NewArrayOf("Project");
    ASSERT_TRUE(loaded->LoadFile(path.c_str()));
    EXPECT_TRUE(sink.Empty()) << sink.Last();
    EXPECT_EQ(loaded->modified, 0);
    EXPECT_STREQ(loaded->GetName(), "Sample");
    ASSERT_EQ(loaded->Count(), 1);
    CArray* movie = static_cast<CArray*>(loaded->ItemAt(0));
    EXPECT_STREQ(movie->GetClassName(), "Movie");
    EXPECT_STREQ(movie->GetName(), "Intro");
    ASSERT_EQ(movie->Count(), 2);
    EXPECT_EQ(movie->ContainerAt(0), loaded);
    CArray* frame = static_cast<CArray*>(movie->ItemAt(1));
    int32_t delay = frame->FindProperty("delay");
    ASSERT_GE(delay, 0);
    ASSERT_TRUE(frame->PropertyValue(delay)->IsObject());
    EXPECT_FLOAT_EQ(static_cast<CObject*>(frame->PropertyValue(delay))->GetNumberProperty("value"), 1.5f);
    CArray* sprite = static_cast<CArray*>(frame->ItemAt(0));
    EXPECT_STREQ(sprite->GetName(), "Paddle");
    EXPECT_FLOAT_EQ(sprite->GetNumberProperty("speed"), 13.25f);
    EXPECT_STREQ(sprite->GetTextProperty("label"), "Hello, world");
    EXPECT_FALSE(sprite->GetBooleanProperty("bouncy"));
    EXPECT_TRUE(static_cast<CObject*>(static_cast<CArray*>(movie->ItemAt(0))->ItemAt(0))->GetBooleanProperty("bouncy"));
    CObject* data = PropertyObject(sprite, "data");
    ASSERT_NE(data, nullptr);
    EXPECT_FLOAT_EQ(data->GetNumberProperty("score"), 100);
    EXPECT_STREQ(data->GetTextProperty("player"), "Ann");
    CObject* list = PropertyObject(sprite, "list");
    ASSERT_TRUE(list != nullptr && list->IsArray());
    ASSERT_EQ(static_cast<CArray*>(list)->Count(), 2);
    EXPECT_STREQ(static_cast<CArray*>(list)->ItemAt(1)->AsText(nullptr), "two");
    CObject* script = PropertyObject(sprite, "script");
    ASSERT_TRUE(script != nullptr && script->IsActionScript());
    EXPECT_STREQ(static_cast<CActionScript*>(script)->GetText(), "var a = 1;\nspeed = a * 2;");

    // The loaded tree writes the same bytes again.
    std::string again = SaveToBytes(loaded, path.c_str());
    EXPECT_EQ(again, first);
    // Loading and saving a script leave its compiling and running part unmade.
    EXPECT_EQ(static_cast<CActionScript*>(script)->RuntimeIfMade(), nullptr);
    if (again != first) {
        WriteBytes(dir + "/first.bin", first);
        WriteBytes(dir + "/again.bin", again);
    }
    DestroyUnit(loaded);
    DestroyUnit(project);
}

// Loaded sprites hold the matrix their loaded geometry gives, nested or not, moved only (on both
// axes or on one, the other left at its default) or also scaled and turned.
TEST_F(SaveLoadTest, LoadedSpritesHaveTheMatrixOfTheirGeometry) {
    std::string path = FreshFolder("matrices") + "/Matrices.project";
    CArray* project = NewArrayOf("Project");
    CArray* movie = NewArrayOf("Movie");
    AddItem(project, movie);
    CArray* frame = NewArrayOf("Frame");
    AddItem(movie, frame);
    struct Geometry {
        double x, y, scaleX, rotation;
    };
    const Geometry kCases[] = {{10, 20, 1, 0}, {0, 7.5, 1, 0}, {-4, 0, 1, 0}, {-5, 7.5, 2, 90}, {3, 4, 0.5, 30}};
    CArray* outer = nullptr;
    for (const Geometry& g : kCases) {
        CArray* sprite = NewArrayOf("Sprite");
        SetNumber(sprite, "x", g.x);
        SetNumber(sprite, "y", g.y);
        SetNumber(sprite, "scaleX", g.scaleX);
        SetNumber(sprite, "rotation", g.rotation);
        AddItem(outer == nullptr ? frame : outer, sprite);
        outer = sprite;
    }
    std::string bytes = SaveToBytes(project, path.c_str());
    ASSERT_FALSE(bytes.empty());
    WriteBytes(path, bytes);

    CArray* loaded = NewArrayOf("Project");
    ASSERT_TRUE(loaded->LoadFile(path.c_str()));
    CArray* from = static_cast<CArray*>(static_cast<CArray*>(movie->ItemAt(0))->ItemAt(0));
    CArray* to = static_cast<CArray*>(static_cast<CArray*>(static_cast<CArray*>(loaded->ItemAt(0))->ItemAt(0))->ItemAt(0));
    for (const Geometry& g : kCases) {
        SCOPED_TRACE(g.rotation);
        ASSERT_TRUE(from->IsImage() && to->IsImage());
        CImage* a = static_cast<CImage*>(static_cast<CObject*>(from));
        CImage* b = static_cast<CImage*>(static_cast<CObject*>(to));
        a->UpdateMatrix();
        // Read as it stands, before anything rebuilds it.
        const CMatrix* built = static_cast<CTransformUnit*>(b->GetTransform())->GetMatrix();
        const double m[6] = {built->a, built->b, built->c, built->d, built->tx, built->ty};
        const CMatrix& want = *a->GetMatrix();
        EXPECT_DOUBLE_EQ(m[0], want.a);
        EXPECT_DOUBLE_EQ(m[1], want.b);
        EXPECT_DOUBLE_EQ(m[2], want.c);
        EXPECT_DOUBLE_EQ(m[3], want.d);
        EXPECT_DOUBLE_EQ(m[4], g.x);
        EXPECT_DOUBLE_EQ(m[5], g.y);
        EXPECT_EQ(b->collapsed, a->collapsed);
        if (from->Count() == 0) break;
        from = static_cast<CArray*>(from->ItemAt(0));
        to = static_cast<CArray*>(to->ItemAt(0));
    }
    DestroyUnit(loaded);
    DestroyUnit(project);
}

TEST_F(SaveLoadTest, DefaultsAreLeftOut) {
    CObject* plain = NewObjectOf("Object");
    EXPECT_TRUE(RootPropertyNames(SaveToBytes(plain, "/tmp/a.object")).empty());

    plain->DeclareNumber("always", 0, kPropAlwaysSaved);
    plain->DeclareNumber("never", 5, kPropNotSaved);
    SetNumber(plain, "changed", 2);
    SetText(plain, "window_rect", "1,2,3,4");
    EXPECT_EQ(RootPropertyNames(SaveToBytes(plain, "/tmp/a.object")),
              (std::vector<std::string>{"always", "changed"}));
    SetWindowPositionsEnabled(true);
    EXPECT_EQ(RootPropertyNames(SaveToBytes(plain, "/tmp/a.object")),
              (std::vector<std::string>{"always", "changed", "window_rect"}));
    SetWindowPositionsEnabled(false);

    // A script unit without code is not saved; with code it is.
    CActionScript* script = static_cast<CActionScript*>(NewObjectOf("ActionScript"));
    SetObject(plain, "code", script, kPropSaved | kPropBackLink);
    EXPECT_EQ(RootPropertyNames(SaveToBytes(plain, "/tmp/a.object")),
              (std::vector<std::string>{"always", "changed"}));
    script->SetText("x = 1;");
    EXPECT_EQ(RootPropertyNames(SaveToBytes(plain, "/tmp/a.object")),
              (std::vector<std::string>{"always", "changed", "code"}));
    DestroyUnit(plain);
}

TEST_F(SaveLoadTest, ObjectsWithALoadFileKeepOnlyTheirName) {
    std::string dir = FreshFolder("loadfile");
    CArray* holder = NewArrayOf("Array");
    holder->loadFileFlag = 1;
    holder->EditSide().loadFileName = (dir + "/pictures/cat.png").c_str();
    CObject* inner = NewObjectOf("Object");
    SetObject(holder, "inner", inner, kPropSaved | kPropBackLink);
    // Object values flagged to be kept are saved all the same.
    SetObject(holder, "kept", NewObjectOf("Object"), kPropSaved | kPropBackLink | kPropSaveObjectValue);
    SetObject(holder, "alsoKept", NewObjectOf("Object"), kPropSaved | kPropBackLink | kPropSaveWithLoadFile);
    AddItem(holder, NewObjectOf("Object"));
    std::string bytes = SaveToBytes(holder, (dir + "/a.array").c_str());
    ParsedObjectFile parsed;
    ASSERT_TRUE(ParseObjectFile(bytes, parsed));
    // The load-file path is stored relative to the document's folder.
    EXPECT_NE(std::find(parsed.strings.begin(), parsed.strings.end(), "..\\docs_loadfile\\pictures\\cat.png"), parsed.strings.end());
    EXPECT_EQ(std::find(parsed.strings.begin(), parsed.strings.end(), "inner"), parsed.strings.end());
    EXPECT_NE(std::find(parsed.strings.begin(), parsed.strings.end(), "kept"), parsed.strings.end());
    EXPECT_NE(std::find(parsed.strings.begin(), parsed.strings.end(), "alsoKept"), parsed.strings.end());
    // The item count is 0: the body ends the record with a single 0 before the tables.
    EXPECT_EQ(parsed.body[parsed.trailer[3] - 1], '\0');
    DestroyUnit(holder);
}

// Objects of one class one after another, each with a property at the same place whose name starts
// like the one before it or is the start of it, ends at or just past a word of eight bytes, or is too
// long to be kept, and values of two classes whose names start alike ("Number", "Integer"): every
// object loads with its own name and class, and the tree saves to the same bytes again.
TEST_F(SaveLoadTest, NamesThatStartAlikeLoadAsWritten) {
    std::string dir = FreshFolder("alike");
    std::string path = dir + "/a.array";
    const std::string names[] = {"ab",
                                 "abc",
                                 "abcdefg",
                                 "abcdefgh",
                                 "abcdefghi",
                                 "abcdefghijklmno",
                                 "abcdefghijklmnop",
                                 "abcdefghijklmnopq",
                                 "abcdefghijklmnopqrstuvwxyz01234",
                                 "abcdefghijklmnopqrstuvwxyz012345",
                                 "abcdefghijklmnopqrstuvwxyz0123456789abcd",
                                 "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz01234567",
                                 "abcdefghijklmnopqrstuvwxyz01234",
                                 "abcdefgh",
                                 "ab",
                                 "ab",
                                 "ab"};  // one name at one place, of one class, another, then the first again
    CArray* list = NewArrayOf("Array");
    for (size_t i = 0; i < std::size(names); ++i) {
        CObject* item = NewObjectOf("Object");
        if (i % 2 == 0) {
            SetNumber(item, names[i].c_str(), static_cast<double>(i));
        } else {
            SetObject(item, names[i].c_str(), NewIntegerUnit(static_cast<int32_t>(i)));
        }
        AddItem(list, item);
    }
    list->SetFileName(path.c_str(), 0);  // as the loaded list will name its file
    std::string saved = SaveToBytes(list, path.c_str());
    WriteBytes(path, saved);
    DestroyUnit(list);

    ErrorSink sink;
    CArray* loaded = NewArrayOf("Array");
    ASSERT_TRUE(loaded->LoadFile(path.c_str()));
    EXPECT_TRUE(sink.Empty()) << sink.Last();
    ASSERT_EQ(loaded->Count(), static_cast<int32_t>(std::size(names)));
    for (size_t i = 0; i < std::size(names); ++i) {
        CObject* item = static_cast<CObject*>(loaded->ItemAt(static_cast<int32_t>(i)));
        int32_t at = item->FindProperty(names[i].c_str());
        ASSERT_GE(at, 0) << names[i];
        EXPECT_STREQ(item->PropertyName(at), names[i].c_str());
        EXPECT_STREQ(item->PropertyValue(at)->GetClassName(), i % 2 == 0 ? "Number" : "Integer") << i;
        EXPECT_EQ(static_cast<int32_t>(item->PropertyValue(at)->AsNumber(nullptr)), static_cast<int32_t>(i));
        for (const std::string& other : names) {
            if (other != names[i]) {
                EXPECT_LT(item->FindProperty(other.c_str()), 0) << i << " " << other;
            }
        }
    }
    EXPECT_EQ(SaveToBytes(loaded, path.c_str()), saved);
    DestroyUnit(loaded);
}

TEST_F(SaveLoadTest, UnknownClassesAreSkippedByTheirLength) {
    std::string dir = FreshFolder("unknown");
    std::string path = dir + "/a.object";
    CObject* plain = NewObjectOf("Object");
    SetText(plain, "first", "one");
    SetObject(plain, "odd", NewArrayOf("Array"), kPropSaved | kPropBackLink);
    SetNumber(plain, "last", 7);
    ParsedObjectFile parsed;
    ASSERT_TRUE(ParseObjectFile(SaveToBytes(plain, path.c_str()), parsed));
    DestroyUnit(plain);
    // Rename the stored class "Array" of the property to an unknown one of the same length.
    std::string masked;
    for (char c : std::string("Array")) masked += static_cast<char>(c ^ 0x5A);
    size_t at = parsed.body.find(masked, parsed.trailer[4]);
    ASSERT_NE(at, std::string::npos);
    for (size_t i = 0; i < 5; ++i) parsed.body[at + i] = static_cast<char>("Zrray"[i] ^ 0x5A);
    WriteBytes(path, Reassemble(parsed));

    ErrorSink sink;
    CObject* loaded = NewObjectOf("Object");
    EXPECT_TRUE(loaded->LoadFile(path.c_str()));
    EXPECT_EQ(sink.Last(), "Unknown type 'Zrray' cannot be created");
    EXPECT_STREQ(loaded->GetTextProperty("first"), "one");
    EXPECT_FALSE(loaded->HasProperty("odd"));
    EXPECT_FLOAT_EQ(loaded->GetNumberProperty("last"), 7);
    DestroyUnit(loaded);
}

TEST_F(SaveLoadTest, AClassIndexPastTheTableIsAnUnknownClassSkippedByItsLength) {
    std::string dir = FreshFolder("classindex");
    std::string path = dir + "/a.object";
    CObject* plain = NewObjectOf("Object");
    SetText(plain, "first", "one");
    SetNumber(plain, "last", 7);
    ParsedObjectFile parsed;
    ASSERT_TRUE(ParseObjectFile(SaveToBytes(plain, path.c_str()), parsed));
    DestroyUnit(plain);
    // The first property's class index follows its name index; point it past the string table.
    size_t at = 0;
    for (int field = 0; field < 6; ++field) VarUIntAt(parsed.body, at);
    ASSERT_LT(parsed.strings.size(), 0x7Fu);
    parsed.body[at] = 0x7F;
    WriteBytes(path, Reassemble(parsed));

    ErrorSink sink;
    CObject* loaded = NewObjectOf("Object");
    EXPECT_TRUE(loaded->LoadFile(path.c_str()));
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Unknown type '' cannot be created"});
    EXPECT_FALSE(loaded->HasProperty("first"));
    EXPECT_FLOAT_EQ(loaded->GetNumberProperty("last"), 7);
    DestroyUnit(loaded);
}

TEST_F(SaveLoadTest, ARecordRunningPastTheBodyFailsTheLoad) {
    std::string dir = FreshFolder("overrun");
    std::string path = dir + "/a.object";
    CObject* plain = NewObjectOf("Object");
    SetText(plain, "first", "one");
    ParsedObjectFile parsed;
    ASSERT_TRUE(ParseObjectFile(SaveToBytes(plain, path.c_str()), parsed));
    DestroyUnit(plain);
    // The single property's length byte follows its name and class indices; make it huge.
    size_t at = 0;
    for (int field = 0; field < 7; ++field) VarUIntAt(parsed.body, at);
    parsed.body[at] = 0x7F;
    WriteBytes(path, Reassemble(parsed));
    ErrorSink sink;
    CObject* loaded = NewObjectOf("Object");
    EXPECT_FALSE(loaded->LoadFile(path.c_str()));
    DestroyUnit(loaded);
}

TEST_F(SaveLoadTest, ContainersFailWhenAnItemFails) {
    std::string dir = FreshFolder("itemfail");
    std::string path = dir + "/a.array";
    CArray* list = NewArrayOf("Array");
    CObject* bad = NewObjectOf("Object");
    SetObject(bad, "inner", NewArrayOf("Frame"), kPropSaved | kPropBackLink);
    AddItem(list, bad);
    AddItem(list, NewObjectOf("Object"));
    ParsedObjectFile parsed;
    ASSERT_TRUE(ParseObjectFile(SaveToBytes(list, path.c_str()), parsed));
    DestroyUnit(list);
    // The first item's property now names a value class whose records cannot be read.
    std::string masked;
    for (char c : std::string("Frame")) masked += static_cast<char>(c ^ 0x5A);
    size_t at = parsed.body.find(masked, parsed.trailer[4]);
    ASSERT_NE(at, std::string::npos);
    for (size_t i = 0; i < 5; ++i) parsed.body[at + i] = static_cast<char>("Point"[i] ^ 0x5A);
    WriteBytes(path, Reassemble(parsed));
    ErrorSink sink;
    CArray* loaded = NewArrayOf("Array");
    EXPECT_FALSE(loaded->LoadFile(path.c_str()));
    // The reason, then the refused document.
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"'Point' cannot be loaded from disk", "Corrupted file: " + path}));
    EXPECT_EQ(loaded->Count(), 0);  // nothing is read on from a broken item
    DestroyUnit(loaded);
}

TEST_F(SaveLoadTest, ADeepNestSavesItsKnownBytesAndLoadsBack) {
    // Arrays each inside the one before, with numbers, texts and an object property on some levels:
    // the outer records need two- and three-byte lengths, the inner ones one byte.
    constexpr int32_t kDepth = 900;
    std::string path = FreshFolder("deepnest") + "/deep.array";
    CArray* root = NewArrayOf("Array");
    CArray* level = root;
    for (int32_t i = 0; i < kDepth; ++i) {
        CArray* child = NewArrayOf("Array");
        SetNumber(child, "depth", i);
        SetText(child, "label", i % 3 == 0 ? "third" : "level");
        if (i % 10 == 0) {
            CObject* data = NewObjectOf("Object");
            SetNumber(data, "score", i * 0.5);
            SetObject(child, "data", data, kPropSaved);
        }
        AddItem(level, child);
        level = child;
    }
    std::string bytes = SaveToBytes(root, path.c_str());
    DestroyUnit(root);
    ParsedObjectFile parsed;
    ASSERT_TRUE(ParseObjectFile(bytes, parsed));
    // The body as documents have always been written.
    EXPECT_EQ(parsed.body.size(), 64304u);
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(parsed.body.data()), static_cast<uInt>(parsed.body.size())),
              2239878171u);

    WriteBytes(path, bytes);
    ErrorSink sink;
    CArray* loaded = NewArrayOf("Array");
    ASSERT_TRUE(loaded->LoadFile(path.c_str()));
    EXPECT_TRUE(sink.Empty()) << sink.Last();
    CArray* at = loaded;
    for (int32_t i = 0; i < kDepth; ++i) {
        ASSERT_EQ(at->Count(), 1) << i;
        at = static_cast<CArray*>(at->ItemAt(0));
        ASSERT_EQ(at->GetNumberProperty("depth"), i);
        ASSERT_STREQ(at->GetTextProperty("label"), i % 3 == 0 ? "third" : "level");
    }
    EXPECT_EQ(at->Count(), 0);
    DestroyUnit(loaded);
}

TEST(MapOldClassName, VersionGroups) {
    struct Case {
        const char* name;
        uint32_t version;
        const char* expected;
    };
    const Case cases[] = {
        {"Text", 20070101, "HTMLElement"},     {"Text", 20070115, "Text"},
        {"Script", 20030212, "ScriptElement"}, {"Shape3D", 20060606, "Array"},
        {"Stroke", 20070721, "BrushStroke"},   {"Stroke", 20070814, "Stroke"},
        {"Animation", 20071023, "AnimateFrames"}, {"Animation", 20071112, "Animation"},
        {"Color", 20071112, "ColorValue"},     {"Color", 20071201, "Color"},
        {"ColorUnit", 20070601, "ColorValue"}, {"FeatureDetails3D", 20070601, "FeaturePosition3D"},
        {"FeatureDetails3D", 20070721, "FeatureDetails3D"}, {"text", 20000711, "text"},
        {"Scene", 20071023, "SceneElement"},
    };
    for (const Case& c : cases) EXPECT_STREQ(MapOldClassName(c.name, c.version), c.expected) << c.name << " " << c.version;
    EXPECT_EQ(MapOldClassName(nullptr, 20000711), nullptr);
}

// Each switch of a record's state word loads into its own field and leaves the others as they were
// saved, whether it is on or off by default; the fields next to them that the word does not hold
// keep their values.
TEST_F(SaveLoadTest, EachStateSwitchLoadsIntoItsOwnField) {
    struct Switch {
        const char* name;
        void (*flip)(CObject&);
    };
    const Switch switches[] = {
        {"first", [](CObject& o) { o.stateBytes[0] = o.stateBytes[0] == 0 ? 1 : 0; }},
        {"visible", [](CObject& o) { o.visible = !o.visible; }},
        {"enabled", [](CObject& o) { o.enabled = !o.enabled; }},
        {"startShow", [](CObject& o) { o.startShowFlag = !o.startShowFlag; }},
        {"delay", [](CObject& o) { o.delayFlag = !o.delayFlag; }},
        {"selectable", [](CObject& o) { o.selectableFlag = !o.selectableFlag; }},
        {"copy", [](CObject& o) { o.copyFlag = !o.copyFlag; }},
        {"fileName", [](CObject& o) { o.stateBytes[1] = o.stateBytes[1] == 0 ? 1 : 0; }},
        {"exportFile", [](CObject& o) { o.stateByte4 = !o.stateByte4; }},
        {"extraText", [](CObject& o) { o.stateBytes[2] = o.stateBytes[2] == 0 ? 1 : 0; }},
        {"startPlay", [](CObject& o) { o.startPlayFlag = !o.startPlayFlag; }},
        {"keepPlace", [](CObject& o) { o.keepPlaceFlag = !o.keepPlaceFlag; }},
        {"all", [](CObject& o) {
             o.stateBytes[0] = o.stateBytes[1] = o.stateBytes[2] = 1;
             o.visible = o.enabled = o.startShowFlag = o.delayFlag = o.selectableFlag = o.copyFlag = true;
             o.stateByte4 = o.startPlayFlag = o.keepPlaceFlag = true;
         }},
    };
    auto fields = [](const CObject& o) {
        return std::vector<int>{o.stateBytes[0], o.stateBytes[1], o.stateBytes[2], o.visible,     o.enabled,
                                o.startShowFlag, o.delayFlag,     o.selectableFlag, o.copyFlag,   o.loadFileFlag,
                                o.stateByte4,    o.startPlayFlag, o.keepPlaceFlag,  o.classInstance, o.declaredClass,
                                o.spriteListExclusion, o.renameFlag, o.runMode, o.active, o.hideLock};
    };
    std::string path = FreshFolder("switches") + "/switches.array";
    for (const Switch& s : switches) {
        CArray* list = NewArrayOf("Array");
        CArray* sprite = NewArrayOf("Sprite");
        AddItem(list, sprite);
        s.flip(*sprite);
        const std::vector<int> saved = fields(*sprite);
        WriteBytes(path, SaveToBytes(list, path.c_str()));
        DestroyUnit(list);
        ErrorSink sink;
        CArray* loaded = NewArrayOf("Array");
        ASSERT_TRUE(loaded->LoadFile(path.c_str())) << s.name << ": " << sink.Last();
        ASSERT_EQ(loaded->Count(), 1) << s.name;
        const CObject& again = *static_cast<CObject*>(loaded->ItemAt(0));
        EXPECT_EQ(fields(again), saved) << s.name;
        EXPECT_TRUE(again.classByte) << s.name;  // the mark of a loaded object
        EXPECT_EQ(again.modified, 0) << s.name;
        DestroyUnit(loaded);
    }
}

// Objects whose records hold no property record end after their heads: an empty array, an object
// whose head also holds an export file and an extra text, and an array of such objects. Each loads
// with its name, head fields and items, what follows it is read from the right place, and the tree
// saves to the same bytes again.
TEST_F(SaveLoadTest, ObjectsWithoutPropertyRecordsLoadAsWritten) {
    std::string dir = FreshFolder("norecords");
    std::string path = dir + "/a.array";
    CArray* holder = NewArrayOf("Array");
    holder->SetName("Holder", 0);
    holder->SetFileName(path.c_str(), 0);
    CArray* empty = NewArrayOf("Array");
    empty->SetName("Empty", 0);
    AddItem(holder, empty);
    CObject* noted = NewObjectOf("Object");
    noted->SetName("Noted", 0);
    noted->stateByte4 = 1;
    noted->EditSide().exportFileName = (dir + "/out.swf").c_str();
    noted->stateBytes[2] = 1;
    noted->EditSide().identityText = "note";
    AddItem(holder, noted);
    CArray* listed = NewArrayOf("Array");
    listed->SetName("Listed", 0);
    for (const char* name : {"first", "second"}) {
        CObject* item = NewObjectOf("Object");
        item->SetName(name, 0);
        AddItem(listed, item);
    }
    AddItem(holder, listed);
    // A property record after them all, read from where they end.
    SetText(holder, "after", "read");
    std::string first = SaveToBytes(holder, path.c_str());
    ASSERT_FALSE(first.empty());
    WriteBytes(path, first);

    ErrorSink sink;
    CArray* loaded = NewArrayOf("Array");
    ASSERT_TRUE(loaded->LoadFile(path.c_str()));
    EXPECT_TRUE(sink.Empty()) << sink.Last();
    EXPECT_STREQ(loaded->GetName(), "Holder");
    EXPECT_STREQ(loaded->GetTextProperty("after"), "read");
    ASSERT_EQ(loaded->Count(), 3);
    CArray* emptyBack = static_cast<CArray*>(loaded->ItemAt(0));
    EXPECT_STREQ(emptyBack->GetName(), "Empty");
    EXPECT_EQ(emptyBack->Count(), 0);
    CObject* notedBack = static_cast<CObject*>(loaded->ItemAt(1));
    EXPECT_STREQ(notedBack->GetName(), "Noted");
    EXPECT_STREQ(notedBack->Side().exportFileName.data, (dir + "/out.swf").c_str());
    EXPECT_STREQ(notedBack->Side().identityText.data, "note");
    CArray* listedBack = static_cast<CArray*>(loaded->ItemAt(2));
    EXPECT_STREQ(listedBack->GetName(), "Listed");
    ASSERT_EQ(listedBack->Count(), 2);
    EXPECT_STREQ(static_cast<CObject*>(listedBack->ItemAt(1))->GetName(), "second");
    EXPECT_EQ(listedBack->modified, 0);
    EXPECT_EQ(SaveToBytes(loaded, path.c_str()), first);
    DestroyUnit(loaded);
    DestroyUnit(holder);
}

// Large documents loaded one after another: each inflates into the block the one before it was read
// into, when that block fits. Each still loads as written, a damaged one in between is refused, and
// the next sound one loads again as written.
TEST_F(SaveLoadTest, LargeDocumentsLoadedInTurnSaveAsWritten) {
    const std::string dir = FreshFolder("large_in_turn");
    struct Document {
        std::string path;
        std::string bytes;
    };
    // Two trees whose bodies take more than two megabytes (inflated into large pages), and one that
    // takes less.
    const int32_t sizes[] = {9000, 8500, 2000};
    std::vector<Document> documents;
    for (int32_t n : sizes) {
        Document d{dir + "/tree" + std::to_string(n) + ".project", {}};
        CArray* tree = BuildSyntheticTree(n);
        tree->SetFileName(d.path.c_str(), 0);
        d.bytes = SaveToBytes(tree, d.path.c_str());
        DestroyUnit(tree);
        WriteBytes(d.path, d.bytes);
        documents.push_back(d);
    }
    ParsedObjectFile parsed;
    ASSERT_TRUE(ParseObjectFile(documents[1].bytes, parsed));
    ASSERT_GT(parsed.body.size(), size_t{2} << 20);
    // The second tree with its compressed stream damaged in the middle.
    Document damaged{dir + "/damaged.project", documents[1].bytes};
    for (size_t i = damaged.bytes.size() / 2; i < damaged.bytes.size() / 2 + 64; ++i)
        damaged.bytes[i] = static_cast<char>(damaged.bytes[i] ^ 0x5A);
    WriteBytes(damaged.path, damaged.bytes);

    const int order[] = {0, 1, -1, 1, 2, 0};
    for (int which : order) {
        SCOPED_TRACE(which);
        ErrorSink sink;
        CArray* loaded = NewArrayOf("Project");
        if (which < 0) {
            EXPECT_FALSE(loaded->LoadFile(damaged.path.c_str()));
            EXPECT_EQ(sink.Last(), "Corrupted file: " + damaged.path);
        } else {
            const Document& d = documents[static_cast<size_t>(which)];
            ASSERT_TRUE(loaded->LoadFile(d.path.c_str()));
            EXPECT_TRUE(sink.Empty()) << sink.Last();
            EXPECT_TRUE(SaveToBytes(loaded, d.path.c_str()) == d.bytes);
        }
        DestroyUnit(loaded);
    }
}
