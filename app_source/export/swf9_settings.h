// What the exporters and scripts ask a project about its export target: frame rates, the SWF version
// and the export mode it implies, unique names for generated code, the import lines of ActionScript 3
// source, the outside compilers and their run. The script methods built on them (isClassExport,
// isOldVersion, getCompiler, uniqueClassName, uniqueVariableName, getFrameRate, getFramePeriod,
// compileSourceCode, getExportFiles, getExportTags, decompile) are installed by RegisterExportSettingsMethods.
#pragma once

#include <cstdint>
#include <string>

class CObject;
class CProject;
class CString;
class CStringList;
struct MethodRow;

// The frame rate of the outermost project above the document when there is one, else the document's
// frame_rate clamped to 1..100 (20 when it has none).
double ProjectFrameRate(CProject* document);
// 1 / frame rate.
double ProjectSecondsPerFrame(CProject* document);
// swf_version as an integer (8 when missing).
int32_t ProjectSwfVersion(CProject* document);
// From export_extension (compared case-sensitively): "swf" gives 128 above version 8, else 4; "as"
// gives 32; anything else -1.
int32_t ProjectExportModeMask(CProject* document);

// The export target of the object's project: Flash 8 or older ("swf" at version 8 or below); a
// target that exports classes (not the old version, and "swf", "as" or "cs"). False without a project.
bool IsOldVersionExport(CObject* object);
bool IsClassExport(CObject* object);

// The name itself when the list does not hold it; else its trailing digits are removed (at least one
// character stays) and 1, 2, 3, ... are appended until the result is not in the list.
std::string EnsureUniqueName(const CStringList& used, const char* name);
// The names in use of the project: its export registry's while it has one, else a list of its own
// that starts with every word of the script language.
CStringList& ProjectNamesInUse(CProject* project);
// The text made a class name, made unique against the project's names in use and recorded there.
std::string MakeUniqueIdentifier(CProject* project, const char* text);
// The same for the base name of a file (no folder, cut at its first "." or "#").
std::string MakeUniqueIdentifierFromFileName(CProject* project, const char* fileName);
// uniqueVariableName: lower-case identifier, unique, recorded. uniqueClassName: class name, unique,
// not recorded.
std::string UniqueVariableName(CProject* project, const char* name);
std::string UniqueClassName(CProject* project, const char* name);

// "import " + path + ";" CR LF for each path of the list, and one more CR LF after at least one.
void WriteImports(const CStringList& imports, CString& text);

// The compiler of the language ("as": mxmlc, "cs": mcs): the file stored in the settings under
// Compilers, else the program of that name on PATH (then stored). The project's text property
// "compiler_" + language receives it; empty when none was found.
std::string FindCompiler(CObject* object, const char* language);
// The command line of the ActionScript 3 compiler for the project's export file (the .as file).
std::string ActionScriptCommandLine(CProject* project, const char* compiler);
// Runs compiler_as on the project's .as file; its output goes to the results window. True only when
// the compiler ends with status 0 and the .swf beside the .as file exists. A compiler_as that names no
// file is reported ("ActionScript compiler not found: " and the text) and gives false.
bool CompileActionScript(CProject* project);

// Forgets the names in use kept for the project (its end).
void ForgetExportSettings(const CProject* project);
// Installs the script methods above.
// Adds script methods to the project class.
void RegisterProjectMethods(const MethodRow* rows, int32_t count);
void RegisterExportSettingsMethods();
