// The class catalogue and the event-script registry: availability of library classes per export
// mode, the chain of base classes, the Array methods written as source, and the registry's snippets
// with the handler functions and listener registrations they imply.
#include <gtest/gtest.h>

#include <memory>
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

// Sets the engine up once per process, however many tests ask for it. The flag is set before the
// steps run, so a repeated call returns at once.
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
    // A new object gets its first counted reference here, so its refCount is 1 while only the
    // fixture holds it. The tests below count from that. A HeldObject must not be copied, since
    // both copies would release the same reference.
    HeldObject() : object(new CObject(1)) { AddReference(object); }
    ~HeldObject() { ReleaseReference(object); }
};

// The list keeps the order in which the registry added its imports, so comparisons with it also
// check order and repeats.
std::vector<std::string> Imports(CEventScripts& registry) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < registry.Lists().imports.Count(); ++i) out.push_back(registry.Lists().imports.GetAt(i));
    return out;
}

// A text that nothing was written to may have no buffer, so null is read as an empty string.
std::string Text(const CCodeString& text) { return text.data != nullptr ? std::string(text.data, text.length) : ""; }

}  // namespace

TEST(As3Catalogue, RowsAndFlagWordsAsRegistered) {
    const std::vector<CAs3CatalogueEntry>& rows = As3ClassCatalogue();
    ASSERT_EQ(rows.size(), 166u);
    std::set<std::string> names;
    int flash9Only = 0, withImport = 0, global = 0;
    for (const CAs3CatalogueEntry& row : rows) {
        names.insert(row.shortName);
        // Each comparison adds 0 or 1. The three totals expected below, 118, 20 and 28, add up to
        // all 166 rows, so no row carries any other flag word.
        flash9Only += row.flags == 0xa0;
        withImport += row.flags == 0xa4;
        global += row.flags == 0x2a4;
        if (row.parent != nullptr) {
            // A parent is given by name, so each one must itself be in the catalogue, or the chain
            // of base classes would break off there.
            EXPECT_NE(FindAs3CatalogueClass(row.parent), nullptr) << row.path;
        }
    }
    EXPECT_EQ(names.size(), 165u);  // getTimer is registered twice
    EXPECT_EQ(flash9Only, 118);
    EXPECT_EQ(withImport, 20);
    EXPECT_EQ(global, 28);
    EXPECT_STREQ(FindAs3CatalogueClass("indexOf")->path, "http://adobe.com/AS3/2006/builtin.indexOf");
    // Object is not a catalogue entry, which is why the chain of Sprite in the next test ends at
    // EventDispatcher.
    EXPECT_EQ(FindAs3CatalogueClass("Object"), nullptr);
}

TEST(As3Catalogue, ChainOfSpriteListsItsAncestorsNearestFirst) {
    std::vector<const char*> chain;
    AppendAs3LibraryChain(chain, "Sprite");
    std::vector<std::string> got(chain.begin(), chain.end());
    EXPECT_EQ(got, (std::vector<std::string>{"flash.display.Sprite", "flash.display.DisplayObjectContainer",
                                             "flash.display.InteractiveObject", "flash.display.DisplayObject",
                                             "flash.events.EventDispatcher"}));
    // The function appends to the list it is given, so the list is emptied first. An unknown class
    // then adds nothing.
    chain.clear();
    AppendAs3LibraryChain(chain, "NoSuchClass");
    EXPECT_TRUE(chain.empty());
}

// Each row gives the three outcomes of one lookup. In Flash 8, BitmapData is replaced by its full
// path and imported, Timer is refused with a message, and an unknown name passes silently. In
// Flash 9 the name stays as written, shown by the null result, and only the import is added.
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
        // The sink and the registry are made anew for each case, because messages and imports
        // would otherwise carry over from the case before.
        ErrorSink sink;
        CEventScripts registry(nullptr);
        const char* result = CheckAs3ClassAvailable(registry, c.mode, c.name, nullptr);
        // EXPECT_STREQ treats two null pointers as equal and null as different from an empty
        // string, so a null in the table really demands a null result.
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
    // The 165 distinct names less the two builtin entries, which need no import, leave 163.
    // getTimer is looked up twice but imported once.
    EXPECT_EQ(registry.Lists().imports.Count(), 163);  // every distinct name but the two builtin entries
}

