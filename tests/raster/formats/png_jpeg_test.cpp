// PNG and JPEG files: what we write is judged by pngcheck, identify, djpeg and compare; what
// ImageMagick writes we read pixel for pixel.
#include <gtest/gtest.h>

#include "image_file_support.h"
#include "support/error_sink.h"

using namespace image_test;

namespace {

// Checks PNG and JPEG in both directions. Canvases saved with SaveBitmap are judged by outside
// programs, and pictures made with Convert are loaded with LoadBitmap; either way the pixels meet
// as PPM files that DifferingPixels compares. The plain tests run no outside program: they damage
// a file they have just saved and expect the load to fail with a reported error. The two fixtures
// skip their tests when the programs they look for are missing.
TEST(PngFiles, CorruptFilesReportPngErrors) {
    Held source(NewGradient(16, 16, kPixelBgr));
    std::string path = PathOf("good.png");
    ASSERT_TRUE(SaveBitmap(source.get(), path));
    std::string bytes = GetFile(path);
    struct Case {
        const char* name;
        std::string content;
    };
    std::string flipped = bytes;
    flipped[bytes.size() / 2] ^= 0x55;
    // The 20-byte case ends inside IHDR: 8 bytes of signature, 8 of chunk length and type, then
    // the 4 bytes of the width, so the height is already missing.
    for (const Case& c : {Case{"short.png", bytes.substr(0, bytes.size() / 2)}, Case{"flipped.png", flipped},
                          Case{"header.png", bytes.substr(0, 20)}}) {
        PutFile(PathOf(c.name), c.content);
        ErrorSink sink;
        // Starts as the opposite of the expected result, so the check passes only if the loader
        // really writes it.
        bool ok = true;
        Held b(LoadBitmap(PathOf(c.name), &ok));
        EXPECT_FALSE(ok) << c.name;
        // Must stop the test here, because the next line indexes the first message.
        ASSERT_FALSE(sink.Texts().empty()) << c.name;
        // Searching backwards from position 0 can only match at the start, so this asks whether
        // the message begins with the prefix.
        EXPECT_EQ(sink.Texts()[0].rfind("PNG error: ", 0), 0u) << sink.Texts()[0];
    }
}

TEST(PngFiles, HeaderSizesAreCheckedBeforeAllocating) {
    // A 70,000 x 1 RGB header: the row alone is over the limit.
    Held source(NewGradient(4, 4, kPixelBgr));
    std::string path = PathOf("wide.png");
    ASSERT_TRUE(SaveBitmap(source.get(), path));
    std::string bytes = GetFile(path);
    // The width is a big-endian number at offset 16, after the signature (8), the chunk length (4)
    // and its type (4). The bytes 00 01 11 70 give 65,536 + 4,464 = 70,000.
    bytes[16] = 0;
    bytes[17] = 1;
    bytes[18] = 0x11;
    bytes[19] = 0x70;  // width 70,000 (the header CRC is now wrong, which libpng only warns about first)
    PutFile(path, bytes);
    ErrorSink sink;
    bool ok = true;
    Held b(LoadBitmap(path, &ok));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(sink.Texts().empty());
}

class PngInterop : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running at all.
    void SetUp() override {
        if (!HasProgram("pngcheck") || !HasProgram("compare"))
            GTEST_SKIP() << "pngcheck or ImageMagick missing";
    }
};

TEST_F(PngInterop, PngcheckAcceptsOurPaletteColourAndAlphaFiles) {
    // A width of 33 makes a BGR row 99 bytes, not a multiple of four, so a mistake over row
    // padding would show up as shifted pixels.
    for (PixelFormat format : {kPixelIndexed, kPixel555, kPixelBgr, kPixelBgra}) {
        Held b(NewGradient(33, 17, format));
        if (format == kPixelIndexed) {
            b->SetTransparencyMode("index");
            b->SetTransparencyIndex(3);
        }
        // The format's number goes into the names, which keeps one round's files apart from the
        // next.
        std::string path = PathOf("check" + std::to_string(format) + ".png");
        ASSERT_TRUE(SaveBitmap(b.get(), path));
        std::string out;
        EXPECT_EQ(RunCommand("pngcheck -v '" + path + "'", &out), 0) << out;
        EXPECT_NE(out.find("interlaced"), std::string::npos) << out;
        EXPECT_NE(out.find("No errors"), std::string::npos) << out;
        // ImageMagick sees the same pixels (alpha left aside).
        std::string ours = WritePpm(b.get(), "check" + std::to_string(format) + ".ppm");
        std::string theirs = PathOf("check" + std::to_string(format) + "_im.ppm");
        // Alpha is dropped because PPM has none; pixels of the transparent index 3 are then
        // compared by their palette colour.
        ASSERT_TRUE(Convert("'" + path + "' -alpha off '" + theirs + "'"));
        EXPECT_EQ(DifferingPixels(theirs, ours), 0) << format;
    }
}

