// The execution and error-reporting context that the script compiler and interpreter pass around:
// where the work is (file, line, statement, object, script) and the project settings that apply.
// One context lives for one compile, export or run; its stacks are balanced by the callers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/string_list.h"
#include "core/text_string.h"
#include "core/vector.h"
#include "orvo_core_error/orvo_core_error.h"

class CObject;
class CProject;
class CActionScript;
class ScriptUnit;

class CScriptContext {
public:
    CString statement;  // text of the statement being compiled or executed, shown after a message
    CString link;       // source reference of the current line, for the results page's openLink
    CString path;       // path name of the current object
    CString file;       // name of the file being compiled, for the results page's fileOpen
    CProject* project = nullptr;
    CObject* object = nullptr;      // the object named in messages
    CObject* thisObject = nullptr;  // this-object of the running statement list
    CActionScript* script = nullptr;
    int32_t errorCount = 0;  // errors reported with this context
    int32_t line = -1;       // counted from 0; -1 for none (messages show line + 1)
    uint8_t undeclaredUsed = 0;
    uint8_t strict = 0;
    int32_t exportMode = -1;  // export-mode bits of the project, -1 for none
    int32_t maxIterations;    // Options "max_iterations", default 100000
    int32_t maxRecursions;    // Options "max_recursions", default 1000
    std::vector<std::unique_ptr<CString>> statementStack;  // one per depth, kept with its block until the context ends
    CVector objectStack;      // pointers
    CStringList pathStack;

    CScriptContext();
    ~CScriptContext();
    CScriptContext(const CScriptContext&) = delete;
    CScriptContext& operator=(const CScriptContext&) = delete;

    // With a project: sets it, its export-mode bits and whether its scripts are strict. Null changes nothing.
    void SetProject(CProject* newProject);
    // Saves line, statement, script and this-object, then runs the given script on the given object.
    void PushLocation(CActionScript* newScript, CObject* newThisObject) {
        // A location keeps a noted entry of the lowered tables only.
        if (notedCompiled) ReadNotedLine();
        if (!notedList) SaveStatementText();
        locations.push_back({notedList, notedIndex, line, script, thisObject});
        script = newScript;
        thisObject = newThisObject;
    }
    void PopLocation() {
        if (locations.empty()) return;
        const SavedLocation& saved = locations.back();
        line = saved.line;
        notedList = saved.noted;
        notedIndex = saved.notedIndex;
        notedCompiled = false;
        script = saved.script;
        thisObject = saved.thisObject;
        locations.pop_back();
        if (!notedList) RestoreStatementText();
    }
    // Sets line, link and statement from entry i of a statement list's line tables and returns the
    // statement text; "" without a change when i is beyond the tables.
    const char* SetScriptLine(ScriptUnit* statementList, int32_t i);
    // The same for the line tables of a compiled script unit.
    const char* SetElementLine(ScriptUnit* scriptUnit, int32_t i);
    // Does what SetScriptLine does without copying anything yet: the entry is remembered and read
    // into line, link and statement only when they are needed (ResolveNotedLine). The list must stay
    // alive while it is being run, which is when the interpreter notes its lines.
    inline void NoteScriptLine(ScriptUnit* statementList, int32_t i);
    // NoteScriptLine for an entry the host is known to have.
    void NoteKnownScriptLine(ScriptUnit* statementList, int32_t i) {
        notedCompiled = false;
        notedList = statementList;
        notedIndex = i;
        notedLinkList = statementList;
        notedLinkIndex = i;
    }
    // Reads a noted entry into line, statement and link. Everything that reads them calls it first.
    void ResolveNotedLine() {
        if (notedList || notedLinkList) ReadNotedLine();
    }
    // Sets the statement text (without the splitter's embedded marker runs) and the line.
    void SetStatement(const char* text, int32_t newLine);
    // SetStatement for a text of `length` bytes that holds no marked run.
    void SetPlainStatement(const char* text, int32_t length, int32_t newLine);
    // SetStatement for entry i of a statement list's lowered tables, whose text and line are given:
    // the entry is only noted, and read when something asks (the link stays as it is). The code
    // writers set one for every statement and hardly ever report one; a writer calls
    // ResolveNotedLine before the list may go.
    inline void NoteLoweredStatement(ScriptUnit* statementList, int32_t i, const char* text, int32_t newLine);
    // The same for entry i of a statement list's compiled tables (lowering reads them).
    inline void NoteCompiledStatement(ScriptUnit* statementList, int32_t i, const char* text, int32_t newLine);
    // Saves object and path, then names the given object (and takes its project when none is set).
    void PushObject(CObject* newObject);
    void PopObject();
    // Adds the note a followed by b to the project's export notes unless an equal note is there.
    void AddProjectNote(const char* a, const char* b);

private:
    // A line set otherwise than by NoteScriptLine is saved with its text, in the statement stack's
    // slot of its depth, whose block later pushes reuse.
    void SaveStatementText();
    void RestoreStatementText();
    // What PushLocation saves: a noted line as its entry (a line set otherwise keeps its text in the
    // statement stack's slot of that depth), the line, the script and the this-object.
    struct SavedLocation {
        ScriptUnit* noted;
        int32_t notedIndex;
        int32_t line;
        CActionScript* script;
        CObject* thisObject;
    };
    std::vector<SavedLocation> locations;
    ScriptUnit* notedList = nullptr;      // line and statement come from this entry when set
    int32_t notedIndex = -1;
    bool notedCompiled = false;           // the entry is in the list's compiled tables, not its lowered ones
    ScriptUnit* notedLinkList = nullptr;  // link comes from this entry when set
    int32_t notedLinkIndex = -1;
    void ReadNotedLine();
};

