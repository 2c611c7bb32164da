// The export script methods that act: chooseCompiler, viewSourceCode, generateScript, runExport, start
// and getExportVariable. Generated source is shown through the source window the shell installs.
#pragma once

#include <string>

class CObject;
class CProject;

// Shows generated source in a window named by its class, with the file it would be saved to; the
// shell installs the script editor window here. Without it generated source is not shown.
using SourceWindowOpener = void (*)(const char* className, const char* fileName, const std::string& text);
void SetSourceWindowOpener(SourceWindowOpener opener);

// The file runExport opens: for "as" the export file with the extension "swf", for "cs" with "exe",
// else the export file itself.
std::string ExportedFileToOpen(CProject* project);

// Installs the methods above (with RegisterExportSettingsMethods).
void RegisterExportScriptMethods();
