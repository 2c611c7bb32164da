// Loading and saving Bitmap elements through the image file class registered for a file's extension:
// the dispatch, the automatic zoom of small images, scaled JPEG copies for thumbnails, the common steps
// of the readers and the registration of the file classes.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/paths.h"
#include "object/array.h"
#include "object/document_types.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "object/object_paths.h"
#include "orvo_core_error/orvo_core_error.h"
#include "raster/formats/image_formats.h"
#include "values/value_units.h"

namespace {

// Moves images between files and bitmap elements by letting an object chosen from the file name do
// the format work. Loading creates a reader, shares its canvas with the element and copies over
// transparency, items and, in some cases, properties. Saving runs the other way: a target object
// gets a canvas in a format it accepts, receives the pixels and writes the file. Helper objects
// are held by a reference for as long as they are used, and loadFailed records a failed read. The
// rest scales thumbnails, turns GIF files into document objects and registers the factories.
bool HasExtension(const char* fileName, const char* extension) {
    const char* own = FileTypeOf(fileName);
    for (; *own != 0 && *extension != 0; ++own, ++extension) {
        // Only the file's own extension is lowered, so callers must pass the other one in lower
        // case: "BITMAP" matches "bitmap". Letters outside A to Z are compared as they are.
        char a = *own >= 'A' && *own <= 'Z' ? static_cast<char>(*own + 32) : *own;
        if (a != *extension)
            return false;
    }
    // Both strings must end together, otherwise a mere prefix such as "bit" would match "bitmap".
    return *own == 0 && *extension == 0;
}

// The IsObject test must come before the static_cast, which checks nothing itself; null and units
// of other kinds both give null.
CObject* ObjectOf(CUnit* unit) { return unit != nullptr && unit->IsObject() ? static_cast<CObject*>(unit) : nullptr; }

}  // namespace

// ---- the common steps of the readers ----

bool CImageFile::LoadFile(const char* fileName) { return ReadFile(fileName); }

bool CImageFile::ReadFile(const char* fileName) {
    CFile file;
    if (!file.OpenRead(fileName)) {
        loadFailed = 1;
        return false;
    }
    // The result is kept so that the file is closed on success and failure alike before loadFailed
    // is set.
    bool ok = ReadFrom(file, fileName);
    file.Close();
    if (!ok)
        loadFailed = 1;
    return ok;
}

// Gives the reader a new canvas and drops the palette tables that belonged to the previous one.
// The canvas is read back through GetBitmapData, so the caller gets what is now installed.
CBitmapData* CImageFile::FreshCanvas() {
    CBitmapData* data = NewBitmapData();
    SetBitmapData(this, data);
    ReleasePaletteTables();
    return GetBitmapData();
}

bool CImageFile::CheckHeaderSize(const char* name, int64_t width, int64_t height, PixelFormat format) {
    int64_t bytes = CBitmapData::BytesPerPixel(format);
    // Width and height are bounded on their own first, so the products below are never formed from
    // arbitrary header values. Zero and negative sizes are refused here too.
    bool fits = width >= 1 && height >= 1 && width <= kMaxRowBytes && height <= kMaxCanvasBytes;
    if (fits) {
        // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes take 15 bytes, which
        // become 16. The total is checked with the padded row, the row limit with the unpadded
        // one.
        int64_t row = (width * bytes + 3) & ~int64_t{3};
        fits = width * bytes <= kMaxRowBytes && row * height <= kMaxCanvasBytes;
    }
    if (fits)
        return true;
    std::snprintf(MessageBuffer(), kMessageBufferSize, "Image size not supported: %lld x %lld in %s",
                  static_cast<long long>(width), static_cast<long long>(height), EscapePageText(name));
    ReportError(MessageBuffer());
    loadFailed = 1;
    return false;
}

// Sets the state an image has after reading: a "child" dialog mode, the file name, settings and
// matrix. The property is declared only if missing, otherwise its value is replaced. The modified
// flag is cleared last, so none of these steps leaves a fresh image marked as changed.
void CImageFile::FinishRead(const char* name) {
    int32_t i = FindProperty("dialog_mode");
    if (i < 0)
        DeclareText("dialog_mode", "child", kPropTyped);
    else
        SetPropertyIndex(i, NewStringUnit("child"), 0, nullptr);
    SetLoadFileName(name, 0);
    ApplySettings();
    UpdateMatrix();
    modified = 0;
}

