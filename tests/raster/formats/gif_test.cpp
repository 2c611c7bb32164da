// GIF files: reading single images and animations as frames, writing single images and animations,
// judged by gifsicle, giftext and ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "image_file_support.h"
#include "object/array.h"
#include "support/error_sink.h"
#include "values/value_units.h"

using namespace image_test;

namespace {

// A palette canvas whose pixels are index (x + y) mod n, with a palette of distinct colours.
CBitmap* NewIndexed(int32_t w, int32_t h, int32_t n) {
    // Multiplying by 37 and cutting to a byte still gives 256 different reds, since 37 is odd:
    // entry 7 gives 259, stored as 3. Green runs down from 255, so no two entries share a colour
    // even after wrapping.
    CBitmap* b = bitmap_test::NewSizedBitmap(w, h, kPixelIndexed);
    CBitmapData* d = b->GetBitmapData();
    for (int32_t i = 0; i < 256; ++i) {
        d->palette[i * 3] = static_cast<uint8_t>(i * 37);
        d->palette[i * 3 + 1] = static_cast<uint8_t>(255 - i);
        d->palette[i * 3 + 2] = static_cast<uint8_t>(i * 11 + 5);
    }
    // n must lie between 1 and 256: zero would divide by zero, and a larger n would be cut to a
    // byte. Indices above w + h - 2 never occur, however large n is.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) *d->PixelAddress(x, y) = static_cast<uint8_t>((x + y) % n);
    return b;
}

// Builds a CGif with the size, palette and pixels of source. The source must be a palette canvas,
// because each row is copied as width single bytes.
CGif* NewGifOf(CBitmap* source) {
    auto* gif = new CGif(1);
    CBitmapData* from = source->GetBitmapData();
    // Format and size are set before the palette and pixels are allocated, and the copies below
    // need both blocks to exist.
    gif->FreshCanvas();
    gif->SetBitmapSize(from->width, from->height, kPixelIndexed);
    gif->AllocatePalette();
    gif->AllocateBitmap();
    CBitmapData* to = gif->GetBitmapData();
    std::memcpy(to->palette, from->palette, kPaletteBytes);
    // Rows go through PixelAddress on both sides, so neither the row order nor the padding of the
    // two canvases has to match.
    for (int32_t y = 0; y < from->height; ++y)
        std::memcpy(to->PixelAddress(0, y), from->PixelAddress(0, y), static_cast<size_t>(from->width));
    return gif;
}

// The bitmap of frame n of an element read from an animated file.
CBitmap* FrameBitmap(CArray* element, int32_t n) {
    // Each animation frame is an array whose first child is the bitmap. A missing item, an item of
    // another type or an empty frame gives null, which the callers assert on.
    auto* frame = dynamic_cast<CArray*>(element->ItemAt(n));
    return frame != nullptr && frame->Count() > 0 ? AsBitmap(frame->ItemAt(0)) : nullptr;
}

// Checks the written bytes field by field, then reads the file back. The colour table must shrink
// to the smallest power of two that holds the highest index used.
TEST(GifFiles, SingleImagesRoundTripWithTheSmallestTable) {
    struct Case {
        int32_t colours;
        int32_t tableBits;  // of the screen descriptor's packed field
        int32_t minimum;
    };
    // Two colours need a 1-bit table, but LZW codes in GIF start at a minimum size of 2, so the
    // two columns differ in the first case. 201 colours round up to 256 entries, 8 bits.
    for (Case c : {Case{2, 1, 2}, Case{4, 2, 2}, Case{201, 8, 8}}) {
        // On 37 x 23 the pattern reaches index 36 + 22 = 58 at most. Setting one pixel to colours
        // - 1 makes index 200 occur in the third case; without it 6 bits would be enough.
        Held source(NewIndexed(37, 23, c.colours));
        *source->GetBitmapData()->PixelAddress(0, 0) = static_cast<uint8_t>(c.colours - 1);
        std::string path = PathOf("single" + std::to_string(c.colours) + ".gif");
        ASSERT_TRUE(SaveBitmap(source.get(), path));
        std::string bytes = GetFile(path);
        ASSERT_GT(bytes.size(), 13u);
        EXPECT_EQ(bytes.substr(0, 6), "GIF87a");
        // 0xF0 is the global table flag with 8-bit colour resolution, and the low three bits hold
        // the table bits less one: 0xF0 for 2 colours, 0xF7 for 201.
        EXPECT_EQ(static_cast<uint8_t>(bytes[10]), 0xF0 | (c.tableBits - 1)) << c.colours;
        // The 6-byte signature and the 7-byte screen descriptor come before the table of 3-byte
        // entries. The image descriptor therefore starts at 19 for 2 entries, 25 for 4 and 781 for
        // 256.
        size_t image = 13 + 3 * (size_t{1} << c.tableBits);
        EXPECT_EQ(bytes[image], ',');
        // The image descriptor is 10 bytes long, so the minimum code size is the byte right after
        // it.
        EXPECT_EQ(static_cast<uint8_t>(bytes[image + 10]), c.minimum);
        Held back(LoadBitmap(path));
        EXPECT_EQ(back->GetBitmapData()->format, kPixelIndexed);
        // A single image lands on the element's own canvas, and no frame children are made.
        EXPECT_EQ(back->Count(), 0);
        for (int32_t y = 0; y < 23; ++y)
            for (int32_t x = 0; x < 37; ++x)
                ASSERT_EQ(*back->GetBitmapData()->PixelAddress(x, y), *source->GetBitmapData()->PixelAddress(x, y));
        // Only the entries that the file's table holds are compared; the source palette has 256,
        // and the rest were never written.
        EXPECT_EQ(std::memcmp(back->GetBitmapData()->palette, source->GetBitmapData()->palette,
                              3 * (size_t{1} << c.tableBits)),
                  0);
    }
}

// Random bytes hardly repeat, so almost every pixel adds a dictionary entry and 10,000 pixels fill
// the 4096 codes more than once. Writer and reader must reset at the same point or the pixels
// after it differ. The fixed seed keeps the data the same on each run.
TEST(GifFiles, RandomPixelsResetTheDictionaryAndReadBack) {
    Held source(NewIndexed(100, 100, 256));
    std::mt19937 random(7);
    CBitmapData* d = source->GetBitmapData();
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) *d->PixelAddress(x, y) = static_cast<uint8_t>(random() & 255);
    std::string path = PathOf("random.gif");
    ASSERT_TRUE(SaveBitmap(source.get(), path));
    Held back(LoadBitmap(path));
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x)
            ASSERT_EQ(*back->GetBitmapData()->PixelAddress(x, y), *d->PixelAddress(x, y)) << x << "," << y;
}

