// Entry point of the program. Start-up prepares the core, the object model and the script engine in
// their fixed order and chooses the mode from the program's own file name. The editor's windows and
// the stand-alone player are not built yet: the editor modes restore a crash backup and open the
// document named on the command line, then say that the editor window is not available.
#include <cstdio>
#include <string>

#include "core/pool_alloc.h"
#include "elements/text/font_list.h"
#include "object/document_file.h"
#include "object/document_types.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "shell/registry_values.h"
#include "shell/start_mode.h"
#include "shell/startup.h"
#include "shell/window_registry.h"
#include "shell/window_unit.h"
#include "values/value_units.h"

namespace {

// Names a document that start-up opened, then lets it go (nothing shows it yet).
void DescribeAndRelease(const char* what, CObject* object) {
    if (object == nullptr) return;
    printf("%s: %s \"%s\"\n", what, object->GetClassName(), object->GetName());
    AddReference(object);
    ReleaseReference(object);
}

}  // namespace

int main(int argc, char** argv) {
    PoolInit();
    CreateSharedUnits();
    // The error output's sinks: message boxes and the log file now, the results window once the
    // editor has one.
    SetErrorBoxSink(ShowMessageBox);
    SetErrorLogSink(StartLogFile);
    InitErrorOutput();
    RegisterAllLayers();
    // The file types of the editor windows and the Lotix edition have no classes yet; their rows
    // are left out quietly instead of reporting at every start.
    PushErrorsEnabled(false);
    RegisterFileTypes();
    PopErrorsEnabled();
    InitScriptKeywordTables();
    InitScriptRuntime();
    BuildFontList();

    RegisterWindowClasses();
    InstallWindowRegistryHooks();
    AssociateFileTypes(ProgramFileName());

    const char* started = argc > 0 ? argv[0] : "vorp";
    CStartChoice choice = ChooseStartMode(started);
    if (choice.mode == StartMode::kPlayer) {
        fprintf(stderr, "%s: playing a project stored in the program file is not available yet\n", started);
        return 1;
    }
    SetEditionName(choice.edition.c_str());

    int status = 0;
    // The Lotix edition opens no document, backup or workspace.
    if (choice.reopenWorkspace) DescribeAndRelease("Restored", RestoreBackupAfterCrash());
    // A path on the command line is taken whole, relative to the working folder.
    std::string path = choice.reopenWorkspace ? CommandLineDocument(argc, argv) : std::string();
    if (!path.empty()) {
        CObject* document = LoadObjectFile(path.c_str(), true);
        if (document != nullptr)
            DescribeAndRelease("Opened", document);
        else
            status = 1;
    }
    printf("Vorpmotion: the core, the object model and the script engine are ready; "
           "the editor window is not built yet.\n");
    MarkCleanShutdown();
    return status;
}
