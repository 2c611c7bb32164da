/*
 * Builds the HTML that embeds an exported SWF, GIF or SVG file and writes it beside that file. A
 * page is PageStart, one snippet and PageEnd; the snippet writers append to the caller's string
 * and read the project's properties afresh, so they also work without a page. Values are escaped
 * for the place they land in, just before they are quoted. Finished text goes through
 * WriteExportFileSafely, and the SWF path also records what it wrote in the export state.
 */
#include "export/html_page.h"

#include <cstdio>
#include <cstring>

#include "core/internet.h"
#include "core/paths.h"
#include "core/text_string.h"
#include "export/export_state.h"
#include "object/object_paths.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "timeline/project.h"
#include "values/color_value.h"

namespace {

const char* const kCrlf = "\r\n";
const char* const kCab = "https://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab";
const char* const kPluginsPage = "https://www.macromedia.com/go/getflashplayer";

// Adds the quotes and escapes nothing, so callers must escape first; a quote inside the text would
// end the attribute or string early.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The export file name's file-name part, or with the export directory in front.
std::string FileText(CProject* project, bool withDirectory) {
    CFilePath path(project->GetExportFileName());
    CString name;
    path.GetFileName(name);
    std::string file = name.data;
    const char* directory = project->GetTextProperty("export_directory");
    if (withDirectory && directory != nullptr && *directory != 0) {
        std::string prefix = directory;
        // "img" and "img/" both lead to "img/a.swf".
        if (prefix.back() != '/') prefix += '/';
        file = prefix + file;
    }
    return file;
}

// The file name without extension, cut at its first "." or "#".
std::string BaseText(CProject* project) {
    CFilePath path(project->GetExportFileName());
    CString name;
    path.GetFileName(name);
    std::string base = name.data;
    // Without a match the position is npos and substr keeps the whole name. "banner.v2.swf" gives
    // "banner", and a name that starts with a dot gives an empty text.
    return base.substr(0, base.find_first_of(".#"));
}

std::string ColorText(CProject* project) {
    uint8_t rgba[4] = {0, 0, 0, 0};
    project->GetBackgroundColorBytes(rgba);
    // The fourth byte is left out, as "#RRGGBB" has no place for it.
    return FormatColorHex(rgba[0], rgba[1], rgba[2]);
}

std::string NumberText(CProject* project, const char* key) {
    const char* text = project->GetTextProperty(key);
    return text != nullptr ? text : "";
}

// W and H of the SWF snippets (sized) or of the GIF and SVG ones (the canvas).
void SizeTexts(CProject* project, bool sized, std::string& w, std::string& h) {
    int32_t width = 0, height = 0;
    ExportCanvasSize(project, width, height);
    w = std::to_string(width);
    h = std::to_string(height);
    // The canvas size set above is also the fallback for a missing or different scale mode. For a
    // 300 by 250 canvas, "percent" with 100 and 50 gives "100%" and "50%" instead of "300" and
    // "250".
    if (!sized) return;
    const char* mode = project->GetTextProperty("export_scale_mode");
    if (mode != nullptr && std::strcmp(mode, "pixels") == 0) {
        w = NumberText(project, "export_pixel_width");
        h = NumberText(project, "export_pixel_height");
    } else if (mode != nullptr && std::strcmp(mode, "percent") == 0) {
        w = NumberText(project, "export_percent_width") + "%";
        h = NumberText(project, "export_percent_height") + "%";
    }
}

std::string Attribute(CProject* project, const char* key) { return EscapeHtml(project->GetTextProperty(key)); }

// The click-through link around the GIF and SVG tags.
void WrapClickThrough(CProject* project, std::string& out, const std::string& tag) {
    const char* url = project->GetTextProperty("click_through_url");
    // The link needs both the switch and a non-empty address; otherwise the bare tag is appended.
    // Neither way ends the line, which is left to the page builders.
    if (!project->GetBooleanProperty("click_through") || url == nullptr || *url == 0) {
        out += tag;
        return;
    }
    out += "<a href=" + Quoted(EscapeHtml(url));
    const char* target = project->GetTextProperty("click_through_target");
    if (target != nullptr && *target != 0) out += " target=" + Quoted(EscapeHtml(target));
    out += ">";
    out += kCrlf;
    out += tag;
    out += kCrlf;
    out += "</a>";
}

// The lines before the snippet and after it, shared by the three pages.
std::string PageStart(CProject* project) {
    std::string out = "<!DOCTYPE html>";
    out += kCrlf;
    out += "<html>";
    out += kCrlf;
    out += "<head>";
    out += kCrlf;
    out += "<meta charset=\"utf-8\">";
    out += kCrlf;
    out += "<title>" + EscapeHtml(BaseText(project)) + "</title>";
    out += kCrlf;
    // A percentage height counts only against a parent of known height, so html, body and center
    // all get 100% to let a snippet with "100%" fill the window.
    out += "<style>html,body,center{height:100%;margin:0}</style>";
    out += kCrlf;
    out += "</head>";
    out += kCrlf;
    out += "<body bgcolor=" + ColorText(project) + "><center>";
    out += kCrlf;
    out += kCrlf;
    return out;
}

std::string PageEnd() { return std::string("</center></body>") + kCrlf + "</html>" + kCrlf; }

std::string HtmlPath(CProject* project) {
    CFilePath path(project->GetExportFileName());
    // "banner.swf" and "banner.gif" both lead to "banner.html", so the page of the later export
    // replaces the earlier one.
    path.SetExtension("html");
    return path.data;
}

std::string FolderOf(const char* path) {
    CFilePath file(path);
    CString folder;
    file.GetFolder(folder);
    // A bare file name has no folder; "." keeps the joined path relative, as "./a" rather than
    // "/a" in the root folder.
    return folder.length > 0 ? folder.data : ".";
}

}  // namespace

