// A tree of every display class saved to an object file and loaded again: equal objects, the same
// bytes when saved again, and Python's own reading of the file shows the same tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "element_test_support.h"
#include "elements/display_classes.h"
#include "core/object_file.h"
#include "object/document_file.h"
#include "object/document_types.h"
#include "object/model_setup.h"
#include "object/object_descriptor.h"
#include "object/property_flags.h"
#include "object/save_load.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/interpreter.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "values/matrix_value.h"
#include "values/value_units.h"

using namespace element_test;

namespace {

CImage* Make(const char* className, const char* name) {
    CUnit* made = CreateObjectByName(className, nullptr);
    CImage* e = AsImage(made);
    if (e == nullptr)
        return nullptr;
    e->SetName(name, 0);
    return e;
}

// Every display class, nested, with changed geometry, settings, scripts and absolute flags.
CSprite* BuildTree() {
    CSprite* root = static_cast<CSprite*>(Make("Sprite", "Stage"));
    root->SetPosition(320, 240);
    CImage* picture = Make("Image", "Picture");
    picture->SetPosition(10, -20.5);
    picture->SetRotation(30);
    picture->UnpackAbsoluteFlags(0xA5);
    CImage* display = Make("DisplayObject", "Display");
    display->SetScale(2, 0.5);
    display->SetCenter(4, 8);
    CImage* interactive = Make("InteractiveObject", "Interactive");
    interactive->SetAlpha(0.25);
    interactive->SetSheerX(0.125);
    CImage* container = Make("DisplayObjectContainer", "Container");
    container->SetEnableSprite(true);
    CImage* ball = Make("Sprite", "Ball");
    ball->SetVelocityX(12);
    ball->SetEnablePhysics(true);
    static_cast<CActionScript*>(ball->GetStartingScript())->SetText("trace(\"start\");");
    static_cast<CActionScript*>(ball->GetPollingScript())->SetText("x += 1;");
    ball->AddFeature("FeatureDropShadow");
    CImage* clip = Make("MovieClip", "Clip");
    clip->SetShadowOn(true);
    clip->SetPropertyUnit("export_mode", NewStringUnit("internal"), 0, nullptr);
    clip->UnpackAbsoluteFlags(0x5A);
    root->AddUnit(picture, -1, kItemParent);
    root->AddUnit(display, -1, kItemParent);
    display->AddUnit(interactive, -1, kItemParent);
    root->AddUnit(container, -1, kItemParent);
    container->AddUnit(ball, -1, kItemParent);
    ball->AddUnit(clip, -1, kItemParent);
    return root;
}

std::string Save(CObject* o, const std::string& path) {
    CObjectFile file;
    if (!BuildObjectFile(file, o, path.c_str(), false))
        return std::string();
    int32_t n = file.file.size < file.file.memory.length ? file.file.size : file.file.memory.length;
    return std::string(reinterpret_cast<const char*>(file.file.memory.data), static_cast<size_t>(n));
}

// Compares two trees: classes, names, absolute flags, every property (values by their text,
// objects recursively) and the items.
void ExpectSameTree(CObject* a, CObject* b, const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_STREQ(a->GetClassName(), b->GetClassName());
    EXPECT_STREQ(a->GetName(), b->GetName());
    EXPECT_EQ(a->PackAbsoluteFlags(), b->PackAbsoluteFlags());
    ASSERT_EQ(a->PropertyCount(), b->PropertyCount());
    for (int32_t i = 0; i < a->PropertyCount(); ++i) {
        EXPECT_STREQ(a->PropertyName(i), b->PropertyName(i));
        CUnit* va = a->PropertyValue(i);
        CUnit* vb = b->PropertyValue(i);
        if (va->IsObject() && vb->IsObject())
            ExpectSameTree(static_cast<CObject*>(va), static_cast<CObject*>(vb), where + "." + a->PropertyName(i));
        else
            EXPECT_STREQ(va->AsText(nullptr), vb->AsText(nullptr)) << a->PropertyName(i);
    }
    if (a->IsArray()) {
        CArray* xa = static_cast<CArray*>(a);
        CArray* xb = static_cast<CArray*>(b);
        ASSERT_EQ(xa->Count(), xb->Count());
        for (int32_t i = 0; i < xa->Count(); ++i)
            if (xa->ItemAt(i)->IsObject())
                ExpectSameTree(static_cast<CObject*>(xa->ItemAt(i)), static_cast<CObject*>(xb->ItemAt(i)),
                               where + "/" + xa->ItemAt(i)->GetName());
    }
}

}  // namespace

TEST(ElementSaveLoad, EveryDisplayClassLoadsEqualAndSavesTheSameBytes) {
    EnsureTypeRegistry();
    std::string path = TestTempDir() + "/elements_tree/Stage.sprite";
    Held<CSprite> tree(BuildTree());
    std::string first = Save(tree.get(), path);
    ASSERT_FALSE(first.empty());

    CObject* loaded = LoadObjectFromMemory(first.data(), static_cast<int32_t>(first.size()), path.c_str());
    ASSERT_NE(loaded, nullptr);
    Held<CObject> heldLoaded(loaded);
    ExpectSameTree(tree.get(), loaded, "Stage");
    CImage* picture = AsImage(static_cast<CArray*>(loaded)->ItemAt(0));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->PackAbsoluteFlags(), 0xA5);
    EXPECT_EQ(picture->GetRotation(), 30);
    EXPECT_EQ(Save(loaded, path), first);
}

