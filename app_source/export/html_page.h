// The HTML pages written beside SWF, GIF and SVG exports, the snippets that embed an exported file
// (also for getExportTags), and the colour texts of the page and code writers.
//
// Inserted texts are escaped where they land: the file name is percent-encoded as UTF-8 in addresses,
// texts are HTML-escaped in attributes and the title and JavaScript-escaped in the SWFObject script.
// The detection alternative is the user's own HTML and is written as it stands. Lines end in CRLF.
#pragma once

#include <cstdint>
#include <string>

class CProject;

// "r,g,b" in decimal; "#RRGGBB" in upper-case hexadecimal. One shared text per function.
const char* FormatColorRgbText(uint8_t red, uint8_t green, uint8_t blue);

// The snippets; withDirectory puts export_directory (and a "/") before the file name.
void WriteSvgEmbedTag(CProject* project, std::string& out, bool withDirectory);
void WriteGifImageTag(CProject* project, std::string& out, bool withDirectory);
void WriteSwfObjectTags(CProject* project, std::string& out, bool withDirectory);
void WriteSwfObjectDetectionTags(CProject* project, std::string& out, bool withDirectory);

// The whole page texts.
std::string BuildSwfPage(CProject* project);
std::string BuildGifPage(CProject* project);
std::string BuildSvgPage(CProject* project);

// Write the page beside the export file (its extension replaced by "html"), replacing an old page so
// that a failure leaves it whole; false after a report when it cannot be written. The SWF page is
// recorded among the exported files, and for detection_mode "detect" swfobject.js is copied from the
// template "plate:swfobject.js" into the same folder and recorded too.
bool WriteSwfPage(CProject* project);
bool WriteGifPage(CProject* project);
bool WriteSvgPage(CProject* project);

// The pieces of the texts, for the tests and getExportTags.
std::string EscapeHtml(const std::string& text);
std::string EscapeJavaScript(const std::string& text);

// Replaces the file with the bytes so that a failure or a kill leaves the old file or the new one
// whole; the file keeps its permissions. False after "Cannot create file: <path> ... <reason>" or
// "Cannot write file: <path> ... <reason>".
bool WriteExportFileSafely(const char* path, const std::string& bytes);

// The document's canvas size in pixels: its canvas, or its requested size before it has one.
void ExportCanvasSize(CProject* project, int32_t& width, int32_t& height);
