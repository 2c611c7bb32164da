// Bitmap elements in SWF exports: the record chosen by compression mode, the quality table of the
// lossless 32-bit image, the source JPEG file, shared characters, the bitmap fill shape; djpeg decodes
// every JPEG payload and the alpha data inflate to one byte per pixel.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "swf/swf_export.h"
#include "object/model_setup.h"
#include "raster/bitmap_data.h"
#include "raster/formats/image_formats.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "swf/swf_bitmap_export.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"
#include "swf/swf_test_util.h"
#include "swf_movies.h"
#include "values/value_units.h"

using namespace swf_test;
namespace fs = std::filesystem;

namespace {

// An export with a project that gives its settings.
class ProjectTarget : public CSwfExport {
public:
    // The target holds its own reference to the project and the destructor gives it back, so the
    // settings last as long as the export. FillShapeAndSmoothing depends on the text "best",
    // because smooth_render "project" defers to it.
    ProjectTarget() {
        project = new CObject(1);
        AddReference(project);
        project->DeclareNumber("compression_quality", 90, 1);
        project->DeclareText("swf_quality", "best", 1);
    }
    ~ProjectTarget() override { ReleaseReference(project); }
};

void SetText(CObject* o, const char* name, const char* v) { o->SetPropertyUnit(name, NewStringUnit(v), 0, nullptr); }
void SetNumber(CObject* o, const char* name, double v) { o->SetPropertyUnit(name, NewNumberUnit(v), 0, nullptr); }

// A bitmap of bands, one colour per band (distinct in their upper five bits); 32-bit canvases get an
// alpha ramp across.
template <class T = CBitmap>
T* Bands(int32_t w, int32_t h, PixelFormat format, int32_t bands) {
    EnsureTypeRegistry();
    // The element is returned with one reference held for the caller, so each test has to end with
    // ReleaseReference on it.
    T* b = new T(1);
    AddReference(b);
    // The && chain fixes the order: size and format first, then a palette for indexed canvases
    // alone, then the pixels. The code below writes into the data these calls set up.
    EXPECT_TRUE(b->SetBitmapSize(w, h, format) && (format != kPixelIndexed || b->AllocatePalette()) &&
                b->AllocateBitmap());
    CBitmapData* d = b->GetBitmapData();
    // The first two bytes of an entry step by 8 and wrap at a byte, so entry 32 repeats entry 0;
    // the tests use at most six indexed bands. The third byte stays 64, so no entry made here is
    // all zero, which the keyed palette test relies on.
    if (format == kPixelIndexed)
        for (int32_t i = 0; i < 256; ++i)
            d->palette[i * 3] = uint8_t(i * 8), d->palette[i * 3 + 1] = uint8_t(255 - i * 8), d->palette[i * 3 + 2] = 64;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Integer division keeps the index below bands. With w 64 and 6 bands, x 10 gives 60 /
            // 64 = 0, x 11 gives 66 / 64 = 1 and x 63 gives 378 / 64 = 5.
            int32_t band = x * bands / w;
            uint8_t* p = d->PixelAt(x, y);
            if (format == kPixelIndexed) {
                p[0] = uint8_t(band);
            } else {
                // Each channel moves by at least 8 per band, enough to change its upper five bits.
                // Ten bands, the largest count used here, end at 216, 56 and 112, so nothing
                // wraps.
                p[0] = uint8_t(band * 24), p[1] = uint8_t(200 - band * 16), p[2] = uint8_t(40 + band * 8);
                if (format == kPixelBgra)
                    p[3] = uint8_t(255 - x * 255 / w);
            }
        }
    return b;
}

struct Record {
    int32_t code = 0;
    std::vector<uint8_t> body;
    // The body opens with a two-byte character id, so a lossless record has its format byte at
    // index 2. A body too short to have one gives -1.
    int32_t Format() const { return body.size() > 2 ? body[2] : -1; }
};

// Takes ownership of the tag: the bytes are copied out before the tag is deleted, so callers have
// nothing to free. A null tag leaves code 0 and an empty body.
Record Take(CSwfCharacterTag* tag) {
    Record r;
    if (tag != nullptr) {
        r.code = tag->code;
        r.body.assign(tag->body.data, tag->body.data + tag->body.length);
        delete tag;
    }
    return r;
}

