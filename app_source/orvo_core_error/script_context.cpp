/*
 * Tracks where a script is executing and restores that position after nested calls. Entering a
 * call saves the line, statement text, script and this object on parallel stacks; entering an
 * object saves the object and its path on a second pair, so every push needs its matching pop.
 * Line texts, object paths and project settings come through one host pointer shared by all
 * contexts, and while it is null the lookups find nothing.
 */
#include "orvo_core_error/script_context.h"

#include <utility>

#include "shell/registry.h"

namespace {

ScriptContextHost* g_contextHost = nullptr;

// The statement splitter embeds marked runs in statement texts: 2 ... 3, 4 ... 5 and 6 ... 7.
bool IsRunStart(char c) { return c == 2 || c == 4 || c == 6; }

}  // namespace

void SetScriptContextHost(ScriptContextHost* host) { g_contextHost = host; }
ScriptContextHost* GetScriptContextHost() { return g_contextHost; }

CScriptContext::CScriptContext()
    : maxIterations(GetRegistryNumber("Options", nullptr, "max_iterations", 100000)),
      maxRecursions(GetRegistryNumber("Options", nullptr, "max_recursions", 1000)) {}

CScriptContext::~CScriptContext() {
    for (int32_t i = 0; i < statementStack.Count(); ++i) delete static_cast<CString*>(statementStack.GetPointer(i));
}

// A null project is ignored, so the former one stays with its settings. Without a host the project
// changes but exportMode and strict keep their values.
void CScriptContext::SetProject(CProject* newProject) {
    if (!newProject) return;
    project = newProject;
    if (g_contextHost) {
        exportMode = g_contextHost->GetExportModeMask(newProject);
        strict = g_contextHost->GetScriptMode(newProject) == 2;
    }
}

void CScriptContext::PushLocation(CActionScript* newScript, CObject* newThisObject) {
    // The saved text goes into the slot of its depth, whose block is reused by later calls.
    int32_t depth = lineStack.Count();
    if (statementStack.Count() <= depth) statementStack.PushPointer(new CString());
    *static_cast<CString*>(statementStack.GetPointer(depth)) = statement.data;
    lineStack.PushInt(line);
    scriptStack.PushPointer(script);
    thisObjectStack.PushPointer(thisObject);
    script = newScript;
    thisObject = newThisObject;
}

// An unmatched pop does nothing. The line is popped first because the remaining count is then the
// index of the text slot: with two saved positions the count falls from 2 to 1 and slot 1 is
// restored.
void CScriptContext::PopLocation() {
    if (lineStack.Count() == 0) return;
    line = lineStack.PopInt();
    // The saved text changes places with the current one: the slot is overwritten by the next push.
    CString* saved = static_cast<CString*>(statementStack.GetPointer(lineStack.Count()));
    // Pointer, length and capacity describe one block and must change places together, otherwise
    // one string would carry the bounds of the other's block.
    std::swap(statement.data, saved->data);
    std::swap(statement.length, saved->length);
    std::swap(statement.capacity, saved->capacity);
    script = static_cast<CActionScript*>(scriptStack.PopPointer());
    thisObject = static_cast<CObject*>(thisObjectStack.PopPointer());
}

namespace {

// When nothing was found the context stays as it was and the result is an empty string. Otherwise
// the returned pointer belongs to context.statement and holds only until that text changes.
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
    bool found = g_contextHost && statementList && i >= 0 &&
                 g_contextHost->GetStatementListLine(statementList, i, &entry);
    return TakeLine(*this, found, entry);
}

const char* CScriptContext::SetElementLine(ScriptUnit* scriptUnit, int32_t i) {
    ScriptContextHost::LineEntry entry;
    bool found = g_contextHost && scriptUnit && i >= 0 && g_contextHost->GetScriptUnitLine(scriptUnit, i, &entry);
    return TakeLine(*this, found, entry);
}

// Copies the text without its marked runs: "a", 2, "xyz", 3, "b" becomes "ab". The line is set
// even when the text is null.
void CScriptContext::SetStatement(const char* text, int32_t newLine) {
    // The block stays: the compiler sets a statement for every statement it reads.
    statement.Truncate(0);
    if (text) {
        const char* p = text;
        while (*p) {
            if (IsRunStart(*p)) {
                // The closing mark is the opening one plus 1, so a run opened by 4 passes over a 3
                // and ends at 5. A run without its closing mark swallows the rest of the text.
                char end = char(*p + 1);
                while (*p && *p != end) ++p;
                if (*p) ++p;
                continue;
            }
            const char* start = p;
            while (*p && !IsRunStart(*p)) ++p;
            statement.AppendBytes(int(p - start), start);
        }
    }
    line = newLine;
}

void CScriptContext::PushObject(CObject* newObject) {
    objectStack.PushPointer(object);
    pathStack.Add(path.data);
    object = newObject;
    path.Empty();
    if (g_contextHost && newObject) {
        g_contextHost->GetObjectPath(newObject, path);
        // Only a context without a project takes it from the object; later objects don't replace
        // it, and PopObject doesn't undo it.
        if (!project) SetProject(g_contextHost->GetObjectProject(newObject));
    }
}

void CScriptContext::PopObject() {
    if (objectStack.Count() == 0) return;
    object = static_cast<CObject*>(objectStack.PopPointer());
    path = pathStack.Last();
    pathStack.RemoveLast();
    link.Empty();
}

void CScriptContext::AddProjectNote(const char* a, const char* b) {
    if (!project || !g_contextHost) return;
    CString note(a);
    note += b ? b : "";
    g_contextHost->AddExportNote(project, note.data);
}
