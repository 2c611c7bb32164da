// The element features: identity and defaults of every class, the marker features' groups and code,
// the event features in preview and in exported code, and drag and drop and boundary detection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "behaviour_support.h"
#include "codegen/class_scripts.h"
#include "core/code_string.h"
#include "core/export_mode.h"
#include "elements/element_test_support.h"
#include "object/method_call.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/event_scripts.h"
#include "timeline/feature.h"
#include "values/color_value.h"
#include "values/rectangle_value.h"

using namespace behaviour_test;

namespace {

// The run of each feature's actions, in order: the feature's "event" (or its class) and the this-object.
struct Run {
    // Holds the feature's event text, or its class name when it has no "event" property, then a
    // colon and the feature's name, as in "onPress:first".
    std::string what;
    CObject* self;
};
// Shared by the whole suite: RecordRun appends to it, SetUp empties it, and a test that counts in
// stages clears it again between them.
std::vector<Run> g_runs;

// Stands in for the running of an action list: it notes the call and executes nothing, so code
// such as "trace (1);" in these tests has no effect of its own. Returning true reports the list as
// run.
bool RecordRun(CObject* feature, CActionScript*, CObject* self) {
    std::string what = feature->HasProperty("event") ? feature->GetTextProperty("event") : feature->GetClassName();
    g_runs.push_back({what + ":" + feature->GetName(), self});
    return true;
}

// The items of an actions unit write their names, one line each.
void WriteItemNames(CActionScript* script, CString& code) {
    // Only names are written, so an exported line is exactly the text AddItem gave its item,
    // followed by a carriage return and line feed. An empty list adds nothing to the code.
    for (int32_t i = 0; i < script->Count(); ++i) {
        code += script->ItemAt(i)->GetName();
        code += "\r\n";
    }
}

// The canvas size is taken over, not held: the values go back to their pool.
void SetStageSize(CMovie* movie, int32_t width, int32_t height) {
    for (auto [property, value] : {std::pair{"bitmap_width", width}, std::pair{"bitmap_height", height}}) {
        CUnit* unit = NewNumberUnit(value);
        movie->SetProperty(property, unit, 0, nullptr);
        RecycleIfFree(unit);
    }
}

// A truth value set on a typed property is taken over, not held: the unit goes back to its pool.
void SetTruth(CObject* object, const char* name, bool value) {
    CUnit* unit = NewBooleanUnit(value);
    object->SetPropertyUnit(name, unit, 0, nullptr);
    RecycleIfFree(unit);
}

// Gives each test a 400 x 300 movie and an empty script registry for it, with two process-wide
// hooks replaced: exported action lists write item names, and lists run in preview are only
// recorded. Preview tests read g_runs, export tests read the registry through Entries.
class Features : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareBehavioursWithScripts();
        // The hook is global to the process, so the previous one is kept before it is replaced;
        // reading it after the next line would save the test's own writer and TearDown could not
        // restore the first.
        kept_ = GetWriteItemsCodeHook();
        SetWriteItemsCodeHook(&WriteItemNames);
        ElementInputHooks().RunFeatureActions = &RecordRun;
        g_runs.clear();
        movie_ = Create<CMovie>("Movie");
        SetStageSize(movie_, 400, 300);
        registry_ = new CEventScripts(movie_);
    }
    void TearDown() override {
        // The registry was constructed on the movie, so it goes first. Tests replace registry_ by
        // deleting it and making a new one, which leaves exactly one for this line to free.
        delete registry_;
        ReleaseAndDelete(movie_);
        SetWriteItemsCodeHook(kept_);
        ResetElementInputHooks();
        // Comes last, after the movie has been released and the hooks put back, so that objects
        // whose release was put off do not stay on into the next test.
        ReleaseDeferred();
    }
    // A box of w x h at (x, y) in the movie.
    CImage* Box(double x, double y, int32_t w = 40, int32_t h = 20) {
        // The box is made at the origin, joins the movie and only then gets its position, followed
        // by a matrix update. A test that moves the box later has to make both calls again before
        // it ticks.
        CImage* box = element_test::NewBox(0, 0, w, h);
        movie_->AddUnit(box, -1, kItemParent);
        box->SetPosition(x, y);
        box->UpdateMatrix();
        return box;
    }
    // The cast yields null when the element adds no feature or one of another class than T. With
    // the default T the result serves as a plain CFeature; handler tests ask for CEventFeature to
    // reach its own methods.
    template <class T = CFeature>
    T* Add(CImage* element, const char* className) {
        return dynamic_cast<T*>(element->AddFeature(className));
    }
    // An action item that writes the line.
    static void AddItem(CObject* feature, const char* line) {
        // Items and source text are two different inputs here. Exported code is built from items,
        // which this method adds, while the preview tests set the "text" property to give a
        // feature something to run. Index -1 is the one used throughout to append, so lines keep
        // their order of adding.
        CActionScript* actions = FeatureActions(feature);
        CObject* item = new CObject(1);
        item->SetName(line, 0);
        actions->AddUnit(item, -1, 0);
    }
    void Assemble(CFeature* feature, CImage* element, int32_t mode) {
        // The movie is handed over as the export's project object, which is where a feature with
        // scope "project" registers its code. Entries pile up in registry_ until the test replaces
        // it.
        feature->AssembleScript(CFeatureExport{registry_, movie_, mode, nullptr}, element);
    }
    // The entries registered on the object: "events|name|flags|code".
    std::vector<std::string> Entries(CObject* object) {
        // An object without entries gives an empty list, the same as one whose list is empty.
        // Numbers are printed in decimal, so mouse events, 0x2000, read as 8192 in the expected
        // texts.
        std::vector<std::string> out;
        if (const auto* entries = registry_->Entries(object))
            for (const CEventScriptEntry& e : *entries) {
                // Code with a source starts with the link to it.
                std::string code = e.code;
                // Cuts from the \x4 mark through the first \x5, leaving the code itself. Without a
                // \x5, find returns npos, adding 1 wraps it to 0, and erase removes nothing, so
                // the text stays whole.
                if (!code.empty() && code[0] == '\x4') code.erase(0, code.find('\x5') + 1);
                out.push_back(std::to_string(e.events) + "|" + e.name + "|" + std::to_string(e.flags) + "|" + code);
            }
        return out;
    }

    CMovie* movie_ = nullptr;
    CEventScripts* registry_ = nullptr;
    WriteItemsCodeHook kept_ = nullptr;
};

const char* Text(CObject* o, const char* name) { return o->GetTextProperty(name); }

}  // namespace

