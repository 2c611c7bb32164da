// Entry point of the program. Start-up prepares the core, the object model and the script engine in
// their fixed order and chooses the mode from the program's own file name; the editor modes then
// make the main window, reopen the user's work and run the message loop until the window closes.
// The stand-alone player is not built yet.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/archive.h"
#include "core/pool_alloc.h"
#include "object/document_file.h"
#include "object/document_types.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/termination.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "script/addons.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "shell/banner.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/main_window_access.h"
#include "core/registry.h"
#include "shell/popup_dialogs.h"
#include "shell/registry_values.h"
#include "shell/shell_hosts.h"
#include "shell/start_mode.h"
#include "shell/startup.h"
#include "shell/window_registry.h"
#include "shell/window_unit.h"
#include "values/value_units.h"

namespace {

// At the top of the loop: the closed menus go, and an outside request to end the program closes the
// main window in its usual order.
void WatchOutsideRequests() {
    ReleaseClosedMenus();
    if (!TakeTerminationRequest()) return;
    CWindowUnit* main = GetMainWindow();
    if (main == nullptr || main->WindowHandle() == nullptr) {
        SetQuitFlag();
        return;
    }
    if (SendWindowMessage(main->WindowHandle(), WM_CLOSE, 0, 0) == 0) {
        // A refused close (a document that asks first) still ends a terminated run: the documents'
        // windows are gone, the crash mark stays for the next start.
        SetQuitFlag();
    }
}

// The introduction page, unless the Options turn it off: it comes once the banner has gone.
void ShowIntro() {
    if (GetRegistryNumber("Options", nullptr, "show_intro", 1) == 0) return;
    while (IsBannerShown() && !IsQuitFlagSet() && !TerminationPending()) StepMessageLoop();
    if (IsQuitFlagSet() || TerminationPending()) return;
    ShowVanillaDialog("main_intro.html");
}

// The editor: the main window with its panes, the user's work reopened, the loop until closed.
int RunEditor(const CStartChoice& choice, const std::string& path) {
    const int64_t started = WallClockSeconds();
    if (!InitWindowSystem()) {
        fprintf(stderr, "Vorpmotion: %s\n", WindowSystemError());
        return 1;
    }
    LoadCursors();
    InstallShellHosts();
    // The Lotix edition names itself before the content archives open, the others after.
    if (choice.editionBeforeArchives) SetEditionName(choice.edition.c_str());
    OpenContentArchives();
    if (!choice.editionBeforeArchives) SetEditionName(choice.edition.c_str());
    CPlatformWindow* banner =
        ShowBanner("main_banner.html", choice.bannerTimes[0], choice.bannerTimes[1], choice.bannerTimes[2]);
    if (!CreateMainWindow()) {
        fprintf(stderr, "Vorpmotion: the main window cannot be made: %s\n", WindowSystemError());
        QuitWindowSystem();
        return 1;
    }
    // The banner stays in front of the main window made after it.
    if (IsLiveWindow(banner)) BringWindowToTop(banner);
    // The add-ons of the program's folder and archive extend the system before anything runs a script
    // of the user's.
    if (choice.loadAddons) LoadAddons(true);
    // The start-up benchmark times the start to the main window with its status line drawn, then
    // lets the program end.
    if (const char* probe = getenv("VORP_STARTUP_PROBE"); probe != nullptr && *probe == '1') {
        PaintInvalidWindows();
        printf("status line shown\n");
        fflush(stdout);
        FreeMainWindow();
        QuitWindowSystem();
        ClearRegistryCache();
        return 0;
    }
    if (choice.showIntro) ShowIntro();
    if (choice.reopenWorkspace)
        ReopenWorkspace(path, started);
    SetLoopWatch(&WatchOutsideRequests);
    int status = RunMainLoop();
    FreeMainWindow();
    QuitWindowSystem();
    ClearRegistryCache();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A request to end that comes during start-up is kept for the loop, which closes in order.
    WatchTerminationSignals();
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
    // The installed-font list is built by its first reader, not here: a start that opens no font
    // chooser never pays for it.

    RegisterWindowClasses();
    InstallWindowRegistryHooks();
    AssociateFileTypes(ProgramFileName());

    const char* started = argc > 0 ? argv[0] : "vorp";
    CStartChoice choice = ChooseStartMode(started);
    if (choice.mode == StartMode::kPlayer) {
        fprintf(stderr, "%s: playing a project stored in the program file is not available yet\n", started);
        return 1;
    }

    const std::string path = choice.reopenWorkspace ? CommandLineDocument(argc, argv) : std::string();
    return RunEditor(choice, path);
}
