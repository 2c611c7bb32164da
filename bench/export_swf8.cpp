// export() of a movie as SWF 8 with its page on the real steps (copy, names, walk, frames, write,
// page): ten paintings placed, moved, turned and faded in each of 1,000 frames (10,000 placements).
// The timeline passes build the frames of a movie from its scenes and behaviours; this movie keeps
// its 1,000 built frames in its build array instead, and the bench's frame step builds the same
// frames on the export copy, where the real step would build them. Beside it zlib's compress2 at
// level 9 on the same movie's uncompressed body (the file written as version 5).
// Report ours/anchor as BM_ExportSwf8 / BM_ZlibCompress2Level9. Counters of BM_ExportSwf8:
// document_pool_bytes (pooled blocks of the document with its frames), peak_bytes (growth of the
// process's peak resident memory over the first export), peak_per_document (their ratio) and
// last_frame_bytes_per_document (pooled and C-library bytes in use after the last frame's records,
// above what was in use before the export, per document byte: the copy with its frames and the
// records; the file's buffers come on top of it).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/pool_alloc.h"
#include "elements/image.h"
#include "export/swf8_export.h"
#include "object/array.h"
#include "object/document_types.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"

namespace {

constexpr int32_t kFrames = 1000;
constexpr int32_t kElements = 10;

int64_t PooledBlockBytes() {
    int64_t bytes = 0;
    for (int i = 0; i < kPoolClassCount; ++i) bytes += PoolBlocksInUse(i) * kPoolClassSizes[i];
    return bytes;
}

// The peak resident memory of the process (VmHWM), after resetting it to the current size when asked.
int64_t PeakResident(bool reset) {
    if (reset) std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return 0;
}

void SetNumber(CObject* o, const char* key, double value) { o->SetPropertyUnit(key, NewNumberUnit(value), 0, nullptr); }

CImage* AddPainting(CArray* holder, int32_t index) {
    auto* paint = static_cast<CPaint*>(CreateObjectByName("Paint", nullptr));
    CBrush* brush = paint->GetCurrentBrush();
    brush->SetLineColor(20, 40, 200);
    brush->SetFillColor(250, 160, 40 + index * 20);
    brush->SetLineWidth(2, 0);
    brush->AddUnit(NewBrushStrokeUnit(3), -1, 0);
    brush->AddUnit(NewVector2DUnit(0, 0), -1, 0);
    brush->AddUnit(NewVector2DUnit(30, 30), -1, 0);
    brush->AddUnit(NewBrushStrokeUnit(10), -1, 0);
    paint->startShowFlag = true;
    holder->AddUnit(paint, -1, kItemParent);
    return paint;
}

// The frames of the movie's elements, in place of what its build array held.
void BuildFrames(CImage* movie, int32_t frames) {
    CArray* build = movie->GetOrCreateBuildArray();
    build->ClearArray(0);
    std::vector<CImage*> elements;
    for (int32_t i = 0; i < movie->Count(); ++i)
        if (CImage* e = AsImage(movie->ItemAt(i))) elements.push_back(e);
    for (int32_t f = 0; f < frames; ++f) {
        CFrame* frame = AsFrame(build->GetFrame(f));
        for (size_t e = 0; e < elements.size(); ++e) {
            CPlaceUnit* r = frame->GetElementChange(elements[e]);
            const int32_t n = static_cast<int32_t>(e);
            r->flags = f == 0 ? kRecordShow : kRecordPlaceOnly;
            r->SetX(20 + n * 35 + f % 50);
            r->SetY(40 + (f * 3 + n) % 200);
            r->SetRotation((f + n * 10) % 360);
            r->SetAlpha(0.5 + 0.5 * ((f + n) % 10) / 10.0);
        }
    }
}

int32_t (*g_realBuildFrames)(CProject*, double) = nullptr;
void (*g_realExportFrame)(CProject*, int32_t, CSwfMovie*) = nullptr;
// Pooled and C-library bytes in use after the last frame's records (the copy with its frames and
// every record of the file), the highest seen.
int64_t g_lastFrameBytes = 0;

int64_t AllocatedBytes() { return PooledBlockBytes() + static_cast<int64_t>(mallinfo2().uordblks); }

void BenchExportFrame(CProject* copy, int32_t index, CSwfMovie* movie) {
    g_realExportFrame(copy, index, movie);
    CUnit* build = copy->GetBuildArray();
    if (build != nullptr && build->IsArray() && index == static_cast<CArray*>(build)->Count() - 1)
        g_lastFrameBytes = std::max(g_lastFrameBytes, AllocatedBytes());
}

int32_t BenchBuildFrames(CProject* copy, double rate) {
    g_realBuildFrames(copy, rate);  // owners, the export's frame rate, the timeline code
    CUnit* held = copy->runSource != nullptr ? copy->runSource->GetBuildArray() : nullptr;
    BuildFrames(copy, held != nullptr && held->IsArray() ? static_cast<CArray*>(held)->Count() : kFrames);
    return static_cast<CArray*>(copy->GetBuildArray())->Count();
}

CMovie* NewDocument(const std::string& folder, const char* name, int32_t version, int32_t frames) {
    CMovie* movie = dynamic_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
    AddReference(movie);
    SetNumber(movie, "bitmap_width", 550);
    SetNumber(movie, "bitmap_height", 400);
    SetNumber(movie, "swf_version", version);
    for (int32_t e = 0; e < kElements; ++e) AddPainting(movie, e);
    BuildFrames(movie, frames);
    movie->SetExportFileName((folder + "/" + name + ".swf").c_str(), 0);
    movie->SetFileName((folder + "/" + name + ".movie").c_str(), 0);  // no backup on each export
    return movie;
}

struct Setup {
    std::string folder;
    CMovie* movie = nullptr;
    std::string fws;
    int64_t documentPoolBytes = 0;
    int64_t peakBytes = 0;
    int64_t lastFrameBytes = 0;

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
        InitScriptKeywordTables();
        InitScriptRuntime();
        CSwf8ExportSteps steps = DefaultSwf8ExportSteps();
        g_realBuildFrames = steps.buildFrames;
        steps.buildFrames = &BenchBuildFrames;
        g_realExportFrame = steps.exportFrame;
        steps.exportFrame = &BenchExportFrame;
        SetSwf8ExportSteps(steps);

