// The editor commands of a Bitmap element: copying its canvas to the clipboard, choosing the file it
// shows with the open dialog, and opening it in a window of its own.

#include <algorithm>
#include <cstring>
#include <vector>

#include "object/document_dialogs.h"
#include "platform/clipboard.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "raster/image/bitmap_window.h"

namespace {

constexpr int32_t kTypeVideo = 1016;
// The height field of the bitmap information block: positive for bottom-up rows, negative top-down.
constexpr size_t kHeaderHeightAt = 8;
constexpr size_t kHeaderInfoBytes = 40;
// The clipboard block has this many spare bytes after the pixels.
constexpr size_t kClipboardSlack = 32;

std::vector<BitmapWindowRequest>& Recorded() {
    static std::vector<BitmapWindowRequest> list;
    return list;
}

bool RecordedRaise(CObject* object) {
    for (const BitmapWindowRequest& request : Recorded())
        if (request.element == object)
            return true;
    return false;
}

bool RecordedOpen(CBitmap* element, const char* title) {
    Recorded().push_back(BitmapWindowRequest{element, title != nullptr ? title : "", 2, true});
    return true;
}

constexpr CBitmapWindowHooks kRecordingHooks = {&RecordedRaise, &RecordedOpen};
CBitmapWindowHooks g_windowHooks = kRecordingHooks;

}  // namespace

CBitmapWindowHooks& BitmapWindowHooks() { return g_windowHooks; }
void ResetBitmapWindowHooks() { g_windowHooks = kRecordingHooks; }
const std::vector<BitmapWindowRequest>& RecordedBitmapWindows() { return Recorded(); }
void ForgetBitmapWindows() { Recorded().clear(); }
void ForgetBitmapWindowsOf(CBitmap* element) {
    std::vector<BitmapWindowRequest>& list = Recorded();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [element](const BitmapWindowRequest& r) { return r.element == element; }),
               list.end());
}

bool CBitmap::CopySelection() {
    // The selected children go on the program's own list first, as in every container.
    CImage::CopySelection();
    CBitmapData* data = GetBitmapData();
    if (data == nullptr || !data->HasPixels() || !AllocateBitmapHeader(false))
        return true;
    size_t pixelBytes = static_cast<size_t>(data->byteSize);
    std::vector<uint8_t> block(kBitmapHeaderSize + pixelBytes + kClipboardSlack, 0);
    std::memcpy(block.data(), data->header, kBitmapHeaderSize);
    // The block says how its rows lie and which colours its indices name now, whatever the canvas's
    // own header last recorded.
    int32_t height = data->bottomUp ? data->height : -data->height;
    for (size_t i = 0; i < 4; ++i)
        block[kHeaderHeightAt + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8 * i));
    if (data->palette != nullptr) {
        uint8_t* entry = block.data() + kHeaderInfoBytes;
        for (int32_t i = 0; i < 256; ++i, entry += 4) {
            entry[0] = data->palette[i * 3 + 2];
            entry[1] = data->palette[i * 3 + 1];
            entry[2] = data->palette[i * 3];
            entry[3] = 0;
        }
    }
    std::memcpy(block.data() + kBitmapHeaderSize, data->pixels, pixelBytes);
    // A clipboard that cannot be opened leaves the copy to the program's own list, without a report.
    SetClipboardBitmap(block.data(), block.size());
    return true;
}

void CBitmap::ChangeLoadFileName() {
    const char* chosen = OpenFileDialog("Open", GetClassName());
    if (chosen == nullptr)
        return;
    SetLoadFileName(chosen, 1);
    Redraw(false);
    ResetAndReload();
}

bool CBitmap::Open() {
    int32_t type = GetTypeId();
    if ((type == kTypeBitmap || type == kTypeVideo) && GetParentMovie() != nullptr && HasLoadFile())
        return true;
    if (g_windowHooks.RaiseWindowsOf(this))
        return true;
    if (!EnsureLoaded(false))
        return false;
    return g_windowHooks.OpenDocumentWindow(this, GetName());
}
