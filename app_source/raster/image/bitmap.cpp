// The Bitmap element: construction and copies, its property table and settings, zoom and scroll, and
// the lazy making of its canvas.

#include "raster/image/bitmap.h"
#include "raster/image/bitmap_methods.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/object_file.h"
#include "raster/image/bitmap_services.h"
#include "raster/image/bitmap_window.h"
#include "elements/pending_jobs.h"
#include "elements/scrollbar.h"
#include "object/document_types.h"
#include "object/method_call.h"
#include "object/passes.h"
#include "object/property_flags.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/settings.h"
#include "values/color_value.h"
#include "values/value_units.h"
#include "values/vector_values.h"

namespace {

// Indices of the Bitmap properties, kept from the first declaration.
int32_t g_bitmapData = -1;
int32_t g_scrollbars = -1;
int32_t g_transparency = -1;
int32_t g_transparencyIndex = -1;
int32_t g_transparencyColor = -1;
int32_t g_transparencyPixel = -1;
int32_t g_paletteMode = -1;
int32_t g_backgroundColorOn = -1;
int32_t g_backgroundColor = -1;
int32_t g_zoomMode = -1;
int32_t g_zoomFactor = -1;
int32_t g_gridOn = -1;
int32_t g_gridMode = -1;
int32_t g_gridSnap = -1;
int32_t g_gridWidth = -1;
int32_t g_gridColor = -1;

// Gives the starting value of the "advanced" property. A missing setting, one that is not a number
// and zero all read as false.
bool AdvancedModeSetting() {
    SettingValue value;
    return SettingsRead("Software\\VORP\\R3\\Options", "advanced_mode", &value) &&
           value.kind == SettingKind::kNumber && value.number != 0;
}

// Converts to an integer toward zero. Casting a double outside the integer range is undefined in
// C++, so the value is clamped first: 3.9 gives 3, -3.9 gives -3 and 1e12 gives 2147483647.
int32_t Truncated(double v) {
    // Only NaN differs from itself; it becomes 0.
    if (!(v == v))
        return 0;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    if (v >= 2147483647.0)
        return 2147483647;
    return static_cast<int32_t>(v);
}

}  // namespace

// Reads a property kept in a global: its value, or null when the object lacks it.
#define PROPERTY(kept, name) ValueOf(this, kept, name)

namespace {

// The kept index goes in together with the name, and a negative result means the object has no
// such property. The typed readers below build on this and so must handle null.
CUnit* ValueOf(const CObject* o, int32_t kept, const char* name) {
    int32_t i = KeptPropertyIndex(o, kept, name);
    return i < 0 ? nullptr : o->PropertyValue(i);
}

// The fallback serves both a missing property and one that holds something other than a string.
const char* TextOf(const CObject* o, int32_t kept, const char* name, const char* fallback) {
    CUnit* v = ValueOf(o, kept, name);
    return v != nullptr && v->IsString() ? v->AsText(nullptr) : fallback;
}

double NumberOf(const CObject* o, int32_t kept, const char* name, double fallback) {
    CUnit* v = ValueOf(o, kept, name);
    return v != nullptr && v->IsNumberCompatible(false) ? v->AsNumber(nullptr) : fallback;
}

// Has no fallback argument: a missing property reads as false.
bool BooleanOf(const CObject* o, int32_t kept, const char* name) {
    CUnit* v = ValueOf(o, kept, name);
    return v != nullptr && v->AsBoolean(nullptr);
}

CColorValue* ColorOf(const CObject* o, int32_t kept, const char* name) {
    CUnit* v = ValueOf(o, kept, name);
    return v != nullptr && v->IsColor() ? static_cast<CColorValue*>(v) : nullptr;
}

// The flags count only when the property has to be declared here; an existing one is set with
// flags 0. The kept index is passed by value, so a caller that wants the new index must look it up
// itself, as EnsureScrollbars does.
void SetOrDeclare(CObject* o, int32_t kept, const char* name, CUnit* value, uint32_t flags) {
    int32_t i = KeptPropertyIndex(o, kept, name);
    if (i < 0)
        o->SetPropertyUnit(name, value, flags, nullptr);
    else
        o->SetPropertyIndex(i, value, 0, nullptr);
}

}  // namespace