// Checks the table of feature kinds against the type registry in both directions: the same number
// of classes, in the same order, and each made object agreeing with its table row.
TEST_F(Features, EveryClassHasItsIdentityAndDefaults) {
    std::vector<std::string> order;
    for (int32_t i = 0; i < RegisteredTypeCount(); ++i) {
        const int32_t id = RegisteredTypeIdAt(i);
        // The feature classes are picked out by their id range, both ends included. A new feature
        // class with an id outside 430 to 477 would be left out here and the count below would no
        // longer match the table.
        if (id >= 430 && id <= 477) order.push_back(RegisteredNameAt(i));
    }
    // Has to stop the test rather than just report, because the loop below indexes order by the
    // table's row number.
    ASSERT_EQ(static_cast<int32_t>(order.size()), FeatureKindCount());
    for (int32_t k = 0; k < FeatureKindCount(); ++k) {
        const CFeatureKind& kind = FeatureKindAt(k);
        SCOPED_TRACE(kind.className);
        EXPECT_EQ(order[k], kind.className) << "registration order";
        Held<CUnit> unit(CreateObjectById(kind.typeId));
        auto* feature = dynamic_cast<CFeature*>(unit.get());
        ASSERT_NE(feature, nullptr);
        EXPECT_EQ(feature->GetTypeId(), kind.typeId);
        EXPECT_STREQ(feature->GetClassName(), kind.className);
        EXPECT_TRUE(feature->IsA(kTypeFeature));
        EXPECT_STREQ(feature->GetName(), kind.label);
        // A row without a page of its own falls back to "properties_" and the class name in lower
        // case, so a class FeatureX would give properties_featurex. A page named in the table is
        // compared with its letters unchanged.
        const std::string page = kind.page != nullptr ? kind.page : "properties_" + std::string(kind.className);
        std::string lower = page;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char can hold.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(feature->GetPropertiesPage(), kind.page != nullptr ? page : lower);
        CScriptContext ctx;
        CMethodCall call(&ctx);
        // Asks through the script call and compares with the C++ method, so the two answers cannot
        // drift apart for any kind in the table.
        Held<CUnit> answer(feature->CallMethod("useObjectTag", call));
        ASSERT_NE(answer.get(), nullptr);
        EXPECT_EQ(answer->AsBoolean(nullptr), feature->UsesObjectTag());
    }
    // The marker features answer false, the others true.
    for (const char* marker : {"FeatureScrollTiles", "FeatureDropShadow", "FeatureCacheAsBitmap", "FeaturePosition",
                               "FeaturePhysics", "FeatureProperties", "FeatureChildren", "FeatureScript",
                               "FeaturePosition3D", "FeaturePhysics3D", "FeatureCamera3D", "FeatureLight3D",
                               "FeatureMaterial3D", "FeatureTexture3D"})
        EXPECT_FALSE(dynamic_cast<CFeature*>(Held<CUnit>(CreateObjectByName(marker, nullptr)).get())->UsesObjectTag()) << marker;
    EXPECT_STREQ(Held<CUnit>(CreateObjectByName("FeatureCustom", nullptr))->GetName(), "Feature");
}

// Objects are made by class name without an element, so the values seen are those the class itself
// starts with, not ones an element or the stage supplied.
TEST_F(Features, MadeFeaturesCarryTheTableDefaultsAndCopiesTheirOwn) {
    // One row checks one property. The text pointer chooses the comparison: when it is set, the
    // number beside it is not looked at.
    struct Row {
        const char* className;
        const char* property;
        const char* text;  // null: a number
        double number;
    };
    const Row rows[] = {
        {"FeatureVariable", "variable", "", 0},     {"FeatureBlendMode", "mode", "normal", 0},
        {"FeatureClones", "mode", "original", 0},   {"FeatureCollision", "mode", "rectangle", 0},
        {"FeatureCollision", "radius", nullptr, 5}, {"FeatureColorTransform", "contrast", nullptr, 100},
        {"FeatureColorTransform", "redoff", nullptr, 0}, {"FeatureColorTransform", "tintmul", nullptr, 0},
        {"FeatureBoundary", "area", "inside", 0},   {"FeatureBoundary", "action", "bounce", 0},
        {"FeatureEventFrame", "event", "onEnterFrame", 0}, {"FeatureEventMouse", "event", "onPress", 0},
        {"FeatureEventKeyboard", "event", "onKeyDown", 0}, {"FeatureEventKeyboard", "key", nullptr, 0},
        {"FeatureEventTextbox", "event", "none", 0}, {"FeatureEventMouse", "scope", "image", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.className) + "." + row.property);
        Held<CObject> feature(static_cast<CObject*>(CreateObjectByName(row.className, nullptr)));
        // Checked before the value, since a default of 0 or an empty text might otherwise be hard
        // to tell from a property that is missing.
        ASSERT_TRUE(feature->HasProperty(row.property));
        if (row.text != nullptr)
            EXPECT_STREQ(Text(feature.get(), row.property), row.text);
        else
            EXPECT_EQ(feature->GetNumberProperty(row.property), row.number);
    }
    Held<CObject> mouse(static_cast<CObject*>(CreateObjectByName("FeatureEventMouse", nullptr)));
    // The action list exists from creation, so callers can fill it without making one first. Its
    // name differs by class: "Event actions" on an event feature, "Actions" on a boundary.
    ASSERT_NE(FeatureActions(mouse.get()), nullptr);
    EXPECT_STREQ(FeatureActions(mouse.get())->GetName(), "Event actions");
    Held<CObject> boundary(static_cast<CObject*>(CreateObjectByName("FeatureBoundary", nullptr)));
    EXPECT_STREQ(FeatureActions(boundary.get())->GetName(), "Actions");
    Held<CObject> colour(static_cast<CObject*>(CreateObjectByName("FeatureColorTransform", nullptr)));
    auto* tint = dynamic_cast<CColorValue*>(colour->PropertyValue(colour->FindProperty("tintcol")));
    ASSERT_NE(tint, nullptr);
    // Only the sum of the three channels is compared, 160 + 160 + 160 = 480, so this would not
    // notice two channels that differ by opposite amounts.
    EXPECT_EQ(tint->red + tint->green + tint->blue, 3 * 160);
    Held<CObject> drag(static_cast<CObject*>(CreateObjectByName("FeatureDragDrop", nullptr)));
    EXPECT_TRUE(drag->GetBooleanProperty("enabled"));
    EXPECT_FALSE(drag->GetBooleanProperty("use_limits"));
    auto* limits = static_cast<CRectangle*>(drag->PropertyValue(drag->FindProperty("drag_limits")));
    // The default limits are a fixed 480 x 360, whatever the size of the movie; they take effect
    // only once use_limits, false at first, is switched on.
    EXPECT_EQ(limits->bounds.right, 480);
    EXPECT_EQ(limits->bounds.bottom, 360);
    // A copy carries exactly its source's properties, changed ones included.
    CObject* blend = static_cast<CObject*>(CreateObjectByName("FeatureBlendMode", nullptr));
    Held<CObject> keep(blend);
    // Changed away from the default "normal" before cloning, so a copy that merely started from
    // the table's defaults would fail. The property count then shows that the copy did not gain or
    // lose any.
    SetText(blend, "mode", "multiply");
    Held<CObject> copy(static_cast<CObject*>(blend->Clone(kCloneFull)));
    EXPECT_STREQ(Text(copy.get(), "mode"), "multiply");
    EXPECT_EQ(copy->PropertyCount(), blend->PropertyCount());
    EXPECT_EQ(copy->GetTypeId(), kTypeFeatureBlendMode);
}

