// PNG transparency chunks and the end of the image data: files built here byte by byte (colour keys
// at every depth, palette alphas, the form earlier versions wrote, a stream that inflates far past its
// image), and ImageMagick and Pillow as the judges of what we write and read.
#include <sys/resource.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "core/file.h"
#include "image_file_support.h"
#include "support/shown_text.h"

using namespace image_test;

namespace {

std::string Big32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Chunk(const std::string& type, const std::string& data) {
    std::string body = type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return Big32(static_cast<uint32_t>(data.size())) + body + Big32(static_cast<uint32_t>(crc));
}

std::string Deflated(const std::string& raw) {
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    out.resize(n);
    return out;
}

struct PngLayout {
    uint32_t width, height;
    int depth, colorType;
    std::vector<std::string> rows;  // packed samples of each row, without the filter byte
    std::string palette;            // red, green, blue per entry
    std::string transparency;      // the tRNS chunk's data, none when empty
    bool interlaced = false;
};

// The zlib stream of the rows, each behind filter 0 (for the 1 x 1 images of the interlaced cases the
// first pass holds the only row).
std::string RawRows(const PngLayout& layout) {
    std::string raw;
    for (const std::string& row : layout.rows) raw += '\0' + row;
    return raw;
}

std::string PngFrom(const PngLayout& layout, const std::vector<std::string>& imageData, const std::string& after = "") {
    std::string header = Big32(layout.width) + Big32(layout.height) + static_cast<char>(layout.depth) +
                         static_cast<char>(layout.colorType) + '\0' + '\0' + static_cast<char>(layout.interlaced ? 1 : 0);
    std::string png = "\x89PNG\r\n\x1A\n" + Chunk("IHDR", header);
    if (!layout.palette.empty()) png += Chunk("PLTE", layout.palette);
    if (!layout.transparency.empty()) png += Chunk("tRNS", layout.transparency);
    for (const std::string& data : imageData) png += Chunk("IDAT", data);
    return png + after + Chunk("IEND", "");
}

std::string MakePng(const PngLayout& layout) { return PngFrom(layout, {Deflated(RawRows(layout))}); }

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

std::string Samples16(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v >> 8) + std::string(1, static_cast<char>(v));
    return s;
}

// The element's pixels as red, green, blue, alpha bytes, its transparency applied: a transparent index
// or colour (the exact key colour) gives alpha 0.
std::string OurRgba(CBitmap* b) {
    CBitmapData* d = b->GetBitmapData();
    std::string mode = b->GetTextProperty("transparency");
    bool keyed = b->PrepareTransparency();
    std::string out;
    for (int32_t y = 0; y < d->height; ++y)
        for (int32_t x = 0; x < d->width; ++x) {
            d->PixelAt(x, y);
            d->ReadPixel();
            uint8_t alpha = d->format == kPixelBgra ? d->alpha : 255;
            if (keyed && mode == "index" && d->colorIndex == b->keyIndex) alpha = 0;
            if (keyed && mode == "color" && d->red == b->keyRed && d->green == b->keyGreen && d->blue == b->keyBlue)
                alpha = 0;
            out += Bytes({d->red, d->green, d->blue, alpha});
        }
    return out;
}

std::string Alphas(const std::string& rgba) {
    std::string out;
    for (size_t i = 3; i < rgba.size(); i += 4) out += rgba[i];
    return out;
}

// The bytes of the first chunk of that type in a PNG file, or empty.
std::string ChunkData(const std::string& png, const std::string& type) {
    size_t at = 8;
    while (at + 8 <= png.size()) {
        uint32_t n = static_cast<uint32_t>(static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
                                           static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]));
        if (png.substr(at + 4, 4) == type) return png.substr(at + 8, n);
        at += 12 + n;
    }
    return "";
}

