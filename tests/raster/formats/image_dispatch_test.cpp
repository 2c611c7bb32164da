// Loading and saving Bitmap elements through the class registered for a file's extension.
#include <gtest/gtest.h>

#include <cstring>

#include "image_file_support.h"
#include "object/document_types.h"
#include "object/type_registry.h"
#include "support/error_sink.h"

using namespace image_test;

namespace {

// Each test pushes gradient pictures or placeholder bytes through files in the shared test folder
// and checks what comes back: the class made, the canvas size, the reported messages and the zoom
// properties. Saving sets an export name and calls SaveAs, so the extension picks the writer;
// loading goes through LoadFile or LoadObjectFile, where it picks the reader. The file type table
// must be filled first, which NewGradient, LoadBitmap and SaveBitmap do themselves and the first
// two tests also do explicitly.
TEST(ImageDispatch, FileClassesAreRegisteredByNameAndId) {
    EnsureFileTypes();
    struct Row {
        const char* name;
        int32_t id;
    };
    for (Row r : {Row{"Bmp", 1000}, Row{"Gif", 1001}, Row{"Jpeg", 1002}, Row{"PNG", 1003}, Row{"Targa", 1004},
                  Row{"Photoshop", 1017}}) {
        CUnit* made = CreateObjectByName(r.name, nullptr);
        ASSERT_NE(made, nullptr) << r.name;
        EXPECT_EQ(made->GetTypeId(), r.id) << r.name;
        EXPECT_TRUE(made->IsBitmap()) << r.name;
        EXPECT_TRUE(made->IsA(kTypeBitmap)) << r.name;
        EXPECT_STREQ(TypeNameFromId(r.id), r.name);
        // Taking one reference and giving it back is the only cleanup; a failed ASSERT above
        // returns before reaching it.
        AddReference(made);
        ReleaseReference(made);
    }
}

TEST(ImageDispatch, EveryImageExtensionInAnyCaseLoadsThroughLoadObjectFile) {
    EnsureFileTypes();
    Held source(NewGradient(20, 10, kPixelBgr));
    struct Case {
        const char* written;
        const char* loaded;
    };
    // Written under one name, loaded under a name that differs in case (the files are copies).
    for (Case c : {Case{"a.png", "A.PNG"}, Case{"b.bmp", "B.Bmp"}, Case{"c.jpg", "C.JPG"}, Case{"d.jpe", "D.Jpe"},
                   Case{"e.jpeg", "E.JPEG"}, Case{"f.tga", "F.TGA"}}) {
        ASSERT_TRUE(SaveBitmap(source.get(), PathOf(c.written))) << c.written;
        // The second name needs a file of its own, because on a case-sensitive file system "A.PNG"
        // does not find "a.png".
        PutFile(PathOf(c.loaded), GetFile(PathOf(c.written)));
        ErrorSink sink;
        CObject* loaded = LoadObjectFile(PathOf(c.loaded).c_str(), false);
        ASSERT_NE(loaded, nullptr) << c.loaded << " " << sink.Last();
        CBitmap* b = AsBitmap(loaded);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->CanvasWidth(), 20) << c.loaded;
        EXPECT_EQ(b->CanvasHeight(), 10) << c.loaded;
        // The remembered name must keep the case the caller gave, so a lower-cased extension used
        // for the lookup must not leak into it.
        EXPECT_STREQ(b->GetLoadFileName(), PathOf(c.loaded).c_str());
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
        AddReference(loaded);
        ReleaseReference(loaded);
    }
}

TEST(ImageDispatch, ObjectFileExtensionLoadsTheSavedElement) {
    Held source(NewGradient(12, 7, kPixelBgr));
    source->SetName("logo", 0);
    std::string path = PathOf("logo.BITMAP");
    ASSERT_TRUE(SaveBitmap(source.get(), path));
    bool ok = false;
    Held b(LoadBitmap(path, &ok));
    ASSERT_TRUE(ok);
    b->EnsureLoaded(false);
    // An object file keeps the geometry; the pixels belong to the linked image file.
    EXPECT_EQ(b->CanvasWidth(), 12);
    EXPECT_EQ(b->CanvasHeight(), 7);
}