TEST_F(Features, FeaturesSurviveSavingAndLoadingWithTheirOwnSettings) {
    CImage* box = Box(5, 5);
    box->SetName("ball", 0);
    SetText(Add(box, "FeatureClones"), "mode", "position");
    CObject* key = Add(box, "FeatureEventKeyboard");
    SetNumber(key, "key", 37);
    SetText(FeatureActions(key), "text", "trace (\"left\");");
    // The movie written out is a separate one from the fixture's, so what is loaded back can come
    // only from the sprite built on the next lines.
    Held<CMovie> saved(Create<CMovie>("Movie"));
    CImage* sprite = AddElement(saved.get(), "ball");
    SetText(sprite->AddFeature("FeatureClones"), "mode", "position");
    CObject* keyboard = sprite->AddFeature("FeatureEventKeyboard");
    SetNumber(keyboard, "key", 37);
    FeatureActions(keyboard)->SetText("trace (\"left\");");
    const std::string bytes = timeline_test::SaveToBytes(saved.get(), "features.movie");
    // Stops here when nothing was written, since loading from no bytes would only give a less
    // direct failure.
    ASSERT_FALSE(bytes.empty());
    Held<CObject> loaded(timeline_test::LoadFromBytes(bytes, "features.movie"));
    ASSERT_NE(loaded.get(), nullptr);
    CImage* again = dynamic_cast<CImage*>(loaded->FindByPath("movie[ball]"));
    ASSERT_NE(again, nullptr);
    // Clone mode 2 is what the text "position" maps to, so this proves that the setting was read
    // back and is also found through the element's own lookup.
    EXPECT_EQ(again->GetCloneMode(), 2);
    CObject* k = again->FindFeature(kTypeFeatureEventKeyboard);
    ASSERT_NE(k, nullptr);
    // Checks the C++ class as well as the type id: the loader has to create a real event feature,
    // not a general object that carries the same properties.
    EXPECT_NE(dynamic_cast<CEventFeature*>(k), nullptr);
    EXPECT_EQ(k->GetNumberProperty("key"), 37);
    ASSERT_NE(FeatureActions(k), nullptr);
    EXPECT_STREQ(FeatureActions(k)->GetText(), "trace (\"left\");");
}

// A property of a group has no effect until the element holds the feature for that group. The tile
// flag is set first and stays without effect until FeatureScrollTiles is added.
TEST_F(Features, MarkerFeaturesSwitchOnTheirGroupsOnlyWhenPresent) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CImage* sprite = AddElement(movie.get(), "s");
    ASSERT_TRUE(sprite->IsSprite());
    SetBoolean(sprite, "tile_enable_x", true);
    EXPECT_FALSE(sprite->HasTileX());
    sprite->AddFeature("FeatureScrollTiles");
    EXPECT_TRUE(sprite->HasTileX());
    // Mode 0 means that no clones feature is present; with one, the results run from 1 to 3.
    EXPECT_EQ(sprite->GetCloneMode(), 0);
    CObject* clones = sprite->AddFeature("FeatureClones");
    // Lookups take the first feature of the type.
    CObject* second = sprite->AddFeature("FeatureClones");
    // Would give 3 if it were consulted. All expected values below come from the first clones
    // feature, so a lookup that took the last one would fail on four of the five rows.
    SetText(second, "mode", "properties");
    for (auto [mode, expected] : {std::pair{"original", 1}, std::pair{"position", 2}, std::pair{"properties", 3},
                                  std::pair{"Position", 1}, std::pair{"", 1}}) {
        // The text is matched with its exact case, and what is not recognised counts as
        // "original": both "Position" and the empty text give 1.
        SetText(clones, "mode", mode);
        EXPECT_EQ(sprite->GetCloneMode(), expected) << mode;
    }
}

// Five features go in, at indexes 0 to 4: cache, blend, a changed colour, an untouched colour and
// a second changed one. The untouched one writes no code, and the colour code needs one shared
// variable, which makes five entries again.
TEST_F(Features, MarkerCodeOnlyForFlashModesAndTheColourVariablesOnce) {
    CImage* box = Box(0, 0);
    Add(box, "FeatureCacheAsBitmap");
    SetText(Add(box, "FeatureBlendMode"), "mode", "multiply");
    CObject* colour = Add(box, "FeatureColorTransform");
    CObject* neutral = Add(box, "FeatureColorTransform");
    SetNumber(colour, "redoff", 10);
    SetNumber(colour, "bluemul", 50);
    CObject* colour2 = Add(box, "FeatureColorTransform");
    SetNumber(colour2, "brightness", 5);
    (void)neutral;
    // These modes run first on the still empty registry, so a single entry from any of them would
    // show before the Flash 8 pass fills it.
    for (int32_t mode : {kExportPlayer, kExportEditor, kExportCSharp}) {
        for (CUnit* f : {box->GetFeatures()->ItemAt(0), box->GetFeatures()->ItemAt(1), box->GetFeatures()->ItemAt(2),
                         box->GetFeatures()->ItemAt(3)})
            Assemble(static_cast<CFeature*>(f), box, mode);
    }
    EXPECT_TRUE(Entries(box).empty());
    for (int32_t i = 0; i < box->GetFeatures()->Count(); ++i)
        Assemble(static_cast<CFeature*>(box->GetFeatures()->ItemAt(i)), box, kExportFlash8);
    const std::vector<std::string> entries = Entries(box);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0], "2||0|cacheAsBitmap = true;\n");
    EXPECT_EQ(entries[1], "2||0|blendMode = \"multiply\";\n");
    // The declaration is an entry of its own, placed before the code that uses it. Two features
    // use the variable and only one declaration is written; a second would declare the same name
    // twice.
    EXPECT_EQ(entries[2], "2||4|var _ctx:*;\n");
    // Offsets come out doubled, so redoff 10 gives 20. A multiplier of 50 in 100 becomes 127 of
    // 255 once the half is dropped, and 127 / 255 is 0.49803922. Channels left at their defaults
    // are written too, so the whole transform is set.
    EXPECT_EQ(entries[3],
              "2||0|_ctx = transform.colorTransform;\n_ctx.redOffset = 20;\n_ctx.greenOffset = 0;\n_ctx.blueOffset = 0;\n"
              "_ctx.redMultiplier = 1;\n_ctx.greenMultiplier = 1;\n_ctx.blueMultiplier = 0.49803922;\n"
              "transform.colorTransform = _ctx;\n");
    // Brightness acts as an offset: 5 is doubled to 10 and shows up in the red channel, although
    // this feature's own redoff was not changed.
    EXPECT_NE(entries[4].find("_ctx.redOffset = 10;"), std::string::npos) << entries[4];
}