// The JPEG bytes of a JPEG2 or JPEG3 record.
std::vector<uint8_t> JpegPayload(const Record& r) {
    // In a JPEG2 record two id bytes and four more precede the image, and two follow it. The cmp
    // check in the source file test passes only if exactly these are cut off.
    if (r.code == 21)
        return std::vector<uint8_t>(r.body.begin() + 6, r.body.end() - 2);
    // JPEG3 stores the length of the JPEG part as four bytes, lowest first, after the id: 34 12 00
    // 00 in hex is 0x1234, or 4660 bytes. The top byte is widened to unsigned before the shift so
    // that it cannot run into the sign bit.
    uint32_t n = r.body[2] | r.body[3] << 8 | r.body[4] << 16 | uint32_t(r.body[5]) << 24;
    return std::vector<uint8_t>(r.body.begin() + 6, r.body.begin() + 6 + n);
}

std::vector<uint8_t> InflatedAlpha(const Record& r, size_t expected) {
    uint32_t n = r.body[2] | r.body[3] << 8 | r.body[4] << 16 | uint32_t(r.body[5]) << 24;
    // The 16 spare bytes let slightly overlong alpha data inflate and show up as a wrong size.
    // Anything longer makes uncompress fail and gives an empty vector, so the caller's size check
    // catches both.
    std::vector<uint8_t> out(expected + 16);
    uLongf size = out.size();
    const uint8_t* z = r.body.data() + 6 + n;
    if (uncompress(out.data(), &size, z, uLong(r.body.size() - 6 - n)) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

class BitmapExport : public SwfTest {};

TEST_F(BitmapExport, QualityTableDropsLowBits) {
    struct Row {
        double quality;
        int32_t from, to;
    };
    // Low bits are expected to be set, not cleared: at quality 20, 100 | 31 is 127 and 200 | 31 is
    // 223, while 0 stays 0. At 80 the values 100 and 200 change in two bits, but 1 goes up to 7.
    const Row rows[] = {{80, 200, 203}, {80, 100, 103}, {80, 1, 7}, {20, 100, 127}, {20, 200, 223},
                        {95, 1, 1},     {95, 200, 200}, {100, 127, 127}, {20, 0, 0}};
    for (const Row& row : rows) {
        uint8_t table[256];
        BuildLosslessQualityTable(row.quality, table);
        EXPECT_EQ(table[row.from], row.to) << row.quality << " " << row.from;
    }
}

TEST_F(BitmapExport, ModesChooseTheRecord) {
    struct Row {
        const char* mode;
        PixelFormat format;
        double quality;
        int32_t code, bitmapFormat;  // bitmapFormat only for lossless records
    };
    const Row rows[] = {
        {"gif", kPixelBgr, 90, 20, 3},      // colour-mapped, no transparency: DefineBitsLossless
        {"zip", kPixelBgra, 90, 36, 5},     // 32-bit with alpha
        {"zip", kPixelBgr, 90, 36, 5},
        {"jpeg", kPixelBgr, 90, 21, -1},    // JPEG2
        {"jpeg", kPixelBgra, 90, 35, -1},   // a 32-bit canvas keeps its alpha: JPEG3
        {"jpg", kPixelIndexed, 90, 20, 3},  // not a mode: auto, and a palette canvas goes lossless
        {"auto", kPixelIndexed, 90, 20, 3},
    };
    for (const Row& row : rows) {
        // Each row gets a new sink, so a message is blamed on the row that caused it. Even the
        // unknown mode "jpg" has to fall back without reporting anything.
        ErrorSink sink;
        ProjectTarget target;
        CBitmap* b = Bands(64, 32, row.format, 6);
        SetText(b, "compression_mode", row.mode);
        SetNumber(b, "compression_quality", row.quality);
        Record r = Take(ExportSwfBitmapData(target, b));
        EXPECT_EQ(r.code, row.code) << row.mode << " " << row.format;
        if (row.bitmapFormat >= 0) {
            EXPECT_EQ(r.Format(), row.bitmapFormat) << row.mode << " " << row.format;
        }
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
        ReleaseReference(b);
    }
}

TEST_F(BitmapExport, GifQualityKeepsColoursUpToItsShare) {
    ProjectTarget target;
    CBitmap* b = Bands(80, 8, kPixelBgr, 10);
    SetText(b, "compression_mode", "gif");
    SetNumber(b, "compression_quality", 90);  // 90 x 10 / 9 = 100 percent of the colours
    Record all = Take(ExportSwfBitmapData(target, b));
    ASSERT_EQ(all.code, 20);
    // Index 7 follows the id, the format byte and the two-byte width and height. Ten bands store 9
    // here; at quality 45 the share is 45 x 10 / 9 = 50 percent, so five colours remain and the
    // byte is 4.
    EXPECT_EQ(all.body[7] + 1, 10);  // the colour table's size less one
    SetNumber(b, "compression_quality", 45);  // half of them
    Record half = Take(ExportSwfBitmapData(target, b));
    EXPECT_EQ(half.body[7] + 1, 5);
    ReleaseReference(b);
}

TEST_F(BitmapExport, KeyedPaletteImageClearsTheKeyEntry) {
    ProjectTarget target;
    CBitmap* b = Bands(32, 8, kPixelIndexed, 4);
    b->SetTransparencyMode("index");
    // Index 2 is one of the four bands drawn (0 to 3), so the key entry is in use by real pixels
    // and cannot drop out as an unused colour.
    b->SetTransparencyIndex(2);
    SetText(b, "compression_mode", "gif");
    Record r = Take(ExportSwfBitmapData(target, b));
    ASSERT_EQ(r.code, 36);
    EXPECT_EQ(r.Format(), 3);
    // The colour table inflates to count x RGBA; exactly one entry is all zero.
    int32_t count = r.body[7] + 1;
    // The inflated data is the colour table followed by one index byte per pixel. Rows are padded
    // to four bytes, which adds nothing at width 32, and 64 bytes are left spare.
    std::vector<uint8_t> out(count * 4 + 32 * 8 + 64);
    uLongf size = out.size();
    ASSERT_EQ(uncompress(out.data(), &size, r.body.data() + 8, uLong(r.body.size() - 8)), Z_OK);
    int32_t clear = 0;
    for (int32_t i = 0; i < count; ++i)
        clear += out[i * 4] == 0 && out[i * 4 + 1] == 0 && out[i * 4 + 2] == 0 && out[i * 4 + 3] == 0;
    EXPECT_EQ(clear, 1);
    ReleaseReference(b);
}

// Interop: djpeg decodes every JPEG payload; JPEG3 alpha inflates to width x height.
TEST_F(BitmapExport, JpegPayloadsInteropDecodeAndAlphaInflates) {
    fs::path dir = fs::path(TestTempDir()) / "bitmap_jpeg";
    fs::create_directories(dir);
    for (PixelFormat format : {kPixelBgr, kPixelBgra}) {
        ProjectTarget target;
        CBitmap* b = Bands(40, 24, format, 5);
        SetText(b, "compression_mode", "jpeg");
        SetNumber(b, "compression_quality", 80);
        Record r = Take(ExportSwfBitmapData(target, b));
        ASSERT_TRUE(r.code == 21 || r.code == 35) << r.code;
        std::vector<uint8_t> jpeg = JpegPayload(r);
        // The format number in the name keeps the JPEG2 and JPEG3 payloads of the two passes in
        // separate files.
        std::string file = (dir / ("payload" + std::to_string(format) + ".jpg")).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before djpeg opens the file.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
        std::string output;
        EXPECT_EQ(RunCommand("djpeg -outfile /dev/null " + ShellQuote(file), output), 0) << output;
        if (r.code == 35) {
            std::vector<uint8_t> alpha = InflatedAlpha(r, 40 * 24);
            ASSERT_EQ(alpha.size(), 40u * 24u);
            EXPECT_EQ(alpha[0], 255);
            // Pixel 39 ends the first row: 255 - 39 * 255 / 40 = 255 - 248 = 7. The ramp is the
            // same on each row, so the check does not depend on row order.
            EXPECT_LT(alpha[39], 20);  // the ramp's right end
        }
        ReleaseReference(b);
    }
}

// Interop: an unedited .JPG at quality 100 goes out as the file's own bytes (cmp); once a pixel of the
// canvas changes, the canvas is encoded instead, so the edit is not lost.
TEST_F(BitmapExport, SourceJpegInteropOnlyWhileUnedited) {
    fs::path dir = fs::path(TestTempDir()) / "bitmap_source";
    fs::create_directories(dir);
    std::string file = (dir / "photo.JPG").string();
    {
        // The file is written by one element and read back by another, so the export below starts
        // from a canvas loaded from disk.
        CJpeg* made = Bands<CJpeg>(48, 32, kPixelBgr, 4);
        ASSERT_TRUE(made->WriteFile(file.c_str(), 90));
        ReleaseReference(made);
    }
    auto* jpeg = new CJpeg(1);
    AddReference(jpeg);
    ASSERT_TRUE(jpeg->ReadFile(file.c_str()));
    SetText(jpeg, "compression_mode", "auto");
    SetNumber(jpeg, "compression_quality", 100);
    ProjectTarget target;
    Record r = Take(ExportSwfBitmapData(target, jpeg));
    ASSERT_EQ(r.code, 21);
    std::vector<uint8_t> payload = JpegPayload(r);
    std::string out = (dir / "payload.jpg").string();
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(payload.data()), payload.size());
    std::string output;
    EXPECT_EQ(RunCommand("cmp " + ShellQuote(file) + " " + ShellQuote(out), output), 0) << output;

    // An edited canvas: one pixel made white.
    uint8_t* p = jpeg->GetBitmapData()->PixelAt(3, 3);
    // The pixel lies in the first band, which was drawn as 0, 200, 40, so white is a real change.
    // It is written through the raw pointer, and the element is not told afterwards.
    p[0] = p[1] = p[2] = 255;
    Record edited = Take(ExportSwfBitmapData(target, jpeg));
    ASSERT_NE(edited.code, 0);
    // Either outcome shows that the canvas was encoded: a lossless record, or a JPEG with other
    // bytes. The lossless case is tested first because JpegPayload cannot read such a record.
    EXPECT_TRUE(edited.code == 36 || JpegPayload(edited) != payload) << edited.code;
    ReleaseReference(jpeg);
}

TEST_F(BitmapExport, TwoElementsOnOneFileShareOneCharacter) {
    fs::path dir = fs::path(TestTempDir()) / "bitmap_shared";
    fs::create_directories(dir);
    std::string file = (dir / "shared.jpg").string();
    {
        CJpeg* made = Bands<CJpeg>(16, 16, kPixelBgr, 2);
        ASSERT_TRUE(made->WriteFile(file.c_str(), 90));
        ReleaseReference(made);
    }
    ProjectTarget target;
    std::vector<CJpeg*> elements;
    for (int i = 0; i < 2; ++i) {
        auto* e = new CJpeg(1);
        AddReference(e);
        ASSERT_TRUE(e->ReadFile(file.c_str()));
        elements.push_back(e);
        ExportBitmapElementSwf(target, e, nullptr, 0);
    }
    int32_t bitmaps = 0, shapes = 0;
    for (int32_t i = 0; i < target.movie->list.Count(); ++i) {
        // Shapes are picked out first so that a shape's own character id does not count it as a
        // bitmap. Tags that match neither test are left out.
        if (dynamic_cast<CSwfDefineShape*>(target.movie->list.At(i)) != nullptr)
            ++shapes;
        else if (target.movie->list.At(i)->GetCharacterId() > 0)
            ++bitmaps;
    }
    EXPECT_EQ(bitmaps, 1);
    EXPECT_EQ(shapes, 2);
    // Both names are references to the live placement lists, so the size check after the shadow
    // pass sees whatever that pass added.
    const auto& first = target.State(elements[0]).placements;
    const auto& second = target.State(elements[1]).placements;
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].flags, 256);
    // A depth holds one character at a time in SWF, so two elements visible together need
    // different depths.
    EXPECT_NE(first[0].depth, second[0].depth);
    // The shadow pass writes nothing.
    ExportBitmapElementSwf(target, elements[0], nullptr, 2);
    EXPECT_EQ(first.size(), 1u);
    for (CJpeg* e : elements)
        ReleaseReference(e);
}

TEST_F(BitmapExport, FillShapeAndSmoothing) {
    ProjectTarget target;
    CBitmap* b = Bands(10, 5, kPixelBgr, 2);
    // Bounds are in twips, 20 to a pixel: the requested 20 x 10 gives 400 x 200, whatever the
    // bitmap's own 10 x 5 size. The caller owns the returned shape and deletes it below.
    CSwfDefineShape* shape = ExportSwfBitmapFill(b, 7, 20, 10, false, true, true);
    EXPECT_EQ(shape->bounds.right, 400);
    EXPECT_EQ(shape->bounds.bottom, 200);
    auto* fill = static_cast<CSwfBitmapFill*>(shape->shape->fillStyles->styles.At(0));
    EXPECT_EQ(fill->bitmapId, 7);
    EXPECT_EQ(fill->fillType, 0x41);  // smoothed, not repeated
    delete shape;
    SetText(b, "smooth_render", "project");
    EXPECT_TRUE(IsSmoothRender(target, b));  // the project's quality is "best"
    SetText(b, "smooth_render", "off");
    EXPECT_FALSE(IsSmoothRender(target, b));
    ReleaseReference(b);
}

}  // namespace