TEST(PngFiles, TransparencyChunksFollowThePngRule) {
    // A palette canvas gives every entry up to the transparent one an alpha: 255, and 0 at it.
    Held palette(bitmap_test::NewSizedBitmap(6, 4, kPixelIndexed));
    palette->SetTransparencyMode("index");
    palette->SetTransparencyIndex(5);
    std::string path = PathOf("index5.png");
    ASSERT_TRUE(SaveBitmap(palette.get(), path));
    EXPECT_EQ(ChunkData(GetFile(path), "tRNS"), Bytes({255, 255, 255, 255, 255, 0}));
    Held back(LoadBitmap(path));
    EXPECT_EQ(back->GetBitmapData()->format, kPixelIndexed);
    EXPECT_STREQ(back->GetTextProperty("transparency"), "index");
    EXPECT_EQ(back->GetNumberProperty("transparency_index"), 5);

    // A colour canvas keeps each component as the 8-bit sample it is.
    Held color(NewGradient(6, 4, kPixelBgr));
    color->SetTransparencyMode("color");
    color->SetTransparencyColor(10, 20, 30);
    path = PathOf("color.png");
    ASSERT_TRUE(SaveBitmap(color.get(), path));
    EXPECT_EQ(ChunkData(GetFile(path), "tRNS"), Bytes({0, 10, 0, 20, 0, 30}));
    Held back2(LoadBitmap(path));
    EXPECT_STREQ(back2->GetTextProperty("transparency"), "color");
    back2->PrepareTransparency();
    EXPECT_EQ((std::vector<int>{back2->keyRed, back2->keyGreen, back2->keyBlue}), (std::vector<int>{10, 20, 30}));
}

TEST(PngFiles, TransparencyChunksReadAsTheirFileMeansThem) {
    // Four pixels per file; the key, where there is one, is the second pixel.
    std::string rgb = Bytes({0, 0, 0, 250, 30, 30, 250, 30, 31, 9, 9, 9});
    std::string plte = Bytes({0, 0, 0, 10, 10, 10, 20, 20, 20, 30, 30, 30});
    struct Case {
        const char* name;
        PngLayout layout;
        PixelFormat format;
        const char* mode;      // "none", "index", "color" (the key then in key) or "alpha"
        int key[3];            // the transparent colour, or the index in key[0]
        std::string alphas;    // of the four pixels as read
    };
    std::string opaque = Bytes({255, 255, 255, 255}), second = Bytes({255, 0, 255, 255});
    std::vector<Case> cases = {
        {"rgb8", {4, 1, 8, 2, {rgb}, "", Bytes({0, 250, 0, 30, 0, 30})}, kPixelBgr, "color", {250, 30, 30}, second},
        // The form earlier versions wrote: each component in the high byte of its field.
        {"rgb8old", {4, 1, 8, 2, {rgb}, "", Bytes({250, 0, 30, 0, 30, 0})}, kPixelBgr, "color", {250, 30, 30}, second},
        {"grey8", {4, 1, 8, 0, {Bytes({0, 128, 129, 255})}, "", Bytes({0, 128})}, kPixelBgr, "color", {128, 128, 128},
         second},
        {"grey4", {4, 1, 4, 0, {Bytes({0x05, 0x6F})}, "", Bytes({0, 5})}, kPixelBgr, "color", {85, 85, 85}, second},
        // 16 bits: only the exact sample is transparent, not its neighbour of the same high byte.
        {"rgb16", {2, 1, 16, 2, {Samples16({0x1234, 0x5678, 0x9ABC, 0x1234, 0x5678, 0x9ABD})}, "",
                   Samples16({0x1234, 0x5678, 0x9ABC})}, kPixelBgra, "alpha", {}, Bytes({0, 255})},
        {"grey16", {2, 1, 16, 0, {Samples16({0x1235, 0x1234})}, "", Samples16({0x1234})}, kPixelBgra, "alpha", {},
         Bytes({255, 0})},
        // Palettes: one alpha per entry.
        {"oneTransparent", {4, 1, 8, 3, {Bytes({0, 1, 2, 3})}, plte, Bytes({255, 0})}, kPixelIndexed, "index", {1},
         second},
        {"allOpaque", {4, 1, 8, 3, {Bytes({0, 1, 2, 3})}, plte, Bytes({255, 255, 255})}, kPixelIndexed, "none", {},
         opaque},
        {"entry0Half", {4, 1, 8, 3, {Bytes({0, 1, 2, 3})}, plte, Bytes({128})}, kPixelBgra, "alpha", {},
         Bytes({128, 255, 255, 255})},
        {"twoTransparent", {4, 1, 8, 3, {Bytes({0, 1, 2, 3})}, plte, Bytes({0, 255, 0})}, kPixelBgra, "alpha", {},
         Bytes({0, 255, 0, 255})},
        {"twoBitAlphas", {4, 1, 2, 3, {Bytes({0x1B})}, plte, Bytes({255, 64, 255, 0})}, kPixelBgra, "alpha", {},
         Bytes({255, 64, 255, 0})},
    };
    for (const Case& c : cases) {
        std::string path = PathOf(std::string("trns_") + c.name + ".png");
        PutFile(path, MakePng(c.layout));
        bool ok = false;
        Held b(LoadBitmap(path, &ok));
        ASSERT_TRUE(ok) << c.name;
        EXPECT_EQ(b->GetBitmapData()->format, c.format) << c.name;
        std::string mode = c.mode;
        EXPECT_STREQ(b->GetTextProperty("transparency"), mode == "index" || mode == "color" ? mode.c_str() : "off")
            << c.name;
        if (mode == "index") {
            EXPECT_EQ(b->GetNumberProperty("transparency_index"), c.key[0]) << c.name;
        }
        if (mode == "color") {
            b->PrepareTransparency();
            EXPECT_EQ((std::vector<int>{b->keyRed, b->keyGreen, b->keyBlue}),
                      (std::vector<int>{c.key[0], c.key[1], c.key[2]}))
                << c.name;
        }
        EXPECT_EQ(Alphas(OurRgba(b.get())), c.alphas) << c.name;
    }
}

