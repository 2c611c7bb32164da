#include "script/event_scripts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/code_string.h"
#include "core/text_string.h"
#include "object/object.h"
#include "object/object_paths.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/action_script.h"
#include "script/addons.h"
#include "script/compiled_units.h"
#include "script/engine_entry.h"
#include "script/function_call.h"
#include "object/script_context.h"
#include "values/value_units.h"

namespace {

// The registries alive now, so that the player's tick finds the code registered for an element.
std::vector<CEventScripts*>& LiveRegistries() {
    static std::vector<CEventScripts*>* list = new std::vector<CEventScripts*>;
    return *list;
}

bool SharesBit(int32_t a, int32_t b) { return (a & b) != 0; }

// Makes the text end with exactly n CR LF pairs.
void EndWithLineBreaks(std::string& text, int n) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    for (int i = 0; i < n; ++i) text += "\r\n";
}

bool IsAs3Text(int32_t mode) { return SharesBit(mode, kExportFlash9Source | kExportFlash9Abc); }

// "on" and the handler name with its first character upper-cased.
std::string ListenerFunctionName(const std::string& handler) {
    std::string name = "on" + handler;
    if (name.size() > 2 && name[2] >= 'a' && name[2] <= 'z') name[2] = static_cast<char>(name[2] - 'a' + 'A');
    return name;
}

const char* ListenerParameterType(int32_t bit) {
    if (bit == kEventKeyHandlers) return "KeyboardEvent";
    if (bit == kEventMouseHandlers) return "MouseEvent";
    return "Event";
}

bool BeginsWithHttp(const char* path) { return CompareNoCaseN(path, "http", 4) == 0; }

}  // namespace

CEventScripts::CEventScripts(CObject* exportCopy) : exportCopy_(exportCopy) {
    FillAs3ClassCatalogue();
    LiveRegistries().push_back(this);
}

CEventScripts::~CEventScripts() {
    std::vector<CEventScripts*>& live = LiveRegistries();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
        if ((*it)->object != exportCopy_) ReleaseReference((*it)->object);
}

CEventScripts::ObjectScripts& CEventScripts::Of(CObject* object) {
    auto found = byObject_.find(object);
    if (found != byObject_.end()) return *found->second;
    objects_.push_back(std::make_unique<ObjectScripts>());
    ObjectScripts* scripts = objects_.back().get();
    scripts->object = object;
    // The export copy owns the registry: holding it would keep both alive.
    if (object != exportCopy_) AddReference(object);
    byObject_.emplace(object, scripts);
    return *scripts;
}

const CEventScripts::ObjectScripts* CEventScripts::Find(const CObject* object) const {
    auto found = byObject_.find(object);
    return found == byObject_.end() ? nullptr : found->second;
}

const std::vector<CEventScriptEntry>* CEventScripts::Entries(const CObject* object) const {
    const ObjectScripts* scripts = Find(object);
    return scripts != nullptr ? &scripts->entries : nullptr;
}

std::string CEventScripts::HandlerCode(const CObject* object, const char* name) const {
    std::string code;
    const ObjectScripts* scripts = Find(object);
    if (scripts == nullptr || name == nullptr) return code;
    for (const CEventScriptEntry& entry : scripts->entries) {
        if (entry.name != name) continue;
        code += entry.code;
        code += "\r\n";
    }
    return code;
}

void CEventScripts::AddDirective(CObject* object, const char* directive) {
    if (object != nullptr && directive != nullptr) Of(object).directives.AddUnique(directive);
}