TEST_F(PngInterop, ImageMagickColourTypesReadAsTheirFormats) {
    Held source(NewGradient(40, 24, kPixelBgr));
    std::string ppm = WritePpm(source.get(), "source.ppm");
    struct Case {
        const char* name;
        const char* args;
        PixelFormat format;
    };
    // The arguments end in a format prefix that the shell joins to the quoted path, as in
    // PNG48:'path', so the prefix decides what is written.
    for (Case c : {Case{"grey8.png", "-colorspace Gray -define png:color-type=0 PNG:", kPixelBgr},
                   Case{"grey4.png", "-colorspace Gray -depth 4 -define png:color-type=0 PNG:", kPixelBgr},
                   Case{"rgb.png", "-define png:color-type=2 PNG:", kPixelBgr},
                   Case{"rgb16.png", "-depth 16 PNG48:", kPixelBgr},
                   Case{"palette.png", "-colors 50 -define png:color-type=3 PNG:", kPixelIndexed},
                   Case{"greyalpha.png", "-colorspace Gray -alpha set -channel A -fx 0.5 -define png:color-type=4 PNG:",
                        kPixelBgra},
                   Case{"rgba.png", "-alpha set -channel A -fx 0.5 -define png:color-type=6 PNG:", kPixelBgra}}) {
        std::string path = PathOf(c.name);
        ASSERT_TRUE(Convert("'" + ppm + "' " + c.args + "'" + path + "'")) << c.name;
        bool ok = false;
        Held b(LoadBitmap(path, &ok));
        ASSERT_TRUE(ok) << c.name;
        EXPECT_EQ(b->GetBitmapData()->format, c.format) << c.name;
        std::string ours = WritePpm(b.get(), std::string(c.name) + ".ppm");
        std::string theirs = PathOf(std::string(c.name) + "_im.ppm");
        // Brings the 16-bit case down to 8 bits for the comparison. An 8-bit value widens by 257,
        // so 0x12 becomes 0x1212, and both rounding and taking the high byte give 0x12 back.
        ASSERT_TRUE(Convert("'" + path + "' -alpha off -depth 8 '" + theirs + "'"));
        EXPECT_EQ(DifferingPixels(theirs, ours), 0) << c.name;
    }
}

class JpegInterop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasProgram("identify") || !HasProgram("djpeg"))
            GTEST_SKIP() << "ImageMagick or djpeg missing";
    }
};

