// A hash of a page's canvas, reported by the page benchmarks beside their times: work on speed must
// leave the drawing as it was, and an equal hash before and after shows it did.
#pragma once

#include <cstddef>
#include <cstdint>

#include "page/html.h"
#include "platform/device_context.h"
#include "raster/bitmap_data.h"

namespace bench_support {

// FNV-1a over the canvas's rows (32 bits, exact in a benchmark counter); 0 without a canvas.
inline double PagePixelHash(CHTML* page) {
    CBitmapData* data = page != nullptr ? page->GetBitmapData() : nullptr;
    const CDeviceContext* dc = data != nullptr ? data->memoryDc.get() : nullptr;
    if (dc == nullptr || dc->Bits() == nullptr) return 0;
    uint32_t hash = 2166136261u;
    const size_t size = static_cast<size_t>(dc->Stride()) * static_cast<size_t>(dc->Height());
    for (size_t i = 0; i < size; i++) hash = (hash ^ dc->Bits()[i]) * 16777619u;
    return static_cast<double>(hash);
}

}  // namespace bench_support
