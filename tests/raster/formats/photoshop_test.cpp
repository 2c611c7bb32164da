// Photoshop documents read as layers: documents written byte by byte here for the cases ImageMagick
// cannot make (hidden, empty and one-channel layers, refused headers), and ImageMagick's layered files.
#include <gtest/gtest.h>

#include <cstring>

#include "image_file_support.h"
#include "object/array.h"
#include "support/error_sink.h"

using namespace image_test;

namespace {

void Be(std::string& s, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}

struct Channel {
    int16_t id;
    std::string data;  // with its compression word
};

struct Layer {
    int32_t top, left, bottom, right;
    std::string name;
    bool hidden;
    std::vector<Channel> channels;
};

// A raw channel of n bytes of value v.
Channel Raw(int16_t id, size_t n, uint8_t v) { return Channel{id, std::string("\0\0", 2) + std::string(n, static_cast<char>(v))}; }

std::string Psd(uint32_t w, uint32_t h, const std::vector<Layer>& layers, uint16_t depth = 8, uint16_t mode = 3) {
    std::string s = "8BPS";
    Be(s, 1, 2);
    s += std::string(6, '\0');
    Be(s, 3, 2);
    Be(s, h, 4);
    Be(s, w, 4);
    Be(s, depth, 2);
    Be(s, mode, 2);
    Be(s, 0, 4);  // colour mode data
    Be(s, 0, 4);  // image resources
    if (layers.empty()) {
        Be(s, 0, 4);
        return s;
    }
    std::string info;
    Be(info, static_cast<uint32_t>(layers.size()), 2);
    for (const Layer& l : layers) {
        Be(info, static_cast<uint32_t>(l.top), 4);
        Be(info, static_cast<uint32_t>(l.left), 4);
        Be(info, static_cast<uint32_t>(l.bottom), 4);
        Be(info, static_cast<uint32_t>(l.right), 4);
        Be(info, static_cast<uint32_t>(l.channels.size()), 2);
        for (const Channel& c : l.channels) {
            Be(info, static_cast<uint16_t>(c.id), 2);
            Be(info, static_cast<uint32_t>(c.data.size()), 4);
        }
        info += "8BIMnorm";
        info += static_cast<char>(255);
        info += '\0';
        info += static_cast<char>(l.hidden ? 2 : 0);
        info += '\0';
        std::string name(1, static_cast<char>(l.name.size()));
        name += l.name;
        while (name.size() % 4 != 0) name += '\0';
        Be(info, static_cast<uint32_t>(8 + name.size()), 4);
        Be(info, 0, 4);
        Be(info, 0, 4);
        info += name;
    }
    for (const Layer& l : layers)
        for (const Channel& c : l.channels) info += c.data;
    std::string section;
    Be(section, static_cast<uint32_t>(info.size()), 4);
    section += info;
    Be(s, static_cast<uint32_t>(section.size()), 4);
    s += section;
    return s;
}

CBitmap* Child(CBitmap* b, int32_t i) { return AsBitmap(b->ItemAt(i)); }

TEST(PhotoshopFiles, UnpackBitsRepeatsAndCopies) {
    const uint8_t source[] = {0xFE, 0x07, 0x01, 0x01, 0x02};
    uint8_t out[8] = {};
    EXPECT_EQ(UnpackBits(out, source, 5, 8), 5);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{7, 7, 7, 1, 2}));
    // Output past the width is dropped; a run cut off by the row's byte count stops there.
    uint8_t narrow[2] = {};
    EXPECT_EQ(UnpackBits(narrow, source, 5, 2), 2);
    EXPECT_EQ(UnpackBits(out, source, 3, 8), 3);
}