// A loaded element whose matrix has no scale, sheer or angle may build it when it is first looked
// at: whatever looks first, and whatever is written before it looks, the answers are those of the
// same tree with every matrix built as soon as it was loaded.
TEST(ElementSaveLoad, LoadedMatricesAnswerTheirFirstReaderAsIfBuiltAtLoad) {
    EnsureTypeRegistry();
    std::string path = TestTempDir() + "/elements_first_reader/Stage.sprite";
    Held<CSprite> tree(static_cast<CSprite*>(Make("Sprite", "Stage")));
    tree->SetPosition(320, 240);
    CImage* moved = Make("Sprite", "Moved");
    moved->SetPosition(10, -20.5);
    moved->SetCenter(4, 8);
    CImage* turned = Make("MovieClip", "Turned");
    turned->SetPosition(3, 0);
    turned->SetRotation(30);
    CImage* thin = Make("Sprite", "Thin");
    thin->SetScale(0.001, 1);
    CImage* plain = Make("Sprite", "Plain");
    tree->AddUnit(moved, -1, kItemParent);
    moved->AddUnit(turned, -1, kItemParent);
    turned->AddUnit(plain, -1, kItemParent);
    tree->AddUnit(thin, -1, kItemParent);
    const std::string first = Save(tree.get(), path);
    ASSERT_FALSE(first.empty());

    // Stage, Moved, Turned, Plain, Thin.
    auto elements = [](CObject* root) {
        std::vector<CImage*> all;
        std::function<void(CImage*)> walk = [&](CImage* e) {
            all.push_back(e);
            for (int32_t i = 0; i < e->Count(); ++i)
                if (CImage* item = AsImage(e->ItemAt(i)))
                    walk(item);
        };
        walk(AsImage(root));
        return all;
    };
    auto matrixOf = [](CImage* e) {
        const CMatrix* m = e->GetMatrix();
        return std::vector<double>{m->a, m->b, m->c, m->d, m->tx, m->ty, m->centreX, m->centreY};
    };
    auto numberOf = [](CUnit* holder, const char* name) {
        CUnit* v = holder->GetProperty(name, nullptr);
        AddReference(v);
        const double n = v->AsNumber(nullptr);
        ReleaseReference(v);
        return n;
    };
    using Answers = std::vector<double>;
    struct Reader {
        const char* what;
        std::function<Answers(const std::vector<CImage*>&)> read;
    };
    const Reader readers[] = {
        {"the matrices through the transforms",
         [&](const std::vector<CImage*>& all) {
             Answers out;
             for (CImage* e : all)
                 for (double n : matrixOf(e))
                     out.push_back(n);
             return out;
         }},
        {"points mapped through the chain and back",
         [&](const std::vector<CImage*>& all) {
             Answers out;
             for (CImage* e : all) {
                 double gx, gy, lx, ly;
                 e->LocalToGlobal(gx, gy, 1, 2, true);
                 e->GlobalToLocal(lx, ly, 100, 50, true);
                 float fx = 1, fy = 2;
                 e->LocalToGlobalFloat(fx, fy);
                 out.insert(out.end(), {gx, gy, lx, ly, fx, fy, e->HasTransform() ? 1.0 : 0.0});
             }
             return out;
         }},
        {"the transform's matrix read by name",
         [&](const std::vector<CImage*>& all) {
             Answers out;
             for (CImage* e : all) {
                 CUnit* transform = e->GetProperty("transform", nullptr);
                 AddReference(transform);
                 CUnit* matrix = transform->GetProperty("matrix", nullptr);
                 AddReference(matrix);
                 out.insert(out.end(), {numberOf(matrix, "a"), numberOf(matrix, "b"), numberOf(matrix, "tx"),
                                        numberOf(matrix, "ty")});
                 ReleaseReference(matrix);
                 ReleaseReference(transform);
             }
             return out;
         }},
        {"the numbers and the collapse test",
         [&](const std::vector<CImage*>& all) {
             Answers out;
             for (CImage* e : all) {
                 out.insert(out.end(), {numberOf(e, "x"), e->GetY(), e->GetCenterX(), static_cast<double>(e->collapsed)});
                 e->UpdateMatrix();
                 out.push_back(e->collapsed);
             }
             return out;
         }},
        {"writes by name and by accessor before anything is read",
         [&](const std::vector<CImage*>& all) {
             all[1]->SetProperty("x", NewNumberUnit(11), 0, nullptr);
             all[3]->SetProperty("scaleY", NewNumberUnit(0.0001), kSetQuiet, nullptr);
             all[0]->SetY(7);
             all[3]->SetPropertyIndex(all[3]->PropertyIndexOf(kImageY), NewNumberUnit(6), kSetQuiet, nullptr);
             Answers out;
             for (CImage* e : all) {
                 e->UpdateMatrix();
                 double gx, gy;
                 e->LocalToGlobal(gx, gy, 1, 2, true);
                 out.insert(out.end(), {gx, gy, static_cast<double>(e->collapsed)});
                 for (double n : matrixOf(e))
                     out.push_back(n);
             }
             return out;
         }},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.what);
        Held<CObject> built(LoadObjectFromMemory(first.data(), static_cast<int32_t>(first.size()), path.c_str()));
        Held<CObject> loaded(LoadObjectFromMemory(first.data(), static_cast<int32_t>(first.size()), path.c_str()));
        ASSERT_NE(built.get(), nullptr);
        ASSERT_NE(loaded.get(), nullptr);
        const std::vector<CImage*> builtElements = elements(built.get());
        ASSERT_EQ(builtElements.size(), 5u);
        for (CImage* e : builtElements)
            e->UpdateMatrix();
        EXPECT_EQ(r.read(elements(loaded.get())), r.read(builtElements));
        EXPECT_EQ(Save(loaded.get(), path), Save(built.get(), path));
    }
    // Nothing read at all: the same bytes again.
    Held<CObject> loaded(LoadObjectFromMemory(first.data(), static_cast<int32_t>(first.size()), path.c_str()));
    EXPECT_EQ(Save(loaded.get(), path), first);
}

