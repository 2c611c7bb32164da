// The code-generation side of the HTMLElement's exports: the getURL buttons of the links in the Flash 8
// sprite (the buttons' ExportSwfGetUrl), the event snippets of that sprite's script, and the element's
// ActionScript 3 class code.
#pragma once

#include <cstdint>
#include <string>

class CBitmap;
class CHTMLElement;
class CObject;

// The unicodeRange of the element's embedded AS3 font: "U+0020-U+0080" for the fixed outline set, else
// each distinct UTF-16 unit above 31 of init_text, ascending, comma separated.
std::string HtmlElementUnicodeRange(CHTMLElement* element);
// "TextField" for the flash style, otherwise "Sprite".
const char* HtmlElementScriptBaseClass(CHTMLElement* element);
// The flash style's AS3 snippets as text: the member (the embedded font, empty without one) and the
// constructor body. The htmlText literal is the player HTML of the laid-out page, escaped for the
// string; units past ASCII are written as hexadecimal character references.
struct CHtmlElementAs3Text {
    std::string members;
    std::string constructor;
};
// FONTMOVIE is the path of the font's own SWF movie, whose font the source embeds by its symbol
// "myFont" (null: no member).
CHtmlElementAs3Text WriteAs3TextFieldText(CHTMLElement* element, const char* fontMovie = nullptr);
// The class member that embeds the font of our font movie at the path by its symbol "myFont" (the
// compiler takes no system font), the path escaped for its single-quoted literal.
std::string As3FontEmbedMember(const char* fontMovie);
// The sprite style's drawing constructor text (border, background, and the masker when the laid-out
// page is taller than the canvas); the masker member and, when asked and a scroll bar element is
// linked, the scroll functions go to the given texts.
std::string WriteAs3SpriteDrawing(CHTMLElement* element, std::string* members, std::string* functions);
// A text as the body of a double-quoted ActionScript string literal.
std::string As3StringBody(const std::string& text);

// The laid-out page rendered into a new 32-bit canvas as wide as the element and as tall as the page
// (at least the element): text in its colours with the coverage as alpha, pictures, rules as the
// preview draws them; transparent elsewhere; "compression_mode" "zip". Held once by the caller (null
// when no canvas could be made).
CBitmap* RenderHtmlElementToBitmap(CHTMLElement* element);
// The rendered canvas as a SWF of its own: version 6, frame rate 1, one frame of the bitmap's size,
// its character ids continuing the running sequence. False after a report when it cannot be written.
bool ExportHtmlElementBitmapMovie(CHTMLElement* element, const char* path);

// Installs the hooks the SWF layer's rich-text export reaches this layer through.
void RegisterHtmlElementExport();
