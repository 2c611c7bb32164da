/*
 * Derives the settings of an export from a project's own properties: frame rate, SWF version,
 * export mode, names not yet taken, and the command line of the ActionScript compiler, which it
 * also runs. The functions after the unnamed namespace do the work, and the script methods inside
 * it mostly hand their arguments to them. Names in use are shared per project, so the result of
 * one naming call can depend on earlier ones. For compiling, the order matters: FindCompiler
 * leaves the path in a project property, the source file is written, and only then does
 * CompileActionScript read that property and start the program.
 */
#include "export/swf9_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "core/number_text.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/registry.h"
#include "core/string_list.h"
#include "core/text_string.h"
#include "export/export_dispatch.h"
#include "export/export_progress.h"
#include "export/export_state.h"
#include "export/html_page.h"
#include "export/swf8_export.h"
#include "object/array.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object_methods.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "script/event_scripts.h"
#include "script/keyword_tables.h"
#include "timeline/project.h"
#include "values/value_units.h"

namespace {

// Each mode is a single bit; ProjectExportModeMask picks one of them from the extension and the
// SWF version.
constexpr int32_t kModeFlash8 = 4;
constexpr int32_t kModeActionScript = 32;
constexpr int32_t kModeFlash9 = 128;

// A missing object or a null text reads as empty, so callers can compare the result with an
// extension without a null test.
std::string TextOf(CObject* object, const char* name) {
    const char* text = object != nullptr ? object->GetTextProperty(name) : nullptr;
    return text != nullptr ? text : "";
}

CProject* ProjectOfObject(CObject* object) {
    return object != nullptr ? AsProject(object->GetProject(nullptr)) : nullptr;
}

// The names in use of projects outside an export.
std::map<const CProject*, std::unique_ptr<CStringList>>& OwnNameLists() {
    // Keyed by the project's address. An entry lives until ForgetExportSettings erases it; one
    // left behind would pass its names to a later project allocated at the same address.
    static std::map<const CProject*, std::unique_ptr<CStringList>> lists;
    return lists;
}

void AddScriptWords(CStringList& list) {
    std::vector<std::string> words;
    CollectScriptKeywords(words);
    for (const std::string& word : words) list.Add(word.c_str());
}

// With record false the name found stays free, so the same request gives the same answer until
// something else takes that name.
std::string Uniquely(CProject* project, CString& name, bool record) {
    CStringList& used = ProjectNamesInUse(project);
    std::string unique = EnsureUniqueName(used, name.data);
    if (record) used.Add(unique.c_str());
    return unique;
}

// The program of that name in the folders of PATH, or empty.
std::string FindOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr && *path != 0 ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry in PATH means the current folder: "/a::/b" tries "/a/", then "./", then
        // "/b/" before the program name.
        std::string file = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (FileExists(file.c_str())) return file;
        // Tested after the file check, so that the last folder, which has no colon behind it, is
        // still searched.
        if (end == std::string::npos) return std::string();
        start = end + 1;
    }
}

// The compiler's output: the export file with the extension "swf".
std::string CompiledFileOf(CProject* project) {
    CFilePath path(project->GetExportFileName());
    path.SetExtension("swf");
    return path.data;
}

// Appends what the child writes to the results window; without one it goes where messages go.
void CopyChildOutput(CChildProcess& child) {
    if (child.CopyOutput()) return;
    std::string text;
    while (child.ReadChunk()) text += child.output;
    // The pieces are collected first, so the whole output arrives as one message and not one per
    // chunk read.
    if (!text.empty()) OutputMessage(text.c_str());
}

// ---- script methods ----

CObject* Self(CUnit* self) { return static_cast<CObject*>(self); }
CProject* SelfProject(CUnit* self) { return AsProject(self); }

CUnit* Object_isClassExport(CUnit* self, CMethodCall&) { return NewBooleanUnit(IsClassExport(Self(self))); }
CUnit* Object_isOldVersion(CUnit* self, CMethodCall&) { return NewBooleanUnit(IsOldVersionExport(Self(self))); }

// The lookup also stores its result in the object's compiler property, so asking for "as" prepares
// CompileActionScript. When nothing is found the script gets null, not an empty text.
CUnit* Project_getCompiler(CUnit* self, CMethodCall& call) {
    std::string compiler = FindCompiler(Self(self), call.ArgText(0));
    return compiler.empty() ? nullptr : NewStringUnit(compiler.c_str());
}

CUnit* Project_uniqueClassName(CUnit* self, CMethodCall& call) {
    return NewStringUnit(UniqueClassName(SelfProject(self), call.ArgText(0)).c_str());
}