TEST_F(JpegInterop, WrittenFilesAreBaselineAtTheElementQuality) {
    // A smooth picture: JPEG keeps it close everywhere.
    Held source(bitmap_test::NewSizedBitmap(64, 48, kPixelBgr));
    CBitmapData* d = source->GetBitmapData();
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            // The ranges stay within a byte: at most 63 * 4 = 252 and 47 * 5 = 235, at least 200 -
            // 63 - 47 = 90. A wrapped value would put a hard edge into the smooth picture.
            d->SetColor(static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(200 - x - y), 255);
            d->PixelAt(x, y);
            d->PlotPixel();
        }
    std::string path = PathOf("out.jpg");
    ASSERT_TRUE(SaveBitmap(source.get(), path));
    std::string out;
    ASSERT_EQ(RunCommand("identify -verbose '" + path + "'", &out), 0);
    // No quality has been set on the canvas yet, so this is the default.
    EXPECT_NE(out.find("Quality: 90"), std::string::npos) << out;
    EXPECT_NE(out.find("Interlace: None"), std::string::npos);
    EXPECT_NE(out.find("jpeg:sampling-factor"), std::string::npos);
    std::string decoded = PathOf("out_djpeg.ppm");
    ASSERT_EQ(RunCommand("djpeg -outfile '" + decoded + "' '" + path + "'"), 0);
    // Lossy, but close: every pixel within a few percent.
    std::string ours = WritePpm(source.get(), "out_source.ppm");
    EXPECT_EQ(DifferingPixels(decoded, ours, "3%"), 0);
    // Read back: same size, blue, green, red.
    Held back(LoadBitmap(path));
    EXPECT_EQ(back->CanvasWidth(), 64);
    EXPECT_EQ(back->CanvasHeight(), 48);
    EXPECT_EQ(back->GetBitmapData()->format, kPixelBgr);
    // No tolerance here: both sides decode the same file, so unlike the comparison with the source
    // there is no compression loss to allow for.
    EXPECT_EQ(DifferingPixels(decoded, WritePpm(back.get(), "out_back.ppm")), 0);
    // Quality 100 is still baseline.
    source->SetPropertyUnit("compression_quality", NewNumberUnit(100), 0, nullptr);
    ASSERT_TRUE(SaveBitmap(source.get(), PathOf("q100.jpg")));
    out.clear();
    RunCommand("identify -verbose '" + PathOf("q100.jpg") + "'", &out);
    EXPECT_NE(out.find("Quality: 100"), std::string::npos);
    // SOF0 marks baseline.
    EXPECT_NE(GetFile(PathOf("q100.jpg")).find("\xFF\xC0"), std::string::npos);
}

TEST_F(JpegInterop, GreyAndCmykFilesReadCloseToImageMagick) {
    Held source(NewGradient(40, 30, kPixelBgr));
    std::string ppm = WritePpm(source.get(), "jsource.ppm");
    for (const char* kind : {"grey", "cmyk"}) {
        std::string path = PathOf(std::string(kind) + ".jpg");
        // Wrapped in a string because comparing the bare pointers would compare addresses, not
        // text.
        std::string args = std::string(kind) == "grey" ? "-colorspace Gray" : "-colorspace CMYK";
        ASSERT_TRUE(Convert("'" + ppm + "' " + args + " -quality 95 '" + path + "'"));
        bool ok = false;
        Held b(LoadBitmap(path, &ok));
        ASSERT_TRUE(ok) << kind;
        std::string theirs = PathOf(std::string(kind) + "_im.ppm");
        ASSERT_TRUE(Convert("'" + path + "' -colorspace sRGB -depth 8 '" + theirs + "'"));
        EXPECT_EQ(DifferingPixels(theirs, WritePpm(b.get(), std::string(kind) + "_ours.ppm"), "1%"), 0) << kind;
    }
}

TEST(JpegFiles, DamagedFilesReportBadFormatAndTheProgramGoesOn) {
    Held source(NewGradient(64, 64, kPixelBgr));
    std::string path = PathOf("whole.jpg");
    ASSERT_TRUE(SaveBitmap(source.get(), path));
    std::string bytes = GetFile(path);
    std::string corrupt = bytes;
    // Markers in the middle of the entropy-coded scan.
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 40; i += 2) {
        corrupt[i] = '\xFF';
        corrupt[i + 1] = '\xD0' + static_cast<char>(i % 7);
    }
    struct Case {
        const char* name;
        std::string content;
    };
    // The first case swaps the four leading bytes for PNG's, so the content contradicts the
    // extension while the length stays the same.
    for (const Case& c : {Case{"start.jpg", "\x89PNG" + bytes.substr(4)}, Case{"cut.jpg", bytes.substr(0, bytes.size() / 2)},
                          Case{"scan.jpg", corrupt}, Case{"empty.jpg", ""}}) {
        std::string p = PathOf(c.name);
        PutFile(p, c.content);
        ErrorSink sink;
        // A canvas with a size of its own shows that a failed load leaves the old width in place.
        Held b(bitmap_test::NewSizedBitmap(3, 3, kPixelBgr));
        EXPECT_FALSE(b->LoadFile(p.c_str())) << c.name;
        EXPECT_EQ(sink.Last(), "Bad file format: " + p) << c.name;
        EXPECT_EQ(b->CanvasWidth(), 3);
    }
    // The undamaged file must still load in the same process after four failures.
    Held after(LoadBitmap(path));
    EXPECT_EQ(after->CanvasWidth(), 64);
}

}  // namespace