TEST(GifFiles, DecoderErrorsAndBadFilesAreReported) {
    EnsureFileTypes();
    // Minimum code sizes 1 and 9.
    for (uint8_t minimum : {1, 9}) {
        // A 2 x 2 screen with a two-entry table and one image, valid except for the minimum code
        // size. The explicit lengths are needed because the literals contain zero bytes, at which
        // a plain conversion to std::string would stop.
        std::string bytes = std::string("GIF89a\x02\x00\x02\x00\x80\x00\x00", 13) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6) +
                            std::string(",\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10) + static_cast<char>(minimum) +
                            std::string("\x01\x00\x00;", 4);
        std::string path = PathOf("code" + std::to_string(minimum) + ".gif");
        PutFile(path, bytes);
        ErrorSink sink;
        Held b(LoadBitmap(path));
        EXPECT_EQ(sink.Last(), "Gif decoder");
    }
    // Only the signature is wrong here. This fault is reported with the path, and the load also
    // returns its failure through ok.
    PutFile(PathOf("notgif.gif"), "PNG89a....");
    ErrorSink sink;
    bool ok = true;
    Held b(LoadBitmap(PathOf("notgif.gif"), &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(sink.Last(), "Bad GIF format: " + PathOf("notgif.gif"));
}

// A screen of w x h with a 2-entry global table, then the blocks.
std::string GifScreen(int32_t w, int32_t h) {
    // Sizes are stored low byte first: 4096 becomes 00 10. The whole result is 19 bytes, 13 of
    // header and 6 of table, which the cut lengths below rely on.
    std::string s = "GIF89a";
    for (int32_t v : {w, h}) {
        s += static_cast<char>(v & 255);
        s += static_cast<char>(v >> 8);
    }
    return s + std::string("\x80\0\0", 3) + std::string("\0\0\0\xFF\xFF\xFF", 6);
}

// One 1 x 1 image of index 0 at (0, 0); packed is the descriptor's last byte.
std::string OnePixelImage(char packed = 0) {
    // The result is 15 bytes, 10 of them the descriptor. Read from the low bit in 3-bit codes, the
    // data bytes 44 01 give 4 (clear), 0 (the pixel) and 5 (end).
    return std::string(",\0\0\0\0\x01\0\x01\0", 9) + packed + std::string("\x02\x02\x44\x01\0", 5);
}

TEST(GifFiles, FilesCutShortOrTooLargeForMemoryAreRefusedByName) {
    EnsureFileTypes();
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    std::string frames1000, frames10000;
    for (int i = 0; i < 1000; ++i) frames1000 += OnePixelImage();
    for (int i = 0; i < 10000; ++i) frames10000 += OnePixelImage();
    // The first file keeps 3 of the 6 global table bytes. In the second, packed byte 0x81
    // announces a local table of 4 entries, 12 bytes, but 5 follow the descriptor. The third keeps
    // 6 of the descriptor's 10 bytes. The last two are complete files whose full-screen frames
    // would take about 16.8 and 10.5 billion pixels.
    for (const Case& c :
         {Case{"global.gif", GifScreen(2, 2).substr(0, 16), "GIF file cut short: "},
          Case{"local.gif", GifScreen(2, 2) + OnePixelImage('\x81').substr(0, 15), "GIF file cut short: "},
          Case{"descriptor.gif", GifScreen(2, 2) + OnePixelImage().substr(0, 6), "GIF file cut short: "},
          // 24 KB of 1,000 images on a 4096 x 4096 screen, 240 KB of 10,000 on 1024 x 1024.
          Case{"frames1000.gif", GifScreen(4096, 4096) + frames1000 + ";", "GIF animation too large for memory: "},
          Case{"frames10000.gif", GifScreen(1024, 1024) + frames10000 + ";", "GIF animation too large for memory: "}}) {
        std::string path = PathOf(c.name);
        PutFile(path, c.bytes);
        ErrorSink sink;
        Held b(new CGif(1));
        EXPECT_FALSE(static_cast<CGif*>(b.get())->ReadFile(path.c_str())) << c.name;
        // Comparing the whole list also proves that the fault is reported exactly once, which a
        // look at the last message would not show.
        EXPECT_EQ(sink.Texts(), std::vector<std::string>{c.message + path}) << c.name;
        EXPECT_EQ(b->Count(), 0) << c.name;  // no frame was made
    }
    // Forty frames of 1024 x 1024 are within the memory of an animation.
    std::string path = PathOf("frames40.gif");
    // Cutting at 40 times the image length keeps whole images. Forty frames come to about 42
    // million pixels, so the limit must follow screen size times frame count and not the count
    // alone.
    PutFile(path, GifScreen(1024, 1024) + frames10000.substr(0, 40 * OnePixelImage().size()) + ";");
    ErrorSink sink;
    Held b(new CGif(1));
    EXPECT_TRUE(static_cast<CGif*>(b.get())->ReadFile(path.c_str()));
    EXPECT_TRUE(sink.Texts().empty());
    EXPECT_EQ(b->Count(), 40);
}

TEST(GifFiles, InterlacedRowsFillInPassOrder) {
    // A 1 x 5 interlaced image whose pixels, in file order, are 0, 1, 2, 3, 4: rows 0, 4, 2, 1, 3.
    Held source(NewIndexed(1, 5, 8));
    // The pattern is overwritten so that each row holds its own number, which then shows where the
    // reader put each stored row.
    CBitmapData* d = source->GetBitmapData();
    for (int32_t y = 0; y < 5; ++y) *d->PixelAddress(0, y) = static_cast<uint8_t>(y);
    std::string plain = PathOf("column.gif");
    ASSERT_TRUE(SaveBitmap(source.get(), plain));
    std::string bytes = GetFile(plain);
    // The highest index is 4, which needs 3 bits, so the table has 8 entries and the image
    // descriptor starts at 37.
    size_t image = 13 + 3 * 8;
    // Bit 0x40 of the descriptor's last byte marks an interlaced image. The pixel data stays as
    // written, so the reader alone moves the rows.
    bytes[image + 9] = static_cast<char>(bytes[image + 9] | 0x40);
    PutFile(PathOf("interlaced.gif"), bytes);
    Held back(LoadBitmap(PathOf("interlaced.gif")));
    std::vector<int> rows;
    for (int32_t y = 0; y < 5; ++y) rows.push_back(*back->GetBitmapData()->PixelAddress(0, y));
    // Stored row 1 goes to row 4, 2 to 2, 3 to 1 and 4 to 3; read from the top that gives 0, 3, 2,
    // 4, 1.
    EXPECT_EQ(rows, (std::vector<int>{0, 3, 2, 4, 1}));
}

TEST(GifFiles, ResourcesAreFoundByNumber) {
    EnsureFileTypes();
    Held gif(LoadGifResource(101));
    ASSERT_NE(gif.get(), nullptr);
    EXPECT_EQ(gif->CanvasWidth(), 2);
    EXPECT_EQ(*gif->GetBitmapData()->PixelAddress(1, 0), 1);
    EXPECT_EQ(*gif->GetBitmapData()->PixelAddress(1, 1), 0);
    ErrorSink sink;
    // An unknown number gives null and a message that quotes the number.
    EXPECT_EQ(LoadGifResource(999), nullptr);
    EXPECT_EQ(sink.Last(), "Cannot find resource '999'");
}

TEST(GifFiles, TwentyFourBitCanvasesAreRefused) {
    EnsureFileTypes();
    auto* gif = new CGif(1);
    Held held(gif);
    gif->FreshCanvas();
    gif->SetBitmapSize(4, 4, kPixelBgr);
    gif->AllocateBitmap();
    ErrorSink sink;
    std::string path = PathOf("refused.gif");
    EXPECT_FALSE(gif->WriteFile(path.c_str(), 0));
    EXPECT_EQ(sink.Last(), "GIF requires 256 color format");
    // The refusal must come before any data is written, so nothing can be read back from the path.
    EXPECT_TRUE(GetFile(path).empty());
}

class GifInterop : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests of this fixture can call
    // the tools without asking again.
    void SetUp() override {
        if (!HasProgram("gifsicle") || !HasProgram("giftext") || !HasProgram("compare"))
            GTEST_SKIP() << "gifsicle, giftext or ImageMagick missing";
    }
};

TEST_F(GifInterop, GiftextShowsTableAndCodeSizesAndClearCodes) {
    Held two(NewIndexed(16, 8, 2));
    ASSERT_TRUE(SaveBitmap(two.get(), PathOf("two.gif")));
    std::string out;
    ASSERT_EQ(RunCommand("giftext '" + PathOf("two.gif") + "'", &out), 0) << out;
    EXPECT_NE(out.find("BitsPerPixel = 1"), std::string::npos) << out;
    // ImageMagick reads the same pixels.
    std::string ours = WritePpm(two.get(), "two.ppm");
    EXPECT_EQ(DifferingPixels(PathOf("two.gif"), ours), 0);
    Held many(NewIndexed(100, 100, 256));
    std::mt19937 random(11);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) *many->GetBitmapData()->PixelAddress(x, y) = static_cast<uint8_t>(random());
    ASSERT_TRUE(SaveBitmap(many.get(), PathOf("many.gif")));
    out.clear();
    ASSERT_EQ(RunCommand("giftext -z '" + PathOf("many.gif") + "'", &out), 0);
    EXPECT_NE(out.find("BitsPerPixel = 8"), std::string::npos);
    // giftext lists the codes: 10,000 random pixels overflow the 4096-entry dictionary, so the clear
    // code 0x100 appears again after the first one.
    size_t clears = 0;
    // The character after the match must be a blank, a line end or the end of the text, so that
    // longer codes such as 1002 are not counted as clears.
    for (size_t at = out.find(" 100"); at != std::string::npos; at = out.find(" 100", at + 1))
        if (at + 4 >= out.size() || out[at + 4] == ' ' || out[at + 4] == '\n')
            ++clears;
    EXPECT_GE(clears, 2u);
    EXPECT_EQ(DifferingPixels(PathOf("many.gif"), WritePpm(many.get(), "many.ppm")), 0);
}