TEST(As3Catalogue, UsedArrayMethodsWrittenOnceInOrderOfFirstUse) {
    CEventScripts registry(nullptr);
    // removeValue is asked for twice and must be written once, ahead of last, because the order of
    // first use decides.
    for (const char* name : {"removeValue", "last", "removeValue"})
        CheckAs3ClassAvailable(registry, kExportFlash9Abc, name, nullptr);
    CString text;
    // All functions are written first, followed by one call for each that hides it from
    // enumeration, so that for-in loops over arrays do not meet the added methods.
    WriteArrayMethodPrototypes(registry.Lists(), text);
    EXPECT_STREQ(text.data,
                 "Array.prototype.public::removeValue = function (value:*):void { var i:int = 0; var c:int = this.length; "
                 "while (i < c){ if (this[i] == value){ this.splice (i, 1); return;} i++;}};\n"
                 "Array.prototype.public::last = function ():* { return this[this.length-1];};\n"
                 "Array.prototype.setPropertyIsEnumerable (\"removeValue\", false);\n"
                 "Array.prototype.setPropertyIsEnumerable (\"last\", false);\n\r\n");
    CEventScripts none(nullptr);
    CString empty;
    WriteArrayMethodPrototypes(none.Lists(), empty);
    // With no method used, not even the closing line break is written.
    EXPECT_EQ(empty.length, 0);
}

TEST(As3Catalogue, TranslatedNewExpressionsTakeTheCataloguePath) {
    // Translating script text needs the keyword tables and the type registry, which the catalogue
    // tests above do without.
    InitEngine();
    ErrorSink sink;
    HeldObject holder;
    CEventScripts registry(holder.object);
    CCodeString out;
    // The mode is given twice, on the output text and as an argument of the translation, and both
    // have to agree.
    out.exportMode = kExportFlash8;
    ASSERT_TRUE(TranslateScriptText(out, "var b = new BitmapData (4, 4); var m = new MovieClip ();", kExportFlash8,
                                    holder.object, &registry, nullptr, 0));
    EXPECT_NE(Text(out).find("new flash.display.BitmapData"), std::string::npos) << Text(out);
    EXPECT_NE(Text(out).find("new MovieClip"), std::string::npos) << Text(out);
    // Only BitmapData brings an import. MovieClip is known to Flash 8 under its short name, so it
    // is neither lengthened nor imported.
    EXPECT_EQ(Imports(registry), std::vector<std::string>{"flash.display.BitmapData"});
}

// ---- the registry ----

struct Registration {
    // The members follow the arguments of AddEventScript. The events value is a set of bits, and
    // the selector of a case picks entries by sharing a bit with it.
    int32_t events;
    int32_t mode;
    const char* code;
    const char* name;
    // The cases show these flags: 1 joins codes of one name with commas, 2 keeps the first code
    // per name, 4 refuses code already there, 0x40 ends the code with two line breaks and 0x80
    // makes a listener of the stage.
    int32_t flags;
};

struct RegistryCase {
    const char* what;
    std::vector<Registration> registrations;
    // The mode of the text being written, which each case keeps equal to the mode of its
    // registrations.
    int32_t textMode;
    int32_t selector;
    const char* expected;
};

