// Photoshop documents read as layers: documents written byte by byte here for the cases ImageMagick
// cannot make (hidden, empty and one-channel layers, refused headers), and ImageMagick's layered files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "image_file_support.h"
#include "object/array.h"
#include "support/error_sink.h"

using namespace image_test;

namespace {

// Builds Photoshop documents in memory, writes them to the test folder and checks the layers,
// pixels or error messages that reading them gives. Numbers are appended high byte first; a part
// that needs a length in front is built in its own string, measured and then joined. Raw and
// Encoded make channels, Psd wraps layers in a document and FlatPsd makes one without layers, both
// starting from the same header. Tests read either through LoadBitmap, which includes the
// extension dispatch, or through CPhotoshop::ReadFile directly. The interop tests take
// ImageMagick's files and pixels as the reference instead.
void Be(std::string& s, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}

// One layer channel: ids 0, 1 and 2 are red, green and blue, and -1 is transparency. The data is
// written as it stands, so a test can make it disagree with the layer's size.
struct Channel {
    int16_t id;
    std::string data;       // with its compression word
    // Zero means "write the real length", which includes the two-byte compression word.
    uint32_t declared = 0;  // a length written in place of the data's own
};

// Bottom and right are exclusive: {2, 3, 6, 8} is a layer 5 wide and 4 high.
struct Layer {
    int32_t top, left, bottom, right;
    std::string name;
    bool hidden;
    std::vector<Channel> channels;
    uint32_t maskLength = 0;  // written as the layer mask data length, with no data after it
};

// A raw channel of n bytes of value v.
Channel Raw(int16_t id, size_t n, uint8_t v) { return Channel{id, std::string("\0\0", 2) + std::string(n, static_cast<char>(v))}; }

// PackBits rows as literal runs of at most 128 bytes.
std::string PackRow(const std::string& row) {
    std::string out;
    for (size_t at = 0; at < row.size(); at += 128) {
        size_t n = std::min<size_t>(128, row.size() - at);
        // A count byte of 0 to 127 announces that many plus one literal bytes, hence the limit of
        // 128 per run. A 5-byte row becomes 0x04 and its 5 bytes, one longer than before; repeat
        // runs are not produced here.
        out += static_cast<char>(n - 1);
        out += row.substr(at, n);
    }
    return out;
}

// Planes of w x h bytes in one compression, as a layer channel or the flattened image stores them
// after the compression word: raw planes one after another; PackBits row counts of every plane, then
// the rows; zlib over every plane's rows, with prediction each byte less the one before it in its row.
std::string EncodePlanes(const std::vector<std::string>& planes, uint32_t w, uint32_t h, uint16_t compression) {
    std::string body;
    if (compression == 0) {
        for (const std::string& p : planes) body += p;
    } else if (compression == 1) {
        // Rows are collected apart because the counts of all planes come before the first row. Two
        // planes of 5 x 3 give six two-byte counts, then six rows of 6 bytes.
        std::string rows;
        for (const std::string& p : planes)
            for (uint32_t y = 0; y < h; ++y) {
                std::string packed = PackRow(p.substr(y * w, w));
                Be(body, static_cast<uint32_t>(packed.size()), 2);
                rows += packed;
            }
        body += rows;
    } else {
        std::string all;
        for (const std::string& p : planes)
            for (uint32_t y = 0; y < h; ++y) {
                std::string row = p.substr(y * w, w);
                // Runs from right to left so that row[x - 1] still holds its original value when
                // it is subtracted: 10 20 30 becomes 10 10 10. Differences wrap modulo 256.
                if (compression == 3)
                    for (uint32_t x = w - 1; x >= 1; --x) row[x] = static_cast<char>(row[x] - row[x - 1]);
                all += row;
            }
        // compressBound gives the worst-case size for the buffer; compress then overwrites n with
        // the size really used, and the rest is cut off.
        uLongf n = compressBound(all.size());
        std::string packed(n, '\0');
        compress(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(all.data()), all.size());
        body = packed.substr(0, n);
    }
    return body;
}

Channel Encoded(int16_t id, const std::string& plane, uint32_t w, uint32_t h, uint16_t compression) {
    std::string data;
    Be(data, compression, 2);
    return Channel{id, data + EncodePlanes({plane}, w, h, compression)};
}

// The fixed part is 26 bytes, with height before width, and the two empty sections after it add 8.
// The layer section therefore starts at offset 34, which tests that patch bytes rely on.
std::string Header(uint32_t w, uint32_t h, uint16_t channels, uint16_t depth, uint16_t mode) {
    std::string s = "8BPS";
    Be(s, 1, 2);
    s += std::string(6, '\0');
    Be(s, channels, 2);
    Be(s, h, 4);
    Be(s, w, 4);
    Be(s, depth, 2);
    Be(s, mode, 2);
    Be(s, 0, 4);  // colour mode data
    Be(s, 0, 4);  // image resources
    return s;
}

// A document without layers whose flattened image is the planes.
std::string FlatPsd(uint32_t w, uint32_t h, uint16_t mode, const std::vector<std::string>& planes, uint16_t compression) {
    std::string s = Header(w, h, static_cast<uint16_t>(planes.size()), 8, mode);
    // An empty layer and mask section, so the compression word of the flattened image follows at
    // once.
    Be(s, 0, 4);
    Be(s, compression, 2);
    return s + EncodePlanes(planes, w, h, compression);
}

// The header declares three channels whatever the layers hold, and no flattened image follows the
// layer section.
std::string Psd(uint32_t w, uint32_t h, const std::vector<Layer>& layers, uint16_t depth = 8, uint16_t mode = 3) {
    std::string s = Header(w, h, 3, depth, mode);
    if (layers.empty()) {
        Be(s, 0, 4);
        return s;
    }
    std::string info;
    // This count lands at file offset 42: 34 bytes of header, then the section length and the
    // layer info length, 4 bytes each.
    Be(info, static_cast<uint32_t>(layers.size()), 2);
    for (const Layer& l : layers) {
        Be(info, static_cast<uint32_t>(l.top), 4);
        Be(info, static_cast<uint32_t>(l.left), 4);
        Be(info, static_cast<uint32_t>(l.bottom), 4);
        Be(info, static_cast<uint32_t>(l.right), 4);
        Be(info, static_cast<uint32_t>(l.channels.size()), 2);
        for (const Channel& c : l.channels) {
            Be(info, static_cast<uint16_t>(c.id), 2);
            // The declared length replaces only the number in the record; the channel's real bytes
            // are still what gets written later.
            Be(info, c.declared != 0 ? c.declared : static_cast<uint32_t>(c.data.size()), 4);
        }
        info += "8BIMnorm";
        info += static_cast<char>(255);
        info += '\0';
        // Bit 1 of the flags byte marks a layer as hidden; the bytes around it are opacity,
        // clipping and a filler.
        info += static_cast<char>(l.hidden ? 2 : 0);
        info += '\0';
        // The name is a length byte plus its text, padded with the length byte counted: "Red box"
        // fills 8 bytes exactly, "Hidden" takes 7 and gets one zero.
        std::string name(1, static_cast<char>(l.name.size()));
        name += l.name;
        while (name.size() % 4 != 0) name += '\0';
        // The 8 covers the mask length and the blending ranges length that follow. Mask data
        // promised by maskLength is not counted, so a large value there contradicts this size.
        Be(info, static_cast<uint32_t>(8 + name.size()), 4);
        Be(info, l.maskLength, 4);
        Be(info, 0, 4);
        info += name;
    }
    // Pixel data comes only after the last record, in the same layer and channel order, since
    // nothing but the recorded lengths tells a reader where each channel begins.
    for (const Layer& l : layers)
        for (const Channel& c : l.channels) info += c.data;
    std::string section;
    // Two nested lengths: the inner one counts the layer info, the outer one that info plus the
    // inner length's own 4 bytes.
    Be(section, static_cast<uint32_t>(info.size()), 4);
    section += info;
    Be(s, static_cast<uint32_t>(section.size()), 4);
    s += section;
    return s;
}

CBitmap* Child(CBitmap* b, int32_t i) { return AsBitmap(b->ItemAt(i)); }

TEST(PhotoshopFiles, UnpackBitsRepeatsAndCopies) {
    // 0xFE is -2 as a signed byte and repeats the next byte 1 + 2 = 3 times; 0x01 copies the next
    // two bytes. Together they give 7 7 7 1 2.
    const uint8_t source[] = {0xFE, 0x07, 0x01, 0x01, 0x02};
    uint8_t out[8] = {};
    EXPECT_EQ(UnpackBits(out, source, 5, 8), 5);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{7, 7, 7, 1, 2}));
    // Output past the width is dropped; a run cut off by the row's byte count stops there.
    uint8_t narrow[2] = {};
    EXPECT_EQ(UnpackBits(narrow, source, 5, 2), 2);
    // With 3 source bytes the repeat gives its three values, and the 0x01 that follows has no
    // bytes left to copy, so it adds nothing.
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
    // (4, 3) is the last pixel of the 5 x 4 layer. Bytes lie in the order blue, green, red, alpha,
    // the reverse of the colour channel ids.
    const uint8_t* p = red->GetBitmapData()->PixelAddress(4, 3);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{20, 10, 200, 128}));
    // An element's position is its centre: left 3 plus half of width 5, and top 2 plus half of
    // height 4.
    EXPECT_DOUBLE_EQ(red->GetX(), 3 + 2.5);
    EXPECT_DOUBLE_EQ(red->GetY(), 2 + 2.0);
    EXPECT_TRUE(red->IsVisible());
    CBitmap* hidden = Child(b.get(), 1);
    EXPECT_FALSE(hidden->IsVisible());
    // Without a -1 channel the layer gets the format that has no alpha.
    EXPECT_EQ(hidden->GetBitmapData()->format, kPixelBgr);
    CBitmap* grey = Child(b.get(), 2);
    // The layer has only channel 0, yet its value shows in all three colours, so a lone channel
    // reads as grey, not as red.
    EXPECT_EQ(bitmap_test::ColorAt(grey, 2, 1), (std::vector<int>{77, 77, 77}));
}

