// Exported movies of a painting play in Ruffle inside their own pages: the object/embed page, the detection page
// (our swfobject.js finds Ruffle's plugin entry), a percent-sized page and an odd file name.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "export_support.h"
#include "platform/files.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "values/value_units.h"

using namespace export_test;
namespace fs = std::filesystem;

namespace {

void SetText(CProject* p, const char* key, const char* text) { p->SetPropertyUnit(key, NewStringUnit(text), 0, nullptr); }

// The lines of the driver's output that follow "PAGE <name>", up to the next page.
std::vector<std::string> PageLines(const std::string& output, const std::string& name) {
    std::vector<std::string> out;
    std::istringstream in(output);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("PAGE ", 0) == 0 || line == "END") inside = line == "PAGE " + name;
        else if (inside) out.push_back(line);
    }
    return out;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

TEST(RufflePagesInterop, ExportedPagesPlayInRuffle) {
    EnsureSetup();
    std::string program = TestTempDir() + "/ruffle-program";
    fs::create_directories(program + "/faces/templates");
    fs::copy_file(std::string(VORP_SOURCE_DIR) + "/app_source/export/swfobject.js", program + "/faces/templates/swfobject.js",
                  fs::copy_options::overwrite_existing);
    SetProgramFolder(program.c_str());
    std::string folder = TestTempDir() + "/ruffle-pages";
    fs::remove_all(folder);
    fs::create_directories(folder + "/shots");
    struct Variant {
        const char* file;
        void (*set)(CProject*);
    } variants[] = {
        {"plain.swf", [](CProject*) {}},
        {"detect.swf", [](CProject* p) { SetText(p, "detection_mode", "detect"); }},
        {"percent.swf", [](CProject* p) {
             SetText(p, "export_scale_mode", "percent");
             p->SetPropertyUnit("export_percent_height", NewNumberUnit(75), 0, nullptr);
         }},
        {"\xC3\xBCn\xC3\xAF #2.swf", [](CProject* p) { p->SetName("R&D \"Q\" <1>", 0); }},
    };
    ErrorSink sink;
    std::string pages;
    for (const Variant& v : variants) {
        CMovie* movie = NewMovie(folder + "/" + v.file, 320, 240);
        movie->SetPropertyUnit("frame_rate", NewNumberUnit(12), 0, nullptr);
        // A painting and the closing frame that stops the movie: two frames.
        AddPainting(movie, "box", 40, 30, 280, 210);
        v.set(movie);
        EXPECT_TRUE(movie->Export()) << v.file;
        pages += " " + ShellQuote(fs::path(v.file).replace_extension("html").string());
        Release(movie);
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;

    std::string npm = InstallNpmPackages("swf-judges-1",
                                         "swf-parser@0.14.1 avm1-parser@0.14.0 @ruffle-rs/ruffle@0.6.0 playwright-core@1.66.0",
                                         "playwright-core/package.json");
    std::string output;
    int status = RunCommand("node " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/export/ruffle_pages.mjs") + " " +
                                ShellQuote(npm) + " " + ShellQuote(folder) + " " + ShellQuote(folder + "/shots") + pages +
                                " 2>&1",
                            &output);
    EXPECT_EQ(status, 0) << output;
    const std::string metadata =
        "METADATA {\"width\":320,\"height\":240,\"frameRate\":12,\"numFrames\":2,\"swfVersion\":8}";
    for (const Variant& v : variants) {
        std::string name = fs::path(v.file).replace_extension("html").string();
        std::vector<std::string> lines = PageLines(output, name);
        std::string all = Joined(lines);
        EXPECT_EQ(all.find("ERROR"), std::string::npos) << name << "\n" << all;
        EXPECT_NE(all.find(metadata), std::string::npos) << name << "\n" << all;
        if (name == "percent.html") {
            // The player is 75% of the viewport high and as wide as it.
            EXPECT_NE(all.find("BOX 1000 600\n"), std::string::npos) << all;
        } else {
            EXPECT_NE(all.find("BOX 320 240\n"), std::string::npos) << name << "\n" << all;
        }
    }
}

}  // namespace
