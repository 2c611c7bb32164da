// Gradients in exports: the SWF MATRIX for linear and radial placements, the fill records, the
// Gradient element as a stage-sized shape, and the SVG definition judged by xmllint and rsvg-convert
// against our own drawing of the same gradient.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "swf/swf_export.h"
#include "object/model_setup.h"
#include "raster/bitmap_data.h"
#include "raster/formats/image_formats.h"
#include "support/test_env.h"
#include "swf/swf_gradient.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"
#include "swf/swf_test_util.h"
#include "swf_movies.h"
#include "values/value_units.h"
#include "vector/gradient.h"

using namespace swf_test;
namespace fs = std::filesystem;

namespace {

// Both helpers go through SetPropertyUnit by property name, wrapping the value in a new unit, so
// the tests also cover how the gradient reads its text and number properties.
void SetNumber(CObject* o, const char* name, double v) { o->SetPropertyUnit(name, NewNumberUnit(v), 0, nullptr); }
void SetText(CObject* o, const char* name, const char* v) { o->SetPropertyUnit(name, NewStringUnit(v), 0, nullptr); }

// Gives each test a new gradient of its own, so stops, angles and scales set in one test cannot
// leak into the next. The expected texts below rest on its defaults: linear, 90 degrees, two
// opaque stops from white to 0xC0C0C0.
class GradientExport : public SwfTest {
protected:
    void SetUp() override {
        SwfTest::SetUp();
        EnsureTypeRegistry();
        gradient_ = new CGradient(true);
        // This reference is held until TearDown, so the gradient stays alive while the exporters
        // work on the bare pointer.
        AddReference(gradient_);
    }
    void TearDown() override {
        // Released before the base class tears down, in the reverse order of SetUp.
        ReleaseReference(gradient_);
        SwfTest::TearDown();
    }
    CGradient* gradient_ = nullptr;
};

TEST_F(GradientExport, MatrixTermsForLinearAndRadialPlacements) {
    // The expected scale and skew terms are 16.16 fixed point (65536 is 1.0) and the translations
    // are twips. In a linear row the axis across the gradient keeps the plain 65536 whatever the
    // box height is, while a radial row scales both axes: 50 x 20 / 32768 x 65536 = 2000. The
    // radial row at 30 degrees expects no skew, so the angle has no effect there.
    struct Row {
        const char* mode;
        double angle, scaleX, scaleY, offsetX, offsetY;
        SwfGradientMatrixTerms want;
    };
    // A 100 x 50 box at the origin: the 32768-twip square scales by 100 x 20 / 32768 across.
    const Row rows[] = {
        {"linear", 0, 100, 100, 0, 0, {4000, -65536, 0, 0, 1000, 500}},
        {"linear", 45, 100, 100, 0, 0, {2828, -46340, 1414, 46340, 1000, 500}},
        {"linear", 90, 100, 100, 0, 0, {0, 0, 2000, 65536, 1000, 500}},
        {"linear", 0, 0, 100, 0, 0, {4, -65536, 0, 0, 1000, 500}},  // scale_x 0 acts as 0.1 percent
        {"radial", 0, 100, 100, 0, 0, {4000, 2000, 0, 0, 1000, 500}},
        {"radial", 30, 0, 200, 10, -20, {4, 4000, 0, 0, 1200, 300}},
    };
    for (const Row& row : rows) {
        // All the rows share one gradient, so each sets all six properties; one left out would
        // keep the value of the row before.
        SetText(gradient_, "mode", row.mode);
        SetNumber(gradient_, "angle", row.angle);
        SetNumber(gradient_, "scale_x", row.scaleX);
        SetNumber(gradient_, "scale_y", row.scaleY);
        SetNumber(gradient_, "offset_x", row.offsetX);
        SetNumber(gradient_, "offset_y", row.offsetY);
        // The translation is the box centre moved by the offsets, which are percentages of the
        // box. In the last row x is 50 + 10 = 60 pixels or 1200 twips, and y is 25 - 10 = 15
        // pixels or 300 twips.
        SwfGradientMatrixTerms m = GradientMatrixTerms(gradient_, CRectF{0, 0, 100, 50});
        // Mode, angle and scale_x are enough to tell the six rows apart in a failure message.
        std::string what = std::string(row.mode) + " " + std::to_string(row.angle) + " " + std::to_string(row.scaleX);
        EXPECT_EQ(m.scaleX, row.want.scaleX) << what;
        EXPECT_EQ(m.scaleY, row.want.scaleY) << what;
        EXPECT_EQ(m.rotateSkew0, row.want.rotateSkew0) << what;
        EXPECT_EQ(m.rotateSkew1, row.want.rotateSkew1) << what;
        EXPECT_EQ(m.translateX, row.want.translateX) << what;
        EXPECT_EQ(m.translateY, row.want.translateY) << what;
    }
}

TEST_F(GradientExport, FillRecordsCarryEveryStopWithItsAlpha) {
    // The low byte of a stop colour is red, so 0x0000FF is pure red.
    gradient_->SetStopColor(2, 0x0000FF);  // a third stop, red, at 50 percent
    gradient_->SetStopAlpha(0, 128);
    SetText(gradient_, "mode", "radial");
    CSwfGradientFill* fill = ExportSwfGradient(gradient_, CRectF{0, 0, 10, 10});
    // 0x12 is the SWF fill type of a radial gradient; a linear one has 0x10.
    EXPECT_EQ(fill->linearFlag, 0x12);
    ASSERT_EQ(fill->gradient->records.Count(), 3);
    // Records are ordered by position, not by stop index: stop 2 at 50 percent comes between stops
    // 0 and 1.
    auto* first = static_cast<CSwfGradRecord*>(fill->gradient->records.At(0));
    auto* middle = static_cast<CSwfGradRecord*>(fill->gradient->records.At(1));
    auto* last = static_cast<CSwfGradRecord*>(fill->gradient->records.At(2));
    EXPECT_EQ(first->ratio, 0);
    EXPECT_EQ(first->colour.alpha, 128);
    // 50 percent of 255 is 127.5, and the fraction is dropped.
    EXPECT_EQ(middle->ratio, 127);
    EXPECT_EQ(middle->colour.red, 255);
    EXPECT_EQ(middle->colour.green, 0);
    EXPECT_EQ(last->ratio, 255);
    EXPECT_EQ(last->colour.red, 192);
    // The caller owns the returned fill.
    delete fill;
}

TEST_F(GradientExport, SvgDefinitionText) {
    gradient_->SetName("sky blue", 0);
    CString svg;
    // The space in the name becomes an underscore in the id. An unturned SVG gradient runs from
    // (0,0) to (1,0) in units of the box; the matrix below takes (1,0) to (-0.001,1), which points
    // it downwards.
    gradient_->WriteSvgGradient(svg);
    // The default gradient is linear at 90 degrees: the angle lies just above pi/2.
    EXPECT_STREQ(svg.data,
                 "<linearGradient id=\"sky_blue\" gradientTransform=\"matrix(-0.001,1,-1,-0.001,0,0)\">\r\n"
                 "<stop offset=\"0%\" stop-color=\"#FFFFFF\" />\r\n"
                 "<stop offset=\"100%\" stop-color=\"#C0C0C0\" />\r\n"
                 "</linearGradient>\r\n");
    // Radial: the scaled gradient stays centred; a stop with alpha 128 has an opacity of 50%.
    SetText(gradient_, "mode", "radial");
    // Half the width leaves (1 - 0.5) / 2 = 0.25 of the box on each side, hence the 0.25 in the
    // matrix. The angle is still 90, but the radial matrix has no rotation.
    SetNumber(gradient_, "scale_x", 50);
    gradient_->SetStopAlpha(1, 128);
    // WriteSvgGradient appends to the string, so it has to be emptied before the next exact
    // comparison.
    svg.Empty();
    gradient_->WriteSvgGradient(svg);
    EXPECT_STREQ(svg.data,
                 "<radialGradient id=\"sky_blue\" gradientTransform=\"matrix(0.5,0,0,1,0.25,0)\">\r\n"
                 "<stop offset=\"0%\" stop-color=\"#FFFFFF\" />\r\n"
                 "<stop offset=\"100%\" stop-color=\"#C0C0C0\" stop-opacity=\"50%\" />\r\n"
                 "</radialGradient>\r\n");
    // A linear stop with alpha writes no opacity.
    SetText(gradient_, "mode", "linear");
    // Stop 1 still has alpha 128 from the radial step, so a missing opacity comes from the mode
    // and not from opaque stops.
    svg.Empty();
    gradient_->WriteSvgGradient(svg);
    EXPECT_EQ(std::string(svg.data).find("opacity"), std::string::npos);
}

TEST_F(GradientExport, As3FillStatements) {
    CString code;
    gradient_->WriteAs3Fill(code, CRectF{10, 20, 110, 70});
    std::string text = code.data;
    // The box from (10,20) to (110,70) gives the size 100,50. Only the first digits of the angle,
    // about pi/2, are compared, which leaves its later decimals free.
    EXPECT_EQ(text.rfind("var matrix = new Matrix;\nmatrix.createGradientBox (100,50,1.5", 0), 0u) << text;
    EXPECT_NE(text.find(",0,0);\ngraphics.beginGradientFill (\"linear\",[0xFFFFFF,0xC0C0C0],[1,1],[0,255],matrix);\n"),
              std::string::npos)
        << text;
}

TEST_F(GradientExport, ElementWritesNothingInTheShadowPass) {
    CSwfExport target;
    EXPECT_EQ(ExportGradientElementSwf(target, gradient_, nullptr, 2), -1);
    EXPECT_EQ(target.movie->list.Count(), 0);
    CString svg;
    ExportGradientElementSvg(gradient_, svg, 2);
    EXPECT_EQ(svg.length, 0);
    // The same target is used again, so a count of exactly one tag also shows that the shadow pass
    // added none.
    int32_t id = ExportGradientElementSwf(target, gradient_, nullptr, 0);
    ASSERT_EQ(target.movie->list.Count(), 1);
    EXPECT_EQ(target.movie->list.At(0)->GetCharacterId(), id);
    // The placement must name the character id of the shape just written, or the frame would place
    // something else.
    const auto& placements = target.State(gradient_).placements;
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].characterId, id);
    EXPECT_EQ(placements[0].flags, 0);
}

