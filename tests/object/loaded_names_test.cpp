// Names and texts a load reads: the repeated texts found a word at a time, and records of arrays that
// hold nothing but their head (object/repeated_texts.h, object/save_load.cpp, object/object_names.cpp).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/object_file.h"
#include "model_setup.h"
#include "object/array.h"
#include "object/document_file.h"
#include "object/repeated_texts.h"
#include "script/action_script.h"
#include "values/value_units.h"

namespace {

// Texts laid out as a file's string table lays them out: each followed by the room that may be read
// by words, here filled with bytes that are not zero, so that a comparison that looks past a text's
// terminator sees a difference.
struct TailedTexts {
    std::vector<std::vector<char>> blocks;
    const char* Add(const std::string& text) {
        std::vector<char> block(text.size() + 1 + CRepeatedTexts::kWordBytes, 'x');
        std::memcpy(block.data(), text.c_str(), text.size() + 1);
        blocks.push_back(std::move(block));
        return blocks.back().data();
    }
};

// A text compared a word at a time is found exactly when the same text compared byte by byte is:
// texts that share a start, texts one byte longer or shorter than one remembered, texts that fill one,
// two, three or four words, and one too long to be remembered.
TEST(RepeatedTexts, FoundByWordsExactlyWhenFoundByBytes) {
    const std::string longest(CRepeatedTexts::kLongest, 'w');
    const std::vector<std::string> texts = {
        "Item", "Items", "Ite", "Title", "When movie starts", "When movie starts!", "When movie start",
        "On every frame", "1234567", "12345678", "123456789012345", "1234567890123456",
        "12345678901234567890123", "123456789012345678901234", longest, longest + "w", longest.substr(1), "",
    };
    TailedTexts table;
    CRepeatedTexts byWords{};
    CRepeatedTexts byBytes{};
    // Each text comes twice in a row and again after others pushed it out.
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
            for (size_t again = 0; again < (round == 0 ? 2u : 1u); ++again) {
                const std::string& text = texts[(i * (round + 1)) % texts.size()];
                const char* read = table.Add(text);
                CString shownByWords;
                CString shownByBytes;
                const bool foundByWords = byWords.ShowIfRepeated(shownByWords, read, true);
                const bool foundByBytes = byBytes.ShowIfRepeated(shownByBytes, read, false);
                ASSERT_EQ(foundByWords, foundByBytes) << text << " round " << round;
                if (foundByWords) {
                    EXPECT_EQ(std::string(shownByWords.data), text);
                    EXPECT_EQ(shownByWords.length, static_cast<int32_t>(text.size()));
                    EXPECT_EQ(shownByWords.data, shownByBytes.data) << "the same lasting copy";
                } else {
                    byWords.Remember(read, static_cast<int32_t>(text.size()));
                    byBytes.Remember(read, static_cast<int32_t>(text.size()));
                }
            }
        }
    }
}

// A counted root: the test's reference goes with it.
struct Release {
    void operator()(CUnit* unit) const { ReleaseReference(unit); }
};
using Root = std::unique_ptr<CArray, Release>;
Root Counted(CArray* a) {
    AddReference(a);
    return Root(a);
}

std::string SaveBytes(CObject* o) {
    CObjectFile file;
    if (!BuildObjectFile(file, o, "loaded_names.object", false)) return std::string();
    int32_t n = file.file.size < file.file.memory.length ? file.file.size : file.file.memory.length;
    return std::string(reinterpret_cast<const char*>(file.file.memory.data), static_cast<size_t>(n));
}

// The array the bytes hold, loaded as a document's root is.
CArray* LoadBytes(const std::string& bytes) {
    CObjectFile file;
    if (!file.OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size()), "loaded_names.object")) return nullptr;
    file.ReadBody();
    if (file.failed) return nullptr;
    file.ReadString();
    auto* root = new CArray(true);
    if (!root->LoadRoot(file)) {
        DestroyUnit(root);
        return nullptr;
    }
    return root;
}

