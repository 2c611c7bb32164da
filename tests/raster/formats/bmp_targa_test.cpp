// BMP and Targa files: what ImageMagick writes reads pixel for pixel, what we write ImageMagick reads
// back equal, and the header cases and messages of both readers.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/file.h"
#include "image_file_support.h"
#include "support/error_sink.h"

using namespace image_test;

namespace {

void Put16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}

// The load of a file expected to fail, with the last message.
std::string FailedLoad(const std::string& path) {
    ErrorSink sink;
    bool ok = true;
    Held b(LoadBitmap(path, &ok));
    EXPECT_FALSE(ok) << path;
    return sink.Last();
}

TEST(BmpFiles, WrittenFilesHaveTheirHeaderAndLength) {
    Held palette(bitmap_test::NewSizedBitmap(13, 7, kPixelIndexed));
    ASSERT_TRUE(SaveBitmap(palette.get(), PathOf("eight.bmp")));
    std::string bytes = GetFile(PathOf("eight.bmp"));
    EXPECT_EQ(bytes.size(), 1078u + 16u * 7u);
    EXPECT_EQ(WordAt(bytes, 10), 1078u);
    EXPECT_EQ(WordAt(bytes, 14), 40u);
    EXPECT_EQ(WordAt(bytes, 2), bytes.size());
    Held color(NewGradient(13, 7, kPixelBgr));
    ASSERT_TRUE(SaveBitmap(color.get(), PathOf("24.bmp")));
    EXPECT_EQ(GetFile(PathOf("24.bmp")).size(), 54u + 40u * 7u);
}

TEST(BmpFiles, BadFilesNameTheirFault) {
    Held color(NewGradient(9, 5, kPixelBgra));
    ASSERT_TRUE(SaveBitmap(color.get(), PathOf("32.bmp")));
    std::string bytes = GetFile(PathOf("32.bmp"));
    std::string path = PathOf("12.bmp");
    std::string twelve = bytes;
    Put16(twelve, 28, 12);
    PutFile(path, twelve);
    EXPECT_EQ(FailedLoad(path), "Color depth not supported: " + path);
    std::string packed = bytes;
    Put16(packed, 28, 24);
    packed[30] = 1;
    PutFile(PathOf("rle.bmp"), packed);
    EXPECT_EQ(FailedLoad(PathOf("rle.bmp")), "Compression not supported: " + PathOf("rle.bmp"));
    PutFile(PathOf("sig.bmp"), "XY" + bytes.substr(2));
    EXPECT_EQ(FailedLoad(PathOf("sig.bmp")), "Bad file format: " + PathOf("sig.bmp"));
    // A 70,000-wide 8-bit header is refused before any pixel memory is taken.
    std::string wide = bytes;
    Put16(wide, 28, 8);
    SetWordAt(wide, 18, 70000);
    PutFile(PathOf("wide.bmp"), wide);
    EXPECT_NE(FailedLoad(PathOf("wide.bmp")).find("Image size not supported: 70000 x 5"), std::string::npos);
}

TEST(BmpFiles, ThirtyTwoBitFilesReadBackWithTheirAlpha) {
    Held color(NewGradient(9, 5, kPixelBgra));
    ASSERT_TRUE(SaveBitmap(color.get(), PathOf("alpha.bmp")));
    std::string bytes = GetFile(PathOf("alpha.bmp"));
    EXPECT_EQ(bytes.size(), 54u + 36u * 5u);
    // The fourth bytes all 0: that byte is unused, as other writers of 32-bit files leave it.
    std::string unused = bytes;
    for (size_t at = 54 + 3; at < unused.size(); at += 4) unused[at] = 0;
    PutFile(PathOf("unused.bmp"), unused);
    for (const char* name : {"alpha.bmp", "unused.bmp"}) {
        bool ok = false;
        Held back(LoadBitmap(PathOf(name), &ok));
        ASSERT_TRUE(ok) << name;
        CBitmapData* d = back->GetBitmapData();
        ASSERT_EQ(d->format, kPixelBgra) << name;
        CBitmapData* s = color->GetBitmapData();
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 9; ++x) {
                const uint8_t* p = d->PixelAddress(x, y);
                const uint8_t* q = s->PixelAddress(x, y);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 3), std::string(reinterpret_cast<const char*>(q), 3));
                EXPECT_EQ(p[3], std::string(name) == "alpha.bmp" ? q[3] : 255) << name << " " << x << "," << y;
            }
    }
}

