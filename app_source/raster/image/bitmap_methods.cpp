// The 16 script methods of Bitmap elements. Sizes asked for by scripts go into the canvas's size request
// and wait for the next allocation, so pixels that exist are never addressed past their memory.
#include "raster/image/bitmap_methods.h"

#include <cstring>
#include <deque>
#include <vector>

#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/script_context.h"
#include "raster/image/bitmap.h"
#include "raster/working_rows.h"
#include "values/color_value.h"
#include "values/rectangle_value.h"
#include "values/value_units.h"

namespace {

// The queue owns one reference per waiting answer, taken in QueueModalDialogAnswer and given up in
// QueuedDialog or ForgetModalDialogs.
std::deque<CUnit*>& Answers() {
    static std::deque<CUnit*> queue;
    return queue;
}

std::vector<std::string>& Shown() {
    static std::vector<std::string> pages;
    return pages;
}

// The default runner. The page is recorded before the queue is looked at, so a dialog that finds
// no answer still counts as shown.
CUnit* QueuedDialog(const char* page, CUnit*) {
    Shown().push_back(page);
    if (Answers().empty())
        return nullptr;
    CUnit* answer = Answers().front();
    Answers().pop_front();
    // The caller gets it for the statement; the queue's hold goes with it.
    DeferRelease(answer);
    return answer;
}

// Never null, because SetModalDialogRunner puts QueuedDialog back for a null runner; CaptureDialog
// can therefore call it without a check.
ModalDialogRunner g_dialogRunner = &QueuedDialog;

// The cast is unchecked, so the handlers below may only be bound to CBitmap units.
CBitmap* Me(CUnit* self) { return static_cast<CBitmap*>(self); }

// The canvas with its pixels made, or null.
CBitmapData* Canvas(CBitmap* b) {
    if (!b->EnsureLoaded(false))
        return nullptr;
    CBitmapData* data = b->GetBitmapData();
    return data != nullptr && data->HasPixels() ? data : nullptr;
}

int32_t IntArg(CMethodCall& call, int32_t i) { return TruncateToInt32(call.ArgNumber(i)); }

// Writes the size request that the next allocation from the properties applies.
void RequestGeometry(CBitmapData* data, int32_t w, int32_t h, int32_t bytes) {
    // Only the request fields change here; width, height and format of the existing pixels stay
    // valid. Callers check the range first, SetBitmap with CheckSize and MinSize with its own
    // limits.
    data->requestedWidth = w;
    data->requestedHeight = h;
    data->requestedBytesPerPixel = bytes;
    data->hasRequest = true;
    data->sizeChanged = true;
}

CBitmap* NewNamedBitmap() {
    auto* b = new CBitmap(1);
    b->SetDefaultName();
    return b;
}

// Stores a request and allocates nothing; "resize" is the method that acts on it. A size that
// CheckSize refuses leaves an earlier request in force, and the script gets null either way.
CUnit* SetBitmap(CUnit* self, CMethodCall& call) {
    CBitmapData* data = Me(self)->GetBitmapData();
    int32_t w = IntArg(call, 0), h = IntArg(call, 1);
    int32_t bytes = CBitmapData::BytesPerPixel(CBitmapData::GetPixelFormat(IntArg(call, 2)));
    if (data == nullptr || !CBitmapData::CheckSize(w, h, bytes))
        return nullptr;
    RequestGeometry(data, w, h, bytes);
    return nullptr;
}

// Without a shown selection the whole canvas is the answer, so a 640 by 480 canvas gives 0, 0,
// 640, 480.
CUnit* GetSelectRectangle(CUnit* self, CMethodCall&) {
    CBitmap* b = Me(self);
    if (b->selectionShown)
        return NewRectangleUnitFromRect(b->selection.left, b->selection.top, b->selection.right, b->selection.bottom);
    return NewRectangleUnitFromRect(0, 0, b->CanvasWidth(), b->CanvasHeight());
}

// Opens a new element in a window; the window holds it when it wants to keep it.
void OpenNew(CObject* object) {
    // The reference taken here keeps the new element alive while Open runs. Once it is dropped,
    // only holders gained during Open keep the element.
    AddReference(object);
    object->Open();
    ReleaseReference(object);
}

// Any unit the dialog returns goes back to the script, but only objects are opened first. An
// answer from the queue survives Open because its release is deferred.
CUnit* CaptureDialog(CUnit* self, CMethodCall&) {
    CUnit* result = g_dialogRunner("new_capture_bitmap", self);
    if (result != nullptr && result->IsObject())
        static_cast<CObject*>(result)->Open();
    return result;
}

// The copy is opened in a window and the script gets null, whereas CaptureRectangle returns its
// copy unopened.
CUnit* CaptureBitmap(CUnit* self, CMethodCall&) {
    auto* copy = new CBitmap(1);
    Me(self)->CopyPropertiesTo(copy, 8);
    Me(self)->CloneTransparency(copy, 32);
    OpenNew(copy);
    return nullptr;
}

// Null comes back only when the argument is not a rectangle. After that the script always gets a
// new element, which stays without copied pixels if the canvas is missing, the clipped area is
// empty or an allocation fails.
CUnit* CaptureRectangle(CUnit* self, CMethodCall& call) {
    CBitmap* b = Me(self);
    CUnit* arg = call.ArgOfType(0, kTypeRectangle);
    if (arg == nullptr)
        return nullptr;
    CRect r;
    static_cast<CRectangle*>(arg)->bounds.ToRect(r);
    CBitmap* copy = NewNamedBitmap();
    CBitmapData* data = Canvas(b);
    if (data == nullptr)
        return copy;
    // Clips the rectangle to the canvas. On a 40 by 200 canvas, left -5, top 10, right 50, bottom
    // 300 becomes 0, 10, 40, 200, so the copy measures 40 by 190.
    int32_t x0 = r.left > 0 ? r.left : 0, y0 = r.top > 0 ? r.top : 0;
    int32_t x1 = r.right < data->width ? r.right : data->width;
    int32_t y1 = r.bottom < data->height ? r.bottom : data->height;
    if (x1 <= x0 || y1 <= y0)
        return copy;
    if (!copy->SetBitmapSize(x1 - x0, y1 - y0, data->format) || !copy->AllocateBitmap())
        return copy;
    b->CopyTransparency(copy, true);
    // The copy has the source's pixel format, so its palette indexes mean the same colours only
    // with the same palette.
    if (data->palette != nullptr && copy->AllocatePalette())
        std::memcpy(copy->GetBitmapData()->palette, data->palette, kPaletteBytes);
    if (GrowWorkingRows(x1 - x0))
        CBitmap::CopyRows(b, copy, x0, y0, 0, 0, x1 - x0, y1 - y0, false, 255);
    return copy;
}

// Builds a converted copy and leaves the source's pixels alone. The colour count is held to
// 2..256, so 1 becomes 2 and 1000 becomes 256, and it matters only for an indexed target.
CUnit* ConvertColors(CUnit* self, CMethodCall& call) {
    CBitmap* b = Me(self);
    int32_t depth = IntArg(call, 0);
    PixelFormat format = CBitmapData::GetPixelFormat(depth);
    int32_t colors = IntArg(call, 1);
    colors = colors > 256 ? 256 : colors < 2 ? 2 : colors;
    CBitmap* copy = NewNamedBitmap();
    CBitmapData* data = Canvas(b);
    if (data == nullptr)
        return copy;
    if (!copy->SetBitmapSize(data->width, data->height, format) || !copy->AllocateBitmap())
        return copy;
    if (format == kPixelIndexed) {
        if (!copy->AllocatePalette())
            return copy;
        // The order matters: the source's colours are counted, the copy's palette is built from
        // the counts, and the source's map to that palette is made, all before CopyPixelsTo needs
        // an index for each pixel.
        std::vector<int32_t> counts(kHistogramBins, 0);
        b->histogramValid = false;
        b->AddToHistogram(counts.data());
        copy->BuildPalette(counts.data(), colors);
        b->BuildPaletteMap(copy);
    }
    b->CopyPixelsTo(copy);
    return copy;
}

// Carries out a size request left by "setBitmap" or "minSize". FitWindow comes last because it
// measures the newly allocated canvas.
CUnit* Resize(CUnit* self, CMethodCall&) {
    CBitmap* b = Me(self);
    b->ResetBitmap();
    b->AllocateFromProperties(true);
    b->FitWindow();
    return nullptr;
}

CUnit* MinSize(CUnit* self, CMethodCall&) {
    CBitmap* b = Me(self);
    CBitmapData* data = b->GetBitmapData();
    CRect bounds = b->GetContentBounds(0);
    // The difference of two 32-bit edges can exceed 32 bits, so it is taken in 64 bits and checked
    // before narrowing.
    int64_t w = static_cast<int64_t>(bounds.right) - bounds.left;
    int64_t h = static_cast<int64_t>(bounds.bottom) - bounds.top;
    // Without content there is no size to fit: the canvas keeps its own.
    if (data == nullptr || w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX)
        return nullptr;
    // A waiting request's pixel size wins over the current one, so "setBitmap" followed by
    // "minSize" keeps the requested depth.
    int32_t bytes = data->hasRequest ? data->requestedBytesPerPixel : data->bytesPerPixel;
    RequestGeometry(data, static_cast<int32_t>(w), static_cast<int32_t>(h), bytes);
    return nullptr;
}

// Checks the type before the cast. On a mismatch it reports the message and returns null, and the
// callers stop before they touch the canvas.
CColorValue* ColorArg(CMethodCall& call, int32_t i, const char* message) {
    CUnit* arg = call.Arg(i);
    if (arg->GetTypeId() != kTypeColorValue) {
        ReportScriptError(message, call.ctx);
        return nullptr;
    }
    return static_cast<CColorValue*>(arg);
}

// The pixel under (x, y) with the cursor on it, or null (reported) outside the canvas.
CBitmapData* PixelUnder(CBitmap* b, CMethodCall& call, const char* method) {
    CBitmapData* data = Canvas(b);
    // PixelAt both tests the range and sets the cursor that PlotPixel and ReadPixel use
    // afterwards. A canvas without pixels ends in the same error as a point outside.
    if (data != nullptr && data->PixelAt(IntArg(call, 0), IntArg(call, 1)) != nullptr)
        return data;
    std::string text = std::string(method) + " (x, y) lies outside the bitmap";
    ReportScriptError(text.c_str(), call.ctx);
    return nullptr;
}

CUnit* SetPixelColor(CUnit* self, CMethodCall& call) {
    CColorValue* color = ColorArg(call, 2, "setPixelColor (color) requires a Color unit");
    if (color == nullptr)
        return nullptr;
    CBitmapData* data = PixelUnder(Me(self), call, "setPixelColor");
    if (data == nullptr)
        return nullptr;
    // The colour must be set before PlotPixel, which takes no arguments and writes at the cursor
    // left by PixelUnder.
    data->SetColor(color->red, color->green, color->blue, 255);
    data->PlotPixel();
    // Right and bottom are exclusive, so pixel (3, 5) invalidates 3, 5, 4, 6.
    Me(self)->InvalidateCanvasRect(CRect{IntArg(call, 0), IntArg(call, 1), IntArg(call, 0) + 1, IntArg(call, 1) + 1}, 0);
    return nullptr;
}

CUnit* GetPixelColor(CUnit* self, CMethodCall& call) {
    CBitmapData* data = PixelUnder(Me(self), call, "getPixelColor");
    if (data == nullptr || data->ReadPixel() == nullptr)
        return nullptr;
    // Alpha is taken from the pixel only in the BGRA format; other formats report 255, fully
    // opaque.
    uint8_t a = data->format == kPixelBgra ? data->alpha : 255;
    return NewColorUnit(data->red, data->green, data->blue, a);
}

// The palette entry of the index argument, or null (reported) without a palette or past 0..255.
uint8_t* PaletteEntry(CBitmap* b, CMethodCall& call, const char* method) {
    int32_t index = IntArg(call, 0);
    CBitmapData* data = Canvas(b);
    if (data == nullptr || data->palette == nullptr) {
        ReportScriptError((std::string(method) + ": the bitmap has no palette").c_str(), call.ctx);
        return nullptr;
    }
    if (index < 0 || index > 255) {
        ReportScriptError((std::string(method) + " (index) must lie from 0 to 255").c_str(), call.ctx);
        return nullptr;
    }
    // Entries are three bytes each, so index 10 starts at byte 30. The pointer leads into the live
    // palette, and SetPaletteColor writes through it.
    return data->palette + index * 3;
}

CUnit* GetPaletteColor(CUnit* self, CMethodCall& call) {
    uint8_t* entry = PaletteEntry(Me(self), call, "getPaletteColor");
    return entry != nullptr ? NewColorUnit(entry[0], entry[1], entry[2], 255) : nullptr;
}

CUnit* SetPaletteColor(CUnit* self, CMethodCall& call) {
    CColorValue* color = ColorArg(call, 1, "setPaletteColor (color) requires a Color unit");
    if (color == nullptr)
        return nullptr;
    uint8_t* entry = PaletteEntry(Me(self), call, "setPaletteColor");
    if (entry == nullptr)
        return nullptr;
    entry[0] = color->red, entry[1] = color->green, entry[2] = color->blue;
    // Whatever was cached from the old palette no longer fits the entry just written.
    Me(self)->GetBitmapData()->InvalidatePaletteCache();
    return nullptr;
}

// Holds the new value during SetProperty, so a unit the property does not keep is freed by the
// release at the end.
void SetHeldProperty(CObject* o, const char* name, CUnit* value) {
    AddReference(value);
    o->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}

void SetZoom(CBitmap* b, const char* mode, double factor) {
    SetHeldProperty(b, "zoom_mode", NewStringUnit(mode));
    SetHeldProperty(b, "zoom_factor", NewNumberUnit(factor));
}

// The zoom as scripts read it: "in", "out" or anything else, and the factor.
const char* ZoomMode(CBitmap* b, double& factor) {
    CUnit* mode = b->GetProperty("zoom_mode", nullptr);
    CUnit* number = b->GetProperty("zoom_factor", nullptr);
    // A missing factor counts as 1, and fractions are dropped, so 2.5 reads as 2.
    factor = number != nullptr ? TruncateToInt32(number->AsNumber(nullptr)) : 1;
    const char* text = mode != nullptr && mode->IsString() ? mode->AsText(nullptr) : "";
    // Returns one of the literals rather than the property's text, which may vanish when mode is
    // recycled below.
    const char* result = std::strcmp(text, "in") == 0 ? "in" : std::strcmp(text, "out") == 0 ? "out" : "";
    RecycleIfFree(mode);
    RecycleIfFree(number);
    return result;
}

// Steps by 2 through the normal size: out 4, out 2, normal, in 2, in 4. Modes other than "in" and
// "out", such as "window", start at in 2.
CUnit* ZoomIn(CUnit* self, CMethodCall&) {
    CBitmap* b = Me(self);
    double f;
    const char* mode = ZoomMode(b, f);
    if (std::strcmp(mode, "in") == 0)
        SetZoom(b, "in", f + 2);
    else if (std::strcmp(mode, "out") == 0)
        f >= 3 ? SetZoom(b, "out", f - 2) : SetZoom(b, "normal", 1);
    else
        SetZoom(b, "in", 2);
    CBitmap* surface = AsBitmap(b->Side().viewObject);
    // A surface with scroll bars keeps its window size and is only redrawn; otherwise the window
    // is fitted to the new zoom.
    if (surface != nullptr && surface->Side().window != nullptr && surface->HasScrollbars()) {
        b->ApplySettings();
        surface->Update(1);
    } else {
        b->FitWindow();
    }
    b->Update(1);
    return nullptr;
}

// The reverse of ZoomIn: in 4, in 2, normal, out 2, out 4. The window is refitted here whether or
// not it has scroll bars.
CUnit* ZoomOut(CUnit* self, CMethodCall&) {
    CBitmap* b = Me(self);
    double f;
    const char* mode = ZoomMode(b, f);
    if (std::strcmp(mode, "in") == 0)
        f >= 3 ? SetZoom(b, "in", f - 2) : SetZoom(b, "normal", 1);
    else if (std::strcmp(mode, "out") == 0)
        SetZoom(b, "out", f + 2);
    else
        SetZoom(b, "out", 2);
    b->FitWindow();
    b->Update(1);
    return nullptr;
}

CUnit* ZoomNormal(CUnit* self, CMethodCall&) {
    SetZoom(Me(self), "normal", 1);
    Me(self)->FitWindow();
    Me(self)->Update(1);
    return nullptr;
}

CUnit* ZoomWindow(CUnit* self, CMethodCall&) {
    SetZoom(Me(self), "window", 1);
    Me(self)->FitWindow();
    Me(self)->Update(1);
    return nullptr;
}

// Both counts in a row equal the number of names in its parameter text; change them together with
// the argument indexes the handler reads.
const MethodRow kBitmapMethods[] = {
    {"setBitmap", &SetBitmap, 3, 3, "width, height, color_depth", -1},
    {"getSelectRectangle", &GetSelectRectangle, 0, 0, "", -1},
    {"captureDialog", &CaptureDialog, 0, 0, "", -1},
    {"captureBitmap", &CaptureBitmap, 0, 0, "", -1},
    {"captureRectangle", &CaptureRectangle, 1, 1, "rect", -1},
    {"convertColors", &ConvertColors, 2, 2, "depth, colors", -1},
    {"resize", &Resize, 0, 0, "", -1},
    {"minSize", &MinSize, 0, 0, "", -1},
    {"setPixelColor", &SetPixelColor, 3, 3, "x, y, color", -1},
    {"getPixelColor", &GetPixelColor, 2, 2, "x, y", -1},
    {"getPaletteColor", &GetPaletteColor, 1, 1, "index", -1},
    {"setPaletteColor", &SetPaletteColor, 2, 2, "index, color", -1},
    {"zoomIn", &ZoomIn, 0, 0, "", -1},
    {"zoomOut", &ZoomOut, 0, 0, "", -1},
    {"zoomNormal", &ZoomNormal, 0, 0, "", -1},
    {"zoomWindow", &ZoomWindow, 0, 0, "", -1},
};

}  // namespace

void RegisterBitmapMethods(CUnit* prototype) { RegisterMethodTable(prototype, kBitmapMethods); }

void SetModalDialogRunner(ModalDialogRunner runner) { g_dialogRunner = runner != nullptr ? runner : &QueuedDialog; }

void QueueModalDialogAnswer(CUnit* answer) {
    AddReference(answer);
    Answers().push_back(answer);
}

const std::vector<std::string>& ShownModalDialogs() { return Shown(); }

// Releases the answers no dialog took before the queue is emptied. The installed runner stays in
// place.
void ForgetModalDialogs() {
    for (CUnit* answer : Answers())
        ReleaseReference(answer);
    Answers().clear();
    Shown().clear();
}
