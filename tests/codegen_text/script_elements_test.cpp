// Script and actions elements: defaults, the indicator, the upgrade of old files, handler names and
// the event scripts they register for the export.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/code_string.h"
#include "core/object_file.h"
#include "core/string_list.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/script_elements.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "engine_setup.h"
#include "values/value_units.h"

using namespace codegen_test;

namespace {

// What one AddEventScript call left behind. Only the flags and the text are kept; the two trailing
// arguments are checked at the call, the object and the third argument are ignored.
struct Registered {
    int32_t eventFlags;
    std::string text;
};

// Stands in for the export's registry and records what AssembleScript hands over. Translated text
// gets the prefix "T:", so an expected text shows whether the script went through
// ExportScriptParts or was registered as written.
class FakeRegistry : public CEventScriptRegistry {
public:
    CStringList used;
    std::vector<Registered> events;
    std::string translated;  // what ExportScriptParts was given
    bool translateToNothing = false;
    // The flags 0x410 are part of the contract and are checked on each call. With
    // translateToNothing set, the output stays untouched, which is how a script that yields no
    // code looks to the element.
    void ExportScriptParts(CObject*, int32_t, CCodeString& out, const char* scriptText, int32_t flags) override {
        EXPECT_EQ(flags, 0x410);
        translated = scriptText;
        if (!translateToNothing) out += ("T:" + translated + "\r\n").c_str();
    }
    // The text is copied into a std::string, so the record stays valid after the caller's buffer
    // is gone.
    void AddEventScript(CObject*, int32_t eventFlags, int32_t, const char* text, int32_t a, int32_t b) override {
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 8);
        events.push_back({eventFlags, text});
    }
    // Returned by reference, so a handler name added during one AssembleScript call is still taken
    // at the next call on the same registry.
    CStringList& UsedNames() override { return used; }
    // Wraps the name in the bytes 4 and 5, so an element named "mover" gives "\x04mover\x05" in
    // the expected texts.
    void AppendElementLink(CObject* element, CCodeString& out) override {
        out += "\x04";
        out += element->GetName();
        out += "\x05";
    }
};

// Gives back an element with one reference that the caller must release. The cast is not checked
// at run time, so className has to name a script element class.
CScriptElement* NewElement(const char* className, const char* name) {
    CUnit* made = CreateObjectByName(className, nullptr);
    EXPECT_NE(made, nullptr);
    CScriptElement* element = static_cast<CScriptElement*>(made);
    AddReference(element);
    element->SetName(name, 0);
    return element;
}

// The text a method gives; the result is released afterwards.
std::string CallText(CScriptElement* element, const char* method) {
    CMethodCall call(nullptr);
    CUnit* result = element->CallMethod(method, call);
    if (!result) return "<none>";
    // The reference keeps the result alive while its text is copied into the std::string; it may
    // be dropped only after that copy.
    AddReference(result);
    std::string text = result->AsText(nullptr);
    ReleaseReference(result);
    return text;
}

std::string CallIndicator(CScriptElement* element) { return CallText(element, "getIndicator"); }

class ScriptElements : public ::testing::Test {
protected:
    // Runs before each test, but the setup keeps a static flag, so the registry and keyword tables
    // are built once per process.
    void SetUp() override { InitEngineForTest(); }
};

