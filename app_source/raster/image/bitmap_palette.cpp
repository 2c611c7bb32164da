// Palettes and colour histograms of Bitmap elements: the default palette, the cached histogram of an
// element's own colours, the automatic palette of palette canvases and the tables that translate a
// palette picture's indices into a target canvas.

#include <cstring>
#include <vector>

#include "core/pool_alloc.h"
#include "core/resources.h"
#include "raster/image/bitmap.h"
#include "object/passes.h"
#include "raster/palette_lookup.h"
#include "raster/pixel_math.h"
#include "raster/working_rows.h"

namespace {

// Counting stops at these limits so that int32_t does not overflow: a bin that reaches 100000000
// in an indexed count stays there.
constexpr int32_t kPaletteCountLimit = 100000000;
constexpr int32_t kColorCountLimit = 2000000000;

// A null palette equals nothing, not even another null, so PaletteMapStale treats an element with
// no saved palette as a mismatch.
bool SamePalette(const uint8_t* a, const uint8_t* b) {
    return a != nullptr && b != nullptr && std::memcmp(a, b, kPaletteBytes) == 0;
}

// Keeps a copy of a palette in the element's savedPalette.
void SavePalette(CBitmap* b, const uint8_t* palette) {
    if (palette == nullptr)
        return;
    // The buffer is allocated once and then reused. If that fails, savedPalette stays null and the
    // next comparison is again a mismatch.
    if (b->savedPalette == nullptr) {
        int size = kPaletteBytes;
        b->savedPalette = static_cast<uint8_t*>(PoolAlloc(size, false));
        if (b->savedPalette == nullptr)
            return;
    }
    std::memcpy(b->savedPalette, palette, kPaletteBytes);
}

CImage* ImageOf(CObject* object) { return object != nullptr ? dynamic_cast<CImage*>(object) : nullptr; }

}  // namespace

// Adds to what counts already holds, so the result includes bins that were filled before the call.
int32_t CBitmap::CountColors(int32_t* counts) {
    AddToHistogram(counts);
    int32_t used = 0;
    for (int32_t i = 0; i < kHistogramBins; ++i)
        used += counts[i] != 0;
    return used;
}

// Consumes counts and leaves the nearest-index cache alone; UpdateAutoPalette empties it after its
// last change to the palette.
int32_t CBitmap::BuildPalette(int32_t* counts, int32_t n) {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr || data->palette == nullptr)
        return 0;
    return BuildPaletteFromHistogram(data->palette, counts, n);
}

// Adds this element's pixels to the caller's bins, from the cached histogram when it is valid,
// otherwise by scanning the pixels and filling that cache on the way.
void CBitmap::AddToHistogram(int32_t* counts) {
    if (!EnsureLoaded(false))
        return;
    CBitmapData* data = GetBitmapData();
    if (data == nullptr || !data->HasPixels())
        return;
    bool indexed = data->format == kPixelIndexed;
    if (histogramValid && histogram != nullptr) {
        if (indexed) {
            // An indexed histogram is kept per palette index and translated through the present
            // palette here, so a palette change alone does not make it outdated.
            for (int32_t i = 0; i < 256 && data->palette != nullptr; ++i) {
                const uint8_t* e = data->palette + i * 3;
                counts[Pack555(e[0], e[1], e[2])] += histogram[i];
            }
        } else {
            for (int32_t i = 0; i < kHistogramBins; ++i)
                counts[i] += histogram[i];
        }
        return;
    }
    if (indexed) {
        if (!AllocateColorCounts(256))
            return;
        // Packing the 256 entries once spares packing every pixel. Without a palette all keys stay
        // 0 and each pixel counts in bin 0.
        uint16_t colorOf[256] = {};
        for (int32_t i = 0; i < 256 && data->palette != nullptr; ++i) {
            const uint8_t* e = data->palette + i * 3;
            colorOf[i] = Pack555(e[0], e[1], e[2]);
        }
        for (int32_t y = 0; y < data->height; ++y) {
            const uint8_t* row = data->PixelAddress(0, y);
            for (int32_t x = 0; x < data->width; ++x) {
                // Two tallies run side by side: a pixel of value 7 raises the caller's bin for the
                // colour of entry 7, and histogram[7] of the cache.
                int32_t& total = counts[colorOf[row[x]]];
                if (total < kPaletteCountLimit)
                    ++total;
                if (histogram[row[x]] < kPaletteCountLimit)
                    ++histogram[row[x]];
            }
        }
    } else {
        if (!GrowColorBuffer(data->width) || !AllocateColorCounts(kHistogramBins))
            return;
        for (int32_t y = 0; y < data->height; ++y) {
            data->ReadRow(data->PixelAddress(0, y), data->width, false);
            const uint8_t* c = WorkingColorRow();
            for (int32_t x = 0; x < data->width; ++x, c += 3) {
                // The working row holds blue first while palettes hold red first, hence the
                // reversed order; both must give the same key for the same colour.
                uint16_t k = Pack555(c[2], c[1], c[0]);
                if (counts[k] < kColorCountLimit)
                    ++counts[k];
                if (histogram[k] < kColorCountLimit)
                    ++histogram[k];
            }
        }
    }
    // Reached only after a full scan; the failing returns above leave before a pixel is counted.
    // Render clears the flag once its items have drawn.
    histogramValid = true;
}