// A zlib stream that starts with zero rows and goes on inflating to about megabytes x 1 MB of zeros:
// blocks after a full flush stand alone, so one of them repeated makes the stream cheaply.
std::string ZeroBomb(int megabytes) {
    z_stream z = {};
    deflateInit(&z, 9);
    std::string zeros(1 << 20, '\0');
    auto deflated = [&]() {
        std::string out(1 << 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(zeros.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FULL_FLUSH);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    std::string stream = deflated();
    std::string block = deflated();
    deflateEnd(&z);
    for (int i = 1; i < megabytes; ++i) stream += block;
    return stream;
}

// Reads the bytes as a PNG from a memory file; answers how far the reader went, -1 when it failed.
int64_t ReadFromMemory(const std::string& bytes, std::string* shown) {
    EnsureFileTypes();
    ShownText text;
    ErrorOutputHost* kept = GetErrorOutputHost();
    SetErrorOutputHost(&text);
    auto* png = new CPng(1);
    Held held(png);
    CFile file(0);
    file.AttachMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
    bool ok = png->ReadFrom(file, "memory.png");
    SetErrorOutputHost(kept);
    *shown = text.text;
    return ok ? file.Tell() : -1;
}

TEST(PngFiles, ReadingEndsWithTheImageNotTheStream) {
    // A 1 x 1 image whose stream goes on for a gigabyte of zeros: the reader takes what the image
    // needs, says the rest was left, and never reads most of the file.
    std::string bomb = ZeroBomb(1024);
    std::vector<std::string> pieces;
    for (size_t at = 0; at < bomb.size(); at += 8192) pieces.push_back(bomb.substr(at, 8192));
    for (int layout : {0, 1, 2}) {
        // One IDAT; the same interlaced; the stream in 8 KB IDATs.
        PngLayout image{1, 1, 8, 2, {}, "", "", layout == 1};
        std::string bytes = PngFrom(image, layout == 2 ? pieces : std::vector<std::string>{bomb});
        std::string shown;
        int64_t read = ReadFromMemory(bytes, &shown);
        EXPECT_GT(read, 0) << layout;
        EXPECT_LT(read, 64 * 1024) << layout << " of " << bytes.size();
        EXPECT_EQ(shown, "PNG warning: extra data after the image ignored: memory.png\n") << layout;
    }
    // A whole stream is read to the end chunk, even when its last IDAT holds only its end.
    PngLayout image{5, 3, 8, 2, {std::string(15, 'a'), std::string(15, 'b'), std::string(15, 'c')}, "", ""};
    std::string stream = Deflated(RawRows(image));
    for (size_t tail : {size_t{4}, size_t{1}}) {
        std::string bytes = PngFrom(image, {stream.substr(0, stream.size() - tail), stream.substr(stream.size() - tail)},
                                    Chunk("tEXt", std::string("Comment\0after", 13)));
        std::string shown;
        EXPECT_EQ(ReadFromMemory(bytes, &shown), static_cast<int64_t>(bytes.size())) << tail;
        EXPECT_EQ(shown, "") << tail;
    }
}

// Chunks besides the image data, announcing lengths up to 2 GB that the file does not hold: the read
// fails without taking memory for what they announce.
TEST(PngFiles, AnnouncedHugeChunksTakeNoMemory) {
    PngLayout image{2, 2, 8, 2, {std::string(6, 'a'), std::string(6, 'b')}, "", ""};
    const std::string good = MakePng(image);
    const size_t afterHeader = 8 + 25;  // signature and IHDR
    for (uint32_t length : {0x6a00f003u, 0x10000000u, 0x7fffffffu}) {
        for (const char* type : {"vidE", "zTXt", "iCCP"}) {
            const std::string bytes = good.substr(0, afterHeader) + Big32(length) + type + std::string(64, 'x');
            struct rusage before = {}, after = {};
            getrusage(RUSAGE_SELF, &before);
            std::string shown;
            EXPECT_EQ(ReadFromMemory(bytes, &shown), -1) << type << " " << length;
            getrusage(RUSAGE_SELF, &after);
            EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << type << " " << length << " (KB)";
        }
    }
}

class PngTransparencyInterop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasProgram("compare") || !HasProgram("identify") ||
            RunCommand("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
            GTEST_SKIP() << "ImageMagick or Pillow missing";
    }

    // The pixels as a PAM file with alpha, for ImageMagick.
    static std::string WritePam(const std::string& rgba, int32_t w, int32_t h, const std::string& name) {
        std::string path = PathOf(name);
        PutFile(path, "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                          "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + rgba);
        return path;
    }

    // Pillow's verdict on each image file against its expected raw RGBA file (one process for all):
    // the names of the files whose pixels differ.
    static std::string PillowDiffers(const std::vector<std::pair<std::string, std::string>>& files) {
        std::string script = "import sys\nfrom PIL import Image\nfor f, e in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                             "    if Image.open(f).convert('RGBA').tobytes() != open(e, 'rb').read(): print(f)\n";
        PutFile(PathOf("judge.py"), script);
        std::string command = "/usr/bin/python3 '" + PathOf("judge.py") + "'";
        for (const auto& [file, expected] : files) command += " '" + file + "' '" + expected + "'";
        std::string out;
        EXPECT_EQ(RunCommand(command + " 2>&1", &out), 0) << out;
        return out;
    }
};

// Canvases with every kind of transparency we write, with pixels on and beside the key.
TEST_F(PngTransparencyInterop, OurFilesReadTheSameInImageMagickAndPillow) {
    std::vector<std::pair<std::string, std::string>> judged;
    for (int index : {0, 7, 200, -1}) {
        bool palette = index >= 0;
        Held b(palette ? bitmap_test::NewSizedBitmap(16, 16, kPixelIndexed) : NewGradient(16, 16, kPixelBgr));
        CBitmapData* d = b->GetBitmapData();
        if (palette) {
            for (int i = 0; i < 256; ++i) {
                d->palette[i * 3] = static_cast<uint8_t>(i);
                d->palette[i * 3 + 1] = static_cast<uint8_t>(255 - i);
                d->palette[i * 3 + 2] = static_cast<uint8_t>(i * 7);
            }
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x) *d->PixelAddress(x, y) = static_cast<uint8_t>(y * 16 + x);
            b->SetTransparencyMode("index");
            b->SetTransparencyIndex(index);
        } else {
            // Black and the key both appear: only the key is transparent.
            for (int32_t x = 0; x < 16; ++x) {
                uint8_t* p = d->PixelAddress(x, 3);
                p[0] = x < 8 ? 30 : 0;
                p[1] = x < 8 ? 30 : 0;
                p[2] = x < 8 ? 250 : 0;
            }
            b->SetTransparencyMode("color");
            b->SetTransparencyColor(250, 30, 30);
        }
        std::string name = "ours_key" + std::to_string(index);
        std::string path = PathOf(name + ".png");
        ASSERT_TRUE(SaveBitmap(b.get(), path));
        std::string rgba = OurRgba(b.get());
        ASSERT_NE(Alphas(rgba).find('\0'), std::string::npos) << name;
        std::string out;
        EXPECT_EQ(RunCommand("identify -regard-warnings '" + path + "' 2>&1 >/dev/null", &out), 0) << out;
        EXPECT_EQ(out, "") << name;
        EXPECT_EQ(DifferingPixels(WritePam(rgba, 16, 16, name + ".pam"), path), 0) << name;
        PutFile(PathOf(name + ".rgba"), rgba);
        judged.push_back({path, PathOf(name + ".rgba")});
        // And we read back what we wrote.
        Held back(LoadBitmap(path));
        EXPECT_EQ(OurRgba(back.get()), rgba) << name;
    }
    EXPECT_EQ(PillowDiffers(judged), "");
}