// ---- construction and copies ----

CBitmap::CBitmap(uint32_t flags) : CImage(flags) {
    // Its AfterLoad builds the matrix: no container loaded before it may leave that pass out.
    g_lastAfterLoadWorkSerial = serial;
    AddType(kTypeBitmap);
    AddClassName("Bitmap");
    // With flags 0 none of the properties below are declared, so the accessors have to manage
    // through their fallbacks.
    if (flags == 0)
        return;
    g_bitmapData = SetPropertyUnit("bitmapData", NewBitmapData(), kPropTyped | kPropSharedOnClone, nullptr);
    g_scrollbars = SetPropertyUnit("scrollbars", GetNullUnit(), kPropNotSaved, nullptr);
    // The text defaults here must be words that the decoders compare against, and the defaults of
    // the numbers and colours match the fallbacks the accessors use for a missing property.
    g_transparency = DeclareText("transparency", "off", kPropTyped);
    g_transparencyIndex = DeclareInteger("transparency_index", 0, kPropTyped);
    g_transparencyColor = SetPropertyUnit("transparency_color", NewColorUnit(0, 255, 0, 255), kPropTyped, nullptr);
    g_transparencyPixel = SetPropertyUnit("transparency_pixel", NewVector2DUnit(0, 0), kPropTyped, nullptr);
    g_paletteMode = DeclareText("palette_mode", "auto", kPropTyped);
    g_backgroundColorOn = DeclareBoolean("background_color_on", false, kPropTyped);
    g_backgroundColor = SetPropertyUnit("background_color", NewColorUnit(255, 255, 255, 255), kPropTyped, nullptr);
    DeclareBoolean("background_force", false, kPropTyped);
    SetPropertyUnit("background_gradient", GetNullUnit(), kPropBackLink, nullptr);
    DeclareBoolean("background_bitmap_on", false, kPropTyped);
    DeclareText("background_bitmap_mode", "single", kPropTyped);
    SetPropertyUnit("background_bitmap", GetNullUnit(), kPropBackLink, nullptr);
    g_zoomMode = DeclareText("zoom_mode", "normal", kPropTyped);
    g_zoomFactor = DeclareNumber("zoom_factor", 2, kPropTyped);
    g_gridOn = DeclareBoolean("grid_on", false, kPropTyped);
    g_gridMode = DeclareText("grid_mode", "under", kPropTyped);
    g_gridSnap = DeclareBoolean("grid_snap", true, kPropTyped);
    g_gridWidth = DeclareNumber("grid_width", 10, kPropTyped);
    g_gridColor = SetPropertyUnit("grid_color", NewColorUnit(220, 220, 220, 255), kPropTyped, nullptr);
    SetPropertyUnit("paint", GetNullUnit(), kPropBackLink | kPropSaved, nullptr);
    BuildSavedPropertyList(false);
    DeclareText("compression_mode", "project", kPropTyped);
    DeclareNumber("compression_quality", 90, kPropTyped);
    DeclareText("smooth_render", "project", kPropTyped);
    DeclareBoolean("advanced", AdvancedModeSetting(), kPropTyped);
    DeclareText("edit", "Large image", kPropNotSaved | kPropNoNotify);
    DeclareNumber("video_frame_number", -1, kPropTyped);
    DeclareBoolean("pixelSnapping", false, kPropTyped);
    DeclareBoolean("smoothing", false, kPropTyped);
}

// The canvas goes with the properties; the palette tables and the histogram are the element's own.
CBitmap::~CBitmap() {
    ReleasePaletteTables();
}

// Takes the element out of the pending jobs and the bitmap windows and ends a running drag before
// the base class tears down, so that none of them is left with a pointer to it.
void CBitmap::PreDestroy() {
    RemovePendingJob(this);
    ForgetBitmapWindowsOf(this);
    EndDrag(nullptr);
    CImage::PreDestroy();
}

