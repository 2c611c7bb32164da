// The HTML pages beside exported movies: the lines the settings give, the escaping of inserted texts,
// swfobject.js for the detection page, and every page variant judged by vnu and tidy.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/export_state.h"
#include "export/html_page.h"
#include "export_support.h"
#include "platform/files.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "values/color_value.h"
#include "values/value_units.h"

using namespace export_test;
namespace fs = std::filesystem;

namespace {

// The setters below change the movie in place, and the page builders use the settings as they
// stand when called, so a setting has to be made before the page is built. One movie can give
// several pages with changes in between.
void SetText(CProject* p, const char* key, const char* text) { p->SetPropertyUnit(key, NewStringUnit(text), 0, nullptr); }
void SetNumber(CProject* p, const char* key, double v) { p->SetPropertyUnit(key, NewNumberUnit(v), 0, nullptr); }
void SetBool(CProject* p, const char* key, bool v) { p->SetPropertyUnit(key, NewBooleanUnit(v), 0, nullptr); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The template folder of a program folder of the test's own, holding our swfobject.js.
void InstallTemplates() {
    // The initialiser of a function-local static runs once per process, so whichever test calls
    // first does the copying and later calls do nothing. If the copy throws, the static stays
    // uninitialised and the next call tries again.
    static bool done = [] {
        std::string program = TestTempDir() + "/program";
        fs::create_directories(program + "/faces/templates");
        // Without overwrite_existing, copy_file fails when an earlier run has left the script in
        // the folder.
        fs::copy_file(std::string(VORP_SOURCE_DIR) + "/app_source/export/swfobject.js",
                      program + "/faces/templates/swfobject.js", fs::copy_options::overwrite_existing);
        SetProgramFolder(program.c_str());
        return true;
    }();
    (void)done;
}

TEST(HtmlPage, DefaultObjectEmbedPage) {
    CMovie* movie = NewMovie("/srv/out/intro.swf", 320, 240);
    // Red 0, green 10 and blue 255 become #000AFF in the page. The 10 shows that a channel below
    // 16 keeps its leading zero (0A).
    movie->SetPropertyUnit("background_color", NewColorUnit(0, 10, 255, 255), 0, nullptr);
    const char* expected =
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>intro</title>\r\n"
        "<style>html,body,center{height:100%;margin:0}</style>\r\n</head>\r\n<body bgcolor=#000AFF><center>\r\n\r\n"
        "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\"\r\n"
        "  codebase=\"https://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab\"\r\n"
        "  id=\"intro\" width=\"320\" height=\"240\">\r\n"
        "<param name=\"allowFullScreen\" value=\"true\">\r\n"
        "<param name=\"movie\" value=\"intro.swf\">\r\n"
        "<param name=\"quality\" value=\"high\">\r\n"
        "<param name=\"bgcolor\" value=\"#000AFF\">\r\n"
        "<param name=\"wmode\" value=\"window\">\r\n"
        "<embed src=\"intro.swf\" width=\"320\" height=\"240\"\r\n"
        "  allowFullScreen=\"true\" quality=\"high\" bgcolor=\"#000AFF\" wmode=\"window\"\r\n"
        "  pluginspage=\"https://www.macromedia.com/go/getflashplayer\"\r\n"
        "  type=\"application/x-shockwave-flash\">\r\n"
        "</object>\r\n\r\n</center></body>\r\n</html>\r\n";
    // The whole text is compared, so the order of the lines, the CRLF line ends and the blank
    // lines count too. A deliberate change to the page's layout has to be made in the expected
    // text as well.
    EXPECT_EQ(BuildSwfPage(movie), expected);
    Release(movie);
}

TEST(HtmlPage, SettingsGiveTheirLines) {
    // Each row changes a few settings and names the pieces of the page that must or must not
    // follow. The pixels row sets no size, yet expects 640 by 480 rather than the movie's own 320
    // by 240. A menu that is on leaves no trace in the object/embed page but is written out as
    // "true" in the detection page.
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the rows cannot capture anything.
        void (*set)(CProject*);
        std::vector<std::string> present;
        std::vector<std::string> absent;
        // Whether the page must use SWFObject; checked in both directions for each row.
        bool detect;
    } cases[] = {
        {"menu off", [](CProject* p) { SetBool(p, "swf_show_menu", false); },
         {"<param name=\"menu\" value=\"false\">\r\n", " wmode=\"window\" menu=\"false\"\r\n"}, {}, false},
        {"menu on", [](CProject*) {}, {}, {"menu"}, false},
        {"menu on, detection", [](CProject* p) { SetText(p, "detection_mode", "detect"); },
         {"so.addParam(\"menu\",\"true\");\r\n"}, {}, true},
        {"percent", [](CProject* p) {
             SetText(p, "export_scale_mode", "percent");
             // Only the height is set, so the expected width of 100% is what holds without a
             // setting. The object and the embed tag must both carry the pair.
             SetNumber(p, "export_percent_height", 75);
         },
         {"width=\"100%\" height=\"75%\">", "<embed src=\"intro.swf\" width=\"100%\" height=\"75%\""}, {}, false},
        {"pixels", [](CProject* p) { SetText(p, "export_scale_mode", "pixels"); },
         {"width=\"640\" height=\"480\">"}, {}, false},
        {"quality and mode", [](CProject* p) {
             SetText(p, "swf_quality", "best");
             SetText(p, "swf_window_mode", "transparent");
         },
         {"<param name=\"quality\" value=\"best\">", "wmode=\"transparent\""}, {}, false},
        {"detection", [](CProject* p) {
             SetText(p, "detection_mode", "detect");
             // The alternative is the one inserted text here that is meant as markup: its tags
             // must arrive unescaped inside the div.
             SetText(p, "detection_alternative", "<p>No <b>player</b></p>");
         },
         {"<script type=\"text/javascript\" src=\"swfobject.js\"></script>\r\n<div id=\"flashcontent\">\r\n"
          "<p>No <b>player</b></p>\r\n</div>\r\n",
          "var so = new SWFObject(\"intro.swf\", \"intro\", \"320\", \"240\", \"8\", \"#FFFFFF\");\r\n",
          "so.write(\"flashcontent\");\r\n// ]]>\r\n</script>\r\n"},
         {"<object"}, true},
    };
    for (const Case& c : cases) {
        // A new movie for each row keeps the settings of one row out of the next.
        CMovie* movie = NewMovie("/srv/out/intro.swf", 320, 240);
        // White is what the detection row expects as "#FFFFFF" in its SWFObject call.
        movie->SetPropertyUnit("background_color", NewColorUnit(255, 255, 255, 255), 0, nullptr);
        c.set(movie);
        std::string page = BuildSwfPage(movie);
        for (const std::string& part : c.present) EXPECT_TRUE(Contains(page, part)) << c.what << ": " << part << "\n" << page;
        for (const std::string& part : c.absent) EXPECT_FALSE(Contains(page, part)) << c.what << ": " << part;
        EXPECT_EQ(Contains(page, "SWFObject"), c.detect) << c.what;
        // embed is a void element in HTML, so a closing tag would be an error.
        EXPECT_FALSE(Contains(page, "</embed>")) << c.what;
        Release(movie);
    }
}

TEST(HtmlPage, ExportDirectoryFormAndClickThrough) {
    CMovie* movie = NewMovie("/srv/out/intro.swf", 320, 240);
    // With or without its trailing slash the directory must give "media/intro.swf", with exactly
    // one slash between the parts.
    for (const char* directory : {"media", "media/"}) {
        SetText(movie, "export_directory", directory);
        std::string tags;
        WriteSwfObjectTags(movie, tags, true);
        EXPECT_TRUE(Contains(tags, "value=\"media/intro.swf\"")) << directory;
        // The directory belongs only to the tags written with true as the last argument; the full
        // page names the movie by its bare file name.
        EXPECT_FALSE(Contains(BuildSwfPage(movie), "media/")) << directory;
    }
    std::string gif;
    SetBool(movie, "click_through", true);
    // Click-through is on but has no address, so the image must come without a link around it. The
    // export directory from the loop is still set, and false as the last argument keeps it out of
    // src.
    SetText(movie, "click_through_url", "");
    WriteGifImageTag(movie, gif, false);
    EXPECT_EQ(gif, "<img src=\"intro.swf\" alt=\"\" width=320 height=240 border=0>");
    SetText(movie, "click_through_url", "http://a.test/?x=1&y=\"2\"");
    std::string svg;
    WriteSvgEmbedTag(movie, svg, false);
    EXPECT_EQ(svg, "<a href=\"http://a.test/?x=1&amp;y=&quot;2&quot;\">\r\n<embed src=\"intro.swf\" width=320 "
                   "height=240>\r\n</a>");
    // One blank line more before the end in the SVG page than in the GIF page.
    std::string svgPage = BuildSvgPage(movie), gifPage = BuildGifPage(movie);
    EXPECT_TRUE(Contains(svgPage, "</a>\r\n\r\n</center>"));
    EXPECT_TRUE(Contains(gifPage, "</a>\r\n</center>"));
    EXPECT_EQ(std::string(FormatColorRgbText(0, 10, 255)), "0,10,255");
    Release(movie);
}

TEST(HtmlPage, InsertedTextsAreEscapedWhereTheyLand) {
    // The name holds two-byte UTF-8 letters, a blank and a "#". Each hex escape ends at the first
    // character that is no hex digit, so a letter from a to f right after one would become part of
    // it.
    CMovie* movie = NewMovie("/srv/out/\xC3\xBCn\xC3\xAF #2.swf", 320, 240);
    SetText(movie, "swf_quality", "high\" onload=\"x");
    std::string page = BuildSwfPage(movie);
    // The title keeps the UTF-8 bytes as they are and ends before the "#". In the addresses below
    // each byte of a letter is percent-encoded, the blank becomes %20 and the "#" %23, since a
    // bare "#" would start a fragment.
    EXPECT_TRUE(Contains(page, "<title>\xC3\xBCn\xC3\xAF </title>"));
    EXPECT_TRUE(Contains(page, "value=\"%C3%BCn%C3%AF%20%232.swf\""));
    EXPECT_TRUE(Contains(page, "<embed src=\"%C3%BCn%C3%AF%20%232.swf\""));
    // A raw quote would end the attribute's value and turn the rest into an attribute of its own.
    EXPECT_TRUE(Contains(page, "value=\"high&quot; onload=&quot;x\""));
    SetText(movie, "detection_mode", "detect");
    // Inside a script element entities are not decoded, and "</script>" ends the element even
    // within a string. The angle brackets must therefore arrive as \x3C and \x3E, which JavaScript
    // reads back as the same characters.
    SetText(movie, "swf_window_mode", "</script><script>alert(1)</script>");
    page = BuildSwfPage(movie);
    EXPECT_TRUE(Contains(page, "new SWFObject(\"%C3%BCn%C3%AF%20%232.swf\""));
    EXPECT_TRUE(Contains(page, "so.addParam(\"wmode\",\"\\x3C/script\\x3E\\x3Cscript\\x3Ealert(1)\\x3C/script\\x3E\");"));
    // The page has closing script tags of its own, so the search is for the adjoining pair, which
    // only the inserted text could bring.
    EXPECT_EQ(page.find("</script><script>"), std::string::npos);
    Release(movie);
}

TEST(HtmlPage, DetectionPageCopiesSwfObjectAndRecordsBoth) {
    InstallTemplates();
    ErrorSink sink;
    std::string folder = TestTempDir() + "/detect";
    fs::create_directories(folder);
    CMovie* movie = NewMovie(folder + "/intro.swf");
    SetText(movie, "detection_mode", "detect");
    EXPECT_TRUE(WriteSwfPage(movie));
    EXPECT_EQ(GetFile(folder + "/swfobject.js"), GetFile(std::string(VORP_SOURCE_DIR) + "/app_source/export/swfobject.js"));
    // The page comes first, then the script. The movie file itself is not listed, as only its page
    // was written.
    EXPECT_EQ(ExportedFiles(movie), (std::vector<std::string>{folder + "/intro.html", folder + "/swfobject.js"}));
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    Release(movie);
}

// Every page variant: object/embed and detection, each scale mode, menu off, an odd file name, the
// GIF and SVG pages with a click-through link.
std::vector<std::string> WriteVariants(const std::string& folder) {
    std::vector<std::string> pages;
    // The page takes its name from the file, so each row needs a stem of its own; two rows with
    // one stem would overwrite each other's page.
    struct Variant {
        const char* file;
        void (*set)(CProject*);
        int kind;  // 0 SWF, 1 GIF, 2 SVG
    } variants[] = {
        {"plain.swf", [](CProject*) {}, 0},
        {"detect.swf", [](CProject* p) { SetText(p, "detection_mode", "detect"); }, 0},
        {"percent.swf", [](CProject* p) {
             SetText(p, "export_scale_mode", "percent");
             SetNumber(p, "export_percent_height", 75);
         },
         0},
        {"percent-detect.swf", [](CProject* p) {
             SetText(p, "export_scale_mode", "percent");
             SetText(p, "detection_mode", "detect");
         },
         0},
        {"pixels.swf", [](CProject* p) {
             SetText(p, "export_scale_mode", "pixels");
             SetBool(p, "swf_show_menu", false);
         },
         0},
        {"\xC3\xBCn\xC3\xAF #2.swf", [](CProject* p) { SetText(p, "swf_quality", "R&D \"Q\" <1>"); }, 0},
        {"image.gif", [](CProject* p) {
             SetBool(p, "click_through", true);
             SetText(p, "click_through_url", "http://a.test/?a=1&b=2");
             SetText(p, "click_through_target", "_blank");
         },
         1},
        {"drawing.svg", [](CProject*) {}, 2},
    };
    for (const Variant& v : variants) {
        CMovie* movie = NewMovie(folder + "/" + v.file);
        v.set(movie);
        bool ok = v.kind == 0 ? WriteSwfPage(movie) : v.kind == 1 ? WriteGifPage(movie) : WriteSvgPage(movie);
        EXPECT_TRUE(ok) << v.file;
        // "plain.swf" gives "plain.html" in the same folder. The page stays on disk after the
        // movie is released, and its path is all the caller needs.
        pages.push_back(folder + "/" + fs::path(v.file).replace_extension("html").string());
        Release(movie);
    }
    return pages;
}

TEST(HtmlPageInterop, EveryVariantPassesVnuAndTidy) {
    InstallTemplates();
    ErrorSink sink;
    std::string folder = TestTempDir() + "/variants";
    // Pages left by an earlier run would otherwise satisfy the existence check below even if
    // nothing had been written.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::string> pages = WriteVariants(folder);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    std::string files;
    for (const std::string& page : pages) {
        // One of the names holds a blank and a "#", which the shell would split or take for a
        // comment without the quoting.
        files += " " + ShellQuote(page);
        ASSERT_TRUE(fs::exists(page)) << page;
        std::string out;
        int status = RunCommand("tidy -q -e " + ShellQuote(page) + " 2>&1", &out);
        EXPECT_GE(status, 0) << page;
        // tidy exits with 0 when it has nothing to say, 1 for warnings and 2 for errors. Warnings
        // therefore pass and are only printed.
        EXPECT_LT(status, 2) << page << "\n" << out;
        if (!out.empty()) std::printf("tidy %s:\n%s", fs::path(page).filename().c_str(), out.c_str());
    }
    std::string npm = InstallNpmPackages("vnu-26.10.12", "vnu-jar@26.10.12", "vnu-jar/build/dist/vnu.jar");
    std::string jar = npm + "/node_modules/vnu-jar/build/dist/vnu.jar";
    std::string out;
    // All pages go to vnu in one call, so Java starts only once. The filter drops the messages
    // about obsolete elements, which the center element in these pages would raise.
    int status = RunCommand("java -jar " + ShellQuote(jar) +
                                " --errors-only --filterpattern '.*element is obsolete.*'" + files + " 2>&1",
                            &out);
    EXPECT_EQ(status, 0) << out;
    // stderr is merged into the output, so any remaining message fails the test, even one that
    // leaves the exit status at 0.
    EXPECT_EQ(out, "");
}

}  // namespace