TEST_F(Features, EventFeaturesRunInPreviewByTypeNameAndKey) {
    CImage* box = Box(0, 0);
    CObject* first = Add(box, "FeatureEventMouse");
    first->SetName("first", 0);
    CObject* second = Add(box, "FeatureEventMouse");
    second->SetName("second", 0);
    CObject* off = Add(box, "FeatureEventMouse");
    off->SetName("off", 0);
    off->enabled = 0;
    CObject* key = Add(box, "FeatureEventKeyboard");
    key->SetName("left", 0);
    SetNumber(key, "key", 37);
    // Left without code while the other four get some, which is how the onRelease call below can
    // find a matching, enabled feature and still answer false.
    CObject* empty = Add(box, "FeatureEventMouse");
    SetText(empty, "event", "onRelease");
    for (CObject* f : {first, second, off, key}) SetText(FeatureActions(f), "text", "trace (1);");
    // Two enabled onPress features run, in the array's order; the disabled one and one without
    // code do not.
    EXPECT_TRUE(box->RunFeatureEvent(kTypeFeatureEventMouse, "onPress"));
    ASSERT_EQ(g_runs.size(), 2u);
    EXPECT_EQ(g_runs[0].what, "onPress:first");
    EXPECT_EQ(g_runs[1].what, "onPress:second");
    // The this-object of the actions is the element's sprite object when it has one, and otherwise
    // the element itself.
    EXPECT_EQ(g_runs[0].self, box->GetSpriteObject() != nullptr ? box->GetSpriteObject() : box);
    EXPECT_FALSE(box->RunFeatureEvent(kTypeFeatureEventMouse, "onRelease"));
    EXPECT_FALSE(box->RunFeatureEvent(kTypeFeatureEventMouse, "onpress")) << "names are compared exactly";
    g_runs.clear();
    // A key passed in has to equal the feature's own: 39 finds nothing, 37 runs the list. The call
    // further down passes no key, and then the feature runs whatever key it is set to.
    EXPECT_FALSE(box->RunFeatureEvent(kTypeFeatureEventKeyboard, "onKeyDown", 39));
    EXPECT_TRUE(box->RunFeatureEvent(kTypeFeatureEventKeyboard, "onKeyDown", 37));
    // Type 0 takes any feature type.
    g_runs.clear();
    EXPECT_TRUE(box->RunFeatureEvent(0, "onKeyDown"));
    EXPECT_TRUE(box->RunFeatureEvent(0, "onPress"));
    // One keyboard feature and the two enabled onPress features, counted together because the list
    // is cleared once before both calls.
    EXPECT_EQ(g_runs.size(), 3u);
}

// Here a single feature is looked up, unlike RunFeatureEvent, which goes on through all matches.
// The first feature that fits decides the answer, even when it is disabled.
TEST_F(Features, GetEventActionsStopsAtTheFirstMatchAndMakesMissingOnes) {
    CImage* box = Box(0, 0);
    CObject* off = Add(box, "FeatureEventMouse");
    off->enabled = 0;
    CObject* on = Add(box, "FeatureEventMouse");
    // Both features still have the default event onPress, and the enabled one comes second. The
    // disabled first match gives null, and asking for a missing one to be made, as the next line
    // does, adds none.
    EXPECT_EQ(box->GetEventActions(kTypeFeatureEventMouse, "onPress", false), nullptr);
    EXPECT_EQ(box->GetEventActions(0, "onPress", true), nullptr) << "a disabled match ends the walk";
    SetText(on, "event", "onRelease");
    EXPECT_EQ(box->GetEventActions(kTypeFeatureEventMouse, "onRelease", false), FeatureActions(on));
    EXPECT_EQ(box->GetEventActions(kTypeFeatureEventMouse, "onRollOver", false), nullptr);
    // No frame feature exists yet, so the request appends one at index 2, behind the two mouse
    // features, with the default scope "image", and returns its action list.
    CObject* made = box->GetEventActions(kTypeFeatureEventFrame, "onEnterFrame", true);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(box->GetFeatures()->Count(), 3);
    CObject* frame = static_cast<CObject*>(box->GetFeatures()->ItemAt(2));
    EXPECT_EQ(frame->GetTypeId(), kTypeFeatureEventFrame);
    EXPECT_EQ(FeatureActions(frame), made);
    EXPECT_STREQ(Text(frame, "scope"), "image");
}

TEST_F(Features, EventFeaturesRegisterHandlersForFlashEightAndNine) {
    // One row gives a feature's event and export mode, and what should be registered for them: the
    // handler name in that player, the entry's flags and the event group.
    struct Case {
        const char* className;
        const char* event;
        int32_t mode;
        const char* handler;
        int32_t flags;
        int32_t events;
    };
    // Flash 8 keeps the event's own name and Flash 9 translates it. onRelease and onMouseUp both
    // become "mouseUp" there, but the second carries 0x88 instead of 8, so the flags tell them
    // apart. The key event in Flash 9 has the same extra 0x80.
    const Case cases[] = {
        {"FeatureEventMouse", "onPress", kExportFlash8, "onPress", 8, 0x2000},
        {"FeatureEventMouse", "onPress", kExportFlash9Abc, "mouseDown", 8, 0x2000},
        {"FeatureEventMouse", "onRelease", kExportFlash9Source, "mouseUp", 8, 0x2000},
        {"FeatureEventMouse", "onRollOut", kExportFlash9Abc, "rollOut", 8, 0x2000},
        {"FeatureEventMouse", "onMouseUp", kExportFlash9Abc, "mouseUp", 0x88, 0x2000},
        {"FeatureEventMouse", "onReleaseOutside", kExportFlash8, "onReleaseOutside", 8, 0x2000},
        {"FeatureEventKeyboard", "onKeyDown", kExportFlash9Abc, "keyDown", 0x88, 0x4000},
        {"FeatureEventKeyboard", "onKeyUp", kExportFlash8, "onKeyUp", 8, 0x4000},
        {"FeatureEventFrame", "onEnterFrame", kExportFlash8, "onEnterFrame", 8, 0x200},
        {"FeatureEventFrame", "onEnterFrame", kExportFlash9Abc, "enterFrame", 8, 0x200},
        {"FeatureEventFrame", "onCreation", kExportFlash8, "onCreation", 8, 0x4},
        {"FeatureEventTextbox", "none", kExportFlash8, "none", 8, 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + c.event + " " + std::to_string(c.mode));
        delete registry_;
        // A fresh registry and a fresh box for each row, so exactly one entry can be expected and
        // no handler of an earlier row is merged in.
        registry_ = new CEventScripts(movie_);
        CImage* box = Box(0, 0);
        auto* feature = Add<CEventFeature>(box, c.className);
        ASSERT_NE(feature, nullptr);
        SetText(feature, "event", c.event);
        AddItem(feature, "x = 1;");
        int32_t flags = 0;
        EXPECT_EQ(feature->GetHandlerName(c.mode, flags), c.handler);
        Assemble(feature, box, c.mode);
        const auto* entries = registry_->Entries(box);
        ASSERT_TRUE(entries != nullptr && entries->size() == 1u);
        const CEventScriptEntry& e = entries->front();
        EXPECT_EQ(e.events, c.events);
        // The registry names every enter-frame handler itself.
        if (c.events != 0x200) {
            EXPECT_EQ(e.name, c.handler);
        }
        EXPECT_EQ(e.flags, c.flags);
        EXPECT_NE(e.code.find("x = 1"), std::string::npos) << e.code;
    }
}

