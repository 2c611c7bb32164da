// The export walk over a 1,000-frame movie of 10 shape elements moved, turned and faded in every frame
// (10,000 placements), written as a compressed version 8 file in memory; beside it zlib's compress2 at
// level 9 on the same movie's uncompressed body. Counters: the walk's own state per placement (bytes
// handed out by the pool and the C library while the walk runs, less the SWF records it made, which
// are the movie itself) and the record bytes per placement.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <vector>

#include "core/pool_alloc.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/type_ids.h"
#include "object/type_registry.h"
#include "shell/startup.h"
#include "swf/export_names.h"
#include "swf/export_walk.h"
#include "swf/shape_outline.h"
#include "swf/swf_export.h"
#include "swf/swf_tags.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "values/value_units.h"

namespace {

// Both benchmarks share one Scene, built on first use. Its constructor sets up the runtime, makes
// ExportSquare the handler for bitmap elements, fills the movie's frames and walks them once to
// take the memory figures and the uncompressed bytes. The first benchmark then repeats the walk
// and the compressed write on that same movie, while the second only compresses the stored bytes.
// Each walk yields a new CSwfExport, which its caller deletes once the movie in it is written.
constexpr int32_t kFrames = 1000;
constexpr int32_t kElements = 10;

int64_t AllocatedBytes() {
    int64_t bytes = static_cast<int64_t>(mallinfo2().uordblks);
    // The size test is part of the loop condition, so counting ends at the first class above 4096
    // bytes, whatever follows it.
    for (int i = 0; i < kPoolClassCount && kPoolClassSizes[i] <= 4096; ++i)
        bytes += PoolBlocksInUse(i) * kPoolClassSizes[i];
    return bytes;
}

// A filled square without a line.
class SolidBrush : public CShapeBrush {
public:
    CShapeBrush* Clone() override { return new SolidBrush; }
    // Release deletes the object, so it fits only brushes made with new, as Clone makes them, and
    // not the one on ExportSquare's stack.
    void Release() override { delete this; }
    void PrepareForPaint(CObject*, bool) override {}
    double StrokeMargin() override { return 0; }
    bool DrawsLine() override { return false; }
    double HalfLineWidth() override { return 0; }
    double SoftWidth() override { return 0; }
    CSwfRgba LineColour() override { return SwfRgba(0, 0, 0, 255, false); }
    double LineAlpha() override { return 1; }
    bool FillsWithColour() override { return true; }
    CSwfRgba FillColour() override { return SwfRgba(200, 40, 40, 255, false); }
    double FillAlpha() override { return 1; }
    int32_t ExportSwfBitmap(CSwfExportTarget&) override { return 0; }
    CSwfGradientFill* ExportSwfGradient(const CRect&) override { return nullptr; }
};

// Defines the square as a shape and places it under the id that comes back. The outline is needed
// only until that id is known, so its reference is dropped before the placement is added.
void ExportSquare(CSwfExport& ex, CObject* unit, CSwfPlacementList*, uint32_t) {
    SolidBrush brush;
    auto* outline = new CShapeOutline(&brush);
    AddReference(outline);
    outline->MoveTo(0, 0);
    outline->AddLine(0, 0);
    outline->AddLine(30, 0);
    outline->AddLine(30, 30);
    outline->AddLine(0, 30);
    // Returns to the starting corner, which closes the 30 by 30 outline.
    outline->AddLine(0, 0);
    int32_t id = outline->ExportSwfShape(ex, nullptr, 0);
    ReleaseReference(outline);
    AddSwfPlacement(ex, unit, id, ex.NextSwfDepth(), 0, 0, 0, nullptr);
}

struct Scene {
    CMovie* movie = nullptr;
    CByteStream fws;  // the walked movie uncompressed: the anchor compresses its body
    int64_t walkState = 0;
    int64_t recordBytes = 0;

