// libFuzzer target: anti-aliased polygon edges as 3D models and element outlines of loaded documents
// give them: end points with NaN, infinite and huge values, canvases of every pixel format and size,
// clip rectangles partly or wholly outside the canvas, thin mode, alpha and a coverage mask. The kept
// corpus is replayed by CTest.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/stroke_tables.h"
#include "fuzz_common.h"
#include "object/unit.h"
#include "raster/antialiased_edges.h"
#include "raster/bitmap_data.h"
#include "raster/canvas_copy.h"
#include "raster/pixel_math.h"

namespace {

struct Reader : fuzz::ByteReader {
    using ByteReader::ByteReader;
    // A coordinate in pixels: mostly within and around the canvas, sometimes the awkward ones.
    double Coordinate() {
        uint8_t k = Byte();
        switch (k % 20) {
            case 0: return NAN;
            case 1: return INFINITY;
            case 2: return -INFINITY;
            case 3: return 1e12;
            case 4: return -1e12;
            case 5: return 4000 + Short() / 16.0;
            case 6: return 2147483647.0 / 16;
            case 7: return -2147483648.0 / 16;
            default: return Short() / 64.0;
        }
    }
    int32_t ClipValue() {
        uint8_t k = Byte();
        switch (k % 8) {
            case 0: return Int();
            case 1: return INT32_MIN;
            case 2: return INT32_MAX;
            default: return Short() / 64;
        }
    }
};

// A mask whose value follows the position and the input.
class PatternMask : public CMaskRunSource {
public:
    explicit PatternMask(uint8_t seed) : seed_(seed) {}
    void GetMaskRun(int32_t x, int32_t y, int32_t n, uint8_t* out) const override {
        for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((x + i) * seed_ + y * 7);
    }

private:
    uint8_t seed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();
    static bool tables = [] {
        BuildStrokeTables();
        return true;
    }();
    (void)tables;
    Reader in{data, size};
    PixelFormat format = 1 + in.Byte() % 7;
    int32_t width = 1 + in.Byte() % 160;
    int32_t height = 1 + in.Byte() % 160;
    CBitmapData* canvas = NewBitmapData();
    AddReference(canvas);
    canvas->bottomUp = (in.Byte() & 1) != 0;
    if (canvas->SetSize(width, height, format) && canvas->AllocatePixels()) {
        if (format == kPixelIndexed && (in.Byte() & 1))
            canvas->AllocatePalette();
        CAntialiasedEdgeArray edges;
        int passes = 1 + in.Byte() % 3;
        for (int pass = 0; pass < passes && in.More(); ++pass) {
            int n = in.Byte() % 48;
            for (int i = 0; i < n; ++i) {
                double x0 = in.Coordinate(), y0 = in.Coordinate(), x1 = in.Coordinate(), y1 = in.Coordinate();
                AddAntialiasedEdge(edges, x0, y0, x1, y1);
            }
            CRect clip{0, 0, width, height};
            if (in.Byte() & 1)
                clip = CRect{in.ClipValue(), in.ClipValue(), in.ClipValue(), in.ClipValue()};
            uint8_t flags = in.Byte();
            PatternMask mask(in.Byte());
            FillAntialiasedEdges(canvas, edges, clip, in.Byte(), in.Byte(), in.Byte(), in.Byte(), (flags & 1) != 0,
                                 (flags & 2) ? &mask : nullptr);
        }
    }
    ReleaseReference(canvas);
    return 0;
}