void CEventScripts::AddEventScript(CObject* object, CObject* source, int32_t events, int32_t mode, const char* code,
                                   const char* name, int32_t flags) {
    if (object == nullptr || code == nullptr || code[0] == 0) return;
    std::string handler = name != nullptr ? name : "";
    if (flags & kScriptOncePerName) {
        if (const ObjectScripts* scripts = Find(object))
            for (const CEventScriptEntry& entry : scripts->entries)
                if (entry.name == handler) return;
    }
    CCodeString text;
    text.exportMode = mode;
    if (source != nullptr && SharesBit(mode, kExportFlash9Abc | kExportFlash8 | kExportEditor)) AppendElementLink(source, text);
    if (flags & kScriptTranslate)
        AddTranslatedScript(object, source, mode, text, code);
    else
        text += code;
    std::string snippet(text.data != nullptr ? text.data : "", static_cast<size_t>(text.length));
    if (flags & kScriptTwoLineBreaks) EndWithLineBreaks(snippet, 2);
    if (events & kEventEnterFrameHandler) {
        AddScriptImport(lists_, "flash.events.Event");
        if (SharesBit(mode, kExportEditor | kExportFlash8))
            handler = "onEnterFrame";
        else if (SharesBit(mode, kExportFlash9Source | kExportFlash9Abc | kExportCSharp))
            handler = "enterFrame";
    }
    ObjectScripts& scripts = Of(object);
    for (CEventScriptEntry& entry : scripts.entries) {
        if (!SharesBit(entry.events, events) || entry.name != handler) continue;
        if ((flags & kScriptNoDuplicates) && entry.code.find(snippet) != std::string::npos) return;
        if (flags & kScriptMerge) {
            if (!entry.code.empty()) entry.code += ',';
            entry.code += snippet;
            return;
        }
    }
    scripts.entries.push_back({events, handler, snippet, mode, flags});
}

void CEventScripts::WriteEventScripts(CObject* object, CCodeString& text, int32_t selector) {
    if (const ObjectScripts* scripts = Find(object))
        for (const CEventScriptEntry& entry : scripts->entries)
            if (SharesBit(entry.events, selector)) text += entry.code.c_str();
    if ((text.exportMode & kExportFlash8) && (selector & kEventConstructorThird)) {
        WriteEventListenerFunction(object, text, kEventEnterFrameHandler);
        WriteEventListenerFunction(object, text, kEventMouseHandlers);
        if (WriteEventListenerFunction(object, text, kEventKeyHandlers)) {
            text += "Key.addListener(this);";
            text += NewLine();
        }
    }
    if (!IsAs3Text(text.exportMode)) return;
    // The timeline player's tables (selector 0x20000) are written by the timeline player's writer.
    static const int32_t kListenerBits[] = {kEventEnterFrameHandler, kEventMouseHandlers, kEventKeyHandlers,
                                            kEventOtherHandlers};
    if (selector & kEventConstructorThird)
        for (int32_t bit : kListenerBits) WriteEventListenerRegistration(object, text, bit);
    if (selector & kEventMemberFunctions)
        for (int32_t bit : kListenerBits) WriteEventListenerFunction(object, text, bit);
}

bool CEventScripts::WriteEventListenerFunction(CObject* object, CCodeString& text, int32_t bit) {
    const ObjectScripts* scripts = Find(object);
    if (scripts == nullptr) return false;
    const std::vector<CEventScriptEntry>& entries = scripts->entries;
    std::vector<bool> used(entries.size(), false);
    bool wrote = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (used[i] || !(entries[i].events & bit)) continue;
        std::string code = entries[i].code;
        for (size_t j = i + 1; j < entries.size(); ++j) {
            if (used[j] || !(entries[j].events & bit) || entries[j].name != entries[i].name) continue;
            EndWithLineBreaks(code, 2);
            code += entries[j].code;
            used[j] = true;
        }
        EndWithLineBreaks(code, 1);
        std::string function;
        if (IsAs3Text(text.exportMode)) {
            function = "public function " + ListenerFunctionName(entries[i].name) + " (_e:" +
                       ListenerParameterType(bit) + "):void\n{\n" + code + "}\n";
        } else {
            function = "function " + entries[i].name + " ()\n{\n" + code + "}\n";
        }
        text += function.c_str();
        wrote = true;
    }
    return wrote;
}

