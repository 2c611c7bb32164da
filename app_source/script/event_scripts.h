// The event-script registry of one export or run: for every object that exports code, the snippets
// registered for an event or for a place in its generated class, each with its handler name and
// export mode; the writers ask for the snippets of one kind at a time and get the implied handler
// functions and listener registrations with them. The registry also holds what the export collects
// for its ActionScript source (imports, used Array methods, add-on classes, names in use) and answers
// the script writer's class check from the class catalogue. Objects with snippets are held until the
// registry goes, all but the export copy, which owns the registry.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/string_list.h"
#include "script/as3_catalogue.h"
#include "script/as_output.h"
#include "script/script_elements.h"

class CCodeString;
class CObject;
class CScriptContext;

// Event flags: the kind of a snippet (a writer selects those sharing a bit with its selector).
enum : int32_t {
    kEventMemberVariables = 0x1,
    kEventConstructorFirst = 0x2,
    kEventConstructorSecond = 0x4,
    kEventMemberFunctions = 0x10,
    kEventConstructorThird = 0x20,
    kEventGlobals = 0x40,
    kEventClassDefinitions = 0x80,
    kEventTimelineFrameCode = 0x100,
    kEventEnterFrameHandler = 0x200,
    kEventPlayerFunctions = 0x800,
    kEventPlayerFrameStep = 0x1000,
    kEventMouseHandlers = 0x2000,
    kEventKeyHandlers = 0x4000,
    kEventOtherHandlers = 0x8000,
    kEventMemberHandler = 0x10000,
    kEventPlayerTables = 0x20000,
};

// Registration flags.
enum : int32_t {
    kScriptMerge = 0x1,            // join the code to an entry of the same kind and name with a comma
    kScriptOncePerName = 0x2,      // nothing when an entry of the name exists
    kScriptNoDuplicates = 0x4,     // nothing when an entry of the kind and name contains the code
    kScriptTranslate = 0x8,        // the code is a script of our language, translated into parts
    kScriptTwoLineBreaks = 0x40,   // the code ends with exactly two line breaks
    kScriptStageListener = 0x80,   // the AS3 listener of the entry is added on the stage
    // With kScriptStageListener: the AS3 stage listener of a release away from the object after a press
    // on it. The object's press adds it (the registrant writes that line, naming the listener by
    // As3ListenerName); it removes itself at the next release and runs the code only when that release
    // is outside the object. The constructor adds nothing.
    kScriptReleaseOutside = 0x200,
    // The same text is registered for many objects (a template, a fixed function): the registry keeps
    // one copy of it for all of them. Not kept in the entry's flags.
    kScriptSharedText = 0x100000,
};

// A text the registry holds: a view of its text store, always followed by a NUL, valid while the
// registry lives.
class CEventScriptText : public std::string_view {
public:
    constexpr CEventScriptText() : std::string_view("", 0) {}
    constexpr CEventScriptText(const char* text, size_t length) : std::string_view(text, length) {}
    const char* c_str() const { return data(); }
    operator std::string() const { return std::string(data(), size()); }
};
// The name of the AS3 listener function of the handler: "on", or "onStage" for a stage listener, and
// the handler name with its first character upper-cased.
std::string As3ListenerName(std::string_view handler, int32_t flags);

std::string operator+(const std::string& a, const CEventScriptText& b);
std::string operator+(const char* a, const CEventScriptText& b);
std::string operator+(const CEventScriptText& a, const char* b);

// The texts of one registry, packed one after another into blocks that never move.
class CEventScriptTextStore {
public:
    CEventScriptTextStore() = default;
    ~CEventScriptTextStore();
    CEventScriptTextStore(const CEventScriptTextStore&) = delete;
    CEventScriptTextStore& operator=(const CEventScriptTextStore&) = delete;

    // Room for a text of that many bytes (and its NUL); Finish ends the text written there.
    char* Room(size_t length);
    CEventScriptText Finish(char* text, size_t length);
    // A copy of the bytes.
    CEventScriptText Add(const char* text, size_t length);
    // Gives back the room of the text stored last.
    void DropLast(const CEventScriptText& text);

private:
    std::vector<char*> blocks_;
    std::vector<bool> largest_;  // per block: of the largest standard size (kept for the next store)
    char* at_ = nullptr;   // free room in the current block
    size_t left_ = 0;
    size_t nextBlock_ = 4096;
};

// The bytes of text blocks kept from registries that went, for the next registry to use.
size_t EventScriptSpareBytes();

struct CEventScriptEntry {
    int32_t events = 0;
    CEventScriptText name;
    CEventScriptText code;
    int32_t mode = 0;
    int32_t flags = 0;
};

class CEventScripts : public CEventScriptRegistry, public CScriptExport {
public:
    // The export copy (or run copy) the registry prepares; not held.
    explicit CEventScripts(CObject* exportCopy);
    ~CEventScripts() override;
    CEventScripts(const CEventScripts&) = delete;
    CEventScripts& operator=(const CEventScripts&) = delete;

    CObject* ExportCopy() const { return exportCopy_; }
    CAs3ExportLists& Lists() { return lists_; }

