// The installed-font list and the pictures of the family names.

#include "elements/text/font_list.h"

#include <algorithm>
#include <cstring>

#include "core/drawing.h"
#include "platform/device_context.h"
#include "platform/fonts.h"

// Asks the platform for its font families, makes one entry per family with a one-bit picture of
// its name, and keeps them in a shared list sorted by name. Readers enter through
// UseInstalledFonts, whose first call runs BuildFontList; the enumeration there calls
// EnumFontFamilyProc, which appends an entry and has DrawPreview fill in its picture. Sorting
// waits until the enumeration has returned. InstalledFamilyAt hands out pointers into the entries,
// so entries and their names must stay put.
CVector InstalledFonts;

namespace {

constexpr int32_t kPreviewWidthLimit = 8;  // preview heights

// Byte-wise, unsigned.
int CompareNames(const CString& a, const CString& b) {
    return std::strcmp(a.data != nullptr ? a.data : "", b.data != nullptr ? b.data : "");
}

void DrawPreview(CInstalledFontEntry* entry, int32_t previewHeight) {
    CFont* font = CreateFontEx(entry->name.data, previewHeight, kWeightNormal, false, 0, false);
    if (font == nullptr)
        return;
    CDeviceContext dc;
    dc.SelectFont(font);
    int32_t width = TextWidthOf(&dc, entry->name.data, entry->name.length);
    // Long names are cut off at the right: with a preview height of 19 the picture is at most 152
    // pixels wide.
    entry->width = std::min(width, kPreviewWidthLimit * previewHeight);
    entry->height = TextLineHeight(&dc);
    if (entry->width > 0 && entry->height > 0 && dc.CreateBitmap(entry->width, entry->height, 32)) {
        dc.SetTextColor(0x000000);
        dc.SetBkColor(0xFFFFFF);
        dc.FillRect(CRect{0, 0, entry->width, entry->height}, 0xFFFFFF);
        dc.TextOutAnsi(0, 0, entry->name.data, entry->name.length);
        entry->previewStride = (entry->width + 7) / 8;
        entry->preview.assign(static_cast<size_t>(entry->previewStride) * entry->height, 0);
        for (int32_t y = 0; y < entry->height; y++)
            for (int32_t x = 0; x < entry->width; x++) {
                uint32_t c = dc.GetPixel(x, y);
                int32_t grey = ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3;
                // Smoothed edges become hard ink or paper at half brightness. Pixel x = 10 lands
                // in byte 1 of its row with mask 0x20.
                if (grey < 128)
                    entry->preview[static_cast<size_t>(y) * entry->previewStride + (x >> 3)] |=
                        static_cast<uint8_t>(0x80 >> (x & 7));
            }
    }
    dc.SelectFont(nullptr);
    DeleteFont(font);
}

}  // namespace

int EnumFontFamilyProc(const CLogFont* description, const CTextMetrics*, uint32_t fontType, void*) {
    auto* entry = new CInstalledFontEntry;
    entry->truetype = fontType == kTrueTypeFontType ? 1 : 0;
    InstalledFonts.PushPointer(entry);
    char name[kFaceNameSize];
    std::memcpy(name, description->faceName, kFaceNameSize);
    // A face name that fills the whole field would otherwise have no terminator.
    name[kFaceNameSize - 1] = 0;
    entry->name = name;
    DrawPreview(entry, ScreenDpiY() / 5);
    return 1;
}

const CVector& UseInstalledFonts() {
    // The static's initializer runs once, at the first call. Nothing under BuildFontList may call
    // UseInstalledFonts, since that would re-enter the unfinished initialization.
    static const bool built = [] {
        BuildFontList();
        return true;
    }();
    (void)built;
    return InstalledFonts;
}

int32_t InstalledFamilyCount() {
    return UseInstalledFonts().Count();
}

CInstalledFamily InstalledFamilyAt(int32_t i) {
    CInstalledFamily family;
    const CVector& list = UseInstalledFonts();
    if (i < 0 || i >= list.Count())
        return family;
    const auto* entry = static_cast<const CInstalledFontEntry*>(list.GetPointer(i));
    family.name = entry->name.data != nullptr ? entry->name.data : "";
    family.truetype = entry->truetype;
    family.width = entry->width;
    family.height = entry->height;
    // A family without a picture gives null here, which PreviewInkAt answers with false for every
    // pixel.
    family.preview = entry->preview.empty() ? nullptr : entry->preview.data();
    family.previewStride = entry->previewStride;
    return family;
}

void BuildFontList() {
    InstalledFonts.count = 0;
    InstalledFonts.used = 0;
    EnumFontFamilies(0, &EnumFontFamilyProc, nullptr);
    // Insertion before the first greater name keeps equal names in the order they came.
    CVector sorted;
    for (int32_t i = 0; i < InstalledFonts.Count(); i++) {
        auto* entry = static_cast<CInstalledFontEntry*>(InstalledFonts.GetPointer(i));
        int32_t at = 0;
        // The order is by byte value, not alphabetical: "Zapf" comes before "arial" because 0x5A
        // is less than 0x61.
        while (at < sorted.Count() && CompareNames(static_cast<CInstalledFontEntry*>(sorted.GetPointer(at))->name, entry->name) <= 0)
            at++;
        sorted.InsertPointer(at, entry);
    }
    // The list is refilled with the same entry pointers in sorted order; the entries themselves do
    // not move.
    InstalledFonts.count = 0;
    InstalledFonts.used = 0;
    for (int32_t i = 0; i < sorted.Count(); i++)
        InstalledFonts.PushPointer(sorted.GetPointer(i));
    sorted.Free();
}