const CUnitClass kBitmapClass = {
    kTypeBitmap, "Bitmap", nullptr, "bitmap", nullptr, "Sprite", 0, 3,
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable | kCapImage | kCapSprite | kCapBitmap,
    kDefaultDisplayColor, nullptr, &RegisterBitmapMethods};

const CUnitClass& CBitmap::Class() const { return kBitmapClass; }

// The object test comes before the static cast because that cast is valid only for a CObject. The
// dynamic cast then gives null for a unit that answers as a bitmap without being a CBitmap.
CBitmap* AsBitmap(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject() || !unit->IsBitmap())
        return nullptr;
    return dynamic_cast<CBitmap*>(static_cast<CObject*>(unit));
}

// Properties are copied before the transparency, because CopyTransparency writes only into
// properties the copy already has.
CUnit* CBitmap::Clone(uint32_t flags) {
    CBitmap* copy = new CBitmap(flags);
    CopyPropertiesTo(copy, flags);
    CloneTransparency(copy, flags);
    CopyItemsTo(copy, flags);
    CopyOnClone(copy, flags);
    return copy;
}

// Copies the decoded key fields and, on request, the four properties they come from. Without the
// properties the copied key lasts only until the target runs GetTransparencyMode, which decodes
// the target's own properties over the fields.
void CBitmap::CopyTransparency(CBitmap* target, bool withProperties) {
    target->transparencyMode = transparencyMode;
    target->keyIndex = keyIndex;
    target->keyWord = keyWord;
    target->keyRed = keyRed;
    target->keyGreen = keyGreen;
    target->keyBlue = keyBlue;
    target->keyPixelX = keyPixelX;
    target->keyPixelY = keyPixelY;
    if (!withProperties)
        return;
    struct Kept {
        int32_t index;
        const char* name;
    };
    const Kept kept[] = {{g_transparency, "transparency"},
                         {g_transparencyIndex, "transparency_index"},
                         {g_transparencyColor, "transparency_color"},
                         {g_transparencyPixel, "transparency_pixel"}};
    for (const Kept& k : kept) {
        CUnit* value = ValueOf(this, k.index, k.name);
        int32_t i = KeptPropertyIndex(target, k.index, k.name);
        // A property that either side lacks is passed over; nothing is declared on the target.
        if (value == nullptr || i < 0)
            continue;
        // Values are copies; the target never shares a colour or point with this element.
        CUnit* copy = value->IsValueType() || value->IsSimpleValue() ? value->Clone(kCloneFull) : value;
        target->SetPropertyIndex(i, copy, 0, nullptr);
    }
}

// Flag 8 asks for the properties as well; without it only the decoded fields go across.
void CBitmap::CloneTransparency(CBitmap* target, uint32_t flags) { CopyTransparency(target, (flags & 8) != 0); }

// Lets a script construct a Bitmap around existing BitmapData. Derived classes ignore the
// arguments here, and an argument of another type leaves the canvas as constructed.
void CBitmap::ConstructWithArgs(CMethodCall& call, CScriptContext*) {
    if (!IsPlainBitmap() || call.ArgCount() == 0)
        return;
    CUnit* data = call.ArgOfType(0, kBitmapDataTypeId);
    if (data != nullptr && data->GetTypeId() == kBitmapDataTypeId)
        SetBitmapData(this, static_cast<CBitmapData*>(data));
}

// ---- accessors ----

CUnit* CBitmap::GetScrollbars() const {
    CUnit* v = PROPERTY(g_scrollbars, "scrollbars");
    return v != nullptr ? v : GetNullUnit();
}

CScrollbar* CBitmap::GetScrollbar() const { return AsScrollbar(GetScrollbars()); }

bool CBitmap::HasScrollbars() const {
    CScrollbar* bars = GetScrollbar();
    return bars != nullptr && bars->IsEnabled();
}

// Makes the scrollbar on first need and leaves any value other than null or undefined alone.
void CBitmap::EnsureScrollbars() {
    if (!GetScrollbars()->IsNullOrUndefined())
        return;
    SetOrDeclare(this, g_scrollbars, "scrollbars", NewScrollbar(), kPropTyped | kPropNotSaved);
    // The call above may have declared the property at a new index, so the kept one is looked up
    // again.
    g_scrollbars = FindProperty("scrollbars");
}

