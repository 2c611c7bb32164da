// The raster buffer: geometry, memory, sections, copies, its text, file form and construction.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/object_file.h"
#include "object/method_call.h"
#include "platform/device_context.h"
#include "raster/bitmap_data.h"
#include "raster_test_support.h"
#include "support/error_sink.h"
#include "values/value_units.h"

using namespace raster_test;

namespace {

// The stride is the row's bytes rounded up to a multiple of 4, and the byte size is stride times
// height. Three kPixelBgr pixels take 9 bytes, so the stride is 12, and two rows make 24.
TEST(BitmapData, StrideAndByteSizeFollowTheFormat) {
    struct Case {
        int32_t w, h;
        PixelFormat format;
        int32_t bytes, stride, byteSize;
    };
    const Case cases[] = {
        {3, 2, kPixelBgr, 3, 12, 24}, {5, 1, kPixelIndexed, 1, 8, 8},  {0, 0, kPixelBgra, 4, 0, 0},
        {7, 3, kPixel555, 2, 16, 48}, {1, 1, kPixelRgb, 3, 4, 4},       {9, 2, kPixelMask, 1, 12, 24},
    };
    for (const Case& c : cases) {
        CBitmapData data;
        ASSERT_TRUE(data.SetSize(c.w, c.h, c.format));
        EXPECT_EQ(data.bytesPerPixel, c.bytes);
        EXPECT_EQ(data.stride, c.stride) << c.w << " x " << c.h << " format " << c.format;
        EXPECT_EQ(data.byteSize, c.byteSize);
    }
    CBitmapData empty;
    empty.SetSize(0, 0, kPixelBgra);
    EXPECT_FALSE(empty.CreateDibSection());
    // Indexed by format number. Sizes 1, 2 and 3 occur twice, so a byte count does not name a
    // single format; GetPixelFormat settles on the lower number.
    const int32_t bytesPerFormat[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    for (int f = 0; f <= 7; ++f) EXPECT_EQ(CBitmapData::BytesPerPixel(f), bytesPerFormat[f]);
    for (int b = 1; b <= 4; ++b) EXPECT_EQ(CBitmapData::GetPixelFormat(b), b);
    EXPECT_EQ(CBitmapData::GetPixelFormat(0), 1);
    EXPECT_EQ(CBitmapData::GetPixelFormat(9), 4);
}

TEST(BitmapData, RowsThatNoStrideHoldsAreRefused) {
    ErrorSink sink;
    CBitmapData data;
    // 16383 pixels of 4 bytes make 65532, the last multiple of 4 below 65536. One pixel more needs
    // 65536, which no longer fits in 16 bits.
    EXPECT_TRUE(data.SetSize(16383, 1, kPixelBgra));
    EXPECT_EQ(data.stride, 65532);
    EXPECT_TRUE(sink.Empty());
    EXPECT_FALSE(data.SetSize(16384, 1, kPixelBgra));
    EXPECT_EQ(sink.Last(), "Bitmap size not supported: 16384 x 1, 4 bytes per pixel");
    EXPECT_EQ(data.width, 16383);  // unchanged
    // CheckSize refuses a zero width, although SetSize takes 0 x 0 as an empty canvas.
    EXPECT_FALSE(CBitmapData::CheckSize(0, 10, 4));
    EXPECT_FALSE(CBitmapData::CheckSize(16000, 16000, 4));  // over the memory cap
    EXPECT_TRUE(CBitmapData::CheckSize(65532, 1, 1));
    EXPECT_FALSE(data.SetSize(-1, 5, kPixelBgr));
}

TEST(BitmapData, BottomUpRowsAndSections) {
    Canvas canvas(2, 4, kPixelBgra);
    EXPECT_TRUE(canvas->bottomUp);
    // Rows are stored bottom-up at first: row 0 of 4 lies three strides into the block, and the
    // last row at its start.
    EXPECT_EQ(canvas->PixelAddress(0, 0), canvas->pixels + 3 * canvas->stride);
    EXPECT_EQ(canvas->BottomRow(), canvas->pixels);
    ASSERT_TRUE(canvas->CreateDibSection());
    EXPECT_FALSE(canvas->bottomUp);
    // The pixels now lie in the memory of memoryDc, so the canvas must not free them itself.
    EXPECT_FALSE(canvas->ownsPixels);
    EXPECT_EQ(canvas->PixelAddress(0, 0), canvas->pixels);
    ASSERT_NE(canvas->memoryDc, nullptr);
    EXPECT_EQ(canvas->memoryDc->Bits(), canvas->pixels);
    // Offset 8 in a Windows bitmap header is the height, after the 4-byte size and width fields. A
    // negative height means that the rows run top-down, which agrees with bottomUp being false.
    int32_t height;
    std::memcpy(&height, canvas->header + 8, 4);
    EXPECT_EQ(height, -4);
    // Resizing keeps the section and ignores the format.
    ASSERT_TRUE(canvas->Resize(3, 5, kPixelBgr, false));
    EXPECT_NE(canvas->memoryDc, nullptr);
    EXPECT_EQ(canvas->format, kPixelBgra);
    EXPECT_EQ(canvas->memoryDc->Width(), 3);
    for (PixelFormat f : {kPixelBgr}) {
        Canvas section(3, 2, f);
        EXPECT_TRUE(section->CreateDibSection()) << f;
    }
}

// Capacity keeps the largest size reached: 100 x 100 needs 30000 bytes, while 10 x 10 needs 320
// and 50 x 50 needs 7600, so both later sizes fit in what is already held.
TEST(BitmapData, OwnedMemoryOnlyGrows) {
    CBitmapData data;
    data.SetSize(100, 100, kPixelBgr);
    ASSERT_TRUE(data.AllocatePixels());
    int32_t grown = data.capacity;
    EXPECT_GE(grown, data.byteSize);
    ASSERT_TRUE(data.Resize(10, 10, kPixelBgr, true));
    EXPECT_EQ(data.capacity, grown);
    uint8_t* block = data.pixels;
    ASSERT_TRUE(data.Resize(50, 50, kPixelBgr, false));
    EXPECT_EQ(data.pixels, block);
    EXPECT_EQ(data.capacity, grown);
    // The same size in another format changes nothing until the size is marked changed.
    ASSERT_TRUE(data.Resize(50, 50, kPixelBgra, false));
    EXPECT_EQ(data.format, kPixelBgr);
    data.sizeChanged = true;
    ASSERT_TRUE(data.Resize(50, 50, kPixelBgra, false));
    EXPECT_EQ(data.format, kPixelBgra);
}

TEST(BitmapData, PixelsInsideTheHeaderAreReplacedWithAReport) {
    ErrorSink sink;
    CBitmapData data;
    data.SetSize(4, 4, kPixelBgr);
    // Header and pixels share one block here, so ownsPixels is false: freeing the pixels
    // separately would pass an address inside the block.
    ASSERT_TRUE(data.AllocateHeader(true));
    EXPECT_EQ(data.pixels, data.header + kBitmapHeaderSize);
    EXPECT_FALSE(data.ownsPixels);
    ASSERT_TRUE(data.AllocatePixels());
    EXPECT_EQ(sink.Last(), "Internal bitmap reallocation");
    EXPECT_TRUE(data.ownsPixels);
}

TEST(BitmapData, CloneFlagsChooseSizeOrContent) {
    Canvas source(3, 2, kPixelIndexed);
    source.FillPattern();
    // Flag 8 alone copies size and format and leaves pixels and palette null; adding 0x20 copies
    // the contents too. Each clone is held by a reference while it is examined.
    CBitmapData* sized = source->Clone(8);
    AddReference(sized);
    EXPECT_EQ(sized->width, 3);
    EXPECT_EQ(sized->format, kPixelIndexed);
    EXPECT_EQ(sized->pixels, nullptr);
    EXPECT_EQ(sized->palette, nullptr);
    ReleaseReference(sized);
    CBitmapData* full = source->Clone(8 | 0x20);
    AddReference(full);
    ASSERT_NE(full->pixels, nullptr);
    ASSERT_NE(full->palette, nullptr);
    EXPECT_EQ(std::memcmp(full->pixels, source->pixels, source->byteSize), 0);
    EXPECT_EQ(std::memcmp(full->palette, source->palette, kPaletteBytes), 0);
    ReleaseReference(full);
}

TEST(BitmapData, TextSaveAndLoad) {
    CBitmapData data;
    data.SetSize(640, 480, kPixelBgra);
    ASSERT_TRUE(data.AllocatePixels());
    EXPECT_STREQ(data.AsText(nullptr), "(width=640, height=480, depth=4)");
    CObjectFile out;
    ASSERT_TRUE(data.Save(out));
    ASSERT_EQ(out.body.length, 7);
    // Numbers are written in 7-bit groups, high group first, with the top bit set when another
    // byte follows. 640 is 5 * 128 + 0, giving 85 00; 480 is 3 * 128 + 96, giving 83 60. The
    // pixels are not part of the record, though the canvas has them.
    const uint8_t expected[] = {0x00, 0x85, 0x00, 0x83, 0x60, 0x04, 0x04};
    EXPECT_EQ(std::memcmp(out.body.data, expected, 7), 0);

    CObjectFile in;
    in.body.Borrow(expected, 7);
    CBitmapData loaded;
    ASSERT_TRUE(loaded.Load(in));
    EXPECT_EQ(loaded.width, 640);
    EXPECT_EQ(loaded.height, 480);
    EXPECT_EQ(loaded.bytesPerPixel, 4);
    EXPECT_EQ(loaded.format, kPixelBgra);
    EXPECT_EQ(loaded.pixels, nullptr);
    CObjectFile shortFile;
    // Three bytes end the data right after the width, so the height cannot be read and Load fails.
    shortFile.body.Borrow(expected, 3);
    EXPECT_FALSE(loaded.Load(shortFile));
}

TEST(BitmapData, ScriptConstructionFillsEveryPixel) {
    CreateSharedUnits();
    struct Case {
        bool transparentGiven;
        bool transparent;
        uint32_t fill;
        uint8_t bytes[4];
    };
    // The fill is 0xAARRGGBB and is stored as blue, green, red, alpha. The opaque canvas gets
    // alpha 255 although the fill's top byte is 0; the transparent one keeps that byte, so
    // 0x80102030 becomes 30 20 10 80. The middle case passes neither argument and shows the
    // defaults: transparent, with clear pixels.
    const Case cases[] = {
        {true, false, 0xFF0000, {0x00, 0x00, 0xFF, 0xFF}},
        {false, true, 0, {0, 0, 0, 0}},
        {true, true, 0x80102030, {0x30, 0x20, 0x10, 0x80}},
    };
    for (const Case& c : cases) {
        CMethodCall call(nullptr);
        call.AddArgument(NewIntegerUnit(2));
        call.AddArgument(NewIntegerUnit(2));
        if (c.transparentGiven) {
            call.AddArgument(NewBooleanUnit(c.transparent));
            call.AddArgument(NewUnsignedUnit(c.fill));
        }
        CBitmapData data;
        data.ConstructWithArgs(call, nullptr);
        ASSERT_NE(data.pixels, nullptr);
        EXPECT_EQ(data.transparent, c.transparent);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(std::memcmp(data.PixelAddress(x, y), c.bytes, 4), 0) << x << "," << y;
    }
    ErrorSink sink;
    CMethodCall call(nullptr);
    call.AddArgument(NewIntegerUnit(70000));
    call.AddArgument(NewIntegerUnit(2));
    CBitmapData refused;
    // A refused size leaves the canvas without pixels, and CheckValid then reports that as a
    // second error.
    refused.ConstructWithArgs(call, nullptr);
    EXPECT_EQ(refused.pixels, nullptr);
    EXPECT_EQ(sink.Last(), "Bitmap size not supported: 70000 x 2, 4 bytes per pixel");
    EXPECT_FALSE(refused.CheckValid(call));
    EXPECT_EQ(sink.Last(), "Invalid BitmapData");
}

TEST(BitmapData, PropertiesByName) {
    CreateSharedUnits();
    CBitmapData data;
    data.SetSize(10, 20, kPixelBgra);
    // Each read gives a new value that nobody holds; it goes back to its pool after the check.
    auto text = [&data](const char* name) {
        CUnit* value = data.GetProperty(name, nullptr);
        // The text is copied out first, because the value may be reused once it is recycled.
        std::string shown = value->AsText(nullptr);
        RecycleIfFree(value);
        return shown;
    };
    EXPECT_EQ(text("width"), "10");
    EXPECT_EQ(text("height"), "20");
    EXPECT_EQ(text("transparent"), "true");
    EXPECT_EQ(text("rect"), "(x=0, y=0, w=10, h=20)");
}

}  // namespace