    // Registers a snippet on the object; the source (or null) is the object script errors point at.
    void AddEventScript(CObject* object, CObject* source, int32_t events, int32_t mode, const char* code,
                        const char* name, int32_t flags);
    // The same for code whose length is known.
    void AddEventScript(CObject* object, CObject* source, int32_t events, int32_t mode, const std::string& code,
                        const char* name, int32_t flags);
    // Registers code that runs when a press on the object is released away from it: in ActionScript 3 a
    // stage listener (handler "releaseOutside") that the object's press adds; in Flash 8 the object's
    // onReleaseOutside handler.
    void AddReleaseOutsideScript(CObject* object, CObject* source, int32_t events, int32_t mode,
                                 const std::string& code, int32_t flags);
    // Appends the selected snippets of the object to the text, with the handler functions and
    // listener registrations the selector implies for the text's export mode.
    void WriteEventScripts(CObject* object, CCodeString& text, int32_t selector);
    bool WriteEventListenerFunction(CObject* object, CCodeString& text, int32_t bit);
    bool WriteEventListenerRegistration(CObject* object, CCodeString& text, int32_t bit);
    // Translates the script for the mode, appends the statements that belong to no part to the text and
    // registers the parts: member variables and functions on the object, globals and class
    // definitions on the export copy.
    void ExportScriptParts(CObject* object, CObject* source, int32_t mode, CCodeString& text, const char* script,
                           int32_t flags);
    // The object's directives, handed to the translator with every script (unique).
    void AddDirective(CObject* object, const char* directive);

    // Room for that many objects without growing the index (a walk calls it before it registers).
    void Reserve(size_t objects);
    // Gives back the room the entry lists grew into (a walk calls it once it has registered everything).
    void Compact();

    // The object's entries in registration order (null when it has none).
    const std::vector<CEventScriptEntry>* Entries(const CObject* object) const;
    // The codes of the entries of that handler name, each followed by a line break.
    std::string HandlerCode(const CObject* object, const char* name) const;

    // The class check of the script writer (see CheckAs3ClassAvailable below).
    const char* CheckAs3ClassAvailable(int32_t exportMode, const char* name, CScriptContext* ctx) override;
    CObject* ExportObject() override { return exportCopy_; }
    const char* ElementExportName(CObject* object) override;

    // CEventScriptRegistry, as the script elements use it: the second argument is no handler name,
    // the third the registration flags.
    void ExportScriptParts(CObject* element, int32_t exportMode, CCodeString& out, const char* scriptText,
                           int32_t flags) override;
    void AddEventScript(CObject* element, int32_t eventFlags, int32_t exportMode, const char* text,
                        int32_t argument1, int32_t argument2) override;
    CStringList& UsedNames() override { return usedNames_; }
    void AppendElementLink(CObject* element, CCodeString& out) override;

private:
    struct ObjectScripts {
        CObject* object = nullptr;  // held
        std::vector<CEventScriptEntry> entries;
        CStringList directives;
    };
    ObjectScripts& Of(CObject* object);  // never null
    const ObjectScripts* Find(const CObject* object) const;
    void AddTranslatedScript(CObject* object, CObject* source, int32_t mode, CCodeString& text, const char* script);

    // Registers the code of that length (a NUL follows it).
    void AddCode(CObject* object, CObject* source, int32_t events, int32_t mode, const char* code, size_t length,
                 const char* name, int32_t flags);
    // A stored copy of the shared text, or an empty text.
    CEventScriptText FindSharedText(const char* code, size_t length) const;
    // The handler name as an entry keeps it.
    CEventScriptText HandlerName(std::string_view name);

    CObject* exportCopy_;
    CEventScriptTextStore texts_;
    // The shared texts registered last: where the caller had each and the stored copy.
    struct SharedText {
        const char* from;
        CEventScriptText text;
    };
    std::vector<SharedText> shared_;
    CAs3ExportLists lists_;
    bool eventImportAdded_ = false;  // the import of the enter-frame handlers' event is in lists_
    CStringList usedNames_;
    std::deque<ObjectScripts> objects_;  // never moved once made
    // The object index: open-addressed slots (a power of two in number, at most half in use; a null
    // object is free), without a node per object.
    struct IndexSlot {
        const CObject* object;
        ObjectScripts* scripts;
    };
    std::vector<IndexSlot> index_;
    size_t indexed_ = 0;
    size_t SlotOf(const CObject* object) const;
    void GrowIndex(size_t objects);
    // The object registered last: a class's code arrives object by object.
    ObjectScripts* last_ = nullptr;
};

// The catalogue check of a name that generated or translated code uses: in Flash 8 a catalogue
// class that Flash 8 lacks is reported ("Class '%s' not available with %s export"), a global class
// passes unchanged and any other gives its full path and adds its import; in Flash 9 the class's
// import is added (none for the builtin entries), a used Array method is noted and an add-on class
// registers its class text. The full path to write instead of the name, or null.
const char* CheckAs3ClassAvailable(CEventScripts& registry, int32_t mode, const char* name, CScriptContext* ctx);

// Runs the handler of that name in the program's player: a script or function held in the object's
// property of that name, else the code registered for it in any live registry (made into a script
// held by that property, so later calls find it there). False when there was nothing to run.
bool RunRegisteredEventScript(CObject* object, const char* name, CScriptContext* ctx);

// The class-script walk of a run copy or export copy for an export mode, installed by the code
// generation; until then a run assembles nothing.
using ClassScriptAssembler = void (*)(CObject* copy, int32_t mode, CScriptContext* ctx);
void SetClassScriptAssembler(ClassScriptAssembler assembler);
void AssembleClassScriptsOf(CObject* copy, int32_t mode, CScriptContext* ctx);
