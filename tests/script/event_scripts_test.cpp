// The class catalogue and the event-script registry: availability of library classes per export
// mode, the chain of base classes, the Array methods written as source, and the registry's snippets
// with the handler functions and listener registrations they imply.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/code_string.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "script/as3_catalogue.h"
#include "script/as_output.h"
#include "script/event_scripts.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "support/error_sink.h"
#include "values/value_units.h"

void InitScriptKeywordTables();
void UseRegistryClassNames();

namespace {

void InitEngine() {
    static bool done = false;
    if (done) return;
    done = true;
    CreateSharedUnits();
    RegisterAllLayers();
    InitScriptKeywordTables();
    UseRegistryClassNames();
    InitScriptRuntime();
}

// A held plain object, released with the fixture.
struct HeldObject {
    CObject* object;
    HeldObject() : object(new CObject(1)) { AddReference(object); }
    ~HeldObject() { ReleaseReference(object); }
};

std::vector<std::string> Imports(CEventScripts& registry) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < registry.Lists().imports.Count(); ++i) out.push_back(registry.Lists().imports.GetAt(i));
    return out;
}

std::string Text(const CCodeString& text) { return text.data != nullptr ? std::string(text.data, text.length) : ""; }

}  // namespace

TEST(As3Catalogue, RowsAndFlagWordsAsRegistered) {
    const std::vector<CAs3CatalogueEntry>& rows = As3ClassCatalogue();
    ASSERT_EQ(rows.size(), 166u);
    std::set<std::string> names;
    int flash9Only = 0, withImport = 0, global = 0;
    for (const CAs3CatalogueEntry& row : rows) {
        names.insert(row.shortName);
        flash9Only += row.flags == 0xa0;
        withImport += row.flags == 0xa4;
        global += row.flags == 0x2a4;
        if (row.parent != nullptr) {
            EXPECT_NE(FindAs3CatalogueClass(row.parent), nullptr) << row.path;
        }
    }
    EXPECT_EQ(names.size(), 165u);  // getTimer is registered twice
    EXPECT_EQ(flash9Only, 118);
    EXPECT_EQ(withImport, 20);
    EXPECT_EQ(global, 28);
    EXPECT_STREQ(FindAs3CatalogueClass("indexOf")->path, "http://adobe.com/AS3/2006/builtin.indexOf");
    EXPECT_EQ(FindAs3CatalogueClass("Object"), nullptr);
}

TEST(As3Catalogue, ChainOfSpriteListsItsAncestorsNearestFirst) {
    std::vector<const char*> chain;
    AppendAs3LibraryChain(chain, "Sprite");
    std::vector<std::string> got(chain.begin(), chain.end());
    EXPECT_EQ(got, (std::vector<std::string>{"flash.display.Sprite", "flash.display.DisplayObjectContainer",
                                             "flash.display.InteractiveObject", "flash.display.DisplayObject",
                                             "flash.events.EventDispatcher"}));
    chain.clear();
    AppendAs3LibraryChain(chain, "NoSuchClass");
    EXPECT_TRUE(chain.empty());
}