TEST(PhotoshopFiles, RefusedDocumentsAndLayers) {
    EnsureFileTypes();
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // One row of 2147483647 pixels with no pixel data behind it: the size in the record alone has
    // to cause the refusal.
    Layer huge{0, 0, 1, static_cast<int32_t>(0x7FFFFFFF), "Wide", false, {Raw(0, 0, 0)}};
    // Compression word 4 lies outside the known values 0 to 3. The explicit length 6 is needed
    // because the literal starts with a zero byte.
    std::string packed = Psd(4, 4, {{0, 0, 2, 2, "Odd", false, {Channel{0, std::string("\0\x04xxxx", 6)}}}});
    for (const Case& c : {Case{"sig.psd", "8BPX" + std::string(40, '\0'), "Unknown PSD format:"},
                          Case{"big.psd", Psd(100000, 100000, {}), "Image size not supported: 100000 x 100000"},
                          Case{"wide.psd", Psd(4, 4, {huge}), "Image size not supported: 2147483647 x 1"},
                          Case{"deep.psd", Psd(4, 4, {}, 16), "PSD format not supported"},
                          Case{"cmyk.psd", Psd(4, 4, {}, 8, 4), "PSD format not supported"},
                          Case{"packed.psd", packed, "PSD compression not supported: "}}) {
        std::string path = PathOf(c.name);
        PutFile(path, c.bytes);
        ErrorSink sink;
        // Starts as true, so the false checked below must have come from the load.
        bool ok = true;
        Held b(LoadBitmap(path, &ok));
        EXPECT_FALSE(ok) << c.name;
        // rfind with position 0 succeeds only when the message starts with the expected text; what
        // follows it is left open.
        EXPECT_EQ(sink.Last().rfind(c.message, 0), 0u) << c.name << ": " << sink.Last();
    }
}