// Python's own zlib and struct read the element tree back.
TEST(ElementSaveLoadInterop, PythonReadsTheSavedElementTree) {
    EnsureTypeRegistry();
    std::string path = TestTempDir() + "/elements_tree_py/Stage.sprite";
    Held<CSprite> tree(BuildTree());
    std::string bytes = Save(tree.get(), path);
    ASSERT_FALSE(bytes.empty());
    PutFile(path, bytes);
    std::string dump;
    ASSERT_EQ(RunCommand(std::string(kSystemPython) + " " VORP_FIXTURES_DIR "/documents/read_document.py " +
                             ShellQuote(path) + " 2>&1", &dump), 0) << dump;
    const char* expected =
        "Sprite 'Stage'\n"
        "  x = 320\n"
        "  y = 240\n"
        "  features:\n"
        "    Array ''\n"
        "  starting_script:\n"
        "    ActionScript 'When movie starts'\n"
        "  polling_script:\n"
        "    ActionScript 'On every frame'\n"
        "  [0]\n"
        "    Image 'Picture'\n"
        "      x = 10\n"
        "      y = -20.5\n"
        "      rotation = 30\n"
        "      features:\n"
        "        Array ''\n"
        "  [1]\n"
        "    DisplayObject 'Display'\n"
        "      scaleX = 2\n"
        "      scaleY = 0.5\n"
        "      centerX = 4\n"
        "      centerY = 8\n"
        "      features:\n"
        "        Array ''\n"
        "      [0]\n"
        "        InteractiveObject 'Interactive'\n"
        "          sheerX = 0.125\n"
        "          alpha = 0.25\n"
        "          features:\n"
        "            Array ''\n"
        "  [2]\n"
        "    DisplayObjectContainer 'Container'\n"
        "      enable_sprite = true\n"
        "      features:\n"
        "        Array ''\n"
        "      [0]\n"
        "        Sprite 'Ball'\n"
        "          velocity_x = 12\n"
        "          enable_physics = true\n"
        "          features:\n"
        "            Array ''\n"
        "              [0]\n"
        "                FeatureDropShadow 'Drop shadow'\n"
        "          starting_script:\n"
        "            ActionScript 'When movie starts'\n"
        "              text = 'trace(\"start\");'\n"
        "          polling_script:\n"
        "            ActionScript 'On every frame'\n"
        "              text = 'x += 1;'\n"
        "          [0]\n"
        "            MovieClip 'Clip'\n"
        "              shadow_on = true\n"
        "              features:\n"
        "                Array ''\n"
        "              starting_script:\n"
        "                ActionScript 'When movie starts'\n"
        "              polling_script:\n"
        "                ActionScript 'On every frame'\n"
        "              export_mode = 'internal'\n";
    EXPECT_EQ(dump, expected);
}

// A script slot set to null stays null through a save and a load, while the slot beside it keeps
// its default script; both for a sprite and a movie clip below the root.
TEST(ElementSaveLoad, ScriptSlotsSetToNullStayNull) {
    EnsureTypeRegistry();
    std::string path = TestTempDir() + "/elements_null_scripts/Stage.sprite";
    Held<CSprite> tree(static_cast<CSprite*>(Make("Sprite", "Stage")));
    CImage* sprite = Make("Sprite", "NoStart");
    sprite->SetPropertyUnit("starting_script", GetNullUnit(), 0, nullptr);
    CImage* clip = Make("MovieClip", "NoPolling");
    clip->SetPropertyUnit("polling_script", GetNullUnit(), 0, nullptr);
    tree->AddUnit(sprite, -1, kItemParent);
    tree->AddUnit(clip, -1, kItemParent);
    std::string first = Save(tree.get(), path);
    ASSERT_FALSE(first.empty());

    CObject* loaded = LoadObjectFromMemory(first.data(), static_cast<int32_t>(first.size()), path.c_str());
    ASSERT_NE(loaded, nullptr);
    Held<CObject> heldLoaded(loaded);
    ExpectSameTree(tree.get(), loaded, "Stage");
    CImage* loadedSprite = AsImage(static_cast<CArray*>(loaded)->ItemAt(0));
    CImage* loadedClip = AsImage(static_cast<CArray*>(loaded)->ItemAt(1));
    ASSERT_NE(loadedSprite, nullptr);
    ASSERT_NE(loadedClip, nullptr);
    EXPECT_TRUE(loadedSprite->GetStartingScript()->IsNullOrUndefined());
    ASSERT_TRUE(loadedSprite->GetPollingScript()->IsActionScript());
    EXPECT_STREQ(static_cast<CObject*>(loadedSprite->GetPollingScript())->GetName(), "On every frame");
    ASSERT_TRUE(loadedClip->GetStartingScript()->IsActionScript());
    EXPECT_STREQ(static_cast<CObject*>(loadedClip->GetStartingScript())->GetName(), "When movie starts");
    EXPECT_TRUE(loadedClip->GetPollingScript()->IsNullOrUndefined());
    EXPECT_EQ(Save(loaded, path), first);
}