// Folds formats into fewer ones for saving: kPixelRgb and kPixel565 become kPixelBgr, and
// kPixelMask becomes kPixelIndexed. The mask case pairs with the grey ramp branch in SaveAs; other
// formats pass through.
PixelFormat SavedAsCommonFormat(PixelFormat format) {
    if (format == kPixelRgb || format == kPixel565)
        return kPixelBgr;
    if (format == kPixelMask)
        return kPixelIndexed;
    return format;
}

// Entry i gets the value i in all three channels, so index 200 fills bytes 600 to 602 with 200.
// The palette must hold 768 bytes; without a canvas or palette nothing happens.
void FillGreyPalette(CBitmapData* data) {
    if (data == nullptr || data->palette == nullptr)
        return;
    for (int32_t i = 0; i < 256; ++i)
        data->palette[i * 3] = data->palette[i * 3 + 1] = data->palette[i * 3 + 2] = static_cast<uint8_t>(i);
}

// ---- loading by extension ----

bool CBitmap::LoadFile(const char* fileName) {
    const char* name = fileName != nullptr ? fileName : "";
    if (HasExtension(name, "bitmap"))
        return CImage::LoadFile(name);
    // This must be asked before SetLoadFileName below gives the element a file name, after which
    // the answer would no longer tell a first load from a repeated one.
    bool linked = HasLoadFile();
    CObject* object = CreateObjectForFile(name);
    if (object == nullptr) {
        loadFailed = 1;
        return false;
    }
    // From here on, each exit must release this reference.
    AddReference(object);
    CImageFile* reader = object->IsBitmap() ? dynamic_cast<CImageFile*>(object) : nullptr;
    if (reader == nullptr) {
        std::snprintf(MessageBuffer(), kMessageBufferSize, "%s is not a supported bitmap", EscapePageText(name));
        ReportError(MessageBuffer());
        loadFailed = 1;
        ReleaseReference(object);
        return false;
    }
    // The caller's string is copied because the name is needed again after the reader has run and
    // this element has changed.
    CString kept(name);
    if (!reader->LoadFile(kept.data)) {
        loadFailed = 1;
        ReleaseReference(object);
        return false;
    }
    reader->ShareBitmapData(this);
    // An element read back from a project keeps its own transparency settings.
    if (!linked)
        reader->CopyTransparency(this, true);
    else
        reader->CopyTransparency(this, false);
    reader->CopyItemsTo(this, kCloneFull);
    SetLoadFileName(kept.data, 0);
    CBitmapData* data = GetBitmapData();
    // Without a usable canvas the element takes the reader's properties as well, and its bounds
    // are reset to the canvas size.
    if (data == nullptr || data->bytesPerPixel == 0) {
        reader->CopyPropertiesTo(this, kCloneFull);
        SetBounds(0, 0, CanvasWidth(), CanvasHeight());
    }
    loadFailed = 0;
    ApplySettings();
    UpdateMatrix();
    AutoZoom();
    modified = 0;
    ReleaseReference(object);
    return true;
}

// Enlarges small images only: 40 x 30 gets factor 8, 60 x 30 gets 4, and a side of 100 or more
// leaves the zoom untouched.
void CBitmap::AutoZoom() {
    int32_t w = CanvasWidth(), h = CanvasHeight();
    if (w >= 100 || h >= 100)
        return;
    SetPropertyUnit("zoom_mode", NewStringUnit("in"), 0, nullptr);
    SetPropertyUnit("zoom_factor", NewNumberUnit(w < 50 && h < 50 ? 8 : 4), 0, nullptr);
}

// ---- saving by extension ----

bool CBitmap::Export() { return SaveAs(); }