TEST_F(GifInterop, AnimationsLoopWithTheirDelaysAndChangedRegions) {
    // The base and all three frames start from the same 16-colour pattern, so the pixels set in
    // the loop are the only differences between frames.
    Held base(NewIndexed(32, 20, 16));
    CGif* gif = NewGifOf(base.get());
    Held held(gif);
    CUnit* made = CreateObjectByName("Array", nullptr);
    auto* frames = dynamic_cast<CArray*>(made);
    ASSERT_NE(frames, nullptr);
    AddReference(frames);
    const double delays[] = {0.25, 0.5, 0.1};
    for (int32_t i = 0; i < 3; ++i) {
        CBitmap* frame = NewIndexed(32, 20, 16);
        CBitmapData* d = frame->GetBitmapData();
        // Pixel (10,5) already has index 15, since 10 + 5 = 15. Its neighbours in row 5 and column
        // 10 do change, so the changed rectangle is still 4 x 4 at 10,5.
        if (i == 1)
            for (int32_t y = 5; y < 9; ++y)
                for (int32_t x = 10; x < 14; ++x) *d->PixelAddress(x, y) = 15;
        if (i == 2)
            for (int32_t y = 5; y < 9; ++y)
                for (int32_t x = 10; x < 14; ++x) *d->PixelAddress(x, y) = 15;  // no change from frame 1
        // Delays are given in seconds, while GIF stores hundredths: 0.25 becomes 25. Three
        // different values let each one be found in the tool's output.
        frame->SetPropertyUnit("delay", NewNumberUnit(delays[i]), 0, nullptr);
        frames->AddUnit(frame, -1, 0);
    }
    std::string path = PathOf("anim.gif");
    ASSERT_TRUE(gif->WriteAnimation(path.c_str(), frames, 16, false));
    std::string out;
    ASSERT_EQ(RunCommand("gifsicle --info '" + path + "'", &out), 0);
    EXPECT_NE(out.find("3 images"), std::string::npos) << out;
    EXPECT_NE(out.find("loop forever"), std::string::npos) << out;
    EXPECT_NE(out.find("delay 0.25s"), std::string::npos) << out;
    EXPECT_NE(out.find("delay 0.50s"), std::string::npos) << out;
    EXPECT_NE(out.find("delay 0.10s"), std::string::npos) << out;
    EXPECT_NE(out.find("4x4 at 10,5"), std::string::npos) << out;  // only the changed region
    EXPECT_NE(out.find("1x1"), std::string::npos) << out;          // the unchanged frame keeps its delay
    // Read back: three frames equal to ImageMagick's coalesced frames.
    Held back(LoadBitmap(path));
    ASSERT_EQ(back->Count(), 3);
    ASSERT_TRUE(Convert("'" + path + "' -coalesce '" + PathOf("anim_%d.ppm") + "'"));
    for (int32_t i = 0; i < 3; ++i) {
        CBitmap* frame = FrameBitmap(back.get(), i);
        ASSERT_NE(frame, nullptr);
        EXPECT_STREQ(frame->GetName(), ("Frame " + std::to_string(i)).c_str());
        // On reading, the delay belongs to the frame array and not to the bitmap inside it,
        // whereas for writing it was set on the bitmap itself.
        EXPECT_DOUBLE_EQ(static_cast<CObject*>(back->ItemAt(i))->GetNumberProperty("delay"), delays[i]);
        EXPECT_EQ(DifferingPixels(PathOf("anim_" + std::to_string(i) + ".ppm"),
                                  WritePpm(frame, "anim_ours_" + std::to_string(i) + ".ppm")),
                  0)
            << i;
    }
    ReleaseReference(frames);
}