// An element's table however it was made: by the constructor, declared again after the table was
// cleared, or made for the loader and completed after its record. Every row agrees in name (the same
// text), flags, type code and value (one shared unit, or units of one class that only the row holds),
// and what the element keeps of its rows answers alike (the records compared once each element built
// its matrix, which holds the transform a second time).
TEST(ElementSaveLoad, TablesMadeEveryWayHoldTheSameRecords) {
    EnsureTypeRegistry();
    auto expectSameRecords = [](CImage* a, CImage* b) {
        ASSERT_EQ(a->PropertyCount(), b->PropertyCount());
        for (int32_t i = 0; i < a->PropertyCount(); ++i) {
            SCOPED_TRACE(a->PropertyName(i));
            EXPECT_EQ(a->PropertyName(i), b->PropertyName(i));
            EXPECT_EQ(a->PropertyFlags(i), b->PropertyFlags(i));
            EXPECT_EQ(a->PropertyTypeCode(i), b->PropertyTypeCode(i));
            CUnit* va = a->StoredPropertyValue(i);
            CUnit* vb = b->StoredPropertyValue(i);
            if (va == vb)
                continue;
            EXPECT_EQ(&va->Class(), &vb->Class());
            EXPECT_EQ(va->refCount, vb->refCount);
            EXPECT_NE(va->refCount, -1);
        }
    };
    auto expectSameGeometry = [](CImage* a, CImage* b) {
        for (CImage* e : {a, b}) {
            e->SetPosition(7, -3);
            e->SetRotation(90);
            e->UpdateMatrix();
        }
        const CMatrix* ma = a->GetMatrix();
        const CMatrix* mb = b->GetMatrix();
        EXPECT_EQ(ma->a, mb->a);
        EXPECT_EQ(ma->b, mb->b);
        EXPECT_EQ(ma->c, mb->c);
        EXPECT_EQ(ma->d, mb->d);
        EXPECT_EQ(ma->tx, 7);
        EXPECT_EQ(ma->ty, -3);
        EXPECT_EQ(mb->tx, 7);
        EXPECT_EQ(mb->ty, -3);
    };
    for (const char* name : {"Image", "Sprite", "MovieClip"}) {
        SCOPED_TRACE(name);
        Held<CImage> built(Make(name, "Built"));
        ASSERT_NE(built.get(), nullptr);
        if (std::strcmp(name, "Image") == 0) {
            // The sprites' default scripts go with a cleared table; the plain element has none.
            Held<CImage> again(Make(name, "Again"));
            again->ClearProperties();
            again->DeclareProperties();
            expectSameGeometry(built.get(), again.get());
            expectSameRecords(built.get(), again.get());
            continue;
        }
        Held<CImage> fresh(AsImage(FindPrototypeByName(name)->CloneForLoad()));
        ASSERT_NE(fresh.get(), nullptr);
        fresh->CompleteLoadedDefaults();
        expectSameGeometry(built.get(), fresh.get());
        expectSameRecords(built.get(), fresh.get());
    }
}

// A sprite made for the loader leaves its "features" array to the end of its record: the array the
// record held, the null it held, or (a record without one) a new empty array, each in a record
// typed, flagged and linked as in a sprite made by name.
TEST(ElementSaveLoad, FeaturesComeFromTheRecordOrAreMadeAfterIt) {
    EnsureTypeRegistry();
    Held<CSprite> made(static_cast<CSprite*>(Make("Sprite", "Made")));
    const int32_t row = made->FindProperty("features");
    ASSERT_GE(row, 0);
    auto expectRowAsMade = [&](CObject* sprite, int32_t items) {
        const int32_t i = sprite->FindProperty("features");
        ASSERT_EQ(i, row);
        EXPECT_EQ(sprite->PropertyFlags(i), made->PropertyFlags(row));
        EXPECT_EQ(sprite->PropertyTypeCode(i), made->PropertyTypeCode(row));
        CUnit* features = sprite->PropertyValue(i);
        if (items < 0) {
            EXPECT_TRUE(features->IsNullOrUndefined());
            return;
        }
        ASSERT_TRUE(features->IsArray());
        EXPECT_EQ(static_cast<CArray*>(features)->Count(), items);
        EXPECT_EQ(static_cast<CObject*>(features)->GetParent(), sprite);
        EXPECT_EQ(features->refCount, 1);
    };

    Held<CUnit> fresh(FindPrototypeByName("Sprite")->CloneForLoad());
    static_cast<CObject*>(fresh.get())->CompleteLoadedDefaults();
    expectRowAsMade(static_cast<CObject*>(fresh.get()), 0);

    struct Case {
        const char* what;
        int32_t items;  // -1: null
    };
    for (Case c : {Case{"one feature", 1}, Case{"none", 0}, Case{"null", -1}}) {
        SCOPED_TRACE(c.what);
        std::string path = TestTempDir() + "/elements_features/Stage.sprite";
        // The sprite inside the stage is one the loader makes from a record.
        Held<CSprite> stage(static_cast<CSprite*>(Make("Sprite", "Stage")));
        CImage* sprite = Make("Sprite", "Ball");
        stage->AddUnit(sprite, -1, kItemParent);
        if (c.items > 0)
            sprite->AddFeature("FeatureDropShadow");
        if (c.items < 0)
            sprite->SetProperty("features", GetNullUnit(), 0, nullptr);
        std::string bytes = Save(stage.get(), path);
        ASSERT_FALSE(bytes.empty());
        CObject* loaded = LoadObjectFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), path.c_str());
        ASSERT_NE(loaded, nullptr);
        Held<CObject> heldLoaded(loaded);
        ASSERT_EQ(static_cast<CArray*>(loaded)->Count(), 1);
        CUnit* ball = static_cast<CArray*>(loaded)->ItemAt(0);
        ASSERT_TRUE(ball->IsObject());
        expectRowAsMade(static_cast<CObject*>(ball), c.items);
        EXPECT_EQ(Save(loaded, path), bytes);
    }
}