// Prepares the table for drawing this element into target: index to index for a palette canvas,
// index to 16-bit word for a two-byte canvas. savedPalette records the palette the result depends
// on, which PaletteMapStale compares later.
void CBitmap::BuildPaletteMap(CBitmap* target) {
    CBitmapData* own = GetBitmapData();
    CBitmapData* other = target->GetBitmapData();
    if (own == nullptr || other == nullptr)
        return;
    bool ownPalette = own->format == kPixelIndexed && own->palette != nullptr;
    bool otherPalette = other->format == kPixelIndexed && other->palette != nullptr;
    if (ownPalette && otherPalette) {
        // Equal palettes need no translation, so the map is marked unused but its memory is kept.
        if (SamePalette(own->palette, other->palette)) {
            paletteMapValid = false;
            return;
        }
        if (paletteIndexMap == nullptr) {
            int size = 256;
            paletteIndexMap = static_cast<uint8_t*>(PoolAlloc(size, false));
            if (paletteIndexMap == nullptr)
                return;
        }
        for (int32_t i = 0; i < 256; ++i) {
            const uint8_t* e = own->palette + i * 3;
            // Goes through the target's cache, so that cache must already match the target's
            // palette.
            paletteIndexMap[i] = other->CachedPaletteIndex(e[0], e[1], e[2]);
        }
        SavePalette(this, other->palette);
        paletteMapValid = true;
    } else if (ownPalette && other->bytesPerPixel == 2) {
        if (paletteWordMap == nullptr) {
            // 256 words of two bytes each.
            int size = 512;
            paletteWordMap = static_cast<uint16_t*>(PoolAlloc(size, false));
            if (paletteWordMap == nullptr)
                return;
        }
        for (int32_t i = 0; i < 256; ++i) {
            const uint8_t* e = own->palette + i * 3;
            paletteWordMap[i] = other->format == kPixel565 ? Pack565(e[0], e[1], e[2]) : Pack555(e[0], e[1], e[2]);
        }
        // The words depend only on this element's colours, so its own palette is saved here, not
        // the target's.
        SavePalette(this, own->palette);
    } else if (!ownPalette && otherPalette) {
        // A source without a palette has no indices to map; its colours are looked up afresh
        // against the target's palette.
        other->InvalidatePaletteCache();
        SavePalette(this, other->palette);
    }
}