// Reports an error at the context's location (file, object, line and statement, shown 1-based);
// with a null context it is ReportError(text). Always false.
bool ReportScriptError(const char* text, CScriptContext* context);

// What a context needs of projects, objects and compiled scripts. Their owners install a host;
// without one, projects and objects answer nothing and line tables are empty.
class ScriptContextHost {
public:
    struct LineEntry {
        int32_t line = -1;
        const char* link = "";
        const char* text = "";
    };

    virtual ~ScriptContextHost() = default;
    virtual int32_t GetExportModeMask(CProject* project) = 0;
    // 2 when the project's scripts are compiled in strict mode, else 1.
    virtual int32_t GetScriptMode(CProject* project) = 0;
    virtual void SetHasErrors(CProject* project) = 0;
    // Adds the note to the project's export notes unless an equal note is already there.
    virtual void AddExportNote(CProject* project, const char* note) = 0;
    virtual const char* GetObjectName(CObject* object) = 0;
    // The object's path in its root form (for an element cloned at run time, its original's path).
    virtual void GetObjectPath(CObject* object, CString& out) = 0;
    virtual CProject* GetObjectProject(CObject* object) = 0;
    // Entry i of a statement list's line tables (false when i is not below its line count).
    virtual bool GetStatementListLine(ScriptUnit* statementList, int32_t i, LineEntry* out) = 0;
    // Whether the statement list has entry i.
    virtual bool HasStatementListLine(ScriptUnit* statementList, int32_t i) {
        LineEntry entry;
        return GetStatementListLine(statementList, i, &entry);
    }
    // Entry i of a compiled script unit's line tables.
    virtual bool GetScriptUnitLine(ScriptUnit* scriptUnit, int32_t i, LineEntry* out) = 0;
};

// Installs the host (null: none). The host must outlive its installation.
void SetScriptContextHost(ScriptContextHost* host);
ScriptContextHost* GetScriptContextHost();

// The installed host (SetScriptContextHost).
extern ScriptContextHost* g_scriptContextHost;

inline void CScriptContext::NoteLoweredStatement(ScriptUnit* statementList, int32_t i, const char* text,
                                                 int32_t newLine) {
    if (!g_scriptContextHost || !statementList) {
        SetStatement(text, newLine);
        return;
    }
    // A link still to be read is read first; a statement still to be read is simply replaced.
    if (notedLinkList) ReadNotedLine();
    notedList = statementList;
    notedIndex = i;
    notedCompiled = false;
}

inline void CScriptContext::NoteCompiledStatement(ScriptUnit* statementList, int32_t i, const char* text,
                                                  int32_t newLine) {
    NoteLoweredStatement(statementList, i, text, newLine);
    notedCompiled = notedList == statementList;
}

inline void CScriptContext::NoteScriptLine(ScriptUnit* statementList, int32_t i) {
    ScriptContextHost* host = g_scriptContextHost;
    if (!host || !statementList || i < 0 || !host->HasStatementListLine(statementList, i)) return;
    notedCompiled = false;
    notedList = statementList;
    notedIndex = i;
    notedLinkList = statementList;
    notedLinkIndex = i;
}
