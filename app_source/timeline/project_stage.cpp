// The project drawn as a stage into another canvas: the forced background with its sunken frame, the
// background picture laid out over the stage, then the project's content.
#include <cstring>

#include "object/passes.h"
#include "raster/bitmap_data.h"
#include "raster/working_rows.h"
#include "timeline/project.h"

namespace {

// Fills the part of r inside the area with the data's current colour.
void FillClipped(CBitmapData* data, CRect r, const CRect& area) {
    if (r.Intersect(area)) data->FillRect(r);
}

// One-pixel edges along the inside of r: bottom and right in one colour, top and left in the other.
void Edges(CBitmapData* data, const CRect& r, uint32_t bottomRight, uint32_t topLeft, const CRect& area) {
    auto colour = [data](uint32_t c) {
        data->SetColor(static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), 255);
    };
    colour(bottomRight);
    FillClipped(data, CRect{r.left, r.bottom - 1, r.right, r.bottom}, area);
    FillClipped(data, CRect{r.right - 1, r.top, r.right, r.bottom}, area);
    colour(topLeft);
    FillClipped(data, CRect{r.left, r.top, r.right, r.top + 1}, area);
    FillClipped(data, CRect{r.left, r.top, r.left + 1, r.bottom}, area);
}

// The picture repeated from the stage's top-left corner.
void DrawTiledOver(CBitmap* picture, CBitmap* target, const CRect& stage, const CRect& area) {
    int32_t w = picture->CanvasWidth(), h = picture->CanvasHeight();
    if (!GrowWorkingRows(w)) return;
    bool useKey = picture->PrepareTransparency();
    uint8_t opacity = ElementOpacity(picture);
    for (int32_t y = area.top; y < area.bottom; ++y) {
        int32_t sourceY = static_cast<int32_t>((int64_t{y} - stage.top) % h);
        for (int32_t x = area.left; x < area.right;) {
            int32_t sourceX = static_cast<int32_t>((int64_t{x} - stage.left) % w);
            int32_t n = w - sourceX < area.right - x ? w - sourceX : area.right - x;
            CBitmap::CopyRows(picture, target, sourceX, sourceY, x, y, n, 1, useKey, opacity);
            x += n;
        }
    }
}

}  // namespace

bool CProject::DrawIntoCanvas(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, uint32_t flags) {
    CBitmapData* canvas = target != nullptr ? target->GetBitmapData() : nullptr;
    if (canvas != nullptr && canvas->HasPixels()) {
        CRect stage;
        LocalRectToGlobal(stage, CRect{0, 0, CanvasWidth(), CanvasHeight()}, true, true);
        stage = CRect{stage.left - ox, stage.top - oy, stage.right - ox, stage.bottom - oy};
        CRect reach{0, 0, canvas->width, canvas->height};
        if (clip != nullptr && !reach.Intersect(*clip)) reach = CRect{0, 0, 0, 0};
        CRect area = stage;
        bool inside = area.Intersect(reach) && area.Width() > 0 && area.Height() > 0;
        if (GetBooleanProperty("background_force")) {
            CRect frame{stage.left - 2, stage.top - 2, stage.right + 2, stage.bottom + 2};
            Edges(canvas, frame, 0xFCFCFC, 0x808080, reach);
            Edges(canvas, CRect{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1}, 0xD0D0D0, 0x000000,
                  reach);
            if (inside && IsBackgroundColorOn()) {
                canvas->SetColor(GetBackgroundRed(), GetBackgroundGreen(), GetBackgroundBlue(), 255);
                canvas->FillRect(area);
            }
        }
        int32_t held = FindProperty("background_bitmap");
        CBitmap* picture = GetBooleanProperty("background_bitmap_on") && held >= 0 ? AsBitmap(PropertyValue(held)) : nullptr;
        const char* mode = GetTextProperty("background_bitmap_mode");
        if (inside && picture != nullptr && picture != this && mode != nullptr && picture->EnsureLoaded(false) &&
            picture->CanvasWidth() > 0 && picture->CanvasHeight() > 0 && picture->GetBitmapData() != nullptr &&
            picture->GetBitmapData()->HasPixels()) {
            if (std::strcmp(mode, "single") == 0) {
                // Unscaled, its top-left corner on the stage's.
                CRect at;
                picture->LocalRectToGlobal(at, CRect{0, 0, picture->CanvasWidth(), picture->CanvasHeight()}, true,
                                           true);
                picture->DrawIntoCanvas(target, &area, at.left - stage.left, at.top - stage.top, 0);
            } else if (std::strcmp(mode, "stretch") == 0) {
                picture->DrawStretchedOver(target, stage, area);
            } else if (std::strcmp(mode, "tile") == 0) {
                DrawTiledOver(picture, target, stage, area);
            }
        }
    }
    if (GetProject(nullptr) == this) return CBitmap::DrawIntoCanvas(target, clip, ox, oy, flags);
    // Inside another document: the content is drawn straight into the target, whose canvas its items
    // take for the time being. They stay below the document, so they are drawn where it stands.
    PassOwnersToChildren(this, target, target, IsSprite() ? this : spriteAncestor, this);
    CDrawArgs args;
    args.target = target;
    args.clip = clip;
    args.x = ox;
    args.y = oy;
    bool drew = CArray::Draw(&args, flags);
    PassOwnersToChildren(this, this, this, nullptr, nullptr);
    return drew;
}