CUnit* Project_uniqueVariableName(CUnit* self, CMethodCall& call) {
    return NewStringUnit(UniqueVariableName(SelfProject(self), call.ArgText(0)).c_str());
}

CUnit* Project_getFrameRate(CUnit* self, CMethodCall&) { return NewNumberUnit(ProjectFrameRate(SelfProject(self))); }

CUnit* Project_getFramePeriod(CUnit* self, CMethodCall&) {
    return NewNumberUnit(ProjectSecondsPerFrame(SelfProject(self)));
}

// "as" writes the source and runs the ActionScript compiler; other targets have no compiler here.
CUnit* Project_compileSourceCode(CUnit* self, CMethodCall&) {
    CProject* project = SelfProject(self);
    std::string extension = TextOf(project, "export_extension");
    // A null project has an empty extension and leaves here too, before the pointer is used below.
    if (extension != "as") return nullptr;
    // The source file is named after its class, in the folder of the export file.
    CFilePath path(project->GetExportFileName());
    CString folder;
    path.GetFolder(folder);
    CString name(project->GetName());
    name.MakeClassName();
    CFilePath target(folder.data);
    target.AppendComponent(name.data);
    target.Append(".as");
    // Set before writing, because the command line and the check for the compiled file take their
    // paths from the export file name as well.
    project->SetExportFileName(target.data, 0);
    // A source that could not be written gives null; false is kept for a compiler run that failed.
    if (!ExportFormatHooks().writeActionScriptFile(project)) return nullptr;
    return NewBooleanUnit(CompileActionScript(project));
}

// The files the last export wrote, as texts.
CUnit* Project_getExportFiles(CUnit* self, CMethodCall&) {
    CUnit* unit = CreateObjectByName("Array", nullptr);
    if (unit == nullptr || !unit->IsArray()) return unit;
    auto* list = static_cast<CArray*>(unit);
    for (const std::string& file : ExportedFiles(SelfProject(self))) list->AddUnit(NewStringUnit(file.c_str()), -1, 0);
    return list;
}

CUnit* Project_decompile(CUnit*, CMethodCall&) { return nullptr; }

// The snippet that embeds the exported file, with the export directory before its name.
CUnit* Project_getExportTags(CUnit* self, CMethodCall&) {
    CProject* project = SelfProject(self);
    std::string extension = TextOf(project, "export_extension");
    std::string tags;
    if (extension == "swf") {
        if (TextOf(project, "detection_mode") == "detect")
            WriteSwfObjectDetectionTags(project, tags, true);
        else
            WriteSwfObjectTags(project, tags, true);
    } else if (extension == "gif") {
        WriteGifImageTag(project, tags, true);
    } else if (extension == "svg") {
        WriteSvgEmbedTag(project, tags, true);
    }
    // For extensions other than the three above, the text is still empty here.
    return NewStringUnit(tags.c_str());
}

const MethodRow kProjectMethods[] = {
    {"getExportFiles", &Project_getExportFiles, 0, 0, "", -1},
    {"decompile", &Project_decompile, 0, 0, "", -1},
    {"getExportTags", &Project_getExportTags, 0, 0, "", -1},
    {"getCompiler", &Project_getCompiler, 1, 1, "language", -1},
    {"uniqueClassName", &Project_uniqueClassName, 1, 1, "name", -1},
    {"uniqueVariableName", &Project_uniqueVariableName, 1, 1, "name", -1},
    {"getFrameRate", &Project_getFrameRate, 0, 0, "", -1},
    {"getFramePeriod", &Project_getFramePeriod, 0, 0, "", -1},
    {"compileSourceCode", &Project_compileSourceCode, 0, 0, "", -1},
};

}  // namespace

// A project nested in others takes the rate of the outermost one, since the loop overwrites its
// find at each level up. The rate is held between 1 and 100: 0.5 becomes 1 and 250 becomes 100.
// Without a document it is 20.
double ProjectFrameRate(CProject* document) {
    if (document == nullptr) return 20;
    CProject* outer = nullptr;
    for (CObject* above = document->GetParentOfType(kTypeProject); above != nullptr;
         above = above->GetParentOfType(kTypeProject))
        if (CProject* project = AsProject(above)) outer = project;
    CProject* source = outer != nullptr ? outer : document;
    double rate = source->GetFrameRate();
    if (!(rate >= 1)) return 1;  // NaN too
    return rate > 100 ? 100 : rate;
}

// Given the limits on the rate, the period lies between 0.01 and 1 second; a null document gives 1
// / 20 = 0.05.
double ProjectSecondsPerFrame(CProject* document) {
    double rate = ProjectFrameRate(document);
    return rate > 0 ? 1 / rate : 0.05;
}

