// The empty arrays and texts every element holds of its own ("filters", "scroll_clones",
// "clone_array", "script_editor", "export_mode"): whoever reads one first, and however, finds the
// unit a new element always held there, and saving an element does not depend on whether anybody
// has read them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "element_test_support.h"
#include "elements/display_classes.h"
#include "core/object_file.h"
#include "object/child_passes.h"
#include "object/document_file.h"
#include "object/document_types.h"
#include "object/model_setup.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/type_ids.h"
#include "object/type_registry.h"
#include "object/undo.h"
#include "script/action_script.h"
#include "script/interpreter.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "support/test_env.h"
#include "values/value_units.h"

using namespace element_test;

namespace {

struct Row {
    const char* name;
    const char* text;  // null: an empty array
    bool linked;       // the array lists the element among its referrers
};

constexpr Row kRows[] = {
    {"filters", nullptr, false},
    {"scroll_clones", nullptr, true},
    {"clone_array", nullptr, false},
    {"script_editor", "", false},
    {"export_mode", "project", false},
};

bool RunOn(CImage* e, const char* text) {
    Held<CActionScript> script(new CActionScript(1));
    script->SetText(text);
    CScriptContext ctx;
    return RunScript(script.get(), e, e, 0, &ctx);
}

// The row of e holds `read` (what a reader was handed), a unit of e's own as a new element holds it.
void ExpectOwnDefault(CImage* e, const Row& row, CUnit* read) {
    const int32_t i = e->FindProperty(row.name);
    ASSERT_GE(i, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(e->StoredPropertyValue(i), read);
    EXPECT_EQ(read->refCount, 1);
    EXPECT_FALSE(IsSharedDefault(read));
    EXPECT_EQ(e->PropertyFlags(i) & kPropTyped, kPropTyped);
    if (row.text != nullptr) {
        ASSERT_TRUE(read->IsString());
        EXPECT_STREQ(read->AsText(nullptr), row.text);
        EXPECT_EQ(e->PropertyTypeCode(i), kPropertyText);
        return;
    }
    ASSERT_TRUE(read->IsArray());
    CArray* array = static_cast<CArray*>(read);
    EXPECT_EQ(array->Count(), 0);
    EXPECT_EQ(e->PropertyTypeCode(i), kTypeArray);
    EXPECT_EQ(array->GetTypeId(), kTypeArray);
    EXPECT_EQ(array->ReferrerCount(), row.linked ? 1 : 0);
    EXPECT_EQ(array->GetParent(), row.linked ? static_cast<CObject*>(e) : nullptr);
}

std::string Save(CObject* o) {
    CObjectFile file;
    std::string path = TestTempDir() + "/own_defaults/Element.sprite";
    if (!BuildObjectFile(file, o, path.c_str(), false))
        return std::string();
    int32_t n = file.file.size < file.file.memory.length ? file.file.size : file.file.memory.length;
    return std::string(reinterpret_cast<const char*>(file.file.memory.data), static_cast<size_t>(n));
}

// A new sprite as the editor makes one, and one as the loader makes one before its record is read.
CSprite* NewSprite(bool forLoad) {
    if (!forLoad)
        return new CSprite(1);
    CUnit* made = FindPrototypeByName("Sprite")->CloneForLoad();
    static_cast<CObject*>(made)->CompleteLoadedDefaults();
    return static_cast<CSprite*>(made);
}

}  // namespace

// Each kind of reader, first to read each row of a new element, gets the element's own default.
TEST(ElementOwnDefaults, EveryReaderFindsTheDefaultANewElementHolds) {
    InitElementScripts();
    struct Reader {
        const char* what;
        CUnit* (*read)(CImage* e, const Row& row);
    };
    static const Reader kReaders[] = {
        {"by index", [](CImage* e, const Row& row) { return e->PropertyValue(e->FindProperty(row.name)); }},
        {"by name", [](CImage* e, const Row& row) { return e->GetProperty(row.name, nullptr); }},
        {"enumeration",
         [](CImage* e, const Row& row) -> CUnit* {
             for (int32_t p = 0; p < e->PropertyCount(); ++p) {
                 Held<CUnit> name(e->CObject::EnumPropertyName(p, nullptr));
                 if (std::strcmp(name->AsText(nullptr), row.name) == 0)
                     return e->CObject::EnumValue(p, nullptr);
             }
             return nullptr;
         }},
        {"script",
         [](CImage* e, const Row& row) -> CUnit* {
             std::string text = std::string("x = ") + row.name + ".length + 7;";
             if (!RunOn(e, text.c_str()))
                 return nullptr;
             const double length = row.text != nullptr ? static_cast<double>(std::strlen(row.text)) : 0;
             EXPECT_EQ(e->GetX(), length + 7);
             return e->PropertyValue(e->FindProperty(row.name));
         }},
        {"clone of the element",
         [](CImage* e, const Row& row) -> CUnit* {
             Held<CImage> copy(AsImage(e->Clone(kCloneFull)));
             CUnit* copied = copy->PropertyValue(copy->FindProperty(row.name));
             ExpectOwnDefault(copy.get(), row, copied);
             return e->PropertyValue(e->FindProperty(row.name));
         }},
        {"undo",
         [](CImage* e, const Row& row) -> CUnit* {
             // A row left out of undo snapshots keeps what was written; the others are put back.
             const bool snapshot = !(e->PropertyFlags(e->FindProperty(row.name)) & kPropNotCopied);
             e->SaveUndo(kUndoAll);
             e->SetPropertyUnit("x", NewNumberUnit(5), 0, nullptr);
             if (snapshot) {
                 CUnit* other = row.text != nullptr ? static_cast<CUnit*>(NewStringUnit("other")) : new CArray(true);
                 e->SetPropertyUnit(row.name, other, 0, nullptr);
             }
             e->Undo();
             TrimUndoHistory(0);
             EXPECT_EQ(e->GetX(), 0);
             return e->PropertyValue(e->FindProperty(row.name));
         }},
        {"a save first",
         [](CImage* e, const Row& row) -> CUnit* {
             if (Save(e).empty())
                 return nullptr;
             return e->PropertyValue(e->FindProperty(row.name));
         }},
    };
    for (bool forLoad : {false, true}) {
        for (const Reader& reader : kReaders) {
            for (const Row& row : kRows) {
                SCOPED_TRACE(std::string(forLoad ? "for load, " : "") + reader.what + ", " + row.name);
                Held<CSprite> e(NewSprite(forLoad));
                CUnit* read = reader.read(e.get(), row);
                ExpectOwnDefault(e.get(), row, read);
                // Read again, it is the same unit.
                EXPECT_EQ(e->PropertyValue(e->FindProperty(row.name)), read);
            }
        }
    }
}

// Writers reach the element's own default: a script changing the array or the text in place, and a
// second element is left alone.
TEST(ElementOwnDefaults, WritesInPlaceChangeOnlyTheirElement) {
    InitElementScripts();
    Held<CSprite> e(new CSprite(1));
    Held<CSprite> other(new CSprite(1));
    ASSERT_TRUE(RunOn(e.get(), "filters.push(7); clone_array.push(1); clone_array.push(2); export_mode += \"!\";"
                               " script_editor = script_editor + \"edited\";"));
    EXPECT_EQ(static_cast<CArray*>(e->PropertyValue(e->FindProperty("filters")))->Count(), 1);
    EXPECT_EQ(static_cast<CArray*>(e->PropertyValue(e->FindProperty("clone_array")))->Count(), 2);
    EXPECT_STREQ(e->GetTextProperty("export_mode"), "project!");
    EXPECT_STREQ(e->GetTextProperty("script_editor"), "edited");
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        ExpectOwnDefault(other.get(), row, other->PropertyValue(other->FindProperty(row.name)));
    }
    // The texts differ from a new element's now: they are saved, and load back.
    Held<CSprite> fresh(new CSprite(1));
    EXPECT_NE(Save(e.get()), Save(fresh.get()));
}

