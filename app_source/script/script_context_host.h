// The host through which script contexts reach the object tree and the compiled line tables:
// object names, root-form paths, the project above an object, and the line, source-name and
// text tables of statement lists. Installed once by InitScriptRuntime.
#pragma once

#include <cstdint>

#include "object/script_context.h"

class CScriptUnit;

// The context's line-table handle for a statement list.
inline ScriptUnit* LineTables(CScriptUnit* list) { return reinterpret_cast<ScriptUnit*>(list); }

class CScriptRuntimeHost : public ScriptContextHost {
public:
    // Project settings. The export-mode bits come from the project's export settings through the
    // source the export layer installs ("no export mode" before); there is no script mode yet ("not
    // strict"). Export notes go to the list the project class installs (dropped before).
    int32_t GetExportModeMask(CProject* project) override;
    int32_t GetScriptMode(CProject* project) override;
    void SetHasErrors(CProject* project) override;
    void AddExportNote(CProject* project, const char* note) override;

    const char* GetObjectName(CObject* object) override;
    void GetObjectPath(CObject* object, CString& out) override;
    CProject* GetObjectProject(CObject* object) override;
    // Statement lists are read at their run-time (lowered) tables, the ones the interpreter indexes.
    bool GetStatementListLine(ScriptUnit* statementList, int32_t i, LineEntry* out) override;
    bool HasStatementListLine(ScriptUnit* statementList, int32_t i) override;
    // Compiled script units are read at their compiled statement tables, one entry per statement.
    bool GetScriptUnitLine(ScriptUnit* scriptUnit, int32_t i, LineEntry* out) override;
};

// The export-mode bits of a project (128 Flash 9, 4 Flash 8, 32 ActionScript, -1 any other target),
// installed by the export layer at start-up; null puts back "no export mode".
using ExportModeMaskSource = int32_t (*)(CProject* project);
void SetExportModeMaskSource(ExportModeMaskSource source);

// Adds a note to the project's export notes unless an equal note is there, installed by the project
// class at start-up; null drops notes.
using ExportNoteSink = void (*)(CProject* project, const char* note);
void SetExportNoteSink(ExportNoteSink sink);

// Installs the program's one runtime host as the script context host.
void InstallScriptContextHost();
