/*
 * Tracks where a compile or run stands and attaches that place to error reports. A position is
 * either copied in at once or only noted as a list and an index, and ReadNotedLine later turns the
 * note into line, statement and link. Code that reads those three fields must resolve the note
 * first, as ReportScriptError does. Names, paths, project settings and line tables come through
 * the installed host, and each use checks that there is one. Locations and objects are stacked
 * separately, and the statement texts of saved locations sit in slots indexed by depth.
 */
#include "object/script_context.h"

#include <cstring>
#include <memory>
#include <utility>

#include "core/registry.h"
#include "platform/settings.h"

namespace {

// The loop and recursion limits, read from the settings once and again only after a setting changed:
// every script run makes a context, and a settings lookup costs more than a short script.
struct RunLimits {
    uint64_t generation = 0;  // the settings generation they were read at; 0 before the first read
    int32_t maxIterations = 0;
    int32_t maxRecursions = 0;
};

const RunLimits& CurrentRunLimits() {
    // Each thread keeps its own copy, so no lock is needed here and the returned reference stays
    // good for the life of the thread.
    thread_local RunLimits limits;
    // Taken before the lookups so that a change during them shows. If it is 5 here and 6
    // afterwards, 0 is stored, and the next call reads both limits again and then keeps 6.
    uint64_t generation = SettingsGeneration();
    if (limits.generation != generation) {
        limits.maxIterations = GetRegistryNumber("Options", nullptr, "max_iterations", 100000);
        limits.maxRecursions = GetRegistryNumber("Options", nullptr, "max_recursions", 1000);
        // The first read may load the settings file, which moves the generation on.
        limits.generation = generation == SettingsGeneration() ? generation : 0;
    }
    return limits;
}

// The statement splitter embeds marked runs in statement texts: 2 ... 3, 4 ... 5 and 6 ... 7.
bool IsRunStart(char c) { return c == 2 || c == 4 || c == 6; }

}  // namespace

ScriptContextHost* g_scriptContextHost = nullptr;

void SetScriptContextHost(ScriptContextHost* host) { g_scriptContextHost = host; }

bool ReportScriptError(const char* text, CScriptContext* context) {
    if (!context) return ReportError(text);
    // Must come before line, link and statement are read below, since a noted entry has not
    // reached them yet.
    context->ResolveNotedLine();
    const char* shown = StartPlacedReport(text);
    // Without a started report the error is not counted and the project is not marked as having
    // errors.
    if (!shown) return false;
    ++context->errorCount;
    ScriptContextHost* host = g_scriptContextHost;
    if (context->project && host) host->SetHasErrors(context->project);
    const char* objectName = context->object && host ? host->GetObjectName(context->object) : nullptr;
    ErrorPlace place;
    place.objectName = objectName ? objectName : "";
    place.file = context->file.data;
    // The link of the current line is preferred, and the object's path stands in when the link is
    // empty.
    place.target = context->link.length ? context->link.data : context->path.data;
    place.line = context->line;
    place.statement = context->statement.data;
    FinishPlacedReport(shown, place);
    return false;
}
ScriptContextHost* GetScriptContextHost() { return g_scriptContextHost; }

// The limits are copied at construction, so a changed setting reaches only contexts made
// afterwards.
CScriptContext::CScriptContext()
    : maxIterations(CurrentRunLimits().maxIterations), maxRecursions(CurrentRunLimits().maxRecursions) {}

CScriptContext::~CScriptContext() = default;

void CScriptContext::SetProject(CProject* newProject) {
    if (!newProject) return;
    project = newProject;
    // Without a host the project is still set, but exportMode and strict keep their earlier
    // values.
    if (g_scriptContextHost) {
        exportMode = g_scriptContextHost->GetExportModeMask(newProject);
        strict = g_scriptContextHost->GetScriptMode(newProject) == 2;
    }
}

// The slot number is the count of locations saved so far, so PushLocation calls this before it
// appends its record and PopLocation restores after removing it. With two locations saved, the
// text goes to slot 2, and after the matching pop the count is 2 again.
void CScriptContext::SaveStatementText() {
    size_t depth = locations.size();
    while (statementStack.size() <= depth) statementStack.push_back(std::make_unique<CString>());
    *statementStack[depth] = statement.data;
}

void CScriptContext::RestoreStatementText() {
    // The saved text changes places with the current one: the slot is overwritten by the next push.
    CString* text = statementStack[locations.size()].get();
    // All three fields must move together, because length and capacity describe the block that
    // data points to.
    std::swap(statement.data, text->data);
    std::swap(statement.length, text->length);
    std::swap(statement.capacity, text->capacity);
}

namespace {

// The returned pointer leads into the context's own statement, so it holds only until the
// statement next changes.
const char* TakeLine(CScriptContext& context, bool found, const ScriptContextHost::LineEntry& entry) {
    if (!found) return "";
    context.line = entry.line;
    context.link = entry.link;
    context.statement = entry.text;
    return context.statement.data;
}

}  // namespace

