// export() of a movie as SWF 8 with its page (copy, walk, write, page), where the walk is a stand-in
// until the element export walk is connected: it adds the SWF writer benchmark's records, 1,000 frames
// of 10,000 placed DefineShape3 (swf_movie.h). Beside it zlib's compress2 at level 9 on the same
// uncompressed body. Report ours/anchor as BM_ExportSwf8 / BM_ZlibCompress2Level9.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pool_alloc.h"
#include "export/swf8_export.h"
#include "object/document_types.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "shell/startup.h"
#include "swf_movie.h"
#include "timeline/movie.h"
#include "values/value_units.h"

namespace {

struct Setup {
    std::string folder;
    CByteStream fws;
    Setup() {
        PoolInit();
        folder = (std::filesystem::temp_directory_path() / "vorp-bench-export").string();
        std::filesystem::create_directories(folder);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        ConnectPlatformReports();
        CreateSharedUnits();
        RegisterAllLayers();
        PushErrorsEnabled(false);
        RegisterFileTypes();
        PopErrorsEnabled();
        CSwf8ExportSteps steps{};
        steps.walk = [](CProject*, CSwfMovie* movie, CScriptContext*) { swf_bench::BuildMovie(*movie, 1000); };
        steps.buildFrames = [](CProject*, double) { return 0; };
        SetSwf8ExportSteps(steps);
        CSwfMovie movie(true);
        swf_bench::BuildMovie(movie, 1000);
        movie.WriteToStream(fws, 5, 11000, 8000, 12);
    }
};

Setup& Prepared() {
    static Setup setup;
    return setup;
}

void BM_ExportSwf8(benchmark::State& state) {
    Setup& s = Prepared();
    CMovie* movie = dynamic_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
    AddReference(movie);
    for (const char* key : {"bitmap_width", "bitmap_height"}) {
        CUnit* unit = NewNumberUnit(key[7] == 'w' ? 550 : 400);
        AddReference(unit);
        movie->SetProperty(key, unit, 0, nullptr);
        ReleaseReference(unit);
    }
    movie->SetExportFileName((s.folder + "/bench.swf").c_str(), 0);
    movie->SetFileName((s.folder + "/bench.movie").c_str(), 0);  // no backup on each export
    for (auto _ : state) {
        if (!movie->Export()) state.SkipWithError("export failed");
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(s.folder + "/bench.swf"));
    ReleaseReference(movie);
}
BENCHMARK(BM_ExportSwf8)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress2Level9(benchmark::State& state) {
    Setup& s = Prepared();
    const uint8_t* body = s.fws.data + 8;
    uLong n = static_cast<uLong>(s.fws.length - 8);
    std::vector<uint8_t> out(compressBound(n));
    uLongf length = 0;
    for (auto _ : state) {
        length = static_cast<uLongf>(out.size());
        compress2(out.data(), &length, body, n, 9);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_ZlibCompress2Level9)->Unit(benchmark::kMillisecond);

}  // namespace