// Puts both element classes through the same checks. They differ in the type id 325, the
// properties page and the display name.
TEST_F(ScriptElements, NewElementDefaults) {
    ErrorSink sink;
    for (const char* className : {"ScriptElement", "ActionsElement"}) {
        CScriptElement* element = NewElement(className, "s");
        // Both classes answer to 323, so an actions element is accepted wherever a script element
        // is asked for; 325 singles out the actions element.
        EXPECT_TRUE(element->IsA(323));
        EXPECT_EQ(element->IsA(325), std::string(className) == "ActionsElement");
        EXPECT_STREQ(element->GetTextProperty("run_mode"), "start");
        EXPECT_FALSE(element->GetBooleanProperty("delay_enable"));
        EXPECT_FALSE(element->GetBooleanProperty("period_enable"));
        // The delay and the period are objects with a mode and a value of their own, and their
        // defaults differ: 0 seconds for the delay, 1 frame for the period.
        CObject* delay = static_cast<CObject*>(element->GetProperty("delay", nullptr));
        EXPECT_STREQ(delay->GetTextProperty("mode"), "seconds");
        EXPECT_EQ(delay->GetNumberProperty("value"), 0);
        ASSERT_NE(element->GetPeriod(), nullptr);
        EXPECT_STREQ(element->GetPeriod()->GetTextProperty("mode"), "frames");
        EXPECT_EQ(element->GetPeriod()->GetNumberProperty("value"), 1);
        ASSERT_NE(element->GetScript(), nullptr);
        EXPECT_STREQ(element->GetScript()->GetText(), "");
        // The script has to know its element as parent from the start, not only after something
        // has been put into it.
        EXPECT_EQ(element->GetScript()->GetParent(), element);
        EXPECT_EQ(element->startShowFlag, 1);
        EXPECT_EQ(CallIndicator(element), "small_start_frame.bitmap");
        bool actions = std::string(className) == "ActionsElement";
        EXPECT_STREQ(element->GetPropertiesPage(),
                     actions ? "properties_element_actions" : "properties_element_script");
        EXPECT_STREQ(element->GetDisplayName(), actions ? "Actions" : "Script");
        ReleaseReference(element);
    }
    // The sink has been listening since before the first element was made, so an error raised
    // during creation fails the test too.
    EXPECT_TRUE(sink.Texts().empty());
}

// Follows one call, getName, to two receivers: the element answers "s" while runMode is 0, and the
// sprite that holds it answers "holder" once runMode is 1.
TEST_F(ScriptElements, RunModeCallsGoToTheSprite) {
    ErrorSink sink;
    CUnit* made = CreateObjectByName("Sprite", nullptr);
    ASSERT_NE(made, nullptr);
    CArray* sprite = static_cast<CArray*>(made);
    AddReference(sprite);
    sprite->SetName("holder", 0);
    CScriptElement* element = NewElement("ScriptElement", "s");
    sprite->AddUnit(element, 1, 2);
    EXPECT_EQ(CallIndicator(element), "small_start_frame.bitmap");
    EXPECT_EQ(CallText(element, "getName"), "s");
    // In run mode the sprite answers.
    element->runMode = 1;
    EXPECT_EQ(CallText(element, "getName"), "holder");
    element->runMode = 0;
    ReleaseReference(element);
    ReleaseReference(sprite);
}

// Calls UpgradeFromFile directly with a file version and the object's data version. Some steps
// depend on the one and some on the other, so the pairs of arguments matter.
TEST_F(ScriptElements, UpgradeOfOldFiles) {
    struct Case {
        const char* mode;  // null: no mode property
        const char* runMode;
    } cases[] = {{nullptr, "every"}, {"first", "start"}, {"start", "start"}, {"frame", "every"}, {"second", "second"}};
    // A new element already has the run mode "start", so the rows that expect "every" or "second"
    // show that the upgrade wrote the property. "first" becomes "start", "frame" becomes "every",
    // and "second" is carried over unchanged.
    for (const Case& c : cases) {
        CScriptElement* element = NewElement("ScriptElement", "s");
        if (c.mode) element->DeclareText("mode", c.mode, 1);
        element->UpgradeFromFile(20070115, 0);
        EXPECT_STREQ(element->GetTextProperty("run_mode"), c.runMode) << (c.mode ? c.mode : "none");
        ReleaseReference(element);
    }
    // Files before the period property: the old frame count becomes the period, truncated.
    CScriptElement* element = NewElement("ScriptElement", "s");
    // 3.7 frames become a period of 3; rounding would give 4.
    element->DeclareNumber("frames", 3.7, 1);
    element->UpgradeFromFile(20060101, 0);
    EXPECT_EQ(element->GetPeriod()->GetNumberProperty("value"), 3);
    // Objects already at data version 1 are left alone.
    element->DeclareText("mode", "frame", 1);
    element->UpgradeFromFile(20060101, 1);
    EXPECT_STREQ(element->GetTextProperty("run_mode"), "every");
    ReleaseReference(element);

    // Actions of very old files move from the element into its script.
    CScriptElement* actions = NewElement("ActionsElement", "a");
    CObject* action = new CObject(1);
    action->SetName("play", 0);
    actions->AddUnit(action, 1, 2);
    // The data version is already 1 here and the action still moves, so this step goes by the file
    // version alone. Afterwards the element is empty and the script holds the one action.
    actions->UpgradeFromFile(20021023, 1);
    EXPECT_EQ(actions->Count(), 0);
    ASSERT_EQ(actions->GetScript()->Count(), 1);
    EXPECT_STREQ(actions->GetScript()->ItemAt(0)->GetName(), "play");
    ReleaseReference(actions);
}