bool CBitmap::SaveAs() {
    CFilePath path(GetExportFileName());
    path.AddDefaultExtension("png");
    // The completed name is stored back, so an export name without an extension keeps the added
    // "png".
    SetExportFileName(path.data, 0);
    CString name(path.data);
    int32_t quality = static_cast<int32_t>(GetNumberProperty("compression_quality"));
    CObject* object = CreateObjectForFile(name.data);
    if (object == nullptr || !object->IsBitmap()) {
        // Taking and dropping a reference disposes of an object that nobody else holds.
        if (object != nullptr) {
            AddReference(object);
            ReleaseReference(object);
        }
        return CObject::Export();
    }
    AddReference(object);
    CBitmap* target = dynamic_cast<CBitmap*>(object);
    bool ok = false;
    if (target != nullptr && target->IsPlainBitmap()) {
        CopyPropertiesTo(target, kCloneFull);
        CopyTransparency(target, true);
        CopyItemsTo(target, kCloneFull);
        target->SetFileName(name.data, 0);
        ok = target->SaveFile();
    } else if (target != nullptr && EnsureLoaded(false)) {
        CBitmapData* source = GetBitmapData();
        PixelFormat format = target->SaveFormat(source->format);
        static_cast<CImageFile*>(target)->FreshCanvas();
        // The pointer is taken before sizing and used afterwards, so it relies on SetBitmapSize
        // and AllocateBitmap keeping the same data object.
        CBitmapData* data = target->GetBitmapData();
        if (target->SetBitmapSize(source->width, source->height, format) && target->AllocateBitmap()) {
            ok = true;
            if (format == kPixelIndexed && source->format == kPixelMask) {
                // A coverage canvas keeps its bytes as the indices of a grey ramp.
                ok = target->AllocatePalette();
                FillGreyPalette(data);
                for (int32_t y = 0; ok && y < source->height; ++y)
                    std::memcpy(data->PixelAddress(0, y), source->PixelAddress(0, y), static_cast<size_t>(source->width));
            } else {
                if (format == kPixelIndexed && source->format != kPixelIndexed) {
                    ok = target->AllocatePalette() && AllocateColorCounts(kHistogramBins);
                    if (ok) {
                        std::memset(histogram, 0, sizeof(int32_t) * kHistogramBins);
                        // The histogram is scratch here, since the background entry distorts it.
                        // The flag is cleared now and again after the table is freed, so it is not
                        // taken for valid counts.
                        histogramValid = false;
                        AddToHistogram(histogram);
                        if (IsBackgroundColorOn()) {
                            // Each channel keeps its top five bits: red 255, green 0, blue 8 gives
                            // 31 << 10 | 0 | 1 = 31745. That bin is given the full pixel count,
                            // 5000 for 100 x 50, so the background weighs heavily in the palette.
                            int32_t bin = (GetBackgroundRed() >> 3) << 10 | (GetBackgroundGreen() >> 3) << 5 |
                                          (GetBackgroundBlue() >> 3);
                            histogram[bin] = source->width * source->height;
                        }
                        target->BuildPalette(histogram, 256);
                        FreeColorCounts();
                        histogramValid = false;
                        // The map relates source colors to the target's palette, so the palette
                        // must be complete first.
                        BuildPaletteMap(target);
                    }
                } else if (format == kPixelIndexed) {
                    ok = target->AllocatePalette();
                    if (ok)
                        std::memcpy(data->palette, source->palette, kPaletteBytes);
                }
                // The background has to cover the canvas before CopyPixelsTo runs; filling
                // afterwards would erase the image.
                if (ok && source->format == kPixelBgra && IsBackgroundColorOn()) {
                    data->SetColor(GetBackgroundRed(), GetBackgroundGreen(), GetBackgroundBlue(), 0);
                    data->FillRect(CRect{0, 0, data->width, data->height});
                }
                if (ok)
                    CopyPixelsTo(target);
            }
            if (ok) {
                CopyTransparency(target, true);
                ok = target->WriteFile(name.data, quality);
            }
        }
    }
    ReleaseReference(object);
    return ok;
}

// ---- thumbnails ----