bool CEventScripts::WriteEventListenerRegistration(CObject* object, CCodeString& text, int32_t bit) {
    const ObjectScripts* scripts = Find(object);
    if (scripts == nullptr) return false;
    std::vector<std::string> lines;
    for (const CEventScriptEntry& entry : scripts->entries) {
        if (!(entry.events & bit)) continue;
        std::string line = (entry.flags & kScriptStageListener) ? "_elements.root.stage." : "";
        line += "addEventListener (\"" + entry.name + "\", " + ListenerFunctionName(entry.name) + ");\n";
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
    for (const std::string& line : lines) text += line.c_str();
    if (!lines.empty() && bit == kEventMouseHandlers) text += "buttonMode = true;\n";
    return !lines.empty();
}

void CEventScripts::AddTranslatedScript(CObject* object, CObject* source, int32_t mode, CCodeString& text,
                                        const char* script) {
    CExportScriptParts parts(kPartsClassesApart | kPartsVariablesApart | (IsAs3Text(mode) ? kPartsFunctionsApart : 0));
    ObjectScripts& scripts = Of(object);
    if (scripts.directives.Count() > 0) parts.defines = &scripts.directives;
    TranslateScriptText(text, script, mode, object, this, &parts, kWriteVariablesApart | kWriteGuardedVariables);
    // The lists may grow while the parts are registered (a part that is itself translated); the texts
    // are copied first.
    auto each = [](const CStringList& list, auto&& add) {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < list.Count(); ++i) texts.emplace_back(list.GetAt(i) != nullptr ? list.GetAt(i) : "");
        for (const std::string& t : texts) add(t.c_str());
    };
    CObject* copy = exportCopy_ != nullptr ? exportCopy_ : object;
    each(parts.variableDeclarations, [&](const char* t) { AddEventScript(object, source, kEventMemberVariables, mode, t, nullptr, 0); });
    each(parts.functionTexts, [&](const char* t) { AddEventScript(object, source, kEventMemberFunctions, mode, t, nullptr, 0); });
    each(parts.globalDeclarations, [&](const char* t) { AddEventScript(copy, source, kEventGlobals, mode, t, nullptr, 0); });
    each(parts.classTexts, [&](const char* t) { AddEventScript(copy, source, kEventClassDefinitions, mode, t, nullptr, 0); });
}

void CEventScripts::ExportScriptParts(CObject* object, CObject* source, int32_t mode, CCodeString& text,
                                      const char* script, int32_t flags) {
    (void)flags;
    if (object == nullptr || script == nullptr) return;
    AddTranslatedScript(object, source, mode, text, script);
}

void CEventScripts::ExportScriptParts(CObject* element, int32_t exportMode, CCodeString& out, const char* scriptText,
                                      int32_t flags) {
    ExportScriptParts(element, nullptr, exportMode, out, scriptText, flags);
}

void CEventScripts::AddEventScript(CObject* element, int32_t eventFlags, int32_t exportMode, const char* text,
                                   int32_t argument1, int32_t argument2) {
    (void)argument1;
    AddEventScript(element, nullptr, eventFlags, exportMode, text, nullptr, argument2);
}

void CEventScripts::AppendElementLink(CObject* element, CCodeString& out) {
    if (element == nullptr) return;
    CString path;
    element->GetPath(path, kPathRoot, nullptr, false);
    out += "\x04";
    out += path;
    out += "\x05";
}

const char* CEventScripts::ElementExportName(CObject* object) { return object != nullptr ? object->GetName() : ""; }

const char* CEventScripts::CheckAs3ClassAvailable(int32_t exportMode, const char* name, CScriptContext* ctx) {
    return ::CheckAs3ClassAvailable(*this, exportMode, name, ctx);
}