TEST_F(GifInterop, ExportedAnimationsShareOnePaletteBuiltFromEveryFrame) {
    // Four 24-bit frames, each striped with 60 colours no other frame uses: a palette built from one
    // frame alone would miss three quarters of them.
    const int32_t w = 48, h = 32;
    EnsureFileTypes();
    CUnit* made = CreateObjectByName("Array", nullptr);
    auto* frames = dynamic_cast<CArray*>(made);
    ASSERT_NE(frames, nullptr);
    AddReference(frames);
    std::vector<std::string> sources;
    for (int32_t f = 0; f < 4; ++f) {
        CBitmap* frame = bitmap_test::NewSizedBitmap(w, h, kPixelBgr);
        CBitmapData* d = frame->GetBitmapData();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Frame 0 uses k from 0 to 59 and frame 3 from 180 to 239. Splitting k into base-8
                // digits for blue, green and red keeps all 240 colours distinct: 239 gives 231,
                // 165 and 198. Steps of 33 or more also stay apart when a channel is cut to 5
                // bits.
                int32_t k = f * 60 + (x + y * 7) % 60;  // 240 colours in all
                uint8_t* p = d->PixelAddress(x, y);
                p[0] = static_cast<uint8_t>((k % 8) * 33);
                p[1] = static_cast<uint8_t>(((k / 8) % 8) * 33);
                p[2] = static_cast<uint8_t>((k / 64) * 66);
            }
        frame->SetPropertyUnit("delay", NewNumberUnit(0.1), 0, nullptr);
        frames->AddUnit(frame, -1, 0);
        sources.push_back(WritePpm(frame, "one_source_" + std::to_string(f) + ".ppm"));
    }
    std::string path = PathOf("one_palette.gif");
    // 256 entries leave room for all 240 colours, so none has to be merged with another.
    ASSERT_TRUE(WriteOnePaletteAnimation(path.c_str(), frames, w, h, 256));
    std::string out;
    ASSERT_EQ(RunCommand("gifsicle --info '" + path + "'", &out), 0) << out;
    EXPECT_NE(out.find("4 images"), std::string::npos) << out;
    EXPECT_NE(out.find("global color table [256]"), std::string::npos) << out;
    // A local table in any frame would mean that the palette is not shared.
    EXPECT_EQ(out.find("local color table"), std::string::npos) << out;
    EXPECT_NE(out.find("loop forever"), std::string::npos) << out;
    // ImageMagick's coalesced frames show every frame's own colours (within the 15-bit histogram's
    // rounding).
    ASSERT_TRUE(Convert("'" + path + "' -coalesce '" + PathOf("one_%d.ppm") + "'"));
    // Dropping the low three bits moves a channel by at most 7 of 255, about 2.7 percent, so 3%
    // allows for the rounding but not for a neighbouring colour 33 steps away.
    for (int32_t f = 0; f < 4; ++f)
        EXPECT_EQ(DifferingPixels(PathOf("one_" + std::to_string(f) + ".ppm"), sources[f], "3%"), 0) << f;
    // A smaller palette is what the table holds; the wanted size is kept within 2 to 256.
    for (auto [wanted, table] : {std::pair{16, 16}, {1, 2}, {1000, 256}}) {
        ASSERT_TRUE(WriteOnePaletteAnimation(path.c_str(), frames, w, h, wanted));
        out.clear();
        ASSERT_EQ(RunCommand("gifsicle --info '" + path + "'", &out), 0) << out;
        EXPECT_NE(out.find("global color table [" + std::to_string(table) + "]"), std::string::npos) << wanted << out;
    }
    ReleaseReference(frames);
}