TEST(BmpFiles, OneBitFilesGiveIndicesZeroAndOne) {
    // 3 x 2, 1 bit: rows bottom first, each padded to 4 bytes.
    std::string bytes(62 + 8, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    SetWordAt(bytes, 10, 62);
    SetWordAt(bytes, 14, 40);
    SetWordAt(bytes, 18, 3);
    SetWordAt(bytes, 22, 2);
    Put16(bytes, 26, 1);
    Put16(bytes, 28, 1);
    SetWordAt(bytes, 54, 0x00102030);  // entry 0: red 0x10, green 0x20, blue 0x30
    SetWordAt(bytes, 58, 0x00FFEEDD);
    bytes[62] = static_cast<char>(0xA0);  // bottom row: 1 0 1
    bytes[66] = static_cast<char>(0x40);  // top row: 0 1 0
    PutFile(PathOf("one.bmp"), bytes);
    bool ok = false;
    Held b(LoadBitmap(PathOf("one.bmp"), &ok));
    ASSERT_TRUE(ok);
    CBitmapData* d = b->GetBitmapData();
    EXPECT_EQ(d->format, kPixelIndexed);
    EXPECT_EQ(*d->PixelAddress(0, 0), 0);
    EXPECT_EQ(*d->PixelAddress(1, 0), 1);
    EXPECT_EQ(*d->PixelAddress(0, 1), 1);
    EXPECT_EQ(*d->PixelAddress(1, 1), 0);
    EXPECT_EQ(d->palette[0], 0x10);
    EXPECT_EQ(d->palette[2], 0x30);
    EXPECT_EQ(d->palette[3], 0xFF);
}

TEST(TargaFiles, HeaderCasesAndMessages) {
    Held palette(NewGradient(10, 6, kPixelBgr));
    ASSERT_TRUE(SaveBitmap(palette.get(), PathOf("24.tga")));
    std::string bytes = GetFile(PathOf("24.tga"));
    EXPECT_EQ(bytes.size(), 18u + 3u * 10u * 6u);
    Held indexed(bitmap_test::NewSizedBitmap(10, 6, kPixelIndexed));
    ASSERT_TRUE(SaveBitmap(indexed.get(), PathOf("8.tga")));
    EXPECT_EQ(GetFile(PathOf("8.tga")).size(), 18u + 768u + 60u);
    // An image ID of 5 bytes: the pixels start at byte 23.
    std::string id = bytes;
    id[0] = 5;
    id.insert(18, "12345");
    PutFile(PathOf("id.tga"), id);
    Held withId(LoadBitmap(PathOf("id.tga")));
    EXPECT_EQ(bitmap_test::ColorAt(withId.get(), 3, 2), bitmap_test::ColorAt(palette.get(), 3, 2));
    // Descriptor 0x20: the first row in the file is the top row.
    std::string top = bytes;
    top[17] = 0x20;
    PutFile(PathOf("top.tga"), top);
    Held flipped(LoadBitmap(PathOf("top.tga")));
    EXPECT_EQ(bitmap_test::ColorAt(flipped.get(), 3, 0), bitmap_test::ColorAt(palette.get(), 3, 5));
    // Messages.
    std::string mapped16 = bytes;
    mapped16[2] = 1;
    mapped16[7] = 24;
    mapped16[16] = 16;
    PutFile(PathOf("m16.tga"), mapped16);
    EXPECT_EQ(FailedLoad(PathOf("m16.tga")), "Format not supported");
    std::string type5 = bytes;
    type5[2] = 5;
    PutFile(PathOf("t5.tga"), type5);
    EXPECT_EQ(FailedLoad(PathOf("t5.tga")), "Targa type not supported");
    // A 65,535-wide 32-bit header is refused before allocating.
    std::string wide = bytes;
    wide[16] = 32;
    Put16(wide, 12, 65535);
    PutFile(PathOf("wide.tga"), wide);
    EXPECT_NE(FailedLoad(PathOf("wide.tga")).find("Image size not supported: 65535 x 6"), std::string::npos);
}

// How many pages of [block, block + bytes) are in memory.
int64_t ResidentPages(const uint8_t* block, int64_t bytes) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t from = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(block) + static_cast<uintptr_t>(bytes) + page - 1) & ~(page - 1);
    std::vector<unsigned char> in((to - from) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0)
        return -1;
    int64_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
}

