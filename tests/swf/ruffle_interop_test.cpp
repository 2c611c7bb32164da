// Movies built from records alone, played by Ruffle in headless Chromium: what the actions trace, a
// click on the button sprite, and screenshots compared with references drawn by cairo and PIL; the shape
// outline's DefineShape3 beside its SVG path drawn by rsvg-convert and validated by xmllint.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "swf/swf_export.h"
#include "swf/swf_shape.h"
#include "swf_brushes.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "swf/shape_outline.h"
#include "swf/swf_tags.h"
#include "swf_movies.h"

using namespace swf_test;
namespace fs = std::filesystem;

namespace {

// Splits without the line ends. A final newline adds no empty last line, and empty text gives an
// empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// An outline of lines and curves in two contours, red, without a line.
CShapeOutline* MakeOutline(CShapeBrush& brush) {
    // The reference added here belongs to the caller, which gives it back with ReleaseReference.
    auto* o = new CShapeOutline(&brush);
    AddReference(o);
    o->SetFlags(true, true);
    // Each contour starts with a move and a line to the same point and returns to that point at
    // its end, so the fill is closed.
    o->MoveTo(40, 40);
    o->AddLine(40, 40);
    o->AddLine(200, 40);
    o->AddCurve(260, 40, 260, 100);
    o->AddLine(260, 150);
    o->AddCurve(150, 250, 40, 150);
    o->AddLine(40, 40);
    o->MoveTo(300, 60);
    o->AddLine(300, 60);
    o->AddLine(370, 60);
    // The fractions fall on whole twips: 335.3 * 20 = 6706 and 200.6 * 20 = 4012. The shape can
    // therefore store them without rounding.
    o->AddLine(335.3, 200.6);
    o->AddLine(300, 60);
    o->RemoveCollinearPoints();
    return o;
}

TEST(SwfRuffleInterop, CatalogueAndOutlinePlayAsDrawn) {
    // Collects the errors reported while both movies and the SVG path are made; the list must be
    // empty before the outside tools run.
    ErrorSink sink;
    fs::path dir = fs::path(TestTempDir()) / "ruffle";
    fs::create_directories(dir);
    CSwfMovie catalogue(true);
    AddCatalogue(catalogue, 8);
    std::string catalogueFile = WriteMovie(catalogue, "ruffle_catalogue.swf", 8, 8000, 6000, 12);

    // The outline as a DefineShape3 on white, and as an SVG path.
    BrushSettings red;
    // Without a line the shape is fill alone, which is what the SVG group draws too.
    red.line = false;
    TestBrush brush(red);
    CShapeOutline* outline = MakeOutline(brush);
    CSwfExport target;
    // The white background matches the white rectangle in the SVG, so the two pictures can be
    // compared as a whole.
    target.movie->AddRecord(MakeSwfSetBackgroundColor(SwfRgba(255, 255, 255)));
    int32_t id = outline->ExportSwfShape(target, nullptr, 0);
    ASSERT_GT(id, 0);
    CSwfMatrix identity(false, 0, 0, false, 0, 0, 0, 0);
    target.movie->AddRecord(MakeSwfPlaceObject2(false, false, true, false, 1, id, &identity, nullptr, 0, nullptr, 0));
    target.movie->AddRecord(new CSwfShowFrame);
    std::string outlineFile = WriteMovie(*target.movie, "ruffle_outline.swf", 8, 8000, 6000, 12);
    CString path;
    outline->WriteSvgPath(path, nullptr, 0);
    // The path text is already in its own string, so the outline can go before the file is
    // written.
    ReleaseReference(outline);
    std::string svg = (dir / "outline.svg").string();
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before xmllint and rsvg-convert open it.
    std::ofstream(svg) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                          "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"400\" height=\"300\">\n"
                          "<rect width=\"400\" height=\"300\" fill=\"#ffffff\" />\n<g fill=\"#ff0000\">\n"
                       << path.data << "</g>\n</svg>\n";
    ASSERT_TRUE(sink.Texts().empty()) << sink.Last();
    // The skip comes after the error check, so a machine without the browser still tests the
    // building and writing of the movies.
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;

    std::string output;
    // The document is validated against a local copy of the DTD, and --nonet forbids fetching one.
    EXPECT_EQ(RunCommand("xmllint --noout --nonet --dtdvalid "
                         "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-SVG11-20110816/svg11.dtd " + ShellQuote(svg),
                         output),
              0)
        << output;
    std::string svgPng = (dir / "outline_svg.png").string();
    EXPECT_EQ(RunCommand("rsvg-convert -o " + ShellQuote(svgPng) + " " + ShellQuote(svg), output), 0) << output;

    // One Ruffle session over both movies.
    std::string shot = (dir / "catalogue.png").string(), pressed = (dir / "catalogue_pressed.png").string();
    std::string outlineShot = (dir / "outline.png").string();
    std::string job = (dir / "job.json").string();
    // The catalogue is shot once its last expected trace has appeared, then clicked and shot again
    // after "pressed". The outline movie has no trace to wait for, so it gets a fixed 500 ms.
    std::ofstream(job) << "{\"movies\": [{\"file\": \"" << catalogueFile
                       << "\", \"width\": 400, \"height\": 300, \"until\": \"" << CatalogueTraces().back()
                       << "\", \"stable\": true, \"screenshot\": \"" << shot
                       << "\", \"click\": {\"x\": 350, \"y\": 260, \"until\": \"pressed\", \"screenshot\": \"" << pressed
                       << "\"}}, {\"file\": \"" << outlineFile
                       << "\", \"width\": 400, \"height\": 300, \"waitMs\": 500, \"stable\": true, \"screenshot\": \"" << outlineShot
                       << "\"}]}";
    int status = RunCommand(RuffleDriverCommand(job), output);
    // The rest reads the driver's output and pictures, so a failed run ends the test here.
    ASSERT_EQ(status, 0) << output;
    std::vector<std::string> traces, errors;
    std::string movie;
    size_t beforeClick = 0;
    // A MOVIE line names the movie that the following lines belong to. The SHOT line of the first
    // picture marks how many traces came before the click.
    for (const std::string& line : Lines(output)) {
        if (line.rfind("MOVIE ", 0) == 0) movie = line.substr(6);
        if (line.rfind("TRACE ", 0) == 0 && movie == "ruffle_catalogue.swf") traces.push_back(line.substr(6));
        if (line.rfind("ERROR ", 0) == 0) errors.push_back(movie + ": " + line.substr(6));
        if (line == "SHOT " + shot) beforeClick = traces.size();
    }
    EXPECT_TRUE(errors.empty()) << output;
    std::vector<std::string> expected = CatalogueTraces();
    ASSERT_GE(traces.size(), beforeClick);
    // If that SHOT line is missing, beforeClick stays 0 and the empty range fails against the
    // expected traces.
    EXPECT_EQ(std::vector<std::string>(traces.begin(), traces.begin() + static_cast<long>(beforeClick)), expected)
        << output;
    // The click may add exactly one trace, so a second "pressed" fails as well.
    expected.push_back("pressed");
    EXPECT_EQ(traces, expected) << output;

    // The screenshots against their references: differences only on edges.
    std::string script = ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/swf/render_reference.py");
    std::string jpeg = ShellQuote(std::string(VORP_FIXTURES_DIR) + "/swf/blocks.jpg");
    // The number after the picture selects the button's state in the reference: 0 for the first
    // shot, 1 for the one after the click.
    EXPECT_EQ(RunCommand("/usr/bin/python3 " + script + " catalogue " + ShellQuote(shot) + " 0 " +
                             ShellQuote((dir / "reference.png").string()) + " " + jpeg,
                         output),
              0)
        << output;
    EXPECT_EQ(RunCommand("/usr/bin/python3 " + script + " catalogue " + ShellQuote(pressed) + " 1 " +
                             ShellQuote((dir / "reference_pressed.png").string()) + " " + jpeg,
                         output),
              0)
        << output;
    // Both pictures come from the same outline, one through DefineShape3 and one through the SVG
    // path, so a mismatch means that the two exports disagree.
    EXPECT_EQ(RunCommand("/usr/bin/python3 " + script + " compare " + ShellQuote(svgPng) + " " + ShellQuote(outlineShot),
                         output),
              0)
        << output;
}

}  // namespace