TEST_F(Features, EventFeatureCodeTextsAndWhenNothingIsWritten) {
    CImage* box = Box(0, 0);
    auto* key = Add<CEventFeature>(box, "FeatureEventKeyboard");
    SetNumber(key, "key", 37);
    AddItem(key, "a = 1;");
    AddItem(key, "b = 2;");
    std::string code;
    key->WriteHandlerCode(CFeatureExport{registry_, movie_, kExportFlash9Abc, nullptr}, code);
    // The whole list stands inside one key test, so both lines depend on it. The key comes from
    // the event object in Flash 9 and from the global Key in Flash 8; C# has no such text and the
    // code stays empty.
    EXPECT_EQ(code, "if (_e.keyCode == 37){\r\na = 1;\r\nb = 2;\r\n}\r\n");
    code.clear();
    key->WriteHandlerCode(CFeatureExport{registry_, movie_, kExportFlash8, nullptr}, code);
    EXPECT_EQ(code, "if (Key.getCode() == 37){\r\na = 1;\r\nb = 2;\r\n}\r\n");
    code.clear();
    key->WriteHandlerCode(CFeatureExport{registry_, movie_, kExportCSharp, nullptr}, code);
    EXPECT_EQ(code, "");
    // C#, the player and the editor get nothing; nor does a disabled feature, or one whose scope is
    // no known one.
    for (int32_t mode : {kExportPlayer, kExportEditor, kExportCSharp}) Assemble(key, box, mode);
    EXPECT_TRUE(Entries(box).empty());
    key->enabled = 0;
    Assemble(key, box, kExportFlash8);
    EXPECT_TRUE(Entries(box).empty());
    key->enabled = 1;
    SetText(key, "scope", "stage");
    Assemble(key, box, kExportFlash8);
    EXPECT_TRUE(Entries(box).empty());
    // "project" registers on the export copy, "root" on the movie above the element (here the same).
    SetText(key, "scope", "project");
    Assemble(key, box, kExportFlash8);
    // The movie's entries add up over the two scopes, 1 and then 2, while the box itself has none:
    // the scope decides which object the handler is registered on.
    EXPECT_EQ(Entries(movie_).size(), 1u);
    SetText(key, "scope", "root");
    Assemble(key, box, kExportFlash9Abc);
    EXPECT_EQ(Entries(movie_).size(), 2u);
    EXPECT_TRUE(Entries(box).empty());
    // Two onPress features share one handler.
    CImage* other = Box(0, 0);
    auto* a = Add<CEventFeature>(other, "FeatureEventMouse");
    auto* b = Add<CEventFeature>(other, "FeatureEventMouse");
    AddItem(a, "first = 1;");
    AddItem(b, "second = 2;");
    Assemble(a, other, kExportFlash8);
    Assemble(b, other, kExportFlash8);
    CCodeString text;
    text.exportMode = kExportFlash8;
    registry_->WriteEventListenerFunction(other, text, kEventMouseHandlers);
    const std::string function(text.data, static_cast<size_t>(text.length));
    // rfind with position 0 tests whether the text starts with the given words.
    EXPECT_EQ(function.rfind("function onPress ()", 0), 0u) << function;
    EXPECT_LT(function.find("first"), function.find("second")) << function;
    // The search starts at index 1, just past the function found at the start, so finding nothing
    // proves that there is a single function holding both lists.
    EXPECT_EQ(function.find("function", 1), std::string::npos) << function;
}

// ActionScript 3 has no release-outside event: the press on the element adds a stage listener for
// the next release, which removes itself and runs the features (in array order, in one function)
// only when that release lands outside the element. The constructor adds no listener for it.
TEST_F(Features, ReleaseOutsideInFlashNineListensOnTheStageAfterAPress) {
    CImage* box = Box(0, 0);
    auto* a = Add<CEventFeature>(box, "FeatureEventMouse");
    auto* b = Add<CEventFeature>(box, "FeatureEventMouse");
    for (auto* f : {a, b}) SetText(f, "event", "onReleaseOutside");
    AddItem(a, "first = 1;");
    AddItem(b, "second = 2;");
    Assemble(a, box, kExportFlash9Abc);
    Assemble(b, box, kExportFlash9Abc);
    CCodeString registration, functions;
    registration.exportMode = functions.exportMode = kExportFlash9Abc;
    registry_->WriteEventListenerRegistration(box, registration, kEventMouseHandlers);
    registry_->WriteEventListenerFunction(box, functions, kEventMouseHandlers);
    // Neither feature handles a press, yet a mouseDown listener is registered: it is the one that
    // arms the stage listener. The release-outside function itself is absent from this text.
    EXPECT_STREQ(registration.data, "addEventListener (\"mouseDown\", onMouseDown);\nbuttonMode = true;\n");
    const std::string text(functions.data, static_cast<size_t>(functions.length));
    const std::string press = "public function onMouseDown (_e:MouseEvent):void\n{\n"
                              "this.stage.addEventListener (\"mouseUp\", onStageReleaseOutside);\r\n}\n";
    EXPECT_NE(text.find(press), std::string::npos) << text;
    const std::string release = "public function onStageReleaseOutside (_e:MouseEvent):void\n{\n"
                                "this.stage.removeEventListener (\"mouseUp\", onStageReleaseOutside);\n"
                                "if (!this.contains (_e.target)){\n";
    // The position is kept because the searches below have to begin inside this function; the text
    // before it may hold the press handler.
    const size_t at = text.find(release);
    ASSERT_NE(at, std::string::npos) << text;
    // One function for both features: the second's code comes before any other function.
    EXPECT_LT(text.find("first", at), text.find("second", at)) << text;
    // Starting one character on skips this function's own heading. When no other function follows,
    // find gives npos, the largest value, and the comparison still holds.
    EXPECT_LT(text.find("second", at), text.find("public function", at + 1)) << text;
    // Flash 8 has the event itself.
    delete registry_;
    registry_ = new CEventScripts(movie_);
    Assemble(a, box, kExportFlash8);
    ASSERT_EQ(Entries(box).size(), 1u);
    // Only the first feature was assembled again, hence one entry. 8192 is 0x2000, the mouse
    // group.
    EXPECT_EQ(Entries(box)[0].rfind("8192|onReleaseOutside|8|", 0), 0u) << Entries(box)[0];
}

