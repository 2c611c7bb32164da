/*
 * Answers what script contexts ask about projects, object names and paths, and source lines. Two
 * function pointers held here, set through the setters, supply the export-mode bits and take
 * export notes; while one is null, the mask is -1 and notes are dropped. The line queries cast the
 * opaque handle back to CScriptUnit and read one entry from parallel tables through ReadEntry,
 * which checks the index.
 */
#include "script/script_context_host.h"

#include "core/string_list.h"
#include "core/text_string.h"
#include "core/vector.h"
#include "object/object.h"
#include "object/object_paths.h"
#include "script/compiled_units.h"

namespace {

CScriptUnit* ListOf(ScriptUnit* handle) { return reinterpret_cast<CScriptUnit*>(handle); }

bool ReadEntry(const CStringList& texts, const CStringList& sources, const CVector& lines, int32_t i,
               ScriptContextHost::LineEntry* out) {
    // The line and text tables bound the index, but a short source table only empties the link:
    // with 5 lines, 5 texts and 3 sources, entry 4 succeeds with link "". On false, out is left
    // untouched.
    if (i < 0 || i >= lines.Count() || i >= texts.Count()) return false;
    out->line = lines.GetInt(i);
    out->text = texts.GetAt(i);
    const char* source = i < sources.Count() ? sources.GetAt(i) : nullptr;
    out->link = source ? source : "";
    if (!out->text) out->text = "";
    return true;
}

}  // namespace

namespace {
ExportModeMaskSource g_exportModeMask = nullptr;
ExportNoteSink g_exportNotes = nullptr;
}  // namespace

void SetExportModeMaskSource(ExportModeMaskSource source) { g_exportModeMask = source; }

void SetExportNoteSink(ExportNoteSink sink) { g_exportNotes = sink; }

int32_t CScriptRuntimeHost::GetExportModeMask(CProject* project) {
    return g_exportModeMask != nullptr && project != nullptr ? g_exportModeMask(project) : -1;
}

int32_t CScriptRuntimeHost::GetScriptMode(CProject*) { return 1; }

void CScriptRuntimeHost::SetHasErrors(CProject*) {}

void CScriptRuntimeHost::AddExportNote(CProject* project, const char* note) {
    if (g_exportNotes != nullptr && project != nullptr && note != nullptr) g_exportNotes(project, note);
}

const char* CScriptRuntimeHost::GetObjectName(CObject* object) { return object ? object->GetName() : nullptr; }

void CScriptRuntimeHost::GetObjectPath(CObject* object, CString& out) {
    // A null object leaves out as it was; it is not cleared.
    if (!object) return;
    // An element cloned at run time is shown by the element it was cloned from.
    CObject* named = object->ClonedFrom() ? object->ClonedFrom() : object;
    named->GetPath(out, kPathRoot, nullptr, true);
}

// A project is an object (single inheritance), so the two pointer types name the same address.
CProject* CScriptRuntimeHost::GetObjectProject(CObject* object) {
    return object ? reinterpret_cast<CProject*>(object->GetProject(nullptr)) : nullptr;
}

bool CScriptRuntimeHost::GetStatementListLine(ScriptUnit* statementList, int32_t i, LineEntry* out) {
    CScriptUnit* list = ListOf(statementList);
    if (!list || !out) return false;
    return ReadEntry(list->loweredTexts, list->loweredFileNames, list->loweredLines, i, out);
}

bool CScriptRuntimeHost::HasStatementListLine(ScriptUnit* statementList, int32_t i) {
    CScriptUnit* list = ListOf(statementList);
    // Same bounds as ReadEntry, so true means GetStatementListLine succeeds for this index when
    // out is not null.
    return list && i >= 0 && i < list->loweredLines.Count() && i < list->loweredTexts.Count();
}

bool CScriptRuntimeHost::GetScriptUnitLine(ScriptUnit* scriptUnit, int32_t i, LineEntry* out) {
    CScriptUnit* list = ListOf(scriptUnit);
    if (!list || !out) return false;
    return ReadEntry(list->statementTexts, list->fileNames, list->lines, i, out);
}

void InstallScriptContextHost() {
    // Static because only its address is handed over: it must outlive this call, and repeated
    // calls pass the same object.
    static CScriptRuntimeHost host;
    SetScriptContextHost(&host);
}