// Sprites whose records hold different names at the same places, and sprites that repeat the names
// of the one before: each loads exactly its own properties, under names that outlive the file, and
// a declared name lands in its declared row.
TEST(ElementSaveLoad, RecordsWithDifferentNamesAtTheSamePlacesLoadTheirOwn) {
    EnsureTypeRegistry();
    std::string path = TestTempDir() + "/elements_record_names/Stage.sprite";
    Held<CSprite> stage(static_cast<CSprite*>(Make("Sprite", "Stage")));
    struct Case {
        const char* name;
        double x;
        const char* first;   // an undeclared name, with a text value
        const char* second;  // another one, with a boolean value
    };
    const Case cases[] = {
        {"A", 5, "label", "active"},  {"B", 0, "lab", "activex"}, {"C", 9, "label", "active"},
        {"D", 3, "labels", "x_"},     {"E", 5, "label", "active"}, {"F", 1, "", "active"},
    };
    for (const Case& c : cases) {
        CImage* sprite = Make("Sprite", c.name);
        if (c.x != 0)
            sprite->SetProperty("x", NewNumberUnit(c.x), 0, nullptr);
        sprite->SetProperty(c.first, NewStringUnit(c.name), 0, nullptr);
        sprite->SetProperty(c.second, NewBooleanUnit(true), 0, nullptr);
        stage->AddUnit(sprite, -1, kItemParent);
    }
    std::string bytes = Save(stage.get(), path);
    ASSERT_FALSE(bytes.empty());
    // Twice: the second load meets the names the first one left behind.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CObject* loaded = LoadObjectFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), path.c_str());
        ASSERT_NE(loaded, nullptr);
        Held<CObject> heldLoaded(loaded);
        ExpectSameTree(stage.get(), loaded, "Stage");
        const int32_t xRow = static_cast<CObject*>(stage->ItemAt(0))->FindProperty("x");
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            CObject* sprite = static_cast<CObject*>(static_cast<CArray*>(loaded)->ItemAt(i));
            EXPECT_EQ(sprite->FindProperty("x"), xRow);
            EXPECT_EQ(sprite->GetNumberProperty("x"), c.x);
            const int32_t first = sprite->FindProperty(c.first);
            ASSERT_GE(first, 0);
            EXPECT_STREQ(sprite->PropertyValue(first)->AsText(nullptr), c.name);
            EXPECT_EQ(sprite->PropertyName(first), InternedText(c.first));
            EXPECT_TRUE(sprite->GetBooleanProperty(c.second));
        }
        EXPECT_EQ(Save(loaded, path), bytes);
    }
}

// Records into declared rows of every kind, some of a class other than the row's type, load into
// records flagged, typed, counted and linked as those of the sprite they were saved from, and
// geometry and defaults left for the end of the record come out as in that sprite.
TEST(ElementSaveLoad, DeclaredRowsLoadAsTheyWereWritten) {
    EnsureTypeRegistry();
    std::string path = TestTempDir() + "/elements_declared_rows/Stage.sprite";
    Held<CSprite> stage(static_cast<CSprite*>(Make("Sprite", "Stage")));
    struct Case {
        const char* what;
        std::function<void(CImage*)> write;
    };
    const Case cases[] = {
        {"geometry", [](CImage* e) { e->SetPosition(7, -3.5); e->SetRotation(45); e->SetAlpha(0.5); }},
        {"a text into a script row", [](CImage* e) { e->SetProperty("starting_script", NewStringUnit("t"), 0, nullptr); }},
        {"a number into a script row", [](CImage* e) { e->SetProperty("polling_script", NewNumberUnit(4), 0, nullptr); }},
        {"a boolean and a text", [](CImage* e) {
             e->SetProperty("enable_physics", NewBooleanUnit(true), 0, nullptr);
             e->SetProperty("export_mode", NewStringUnit("internal"), 0, nullptr);
         }},
        {"scale and center", [](CImage* e) { e->SetScale(2, 0.5); e->SetCenter(4, 8); }},
        {"undeclared after declared", [](CImage* e) {
             e->SetProperty("x", NewNumberUnit(2), 0, nullptr);
             e->SetProperty("label", NewStringUnit("L"), 0, nullptr);
             e->SetProperty("active", NewBooleanUnit(true), 0, nullptr);
         }},
    };
    for (const Case& c : cases) {
        CImage* sprite = Make("Sprite", c.what);
        c.write(sprite);
        stage->AddUnit(sprite, -1, kItemParent);
    }
    const std::string bytes = Save(stage.get(), path);
    ASSERT_FALSE(bytes.empty());
    CObject* loaded = LoadObjectFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), path.c_str());
    ASSERT_NE(loaded, nullptr);
    Held<CObject> heldLoaded(loaded);
    ExpectSameTree(stage.get(), loaded, "Stage");
    for (int32_t n = 0; n < static_cast<int32_t>(std::size(cases)); ++n) {
        SCOPED_TRACE(cases[n].what);
        CImage* built = AsImage(stage->ItemAt(n));
        CImage* read = AsImage(static_cast<CArray*>(loaded)->ItemAt(n));
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->PropertyCount(), built->PropertyCount());
        for (int32_t i = 0; i < built->PropertyCount(); ++i) {
            SCOPED_TRACE(built->PropertyName(i));
            // A loaded undeclared record carries the flags of the loader's quiet change.
            if (i < kDeclaredFirstIndex + kImagePropertyCount) {
                EXPECT_EQ(read->PropertyFlags(i), built->PropertyFlags(i));
            }
            EXPECT_EQ(read->PropertyTypeCode(i), built->PropertyTypeCode(i));
            CUnit* a = built->PropertyValue(i);
            CUnit* b = read->PropertyValue(i);
            ASSERT_EQ(b->GetTypeId(), a->GetTypeId());
            EXPECT_EQ(IsSharedDefault(b), IsSharedDefault(a));
            if (!IsSharedDefault(a) && !a->IsNullOrUndefined()) {
                EXPECT_EQ(b->refCount, a->refCount);
            }
            if (a->IsObject()) {
                CObject* objectA = static_cast<CObject*>(a);
                CObject* objectB = static_cast<CObject*>(b);
                EXPECT_EQ(objectB->ReferrerCount(), objectA->ReferrerCount());
                if (objectA->ReferrerCount() > 0) {
                    EXPECT_EQ(objectB->ReferrerAt(0), read);
                }
            }
        }
        for (int32_t k = kImageX; k <= kImageAlpha; ++k)
            EXPECT_EQ(read->NumberAt(k), built->NumberAt(k)) << ImagePropertyName(k);
    }
    EXPECT_EQ(Save(loaded, path), bytes);
}

