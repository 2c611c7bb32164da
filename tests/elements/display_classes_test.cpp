// The display class chain: creation by name and by type id, the chain, the class answers, the
// property table of every class and the default script units; display classes not built yet stand
// in as elements.
#include <gtest/gtest.h>

#include <cstring>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "element_test_support.h"
#include "elements/display_classes.h"
#include "object/model_setup.h"
#include "object/type_registry.h"

using namespace element_test;

namespace {

// Checks the display classes against answers kept in a tab-separated fixture, then against
// descriptors built step by step. ReadClassRows turns the table into ClassRow values, and the
// first test makes an object for each row by name and by type id, flattening its type ids and
// class names into single strings with ChainText and NamesText to compare them. The second test
// extends one descriptor beside the registered prototypes, and the third walks the registry
// itself. Each test calls EnsureTypeRegistry first, because the prototypes come from that
// registry.
struct ClassRow {
    std::string name, byIdClass, chain, names, displayName, keyword, page, scriptBase, container;
    int32_t typeId = 0, scripts = 0;
};

// Empty fields between separators are kept, but nothing is returned after a final separator: with
// a comma, "a,,b" gives three parts and "a," gives one. A row whose last column is empty therefore
// comes out one field short.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, sep))
        out.push_back(part);
    return out;
}

std::vector<ClassRow> ReadClassRows() {
    std::ifstream in(std::string(VORP_FIXTURES_DIR) + "/elements/display_classes.tsv");
    std::vector<ClassRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f = Split(line, '\t');
        // The count guards the indexing up to f[10] below. A malformed row is reported and
        // skipped, so further bad rows show up in the same run.
        if (f.size() != 11) {
            ADD_FAILURE() << "bad row " << line;
            continue;
        }
        ClassRow r;
        r.name = f[0];
        r.typeId = std::stoi(f[1]);
        r.byIdClass = f[2];
        r.chain = f[3];
        r.names = f[4];
        r.displayName = f[5];
        r.keyword = f[6];
        r.page = f[7];
        r.scriptBase = f[8];
        r.container = f[9];
        r.scripts = std::stoi(f[10]);
        rows.push_back(r);
    }
    return rows;
}

// Ids are joined in chain order, so 1 followed by 220 becomes "1,220"; a wrong order fails the
// comparison just as a missing id does.
std::string ChainText(CObject* o) {
    std::string text;
    for (int32_t i = 0; i < o->TypeChainCount(); ++i)
        text += (i ? "," : "") + std::to_string(o->TypeChainAt(i));
    return text;
}

std::string NamesText(CObject* o) {
    std::string text;
    for (int32_t i = 0; i < o->ClassNames().Count(); ++i)
        text += (i ? "," : "") + std::string(o->ClassNames().GetAt(i));
    return text;
}

int32_t CountScriptUnits(CImage* e) {
    int32_t n = 0;
    for (int32_t i = 0; i < e->PropertyCount(); ++i)
        if (e->PropertyValue(i)->IsActionScript())
            ++n;
    return n;
}

bool HasElementTable(CObject* o) {
    for (int32_t k = 0; k < kImagePropertyCount; ++k)
        if (o->FindProperty(ImagePropertyName(k)) < 0)
            return false;
    return true;
}

}  // namespace

TEST(DisplayClasses, EveryClassByNameAndByIdFollowsTheTranscribedRows) {
    EnsureTypeRegistry();
    std::vector<ClassRow> rows = ReadClassRows();
    // A fixture that cannot be opened reads as no rows, and the loop would then pass without
    // testing anything; the fixed count prevents that.
    ASSERT_EQ(rows.size(), 7u);
    for (const ClassRow& r : rows) {
        SCOPED_TRACE(r.name);
        CUnit* made = CreateObjectByName(r.name.c_str(), nullptr);
        ASSERT_NE(made, nullptr);
        // Held before the next ASSERT, which returns from the test on failure and would otherwise
        // skip the release.
        Held<CUnit> held(made);
        ASSERT_TRUE(made->IsObject());
        CObject* o = static_cast<CObject*>(made);
        EXPECT_EQ(o->GetTypeId(), r.typeId);
        EXPECT_STREQ(o->GetClassName(), r.name.c_str());
        EXPECT_EQ(ChainText(o), r.chain);
        EXPECT_EQ(NamesText(o), r.names);
        EXPECT_STREQ(o->GetDisplayName(), r.displayName.c_str());
        EXPECT_STREQ(o->GetTypeKeyword(), r.keyword.c_str());
        EXPECT_TRUE(CompareNoCase(o->GetPropertiesPage(), r.page.c_str()) == 0) << o->GetPropertiesPage();
        EXPECT_STREQ(o->GetScriptBaseClass(), r.scriptBase.c_str());
        // Script construction takes none or one argument.
        int32_t lo = 0, hi = 0;
        o->GetConstructorArgRange(lo, hi);
        EXPECT_EQ(lo, 0);
        EXPECT_NE(hi, 0);

        CUnit* byId = CreateObjectById(r.typeId);
        ASSERT_NE(byId, nullptr);
        Held<CUnit> heldById(byId);
        // A type id need not lead back to the same class: Sprite answers 253, the id that the
        // DisplayObjectContainer step adds, so the row names the class expected by id separately.
        EXPECT_STREQ(byId->GetClassName(), r.byIdClass.c_str());

        CImage* e = AsImage(made);
        // A dash marks a class that is no element. The remaining checks read element records, so
        // the row ends here.
        if (r.container == "-") {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->IsContainerElement(), r.container == "yes");
        EXPECT_TRUE(HasElementTable(e));
        // Three records stand in front of the element's own, so a class that declared an
        // additional one would fail here.
        EXPECT_EQ(e->PropertyCount(), 3 + kImagePropertyCount);
        EXPECT_EQ(CountScriptUnits(e), r.scripts);
        if (r.scripts == 2) {
            EXPECT_STREQ(e->GetStartingScript()->GetName(), "When movie starts");
            EXPECT_STREQ(e->GetPollingScript()->GetName(), "On every frame");
        }
        EXPECT_TRUE(e->IsSelectable());
        // A clone keeps the class and its scripts (copies, not more of them).
        Held<CUnit> copy(e->Clone(1));
        EXPECT_STREQ(copy->GetClassName(), r.name.c_str());
        EXPECT_EQ(CountScriptUnits(AsImage(copy.get())), r.scripts);
    }
}

