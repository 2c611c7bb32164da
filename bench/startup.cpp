// Start-up of the program to its status line against a program that prints a line and ends, linked
// to the same libraries (the anchor). Each iteration starts the program afresh, with per-user folders
// of the benchmark's own that hold the settings of an earlier clean run, and reads its standard
// output until the line shows. The time reported is the processor time the started program used
// (user and system, from its end), which a busy machine does not inflate; the wall time until the
// line showed is the counter wall_ms.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_process.h"

namespace {

// Per-user folders of the benchmark's own, made once.
void UseOwnFolders() {
    static const bool done = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorp-bench-startup-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        const std::string base = made != nullptr ? made : "/tmp";
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The program ends once its main window shows the status line.
        setenv("VORP_STARTUP_PROBE", "1", 1);
        return true;
    }();
    (void)done;
}

// How long a start may take to show its line, and then to end, before it is stopped.
constexpr int kLineWaitMs = 30000;

// Starts the program, reads its output until the line shows and waits for its end; false when it
// ended without printing the line, or printed nothing for kLineWaitMs or did not end within that time
// after the line (it is then stopped). cpu: the processor seconds it used; wall: the seconds until
// the line showed; faults: its minor page faults.
bool StartToLine(const std::string& program, const std::string& line, double& cpu, double& wall, long& faults) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> arguments{program};
    const pid_t pid = SpawnQuiet(arguments, fds[1], fds[0]);
    close(fds[1]);
    std::string out;
    bool seen = false;
    char chunk[4096];
    ssize_t got;
    pollfd waiting{fds[0], POLLIN, 0};
    while (!seen && pid > 0 && poll(&waiting, 1, kLineWaitMs) > 0 && (got = read(fds[0], chunk, sizeof chunk)) > 0) {
        out.append(chunk, static_cast<size_t>(got));
        seen = out.find(line) != std::string::npos;
    }
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(fds[0]);
    int status = 0;
    rusage used{};
    if (pid > 0) {
        // A program that keeps running (no line, or one that goes on after it) is stopped.
        int waited = seen ? 0 : kLineWaitMs;
        while (wait4(pid, &status, WNOHANG, &used) == 0) {
            if (waited >= kLineWaitMs) {
                kill(pid, SIGKILL);
                wait4(pid, &status, 0, &used);
                seen = false;
                break;
            }
            usleep(10000);
            waited += 10;
        }
    }
    faults = used.ru_minflt;
    cpu = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
          static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) * 1e-6;
    return seen;
}

void Run(benchmark::State& state, const std::string& program, const std::string& line) {
    UseOwnFolders();
    double walls = 0, faults = 0;
    for (auto _ : state) {
        double cpu = 0, wall = 0;
        long taken = 0;
        if (!StartToLine(program, line, cpu, wall, taken)) {
            state.SkipWithError(("no line from " + program).c_str());
            break;
        }
        state.SetIterationTime(cpu);
        walls += wall;
        faults += static_cast<double>(taken);
    }
    state.counters["wall_ms"] = benchmark::Counter(walls * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

void BM_StartToStatusLine(benchmark::State& state) {
    Run(state, std::string(VORP_BINARY_DIR) + "/vorp", "status line shown");
}

void BM_StartAnchor(benchmark::State& state) {
    Run(state, std::string(VORP_BINARY_DIR) + "/bench/startup_anchor", "ready");
}

}  // namespace

BENCHMARK(BM_StartToStatusLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_StartAnchor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
