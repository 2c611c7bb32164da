// A 200 MB download with URLLoader from a local nginx (scratch configuration, started and stopped by
// the benchmark) against `curl -s -o /dev/null` on the same URL. The loader's worker moves the bytes;
// this thread runs the idle step, as the player does between frames, until the data is in. The
// counter peak_per_body is the growth of the process's peak resident memory during one download over
// the body's size.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "core/pool_alloc.h"
#include "object/deferred_release.h"
#include "object/idle_objects.h"
#include "object/method_call.h"
#include "shell/startup.h"
#include "values/runtime/url_loader.h"
#include "values/value_units.h"

namespace {

// Compares two ways of fetching one body. The first call to Nginx builds a scratch directory with
// the body and a configuration, starts the server on a free loopback port and publishes its
// address in `url`, which stays empty if anything in that chain fails. Each benchmark checks `url`
// first and skips itself when it is empty. The loader benchmark polls in this process and checks
// the length of the result, while the other one times a child process from start to exit.
constexpr int64_t kBodyBytes = 200LL << 20;

// Binding with port 0 lets the kernel pick an unused port, which getsockname then reads back. The
// socket is closed before the return so that the server can bind the same number. Returns 0 when
// either call fails.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Readiness probe: a completed TCP connect means that something listens on the port. No request is
// sent.
bool Answers(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

struct Server {
    std::string dir;
    std::string url;
    pid_t pid = -1;
    Server() {
        // The pool, the shared units and the layers are set up here, before either benchmark body
        // creates a unit, because both reach this constructor through Nginx first.
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        dir = (std::filesystem::temp_directory_path() / ("vorp-bench-nginx-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir + "/www");
        {
            std::ofstream body(dir + "/www/body.bin", std::ios::binary);
            std::string block(1 << 20, 0);
            // The product repeats every 256 bytes, so i / 4096 shifts the pattern by one per 4096
            // bytes: byte 0 is 0 and byte 4096 is 1.
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
            for (int64_t i = 0; i < kBodyBytes >> 20; ++i) body << block;
        }
        const int port = FreePort();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the server reads it. "daemon off" keeps the server in the foreground,
        // so the pid from the spawn is the process that the destructor must signal and wait for.
        std::ofstream(dir + "/nginx.conf")
            << "daemon off;\nworker_processes 1;\npid " << dir << "/nginx.pid;\nerror_log " << dir
            << "/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n  sendfile on;\n"
            << "  client_body_temp_path " << dir << "/tmp;\n  proxy_temp_path " << dir << "/tmp;\n"
            << "  fastcgi_temp_path " << dir << "/tmp;\n  uwsgi_temp_path " << dir << "/tmp;\n"
            << "  scgi_temp_path " << dir << "/tmp;\n  types { application/octet-stream bin; }\n"
            << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << dir << "/www;\n  }\n}\n";
        std::vector<std::string> arguments{"nginx", "-e", dir + "/error.log", "-p", dir, "-c", dir + "/nginx.conf"};
        if (!std::filesystem::exists("/usr/sbin/nginx")) return;
        arguments[0] = "/usr/sbin/nginx";
        pid = SpawnQuiet(arguments, -1, -1);
        // Waits up to 500 times 10 ms, about 5 seconds. The loop also ends on a timeout, hence the
        // second probe before `url` is set.
        for (int i = 0; i < 500 && pid > 0 && !Answers(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (pid > 0 && Answers(port)) url = "http://127.0.0.1:" + std::to_string(port) + "/body.bin";
        // One untimed download first, so that the file freshly written is read from the page cache by
        // whichever benchmark runs first.
        if (!url.empty()) {
            std::vector<std::string> warmArguments{"curl", "-s", "-o", "/dev/null", url};
            const pid_t warm = SpawnQuiet(warmArguments, -1, -1);
            if (warm > 0) waitpid(warm, nullptr, 0);
        }
    }
    ~Server() {
        // The check matters: kill with the initial pid of -1 would signal every process this user
        // may signal.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(dir);
    }
};

Server& Nginx() {
    static Server server;
    return server;
}

// The peak resident memory of the process in bytes (VmHWM), after resetting it to the current size
// when `reset` is set.
int64_t PeakResident(bool reset) {
    if (reset) std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // A line such as "VmHWM: 2048 kB" gives 2048, as stoll skips the leading blanks and stops
        // at the unit; times 1024 that is 2097152 bytes.
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    }
    return 0;
}

void BM_URLLoaderDownload(benchmark::State& state) {
    Server& server = Nginx();
    if (server.url.empty()) {
        state.SkipWithError("nginx did not start");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ReleaseDeferred();
        // Taken after the deferred releases and with the peak reset, so that memory of an earlier
        // iteration does not hide the growth of this one.
        const int64_t before = PeakResident(true);
        CURLRequest* request = new CURLRequest(1);
        AddReference(request);
        CMethodCall args(nullptr);
        args.AddArgument(NewStringUnit(server.url.c_str()));
        request->ConstructWithArgs(args, nullptr);
        CURLLoader* loader = new CURLLoader(1);
        AddReference(loader);
        CMethodCall start(nullptr);
        start.AddArgument(request);
        state.ResumeTiming();
        loader->ConstructWithArgs(start, nullptr);
        // Construction with a request starts the transfer, and `state` returns to 0 when it is
        // over. The 1 ms sleep keeps this thread from spinning and can add about that much to the
        // measured time.
        while (loader->state != 0) {
            TickIdleObjects();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.PauseTiming();
        const int32_t index = loader->FindProperty("data");
        CUnit* data = index >= 0 ? loader->PropertyValue(index) : nullptr;
        // The length is read while the loader is still held. A missing property or a value that is
        // not a string gives -1, which fails the size check below.
        const int64_t got = data != nullptr && data->IsString() ? static_cast<CStringUnit*>(data)->text.length : -1;
        peak = static_cast<double>(PeakResident(false) - before) / static_cast<double>(kBodyBytes);
        ReleaseReference(loader);
        ReleaseReference(request);
        ReleaseDeferred();
        if (got != kBodyBytes) state.SkipWithError("the data is not the whole body");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBodyBytes);
    state.counters["peak_per_body"] = peak;
}
// Real time is needed because this thread mostly sleeps while the worker moves the bytes, so its
// own CPU time would miss the download.
BENCHMARK(BM_URLLoaderDownload)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CurlDownload(benchmark::State& state) {
    Server& server = Nginx();
    if (server.url.empty()) {
        state.SkipWithError("nginx did not start");
        return;
    }
    for (auto _ : state) {
        std::vector<std::string> arguments{"curl", "-s", "-o", "/dev/null", server.url};
        // The clock starts before the spawn, so the time includes starting and ending the process.
        auto start = std::chrono::steady_clock::now();
        pid_t pid = SpawnQuiet(arguments, -1, -1);
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * kBodyBytes);
}
BENCHMARK(BM_CurlDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