// Saves the element and loads it back as a document root is loaded.
CScriptElement* SavedAndLoaded(CScriptElement* element, const char* name) {
    // Succeeds when the folder already exists, so a test can save several elements. The name keeps
    // their files apart.
    std::filesystem::create_directories(TestTempDir() + "/elements");
    std::string path = TestTempDir() + "/elements/" + name + ".object";
    CObjectFile out;
    out.SetFileName(path.c_str());
    // The order matters: the trailer is set up before the element is saved, Finish closes the
    // content, and only then does the file go to disk.
    out.InitTrailer();
    EXPECT_TRUE(element->Save(out));
    EXPECT_TRUE(out.Finish());
    EXPECT_TRUE(out.SaveToDisk(true));
    CObjectFile in;
    EXPECT_TRUE(in.Open(path.c_str()));
    in.ReadBody();
    // The class is fixed to ScriptElement, so this helper does not suit an actions element. The
    // loaded element carries a reference that the caller releases.
    CScriptElement* loaded = static_cast<CScriptElement*>(CreateObjectByName("ScriptElement", nullptr));
    AddReference(loaded);
    EXPECT_TRUE(loaded->LoadRoot(in));
    return loaded;
}

// Makes two round trips through a file, one with old data that must be converted and one with the
// converted result that must stay as it is.
TEST_F(ScriptElements, LoadingUpgradesOldDataOnce) {
    ErrorSink sink;
    // An element saved before run modes existed: data version 0 and the old mode word.
    CScriptElement* old = NewElement("ScriptElement", "old");
    old->identityWords[0] = 0;
    old->DeclareText("mode", "frame", 1);
    // The run mode is set to "first" on purpose: "every" after loading can then only come from the
    // upgrade, which overrides a run mode that is already there.
    old->SetPropertyUnit("run_mode", NewStringUnit("first"), 0, nullptr);
    CScriptElement* loaded = SavedAndLoaded(old, "old");
    EXPECT_STREQ(loaded->GetTextProperty("run_mode"), "every");
    // Once upgraded it is current data: a run mode chosen afterwards survives the next load.
    loaded->SetPropertyUnit("run_mode", NewStringUnit("second"), 0, nullptr);
    // If the upgrade ran again on this load, the run mode would fall back to "every" and the
    // chosen "second" would be lost.
    CScriptElement* again = SavedAndLoaded(loaded, "again");
    EXPECT_STREQ(again->GetTextProperty("run_mode"), "second");
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    ReleaseReference(again);
    ReleaseReference(loaded);
    ReleaseReference(old);
}

// A handler name joins the capitalised words of the object's name and adds "ElementHandler". The
// calls share one list, and each call enters its result there, so the order of the lines decides
// the numbers.
TEST_F(ScriptElements, HandlerNames) {
    CStringList used;
    EXPECT_STREQ(MakeHandlerName("ball mover", used), "BallMoverElementHandler");
    // The hyphen separates words just as the space does, so both spellings give the same base name
    // and the second use gets the suffix 1.
    EXPECT_STREQ(MakeHandlerName("ball-mover", used), "BallMoverElementHandler1");
    EXPECT_STREQ(MakeHandlerName("ball mover", used), "BallMoverElementHandler2");
    // An identifier cannot begin with a digit, hence the underscore in front.
    EXPECT_STREQ(MakeHandlerName("3d view", used), "_3dViewElementHandler");
    // Quotes, semicolons and parentheses are dropped, since the name is written into script code
    // as an identifier.
    EXPECT_STREQ(MakeHandlerName("\"; evil()", used), "EvilElementHandler");
}

