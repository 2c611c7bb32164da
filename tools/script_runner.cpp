// A test-only program: compiles and runs script files headless, one after the other in one process,
// and prints trace output and error reports in the plain text form of the error output to standard
// output. Settings come from the command line, e.g.
//
//     script_runner --set Options.max_iterations=50 first.vs second.vs
//
// The settings live in a temporary settings folder for the run, so the user's own are never touched.
// After every program the deferred-release list must be empty; with --check-pools every program
// without classes runs a second time, silently, and must leave the value pools as the first run left
// them; --no-plans binds every statement the general way. --ticks N runs N idle steps after each
// program, each followed by the listener calls it queued, on a clock that moves --tick-ms milliseconds
// (default 10) per step. --windows shows the windows of the run (the export progress window) where a
// display exists. Anything else is reported on standard output and ends the program with status 1.
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pool_alloc.h"
#include "core/registry.h"
#include "core/text_string.h"
#include "export/export_progress.h"
#include "object/cycle_collector.h"
#include "object/deferred_release.h"
#include "object/document_types.h"
#include "object/idle_objects.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "script/action_script.h"
#include "script/builtins.h"
#include "script/interpreter.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "script/statement_plan.h"
#include "shell/startup.h"
#include "values/runtime/listener_queue.h"
#include "values/value_units.h"

namespace {

// The results window of the run: standard output, with the page markup between "<~>" and "</~>" left out.
class PlainOutput : public ErrorOutputHost {
public:
    bool quiet = false;
    CResultWindow* ShowResultWindow() override { return reinterpret_cast<CResultWindow*>(this); }
    void AppendMessage(CResultWindow*, const char* text) override {
        if (quiet) return;
        std::string out;
        for (const char* p = text; *p;) {
            if (strncmp(p, "<~>", 3) == 0) {
                const char* end = strstr(p + 3, "</~>");
                if (!end) break;
                p = end + 4;
                continue;
            }
            out += *p++;
        }
        fputs(out.c_str(), stdout);
        fflush(stdout);
    }
    void ActivateWindow(CResultWindow*, bool) override {}
    void RaiseWindow(CResultWindow*) override {}
    void RefreshResultWindow() override {}
    void* GetMainWindowHandle() override { return nullptr; }
};

PlainOutput* g_output = nullptr;

struct RunArguments {
    std::vector<std::string> files;
    bool checkPools = false;
    int ticks = 0;
    int tickMilliseconds = 10;
    PlainOutput* output = nullptr;
    int status = 0;
};

// The clock of the idle steps: milliseconds, moved on by hand before each step.
int64_t g_clockMilliseconds = 0;
int64_t ManualClock() { return g_clockMilliseconds; }

// The element tick's share of the main loop: the idle objects tick, then the queued listener calls run.
void RunTicks(const RunArguments& run, const std::string& path) {
    for (int i = 0; i < run.ticks; ++i) {
        g_clockMilliseconds += run.tickMilliseconds;
        TickIdleObjects();
        {
            CScriptContext ctx;
            ctx.file = path.c_str();
            RunQueuedListenerCalls(&ctx);
        }
        ReleaseDeferred();
    }
}

// Pool sizes of the value and token classes a script run makes and recycles.
std::vector<int> PoolSizes() {
    static const int32_t kTypes[] = {3, 4, 5, 6, 7, 58, 59, 70, 71, 191, kPoolExpressionUnits, kPoolCommandUnits, 52};
    std::vector<int> sizes;
    for (int32_t type : kTypes) {
        CPtrStack* pool = UnitPool(type);
        sizes.push_back(pool ? static_cast<int>(pool->count) : -1);
    }
    return sizes;
}

bool ReadFile(const char* path, std::string& text) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return true;
}

void RunProgram(const std::string& path, const std::string& source, const RunArguments& run) {
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(source.c_str());
    CObject* root = new CObject(0);
    AddReference(root);
    root->SetName("root", 0);
    ResetErrorCount(false);
    {
        CScriptContext ctx;
        ctx.file = path.c_str();
        RunScript(script, nullptr, root, 0, &ctx);
    }
    ReleaseDeferred();
    RunTicks(run, path);
    ReleaseReference(root);
    ReleaseReference(script);
    ReleaseDeferred();
    CollectCycles();
}