TEST_F(Features, DragFeatureLimitsAndExportedTexts) {
    CImage* box = Box(0, 0);
    // Without a drag feature both questions answer false, so a caller must look at the result of
    // GetDragLimits before it reads the rectangle.
    EXPECT_FALSE(box->GetUseDragLimits());
    CRect r;
    EXPECT_FALSE(box->GetDragLimits(r));
    auto* drag = Add(box, "FeatureDragDrop");
    // Setting limits also switches use_limits on, which is off by default. The stored rectangle
    // grows to whole pixels: left and top are rounded down, 10.5 to 10 and 20.2 to 20, right and
    // bottom up, 300.1 to 301 and 200.9 to 201.
    box->SetDragLimits(10.5, 20.2, 300.1, 200.9);
    EXPECT_TRUE(box->GetUseDragLimits());
    ASSERT_TRUE(box->GetDragLimits(r));
    EXPECT_TRUE(r.left == 10 && r.top == 20 && r.right == 301 && r.bottom == 201);
    Assemble(drag, box, kExportFlash8);
    EXPECT_EQ(Entries(box), (std::vector<std::string>{"8192|onPress|0|this.startDrag (false,10,20,301,201);\r\n",
                                                       "8192|onRelease|0|this.stopDrag();",
                                                       "8192|onReleaseOutside|0|this.stopDrag();"}));
    delete registry_;
    registry_ = new CEventScripts(movie_);
    Assemble(drag, box, kExportFlash9Abc);
    // The stage's release listener is a method of its own, added at the press: it only ends the drag.
    const std::string stopAnywhere =
        "16||4|public function onStageMouseUpStopDrag (_e:MouseEvent):void\n{\nthis.stopDrag();\n}\n";
    // Flash 8 takes the four edges, but a Flash 9 Rectangle takes a position and a size: 301 - 10
    // = 291 wide and 201 - 20 = 181 high.
    EXPECT_EQ(Entries(box), (std::vector<std::string>{"8192|mouseDown|0|this.startDrag (false,new Rectangle (10,20,291,181));"
                                                      "\r\nthis.stage.addEventListener (\"mouseUp\", "
                                                      "onStageMouseUpStopDrag);\r\n",
                                                      stopAnywhere}));
    // A second drag feature adds no second method.
    Assemble(drag, box, kExportFlash9Abc);
    // Two entries from the first call and one more press handler from the second make three; a
    // repeated stop method would have made four and declared the same function twice.
    EXPECT_EQ(Entries(box).size(), 3u);
    EXPECT_EQ(Entries(box)[2].rfind("8192|mouseDown|", 0), 0u);
    delete registry_;
    registry_ = new CEventScripts(movie_);
    SetTruth(drag, "use_limits", false);
    Assemble(drag, box, kExportFlash9Source);
    Assemble(drag, box, kExportCSharp);
    // Without limits startDrag gets no rectangle. The C# call in between adds nothing, so both
    // entries are from the Flash 9 source mode.
    ASSERT_EQ(Entries(box).size(), 2u);
    EXPECT_EQ(Entries(box)[0].rfind("8192|mouseDown|0|this.startDrag (false);\r\n", 0), 0u);
    EXPECT_EQ(Entries(box)[1], stopAnywhere);
    // A disabled drag feature: not draggable, and no code.
    SetTruth(drag, "enabled", false);
    // Setting the "enabled" property also changes the object's enabled field, which other tests in
    // this suite set directly.
    EXPECT_EQ(drag->enabled, 0);
    delete registry_;
    registry_ = new CEventScripts(movie_);
    Assemble(drag, box, kExportFlash8);
    EXPECT_TRUE(Entries(box).empty());
}

TEST_F(Features, BoundaryJumpsBouncesAndRunsActionsInPreview) {
    struct Case {
        const char* area;
        double x, y;           // the 40 x 20 box's position
        // A jump shifts by the length of the area less the box's size. "inside": -1 + 400 - 40 =
        // 359. "outside" widens the stage by a whole box on each side, 480 in all: -41 + 480 - 40
        // = 399. "halfway" widens it by half a box, and vertically 291 - 320 + 20 = -9. An unknown
        // area counts as "inside".
        double toX, toY;       // after one tick of "jump"
    };
    // The stage is 400 x 300.
    const Case cases[] = {
        {"inside", -1, 10, 359, 10},    {"inside", 361, 10, 1, 10},    {"inside", 10, 281, 10, 1},
        {"inside", 10, 10, 10, 10},     {"anything", -1, -1, 359, 279}, {"outside", -41, 10, 399, 10},
        {"outside", 401, 10, -39, 10},  {"halfway", -21, 10, 379, 10},  {"halfway", 10, 291, 10, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.area) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        g_runs.clear();
        CImage* box = Box(c.x, c.y);
        CObject* boundary = Add(box, "FeatureBoundary");
        SetText(boundary, "area", c.area);
        SetText(boundary, "action", "jump");
        SetText(FeatureActions(boundary), "text", "trace (1);");
        // The answer says that an enabled boundary feature was called, not that something was
        // crossed: the box at (10, 10) touches no edge and still gives true.
        EXPECT_TRUE(box->TickFeatures(kTypeFeatureBoundary, nullptr));
        EXPECT_EQ(box->GetX(), c.toX);
        EXPECT_EQ(box->GetY(), c.toY);
        // The actions run once for a crossing, also for the box at (-1, -1), which jumps on both
        // axes in the same tick.
        EXPECT_EQ(g_runs.size(), c.x == c.toX && c.y == c.toY ? 0u : 1u);
    }
    // Bounce turns one velocity component per tick, the first side crossed.
    g_runs.clear();
    // This box leaves the feature at its defaults, area "inside" and action "bounce". It stands
    // past the left and the top edge at once, and the left is tested first.
    CImage* box = Box(-5, -5);
    box->SetVelocityX(-3);
    box->SetVelocityY(-4);
    CObject* bounce = Add(box, "FeatureBoundary");
    box->TickFeatures(kTypeFeatureBoundary, nullptr);
    EXPECT_EQ(box->GetVelocityX(), 3);
    EXPECT_EQ(box->GetVelocityY(), -4);
    EXPECT_EQ(g_runs.size(), 0u) << "no code, nothing run";
    SetText(FeatureActions(bounce), "text", "trace (1);");
    box->TickFeatures(kTypeFeatureBoundary, nullptr);
    EXPECT_EQ(box->GetVelocityY(), -4) << "the left side is still the first crossed";
    // Brings x back inside while y stays at -5, which makes the top the first side crossed, so now
    // vy turns from -4 to 4.
    box->SetPosition(5, -5);
    box->UpdateMatrix();
    box->TickFeatures(kTypeFeatureBoundary, nullptr);
    EXPECT_EQ(box->GetVelocityY(), 4);
    EXPECT_EQ(g_runs.size(), 2u);
    // "actions" only runs the list; an unknown action does nothing; a disabled feature is not called.
    SetText(bounce, "action", "actions");
    // The box is still 5 pixels above the stage, so the crossing goes on and gives the third run
    // without moving anything.
    box->TickFeatures(kTypeFeatureBoundary, nullptr);
    EXPECT_EQ(g_runs.size(), 3u);
    EXPECT_EQ(box->GetX(), 5);
    SetText(bounce, "action", "stop");
    box->TickFeatures(kTypeFeatureBoundary, nullptr);
    EXPECT_EQ(g_runs.size(), 3u);
    bounce->enabled = 0;
    // With its one boundary feature disabled there is nothing to call, and the answer turns to
    // false.
    EXPECT_FALSE(box->TickFeatures(kTypeFeatureBoundary, nullptr));
}