TEST_F(GifInterop, GifsicleAndImageMagickAnimationsReadAsCoalescedFrames) {
    // Frames of different colours and places, a local table, transparency and disposal 2.
    ASSERT_TRUE(Convert("-size 30x20 xc:red '" + PathOf("f0.gif") + "'"));
    ASSERT_TRUE(Convert("-size 10x8 xc:blue '" + PathOf("f1.gif") + "'"));
    ASSERT_TRUE(Convert("-size 12x6 xc:yellow -fill green -draw 'rectangle 0,0 5,5' -transparent green '" +
                        PathOf("f2.gif") + "'"));
    std::string out;
    std::string anim = PathOf("sicle.gif");
    // In gifsicle a position or disposal applies to the inputs after it, so "none" is needed to
    // end the background disposal of the first blue image. The third image is half transparent and
    // must show what lies beneath it, and the last one needs the blue area at 3,4 cleared first.
    ASSERT_EQ(RunCommand("gifsicle --delay 25 --loopcount=forever '" + PathOf("f0.gif") + "' --position 3,4 " +
                             "--disposal background '" + PathOf("f1.gif") + "' --disposal none --position 15,10 '" +
                             PathOf("f2.gif") + "' --position 1,1 '" + PathOf("f1.gif") + "' -o '" + anim + "'",
                         &out),
              0)
        << out;
    std::string interlaced = PathOf("magick.gif");
    ASSERT_TRUE(Convert("-delay 10 -size 25x15 gradient:white-black -size 25x15 gradient:red-blue -interlace GIF '" +
                        interlaced + "'"));
    for (const std::string& path : {anim, interlaced}) {
        bool ok = false;
        Held back(LoadBitmap(path, &ok));
        ASSERT_TRUE(ok) << path;
        ASSERT_GE(back->Count(), 2) << path;
        std::string pattern = path + "_%d.ppm";
        // Disposal and transparency can leave see-through pixels, which PPM cannot hold, so alpha
        // is switched off before the frames are written.
        ASSERT_TRUE(Convert("'" + path + "' -coalesce -alpha off '" + pattern + "'"));
        for (int32_t i = 0; i < back->Count(); ++i) {
            CBitmap* frame = FrameBitmap(back.get(), i);
            ASSERT_NE(frame, nullptr);
            char theirs[512];
            // The same pattern names the files for ImageMagick and for snprintf, so the path must
            // contain no other percent sign and the finished name must fit in 512 bytes.
            std::snprintf(theirs, sizeof theirs, pattern.c_str(), i);
            EXPECT_EQ(DifferingPixels(theirs, WritePpm(frame, "frame_ours.ppm")), 0) << path << " frame " << i;
        }
        if (path == anim) {
            // The --delay 25 given to gifsicle is in hundredths of a second, which reads back as
            // 0.25.
            EXPECT_DOUBLE_EQ(static_cast<CObject*>(back->ItemAt(0))->GetNumberProperty("delay"), 0.25);
        }
    }
}

}  // namespace
