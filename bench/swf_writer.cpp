// The SWF writer on a 1,000-frame movie of 10,000 placed DefineShape3 (alpha fill, line, 4 straight and
// 4 curved edges; swf_movie.h), written as a compressed version 8 file in memory (libdeflate level 6);
// beside it zlib's compress2 at level 9 and libdeflate at levels 6, 9 and 12 on the same uncompressed
// bytes, and the FreeHEP SWF writer (Java, timed after warm-up) on the same movie.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pool_alloc.h"
#include "swf_movie.h"

namespace {

// The benchmarks share one movie that Movie() builds on first use, so its construction stays out
// of their timed loops; only the build-and-write benchmark makes its own on each pass. The same
// movie is also kept in uncompressed form, and its body is the input for the zlib and libdeflate
// runs, which makes their sizes comparable with the writer's. The Java writer runs as a child
// process, whose printed time is handed to the benchmark library as a manual time.
void BuildMovie(CSwfMovie& movie) { swf_bench::BuildMovie(movie, 1000); }

struct Prepared {
    CSwfMovie movie{true};
    CByteStream fws;  // the same movie uncompressed: its body is what the CWS file compresses
    Prepared() {
        PoolInit();
        BuildMovie(movie);
        movie.WriteToStream(fws, 5, 11000, 8000, 12);
    }
    // The first 8 bytes of an SWF file (signature, version, file length) stay uncompressed in a
    // CWS file, so the compressible part starts after them.
    const uint8_t* Body() const { return fws.data + 8; }
    size_t BodyLength() const { return static_cast<size_t>(fws.length - 8); }
};

// The static is built on the first call and lives until the program exits; callers get the same
// object, so a record added by one benchmark would change the input of the others.
Prepared& Movie() {
    static Prepared prepared;
    return prepared;
}

void BM_SwfWriteCws(benchmark::State& state) {
    Prepared& p = Movie();
    int64_t bytes = 0;
    for (auto _ : state) {
        CByteStream out;
        p.movie.WriteToStream(out, 8, 11000, 8000, 12);
        // Assigned, not summed: each pass writes the same movie to a fresh stream, so the last
        // length is the size of one file.
        bytes = out.length;
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["body_bytes"] = static_cast<double>(p.BodyLength());
}
BENCHMARK(BM_SwfWriteCws)->Unit(benchmark::kMillisecond);

void BM_SwfBuildAndWriteCws(benchmark::State& state) {
    // This benchmark does not go through Movie(), so it prepares the pool itself and can run alone
    // under a filter.
    PoolInit();
    for (auto _ : state) {
        CSwfMovie movie(true);
        BuildMovie(movie);
        CByteStream out;
        movie.WriteToStream(out, 8, 11000, 8000, 12);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_SwfBuildAndWriteCws)->Unit(benchmark::kMillisecond);

void BM_SwfWriteFwsUncompressed(benchmark::State& state) {
    Prepared& p = Movie();
    for (auto _ : state) {
        CByteStream out;
        p.movie.WriteToStream(out, 5, 11000, 8000, 12);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_SwfWriteFwsUncompressed)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress2Level9(benchmark::State& state) {
    Prepared& p = Movie();
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(p.BodyLength())));
    uLongf length = 0;
    for (auto _ : state) {
        // compress2 reads the length as the buffer's capacity and overwrites it with the
        // compressed size, so it is reset before each pass.
        length = static_cast<uLongf>(out.size());
        compress2(out.data(), &length, p.Body(), static_cast<uLong>(p.BodyLength()), 9);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_ZlibCompress2Level9)->Unit(benchmark::kMillisecond);

void BM_LibdeflateZlib(benchmark::State& state) {
    Prepared& p = Movie();
    libdeflate_compressor* c = libdeflate_alloc_compressor(static_cast<int>(state.range(0)));
    // The bound is the worst case for this compressor, so one buffer allocated outside the timed
    // loop is large enough for each pass.
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, p.BodyLength()));
    size_t length = 0;
    for (auto _ : state) {
        length = libdeflate_zlib_compress(c, p.Body(), p.BodyLength(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_compressor(c);
    state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_LibdeflateZlib)->Arg(6)->Arg(9)->Arg(12)->Unit(benchmark::kMillisecond);

// FreeHEP's writer in a JVM: compiled once into the build tree, run once, its median time reported.
void BM_FreehepSwfWriter(benchmark::State& state) {
    const std::string jars = "/usr/share/java/freehep-graphicsio-swf.jar:/usr/share/java/freehep-graphicsio.jar:"
                             "/usr/share/java/freehep-io.jar:/usr/share/java/freehep-util.jar:"
                             "/usr/share/java/freehep-graphicsbase.jar";
    if (!std::filesystem::exists("/usr/share/java/freehep-graphicsio-swf.jar")) {
        state.SkipWithError("FreeHEP SWF writer not installed");
        return;
    }
    static double ms = -1;
    static double bytes = 0;
    // A negative time means no result yet: a later call reuses a successful run, while a failed
    // one is tried again.
    if (ms < 0) {
        std::string classes = std::string(VORP_BINARY_DIR) + "/bench/freehep";
        std::filesystem::create_directories(classes);
        std::string command = "javac -cp " + jars + " -d " + classes + " " + VORP_SOURCE_DIR +
                              "/bench/freehep/SwfBench.java && java -cp " + jars + ":" + classes + " SwfBench";
        FILE* pipe = popen(command.c_str(), "r");
        char line[256];
        while (pipe != nullptr && fgets(line, sizeof line, pipe) != nullptr) {
            // A line "ms 250" sets the time to 250; lines matching neither pattern leave both
            // values unchanged.
            if (sscanf(line, "ms %lf", &ms) == 1) continue;
            sscanf(line, "bytes %lf", &bytes);
        }
        if (pipe != nullptr) pclose(pipe);
    }
    if (ms < 0) {
        state.SkipWithError("FreeHEP run failed");
        return;
    }
    // Manual time is in seconds, so 250 ms is passed as 0.25.
    for (auto _ : state) state.SetIterationTime(ms / 1000);
    state.counters["file_bytes"] = bytes;
}
BENCHMARK(BM_FreehepSwfWriter)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