// The scrollbar is created even when it is being switched off. If the property holds something
// that is no scrollbar, nothing happens.
void CBitmap::EnableScrollbars(bool on) {
    EnsureScrollbars();
    if (CScrollbar* bars = GetScrollbar())
        bars->SetEnabled(on);
}

CUnit* CBitmap::GetTransparencyColor() const { return PROPERTY(g_transparencyColor, "transparency_color"); }

// Changes the colour value in place and makes it opaque; without a colour in the property the call
// has no effect.
void CBitmap::SetTransparencyColor(uint8_t red, uint8_t green, uint8_t blue) {
    if (CColorValue* c = ColorOf(this, g_transparencyColor, "transparency_color"))
        c->SetBytes(red, green, blue, 255);
}

// Sets the property only; keyIndex follows when GetTransparencyMode decodes it.
void CBitmap::SetTransparencyIndex(int32_t n) {
    SetOrDeclare(this, g_transparencyIndex, "transparency_index", NewIntegerUnit(n), kPropTyped);
}

void CBitmap::SetTransparencyMode(const char* text) {
    SetOrDeclare(this, g_transparency, "transparency", NewStringUnit(text), kPropTyped);
}

// Turns the transparency properties into the fields inherited from CCanvasKey. Each mode fills
// only its own key fields, and the others keep their earlier values. An unknown word counts as
// off.
int32_t CBitmap::GetTransparencyMode() {
    const char* mode = TextOf(this, g_transparency, "transparency", "off");
    if (std::strcmp(mode, "off") == 0) {
        transparencyMode = kTransparencyOff;
    } else if (std::strcmp(mode, "index") == 0) {
        transparencyMode = kTransparencyIndex;
        // The index is cut to one byte, so 255 stays 255 but 256 becomes 0.
        keyIndex = static_cast<uint8_t>(Truncated(NumberOf(this, g_transparencyIndex, "transparency_index", 0)));
    } else if (std::strcmp(mode, "color") == 0 || std::strcmp(mode, "background") == 0) {
        // Only "color" and "background" reach this branch, so the first letter tells them apart.
        bool background = mode[0] == 'b';
        transparencyMode = background ? kTransparencyBackground : kTransparencyColor;
        CColorValue* c = background ? ColorOf(this, g_backgroundColor, "background_color")
                                    : ColorOf(this, g_transparencyColor, "transparency_color");
        // When the property holds no colour, the previous key colour stays in force.
        if (c != nullptr) {
            keyRed = c->red;
            keyGreen = c->green;
            keyBlue = c->blue;
        }
    } else if (std::strcmp(mode, "pixel") == 0) {
        // Only the position of the key pixel is taken here; its colour is not looked up in this
        // method.
        transparencyMode = kTransparencyPixel;
        CUnit* v = PROPERTY(g_transparencyPixel, "transparency_pixel");
        if (v != nullptr && v->IsVector2D()) {
            keyPixelX = Truncated(static_cast<CVector2D*>(v)->x);
            keyPixelY = Truncated(static_cast<CVector2D*>(v)->y);
        }
    } else {
        transparencyMode = kTransparencyOff;
    }
    return transparencyMode;
}

// The background getters fall back to white when the element has no usable colour, the same value
// the constructor declares.
uint8_t CBitmap::GetBackgroundRed() const {
    CColorValue* c = ColorOf(this, g_backgroundColor, "background_color");
    return c != nullptr ? c->red : 255;
}
uint8_t CBitmap::GetBackgroundGreen() const {
    CColorValue* c = ColorOf(this, g_backgroundColor, "background_color");
    return c != nullptr ? c->green : 255;
}
uint8_t CBitmap::GetBackgroundBlue() const {
    CColorValue* c = ColorOf(this, g_backgroundColor, "background_color");
    return c != nullptr ? c->blue : 255;
}