namespace {

// An object that notes each time the after-load pass reaches it.
std::vector<CObject*> g_afterLoadReached;
class CAfterLoadProbe : public CObject {
public:
    void AfterLoad() override { g_afterLoadReached.push_back(this); }
};

// The objects the element's own after-load pass reaches, and those the record-by-record walk of any
// container reaches, in order.
std::vector<CObject*> ReachedByElement(CImage* e) {
    g_afterLoadReached.clear();
    e->AfterLoad();
    return g_afterLoadReached;
}
std::vector<CObject*> ReachedByRecordWalk(CImage* e) {
    g_afterLoadReached.clear();
    e->CArray::AfterLoad();
    return g_afterLoadReached;
}

}  // namespace

// The after-load pass of an element looks only at its declared saved rows and the rows after its
// table: it reaches the same children in the same order as a walk over every record, in edit and run
// mode, and once the declared table was taken away and other rows stand at its indices.
TEST(ElementSaveLoad, AfterLoadReachesWhatTheRecordWalkReaches) {
    EnsureTypeRegistry();
    struct Case {
        const char* what;
        bool runMode;
        bool tableReplaced;
    };
    for (Case c : {Case{"edit mode", false, false}, Case{"run mode", true, false},
                   Case{"table replaced", false, true}}) {
        SCOPED_TRACE(c.what);
        Held<CSprite> sprite(static_cast<CSprite*>(Make("Sprite", "Ball")));
        std::vector<CObject*> expected;
        auto probe = [&](bool reached) {
            CAfterLoadProbe* p = new CAfterLoadProbe;
            if (reached)
                expected.push_back(p);
            return p;
        };
        if (c.tableReplaced) {
            sprite->ClearProperties();
            // Rows past the declared table's length, one saved row where a declared number stood.
            char name[16];
            for (int32_t i = 0; i < kDeclaredFirstIndex + kImagePropertyCount + 2; ++i) {
                std::snprintf(name, sizeof name, "row%d", i);
                const bool saved = i == kDeclaredFirstIndex + kImageX;
                sprite->SetPropertyUnit(name, saved ? static_cast<CUnit*>(probe(true)) : NewNumberUnit(i),
                                        kPropInterned | (saved ? kPropSaved : 0u), nullptr);
            }
        } else {
            // The declared saved row (with the run-mode flag too), then rows appended after the table.
            const int32_t graphics = sprite->FindProperty("graphics");
            ASSERT_GE(graphics, 0);
            sprite->SetPropertyIndex(graphics, probe(true), kSetOverrideReadOnly, nullptr);
            sprite->SetPropertyUnit("saved_child", probe(true), kPropSaved | kPropSavedInRun, nullptr);
            sprite->SetPropertyUnit("unsaved_child", probe(false), 0, nullptr);
            sprite->SetPropertyUnit("run_child", probe(c.runMode), kPropSavedInRun, nullptr);
            sprite->SetPropertyUnit("edit_child", probe(!c.runMode), kPropSaved, nullptr);
        }
        CAfterLoadProbe* item = probe(true);
        sprite->AddUnit(item, -1, kItemParent);
        sprite->runMode = c.runMode;
        const std::vector<CObject*> walked = ReachedByRecordWalk(sprite.get());
        EXPECT_EQ(walked, expected);
        EXPECT_EQ(ReachedByElement(sprite.get()), walked);
        sprite->runMode = false;
    }
}

namespace {

struct LoadedWrite {
    const char* name;
    std::function<CUnit*()> make;
};

// The loader's quiet writes of the values it hands over, under the lasting names as the loader
// has them, or under copies of the names, which are found by their characters and take the
// element's general way.
void LoadWrites(CImage* sprite, const std::vector<LoadedWrite>& writes, bool lasting) {
    for (const LoadedWrite& w : writes) {
        const std::string copy = w.name;
        CUnit* unit = w.make();
        AddReference(unit);
        {
            CLoadedValueHandOver handOver(unit->IsSimpleValue() ? unit : nullptr);
            sprite->SetProperty(lasting ? InternedText(w.name) : copy.c_str(), unit, kSetQuiet | kSetInternName,
                                nullptr);
        }
        ReleaseReference(unit);
    }
}

// The same records, flags, types, counts, referrers and kept numbers in both.
void ExpectSameRecords(CImage* general, CImage* fast) {
    CImage* a = general;
    CImage* b = fast;
    ASSERT_EQ(b->PropertyCount(), a->PropertyCount());
    for (int32_t i = 0; i < a->PropertyCount(); ++i) {
        SCOPED_TRACE(a->PropertyName(i));
        EXPECT_EQ(b->PropertyName(i), a->PropertyName(i));
        EXPECT_EQ(b->PropertyFlags(i), a->PropertyFlags(i));
        EXPECT_EQ(b->PropertyTypeCode(i), a->PropertyTypeCode(i));
        CUnit* ua = a->PropertyValue(i);
        CUnit* ub = b->PropertyValue(i);
        ASSERT_EQ(ub->GetTypeId(), ua->GetTypeId());
        EXPECT_EQ(IsSharedDefault(ub), IsSharedDefault(ua));
        EXPECT_EQ(ub->refCount, ua->refCount);
        if (!ua->IsObject()) {
            EXPECT_STREQ(ub->AsText(nullptr), ua->AsText(nullptr));
        } else {
            CObject* oa = static_cast<CObject*>(ua);
            CObject* ob = static_cast<CObject*>(ub);
            ASSERT_EQ(ob->ReferrerCount(), oa->ReferrerCount());
            for (int32_t r = 0; r < oa->ReferrerCount(); ++r)
                EXPECT_EQ(ob->ReferrerAt(r) == fast, oa->ReferrerAt(r) == general);
        }
    }
    for (int32_t k = kImageX; k <= kImageAlpha; ++k)
        EXPECT_EQ(b->NumberAt(k), a->NumberAt(k)) << ImagePropertyName(k);
    double ax, ay, bx, by;
    a->LocalToGlobal(ax, ay, 2, 3, false);
    b->LocalToGlobal(bx, by, 2, 3, false);
    EXPECT_EQ(bx, ax);
    EXPECT_EQ(by, ay);
}

}  // namespace