// "bounce" turns at most one velocity component a tick: the first side crossed of left, right, top and
// bottom, to point back inside; a crossing runs the actions even when the velocity already points
// inside, and touching an edge is no crossing.
TEST_F(Features, BounceTurnsOneVelocityComponentPerTick) {
    // The position stays the same through the tick; only the velocity and the number of runs are
    // compared.
    struct Case {
        double x, y;      // the 40 x 20 box's position on the 400 x 300 stage
        double vx, vy;    // before the tick
        double toVx, toVy;
        bool hit;
    };
    // At x = 361 the right edge is 361 + 40 = 401, past 400, while 360 ends exactly on it and is
    // no hit. In a corner only the horizontal part turns: (-1, -1) moving (-3, -4) becomes (3,
    // -4).
    const Case cases[] = {
        {-1, 10, -3, -4, 3, -4, true},    {361, 10, 3, 4, -3, 4, true},   {10, -1, 3, -4, 3, 4, true},
        {10, 281, 3, 4, 3, -4, true},     {-1, -1, -3, -4, 3, -4, true},  {361, 281, 3, 4, -3, 4, true},
        {361, -1, 3, -4, -3, -4, true},   {-1, 10, 3, -4, 3, -4, true},   {10, 281, 3, -4, 3, -4, true},
        {0, 0, -3, -4, -3, -4, false},    {360, 280, 3, 4, 3, 4, false},  {10, 10, -3, 4, -3, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " moving " + std::to_string(c.vx) + "," +
                     std::to_string(c.vy));
        g_runs.clear();
        CImage* box = Box(c.x, c.y);
        box->SetVelocityX(c.vx);
        box->SetVelocityY(c.vy);
        CObject* bounce = Add(box, "FeatureBoundary");
        SetText(FeatureActions(bounce), "text", "trace (1);");
        box->TickFeatures(kTypeFeatureBoundary, nullptr);
        EXPECT_EQ(box->GetVelocityX(), c.toVx);
        EXPECT_EQ(box->GetVelocityY(), c.toVy);
        EXPECT_EQ(box->GetX(), c.x) << "a bounce moves nothing";
        EXPECT_EQ(box->GetY(), c.y);
        // Counts the crossing, not the change: the row at x = -1 already moving right keeps its
        // velocity and is still expected to run the actions once.
        EXPECT_EQ(g_runs.size(), c.hit ? 1u : 0u);
    }
}