TEST(ImageDispatch, FailuresReportAndKeepTheOldCanvas) {
    Held b(NewGradient(30, 20, kPixelBgr));
    // The pointer is kept, not a copy of the pixels: a failed load has to leave the very same
    // bitmap data object in place.
    CBitmapData* before = b->GetBitmapData();
    PutFile(PathOf("sound.wav"), "RIFF");
    PutFile(PathOf("broken.png"), "not a png at all");
    struct Case {
        std::string file;
        std::string message;
    };
    // The cases fail at three different stages: an extension that is not in the table, a known
    // extension whose class is no bitmap, and a bitmap class whose decoder rejects the bytes. No
    // picture.xyz is written here, so its message has to come from the name alone.
    for (const Case& c : {Case{PathOf("picture.xyz"), "Unknown file format: "},
                          Case{PathOf("sound.wav"), PathOf("sound.wav") + " is not a supported bitmap"},
                          Case{PathOf("broken.png"), "PNG error: "}}) {
        ErrorSink sink;
        // Cleared for each case, since a 1 left by the previous failure would hide a load that
        // forgot to set it.
        b->loadFailed = 0;
        EXPECT_FALSE(b->LoadFile(c.file.c_str())) << c.file;
        EXPECT_EQ(b->loadFailed, 1);
        ASSERT_FALSE(sink.Texts().empty()) << c.file;
        EXPECT_NE(sink.Texts()[0].find(c.message), std::string::npos) << sink.Texts()[0];
        EXPECT_EQ(b->GetBitmapData(), before);
        EXPECT_EQ(b->CanvasWidth(), 30);
    }
    // Unlike loading, saving gives one message for both an unknown extension and a known one that
    // is no image format, and the whole text is compared.
    for (const char* name : {"out.xyz", "out.wav"}) {
        ErrorSink sink;
        EXPECT_FALSE(SaveBitmap(b.get(), PathOf(name)));
        EXPECT_EQ(sink.Last(), "Export format not supported: " + PathOf(name));
    }
}

TEST(ImageDispatch, SmallImagesZoomIn) {
    struct Case {
        int32_t w, h;
        const char* mode;
        double factor;
    };
    // Height stays 30 while the width grows, so the factor falls from 8 to 4 to 2; at factor 2 the
    // mode is already "normal".
    for (Case c : {Case{40, 30, "in", 8}, Case{60, 30, "in", 4}, Case{100, 30, "normal", 2}}) {
        Held source(NewGradient(c.w, c.h, kPixelBgr));
        std::string path = PathOf("zoom" + std::to_string(c.w) + ".png");
        ASSERT_TRUE(SaveBitmap(source.get(), path));
        Held b(LoadBitmap(path));
        EXPECT_STREQ(b->GetTextProperty("zoom_mode"), c.mode) << c.w;
        EXPECT_EQ(b->GetNumberProperty("zoom_factor"), c.factor) << c.w;
    }
}

TEST(ImageDispatch, SavingWithoutExtensionWritesPng) {
    Held source(NewGradient(8, 8, kPixelBgr));
    std::string path = PathOf("noext");
    ASSERT_TRUE(SaveBitmap(source.get(), path));
    std::string bytes = GetFile(path + ".png");
    ASSERT_GE(bytes.size(), 8u);
    // A PNG signature starts with a non-letter byte, so the readable letters sit at offsets 1 to
    // 3.
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

TEST(ImageDispatch, ThumbnailsKeepTheAspectOrFillTheBox) {
    Held source(NewGradient(400, 200, kPixelBgr));
    struct Case {
        int32_t mw, mh;
        bool keep;
        int32_t w, h;
    };
    // With the aspect kept, the smaller ratio wins: 400 x 200 in a 100 x 20 box scales by
    // min(100/400, 20/200) = 0.1 to 40 x 20. The last box is larger than the source, and the
    // result stays 400 x 200 instead of growing.
    for (Case c : {Case{100, 100, true, 100, 50}, Case{100, 20, true, 40, 20}, Case{100, 100, false, 100, 100},
                   Case{500, 300, true, 400, 200}}) {
        Held thumb(source->MakeJpegThumbnail(c.mw, c.mh, c.keep));
        ASSERT_NE(thumb.get(), nullptr);
        EXPECT_EQ(thumb->GetTypeId(), kTypeJpeg);
        thumb->EnsureLoaded(false);
        EXPECT_EQ(thumb->CanvasWidth(), c.w) << c.mw << "x" << c.mh;
        EXPECT_EQ(thumb->CanvasHeight(), c.h) << c.mw << "x" << c.mh;
    }
    // Nearest neighbours: target (x, y) shows source (x * 4, y * 4).
    Held thumb(source->MakeJpegThumbnail(100, 100, true));
    // Equality needs a copied pixel: the gradient's blue steps by 7 per column and 13 per row, so
    // averaging the 4 x 4 block would give another colour.
    EXPECT_EQ(bitmap_test::ColorAt(thumb.get(), 25, 10), bitmap_test::ColorAt(source.get(), 100, 40));
}

}  // namespace