TEST(PhotoshopFiles, FlattenedDocumentsReadTheirImageInEveryCompression) {
    // Red, green and blue planes of a 5 x 3 image with a transparency plane; a grey document with
    // one plane.
    const uint32_t w = 5, h = 3;
    std::string red, green, blue, alpha;
    // The values stay in byte range: at i = 14 red is 238, green 129 and alpha 154. The first row
    // is fully opaque and the later ones are not, so a misplaced or ignored transparency plane
    // shows up.
    for (uint32_t i = 0; i < w * h; ++i) {
        red += static_cast<char>(i * 17);
        green += static_cast<char>(255 - i * 9);
        blue += static_cast<char>((i * 53) & 255);
        alpha += static_cast<char>(i < 5 ? 255 : i * 11);
    }
    for (uint16_t compression : {0, 1, 2, 3}) {
        // The typed pointer is for calling ReadFile, while Held keeps the element alive until the
        // end of the loop body.
        auto* psd = new CPhotoshop(1);
        Held held(psd);
        std::string path = PathOf("flat" + std::to_string(compression) + ".psd");
        PutFile(path, FlatPsd(w, h, 3, {red, green, blue, alpha}, compression));
        ASSERT_TRUE(psd->ReadFile(path.c_str())) << compression;
        // Without layers there are no children; the image goes into the document element's own
        // bitmap.
        EXPECT_EQ(psd->Count(), 0);
        CBitmapData* d = psd->GetBitmapData();
        ASSERT_EQ(d->width, 5);
        for (uint32_t i = 0; i < w * h; ++i) {
            const uint8_t* p = d->PixelAddress(static_cast<int32_t>(i % w), static_cast<int32_t>(i / w));
            ASSERT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
                      (std::vector<int>{static_cast<uint8_t>(blue[i]), static_cast<uint8_t>(green[i]),
                                        static_cast<uint8_t>(red[i]), static_cast<uint8_t>(alpha[i])}))
                << compression << " pixel " << i;
        }
        Held grey(new CPhotoshop(1));
        PutFile(path, FlatPsd(w, h, 1, {green}, compression));
        ASSERT_TRUE(static_cast<CPhotoshop*>(grey.get())->ReadFile(path.c_str())) << compression;
        const uint8_t* p = grey->GetBitmapData()->PixelAddress(4, 2);
        // The last pixel has i = 14, so its grey is 255 - 14 * 9 = 129, repeated in each colour;
        // with no transparency plane alpha comes out as 255.
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{129, 129, 129, 255})) << compression;
    }
}

