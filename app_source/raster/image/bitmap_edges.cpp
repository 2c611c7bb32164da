#include "raster/image/bitmap_edges.h"

#include "raster/canvas_copy.h"
#include "raster/image/bitmap.h"

namespace {

// A mask element as the edge renderer reads it.
class EdgeMask : public CMaskRunSource {
public:
    explicit EdgeMask(CImage* mask) : mask_(mask) {}
    void GetMaskRun(int32_t x, int32_t y, int32_t n, uint8_t* out) const override { mask_->GetMaskRun(x, y, n, out); }

private:
    CImage* mask_;
};

}  // namespace

void FillAntialiasedEdges(CBitmap* target, CAntialiasedEdgeArray& edges, const CRect& clip, uint8_t red,
                          uint8_t green, uint8_t blue, uint8_t alpha, bool thin, CImage* mask) {
    if (target == nullptr)
        return;
    EdgeMask reader(mask);
    FillAntialiasedEdges(target->GetBitmapData(), edges, clip, red, green, blue, alpha, thin,
                         mask != nullptr ? &reader : nullptr);
}