// A missing property counts as version 8, and so does a value outside 1 to 255 or NaN. The range
// is tested before the cast because converting a double that does not fit an int32_t is undefined.
// Fractions are dropped: 9.7 gives 9.
int32_t ProjectSwfVersion(CProject* document) {
    if (document == nullptr || document->FindProperty("swf_version") < 0) return 8;
    double version = document->GetNumberProperty("swf_version");
    return version >= 1 && version <= 255 ? static_cast<int32_t>(version) : 8;
}

// Version 9 is the first that gives the Flash 9 bit; 8 and below give the Flash 8 bit. Extensions
// other than "swf" and "as" give -1, which has every bit set.
int32_t ProjectExportModeMask(CProject* document) {
    std::string extension = TextOf(document, "export_extension");
    if (extension == "swf") return ProjectSwfVersion(document) > 8 ? kModeFlash9 : kModeFlash8;
    if (extension == "as") return kModeActionScript;
    return -1;
}

bool IsOldVersionExport(CObject* object) {
    CProject* project = ProjectOfObject(object);
    if (project == nullptr) return false;
    return TextOf(project, "export_extension") == "swf" && ProjectSwfVersion(project) <= 8;
}

bool IsClassExport(CObject* object) {
    CProject* project = ProjectOfObject(object);
    // SWF exports up to version 8 leave here, so "swf" in the test below stands for version 9 or
    // more.
    if (project == nullptr || IsOldVersionExport(project)) return false;
    std::string extension = TextOf(project, "export_extension");
    return extension == "swf" || extension == "as" || extension == "cs";
}

// A free name comes back unchanged. For a taken one, trailing digits are cut and counting starts
// at 1: with "item7" and "item1" in use, "item7" becomes "item2". The first character is never
// cut, so a taken "42" is reduced to "4" and tried as "41" first.
std::string EnsureUniqueName(const CStringList& used, const char* name) {
    std::string base = name != nullptr ? name : "";
    if (used.Find(base.c_str()) < 0) return base;
    while (base.size() > 1 && base.back() >= '0' && base.back() <= '9') base.pop_back();
    for (int32_t n = 1;; ++n) {
        std::string candidate = base + std::to_string(n);
        if (used.Find(candidate.c_str()) < 0) return candidate;
    }
}

// A project with event scripts shares their list, so names made here and there cannot collide.
// Otherwise it gets a list of its own, filled with the script keywords on first use, so that a
// name equal to a keyword is numbered. The reference to such a list is valid only until
// ForgetExportSettings.
CStringList& ProjectNamesInUse(CProject* project) {
    if (project != nullptr && project->eventScripts != nullptr) return project->eventScripts->UsedNames();
    std::unique_ptr<CStringList>& list = OwnNameLists()[project];
    if (list == nullptr) {
        list = std::make_unique<CStringList>();
        AddScriptWords(*list);
    }
    return *list;
}

std::string MakeUniqueIdentifier(CProject* project, const char* text) {
    CString name(text != nullptr ? text : "");
    name.MakeClassName();
    return Uniquely(project, name, true);
}

std::string MakeUniqueIdentifierFromFileName(CProject* project, const char* fileName) {
    CFilePath path(fileName != nullptr ? fileName : "");
    CString name;
    path.GetFileName(name);
    std::string base = name.data != nullptr ? name.data : "";
    // Cuts at the first dot or hash, not the last: "logo.v2.png" gives "logo". Without either, the
    // whole name is kept.
    base = base.substr(0, base.find_first_of(".#"));
    return MakeUniqueIdentifier(project, base.c_str());
}

// The name is recorded as used, so a second call with the same text gives a different one.
std::string UniqueVariableName(CProject* project, const char* name) {
    CString text(name != nullptr ? name : "");
    text.MakeLowerIdentifier();
    return Uniquely(project, text, true);
}

// Unlike UniqueVariableName this does not reserve the name; a caller making several classes must
// record each itself or may get the same name twice.
std::string UniqueClassName(CProject* project, const char* name) {
    CString text(name != nullptr ? name : "");
    text.MakeClassName();
    return Uniquely(project, text, false);
}

void WriteImports(const CStringList& imports, CString& text) {
    for (int32_t i = 0; i < imports.Count(); ++i) {
        text.Append("import ");
        text.Append(imports.GetAt(i));
        text.Append(";\r\n");
    }
    // The blank line separates the imports from what follows, so an empty list adds nothing at
    // all.
    if (imports.Count() > 0) text.Append("\r\n");
}

