// Export of documents by the extension of the export file name: export and exportAs of the document
// classes, the choice of exporter, and the HTML page after the exporters that have one.
#pragma once

#include <cstdint>

class CProject;

// The exporters of the other formats, installed by the layers that build them. Until then each one
// reports "Export format not supported: %s" with the export file name and gives false.
struct CExportFormatHooks {
    bool (*exportSwf9)(CProject* document);
    bool (*exportGif)(CProject* document);
    bool (*exportSvg)(CProject* document);
    bool (*exportCSharp)(CProject* document);
    bool (*exportExecutable)(CProject* document, const char* path);  // exe and scr
    // Writes the document's ActionScript source to its export file name.
    bool (*writeActionScriptFile)(CProject* document);
};
CExportFormatHooks& ExportFormatHooks();

// Settles the export file name's extension from export_extension, then exports by extension.
bool ExportProject(CProject* document);
// The same after the save dialog ("Export Project As"); false when it is cancelled, before anything
// is trimmed, backed up or written.
bool ExportProjectAs(CProject* document);
// Trims the undo history to 4 entries, backs up a document that never had a file, runs the exporter of
// the extension (case ignored) and, after a successful SWF, GIF or SVG export, writes its HTML page.
// The exporter's result: false when it failed (it reported why) or when the page failed; any other
// extension saves the stage canvas as an image and gives the image writer's result.
bool ExportByExtension(CProject* document);

// Installs export and exportAs for the document classes.
void RegisterExportLayer();