// A file far shorter than its header says: the pixels it holds are read, runs still going when the data
// ends are finished, and the rest of the canvas stays black. Its pages are never written: the work
// follows the file, not the announced size.
TEST(TargaFiles, AShortFileFillsOnlyWhatItHolds) {
    constexpr int32_t kWidth = 4096, kHeight = 4096;
    auto head = [](int type, int depth) {
        std::string h(18, '\0');
        h[2] = static_cast<char>(type);
        Put16(h, 12, kWidth);
        Put16(h, 14, kHeight);
        h[16] = static_cast<char>(depth);
        h[17] = 0x20;  // first row on top
        return h;
    };
    // Two pixels and a cut third; two of one colour and three of another that outlast the data; 128
    // words 0x7FFF (the attribute bit dropped) and a cut literal packet.
    std::string plain = "\x11\x22\x33\x44\x55\x66\x77";
    std::string runs = std::string("\x81\x0A\x0B\x0C", 4) + "\x82\x01\x02\x03";
    std::string words = std::string("\xFF\xFF\xFF", 3) + "\x05\x01";
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> expected;  // the first pixels; all others are zero
    } cases[] = {
        {"plain", head(2, 24) + plain, {"\x11\x22\x33", "\x44\x55\x66"}},
        {"runs", head(10, 24) + runs, {"\x0A\x0B\x0C", "\x0A\x0B\x0C", "\x01\x02\x03", "\x01\x02\x03", "\x01\x02\x03"}},
        {"words", head(10, 16) + words, std::vector<std::string>(128, "\xFF\x7F")},
    };
    EnsureFileTypes();
    // Whether a zero-filled block of the system comes untouched here (valgrind fills it, for one).
    const int64_t canvasBytes = int64_t{kWidth} * kHeight * 3;
    auto* probe = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(canvasBytes), 1));
    ASSERT_NE(probe, nullptr);
    const bool lazy = ResidentPages(probe, canvasBytes) * 8 < canvasBytes / sysconf(_SC_PAGESIZE);
    std::free(probe);
    for (const Case& c : cases) {
        auto* tga = new CTarga(1);
        Held held(tga);
        CFile file(0);
        file.AttachMemory(c.file.data(), static_cast<int32_t>(c.file.size()));
        ASSERT_TRUE(tga->ReadFrom(file, "short.tga")) << c.name;
        CBitmapData* d = tga->GetBitmapData();
        ASSERT_TRUE(d->HasPixels()) << c.name;
        const int64_t bytes = int64_t{d->stride} * d->height;
        // Before the pixels are looked at: at most a few pages (a huge page at most) were written.
        if (lazy) {
            EXPECT_LT(ResidentPages(d->pixels, bytes) * 8, bytes / sysconf(_SC_PAGESIZE)) << c.name;
        }
        const size_t bpp = static_cast<size_t>(d->bytesPerPixel);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(std::string(reinterpret_cast<char*>(d->PixelAddress(static_cast<int32_t>(i), 0)), bpp),
                      c.expected[i]) << c.name << " pixel " << i;
        const int32_t after = static_cast<int32_t>(c.expected.size());
        for (int32_t x : {after, after + 1, kWidth - 1})
            EXPECT_EQ(std::string(reinterpret_cast<char*>(d->PixelAddress(x, 0)), bpp), std::string(bpp, '\0'))
                << c.name << " pixel " << x;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(d->PixelAddress(kWidth - 1, kHeight - 1)), bpp),
                  std::string(bpp, '\0')) << c.name;
    }
}

class BmpTargaInterop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasProgram("compare"))
            GTEST_SKIP() << "ImageMagick missing";
    }
};