TEST(PhotoshopFiles, LayersBecomePlacedNamedChildren) {
    // A visible RGBA layer, a hidden RGB layer, an empty layer and a one-channel layer.
    std::vector<Layer> layers = {
        {2, 3, 6, 8, "Red box", false, {Raw(0, 20, 200), Raw(1, 20, 10), Raw(2, 20, 20), Raw(-1, 20, 128)}},
        {0, 0, 2, 2, "Hidden", true, {Raw(0, 4, 1), Raw(1, 4, 2), Raw(2, 4, 3)}},
        {5, 5, 5, 9, "Empty", false, {Raw(0, 0, 0)}},
        {1, 1, 3, 4, "Grey", false, {Raw(0, 6, 77)}},
    };
    std::string path = PathOf("layers.psd");
    PutFile(path, Psd(20, 10, layers));
    bool ok = false;
    Held b(LoadBitmap(path, &ok));
    ASSERT_TRUE(ok);
    ASSERT_EQ(b->Count(), 3);  // the empty layer gives no child
    CBitmap* red = Child(b.get(), 0);
    ASSERT_NE(red, nullptr);
    EXPECT_STREQ(red->GetName(), "Red box");
    EXPECT_EQ(red->CanvasWidth(), 5);
    EXPECT_EQ(red->CanvasHeight(), 4);
    EXPECT_EQ(red->GetBitmapData()->format, kPixelBgra);
    const uint8_t* p = red->GetBitmapData()->PixelAddress(4, 3);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{20, 10, 200, 128}));
    EXPECT_DOUBLE_EQ(red->GetX(), 3 + 2.5);
    EXPECT_DOUBLE_EQ(red->GetY(), 2 + 2.0);
    EXPECT_TRUE(red->IsVisible());
    CBitmap* hidden = Child(b.get(), 1);
    EXPECT_FALSE(hidden->IsVisible());
    EXPECT_EQ(hidden->GetBitmapData()->format, kPixelBgr);
    CBitmap* grey = Child(b.get(), 2);
    EXPECT_EQ(bitmap_test::ColorAt(grey, 2, 1), (std::vector<int>{77, 77, 77}));
}

TEST(PhotoshopFiles, RefusedDocumentsAndLayers) {
    EnsureFileTypes();
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    Layer huge{0, 0, 1, static_cast<int32_t>(0x7FFFFFFF), "Wide", false, {Raw(0, 0, 0)}};
    std::string zip = Psd(4, 4, {{0, 0, 2, 2, "Zip", false, {Channel{0, std::string("\0\x02xxxx", 6)}}}});
    for (const Case& c : {Case{"sig.psd", "8BPX" + std::string(40, '\0'), "Unknown PSD format:"},
                          Case{"big.psd", Psd(100000, 100000, {}), "Image size not supported: 100000 x 100000"},
                          Case{"wide.psd", Psd(4, 4, {huge}), "Image size not supported: 2147483647 x 1"},
                          Case{"deep.psd", Psd(4, 4, {}, 16), "PSD format not supported"},
                          Case{"cmyk.psd", Psd(4, 4, {}, 8, 4), "PSD format not supported"},
                          Case{"zip.psd", zip, "PSD compression not supported: "}}) {
        std::string path = PathOf(c.name);
        PutFile(path, c.bytes);
        ErrorSink sink;
        bool ok = true;
        Held b(LoadBitmap(path, &ok));
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(sink.Last().rfind(c.message, 0), 0u) << c.name << ": " << sink.Last();
    }
    // No layers: the canvas of the document size, and false.
    auto* psd = new CPhotoshop(1);
    Held held(psd);
    PutFile(PathOf("flat.psd"), Psd(7, 5, {}));
    EXPECT_FALSE(psd->ReadFile(PathOf("flat.psd").c_str()));
    EXPECT_EQ(psd->CanvasWidth(), 7);
    EXPECT_EQ(psd->CanvasHeight(), 5);
    EXPECT_EQ(psd->Count(), 0);
}

TEST(PhotoshopInterop, ImageMagickLayersReadPlacedAndEqual) {
    if (!HasProgram("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    std::string path = PathOf("magick.psd");
    ASSERT_TRUE(Convert("-size 40x30 xc:white \\( -size 10x8 gradient:red-yellow -set label Warm -repage +5+6 \\) "
                        "\\( -size 6x4 xc:blue -set label Cold -repage +20+10 \\) -depth 8 '" + path + "'"));
    bool ok = false;
    Held b(LoadBitmap(path, &ok));
    ASSERT_TRUE(ok);
    ASSERT_EQ(b->Count(), 2);
    CBitmap* warm = Child(b.get(), 0);
    EXPECT_STREQ(warm->GetName(), "Warm");
    EXPECT_EQ(warm->CanvasWidth(), 10);
    EXPECT_DOUBLE_EQ(warm->GetX(), 5 + 5.0);
    EXPECT_DOUBLE_EQ(warm->GetY(), 6 + 4.0);
    ASSERT_TRUE(Convert("-size 10x8 gradient:red-yellow -depth 8 '" + PathOf("warm.ppm") + "'"));
    EXPECT_EQ(DifferingPixels(PathOf("warm.ppm"), WritePpm(warm, "warm_ours.ppm")), 0);
    CBitmap* cold = Child(b.get(), 1);
    EXPECT_STREQ(cold->GetName(), "Cold");
    EXPECT_EQ(bitmap_test::ColorAt(cold, 5, 3), (std::vector<int>{0, 0, 255}));
}

}  // namespace