        // A small export first, so that the peak below counts what the export holds rather than the
        // program's code paged in on first use.
        CMovie* small = NewDocument(folder, "small", 8, 10);
        if (!small->Export()) std::abort();
        ReleaseReference(small);
        const int64_t before = PooledBlockBytes();
        movie = NewDocument(folder, "bench", 8, kFrames);
        documentPoolBytes = PooledBlockBytes() - before;
        const int64_t allocated = AllocatedBytes();
        g_lastFrameBytes = 0;
        const int64_t resident = PeakResident(true);
        if (!movie->Export()) std::abort();
        peakBytes = PeakResident(false) - resident;
        lastFrameBytes = g_lastFrameBytes - allocated;

        CMovie* plain = NewDocument(folder, "plain", 5, kFrames);
        if (!plain->Export()) std::abort();
        ReleaseReference(plain);
        std::ifstream in(folder + "/plain.swf", std::ios::binary);
        fws.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (fws.size() < 8 || fws[0] != 'F') std::abort();
    }
};

Setup& Prepared() {
    static Setup setup;
    return setup;
}

void BM_ExportSwf8(benchmark::State& state) {
    Setup& s = Prepared();
    for (auto _ : state) {
        if (!s.movie->Export()) state.SkipWithError("export failed");
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(s.folder + "/bench.swf"));
    state.counters["placements"] = kFrames * kElements;
    state.counters["document_pool_bytes"] = static_cast<double>(s.documentPoolBytes);
    state.counters["peak_bytes"] = static_cast<double>(s.peakBytes);
    state.counters["peak_per_document"] = static_cast<double>(s.peakBytes) / static_cast<double>(s.documentPoolBytes);
    state.counters["last_frame_bytes_per_document"] =
        static_cast<double>(s.lastFrameBytes) / static_cast<double>(s.documentPoolBytes);
}
BENCHMARK(BM_ExportSwf8)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress2Level9(benchmark::State& state) {
    Setup& s = Prepared();
    const auto* body = reinterpret_cast<const uint8_t*>(s.fws.data() + 8);
    uLong n = static_cast<uLong>(s.fws.size() - 8);
    std::vector<uint8_t> out(compressBound(n));
    uLongf length = 0;
    for (auto _ : state) {
        length = static_cast<uLongf>(out.size());
        compress2(out.data(), &length, body, n, 9);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["body_bytes"] = static_cast<double>(n);
    state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_ZlibCompress2Level9)->Unit(benchmark::kMillisecond);

}  // namespace