void CBitmap::GetBackgroundColorBytes(uint8_t rgba[4]) const {
    CColorValue* c = ColorOf(this, g_backgroundColor, "background_color");
    rgba[0] = c != nullptr ? c->red : 255;
    rgba[1] = c != nullptr ? c->green : 255;
    rgba[2] = c != nullptr ? c->blue : 255;
    rgba[3] = c != nullptr ? c->alpha : 255;
}

// Packs red, green and blue only; the alpha of the background is not part of the result.
uint32_t CBitmap::GetBackgroundColor(bool blueFirst) const {
    CRgb rgb{GetBackgroundRed(), GetBackgroundGreen(), GetBackgroundBlue()};
    return rgb.GetColor(blueFirst);
}

// Unlike SetOrDeclare, this leaves an element without the property as it is.
void CBitmap::SetBackgroundColorOn(bool on) {
    int32_t i = KeptPropertyIndex(this, g_backgroundColorOn, "background_color_on");
    if (i >= 0)
        SetPropertyIndex(i, NewBooleanUnit(on), 0, nullptr);
}

bool CBitmap::IsBackgroundColorOn() const { return BooleanOf(this, g_backgroundColorOn, "background_color_on"); }

// The grid is an editing aid: in run mode it counts as hidden whatever "grid_on" says, and
// snapping and the grid mode follow this answer.
bool CBitmap::IsGridShown() const { return BooleanOf(this, g_gridOn, "grid_on") && !IsRunMode(); }

bool CBitmap::IsGridSnap() const { return IsGridShown() && BooleanOf(this, g_gridSnap, "grid_snap"); }

// The number is truncated but not limited to a range, so a zero or negative width reaches the
// caller.
int32_t CBitmap::GetGridWidth() const { return Truncated(NumberOf(this, g_gridWidth, "grid_width", 10)); }

// Returns 0 for no grid, 1 for over the picture and 2 for under it. Any zoom forces 1 whatever
// "grid_mode" says. The test reads zoomCode, so GetZoomMode must have decoded the property first.
int32_t CBitmap::GetGridMode() const {
    if (!IsGridShown())
        return 0;
    if (zoomCode != kZoomNormal)
        return 1;
    const char* mode = TextOf(this, g_gridMode, "grid_mode", "under");
    if (std::strcmp(mode, "under") == 0)
        return 2;
    return std::strcmp(mode, "over") == 0 ? 1 : 0;
}

// Decodes the property and keeps the result in zoomCode, which the zoom, scroll and grid methods
// read instead of the property. An unknown word means normal.
int32_t CBitmap::GetZoomMode() {
    const char* mode = TextOf(this, g_zoomMode, "zoom_mode", "normal");
    if (std::strcmp(mode, "in") == 0)
        zoomCode = kZoomIn;
    else if (std::strcmp(mode, "out") == 0)
        zoomCode = kZoomOut;
    else if (std::strcmp(mode, "window") == 0)
        zoomCode = kZoomWindow;
    else
        zoomCode = kZoomNormal;
    return zoomCode;
}

namespace {

// Gives window pixels per canvas pixel along one axis, from the decoded zoomCode and zoomFactor.
// Factor 4 gives 4 when zooming in and 0.25 when zooming out.
double ZoomOf(const CBitmap* b, bool horizontal) {
    // zoomFactor is 0 until ApplySettings has run; raising it to 1 keeps the division below valid.
    int32_t factor = b->zoomFactor < 1 ? 1 : b->zoomFactor;
    switch (b->zoomCode) {
        case kZoomIn: return factor;
        case kZoomOut: return 1.0 / factor;
        // The canvas is fitted to the window surface, each axis on its own: an 800 pixel wide
        // canvas on a 400 pixel wide surface gives 0.5. Without a surface, or with an empty
        // canvas, the zoom is 1.
        case kZoomWindow: {
            CBitmap* surface = AsBitmap(b->Side().viewObject);
            int32_t own = horizontal ? b->CanvasWidth() : b->CanvasHeight();
            if (surface == nullptr || own <= 0)
                return 1;
            return static_cast<double>(horizontal ? surface->CanvasWidth() : surface->CanvasHeight()) / own;
        }
        default: return 1;
    }
}

int32_t ScrollOf(const CBitmap* b, bool horizontal) {
    CScrollbar* bars = b->GetScrollbar();
    if (bars == nullptr)
        return 0;
    int32_t pos = horizontal ? bars->GetPosX() : bars->GetPosY();
    // When the shown element is zoomed in, the position is rounded down to a whole canvas pixel by
    // integer division: position 13 at factor 4 becomes 12. The view then starts on a pixel's
    // edge.
    const CBitmap* shown = b->shownElement;
    if (shown != nullptr && shown->zoomCode == kZoomIn && shown->zoomFactor > 1)
        pos = pos / shown->zoomFactor * shown->zoomFactor;
    return pos;
}

}  // namespace