TEST_F(Features, BoundaryExportedTextsForEachAreaAndAction) {
    // The two axes are tested in separate if statements, so a corner crossing moves both in one
    // frame, as in the preview. At x = -1 the first line gives 400 - 40 - 1 = 359. The closing
    // block comes from the one item in the action list.
    const std::string jump8 =
        "Rectangle rect = getBounds(root);\r\nbool action_flag = false;\r\naction_flag = false;\r\n"
        "if (rect.xMin < 0){ position.x = (400 - 0) - (rect.xMax - rect.xMin) + position.x; action_flag = true;}\r\n"
        "else if (rect.xMax > 400){ position.x = position.x - (400 - 0) + (rect.xMax - rect.xMin); action_flag = true;}\r\n"
        "if (rect.yMin < 0){ position.y = (300 - 0) - (rect.yMax - rect.yMin) + position.y; action_flag = true;}\r\n"
        "else if (rect.yMax > 300){ position.y = position.y - (300 - 0) + (rect.yMax - rect.yMin); action_flag = true;}\r\n"
        "if (action_flag){\r\nhit = 1;\r\n}\r\n\r\n";
    // For "halfway" the borders are worked out when the code runs, from the size of the element at
    // that moment: a box 40 wide gets -20 and 420. One else-if chain is enough here, as a single
    // crossing already sets the flag.
    const std::string actions9 =
        "Rectangle rect = getBounds(root);\r\nbool action_flag = false;\r\naction_flag = false;\r\n"
        "float left_border = -rect.width / 2;\r\nfloat top_border = -rect.height / 2;\r\n"
        "float right_border = 400 + rect.width / 2;\r\nfloat bottom_border = 300 + rect.height / 2;\r\n"
        "if (rect.left < left_border) action_flag = true;\r\n"
        "else if (rect.right > right_border) action_flag = true;\r\n"
        "else if (rect.top < top_border) action_flag = true;\r\n"
        "else if (rect.bottom > bottom_border) action_flag = true;\r\n\r\n";
    // The chain of else-ifs is what limits a bounce to one velocity component a frame. Math.abs
    // sets the direction instead of flipping it, so an element that stays past the edge for
    // several frames does not turn back and forth.
    const std::string bounce9 =
        "Rectangle rect = getBounds(root);\r\nbool action_flag = false;\r\naction_flag = false;\r\n"
        "float left_border = -rect.width;\r\nfloat top_border = -rect.height;\r\n"
        "float right_border = 400 + rect.width;\r\nfloat bottom_border = 300 + rect.height;\r\n"
        "if (rect.left < left_border){ velocity.x = Math.abs (velocity.x); action_flag = true;}\r\n"
        "else if (rect.right > right_border){ velocity.x = -Math.abs(velocity.x); action_flag = true;}\r\n"
        "else if (rect.top < top_border){ velocity.y = Math.abs (velocity.y); action_flag = true;}\r\n"
        "else if (rect.bottom > bottom_border){ velocity.y = -Math.abs (velocity.y); action_flag = true;}\r\n\r\n";
    // Flash 8 names the edges xMin, xMax, yMin and yMax where Flash 9 has left, right, top and
    // bottom. For "inside" the stage's own edges are written as numbers and no border variables
    // are needed.
    const std::string bounce8 =
        "Rectangle rect = getBounds(root);\r\nbool action_flag = false;\r\naction_flag = false;\r\n"
        "if (rect.xMin < 0){ velocity.x = Math.abs (velocity.x); action_flag = true;}\r\n"
        "else if (rect.xMax > 400){ velocity.x = -Math.abs(velocity.x); action_flag = true;}\r\n"
        "else if (rect.yMin < 0){ velocity.y = Math.abs (velocity.y); action_flag = true;}\r\n"
        "else if (rect.yMax > 300){ velocity.y = -Math.abs (velocity.y); action_flag = true;}\r\n"
        "if (action_flag){\r\nhit = 1;\r\n}\r\n\r\n";
    const std::string bounceInside9 =
        "Rectangle rect = getBounds(root);\r\nbool action_flag = false;\r\naction_flag = false;\r\n"
        "if (rect.left < 0){ velocity.x = Math.abs (velocity.x); action_flag = true;}\r\n"
        "else if (rect.right > 400){ velocity.x = -Math.abs(velocity.x); action_flag = true;}\r\n"
        "else if (rect.top < 0){ velocity.y = Math.abs (velocity.y); action_flag = true;}\r\n"
        "else if (rect.bottom > 300){ velocity.y = -Math.abs (velocity.y); action_flag = true;}\r\n\r\n";
    // The physics and item flags shape the element and the action list before the code is made:
    // physics allows the velocity lines, an item adds the closing action_flag block.
    struct Case {
        const char* area;
        const char* action;
        bool physics;
        bool item;
        int32_t mode;
        std::string code;
    };
    const Case cases[] = {
        {"inside", "jump", false, true, kExportFlash8, jump8},
        {"halfway", "actions", false, false, kExportFlash9Abc, actions9},
        {"outside", "bounce", true, false, kExportFlash9Abc, bounce9},
        {"inside", "bounce", true, true, kExportFlash8, bounce8},
        {"inside", "bounce", true, false, kExportFlash9Abc, bounceInside9},
        // Without physics a bounce tests the crossing as "actions" does.
        {"halfway", "bounce", false, false, kExportFlash9Abc, actions9},
        {"inside", "stop", false, false, kExportFlash8,
         "Rectangle rect = getBounds(root);\r\nbool action_flag = false;\r\naction_flag = false;\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.area) + " " + c.action);
        delete registry_;
        registry_ = new CEventScripts(movie_);
        // Physics is a sprite's.
        CImage* box = c.physics ? AddElement(movie_, "s") : Box(0, 0);
        // Both the feature and the enable_physics property are set before HasPhysics is asked. If
        // it did not answer as the row says, the bounce rows would test the wrong text, so a
        // mismatch stops the test.
        if (c.physics) box->AddFeature("FeaturePhysics");
        SetBoolean(box, "enable_physics", c.physics);
        ASSERT_EQ(box->HasPhysics(), c.physics);
        CObject* boundary = Add(box, "FeatureBoundary");
        SetText(boundary, "area", c.area);
        SetText(boundary, "action", c.action);
        if (c.item) AddItem(boundary, "hit = 1;");
        // Source text alone writes no actions block.
        if (!c.item) SetText(FeatureActions(boundary), "text", "hit = 2;");
        // Compares the text before translation, still with its C-like declarations such as "bool
        // action_flag". What Assemble registers afterwards has been translated, so only a part of
        // it is checked below.
        EXPECT_EQ(BoundaryScript(boundary, box, c.mode, nullptr), c.code);
        Assemble(static_cast<CFeature*>(boundary), box, c.mode);
        // The translated handler, after the members its declarations became.
        const auto* entries = registry_->Entries(box);
        ASSERT_TRUE(entries != nullptr && !entries->empty());
        // The last entry is taken because the members made from the declarations are registered
        // ahead of the handler that uses them.
        EXPECT_EQ(entries->back().events, kEventEnterFrameHandler);
        EXPECT_EQ(entries->back().flags, kScriptTranslate | kScriptTwoLineBreaks);
        EXPECT_NE(entries->back().code.find("action_flag = false;"), std::string::npos) << entries->back().code;
    }
}

// Goes through AssembleClassScripts instead of assembling features one by one, which shows that
// the walk over a movie finds the sprite's features and hands each the right mode.
TEST_F(Features, TheClassWalkReachesEveryFeatureForFlashEightAndNine) {
    for (int32_t mode : {kExportFlash8, kExportFlash9Abc, kExportCSharp}) {
        SCOPED_TRACE(mode);
        // A movie of its own for each mode, because the walk leaves its entries in that movie's
        // eventScripts; the fixture's registry_ plays no part in this test.
        Held<CMovie> movie(Create<CMovie>("Movie"));
        CImage* sprite = AddElement(movie.get(), "s");
        CObject* press = sprite->AddFeature("FeatureEventMouse");
        AddItem(press, "x = 1;");
        sprite->AddFeature("FeatureCacheAsBitmap");
        CObject* off = sprite->AddFeature("FeatureEventMouse");
        SetText(off, "event", "onRelease");
        AddItem(off, "y = 2;");
        // Switched off although it has an item and another event than the first feature, so if it
        // were written its handler name would appear as a second one in the list.
        off->enabled = 0;
        AssembleClassScripts(movie.get(), mode, 0, nullptr);
        ASSERT_NE(movie->eventScripts, nullptr);
        std::vector<std::string> names;
        bool cache = false;
        if (const auto* entries = movie->eventScripts->Entries(sprite))
            for (const CEventScriptEntry& e : *entries) {
                // Filtering by group leaves out entries that are not mouse handlers, such as the
                // bitmap cache line, which is looked for separately by its exact text.
                if (e.events == kEventMouseHandlers) names.push_back(e.name);
                cache = cache || e.code == "cacheAsBitmap = true;\n";
            }
        // For C# the registry is still made, as asserted above, but neither the event feature nor
        // the marker leaves an entry in it.
        if (mode == kExportCSharp) {
            EXPECT_TRUE(names.empty());
            EXPECT_FALSE(cache);
            continue;
        }
        // The disabled feature writes nothing.
        EXPECT_EQ(names, std::vector<std::string>{mode == kExportFlash8 ? "onPress" : "mouseDown"});
        EXPECT_TRUE(cache);
    }
}