TEST_F(BmpTargaInterop, ImageMagickFilesReadPixelEqual) {
    Held source(NewGradient(37, 21, kPixelBgr));
    std::string ppm = WritePpm(source.get(), "bt_source.ppm");
    struct Case {
        const char* name;
        const char* args;
    };
    for (Case c : {Case{"im1.bmp", "-colors 2 -type Palette BMP3:"}, Case{"im4.bmp", "-colors 12 -type Palette BMP3:"},
                   Case{"im8.bmp", "-colors 200 -type Palette -compress None BMP3:"},
                   Case{"im16.bmp", "-define bmp:subtype=RGB555 BMP:"}, Case{"im24.bmp", "-type TrueColor BMP3:"},
                   Case{"im24v5.bmp", "-type TrueColor BMP:"}, Case{"im8v5.bmp", "-colors 100 -type Palette -compress None BMP:"},
                   Case{"im1.tga", "-colors 60 -type Palette TGA:"},
                   Case{"im2.tga", "-type TrueColor TGA:"}, Case{"im3.tga", "-colorspace Gray -type Grayscale TGA:"},
                   Case{"im9.tga", "-colors 60 -type Palette -compress RLE TGA:"},
                   Case{"im10.tga", "-type TrueColor -compress RLE TGA:"},
                   Case{"im11.tga", "-colorspace Gray -type Grayscale -compress RLE TGA:"}}) {
        std::string path = PathOf(c.name);
        ASSERT_TRUE(Convert("'" + ppm + "' " + c.args + "'" + path + "'")) << c.name;
        bool ok = false;
        Held b(LoadBitmap(path, &ok));
        ASSERT_TRUE(ok) << c.name;
        // Targa files keep their row order as an orientation, which -auto-orient applies.
        std::string theirs = path + ".ppm";
        ASSERT_TRUE(Convert("'" + path + "' -auto-orient '" + theirs + "'")) << c.name;
        // 5:5:5 samples widen by ImageMagick's rounding, ours by a shift: within one step of 8.
        std::string fuzz = std::string(c.name).find("16") != std::string::npos ? "6%" : "";
        EXPECT_EQ(DifferingPixels(theirs, WritePpm(b.get(), std::string(c.name) + ".ppm"), fuzz), 0) << c.name;
    }
}

TEST_F(BmpTargaInterop, ImageMagickReadsOurFilesEqual) {
    for (PixelFormat format : {kPixelIndexed, kPixel555, kPixelBgr, kPixelBgra, kPixelRgb, kPixel565, kPixelMask}) {
        Held b(NewGradient(23, 11, format));
        std::string ours = WritePpm(b.get(), "ours" + std::to_string(format) + ".ppm");
        for (const char* extension : {".bmp", ".tga"}) {
            std::string path = PathOf("ours" + std::to_string(format) + extension);
            ASSERT_TRUE(SaveBitmap(b.get(), path)) << path;
            std::string theirs = path + ".ppm";
            ASSERT_TRUE(Convert("'" + path + "' -auto-orient -alpha off '" + theirs + "'")) << path;
            std::string fuzz = format == kPixel555 || format == kPixel565 ? "6%" : "";
            EXPECT_EQ(DifferingPixels(theirs, ours, fuzz), 0) << path;
        }
    }
    // Our 32-bit file carries its alpha to ImageMagick.
    Held alpha(NewGradient(23, 11, kPixelBgra));
    ASSERT_TRUE(SaveBitmap(alpha.get(), PathOf("ours32.bmp")));
    std::string pam = "P7\nWIDTH 23\nHEIGHT 11\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    CBitmapData* d = alpha->GetBitmapData();
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 23; ++x) {
            const uint8_t* p = d->PixelAddress(x, y);
            pam += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0]), static_cast<char>(p[3])};
        }
    PutFile(PathOf("ours32.pam"), pam);
    EXPECT_EQ(DifferingPixels(PathOf("ours32.pam"), PathOf("ours32.bmp")), 0);
    // A top-down file (negative height) reads as the same picture.
    Held b(NewGradient(23, 11, kPixelBgr));
    ASSERT_TRUE(SaveBitmap(b.get(), PathOf("bottomup.bmp")));
    std::string bytes = GetFile(PathOf("bottomup.bmp"));
    std::string topDown = bytes.substr(0, 54);
    SetWordAt(topDown, 22, static_cast<uint32_t>(-11));
    int32_t row = (23 * 3 + 3) & ~3;
    for (int32_t r = 10; r >= 0; --r) topDown += bytes.substr(54 + static_cast<size_t>(r * row), static_cast<size_t>(row));
    PutFile(PathOf("topdown.bmp"), topDown);
    Held back(LoadBitmap(PathOf("topdown.bmp")));
    EXPECT_EQ(DifferingPixels(PathOf("bottomup.bmp"), WritePpm(back.get(), "topdown.ppm")), 0);
}

}  // namespace