CBitmap* CBitmap::MakeJpegThumbnail(int32_t maxWidth, int32_t maxHeight, bool keepAspect) {
    if (!EnsureLoaded(false))
        return nullptr;
    int32_t w = CanvasWidth(), h = CanvasHeight();
    CBitmapData* source = GetBitmapData();
    // An image that already fits is copied at its own size and never enlarged. As on the scaled
    // path, the caller receives an object without a reference taken here.
    if (maxWidth >= w && maxHeight >= h) {
        auto* copy = new CJpeg(1);
        CopyPropertiesTo(copy, 90);
        CloneTransparency(copy, 90);
        CopyItemsTo(copy, 90);
        CopyOnClone(copy, 90);
        return copy;
    }
    int32_t tw = maxWidth, th = maxHeight;
    if (keepAspect && h > 0) {
        double ratio = static_cast<double>(w) / h;
        // The width is tried first. 400 x 200 in a 100 x 100 box gives height 50 and fits; 200 x
        // 400 would need 200, so the height becomes 100 and the width 50.
        int32_t byWidth = static_cast<int32_t>(maxWidth / ratio);
        if (byWidth <= maxHeight) {
            th = byWidth;
        } else {
            tw = static_cast<int32_t>(maxHeight * ratio);
            th = maxHeight;
        }
    }
    // Truncation can reach zero for extreme shapes: 1000 x 2 in a 100 x 100 box gives height 0,
    // raised to 1.
    if (tw < 1)
        tw = 1;
    if (th < 1)
        th = 1;
    auto* thumb = new CJpeg(1);
    thumb->SetName(GetName(), 0);
    CBitmapData* data = thumb->GetBitmapData();
    if (!thumb->SetBitmapSize(tw, th, kPixelBgr) || !thumb->AllocateBitmap()) {
        AddReference(thumb);
        ReleaseReference(thumb);
        return nullptr;
    }
    CopyTransparency(thumb, false);
    for (int32_t y = 0; y < th; ++y) {
        // Each target pixel takes one source pixel without averaging: with h 200 and th 50, row 49
        // reads row 196. The 64-bit product avoids overflow on large images.
        int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * h / th);
        if (sy > h - 1)
            sy = h - 1;
        for (int32_t x = 0; x < tw; ++x) {
            int32_t sx = static_cast<int32_t>(static_cast<int64_t>(x) * w / tw);
            if (sx > w - 1)
                sx = w - 1;
            source->PixelAt(sx, sy);
            source->ReadPixel();
            data->SetColor(source->red, source->green, source->blue, source->alpha);
            data->PixelAt(x, y);
            data->PlotPixel();
        }
    }
    return thumb;
}

// ---- GIF documents and the registration ----

namespace {

// A Bitmap, or an AnimateFrames of the frames of an animated file, read from a GIF file.
CObject* ReadGifDocument(const char* fileName) {
    CString name(fileName != nullptr ? fileName : "");
    auto* reader = new CGif(1);
    AddReference(reader);
    if (!reader->LoadFile(name.data)) {
        ReleaseReference(reader);
        return nullptr;
    }
    CObject* result = nullptr;
    CBitmap* bitmap = nullptr;
    // Items in the reader mean separate frames, which become an array in the "frames" property;
    // with none, a single Bitmap is made.
    if (reader->Count() > 0) {
        result = ObjectOf(CreateObjectByName("AnimateFrames", nullptr));
        if (result != nullptr) {
            reader->CopyPropertiesTo(result, kCloneFull);
            CUnit* made = CreateObjectByName("Array", nullptr);
            auto* frames = made != nullptr && made->IsArray() ? dynamic_cast<CArray*>(made) : nullptr;
            if (frames != nullptr) {
                for (int32_t i = 0; i < reader->Count(); ++i)
                    frames->AddUnit(reader->ItemAt(i), -1, kItemParent);
                result->SetPropertyUnit("frames", frames, kPropTyped, nullptr);
            }
            bitmap = AsBitmap(result);
        }
    } else {
        bitmap = new CBitmap(1);
        result = bitmap;
        reader->CopyPropertiesTo(bitmap, kCloneFull);
        reader->CopyItemsTo(bitmap, kCloneFull);
    }
    if (result != nullptr) {
        // A result that is not a bitmap has no canvas to settle, so it only receives the file
        // name.
        if (bitmap != nullptr) {
            bitmap->SetBounds(0, 0, bitmap->CanvasWidth(), bitmap->CanvasHeight());
            bitmap->SetLoadFileName(name.data, 0);
            bitmap->ApplySettings();
            bitmap->UpdateMatrix();
        } else {
            result->SetLoadFileName(name.data, 0);
        }
        result->modified = 0;
    }
    // The reader is released last because properties and frames are taken from it; the result is
    // returned without a reference of its own.
    ReleaseReference(reader);
    return result;
}

}  // namespace

// The names must match the descriptors' spelling, including the capitals of "PNG". Each factory
// returns a new object with no reference taken.
void RegisterImageFileClasses() {
    RegisterClassFactory("Bmp", []() -> CUnit* { return new CBmp(1); });
    RegisterClassFactory("Gif", []() -> CUnit* { return new CGif(1); });
    RegisterClassFactory("Jpeg", []() -> CUnit* { return new CJpeg(1); });
    RegisterClassFactory("PNG", []() -> CUnit* { return new CPng(1); });
    RegisterClassFactory("Targa", []() -> CUnit* { return new CTarga(1); });
    RegisterClassFactory("Photoshop", []() -> CUnit* { return new CPhotoshop(1); });
    SetImageFileReader(ReadGifDocument);
}