double CBitmap::GetZoomX() const { return ZoomOf(this, true); }
double CBitmap::GetZoomY() const { return ZoomOf(this, false); }
int32_t CBitmap::GetScrollX() const { return ScrollOf(this, true); }
int32_t CBitmap::GetScrollY() const { return ScrollOf(this, false); }

// Divides by the zoom and drops the fraction, so at zoom 2 the window points 6 and 7 both fall on
// canvas pixel 3. The scroll offset is not included.
void CBitmap::WindowToCanvas(int32_t& x, int32_t& y) const {
    x = Truncated(x / GetZoomX());
    y = Truncated(y / GetZoomY());
}

void CBitmap::CanvasToWindow(int32_t& x, int32_t& y, int32_t halfX, int32_t halfY) const {
    x = Truncated(x * GetZoomX());
    y = Truncated(y * GetZoomY());
    // Only zooming in leaves room inside a canvas pixel. halfX and halfY count half pixels: x 3 at
    // factor 8 with halfX 1 gives 24 + 4 = 28, the middle of the pixel.
    if (zoomCode == kZoomIn) {
        x += halfX * zoomFactor / 2;
        y += halfY * zoomFactor / 2;
    }
}

// ---- settings ----

void CBitmap::ApplySettings() {
    // Settings are decoded into fields here, and EnsureLoaded calls this each time it succeeds, so
    // changed properties take effect at the next use of the canvas.
    GetZoomMode();
    int32_t factor = Truncated(NumberOf(this, g_zoomFactor, "zoom_factor", 2));
    // The value is truncated before the limit applies: 0.5 becomes 0 and then 1.
    zoomFactor = factor < 1 ? 1 : factor;
    GetTransparencyMode();
    const char* mode = TextOf(this, g_paletteMode, "palette_mode", "auto");
    if (std::strcmp(mode, "none") == 0 || std::strcmp(mode, "auto") == 0)
        paletteCode = 0;
    else if (std::strcmp(mode, "internet") == 0 && paletteCode != 2)
        LoadDefaultPalette();
    else if (std::strcmp(mode, "bitmap") == 0)
        paletteCode = 3;
}

// Places the canvas over a rectangle by its centre. A 100 by 50 canvas put at (10, 20) with size
// 200 by 100 gets centre (50, 25), position (110, 70) and scale 2 on both axes.
void CBitmap::SetBounds(double x, double y, double width, double height) {
    double w = CanvasWidth(), h = CanvasHeight();
    SetCenterX(w / 2);
    SetCenterY(h / 2);
    SetPosition(x + width / 2, y + height / 2);
    // An empty side cannot be scaled to a length, so that axis keeps its old scale instead of
    // dividing by zero.
    if (w != 0)
        SetScaleX(width / w);
    if (h != 0)
        SetScaleY(height / h);
    // Comes last because the matrix has to take in the centre, position and scale set above.
    UpdateMatrix();
}

// ---- the canvas made on first use ----