// Arrays and scripts whose records hold nothing but their head load as those whose records hold
// properties, items or the optional fields do: the same names, state, properties and items, names
// that repeat shown from one lasting copy, and the same bytes when saved again.
TEST(LoadedNames, EmptyRecordsLoadLikeFullOnes) {
    EnsureTypeRegistry();
    Root root = Counted(new CArray(true));
    root->SetName("Root", 0);
    struct Case {
        const char* name;
        void (*shape)(CArray*);
    };
    const Case cases[] = {
        {"Plain", [](CArray*) {}},
        {"", [](CArray*) {}},
        {"Plain", [](CArray* a) { a->visible = 0; }},
        {"Hidden and off", [](CArray* a) {
             a->visible = 0;
             a->enabled = 0;
         }},
        {"With a property", [](CArray* a) { a->SetPropertyUnit("n", NewNumberUnit(3), 0, nullptr); }},
        {"With an item", [](CArray* a) {
             auto* item = new CArray(true);
             item->SetName("Inner", 0);
             a->AddUnit(item, -1, kItemParent);
         }},
        {"With a file name", [](CArray* a) { a->SetFileName("/tmp/some file.object", 0); }},
        {"Replaced [chars] @here", [](CArray*) {}},
        {"A name of exactly 31 characters", [](CArray*) {}},
        {"A name of exactly 32 characters!", [](CArray*) {}},
        {"A name of exactly 31 characters", [](CArray*) {}},
    };
    for (const Case& c : cases) {
        auto* a = new CArray(true);
        a->SetName(c.name, 0);
        c.shape(a);
        root->AddUnit(a, -1, kItemParent);
    }
    // Scripts: empty ones named alike, one with a text, one with an item.
    for (int i = 0; i < 3; ++i) {
        auto* script = new CActionScript(1);
        script->SetName(i == 2 ? "On every frame" : "When movie starts", 0);
        root->AddUnit(script, -1, kItemParent);
    }
    auto* withText = new CActionScript(1);
    withText->SetName("When movie starts", 0);
    withText->SetText("x = 1;");
    root->AddUnit(withText, -1, kItemParent);
    auto* withItem = new CActionScript(1);
    withItem->AddUnit(new CArray(true), -1, kItemParent);
    root->AddUnit(withItem, -1, kItemParent);

    const std::string bytes = SaveBytes(root.get());
    ASSERT_FALSE(bytes.empty());
    CArray* loadedRoot = LoadBytes(bytes);
    ASSERT_NE(loadedRoot, nullptr);
    Root loaded = Counted(loadedRoot);
    ASSERT_EQ(loaded->Count(), root->Count());
    for (int32_t i = 0; i < root->Count(); ++i) {
        SCOPED_TRACE(i);
        auto* built = static_cast<CArray*>(root->ItemAt(i));
        auto* read = static_cast<CArray*>(loaded->ItemAt(i));
        ASSERT_STREQ(read->GetClassName(), built->GetClassName());
        EXPECT_STREQ(read->GetName(), built->GetName());
        EXPECT_EQ(read->visible, built->visible);
        EXPECT_EQ(read->enabled, built->enabled);
        EXPECT_EQ(read->modified, 0);
        EXPECT_EQ(read->PropertyCount(), built->PropertyCount());
        EXPECT_EQ(read->Count(), built->Count());
        if (built->Count() > 0) {
            EXPECT_STREQ(read->ItemAt(0)->GetName(), built->ItemAt(0)->GetName());
        }
    }
    // A name read again shortly after is shown from one lasting copy.
    const int32_t scripts = static_cast<int32_t>(std::size(cases));
    EXPECT_EQ(loaded->ItemAt(scripts + 1)->GetName(), loaded->ItemAt(scripts + 3)->GetName());
    EXPECT_STREQ(static_cast<CActionScript*>(loaded->ItemAt(scripts + 3))->GetText(), "x = 1;");
    EXPECT_EQ(SaveBytes(loaded.get()), bytes);

    // A name shown from a lasting copy changes on its own and the script is found by the new name.
    CUnit* renamed = loaded->ItemAt(scripts + 1);
    renamed->SetName("Renamed", 0);
    EXPECT_STREQ(renamed->GetName(), "Renamed");
    EXPECT_STREQ(loaded->ItemAt(scripts + 3)->GetName(), "When movie starts");
    EXPECT_EQ(loaded->FindByName("Renamed"), renamed);
}

}  // namespace