// The loader's quiet writes of the values it hands over give a sprite made for the loader the same
// records, counts and kept numbers as the same writes under copies of the names, which are found by
// their characters and take the element's general way: records in an unusual order, repeated names,
// values of a class other than the row's, a value equal to the row's default, names that only look
// computed, and more undeclared names than the table has room for. A later write by name then
// changes both alike.
TEST(ElementSaveLoad, LoadedWritesMatchWritesUnderCopiedNames) {
    EnsureTypeRegistry();
    using Write = LoadedWrite;
    // First the records of a sprite as the loader meets them, then the unusual ones.
    std::vector<Write> plain = {
        {"label", [] { return NewStringUnit("L"); }},
        {"x", [] { return NewNumberUnit(12.5); }},
        {"y", [] { return NewNumberUnit(0); }},
        {"sheerX", [] { return NewNumberUnit(-0.0); }},
        {"scaleY", [] { return NewNumberUnit(2); }},
        {"features", [] { return new CArray(true); }},
        {"starting_script", [] { return CreateObjectByName("ActionScript", nullptr); }},
        {"active", [] { return NewBooleanUnit(true); }},
    };
    std::vector<Write> unusual = {
        {"rotation", [] { return NewStringUnit("30"); }},
        {"polling_script", [] { return NewNumberUnit(4); }},
        {"label", [] { return NewStringUnit("again"); }},
        {"x", [] { return NewNumberUnit(3); }},
        {"water", [] { return NewNumberUnit(5); }},
        {"_alpha", [] { return NewNumberUnit(50); }},
        {"hue", [] { return NewNumberUnit(6); }},
        // Names that differ from a declared or an appended one by case alone are records of their own.
        {"X", [] { return NewNumberUnit(7); }},
        {"Label", [] { return NewStringUnit("upper"); }},
        {"Features", [] { return new CArray(true); }},
    };
    static const char* const kMany[] = {"q0", "q1", "q2", "q3", "q4", "q5", "q6", "q7", "q8", "q9",
                                        "q10", "q11", "q12", "q13", "q14", "q15", "q16", "q17", "q18", "q19",
                                        "q20", "q21", "q22", "q23", "q24", "q25", "q26", "q27", "q28", "q29",
                                        "q30", "q31", "q32", "q33", "q34", "q35", "q36", "q37", "q38", "q39"};
    for (const char* name : kMany)
        unusual.push_back({name, [name] { return NewStringUnit(name); }});

    Held<CImage> fast(AsImage(FindPrototypeByName("Sprite")->CloneForLoad()));
    Held<CImage> general(AsImage(FindPrototypeByName("Sprite")->CloneForLoad()));
    LoadWrites(fast.get(), plain, true);
    LoadWrites(general.get(), plain, false);
    auto expectSame = [&](const char* when) {
        SCOPED_TRACE(when);
        ExpectSameRecords(general.get(), fast.get());
    };
    expectSame("loaded");
    EXPECT_EQ(fast->NumberAt(kImageScaleY), 2);
    LoadWrites(fast.get(), unusual, true);
    LoadWrites(general.get(), unusual, false);
    expectSame("loaded unusual records");
    EXPECT_EQ(fast->NumberAt(kImageX), 3);
    EXPECT_STREQ(fast->GetProperty("label", nullptr)->AsText(nullptr), "again");
    EXPECT_STREQ(fast->GetProperty("Label", nullptr)->AsText(nullptr), "upper");
    EXPECT_EQ(fast->GetProperty("X", nullptr)->AsNumber(nullptr), 7);
    for (CImage* e : {fast.get(), general.get()}) {
        e->SetProperty("label", NewStringUnit("later"), 0, nullptr);
        e->SetProperty("q39", NewNumberUnit(1), 0, nullptr);
        e->SetProperty("x", NewNumberUnit(-8), 0, nullptr);
        e->SetProperty("y", NewNumberUnit(9), 0, nullptr);
    }
    expectSame("written again");
    EXPECT_EQ(fast->NumberAt(kImageY), 9);
    const std::string path = TestTempDir() + "/elements_loaded_writes/Ball.sprite";
    fast->CompleteLoadedDefaults();
    general->CompleteLoadedDefaults();
    const std::string bytes = Save(general.get(), path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(Save(fast.get(), path), bytes);
}

// A loaded object into a declared row gives the same records as the general way, whatever the row:
// one holding null (linked, typed, both or neither), typed for another class, read only, holding an
// object already, holding the element's own unit, the filters row, and an element that already has a
// parent. The trees then save alike.
TEST(ElementSaveLoad, LoadedObjectsIntoDeclaredRowsMatchTheGeneralWay) {
    EnsureTypeRegistry();
    auto script = [] { return CreateObjectByName("ActionScript", nullptr); };
    auto array = [] { return static_cast<CUnit*>(new CArray(true)); };
    struct Case {
        const char* what;
        std::vector<LoadedWrite> writes;
        bool parented;
    };
    const Case cases[] = {
        {"features array", {{"features", array}}, false},
        {"both scripts", {{"starting_script", script}, {"polling_script", script}}, false},
        {"script into the features row", {{"features", script}}, false},
        {"linked and typed", {{"mask", array}, {"hitArea", script}}, false},
        {"neither linked nor typed", {{"window_event", array}}, false},
        {"read only", {{"graphics", script}}, false},
        {"twice", {{"features", array}, {"features", array}, {"starting_script", script}, {"starting_script", script}}, false},
        {"the transform's row", {{"transform", array}}, false},
        {"filters", {{"filters", array}}, false},
        {"with a parent", {{"features", array}, {"polling_script", script}}, true},
    };
    const std::string path = TestTempDir() + "/elements_loaded_objects/Ball.sprite";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Held<CSprite> parent(static_cast<CSprite*>(Make("Sprite", "Parent")));
        Held<CImage> fast(AsImage(FindPrototypeByName("Sprite")->CloneForLoad()));
        Held<CImage> general(AsImage(FindPrototypeByName("Sprite")->CloneForLoad()));
        if (c.parented) {
            for (CImage* e : {fast.get(), general.get()})
                parent->AddUnit(e, -1, kItemParent);
        }
        LoadWrites(fast.get(), c.writes, true);
        LoadWrites(general.get(), c.writes, false);
        ExpectSameRecords(general.get(), fast.get());
        fast->CompleteLoadedDefaults();
        general->CompleteLoadedDefaults();
        const std::string bytes = Save(general.get(), path);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(Save(fast.get(), path), bytes);
    }
}