// Runs each case through an empty registry and compares the whole text written. Selector 0x30
// joins 0x20, which gives the addEventListener lines, and 0x10, which gives the functions.
// Selector 0x20 alone therefore shows only the registration of the stage key listener. In the
// five-snippet case the repeated "down;" carries 0x84, so it is refused within the stage listener,
// while "press2;" differs from "press;" and is kept.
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
         0x20, 0x20, "_elements.root.stage.addEventListener (\"keyDown\", onStageKeyDown);\n"},
        {"a stage listener and the element's handler of one event are two functions",
         {{0x2000, 0x20, "press;", "mouseDown", 0}, {0x2000, 0x20, "down;", "mouseDown", 0x80},
          {0x2000, 0x20, "press2;", "mouseDown", 4}, {0x2000, 0x20, "down;", "mouseDown", 0x84},
          {0x2000, 0x20, "down2;", "mouseDown", 0x80}},
         0x20, 0x30,
         "addEventListener (\"mouseDown\", onMouseDown);\n"
         "_elements.root.stage.addEventListener (\"mouseDown\", onStageMouseDown);\nbuttonMode = true;\n"
         "public function onMouseDown (_e:MouseEvent):void\n{\npress;\r\n\r\npress2;\r\n}\n"
         "public function onStageMouseDown (_e:MouseEvent):void\n{\ndown;\r\n\r\ndown2;\r\n}\n"},
        {"in Flash 8 the stage flag changes nothing",
         {{0x2000, 4, "a;", "onMouseDown", 0}, {0x2000, 4, "b;", "onMouseDown", 0x80}},
         4, 0x20, "function onMouseDown ()\n{\na;\r\n\r\nb;\r\n}\n"},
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
        // The element is declared before the registry, so the registry is destroyed first and
        // gives up its reference while the fixture still holds the object.
        HeldObject element;
        CEventScripts registry(nullptr);
        for (const Registration& r : c.registrations)
            registry.AddEventScript(element.object, nullptr, r.events, r.mode, r.code, r.name, r.flags);
        CCodeString text;
        // Set before writing, since the same event gives an addEventListener line in mode 0x20 but
        // a plain function in mode 4.
        text.exportMode = c.textMode;
        registry.WriteEventScripts(element.object, text, c.selector);
        EXPECT_EQ(Text(text), c.expected);
    }
}

TEST(EventScriptRegistry, EnterFrameNamesTheHandlerByModeAndImportsEvent) {
    HeldObject element;
    CEventScripts registry(nullptr);
    // The name passed for an enter-frame event has no effect: mode 4 gives onEnterFrame and mode
    // 0x20 gives enterFrame.
    registry.AddEventScript(element.object, nullptr, 0x200, 4, "a();", "ignored", 0);
    registry.AddEventScript(element.object, nullptr, 0x200, 0x20, "b();", nullptr, 0);
    const std::vector<CEventScriptEntry>* entries = registry.Entries(element.object);
    // The registry answers with a pointer, so it is checked before it is used, and the size is
    // checked before the entries are indexed.
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].name, "onEnterFrame");
    EXPECT_EQ((*entries)[1].name, "enterFrame");
    // Two enter-frame registrations leave a single import of the event class.
    EXPECT_EQ(Imports(registry), std::vector<std::string>{"flash.events.Event"});
}

TEST(EventScriptRegistry, HoldsItsObjectsUntilItGoesButNotItsExportCopy) {
    HeldObject copy;
    CObject* element = new CObject(1);
    AddReference(element);
    {
        // The constructor's argument is the object that the registry must not count. If the copy
        // owns the registry and the registry counted the copy, neither could ever reach zero.
        CEventScripts registry(copy.object);
        registry.AddEventScript(element, nullptr, 0x10, 0x20, "f();", nullptr, 0);
        registry.AddEventScript(copy.object, nullptr, 0x40, 0x20, "var g;", nullptr, 0);
        // One reference belongs to the test and one to the registry.
        EXPECT_EQ(element->refCount, 2);
        EXPECT_EQ(copy.object->refCount, 1) << "the copy owns the registry";
    }
    // The registry's destructor has given its reference back, so the release below is the last one
    // and frees the object.
    EXPECT_EQ(element->refCount, 1);
    ReleaseReference(element);
}

