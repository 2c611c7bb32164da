/*
 * Routes a project's export, export-as and clean-up calls through a table of function pointers;
 * where an entry is null, the CBitmap export runs instead, or nothing is forgotten.
 */
#include "timeline/project_export.h"

#include "timeline/project.h"

namespace {

CProjectExportHooks g_hooks{};

}  // namespace

void SetProjectExportHooks(const CProjectExportHooks& hooks) { g_hooks = hooks; }

void ForgetProjectExports(CProject* document) {
    if (g_hooks.forgetDocument != nullptr) g_hooks.forgetDocument(document);
}

bool CProject::Export() {
    if (g_hooks.exportDocument == nullptr) return CBitmap::Export();
    return g_hooks.exportDocument(this);
}

bool CProject::ExportAs() {
    if (g_hooks.exportDocumentAs == nullptr) return CBitmap::ExportAs();
    return g_hooks.exportDocumentAs(this);
}