// Each class takes its descriptor in one step: the very descriptor that adding its types and class
// names one at a time reaches, whether the object is made by name or fresh for the loader, and one
// that later steps still move on from.
TEST(DisplayClasses, EachClassTakesTheDescriptorItsStepsReach) {
    EnsureTypeRegistry();
    struct Step {
        int32_t type;
        const char* name;
    };
    // The order matters, as each step extends the descriptor left by the one before. Sprite adds
    // 224 a second time, after Image has already brought it into the chain.
    const std::vector<Step> steps = {{1, nullptr},      {220, "Object"},  {221, "Array"},
                                     {250, "EventDispatcher"}, {224, "Image"}, {251, "DisplayObject"},
                                     {252, "InteractiveObject"}, {253, "DisplayObjectContainer"},
                                     {224, "Sprite"},  {225, "MovieClip"}};
    const CObjectDescriptor* stepwise = CObjectDescriptor::Root();
    for (const Step& step : steps) {
        stepwise = stepwise->WithType(step.type);
        if (step.name != nullptr)
            stepwise = stepwise->WithClassName(step.name);
        // The root type and EventDispatcher still move the descriptor on; they are just not
        // compared with a prototype.
        if (step.name == nullptr || std::string(step.name) == "EventDispatcher")
            continue;
        SCOPED_TRACE(step.name);
        CUnit* prototype = FindPrototypeByName(step.name);
        ASSERT_NE(prototype, nullptr);
        Held<CUnit> made(CreateObjectByName(step.name, nullptr));
        Held<CUnit> fresh(prototype->CloneForLoad());
        // Descriptors are compared by address: taking the same steps must end at the same shared
        // descriptor, not merely at an equal one.
        EXPECT_EQ(static_cast<CObject*>(made.get())->Descriptor(), stepwise);
        EXPECT_EQ(static_cast<CObject*>(fresh.get())->Descriptor(), stepwise);
        EXPECT_EQ(static_cast<CObject*>(prototype)->Descriptor(), stepwise);
    }
    Held<CUnit> sprite(CreateObjectByName("Sprite", nullptr));
    CObject* o = static_cast<CObject*>(sprite.get());
    const uint32_t epoch = g_nameScopeEpoch;
    o->AddClassName("Custom");
    EXPECT_NE(g_nameScopeEpoch, epoch);
    EXPECT_STREQ(o->GetClassName(), "Custom");
    EXPECT_TRUE(o->IsClassName("Sprite"));
    // A new class name adds no type, so the id stays at the 253 that Sprite had before.
    EXPECT_EQ(o->GetTypeId(), 253);
}

TEST(DisplayClasses, DisplayClassesNotBuiltYetStandInAsElements) {
    EnsureTypeRegistry();
    int32_t elements = 0;
    for (int32_t i = 0; i < RegisteredTypeCount(); ++i) {
        CUnit* prototype = RegisteredPrototypeAt(i);
        // The project and the classes built on it keep plain container stand-ins.
        if (!prototype->IsObject() || !static_cast<CObject*>(prototype)->IsA(kTypeImage) ||
            static_cast<CObject*>(prototype)->IsA(240))
            continue;
        const char* name = RegisteredNameAt(i);
        SCOPED_TRACE(name);
        Held<CUnit> made(CreateFromPrototype(prototype));
        CImage* e = AsImage(made.get());
        // The loader is a runtime class of its own that is no element yet.
        if (e == nullptr) {
            EXPECT_STREQ(made->GetClassName(), "Loader");
            continue;
        }
        ++elements;
        EXPECT_TRUE(HasElementTable(e));
        EXPECT_TRUE(e->IsA(kTypeEventDispatcher));
        // The input field, built already, is a TextField to ActionScript 3.
        EXPECT_STREQ(e->GetScriptBaseClass(), std::strcmp(name, "EditBox") == 0 ? "TextField" : "Sprite");
    }
    // Guards against a registry or a filter above that lets too few prototypes through, which
    // would leave the loop with little to check.
    EXPECT_GT(elements, 30);
}