namespace {

void ReportNotAvailable(const char* name, int32_t mode, CScriptContext* ctx) {
    char message[512];
    std::snprintf(message, sizeof message, "Class '%s' not available with %s export", name, GetExportModeName(mode));
    ReportScriptError(message, ctx);
}

// The add-on class of that name, as a row of the add-on class lists, or -1.
int32_t FindAddonClass(const char* name) { return AddonClassNames().Find(name); }

}  // namespace

const char* CheckAs3ClassAvailable(CEventScripts& registry, int32_t mode, const char* name, CScriptContext* ctx) {
    if (name == nullptr || name[0] == 0) return nullptr;
    const CAs3CatalogueEntry* entry = FindAs3CatalogueClass(name);
    CAs3ExportLists& lists = registry.Lists();
    if ((mode & kExportFlash8) && entry != nullptr) {
        if (entry->flags & kAs3GlobalInFlash8) return nullptr;
        if (!SharesBit(entry->flags, mode)) {
            ReportNotAvailable(name, mode, ctx);
            return nullptr;
        }
        if (!BeginsWithHttp(entry->path)) AddScriptImport(lists, entry->path);
        return entry->path;
    }
    if (SharesBit(mode, kExportFlash9Source | kExportFlash9Abc)) {
        if (entry != nullptr) {
            if (!SharesBit(entry->flags, mode))
                ReportNotAvailable(name, mode, ctx);
            else if (!BeginsWithHttp(entry->path))
                AddScriptImport(lists, entry->path);
            return nullptr;
        }
        int32_t method = FindAs3ArrayMethod(name);
        if (method >= 0) {
            if (std::find(lists.arrayMethods.begin(), lists.arrayMethods.end(), method) == lists.arrayMethods.end())
                lists.arrayMethods.push_back(method);
            return nullptr;
        }
        int32_t addon = FindAddonClass(name);
        if (addon >= 0 && registry.ExportCopy() != nullptr) {
            int32_t flags = kScriptOncePerName | ((mode & kExportFlash9Source) ? kScriptTranslate : 0);
            registry.AddEventScript(registry.ExportCopy(), nullptr, kEventClassDefinitions, mode,
                                    AddonClassTexts().GetAt(addon), name, flags);
        }
        return nullptr;
    }
    if ((mode & kExportFlash8) && FindAddonClass(name) >= 0) lists.addonClasses.AddUnique(name);
    return nullptr;
}

bool RunRegisteredEventScript(CObject* object, const char* name, CScriptContext* ctx) {
    if (object == nullptr || name == nullptr) return false;
    int32_t index = object->FindProperty(name);
    CUnit* held = index >= 0 ? object->PropertyValue(index) : nullptr;
    if (held != nullptr && held->IsActionScript()) {
        CActionScript* script = static_cast<CActionScript*>(held);
        AddReference(script);
        EngineExecute(script, object->GetSpriteObject(), ctx);
        ReleaseReference(script);
        return true;
    }
    if (held != nullptr && held->IsFunction()) {
        AddReference(held);
        CFunctionUnit* function = static_cast<CFunctionUnit*>(held);
        if (function->script != nullptr)
            CallFunction(function->script, function, nullptr, object->GetSpriteObject(), ctx, kCallPlain);
        ReleaseReference(held);
        return true;
    }
    std::string code;
    for (CEventScripts* registry : LiveRegistries()) code += registry->HandlerCode(object, name);
    if (code.empty()) return false;
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->InitFromText(code.c_str(), object);
    object->SetPropertyUnit(name, script, 0, ctx);
    EngineExecute(script, object->GetSpriteObject(), ctx);
    ReleaseReference(script);
    return true;
}

namespace {
ClassScriptAssembler g_classScriptAssembler = nullptr;
}  // namespace

void SetClassScriptAssembler(ClassScriptAssembler assembler) { g_classScriptAssembler = assembler; }

void AssembleClassScriptsOf(CObject* copy, int32_t mode, CScriptContext* ctx) {
    if (g_classScriptAssembler != nullptr && copy != nullptr) g_classScriptAssembler(copy, mode, ctx);
}