TEST(PhotoshopFiles, ZipLayerChannelsDecodeWithAndWithoutPrediction) {
    const uint32_t w = 6, h = 4;
    std::string ramp, flat(w * h, '\x40');
    // The ramp ends at 23 * 10 = 230, so no value wraps and i * 10 can be compared directly below.
    for (uint32_t i = 0; i < w * h; ++i) ramp += static_cast<char>(i * 10);
    for (uint16_t compression : {1, 2, 3}) {
        std::string path = PathOf("ziplayer" + std::to_string(compression) + ".psd");
        PutFile(path, Psd(10, 10, {{1, 2, 1 + h, 2 + w, "Ramp", false,
                                    {Encoded(0, ramp, w, h, compression), Encoded(1, flat, w, h, compression),
                                     Encoded(2, ramp, w, h, compression), Encoded(-1, flat, w, h, compression)}}}));
        bool ok = false;
        Held b(LoadBitmap(path, &ok));
        ASSERT_TRUE(ok) << compression;
        ASSERT_EQ(b->Count(), 1);
        CBitmap* layer = Child(b.get(), 0);
        for (uint32_t i = 0; i < w * h; ++i) {
            const uint8_t* p = layer->GetBitmapData()->PixelAddress(static_cast<int32_t>(i % w), static_cast<int32_t>(i / w));
            // Blue and red carry the ramp, green and alpha the constant 0x40, so channels decoded
            // into the wrong place are noticed.
            ASSERT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
                      (std::vector<int>{static_cast<int>(i * 10), 0x40, static_cast<int>(i * 10), 0x40}))
                << compression << " pixel " << i;
        }
    }
}