// The registry packs its texts into blocks: earlier texts stay where they are while later ones fill
// new blocks, a text too large for a block gets one of its own, and a snippet refused as a duplicate
// or joined into a merge leaves nothing behind.
TEST(EventScriptRegistry, TextsStayInPlaceAcrossBlocksAndRefusedSnippetsLeaveNoTrace) {
    HeldObject element;
    CEventScripts registry(nullptr);
    std::vector<std::string> expected;
    const char* first = nullptr;
    for (int i = 0; i < 800; ++i) {
        // The filler of 0 to 96 characters varies the lengths, so texts end at different places in
        // their blocks.
        std::string code = "line_" + std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'x') + ";";
        if (i == 400) code = std::string(100000, 'L');  // larger than any block
        registry.AddEventScript(element.object, nullptr, 0x10, 0x20, code.c_str(), nullptr, 0);
        expected.push_back(code);
        // Refused (the same code again) and merged (a name of its own) registrations between them.
        registry.AddEventScript(element.object, nullptr, 0x10, 0x20, code.c_str(), nullptr, kScriptNoDuplicates);
        registry.AddEventScript(element.object, nullptr, 0x1, 0x20, std::to_string(i % 10).c_str(), "list", kScriptMerge);
        // The address is taken after the first round, once the first code is stored, and compared
        // at the end after all later texts have been added.
        if (first == nullptr) first = registry.Entries(element.object)->front().code.data();
    }
    // The reference is taken after the last registration, because adding entries could make the
    // vector move its storage.
    const std::vector<CEventScriptEntry>& entries = *registry.Entries(element.object);
    // The 800 codes each have an entry of their own and all the merged digits share one.
    ASSERT_EQ(entries.size(), expected.size() + 1);
    size_t k = 0;
    std::string merged;
    for (const CEventScriptEntry& e : entries) {
        if (e.events == 0x1) {
            merged = e.code;
            EXPECT_EQ(e.name, "list");
            continue;
        }
        ASSERT_LT(k, expected.size());
        EXPECT_EQ(std::string(e.code), expected[k]) << k;
        // A string view does not promise a closing NUL, so the byte behind the text is checked
        // separately for code that passes it on as a C string.
        EXPECT_EQ(e.code.c_str()[e.code.size()], 0) << "each text ends with a NUL";
        ++k;
    }
    EXPECT_EQ(entries.front().code.data(), first) << "the first text did not move";
    // There are 800 single digits with 799 commas between them, so 1599 characters.
    EXPECT_EQ(merged.size(), 2 * 800 - 1u);
    EXPECT_EQ(merged.substr(0, 7), "0,1,2,3");
    CCodeString text;
    text.exportMode = 0x20;
    // Selector 0x10 leaves out the merged list, which was registered with 0x1, so the output is
    // exactly the codes one after another with nothing added between them.
    registry.WriteEventScripts(element.object, text, 0x10);
    std::string all;
    for (const std::string& e : expected) all += e;
    EXPECT_EQ(Text(text), all);
}

// The largest text blocks of a registry that goes are kept for the next registry, which takes them
// before it takes new memory; texts written into a kept block are whole.
TEST(EventScriptRegistry, TheNextRegistryTakesTheBlocksOfTheLastOne) {
    HeldObject element;
    const std::string line(1000, 'q');
    // Each code is a little over 1000 characters and ends in its own number, so one fill stores
    // about 400 kB and every entry can be told apart later.
    auto fill = [&](CEventScripts& registry) {
        for (int i = 0; i < 400; ++i)
            registry.AddEventScript(element.object, nullptr, 0x10, 0x20, line + std::to_string(i), nullptr, 0);
    };
    auto registry = std::make_unique<CEventScripts>(nullptr);
    fill(*registry);
    // The spare bytes are measured first because the store is shared by all registries, and
    // earlier tests may already have left blocks in it.
    const size_t before = EventScriptSpareBytes();
    // Destroying the registry is what hands its blocks over, so the kept amount can be read only
    // after this.
    registry.reset();
    const size_t kept = EventScriptSpareBytes();
    EXPECT_GT(kept, before + 200 * 1000) << "most of 400 kB of text was in the largest blocks";
    registry = std::make_unique<CEventScripts>(nullptr);
    fill(*registry);
    EXPECT_LT(EventScriptSpareBytes(), kept) << "the new registry took kept blocks";
    const std::vector<CEventScriptEntry>& entries = *registry->Entries(element.object);
    ASSERT_EQ(entries.size(), 400u);
    // Every 37th entry is compared, from 0 to 370, which samples the texts from beginning to end.
    // One written over leftover bytes of the old registry would show here.
    for (int i = 0; i < 400; i += 37) EXPECT_EQ(std::string(entries[static_cast<size_t>(i)].code), line + std::to_string(i));
}