// Loaded scripts are the scripts that were saved: they keep their names and are found by them; a
// text given to one after the load is its own (another loaded script, and a copy made before the
// edit, stay empty) and survives a save and a load; with the text taken back the tree saves to the
// first bytes again; and an edited loaded script runs.
TEST(ElementSaveLoad, LoadedScriptsKeepNamesAndEditCloneSaveAndRunAsBuilt) {
    InitElementScripts();
    const std::string path = TestTempDir() + "/elements_scripts/Stage.sprite";
    Held<CSprite> stage(static_cast<CSprite*>(Make("Sprite", "Stage")));
    for (const char* name : {"First", "Second"})
        stage->AddUnit(Make("Sprite", name), -1, kItemParent);
    const std::string bytes = Save(stage.get(), path);
    ASSERT_FALSE(bytes.empty());

    auto load = [&path](const std::string& from) {
        return LoadObjectFromMemory(from.data(), static_cast<int32_t>(from.size()), path.c_str());
    };
    Held<CObject> loaded(load(bytes));
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_STREQ(loaded->GetName(), "Stage");
    auto* items = static_cast<CArray*>(loaded.get());
    CImage* first = AsImage(items->FindByName("first"));
    CImage* second = AsImage(items->FindByName("Second"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto* script = static_cast<CActionScript*>(first->GetStartingScript());
    auto* other = static_cast<CActionScript*>(second->GetStartingScript());
    EXPECT_STREQ(script->GetName(), "When movie starts");
    EXPECT_STREQ(first->GetPollingScript()->GetName(), "On every frame");
    EXPECT_STREQ(other->GetName(), "When movie starts");
    EXPECT_NE(script, other);

    Held<CActionScript> copy(static_cast<CActionScript*>(script->Clone(kCloneFull)));
    script->SetText("this.marker = 6 * 7;");
    EXPECT_STREQ(script->GetText(), "this.marker = 6 * 7;");
    EXPECT_STREQ(other->GetText(), "");
    EXPECT_STREQ(copy->GetText(), "");
    EXPECT_STREQ(copy->GetName(), "When movie starts");
    Held<CActionScript> fresh(new CActionScript(1));
    EXPECT_STREQ(fresh->GetText(), "");

    const std::string edited = Save(loaded.get(), path);
    EXPECT_NE(edited, bytes);
    {
        Held<CObject> again(load(edited));
        ASSERT_NE(again.get(), nullptr);
        auto* againItems = static_cast<CArray*>(again.get());
        CImage* againFirst = AsImage(againItems->FindByName("First"));
        CImage* againSecond = AsImage(againItems->FindByName("Second"));
        ASSERT_NE(againFirst, nullptr);
        ASSERT_NE(againSecond, nullptr);
        EXPECT_STREQ(static_cast<CActionScript*>(againFirst->GetStartingScript())->GetText(), "this.marker = 6 * 7;");
        EXPECT_STREQ(static_cast<CActionScript*>(againSecond->GetStartingScript())->GetText(), "");
        EXPECT_EQ(Save(again.get(), path), edited);
    }
    // A name given to one loaded script or element is its own, and the element is found by it; with
    // the names given back the tree saves to the first bytes.
    script->SetName("Renamed", 0);
    first->SetName("Third", 0);
    EXPECT_STREQ(script->GetName(), "Renamed");
    EXPECT_STREQ(other->GetName(), "When movie starts");
    EXPECT_STREQ(copy->GetName(), "When movie starts");
    EXPECT_EQ(items->FindByName("Third"), static_cast<CUnit*>(first));
    EXPECT_EQ(items->FindByName("First"), nullptr);
    script->SetName("When movie starts", 0);
    first->SetName("First", 0);
    script->SetText("");
    EXPECT_EQ(Save(loaded.get(), path), bytes);

    script->SetText("this.marker = 6 * 7;");
    Held<CObject> target(new CObject());
    CScriptContext ctx;
    ASSERT_TRUE(RunScript(script, target.get(), target.get(), 0, &ctx));
    EXPECT_EQ(target->GetNumberProperty("marker"), 42);
}