// Interop: the SVG document of the gradient "sky blue" is valid SVG 1.1, and rsvg-convert draws it as
// our own renderer draws the gradient on the same box.
TEST_F(GradientExport, SvgOfSkyBlueInteropValidAndDrawnAsOurPreview) {
    gradient_->SetName("sky blue", 0);
    gradient_->SetStopColor(0, 0xEBCE87);  // 135, 206, 235
    gradient_->SetStopColor(1, 0x8B0000);  // dark blue
    fs::path dir = fs::path(TestTempDir()) / "gradient_svg";
    fs::create_directories(dir);
    struct Case {
        const char* name;
        const char* mode;
        double angle;
    };
    for (const Case& c : {Case{"vertical", "linear", 90}, Case{"horizontal", "linear", 0}, Case{"radial", "radial", 0}}) {
        SetText(gradient_, "mode", c.mode);
        SetNumber(gradient_, "angle", c.angle);
        CString body;
        body += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"100\" height=\"100\">\r\n";
        body += "<defs>\r\n";
        gradient_->WriteSvgGradient(body);
        body += "</defs>\r\n<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"url(#sky_blue)\" />\r\n</svg>\r\n";
        std::string svg = (dir / (std::string(c.name) + ".svg")).string();
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before xmllint and rsvg-convert read it.
        std::ofstream(svg) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                              "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
                           << body.data;
        std::string output;
        EXPECT_EQ(RunCommand("xmllint --noout --nonet --dtdvalid "
                             "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-SVG11-20110816/svg11.dtd " +
                                 ShellQuote(svg),
                             output),
                  0)
            << c.name << output;
        std::string theirs = (dir / (std::string(c.name) + "_rsvg.png")).string();
        // Asserted, since without this picture there is nothing to compare ours with.
        ASSERT_EQ(RunCommand("rsvg-convert -o " + ShellQuote(theirs) + " " + ShellQuote(svg), output), 0) << output;
        // Ours: the gradient drawn on a 100 x 100 canvas.
        auto* png = new CPng(1);
        AddReference(png);
        ASSERT_TRUE(png->SetBitmapSize(100, 100, kPixelBgr) && png->AllocateBitmap());
        ASSERT_TRUE(gradient_->DrawIntoCanvas(png->GetBitmapData(), nullptr));
        std::string ours = (dir / (std::string(c.name) + "_ours.png")).string();
        ASSERT_TRUE(png->WriteFile(ours.c_str(), 100));
        ReleaseReference(png);
        RunCommand("compare -metric AE -fuzz 6% " + ShellQuote(ours) + " " + ShellQuote(theirs) + " null:", output);
        EXPECT_LE(std::atoi(output.c_str()), 100) << c.name << ": " << output << " pixels differ of 10000";
    }
}

}  // namespace
