// The editor commands of Bitmap elements: the canvas copied to the clipboard (judged by ImageMagick
// as a BMP file), paste of the program's own list, the open dialog and opening in a window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image_file_support.h"
#include "object/array.h"
#include "object/document_dialogs.h"
#include "object/editor_commands.h"
#include "object/property_flags.h"
#include "object/selection.h"
#include "object/type_registry.h"
#include "platform/clipboard.h"
#include "platform/file_dialog.h"
#include "raster/image/bitmap_window.h"
#include "support/error_sink.h"

using namespace image_test;

namespace {

int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

// The clipboard block behind a 14-byte file header: a BMP file any reader opens.
std::string AsBmpFile(const std::vector<uint8_t>& block, const std::string& name) {
    std::vector<uint8_t> file = {'B', 'M'};
    auto put32 = [&file](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<uint32_t>(14 + block.size()));
    put32(0);
    put32(14 + 1064);
    file.insert(file.end(), block.begin(), block.end());
    std::string path = PathOf(name);
    PutFile(path, std::string(file.begin(), file.end()));
    return path;
}

TEST(BitmapCommandsInterop, CopyLeavesTheHeaderAndPixelsOnTheClipboard) {
    if (!HasProgram("compare"))
        GTEST_SKIP() << "ImageMagick missing";
    EnsureFileTypes();
    // Odd widths, so that rows carry padding; a palette canvas and a 24-bit one.
    for (PixelFormat format : {kPixelIndexed, kPixelBgr}) {
        Held b(NewGradient(7, 5, format));
        CBitmapData* d = b->GetBitmapData();
        ClearClipboardBitmap();
        ASSERT_TRUE(b->CopySelection());
        std::vector<uint8_t> block;
        ASSERT_TRUE(GetClipboardBitmap(block));
        ASSERT_EQ(block.size(), 1064u + static_cast<size_t>(d->byteSize) + 32u);
        EXPECT_EQ(I32At(block, 0), 40);
        EXPECT_EQ(I32At(block, 4), 7);
        EXPECT_EQ(I32At(block, 8), d->bottomUp ? 5 : -5);
        EXPECT_EQ(block[14], 8 * d->bytesPerPixel);
        EXPECT_EQ(std::memcmp(block.data() + 1064, d->pixels, static_cast<size_t>(d->byteSize)), 0);
        std::string name = "clipboard_" + std::to_string(format);
        EXPECT_EQ(DifferingPixels(AsBmpFile(block, name + ".bmp"), WritePpm(b.get(), name + ".ppm")), 0) << format;
    }
}

TEST(BitmapCommands, AHeldClipboardLeavesTheCopyToTheProgramsListWithoutAReport) {
    EnsureFileTypes();
    Held first(NewGradient(3, 2, kPixelBgr));
    ClearClipboardBitmap();
    ASSERT_TRUE(first->CopySelection());
    Held second(NewGradient(9, 9, kPixelBgr));
    auto* child = bitmap_test::NewSizedBitmap(2, 2, kPixelBgr);
    child->SetName("stamp", 0);
    second->AddUnit(child, -1, kItemParent);
    AddToSelection(second.get(), child, false);
    ErrorSink sink;
    HoldClipboard(true);
    EXPECT_TRUE(second->CopySelection());
    HoldClipboard(false);
    EXPECT_TRUE(sink.Empty()) << sink.Last();
    std::vector<uint8_t> block;
    ASSERT_TRUE(GetClipboardBitmap(block));
    EXPECT_EQ(I32At(block, 4), 3);  // the earlier picture stays
    // Paste takes the program's list into another bitmap as children.
    ClearSelection(false);
    Held target(NewGradient(4, 4, kPixelBgr));
    ASSERT_TRUE(target->Paste());
    ASSERT_EQ(target->Count(), 1);
    auto* pasted = dynamic_cast<CObject*>(target->ItemAt(0));
    ASSERT_NE(pasted, nullptr);
    EXPECT_STREQ(pasted->GetName(), "stamp");
    ClearSelection(false);
    ClearItemClipboard();
    ClearClipboardBitmap();
}

TEST(BitmapCommands, TheOpenDialogLoadsTheChosenFile) {
    EnsureFileTypes();
    ForgetDialogFolders();
    ClearFileDialogAnswers();
    Held source(NewGradient(6, 4, kPixelBgr));
    std::string path = PathOf("chosen.bmp");
    ASSERT_TRUE(SaveBitmap(source.get(), path));
    Held b(bitmap_test::NewSizedBitmap(2, 2, kPixelBgr));
    // Cancelled: nothing changes.
    PushFileDialogAnswer(FileDialogScript{true, {}, 0});
    b->ChangeLoadFileName();
    EXPECT_EQ(b->CanvasWidth(), 2);
    EXPECT_EQ(LastFileDialogRequest().title, "Open Bitmap");
    EXPECT_EQ(LastFileDialogRequest().kind, FileDialogKind::kOpen);
    PushFileDialogAnswer(FileDialogScript{false, {path}, 0});
    b->ChangeLoadFileName();
    EXPECT_EQ(b->CanvasWidth(), 6);
    EXPECT_EQ(b->CanvasHeight(), 4);
    EXPECT_STREQ(b->GetLoadFileName(), path.c_str());
    EXPECT_EQ(DifferingPixels(path, WritePpm(b.get(), "chosen.ppm")), HasProgram("compare") ? 0 : -1);
    // The folder is remembered under the class name: the next dialog starts there.
    PushFileDialogAnswer(FileDialogScript{true, {}, 0});
    b->ChangeLoadFileName();
    EXPECT_EQ(LastFileDialogRequest().name, "chosen.bmp");
    ClearFileDialogAnswers();
    ForgetDialogFolders();
}

bool RefusingOpen(CBitmap*, const char*) { return false; }

TEST(BitmapCommands, OpeningInAWindowRecordsTheRequestOnceAndRaisesAfterwards) {
    EnsureFileTypes();
    ResetBitmapWindowHooks();
    ForgetBitmapWindows();
    Held b(NewGradient(5, 5, kPixelBgr));
    b->SetName("picture", 0);
    EXPECT_TRUE(b->Open());
    ASSERT_EQ(RecordedBitmapWindows().size(), 1u);
    const BitmapWindowRequest& request = RecordedBitmapWindows()[0];
    EXPECT_EQ(request.element, b.get());
    EXPECT_EQ(request.title, "picture");
    EXPECT_EQ(request.documentMode, 2);
    EXPECT_TRUE(request.acceptsDroppedFiles);
    EXPECT_TRUE(b->Open());  // raised, not opened again
    EXPECT_EQ(RecordedBitmapWindows().size(), 1u);
    // A canvas that cannot be made, or a window that cannot be created, gives false.
    Held broken(new CBitmap(1));
    broken->loadFailed = 1;
    EXPECT_FALSE(broken->Open());
    Held other(NewGradient(3, 3, kPixelBgr));
    BitmapWindowHooks().OpenDocumentWindow = &RefusingOpen;
    EXPECT_FALSE(other->Open());
    ResetBitmapWindowHooks();
    EXPECT_EQ(RecordedBitmapWindows().size(), 1u);
    // A linked Bitmap inside a movie (a project) opens no window.
    CUnit* made = CreateObjectByName("Project", nullptr);
    auto* movie = dynamic_cast<CArray*>(made);
    ASSERT_NE(movie, nullptr);
    AddReference(movie);
    std::string path = PathOf("linked.bmp");
    ASSERT_TRUE(SaveBitmap(other.get(), path));
    auto* linked = new CBitmap(1);
    movie->AddUnit(linked, -1, kItemParent);
    linked->SetLoadFileName(path.c_str(), 0);
    ASSERT_NE(linked->GetParentMovie(), nullptr);
    EXPECT_TRUE(linked->Open());
    EXPECT_EQ(RecordedBitmapWindows().size(), 1u);
    ReleaseReference(movie);
    // A recorded window goes with its element.
    EXPECT_TRUE(other->Open());
    EXPECT_EQ(RecordedBitmapWindows().size(), 2u);
    other->PreDestroy();
    EXPECT_EQ(RecordedBitmapWindows().size(), 1u);
    ForgetBitmapWindows();
}

}  // namespace
