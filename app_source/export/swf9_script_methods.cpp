#include "export/swf9_script_methods.h"

#include <iterator>

#include "codegen/frame_code_hooks.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/registry.h"
#include "core/text_string.h"
#include "export/amf_writer.h"
#include "export/swf9_export.h"
#include "export/swf9_settings.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object_methods.h"
#include "platform/file_dialog.h"
#include "timeline/project.h"
#include "values/value_units.h"

namespace {

SourceWindowOpener g_sourceWindow = nullptr;

std::string TextOf(CObject* object, const char* name) {
    const char* text = object != nullptr ? object->GetTextProperty(name) : nullptr;
    return text != nullptr ? text : "";
}

// The object's name made a class name.
std::string ClassNameOf(CObject* object) {
    CString name(object->GetName() != nullptr ? object->GetName() : "");
    name.MakeClassName();
    return name.data != nullptr ? name.data : "";
}

// The ActionScript source of the project, its file named after the class in the folder of the export
// file, shown in the source window. Null result: nothing was generated for this target.
CUnit* ShowProjectSource(CProject* project) {
    std::string extension = TextOf(project, "export_extension");
    if (extension != "as" && extension != "swf") return nullptr;
    std::string className = ClassNameOf(project);
    CFilePath path(project->GetExportFileName());
    CString folder;
    path.GetFolder(folder);
    CFilePath file(folder.data);
    file.AppendComponent(className.c_str());
    file.Append(".as");
    // The window gets the file name; the project keeps its own, so that saving the project still
    // writes the project's file and not the source's.
    std::string text;
    if (!GenerateActionScript(project, text)) return nullptr;
    if (g_sourceWindow != nullptr) g_sourceWindow(className.c_str(), file.data, text);
    return nullptr;
}

CUnit* Project_viewSourceCode(CUnit* self, CMethodCall&) { return ShowProjectSource(AsProject(self)); }

// On any object of a movie: the source of the object's project.
CUnit* Object_generateScript(CUnit* self, CMethodCall&) {
    if (!self->IsObject()) return nullptr;
    auto* object = static_cast<CObject*>(self);
    if (object->GetMovie() == nullptr) return nullptr;
    CProject* project = AsProject(object->GetProject(nullptr));
    return project != nullptr ? ShowProjectSource(project) : nullptr;
}

// The variable the export walk gave the object; outside an export, the one it keeps from the last.
CUnit* Object_getExportVariable(CUnit* self, CMethodCall&) {
    if (!self->IsObject()) return NewStringUnit("");
    auto* object = static_cast<CObject*>(self);
    const char* name = ExportWalkHooks().exportName != nullptr ? ExportWalkHooks().exportName(object) : nullptr;
    if (name == nullptr || name[0] == 0) name = object->Side().exportVariableName.data;
    return NewStringUnit(name != nullptr ? name : "");
}

// A file dialog for the compiler of the language; the chosen file is stored under Compilers.
CUnit* Project_chooseCompiler(CUnit*, CMethodCall& call) {
    const char* language = call.ArgText(0);
    FileDialogRequest request;
    request.kind = FileDialogKind::kOpen;
    request.title = "Choose";
    request.filters.push_back({"compiler", "*"});
    request.mustExist = true;
    FileDialogAnswer answer;
    if (RunFileDialog(request, answer) && !answer.paths.empty() && language != nullptr)
        SetRegistryString("Compilers", nullptr, language, answer.paths[0].c_str());
    return nullptr;
}

CUnit* Project_runExport(CUnit* self, CMethodCall&) {
    CProject* project = AsProject(self);
    if (project == nullptr) return nullptr;
    TrustFolderInFlashPlayer(project->GetExportFileName());
    std::string file = ExportedFileToOpen(project);
    if (!file.empty()) OpenWithShell(file.c_str());
    return nullptr;
}

CUnit* Project_start(CUnit* self, CMethodCall& call) {
    if (CProject* project = AsProject(self)) project->GotoAndPlay("1", call.ctx);
    return nullptr;
}

const MethodRow kProjectMethods[] = {
    {"chooseCompiler", &Project_chooseCompiler, 1, 1, "language", -1},
    {"viewSourceCode", &Project_viewSourceCode, 0, 0, "", -1},
    {"runExport", &Project_runExport, 0, 0, "", -1},
    {"start", &Project_start, 0, 0, "", -1},
};

}  // namespace

void SetSourceWindowOpener(SourceWindowOpener opener) { g_sourceWindow = opener; }

std::string ExportedFileToOpen(CProject* project) {
    const char* name = project != nullptr ? project->GetExportFileName() : nullptr;
    if (name == nullptr || name[0] == 0) return std::string();
    std::string extension = TextOf(project, "export_extension");
    CFilePath path(name);
    if (extension == "as") path.SetExtension("swf");
    if (extension == "cs") path.SetExtension("exe");
    return path.data;
}

void RegisterExportScriptMethods() {
    SetObjectMethodService("generateScript", &Object_generateScript);
    SetObjectMethodService("getExportVariable", &Object_getExportVariable);
    RegisterProjectMethods(kProjectMethods, int32_t(std::size(kProjectMethods)));
}
