/*
 * Keeps the table of script methods and runs calls through it. Registration files a handler under
 * its name and the type of the unit that registers it, in an ordered list with a hash index of
 * positions beside it. A dispatched call finds its entry by name and type, then has its export
 * mode and argument count checked before the handler runs. A name without an entry may still be a
 * class conversion or a method of the main window. The table and the last-hit position are shared
 * by all callers, and even a lookup may change the latter.
 */
#include "object/method_table.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/code_string.h"
#include "object/method_call.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/value_units.h"

namespace {

// Method names in first-registration order; per name its entries in registration order.
struct MethodName {
    // The caller's pointer, not a copy. The index keys view the same text, so it must stay alive
    // and unchanged as long as the table.
    const char* name;
    std::vector<MethodEntry*> entries;
};

// The table lives for the whole run; its entries are never freed.
std::vector<MethodName>& Names() {
    // Created on first use, so registration works even from the initialisers of other files.
    static std::vector<MethodName>* names = new std::vector<MethodName>;
    return *names;
}

// A position stays valid because names are only ever added. Zero before the first hit is harmless,
// as the text is compared anyway.
int32_t g_lastHit = 0;

// Name to position, beside the ordered list: the table keeps its order for walks, the index finds a
// name without comparing it with every other.
std::unordered_map<std::string_view, int32_t>& NameIndex() {
    static auto* index = new std::unordered_map<std::string_view, int32_t>;
    return *index;
}

// Case-sensitive; the last hit is tried first.
int32_t FindName(const char* name) {
    std::vector<MethodName>& names = Names();
    if (names.empty() || name == nullptr)
        return -1;
    if (g_lastHit < static_cast<int32_t>(names.size())) {
        const char* s = names[g_lastHit].name;
        // Equal pointers spare the text comparison when the same string is passed again.
        if (s == name || std::strcmp(s, name) == 0)
            return g_lastHit;
    }
    auto it = NameIndex().find(std::string_view(name));
    if (it == NameIndex().end())
        return -1;
    g_lastHit = it->second;
    return it->second;
}

}  // namespace

void RegisterMethodRange(CUnit* unit, const char* name, MethodHandler handler, int32_t minimum,
                         int32_t maximum, const char* parameters, int32_t exportMask) {
    if (unit == nullptr || name == nullptr)
        return;
    // Only the type id is kept; the unit serves to name the owning class and is not held.
    int32_t owner = unit->GetTypeId();
    int32_t i = FindName(name);
    if (i < 0) {
        Names().push_back(MethodName{name, {}});
        i = static_cast<int32_t>(Names().size()) - 1;
        NameIndex().emplace(std::string_view(name), i);
    }
    for (MethodEntry* e : Names()[i].entries)
        if (e->ownerTypeId == owner)
            return;  // the first registration of a class wins
    // Allocated one by one so that entry pointers handed out by FindMethodEntry stay valid when
    // the vectors grow. Null parameter text becomes empty because the messages print it with %s.
    MethodEntry* e = new MethodEntry{owner, name, handler, minimum, maximum,
                                     parameters != nullptr ? parameters : "", exportMask};
    Names()[i].entries.push_back(e);
}

void RegisterMethod(CUnit* unit, const char* name, MethodHandler handler, int32_t count,
                    const char* parameters, int32_t exportMask) {
    RegisterMethodRange(unit, name, handler, count, count, parameters, exportMask);
}

void RegisterMethodTable(CUnit* unit, const MethodRow* rows, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        RegisterMethodRange(unit, rows[i].name, rows[i].handler, rows[i].minimum, rows[i].maximum,
                            rows[i].parameters, rows[i].exportMask);
}

// These four serve walks over the table and check no bounds: indices must lie below the matching
// count.
int32_t MethodNameCount() { return static_cast<int32_t>(Names().size()); }
const char* MethodNameAt(int32_t i) { return Names()[i].name; }
int32_t MethodEntryCount(int32_t nameIndex) {
    return static_cast<int32_t>(Names()[nameIndex].entries.size());
}
const MethodEntry* MethodEntryAt(int32_t nameIndex, int32_t i) { return Names()[nameIndex].entries[i]; }

const MethodEntry* FindMethodEntry(const char* name, CUnit* unit) {
    int32_t i = FindName(name);
    if (i < 0)
        return nullptr;
    const std::vector<MethodEntry*>& entries = Names()[i].entries;
    // Searched from the newest entry back. When a unit matches several owners, the last registered
    // wins, so a base class must register before its derived classes for their handlers to be
    // found.
    for (size_t k = entries.size(); k-- > 0;)
        if (unit->IsA(entries[k]->ownerTypeId))
            return entries[k];
    return nullptr;
}