// A text registered as shared is kept once for every object that registers the same bytes; a refused
// duplicate of it leaves the kept copy intact, and other bytes from the same place get a copy of their own.
TEST(EventScriptRegistry, SharedTextsAreKeptOnceAndStayIntact) {
    HeldObject a, b, c;
    CEventScripts registry(nullptr);
    // All shared registrations pass this one buffer, so the registry sees the same address each
    // time and must still go by the bytes.
    std::string buffer = "function physics () {}\n";
    for (CObject* o : {a.object, b.object, c.object})
        registry.AddEventScript(o, nullptr, 0x10, 0x20, buffer, nullptr, kScriptSharedText);
    // The same text again on one object, refused as a duplicate.
    registry.AddEventScript(c.object, nullptr, 0x10, 0x20, buffer, nullptr, kScriptSharedText | kScriptNoDuplicates);
    registry.AddEventScript(c.object, nullptr, 0x1, 0x20, "var after;\n", nullptr, 0);
    // The length and address stay the same and only one byte changes. A lookup by address alone
    // would wrongly hand back the earlier copy.
    buffer[0] = 'F';  // the same place, other bytes
    registry.AddEventScript(b.object, nullptr, 0x10, 0x20, buffer, nullptr, kScriptSharedText);
    // No registration follows this line, so the reference into the entries stays valid for the
    // checks below.
    const CEventScriptEntry& first = registry.Entries(a.object)->front();
    EXPECT_EQ(first.code, "function physics () {}\n");
    EXPECT_EQ(first.flags, 0) << "the sharing is not kept in the entry";
    // Equal data pointers prove that the objects share one stored copy, which comparing the
    // characters could not show.
    EXPECT_EQ(registry.Entries(b.object)->front().code.data(), first.code.data());
    // The refused duplicate adds no entry, which leaves the shared text and "var after;". That
    // later text also shows that the refusal did not hand the shared bytes out for reuse.
    ASSERT_EQ(registry.Entries(c.object)->size(), 2u);
    EXPECT_EQ(registry.Entries(c.object)->front().code.data(), first.code.data());
    EXPECT_EQ(registry.Entries(c.object)->back().code, "var after;\n");
    EXPECT_EQ(registry.Entries(b.object)->back().code, "Function physics () {}\n");
    EXPECT_EQ(first.code, "function physics () {}\n");
}

// A code is refused as a duplicate wherever it lies inside an entry of its kind and name: at the start,
// at the end, across lines, or the whole entry; a code that differs in one byte anywhere (the first byte
// of a long code, the last, a line break) is registered. Codes of the same length and the same end are
// told apart by the bytes before it.
TEST(EventScriptRegistry, NoDuplicatesFindsTheCodeAnywhereInAnEntry) {
    std::string entry;
    // These lines end in a carriage return and a line feed, but the two added after them end in a
    // line feed alone. That makes a code with the wrong line break a near miss.
    for (int i = 0; i < 12; ++i) entry += "public var velocity_" + std::to_string(i) + ":Number = " + std::to_string(i) + ";\r\n";
    entry += "public var _mx:Number = 0;\npublic var _my:Number = 0;\n";
    // This is exactly the end of the entry, so finding it tests a match that stops at the last
    // byte.
    const std::string kept = "public var _mx:Number = 0;\npublic var _my:Number = 0;\n";
    std::string changedHead = kept;
    changedHead[0] = 'P';
    // Each row pairs a code with whether it occurs byte for byte in the entry. The velocity_3 line
    // is refused with its carriage return and registered without it. The entry followed by a space
    // is longer than the entry itself, so it cannot lie inside it.
    const struct {
        std::string code;
        bool refused;
    } cases[] = {
        {entry, true},
        {entry.substr(0, 40), true},
        {kept, true},
        {changedHead, false},  // same length and end as the one before
        {entry.substr(100, 150), true},
        {entry.substr(0, entry.size() - 1) + "\r", false},
        {"public var velocity_3:Number = 3;\n", false},
        {"public var velocity_3:Number = 3;\r\n", true},
        {";\r", true},
        {";;", false},
        {entry.substr(10, 300), true},
        {entry.substr(10, 299) + "#", false},
        {entry + " ", false},
    };
    // The second round repeats every case with new registries, so a result may not depend on what
    // earlier registries have left behind.
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            HeldObject element;
            CEventScripts registry(nullptr);
            // The entry goes in without the flag. Only the code registered after it is checked for
            // being a duplicate.
            registry.AddEventScript(element.object, nullptr, 0x1, 0x20, entry, nullptr, 0);
            registry.AddEventScript(element.object, nullptr, 0x1, 0x20, c.code, nullptr, kScriptNoDuplicates);
            // A refused code leaves the single entry and an accepted one makes two. The code is
            // printed because the loop gives no other sign of which case failed.
            EXPECT_EQ(registry.Entries(element.object)->size(), c.refused ? 1u : 2u) << "\"" << c.code << "\"";
        }
}
