/*
 * Picks the exporter for a document from the extension of its export file name. The entry points
 * first settle that name, from a property or from the save dialog, and store it in the document;
 * ExportByExtension then reads it back, so the stored name is what links the two halves. Formats
 * built by other layers are reached through a table of function pointers whose entries report an
 * error until they are replaced. An HTML page follows only where the exporter gave true.
 */
#include "export/export_dispatch.h"

#include <cstdio>
#include <cstring>

#include "core/paths.h"
#include "core/text_string.h"
#include "export/class_script_bitmap.h"
#include "export/class_script_paint.h"
#include "export/export_state.h"
#include "export/html_page.h"
#include "export/swf8_export.h"
#include "export/swf9_export.h"
#include "export/swf9_settings.h"
#include "object/document_dialogs.h"
#include "object/undo.h"
#include "object/object_paths.h"
#include "orvo_core_error/orvo_core_error.h"
#include "timeline/project.h"
#include "timeline/project_export.h"

namespace {

constexpr uint32_t kNameModified = 1;
constexpr uint32_t kNameUpdateWindows = 2;
constexpr uint32_t kNameExportForm = 8;

bool NotSupported(CProject* document) {
    std::snprintf(MessageBuffer(), kMessageBufferSize, "Export format not supported: %s",
                  EscapePageText(document->GetExportFileName()));
    return ReportError(MessageBuffer());
}

bool NotSupportedAt(CProject* document, const char*) { return NotSupported(document); }

const char* ExportExtension(CProject* document) {
    const char* extension = document->GetTextProperty("export_extension");
    return extension != nullptr ? extension : "";
}

// The export file name with its extension replaced by export_extension.
void SettleExtension(CProject* document) {
    CFilePath path(document->GetExportFileName());
    path.SetExtension(ExportExtension(document));
    document->SetExportFileName(path.data, 0);
}

// "as": the document's name as a class name in the folder of the export file name.
void RebuildActionScriptName(CProject* document) {
    // Only the folder of the export file name survives here; the file part is rebuilt from the
    // document's name, so a name typed in the dialog is replaced.
    CFilePath path(document->GetExportFileName());
    CString folder;
    path.GetFolder(folder);
    CString name(document->GetName());
    name.MakeClassName();
    CFilePath target(folder.data);
    target.AppendComponent(name.data);
    target.Append(".as");
    document->SetExportFileName(target.data, 0);
}

bool ExportSwf(CProject* document) {
    // The cast drops the fraction before the comparison: 8.5 becomes 8 and goes to ExportSwf8,
    // while 9 and above go through the hook.
    int32_t version = static_cast<int32_t>(document->GetNumberProperty("swf_version"));
    bool ok = version < 9 ? ExportSwf8(document) : ExportFormatHooks().exportSwf9(document);
    return ok && WriteSwfPage(document);
}

bool ExportDocument(CProject* document) { return ExportProject(document); }
bool ExportDocumentAs(CProject* document) { return ExportProjectAs(document); }
void ForgetDocument(CProject* document) {
    // The state is keyed by the document's address, so an entry left behind would be taken over by
    // a later document at the same address.
    ForgetExportState(document);
    ForgetExportSettings(document);
}

}  // namespace

CExportFormatHooks& ExportFormatHooks() {
    // Built on the first call, so a layer may install its exporter at any time. The order must
    // match the struct: the fifth entry also takes a path and therefore needs NotSupportedAt.
    static CExportFormatHooks hooks = {&NotSupported, &NotSupported, &NotSupported,
                                       &NotSupported, &NotSupportedAt, &NotSupported};
    return hooks;
}

bool ExportProject(CProject* document) {
    SettleExtension(document);
    return ExportByExtension(document);
}

bool ExportProjectAs(CProject* document) {
    CFilePath proposal(document->GetExportFileName());
    CString extension(ExportExtension(document));
    proposal.SetExtension(extension.data);
    const char* chosen = SaveFileDialog("Export", proposal.data, "Project", extension.data);
    if (chosen == nullptr) return false;
    CFilePath path(chosen);
    CString own;
    path.GetExtension(own);
    // An extension typed by the user wins and decides the format. With "gif" proposed, "a" becomes
    // "a.gif", but "a.svg" stays and is exported as SVG.
    if (own.length == 0 && extension.length > 0) {
        path.Append(".");
        path.Append(extension.data);
    }
    document->SetExportFileName(path.data, kNameModified | kNameUpdateWindows | kNameExportForm);
    return ExportByExtension(document);
}

bool ExportByExtension(CProject* document) {
    TrimUndoHistory(4);
    if (!document->HasLoadFile() && document->stateBytes[1] == 0) document->SaveBackup();
    CFilePath path(document->GetExportFileName());
    CExportFormatHooks& hooks = ExportFormatHooks();
    if (path.HasExtension("swf")) return ExportSwf(document);
    if (path.HasExtension("as")) {
        // This must come before the hook, which takes its target from the document's export file
        // name.
        RebuildActionScriptName(document);
        return hooks.writeActionScriptFile(document);
    }
    if (path.HasExtension("gif")) return hooks.exportGif(document) && WriteGifPage(document);
    if (path.HasExtension("svg")) return hooks.exportSvg(document) && WriteSvgPage(document);
    if (path.HasExtension("cs")) return hooks.exportCSharp(document);
    if (path.HasExtension("exe") || path.HasExtension("scr")) return hooks.exportExecutable(document, path.data);
    // Reached for an empty extension as well as an unknown one. The qualified call runs the
    // CBitmap version even if a derived class overrides SaveAs.
    return document->CBitmap::SaveAs();
}

void RegisterExportLayer() {
    SetProjectExportHooks(CProjectExportHooks{&ExportDocument, &ExportDocumentAs, &ForgetDocument});
    RegisterSwf9Export();
    InstallBitmapClassScripts();
    InstallPaintClassScripts();
}