// Colour keys and palette alphas as Pillow writes them (8 bits; one and many tRNS entries) and as
// written here at 16 bits: we read the pixels and alphas ImageMagick and Pillow decode.
TEST_F(PngTransparencyInterop, TheirKeysAndPaletteAlphasReadEqual) {
    std::string script =
        "import sys\nfrom PIL import Image\nd = sys.argv[1]\n"
        "rgb = Image.new('RGB', (16, 8))\n"
        "rgb.putdata([((x * 16) % 256, (y * 30) % 256, (x * y) % 256) for y in range(8) for x in range(16)])\n"
        "rgb.putpixel((3, 3), (250, 30, 30)); rgb.putpixel((4, 4), (0, 0, 0))\n"
        "rgb.save(d + '/pil_rgb.png', transparency=(250, 30, 30))\n"
        "rgb.convert('L').save(d + '/pil_grey.png', transparency=48)\n"
        "p = rgb.quantize(64)\n"
        "p.save(d + '/pil_index.png', transparency=5)\n"
        "p.save(d + '/pil_alphas.png', transparency=bytes((i * 37) % 256 for i in range(40)))\n"
        "p.save(d + '/pil_one.png', transparency=b'\\x80')\n"
        "q = rgb.quantize(16)\n"
        "q.save(d + '/pil_4bit.png', bits=4, transparency=bytes((255, 0, 128, 255, 7)))\n";
    PutFile(PathOf("make.py"), script);
    std::string out;
    ASSERT_EQ(RunCommand("/usr/bin/python3 '" + PathOf("make.py") + "' '" + ImageDir() + "' 2>&1", &out), 0) << out;
    // 16 bits, by hand: samples chosen so that ImageMagick's rounding to 8 bits and our high byte agree.
    std::string row;
    for (int x = 0; x < 8; ++x)
        row += x == 2 ? Samples16({0x1234, 0x5678, 0x9ABC})
                      : x == 5 ? Samples16({0x1234, 0x5678, 0x9ABB}) : Samples16({x * 0x2020, 0x4040, 0xF0F0});
    PutFile(PathOf("rgb16.png"), MakePng({8, 2, 16, 2, {row, row}, "", Samples16({0x1234, 0x5678, 0x9ABC})}));
    PutFile(PathOf("grey16.png"), MakePng({4, 1, 16, 0, {Samples16({0x1234, 0x1235, 0x8080, 0xFFFF})}, "",
                                           Samples16({0x1234})}));
    std::vector<std::pair<std::string, std::string>> judged;
    for (const char* name : {"pil_rgb", "pil_grey", "pil_index", "pil_alphas", "pil_one", "pil_4bit", "rgb16", "grey16"}) {
        std::string path = PathOf(std::string(name) + ".png");
        bool ok = false;
        Held b(LoadBitmap(path, &ok));
        ASSERT_TRUE(ok) << name;
        std::string rgba = OurRgba(b.get());
        ASSERT_NE(Alphas(rgba).find_first_not_of('\xFF'), std::string::npos) << name;
        std::string theirs = PathOf(std::string(name) + "_im.pam");
        ASSERT_TRUE(Convert("'" + path + "' -depth 8 '" + theirs + "'")) << name;
        EXPECT_EQ(DifferingPixels(WritePam(rgba, b->CanvasWidth(), b->CanvasHeight(), std::string(name) + ".pam"), theirs),
                  0)
            << name;
        // Pillow reads 16-bit samples by its own rules; it judges the 8-bit files.
        if (std::string(name).find("16") == std::string::npos) {
            PutFile(PathOf(std::string(name) + ".rgba"), rgba);
            judged.push_back({path, PathOf(std::string(name) + ".rgba")});
        }
    }
    EXPECT_EQ(PillowDiffers(judged), "");
}

}  // namespace