void RunOne(const std::string& path, RunArguments& run) {
    std::string source;
    if (!ReadFile(path.c_str(), source)) {
        printf("Cannot read script: %s\n", path.c_str());
        run.status = 2;
        return;
    }
    int32_t typesBefore = RegisteredTypeCount();
    RunProgram(path, source, run);
    // Classes a program registers stay for the whole process, so only programs without classes run twice.
    if (run.checkPools && RegisteredTypeCount() == typesBefore) {
        // The second, silent run takes its units from the pools the first one filled and must give
        // every one of them back.
        std::vector<int> before = PoolSizes();
        run.output->quiet = true;
        RunProgram(path, source, run);
        run.output->quiet = false;
        std::vector<int> after = PoolSizes();
        if (before != after) {
            printf("[runner] value pools not back at their sizes after %s:", path.c_str());
            for (size_t i = 0; i < before.size(); ++i) printf(" %d->%d", before[i], after[i]);
            printf("\n");
            run.status = 1;
        }
    }
    if (DeferredReleaseCount() != 0) {
        printf("[runner] deferred-release list not empty after %s\n", path.c_str());
        run.status = 1;
    }
}

void* RunAll(void* argument) {
    auto* run = static_cast<RunArguments*>(argument);
    for (const std::string& file : run->files) RunOne(file, *run);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // A settings folder of the run's own.
    char folder[] = "/tmp/script_runner_XXXXXX";
    if (!mkdtemp(folder)) {
        perror("mkdtemp");
        return 2;
    }
    setenv("XDG_CONFIG_HOME", folder, 1);
    setenv("XDG_DATA_HOME", folder, 1);

    PoolInit();
    SetErrorBoxSink(ShowMessageBox);
    ConnectPlatformReports();
    CreateSharedUnits();
    RegisterAllLayers();
    // Rows of classes that only the program has are left out quietly.
    PushErrorsEnabled(false);
    RegisterFileTypes();
    PopErrorsEnabled();
    InitScriptKeywordTables();
    InitScriptRuntime();
    PlainOutput output;
    SetErrorOutputHost(&output);
    // Nothing leaves the process: addresses are written out instead of opened.
    g_output = &output;
    GetBuiltinServices().openAddress = [](const char* url) {
        if (!g_output->quiet) printf("[open] %s\n", url);
        return true;
    };

    RunArguments run;
    run.output = &output;
    SetHighResolutionClockSource(&ManualClock, 1000);
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--set") == 0 && i + 1 < argc) {
            std::string setting = argv[++i];
            size_t dot = setting.find('.');
            size_t equals = setting.find('=');
            if (dot == std::string::npos || equals == std::string::npos || equals < dot) {
                fprintf(stderr, "bad setting: %s (expected Group.name=value)\n", setting.c_str());
                return 2;
            }
            std::string group = setting.substr(0, dot);
            std::string name = setting.substr(dot + 1, equals - dot - 1);
            std::string value = setting.substr(equals + 1);
            char* end = nullptr;
            long number = strtol(value.c_str(), &end, 10);
            if (!value.empty() && end && *end == 0)
                SetRegistryNumber(group.c_str(), nullptr, name.c_str(), static_cast<int>(number));
            else
                SetRegistryString(group.c_str(), nullptr, name.c_str(), value.c_str());
            continue;
        }
        if (strcmp(argv[i], "--check-pools") == 0) {
            run.checkPools = true;
            continue;
        }
        if ((strcmp(argv[i], "--ticks") == 0 || strcmp(argv[i], "--tick-ms") == 0) && i + 1 < argc) {
            int value = atoi(argv[i + 1]);
            (strcmp(argv[i], "--ticks") == 0 ? run.ticks : run.tickMilliseconds) = value < 0 ? 0 : value;
            ++i;
            continue;
        }
        if (strcmp(argv[i], "--windows") == 0) {
            SetProgressWindowsShown(true);
            continue;
        }
        if (strcmp(argv[i], "--no-plans") == 0) {
            // Every statement through the general binder, so both ways can be held to one output.
            SetStatementPlansEnabled(false);
            continue;
        }
        run.files.push_back(argv[i]);
    }
    if (run.files.empty()) {
        fprintf(stderr,
                "usage: script_runner [--check-pools] [--no-plans] [--windows] [--ticks N] [--tick-ms M] "
                "[--set Group.name=value]... script...\n");
        return 2;
    }

    // Scripts run on a thread with a large stack, so deep recursion stops at the limits, not the stack.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256u << 20);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, RunAll, &run) != 0) {
        perror("pthread_create");
        return 2;
    }
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    SetErrorOutputHost(nullptr);
    std::filesystem::remove_all(folder);
    return run.status;
}