bool CBitmap::ApplyBitmapSize() {
    // Uses the geometry asked for by script when there is a request, otherwise the size the data
    // already has. It sets the size only; the pixels come from AllocateBitmap.
    CBitmapData* data = GetBitmapData();
    if (data == nullptr)
        return false;
    int32_t w = data->hasRequest ? data->requestedWidth : data->width;
    int32_t h = data->hasRequest ? data->requestedHeight : data->height;
    int32_t bytes = data->hasRequest ? data->requestedBytesPerPixel : data->bytesPerPixel;
    if (w < 1 || h < 1 || bytes < 1) {
        // Marks the failure so that EnsureLoaded does not try the same impossible size at each
        // use.
        loadFailed = 1;
        return false;
    }
    PixelFormat format = CBitmapData::GetPixelFormat(bytes);
    if (!CBitmapData::CheckSize(w, h, CBitmapData::BytesPerPixel(format)) || !SetBitmapSize(w, h, format)) {
        loadFailed = 1;
        return false;
    }
    // The request is dropped only once it has been met; after a failure it is still there for
    // another attempt.
    data->hasRequest = false;
    return true;
}

// The plain element has no file format of its own; an image-file class overrides this to write its
// files.
bool CBitmap::WriteFile(const char*, int32_t) { return false; }

// Replaces the canvas with a new one of the requested size. The steps depend on each other: size
// and format first, then the pixels, then the palette, which only an indexed canvas needs.
bool CBitmap::AllocateFromProperties(bool redraw) {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr)
        return false;
    // The old pixels are given up before the new size is known to work, so a failure leaves the
    // element without a canvas.
    data->Free();
    if (!ApplyBitmapSize() || !AllocateBitmap())
        return false;
    if (data->format == kPixelIndexed) {
        if (!AllocatePalette())
            return false;
        LoadDefaultPalette();
    }
    // The value 24 includes flag 8, which makes the children update too.
    if (redraw)
        Update(24);
    return true;
}

// Makes the canvas if there is none, from the linked file, from the requested size or from a video
// frame, and returns false when that fails. The settings are applied on each successful call, also
// when the pixels were already there.
bool CBitmap::EnsureLoaded(bool) {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr)
        return false;
    if (!data->HasPixels()) {
        // An earlier failure is final until ResetAndReload clears the mark, which saves repeating
        // a hopeless load at each drawing.
        if (loadFailed)
            return false;
        // A linked file takes precedence; the requested size matters only for an element without
        // one.
        if (HasLoadFile()) {
            if (!LoadFile(Side().loadFileName.data))
                return false;
        } else if (!IsVideoFrame(this)) {
            if (!AllocateFromProperties(true))
                return false;
            // A newly allocated canvas has not been shown yet, so all of it is queued for
            // rendering.
            AddDirtyRect(CRect{0, 0, CanvasWidth(), CanvasHeight()}, 0);
        } else if (!UpdateVideoFrame(this)) {
            return false;
        }
    }
    ApplySettings();
    // Has to follow ApplySettings, which decodes the transparency mode and key that are prepared
    // here.
    PrepareTransparency();
    return true;
}

// Throws away the array items and the pixels and loads again. Without freeing the pixels,
// EnsureLoaded would find them present and keep the old canvas.
void CBitmap::ResetAndReload() {
    ClearArray(0);
    if (CBitmapData* data = GetBitmapData())
        data->Free();
    loadFailed = 0;
    EnsureLoaded(false);
    Update(1);
    // Cleared a second time so that a failure during this reload does not block the next attempt.
    loadFailed = 0;
}

// Files below this version kept compression as a yes or no property; a yes becomes the mode
// "auto", and a no leaves the mode as it is.
void CBitmap::UpgradeLoaded(CObjectFile& file) {
    if (file.Version() < 20070115 && GetBooleanProperty("compression_on"))
        SetPropertyUnit("compression_mode", NewStringUnit("auto"), kPropTyped, nullptr);
    CImage::UpgradeLoaded(file);
}

void CBitmap::AfterLoad() {
    CImage::AfterLoad();
    UpdateMatrix();
}

// Any property change that arrives here marks the element as modified, whichever property it was.
void CBitmap::AfterPropertyChange(int32_t index) {
    CImage::AfterPropertyChange(index);
    SetModified(this);
}

// The element's own canvas is redrawn before the base class passes the update on; the flags reach
// only the base class.
void CBitmap::Update(uint32_t flags) {
    Redraw(false);
    CImage::Update(flags);
}