TEST(PhotoshopFiles, HostileDocumentsAreRefusedByNameAndReason) {
    EnsureFileTypes();
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    std::string base = Psd(8, 8, {{0, 0, 2, 2, "A", false, {Raw(0, 4, 9)}}});
    std::string manyLayers = base;
    // Offset 42 is the high byte of the layer count. A negative count stands for its absolute
    // value, so the document now promises 32768 records and holds one.
    manyLayers[42] = '\x80';  // the layer count: -32768
    manyLayers[43] = '\0';
    // 65,535 colour channels of an 8192 x 8192 layer, each only its compression word.
    Layer wide{0, 0, 8192, 8192, "Wide", false, std::vector<Channel>(65535, Raw(0, 0, 0))};
    Layer endless{0, 0, 2, 2, "Endless", false, {Channel{0, std::string("\0\0", 2) + std::string(4, '\1'), 0x7FFFFFFF}}};
    // A PackBits row whose count runs past the channel's data.
    std::string badRow = std::string("\0\x01\0\x02\0\x40\x01\x05\x05", 9);
    // Six 8192 x 8192 layers of one PackBits channel each, 16 KB of empty rows: 1.1 GB of bitmaps.
    std::vector<Layer> heavy(6, Layer{0, 0, 8192, 8192, "Big", false,
                                      {Channel{0, std::string("\0\x01", 2) + std::string(2 * 8192, '\0')}}});
    // The record's extra data is 16 bytes long, 8 for the two lengths and 8 for the padded name,
    // so a mask of 1000 bytes cannot fit inside it.
    Layer masked{0, 0, 2, 2, "Mask", false, {Raw(0, 4, 9)}, 1000};
    // Each document breaks a different length or limit. In flat.psd the cut at 40 keeps 34 bytes
    // of header, the empty section's 4 and the compression word, leaving no pixel at all; in
    // row.psd the second row claims 0x40 bytes where only 3 remain for both rows.
    for (const Case& c :
         {Case{"header.psd", base.substr(0, 10), "PSD file cut short: "},
          Case{"count.psd", manyLayers, "PSD file cut short: "},
          Case{"channels.psd", Psd(4, 4, {wide}), "PSD channel data cut short: "},
          Case{"endless.psd", Psd(4, 4, {endless}), "PSD file cut short: "},
          Case{"row.psd", Psd(4, 4, {{0, 0, 2, 2, "Row", false, {Channel{0, badRow}}}}), "PSD channel data cut short: "},
          Case{"zip.psd", Psd(4, 4, {{0, 0, 2, 2, "Zip", false, {Channel{0, std::string("\0\x02xxxx", 6)}}}}),
               "PSD channel data damaged: "},
          Case{"heavy.psd", Psd(4, 4, heavy), "PSD layers too large for memory: "},
          Case{"mask.psd", Psd(4, 4, {masked}), "PSD layer record damaged: "},
          Case{"flat.psd", FlatPsd(4, 4, 3, {std::string(16, 'a')}, 0).substr(0, 40), "PSD file cut short: "}}) {
        std::string path = PathOf(c.name);
        PutFile(path, c.bytes);
        ErrorSink sink;
        Held b(new CPhotoshop(1));
        EXPECT_FALSE(static_cast<CPhotoshop*>(b.get())->ReadFile(path.c_str())) << c.name;
        // The whole list is compared, so a second message for the same failure fails the test as
        // well.
        EXPECT_EQ(sink.Texts(), std::vector<std::string>{c.message + path}) << c.name;
        // A refused document must not leave behind layers that were read before the error.
        EXPECT_EQ(b->Count(), 0) << c.name;
    }
    // Channels the bitmap does not show need no memory: 65,535 of them leave the layer without pixels.
    // Nor does a layer of no height, however wide.
    Layer unshown{0, 0, 8192, 8192, "Unshown", false, std::vector<Channel>(65535, Raw(7, 0, 0))};
    // The width equals that of the refused layer in wide.psd, but the height is 0 instead of 1, so
    // there are no pixels and the document is accepted.
    Layer line{0, 0, 0, 0x7FFFFFFF, "Line", false, {Raw(0, 0, 0), Raw(1, 0, 0)}};
    PutFile(PathOf("unshown.psd"), Psd(4, 4, {unshown, line}));
    ErrorSink sink;
    Held b(new CPhotoshop(1));
    EXPECT_TRUE(static_cast<CPhotoshop*>(b.get())->ReadFile(PathOf("unshown.psd").c_str()));
    EXPECT_TRUE(sink.Texts().empty());
    EXPECT_EQ(b->Count(), 0);
}

TEST(PhotoshopFiles, EveryCutOfALayeredDocumentIsReportedAsCutShort) {
    std::string whole = Psd(8, 8, {{0, 0, 2, 3, "Packed", false, {Encoded(0, "abcdef", 3, 2, 1), Raw(-1, 6, 200)}},
                                   {1, 1, 3, 3, "Raw", true, {Raw(0, 4, 1), Raw(1, 4, 2), Raw(2, 4, 3)}}});
    std::string path = PathOf("cut.psd");
    for (size_t i = 1; i <= 10; ++i) {
        // Spreads ten cuts between the signature and the last byte. The document is 210 bytes
        // long, so they run from 4 + 20 = 24, inside the header, to 4 + 205 = 209, one byte short
        // of complete.
        size_t at = 4 + (whole.size() - 5) * i / 10;
        PutFile(path, whole.substr(0, at));
        ErrorSink sink;
        Held b(new CPhotoshop(1));
        EXPECT_FALSE(static_cast<CPhotoshop*>(b.get())->ReadFile(path.c_str())) << at;
        EXPECT_EQ(sink.Texts(), std::vector<std::string>{"PSD file cut short: " + path}) << at;
    }
}