const char* CScriptContext::SetScriptLine(ScriptUnit* statementList, int32_t i) {
    ScriptContextHost::LineEntry entry;
    bool found = g_scriptContextHost && statementList && i >= 0 &&
                 g_scriptContextHost->GetStatementListLine(statementList, i, &entry);
    // A failed lookup returns before the notes are dropped, so an entry noted earlier is still
    // pending.
    if (!found) return "";
    // Older notes are dropped, otherwise the next ResolveNotedLine would overwrite the line set
    // here.
    notedList = nullptr;
    notedCompiled = false;
    notedLinkList = nullptr;
    return TakeLine(*this, found, entry);
}

const char* CScriptContext::SetElementLine(ScriptUnit* scriptUnit, int32_t i) {
    ScriptContextHost::LineEntry entry;
    bool found =
        g_scriptContextHost && scriptUnit && i >= 0 && g_scriptContextHost->GetScriptUnitLine(scriptUnit, i, &entry);
    if (!found) return "";
    notedList = nullptr;
    notedCompiled = false;
    notedLinkList = nullptr;
    return TakeLine(*this, found, entry);
}

// Statement and link are noted separately because a new statement may be noted while the link
// stays that of an earlier line. If a lookup fails, the fields keep their old values, yet the note
// is cleared and not tried again.
void CScriptContext::ReadNotedLine() {
    ScriptContextHost::LineEntry entry;
    if (notedList && g_scriptContextHost &&
        (notedCompiled ? g_scriptContextHost->GetScriptUnitLine(notedList, notedIndex, &entry)
                       : g_scriptContextHost->GetStatementListLine(notedList, notedIndex, &entry))) {
        line = entry.line;
        statement = entry.text;
    }
    notedCompiled = false;
    if (notedLinkList && g_scriptContextHost &&
        g_scriptContextHost->GetStatementListLine(notedLinkList, notedLinkIndex, &entry))
        link = entry.link;
    notedList = nullptr;
    notedLinkList = nullptr;
}

void CScriptContext::SetStatement(const char* text, int32_t newLine) {
    if (text) {
        // Most statements hold no marked run: their text goes in whole.
        const size_t n = strlen(text);
        bool marked = false;
        for (size_t i = 0; i < n; ++i) marked |= IsRunStart(text[i]);
        if (!marked) {
            SetPlainStatement(text, static_cast<int32_t>(n), newLine);
            return;
        }
    }
    // Empties the statement and sets the line, so the loop below only has to append the pieces
    // between marked runs.
    SetPlainStatement(nullptr, 0, newLine);
    if (!text) return;
    const char* p = text;
    while (*p) {
        if (IsRunStart(*p)) {
            // A run ends at the byte one above its start, so 2 is closed by 3. The bytes a, 2, x,
            // 3, b leave the statement "ab".
            char end = char(*p + 1);
            while (*p && *p != end) ++p;
            // A run that is never closed swallows the rest of the text, and the test keeps p from
            // stepping past the terminator.
            if (*p) ++p;
            continue;
        }
        const char* start = p;
        while (*p && !IsRunStart(*p)) ++p;
        statement.AppendBytes(int(p - start), start);
    }
}

void CScriptContext::SetPlainStatement(const char* text, int32_t length, int32_t newLine) {
    // A noted statement would be overwritten at once: only a noted link is read.
    if (notedLinkList) ReadNotedLine();
    notedList = nullptr;
    notedCompiled = false;
    // The block stays: the compiler sets a statement for every statement it reads.
    statement.Truncate(0);
    statement.AppendBytes(length, text);
    line = newLine;
}

// Object and path are pushed as a pair, so both stacks have the same depth and PopObject tests
// only one of them. With a null object the path stays empty.
void CScriptContext::PushObject(CObject* newObject) {
    objectStack.PushPointer(object);
    pathStack.Add(path.data);
    object = newObject;
    path.Empty();
    if (g_scriptContextHost && newObject) {
        g_scriptContextHost->GetObjectPath(newObject, path);
        if (!project) SetProject(g_scriptContextHost->GetObjectProject(newObject));
    }
}

void CScriptContext::PopObject() {
    if (objectStack.Count() == 0) return;
    // PushObject does not save the link, so it is cleared here instead of restored. The pending
    // note goes too, or a later read would fill the link again.
    notedLinkList = nullptr;
    object = static_cast<CObject*>(objectStack.PopPointer());
    path = pathStack.Last();
    pathStack.RemoveLast();
    link.Empty();
}

void CScriptContext::AddProjectNote(const char* a, const char* b) {
    if (!project || !g_scriptContextHost) return;
    CString note(a);
    note += b ? b : "";
    g_scriptContextHost->AddExportNote(project, note.data);
}