// The path stored in the registry wins while its file exists; otherwise PATH is searched, for "as"
// and "cs" only. A program found there replaces the stored path, while a failed search leaves the
// registry as it was.
std::string FindCompiler(CObject* object, const char* language) {
    if (language == nullptr) language = "";
    std::string property = std::string("compiler_") + language;
    std::string stored = GetRegistryString("Compilers", nullptr, language, "");
    std::string found;
    if (!stored.empty() && FileExists(stored.c_str())) {
        found = stored;
    } else {
        const char* program = std::strcmp(language, "as") == 0   ? "mxmlc"
                              : std::strcmp(language, "cs") == 0 ? "mcs"
                                                                 : nullptr;
        if (program != nullptr) found = FindOnPath(program);
        if (!found.empty()) SetRegistryString("Compilers", nullptr, language, found.c_str());
    }
    // Set even when nothing was found, so a path from an earlier lookup does not linger in the
    // property.
    if (object != nullptr) object->SetPropertyUnit(property.c_str(), NewStringUnit(found.c_str()), 0, nullptr);
    return found;
}

std::string ActionScriptCommandLine(CProject* project, const char* compiler) {
    CString source(project->GetExportFileName());
    source.ToForwardSlashes();
    uint8_t rgba[4] = {0, 0, 0, 255};
    project->GetBackgroundColorBytes(rgba);
    // Packed as red, green, blue and written in decimal: 255, 128, 0 gives 16711680 + 32768 + 0 =
    // 16744448. Alpha is left out.
    uint32_t colour = (static_cast<uint32_t>(rgba[0]) << 16) | (rgba[1] << 8) | rgba[2];
    int32_t width = 0, height = 0;
    ExportCanvasSize(project, width, height);
    // The quotes keep a path with spaces in one piece.
    std::string line = std::string("\"") + compiler + "\" \"" + source.data + "\"";
    line += " -default-background-color " + std::to_string(colour);
    line += std::string(" -default-size ") + RealToShortText(width);
    line += std::string(" ") + RealToShortText(height);
    // The cast drops the fraction, so 29.97 is passed as 29.
    line += " -default-frame-rate " + std::to_string(static_cast<int32_t>(GetExportFrameRate(project)));
    if (project->GetBooleanProperty("compiler_option_optimize")) line += " -optimize=true";
    if (project->GetBooleanProperty("compiler_option_debug")) line += " -debug=true";
    std::string options = TextOf(project, "compiler_options_as");
    // The user's options go last and unquoted, so one text can hold several of them.
    if (!options.empty()) line += " " + options;
    return line;
}

bool CompileActionScript(CProject* project) {
    if (project == nullptr) return false;
    // Only the property is read here, not the registry or PATH, so FindCompiler must have filled
    // it or the project must carry it.
    std::string compiler = TextOf(project, "compiler_as");
    if (compiler.empty() || !FileExists(compiler.c_str()))
        return ReportErrorWithText("ActionScript compiler not found: ", compiler.c_str());
    std::string line = ActionScriptCommandLine(project, compiler.c_str());
    OutputMessage("compiling ...");
    OutputMessage(TextOf(project, "compiler_options_as").c_str());
    OpenProgressWindow();
    bool ok = false;
    {
        CChildProcess child;
        if (child.OpenPipe() && child.Execute(compiler.c_str(), line.c_str())) {
            // The output is read to its end before closing, as a child can block on a full pipe;
            // the exit code is looked at only after Close.
            CopyChildOutput(child);
            child.Close();
            // Success needs both a zero exit code and the output file in place.
            ok = child.exitCode == 0 && FileExists(CompiledFileOf(project).c_str());
        }
    }
    CloseProgressWindow();
    return ok;
}

// Ends the life of the project's own name list, so no reference from ProjectNamesInUse may be kept
// past this call.
void ForgetExportSettings(const CProject* project) { OwnNameLists().erase(project); }

void RegisterProjectMethods(const MethodRow* rows, int32_t count) {
    // The class prototypes are made after the layers register; a bare project carries the type.
    CProject* project = new CProject(0);
    // The reference held during registration keeps the temporary project alive until the table has
    // been attached.
    AddReference(project);
    RegisterMethodTable(project, rows, count);
    ReleaseReference(project);
}

// The two tests are installed as services by name, since they apply to any object and look up its
// project; the rest go into the project type's method table.
void RegisterExportSettingsMethods() {
    SetObjectMethodService("isClassExport", &Object_isClassExport);
    SetObjectMethodService("isOldVersion", &Object_isOldVersion);
    RegisterProjectMethods(kProjectMethods, int32_t(std::size(kProjectMethods)));
}