TEST(PhotoshopInterop, ImageMagickLayersReadPlacedAndEqual) {
    if (!HasProgram("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    std::string path = PathOf("magick.psd");
    // The first image, the white canvas, becomes the flattened picture, so only the two in
    // parentheses are expected as children. Their labels turn into layer names and the -repage
    // offsets into positions.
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
    // Zero means every pixel is equal; a comparison that could not run returns -1 and fails here
    // too.
    EXPECT_EQ(DifferingPixels(PathOf("warm.ppm"), WritePpm(warm, "warm_ours.ppm")), 0);
    CBitmap* cold = Child(b.get(), 1);
    EXPECT_STREQ(cold->GetName(), "Cold");
    EXPECT_EQ(bitmap_test::ColorAt(cold, 5, 3), (std::vector<int>{0, 0, 255}));
}

// ImageMagick's file without its layer and mask section: what remains is its flattened image.
std::string WithoutLayers(const std::string& bytes) {
    // Each byte goes through uint8_t first, because a plain char of 0x80 or more may be negative
    // and would fill the upper bits when widened.
    auto be32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 | static_cast<uint8_t>(bytes[at + 3]);
    };
    // The first variable-length section follows the 26 fixed header bytes. Each step skips a
    // 4-byte length and the data it counts.
    size_t at = 26;
    at += 4 + be32(at);  // colour mode data
    at += 4 + be32(at);  // image resources
    std::string out = bytes.substr(0, at) + std::string(4, '\0');
    // Copying resumes after the old section, at the flattened image's compression word, while the
    // four zero bytes before it stand for an empty section.
    return out + bytes.substr(at + 4 + be32(at));
}

TEST(PhotoshopInterop, RleAndZipFilesLayeredAndFlattenedEqualImageMagick) {
    if (!HasProgram("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    for (const char* compression : {"RLE", "Zip", "None"}) {
        std::string name = std::string("im_") + compression;
        std::string layered = PathOf(name + ".psd");
        // The fixed seed makes the plasma repeatable, and the odd size of 37 x 23 exposes readers
        // that assume padded or even rows.
        ASSERT_TRUE(Convert("-seed 7 -size 37x23 plasma:red-blue -depth 8 -compress " + std::string(compression) +
                            " '" + layered + "'"));
        // The layer, against ImageMagick's own reading of it.
        bool ok = false;
        Held b(LoadBitmap(layered, &ok));
        ASSERT_TRUE(ok) << compression;
        ASSERT_EQ(b->Count(), 1) << compression;
        // In ImageMagick's numbering [0] is the flattened image and [1] the first layer, which
        // corresponds to child 0 here.
        ASSERT_TRUE(Convert("'" + layered + "[1]' -depth 8 '" + PathOf(name + "_layer.ppm") + "'"));
        EXPECT_EQ(DifferingPixels(PathOf(name + "_layer.ppm"), WritePpm(Child(b.get(), 0), name + "_ours.ppm")), 0)
            << compression;
        // The flattened image of the same file once its layers are taken out.
        std::string flat = PathOf(name + "_flat.psd");
        PutFile(flat, WithoutLayers(GetFile(layered)));
        // The flag can be reused because LoadBitmap assigns it on every call that passes it, so
        // the true from the layered file does not carry over.
        Held f(LoadBitmap(flat, &ok));
        ASSERT_TRUE(ok) << compression;
        EXPECT_EQ(f->Count(), 0);
        ASSERT_TRUE(Convert("'" + flat + "[0]' -depth 8 '" + PathOf(name + "_flat.ppm") + "'"));
        EXPECT_EQ(DifferingPixels(PathOf(name + "_flat.ppm"), WritePpm(f.get(), name + "_flat_ours.ppm")), 0)
            << compression;
    }
}

}  // namespace