    Scene() {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        // The braces zero the row, so exportDefinitions is the only entry set. The row must be in
        // place before the walk further down in this constructor.
        CSwfWalkRow row{};
        row.exportDefinitions = ExportSquare;
        ReplaceSwfWalkRow(kTypeBitmap, row);
        movie = static_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
        AddReference(movie);
        std::vector<CImage*> elements;
        for (int32_t e = 0; e < kElements; ++e) {
            auto* element = static_cast<CImage*>(CreateObjectByName("Bitmap", nullptr));
            movie->AddUnit(element, -1, kItemParent);
            elements.push_back(element);
        }
        CArray* build = movie->GetOrCreateBuildArray();
        for (int32_t f = 0; f < kFrames; ++f) {
            CFrame* frame = AsFrame(build->GetFrame(f));
            for (int32_t e = 0; e < kElements; ++e) {
                CPlaceUnit* r = frame->GetElementChange(elements[static_cast<size_t>(e)]);
                // Frame 0 shows the elements; later frames only change their placement.
                r->flags = f == 0 ? kRecordShow : kRecordPlaceOnly;
                // For f = 57 and e = 2: x = 20 + 70 + 7 = 97, y = 40 + 173 = 213, rotation = 77
                // and alpha = 0.5 + 0.5 * 9 / 10 = 0.95.
                r->SetX(20 + e * 35 + f % 50);
                r->SetY(40 + (f * 3 + e) % 200);
                r->SetRotation((f + e * 10) % 360);
                r->SetAlpha(0.5 + 0.5 * ((f + e) % 10) / 10.0);
            }
        }
        // Taken once the document and its frames exist, so that the differences below cover the
        // walk alone.
        int64_t before = AllocatedBytes(), recordsBefore = SwfLiveByteCount();
        CSwfExport* ex = Walk();
        // Read while ex is still alive and before WriteToStream fills fws, so the output buffer is
        // not counted as walk state.
        walkState = AllocatedBytes() - before - (SwfLiveByteCount() - recordsBefore);
        recordBytes = SwfLiveByteCount() - recordsBefore;
        ex->movie->WriteToStream(fws, 5, 11000, 8000, 20);
        delete ex;
    }

    CSwfExport* Walk() {
        auto* ex = new CSwfExport(true);
        AttachSwfExport(movie, ex);
        AssignExportPaths(*ex, movie, 4);
        ExportSwfContainer(*ex, movie, nullptr, 0);
        ExportSwfFrames(*ex, movie, ex->movie->list);
        // Detaches the export before the caller gets to delete it, leaving the movie ready for the
        // next walk.
        AttachSwfExport(movie, nullptr);
        return ex;
    }
};

Scene& TheScene() {
    // Both benchmarks call this ahead of their timing loops, so building the scene is not timed.
    static Scene scene;
    return scene;
}

void BM_WalkAndWriteCws(benchmark::State& state) {
    Scene& s = TheScene();
    int64_t bytes = 0;
    for (auto _ : state) {
        CSwfExport* ex = s.Walk();
        CByteStream out;
        ex->movie->WriteToStream(out, 8, 11000, 8000, 20);
        bytes = out.length;
        delete ex;
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["placements"] = kFrames * kElements;
    state.counters["walk_state_bytes_per_placement"] = static_cast<double>(s.walkState) / (kFrames * kElements);
    state.counters["record_bytes_per_placement"] = static_cast<double>(s.recordBytes) / (kFrames * kElements);
}
BENCHMARK(BM_WalkAndWriteCws)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress2Level9SameBody(benchmark::State& state) {
    Scene& s = TheScene();
    // Skips the eight bytes of signature, version and file length, which a compressed SWF also
    // leaves uncompressed.
    const uint8_t* body = s.fws.data + 8;
    uLong n = static_cast<uLong>(s.fws.length - 8);
    std::vector<uint8_t> out(compressBound(n));
    for (auto _ : state) {
        // compress2 reads the buffer's capacity from length and overwrites it with the compressed
        // size, so it is set anew on each pass.
        uLongf length = static_cast<uLongf>(out.size());
        compress2(out.data(), &length, body, n, 9);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["body_bytes"] = static_cast<double>(n);
}
BENCHMARK(BM_ZlibCompress2Level9SameBody)->Unit(benchmark::kMillisecond);

}  // namespace