// Must choose the same palette to compare as BuildPaletteMap saved: the target's when the target
// is indexed, this element's own when the target has two bytes per pixel. Other pairs use no table
// and are never stale.
bool CBitmap::PaletteMapStale(CBitmap* target) {
    CBitmapData* own = GetBitmapData();
    CBitmapData* other = target->GetBitmapData();
    if (own == nullptr || other == nullptr)
        return false;
    bool ownPalette = own->format == kPixelIndexed && own->palette != nullptr;
    bool otherPalette = other->format == kPixelIndexed && other->palette != nullptr;
    if (!ownPalette) {
        if (!otherPalette)
            return false;
        return !SamePalette(savedPalette, other->palette);
    }
    if (!otherPalette) {
        if (other->bytesPerPixel != 2)
            return false;
        return !SamePalette(savedPalette, own->palette);
    }
    if (SamePalette(own->palette, other->palette)) {
        // Also switches off a map left from an earlier, different palette.
        paletteMapValid = false;
        return false;
    }
    return !SamePalette(savedPalette, other->palette);
}

void CBitmap::CollectPaletteUsers(CBitmap* target, std::vector<CObject*>& list) {
    // A search on behalf of another canvas ends at this bitmap and does not go on into its
    // contents.
    if (target != this)
        return;
    CImage::CollectPaletteUsers(target, list);
}

void CBitmap::LoadDefaultPalette() {
    int32_t size = 0;
    const uint8_t* bytes = FindBinaryResource(kDefaultPaletteResource, &size);
    CBitmapData* data = GetBitmapData();
    if (bytes != nullptr && size >= kPaletteBytes && data != nullptr && data->palette != nullptr) {
        std::memcpy(data->palette, bytes, kPaletteBytes);
        // Remembered indices refer to the replaced colours.
        data->InvalidatePaletteCache();
    }
    paletteCode = 2;
}

// Brings palette and translation tables up to date for canvases of one or two bytes per pixel.
// Without force it does nothing unless CollectPaletteUsers finds an element.
void CBitmap::UpdateAutoPalette(bool force) {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr || data->bytesPerPixel < 1 || data->bytesPerPixel > 2)
        return;
    std::vector<CObject*> users;
    CollectPaletteUsers(this, users);
    if (!users.empty())
        force = true;
    if (!force)
        return;
    auto rebuild = [this](CObject* unit) {
        if (CImage* image = ImageOf(unit))
            image->BuildPaletteMap(this);
    };
    // A two-byte canvas has no palette to choose, so only the users' tables are rebuilt.
    if (data->bytesPerPixel == 2) {
        for (CObject* unit : users)
            rebuild(unit);
        return;
    }
    if (data->format != kPixelIndexed || data->palette == nullptr)
        return;
    const char* mode = GetTextProperty("palette_mode");
    // Outside auto mode the palette is left as it is and only the tables follow it.
    if (mode == nullptr || std::strcmp(mode, "auto") != 0) {
        for (CObject* unit : users)
            rebuild(unit);
        return;
    }
    int size = kHistogramBins * 4;
    auto* counts = static_cast<int32_t*>(PoolAlloc(size, true));
    if (counts == nullptr)
        return;
    auto count = [counts](CObject* unit) {
        // Hidden elements take no share of the 256 entries.
        if (unit->IsVisible())
            unit->CountPaletteColours(counts);
    };
    ForEachSavedChild(this, count);
    ForEachObjectItem(this, count);
    BuildPalette(counts, 256);
    PoolFree(counts, size);
    // The background takes the last entry, bytes 765 to 767. Entries are in order of popularity
    // when colours had to be dropped, so this replaces the least popular one kept.
    if (IsBackgroundColorOn()) {
        data->palette[255 * 3] = GetBackgroundRed();
        data->palette[255 * 3 + 1] = GetBackgroundGreen();
        data->palette[255 * 3 + 2] = GetBackgroundBlue();
    }
    // Must come after the last palette write and before the rebuilds, which look up indices
    // through this cache.
    data->InvalidatePaletteCache();
    auto rebuildVisible = [&rebuild](CObject* unit) {
        if (unit->IsVisible())
            rebuild(unit);
    };
    ForEachSavedChild(this, rebuildVisible);
    ForEachObjectItem(this, rebuildVisible);
    // Pixels already drawn hold indices into the old palette, so the whole canvas is redrawn.
    // Render calls this method before it gathers its dirty rectangles, so the same pass includes
    // this one.
    AddDirtyRect(CRect{0, 0, data->width, data->height}, 0);
}