void ExportCanvasSize(CProject* project, int32_t& width, int32_t& height) {
    width = project->CanvasWidth();
    height = project->CanvasHeight();
    // Both sides must be positive to be used. With 300 by 0 the width is read anew too, so the two
    // values come from the same source.
    if (width > 0 && height > 0) return;
    // The answers may be temporaries: held and released, they go back to their pool.
    auto read = [project](const char* name) {
        CUnit* value = project->GetProperty(name, nullptr);
        AddReference(value);
        int32_t n = static_cast<int32_t>(value->AsNumber(nullptr));
        ReleaseReference(value);
        return n;
    };
    width = read("bitmap_width");
    height = read("bitmap_height");
}

const char* FormatColorRgbText(uint8_t red, uint8_t green, uint8_t blue) {
    // Each call overwrites the text of the one before, so copy it to keep it. The longest result,
    // "255,255,255", needs 12 bytes with its end.
    static char text[16];
    std::snprintf(text, sizeof text, "%u,%u,%u", red, green, blue);
    return text;
}

// Goes over the source once, so the "&" of an entity just written is not escaped again. Both kinds
// of quote are covered, and UTF-8 bytes pass unchanged.
std::string EscapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string EscapeJavaScript(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
        // characters below 0x20.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '"' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '<' || c == '>' || c == '&' || c < 0x20 || c == 0x7F) {
            char code[8];
            // A line feed becomes \x0A and "<" becomes \x3C, which keeps the string literal on one
            // line. Four characters and the end fit in the 8 bytes.
            std::snprintf(code, sizeof code, "\\x%02X", c);  // also keeps "</script>" and "]]>" out
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void WriteSvgEmbedTag(CProject* project, std::string& out, bool withDirectory) {
    std::string w, h;
    SizeTexts(project, false, w, h);
    // The address is percent-encoded first and HTML-escaped second, because a browser undoes the
    // two in the opposite order. Width and height are plain digits here and need no quotes.
    WrapClickThrough(project, out,
                     "<embed src=" + Quoted(EscapeHtml(PercentEncodePath(FileText(project, withDirectory)))) +
                         " width=" + w + " height=" + h + ">");
}

void WriteGifImageTag(CProject* project, std::string& out, bool withDirectory) {
    std::string w, h;
    SizeTexts(project, false, w, h);
    WrapClickThrough(project, out,
                     "<img src=" + Quoted(EscapeHtml(PercentEncodePath(FileText(project, withDirectory)))) +
                         " alt=\"\" width=" + w + " height=" + h + " border=0>");
}

// Writes an object element for browsers that load the player as an ActiveX control, with an embed
// element inside it for the others. Each reads only its own settings, so size, quality, colour,
// window mode and menu appear in both and must be changed together.
void WriteSwfObjectTags(CProject* project, std::string& out, bool withDirectory) {
    std::string w, h;
    SizeTexts(project, true, w, h);
    std::string file = EscapeHtml(PercentEncodePath(FileText(project, withDirectory)));
    std::string quality = Attribute(project, "swf_quality");
    std::string color = ColorText(project);
    std::string mode = Attribute(project, "swf_window_mode");
    bool menu = project->GetBooleanProperty("swf_show_menu");
    // The std::string around kCrlf is needed: a literal and a char pointer cannot be joined with
    // "+".
    out += "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\"" + std::string(kCrlf);
    out += "  codebase=" + Quoted(kCab) + kCrlf;
    out += "  id=" + Quoted(EscapeHtml(BaseText(project))) + " width=" + Quoted(EscapeHtml(w)) +
           " height=" + Quoted(EscapeHtml(h)) + ">" + kCrlf;
    out += "<param name=\"allowFullScreen\" value=\"true\">" + std::string(kCrlf);
    out += "<param name=\"movie\" value=" + Quoted(file) + ">" + kCrlf;
    out += "<param name=\"quality\" value=" + Quoted(quality) + ">" + kCrlf;
    out += "<param name=\"bgcolor\" value=" + Quoted(color) + ">" + kCrlf;
    out += "<param name=\"wmode\" value=" + Quoted(mode) + ">" + kCrlf;
    // The player shows its menu by default, so the setting is written only to turn it off.
    if (!menu) out += "<param name=\"menu\" value=\"false\">" + std::string(kCrlf);
    out += "<embed src=" + Quoted(file) + " width=" + Quoted(EscapeHtml(w)) + " height=" + Quoted(EscapeHtml(h)) + kCrlf;
    out += "  allowFullScreen=\"true\" quality=" + Quoted(quality) + " bgcolor=" + Quoted(color) +
           " wmode=" + Quoted(mode);
    if (!menu) out += " menu=\"false\"";
    out += kCrlf;
    out += "  pluginspage=" + Quoted(kPluginsPage) + kCrlf;
    out += "  type=\"application/x-shockwave-flash\">" + std::string(kCrlf);
    out += "</object>";
    out += kCrlf;
}

// Writes a div with the alternative content and a script that has SWFObject put the movie in its
// place. If the player is missing or too old, the div keeps the alternative. The div must come
// before the script, which looks it up by its id.
void WriteSwfObjectDetectionTags(CProject* project, std::string& out, bool withDirectory) {
    std::string w, h;
    SizeTexts(project, true, w, h);
    auto js = [](const std::string& text) { return Quoted(EscapeJavaScript(text)); };
    const char* alternative = project->GetTextProperty("detection_alternative");
    int32_t version = static_cast<int32_t>(project->GetNumberProperty("swf_version"));
    out += "<script type=\"text/javascript\" src=\"swfobject.js\"></script>" + std::string(kCrlf);
    out += "<div id=\"flashcontent\">" + std::string(kCrlf);
    out += std::string(alternative != nullptr ? alternative : "") + kCrlf;
    out += "</div>" + std::string(kCrlf);
    out += "<script type=\"text/javascript\">" + std::string(kCrlf);
    // The CDATA marks stand behind "//", so JavaScript skips them while an XML parser still
    // honours them.
    out += "// <![CDATA[" + std::string(kCrlf);
    out += "var so = new SWFObject(" + js(PercentEncodePath(FileText(project, withDirectory))) + ", " +
           js(BaseText(project)) + ", " + js(w) + ", " + js(h) + ", " + js(std::to_string(version)) + ", " +
           js(ColorText(project)) + ");" + kCrlf;
    out += "so.addParam(\"quality\"," + js(project->GetTextProperty("swf_quality")) + ");" + kCrlf;
    out += "so.addParam(\"wmode\"," + js(project->GetTextProperty("swf_window_mode")) + ");" + kCrlf;
    out += std::string("so.addParam(\"menu\",\"") + (project->GetBooleanProperty("swf_show_menu") ? "true" : "false") +
           "\");" + kCrlf;
    out += "so.addParam(\"allowFullScreen\",\"true\");" + std::string(kCrlf);
    // This comes after the addParam calls, since it generates the movie's markup from the
    // parameters set so far.
    out += "so.write(\"flashcontent\");" + std::string(kCrlf);
    out += "// ]]>" + std::string(kCrlf);
    out += "</script>" + std::string(kCrlf);
}

std::string BuildSwfPage(CProject* project) {
    std::string out = PageStart(project);
    const char* detection = project->GetTextProperty("detection_mode");
    // Only the exact text "detect" chooses the script; a missing or different mode gets the object
    // tags. The directory is left out because the page lies beside the movie.
    if (detection != nullptr && std::strcmp(detection, "detect") == 0)
        WriteSwfObjectDetectionTags(project, out, false);
    else
        WriteSwfObjectTags(project, out, false);
    return out + kCrlf + PageEnd();
}

std::string BuildGifPage(CProject* project) {
    std::string out = PageStart(project);
    WriteGifImageTag(project, out, false);
    return out + kCrlf + PageEnd();
}

std::string BuildSvgPage(CProject* project) {
    std::string out = PageStart(project);
    WriteSvgEmbedTag(project, out, false);
    return out + kCrlf + kCrlf + PageEnd();
}

bool WriteExportFileSafely(const char* path, const std::string& bytes) {
    // The temporary file shares the target's folder, since a rename can replace a file in one step
    // only within one file system. For "a.html" the pattern is "./.a.html.XXXXXX".
    std::string temp = FolderOf(path) + "/." + FileNameOf(path) + ".XXXXXX";
    CSysFileResult written = SysWriteFileAtomically(path, bytes.data(), bytes.size(), temp.c_str(), true);
    if (written.error == 0) return true;
    // firstStep tells a file that could not be created from one that failed later.
    CString text(written.firstStep ? "Cannot create file: " : "Cannot write file: ");
    text += EscapePageText(path);
    text += " ... ";
    text += std::strerror(written.error);
    return ReportError(text.data);
}

bool WriteSwfPage(CProject* project) {
    std::string page = BuildSwfPage(project);
    std::string path = HtmlPath(project);
    if (!WriteExportFileSafely(path.c_str(), page)) return false;
    // Recorded at once, so the page stays listed even if copying the script fails below.
    AddExportFile(project, path.c_str());
    const char* detection = project->GetTextProperty("detection_mode");
    if (detection == nullptr || std::strcmp(detection, "detect") != 0) return true;
    CString script;
    // A template that cannot be loaded does not fail the export: the page stands and no script is
    // recorded. Failing to write the copy, however, gives false.
    if (!script.LoadFromFile("plate:swfobject.js")) return true;  // reported by the file layer
    // The page names "swfobject.js" without a folder, so the copy has to lie next to it.
    std::string target = FolderOf(path.c_str()) + "/swfobject.js";
    if (!WriteExportFileSafely(target.c_str(), std::string(script.data, static_cast<size_t>(script.length))))
        return false;
    AddExportFile(project, target.c_str());
    return true;
}

bool WriteGifPage(CProject* project) {
    std::string path = HtmlPath(project);
    return WriteExportFileSafely(path.c_str(), BuildGifPage(project));
}

bool WriteSvgPage(CProject* project) {
    std::string path = HtmlPath(project);
    return WriteExportFileSafely(path.c_str(), BuildSvgPage(project));
}