// Compares the registered text byte for byte. In the "start" rows the call comes before a plain
// function and the body is translated; in the other registered rows a public function with a void
// result comes first, holds the script as written, and is called after it.
TEST_F(ScriptElements, RegisteredEventScripts) {
    struct Case {
        const char* runMode;
        int32_t eventFlags;  // 0: nothing registered
        const char* text;
        int32_t exportMode = 0x80;
    } cases[] = {
        {"start", 4, "MoverElementHandler();\nfunction MoverElementHandler()\n{\n\x04mover\x05T:x = 1;\r\n}\n"},
        // Only the modes whose code carries object links start with the element's link.
        {"start", 4, "MoverElementHandler();\nfunction MoverElementHandler()\n{\nT:x = 1;\r\n}\n", 0x20},
        {"first", 4, "public function MoverElementHandler():void\n{\nx = 1;\r\n}\nMoverElementHandler();\n"},
        {"second", 0x100, "public function MoverElementHandler():void\n{\nx = 1;\r\n}\nMoverElementHandler();\n"},
        {"every", 0x200, "public function MoverElementHandler():void\n{\nx = 1;\r\n}\nMoverElementHandler();\n"},
        {"other", 0, nullptr},
    };
    // Each case gets a fresh registry. With a shared one the second row would already be named
    // MoverElementHandler1 and no longer match.
    for (const Case& c : cases) {
        FakeRegistry registry;
        CScriptElement* element = NewElement("ScriptElement", "mover");
        element->SetPropertyUnit("run_mode", NewStringUnit(c.runMode), 0, nullptr);
        element->GetScript()->SetText("x = 1;");
        element->AssembleScript(registry, c.exportMode, nullptr);
        if (c.eventFlags == 0) {
            // The row "other" has a null text, so it must be settled here and never reach the text
            // comparison below.
            EXPECT_TRUE(registry.events.empty()) << c.runMode;
        } else {
            // Stops the test when nothing was registered, because the next lines index the first
            // event.
            ASSERT_EQ(registry.events.size(), 1u) << c.runMode;
            EXPECT_EQ(registry.events[0].eventFlags, c.eventFlags);
            EXPECT_EQ(registry.events[0].text, c.text) << c.runMode;
        }
        ReleaseReference(element);
    }
    // The actions' code comes first, one per line, then the text.
    SetWriteItemsCodeHook([](CActionScript* script, CString& code) {
        // The action's name serves as its code here, so "stop();" followed by the line end comes
        // ahead of "y = 2;" in the translated text.
        for (int32_t i = 0; i < script->Count(); ++i) {
            code += script->ItemAt(i)->GetName();
            code += "\r\n";
        }
    });
    FakeRegistry registry;
    CScriptElement* actions = NewElement("ActionsElement", "acts");
    CObject* action = new CObject(1);
    action->SetName("stop();", 0);
    actions->GetScript()->AddUnit(action, 1, 2);
    actions->GetScript()->SetText("y = 2;");
    // The run mode is left at its default "start", the mode whose text passes through
    // ExportScriptParts; that is what fills registry.translated.
    actions->AssembleScript(registry, 4, nullptr);
    EXPECT_EQ(registry.translated, "stop();\r\ny = 2;");
    // The hook is shared by the whole process, so it is removed before another test assembles a
    // script.
    SetWriteItemsCodeHook(nullptr);
    ReleaseReference(actions);
}

// Three separate reasons keep a script out of the export: no text, a disabled element, and a text
// that translates to nothing. They share one registry, so the single check at the end covers them
// together.
TEST_F(ScriptElements, NothingRegistered) {
    FakeRegistry registry;
    CScriptElement* empty = NewElement("ScriptElement", "e");
    empty->AssembleScript(registry, 0x20, nullptr);
    CScriptElement* disabled = NewElement("ScriptElement", "d");
    disabled->GetScript()->SetText("x = 1;");
    disabled->enabled = 0;
    disabled->AssembleScript(registry, 0x20, nullptr);
    CScriptElement* blank = NewElement("ScriptElement", "b");
    blank->GetScript()->SetText("// nothing");
    // Set only now, after the disabled element has been assembled, so that its result does not
    // depend on an empty translation.
    registry.translateToNothing = true;
    blank->AssembleScript(registry, 0x20, nullptr);
    EXPECT_TRUE(registry.events.empty());
    ReleaseReference(empty);
    ReleaseReference(disabled);
    ReleaseReference(blank);
}

}  // namespace