TEST(As3Catalogue, AvailabilityImportsAndMessagesByMode) {
    struct Case {
        int32_t mode;
        const char* name;
        const char* result;     // the path to write instead, or null
        const char* import;     // the one import added, or null
        const char* error;      // the message, or null
    };
    const Case cases[] = {
        {kExportFlash8, "BitmapData", "flash.display.BitmapData", "flash.display.BitmapData", nullptr},
        {kExportFlash8, "MovieClip", nullptr, nullptr, nullptr},
        {kExportFlash8, "getTimer", nullptr, nullptr, nullptr},
        {kExportFlash8, "Timer", nullptr, nullptr, "Class 'Timer' not available with Flash 8 export"},
        {kExportFlash8, "NoSuchClass", nullptr, nullptr, nullptr},
        {kExportFlash9Source, "Timer", nullptr, "flash.utils.Timer", nullptr},
        {kExportFlash9Abc, "MovieClip", nullptr, "flash.display.MovieClip", nullptr},
        {kExportFlash9Source, "indexOf", nullptr, nullptr, nullptr},
        {kExportFlash9Abc, "hasOwnProperty", nullptr, nullptr, nullptr},
        {kExportFlash9Source, "NoSuchClass", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorSink sink;
        CEventScripts registry(nullptr);
        const char* result = CheckAs3ClassAvailable(registry, c.mode, c.name, nullptr);
        EXPECT_STREQ(result, c.result);
        std::vector<std::string> expected;
        if (c.import) expected.push_back(c.import);
        EXPECT_EQ(Imports(registry), expected);
        EXPECT_EQ(sink.Last(), c.error ? c.error : "");
    }
}

TEST(As3Catalogue, EveryNameIsAvailableInFlash9) {
    ErrorSink sink;
    CEventScripts registry(nullptr);
    for (const CAs3CatalogueEntry& row : As3ClassCatalogue())
        CheckAs3ClassAvailable(registry, kExportFlash9Source, row.shortName, nullptr);
    EXPECT_TRUE(sink.Empty());
    EXPECT_EQ(registry.Lists().imports.Count(), 163);  // every distinct name but the two builtin entries
}

TEST(As3Catalogue, UsedArrayMethodsWrittenOnceInOrderOfFirstUse) {
    CEventScripts registry(nullptr);
    for (const char* name : {"removeValue", "last", "removeValue"})
        CheckAs3ClassAvailable(registry, kExportFlash9Abc, name, nullptr);
    CString text;
    WriteArrayMethodPrototypes(registry.Lists(), text);
    EXPECT_STREQ(text.data,
                 "Array.prototype.removeValue = function (value:*):void { var i:int = 0; var c:int = this.length; "
                 "while (i < c){ if (this[i] == value){ this.splice (i, 1); return;} i++;}};\n"
                 "Array.prototype.last = function ():* { return this[this.length-1];};\n"
                 "Array.prototype.setPropertyIsEnumerable (\"removeValue\", false);\n"
                 "Array.prototype.setPropertyIsEnumerable (\"last\", false);\n\r\n");
    CEventScripts none(nullptr);
    CString empty;
    WriteArrayMethodPrototypes(none.Lists(), empty);
    EXPECT_EQ(empty.length, 0);
}

TEST(As3Catalogue, TranslatedNewExpressionsTakeTheCataloguePath) {
    InitEngine();
    ErrorSink sink;
    HeldObject holder;
    CEventScripts registry(holder.object);
    CCodeString out;
    out.exportMode = kExportFlash8;
    ASSERT_TRUE(TranslateScriptText(out, "var b = new BitmapData (4, 4); var m = new MovieClip ();", kExportFlash8,
                                    holder.object, &registry, nullptr, 0));
    EXPECT_NE(Text(out).find("new flash.display.BitmapData"), std::string::npos) << Text(out);
    EXPECT_NE(Text(out).find("new MovieClip"), std::string::npos) << Text(out);
    EXPECT_EQ(Imports(registry), std::vector<std::string>{"flash.display.BitmapData"});
}

// ---- the registry ----

struct Registration {
    int32_t events;
    int32_t mode;
    const char* code;
    const char* name;
    int32_t flags;
};

struct RegistryCase {
    const char* what;
    std::vector<Registration> registrations;
    int32_t textMode;
    int32_t selector;
    const char* expected;
};

TEST(EventScriptRegistry, WrittenHandlersAndRegistrations) {
    const RegistryCase cases[] = {
        {"same member function twice with no-duplicates keeps one",
         {{0x10, 0x20, "function f () {}\r\n", nullptr, 4}, {0x10, 0x20, "function f () {}\r\n", nullptr, 4}},
         0x20, 0x10, "function f () {}\r\n"},
        {"without no-duplicates both are written",
         {{0x10, 0x20, "function f () {}\r\n", nullptr, 0}, {0x10, 0x20, "function f () {}\r\n", nullptr, 0}},
         0x20, 0x10, "function f () {}\r\nfunction f () {}\r\n"},
        {"two enter-frame snippets make one listener function and one registration",
         {{0x200, 0x80, "a = 1;", nullptr, 0}, {0x200, 0x80, "b = 2;", nullptr, 0}},
         0x80, 0x30,
         "addEventListener (\"enterFrame\", onEnterFrame);\n"
         "public function onEnterFrame (_e:Event):void\n{\na = 1;\r\n\r\nb = 2;\r\n}\n"},
        {"a mouse snippet sets buttonMode",
         {{0x2000, 0x20, "x = 1;", "mouseDown", 0}},
         0x20, 0x30,
         "addEventListener (\"mouseDown\", onMouseDown);\nbuttonMode = true;\n"
         "public function onMouseDown (_e:MouseEvent):void\n{\nx = 1;\r\n}\n"},
        {"a stage listener",
         {{0x4000, 0x20, "k = 1;", "keyDown", 0x80}},
         0x20, 0x20, "_elements.root.stage.addEventListener (\"keyDown\", onKeyDown);\n"},
        {"a Flash 8 key snippet becomes a function and a key listener",
         {{0x4000, 4, "k = 1;", "onKeyDown", 0}},
         4, 0x20, "function onKeyDown ()\n{\nk = 1;\r\n}\nKey.addListener(this);\r\n"},
        {"merges join the codes with commas",
         {{0x1, 0x20, "1", "v", 1}, {0x1, 0x20, "2", "v", 1}, {0x1, 0x20, "3", "v", 1}},
         0x20, 0x1, "1,2,3"},
        {"once per name",
         {{0x40, 0x20, "g1", "n", 2}, {0x40, 0x20, "g2", "n", 2}},
         0x20, 0x40, "g1"},
        {"empty code registers nothing", {{0x10, 0x20, "", nullptr, 1}, {0x10, 0x20, "", nullptr, 0}}, 0x20, 0x10, ""},
        {"two line breaks", {{0x2, 0x20, "c\n\n\n", nullptr, 0x40}}, 0x20, 0x2, "c\r\n\r\n"},
        {"selection by shared bit in registration order",
         {{0x4, 0x20, "second;", nullptr, 0}, {0x2, 0x20, "first;", nullptr, 0}, {0x40, 0x20, "global;", nullptr, 0}},
         0x20, 0x6, "second;first;"},
    };
    for (const RegistryCase& c : cases) {
        SCOPED_TRACE(c.what);
        HeldObject element;
        CEventScripts registry(nullptr);
        for (const Registration& r : c.registrations)
            registry.AddEventScript(element.object, nullptr, r.events, r.mode, r.code, r.name, r.flags);
        CCodeString text;
        text.exportMode = c.textMode;
        registry.WriteEventScripts(element.object, text, c.selector);
        EXPECT_EQ(Text(text), c.expected);
    }
}

TEST(EventScriptRegistry, EnterFrameNamesTheHandlerByModeAndImportsEvent) {
    HeldObject element;
    CEventScripts registry(nullptr);
    registry.AddEventScript(element.object, nullptr, 0x200, 4, "a();", "ignored", 0);
    registry.AddEventScript(element.object, nullptr, 0x200, 0x20, "b();", nullptr, 0);
    const std::vector<CEventScriptEntry>* entries = registry.Entries(element.object);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].name, "onEnterFrame");
    EXPECT_EQ((*entries)[1].name, "enterFrame");
    EXPECT_EQ(Imports(registry), std::vector<std::string>{"flash.events.Event"});
}

TEST(EventScriptRegistry, HoldsItsObjectsUntilItGoesButNotItsExportCopy) {
    HeldObject copy;
    CObject* element = new CObject(1);
    AddReference(element);
    {
        CEventScripts registry(copy.object);
        registry.AddEventScript(element, nullptr, 0x10, 0x20, "f();", nullptr, 0);
        registry.AddEventScript(copy.object, nullptr, 0x40, 0x20, "var g;", nullptr, 0);
        EXPECT_EQ(element->refCount, 2);
        EXPECT_EQ(copy.object->refCount, 1) << "the copy owns the registry";
    }
    EXPECT_EQ(element->refCount, 1);
    ReleaseReference(element);
}