// Accepts a null unit, unlike FindMethodEntry, and searches in any order since only a yes or no is
// wanted.
bool HasMethod(const char* name, CUnit* unit) {
    int32_t i = FindName(name);
    if (i < 0 || unit == nullptr)
        return false;
    for (MethodEntry* e : Names()[i].entries)
        if (unit->IsA(e->ownerTypeId))
            return true;
    return false;
}

const char* ExportModeMaskName(int32_t mask) {
    return GetExportModeName(mask);
}

CUnit* CallMethodEntry(CUnit* unit, const MethodEntry* entry, CMethodCall& call) {
    int32_t n = call.ArgCount();
    CScriptContext* ctx = call.ctx;
    // A mask of -1, a mode of -1 or a missing context lifts the restriction. Otherwise one shared
    // bit is enough: mask 6 allows mode 2, while mask 4 refuses mode 3.
    if (entry->exportMask != -1 && ctx != nullptr) {
        int32_t mode = ctx->exportMode;
        if (mode != -1 && (entry->exportMask & mode) == 0) {
            std::snprintf(MessageBuffer(), 1024, "Method '%s ( )' requires %s export mode", entry->name,
                          ExportModeMaskName(entry->exportMask));
            ReportScriptError(MessageBuffer(), ctx);
            return GetNullUnit();
        }
    }
    bool ok;
    // A maximum of -1 accepts any count. Lower values encode an open-ended minimum: -3 needs at
    // least 2 arguments, as 3 - 1 = 2.
    if (entry->maximum == -1)
        ok = true;
    else if (entry->maximum < -1)
        ok = n >= -entry->maximum - 1;
    else
        ok = entry->minimum <= n && n <= entry->maximum;
    if (ok) {
        CUnit* result = entry->handler(unit, call);
        // A handler may return null to mean no value; script code then gets the null unit, never a
        // null pointer.
        return result != nullptr ? result : GetNullUnit();
    }
    if (entry->maximum < -1 || entry->minimum > entry->maximum)
        return GetNullUnit();  // too few for an open-ended method: not run, as before
    char* m = MessageBuffer();
    if (entry->minimum == 0 && entry->maximum == 0)
        std::snprintf(m, 1024, "Method '%s ( )' was given %d parameters when none were expected",
                      entry->name, n);
    else if (entry->minimum == 1 && entry->maximum == 1)
        std::snprintf(m, 1024, "Method '%s ( )' was given %d parameters when 1 was expected", entry->name,
                      n);
    else if (entry->minimum == entry->maximum)
        std::snprintf(m, 1024, "Method '%s (%s)' was given %d parameters when %d were expected",
                      entry->name, entry->parameters, n, entry->maximum);
    else
        std::snprintf(m, 1024, "Method '%s (%s)' was given %d parameters when between %d and %d were expected",
                      entry->name, entry->parameters, n, entry->minimum, entry->maximum);
    ReportScriptError(m, ctx);
    return GetNullUnit();
}

namespace {
// While this is null, DispatchMethod does not try the main window.
MainWindowLookup g_mainWindowLookup = nullptr;
}

void SetMainWindowLookup(MainWindowLookup lookup) { g_mainWindowLookup = lookup; }

CUnit* DispatchMethod(CUnit* unit, const char* name, CMethodCall& call) {
    if (name == nullptr || name[0] == 0)
        return GetNullUnit();
    // The second pass repeats the whole search on the main window; the pass == 0 test below keeps
    // it from being redirected again.
    for (int pass = 0; pass < 2; ++pass) {
        if (const MethodEntry* entry = FindMethodEntry(name, unit)) {
            call.methodName = name;
            return CallMethodEntry(unit, entry, call);
        }
        // A call with one argument whose name is a class converts that argument. Methods are
        // looked up first, so a method hides a class of the same name.
        if (unit->IsObject() && call.ArgCount() == 1) {
            CUnit* prototype = FindClass(name, static_cast<CObject*>(unit), call.ctx);
            if (prototype != nullptr) {
                CUnit* argument = call.TakeArgument(0);
                return prototype->Convert(argument, call.ctx);
            }
        }
        if (pass == 0 && unit->IsHTMLScript() && g_mainWindowLookup != nullptr) {
            CUnit* main = g_mainWindowLookup();
            if (main != nullptr) {
                // From here on the main window is the receiver: its handler gets it as unit, and a
                // failure message names its class instead of the script's.
                unit = main;
                continue;
            }
        }
        break;
    }
    std::snprintf(MessageBuffer(), 1024, "%s() is not a method of '%s'", name, unit->GetClassName());
    ReportScriptError(MessageBuffer(), call.ctx);
    return GetNullUnit();
}