// Walks over the children of a running element visit "scroll_clones" (saved in run mode, linked):
// hidden with its element's children, it is the hidden array that later reads find.
TEST(ElementOwnDefaults, RunModeWalksReachTheScrollClones) {
    InitElementScripts();
    Held<CSprite> e(new CSprite(1));
    e->runMode = 1;
    e->HideChildren(8);
    CUnit* clones = e->PropertyValue(e->FindProperty("scroll_clones"));
    ASSERT_TRUE(clones->IsArray());
    EXPECT_FALSE(static_cast<CObject*>(clones)->IsVisible());
    EXPECT_TRUE(static_cast<CObject*>(e->PropertyValue(e->FindProperty("filters")))->IsVisible());
}

// A saved element is the same bytes whether or not its defaults were read before, and a loaded one
// saves to the same bytes again.
TEST(ElementOwnDefaults, SavedBytesDoNotDependOnReads) {
    InitElementScripts();
    Held<CSprite> unread(new CSprite(1));
    Held<CSprite> read(new CSprite(1));
    unread->SetName("Ball", 0);
    read->SetName("Ball", 0);
    for (const Row& row : kRows)
        read->PropertyValue(read->FindProperty(row.name));
    std::string bytes = Save(unread.get());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(Save(read.get()), bytes);
    EXPECT_EQ(Save(unread.get()), bytes);

    std::string path = TestTempDir() + "/own_defaults/Element.sprite";
    CObject* loaded = LoadObjectFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), path.c_str());
    ASSERT_NE(loaded, nullptr);
    Held<CObject> heldLoaded(loaded);
    CImage* ball = AsImage(loaded);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(Save(ball), bytes);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        ExpectOwnDefault(ball, row, ball->PropertyValue(ball->FindProperty(row.name)));
    }
    EXPECT_EQ(Save(ball), bytes);
}
