// The laid-out page of an HTMLElement written as the Flash player's HTML: one paragraph per laid-out
// line with its alignment, each run of words in a font tag of the preview's face, em size in pixels and
// colour, with b, i, u, links and pictures. The player reads only this small tag set; everything the
// page engine already resolved (scripts, conditions, tables, entities) arrives as the text it shows.

#include <cstdio>
#include <cstring>
#include <string>

#include "core/charset.h"
#include "page/fields/html_element.h"
#include "page/items/layout_item.h"

namespace {

// One character of text or of an attribute value, escaped for the player's reader.
void AppendEscaped(std::string& out, uint32_t c) {
    // Markup characters become entities, so page text cannot open a tag or end a quoted value.
    // Control characters below space are dropped except the tab; a line feed inside a word leaves
    // no trace.
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    default:
        if (c >= 32 || c == '\t')
            AppendUtf8CodePoint(out, c);
    }
}

// The text is judged UTF-8 or charset-coded once, for the whole string, and read on that footing
// up to the zero code. Null text writes nothing.
void AppendEscapedText(std::string& out, const char* text, int32_t charset) {
    if (text == nullptr)
        return;
    bool utf8 = TextReadsAsUtf8(text, charset);
    for (int pos = 0;; pos++) {
        uint32_t c = NextTextChar(text, pos, utf8, charset);
        if (c == 0)
            break;
        AppendEscaped(out, c);
    }
}

// The code point at unit i of the text (a surrogate pair moves i on to its second unit).
uint32_t WideCodeAt(const CWideString& text, int32_t& i) {
    uint32_t c = text.data[i];
    // A pair is joined only when its second half is really there. D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.length && text.data[i + 1] >= 0xDC00 &&
        text.data[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text.data[i + 1] - 0xDC00);
        i++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
        // A lone surrogate half has no valid UTF-8 form, so the replacement character stands in
        // for it.
        c = 0xFFFD;
    }
    return c;
}

void AppendWide(std::string& out, const CWideString& text) {
    for (int32_t i = 0; i < text.length; i++)
        AppendEscaped(out, WideCodeAt(text, i));
}

// The value is escaped, quotes included, but the name is written as it stands, so callers pass
// literal names. A null value gives an empty attribute.
void AppendAttribute(std::string& out, const char* name, const char* value, int32_t charset) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscapedText(out, value, charset);
    out += '"';
}

// Keeps two sets of state: font, colour and link are what the page has asked for so far, while
// runFont, runColour and runLink are what the open tags were written with. Tags are written only
// when a word arrives, so font changes with no text between them leave nothing in the output. The
// pointers lead into the page, which must outlive the writer.
struct Writer {
    std::string out;
    const CFontItem* font = nullptr;
    uint32_t colour = 0;  // 0x00BBGGRR
    CButtonItem* link = nullptr;
    bool lineOpen = false;
    bool runOpen = false;
    const CFontItem* runFont = nullptr;
    uint32_t runColour = 0;
    CButtonItem* runLink = nullptr;
    int32_t lastX = 0, lastBottom = 0;

    void CloseRun() {
        if (!runOpen)
            return;
        // Closes in the reverse of OpenRun's order. The flags come from runFont, because font may
        // already be the next record and would close tags that were never opened.
        if (runFont->underline)
            out += "</u>";
        if (runFont->italic)
            out += "</i>";
        if (runFont->bold)
            out += "</b>";
        out += "</font>";
        if (runLink != nullptr)
            out += "</a>";
        runOpen = false;
    }
    void OpenRun(int32_t charset) {
        // Fonts and links are compared by pointer, so two records with equal values still start
        // separate runs.
        if (runOpen && runFont == font && runColour == colour && runLink == link)
            return;
        // Must come before the run fields are overwritten, since CloseRun reads them.
        CloseRun();
        runFont = font;
        runColour = colour;
        runLink = link;
        if (link != nullptr) {
            out += "<a";
            AppendAttribute(out, "href", link->GetAttribute("href"), charset);
            const char* target = link->GetAttribute("target");
            if (target != nullptr && target[0] != 0)
                AppendAttribute(out, "target", target, charset);
            out += '>';
        }
        char text[64];
        out += "<font";
        AppendAttribute(out, "face", font->face.data != nullptr ? font->face.data : "", charset);
        // The colour holds red in its low byte, so the bytes are written lowest first: 0x003366FF
        // becomes #FF6633.
        std::snprintf(text, sizeof text, " size=\"%d\" color=\"#%02X%02X%02X\">", HTMLElementFontPixels(*font),
                      colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
        out += text;
        if (font->bold)
            out += "<b>";
        if (font->italic)
            out += "<i>";
        if (font->underline)
            out += "<u>";
        runOpen = true;
    }
    void CloseLine() {
        // The run lies inside the paragraph, so its tags have to close first. With no line open
        // this writes nothing.
        CloseRun();
        if (lineOpen)
            out += "</p>";
        lineOpen = false;
    }
    void OpenLine(const CLayoutItem* item) {
        // The first item of a line sets the alignment of the whole paragraph; later items on it
        // are not asked.
        const char* align = item->hAlign == kAlignCenter ? "center" : item->hAlign == kAlignRight ? "right" : "left";
        out += "<p align=\"";
        out += align;
        out += "\">";
        lineOpen = true;
    }
    // Starts a new paragraph for an item that lies left of the last one or below its line.
    void Place(const CLayoutItem* item) {
        // After a word at x 10, y 0, 30 wide and 12 high, lastX is 40 and lastBottom 12. A word at
        // x 44, y 0 stays in the paragraph; one at x 10, y 12 starts the next.
        if (lineOpen && (item->x < lastX || item->y >= lastBottom))
            CloseLine();
        if (!lineOpen) {
            OpenLine(item);
            // An item without height counts as one unit high; otherwise the next item at the same
            // y would already count as below the line.
            lastBottom = item->y + (item->height > 0 ? item->height : 1);
        }
        lastX = item->x + item->width;
        // A taller item stretches the line: beside a picture from y 0 to 40, a word at y 28 still
        // belongs to it.
        if (item->y + item->height > lastBottom && item->height > 0 && item->y < lastBottom)
            lastBottom = item->y + item->height;
    }
};

const char* PictureSource(const CImageItem* image) {
    // "image:logo" gives "logo"; a name without the prefix is used whole, and a missing one gives
    // an empty source.
    const char* name = image->imageName.data != nullptr ? image->imageName.data : "";
    return std::strncmp(name, "image:", 6) == 0 ? name + 6 : name;
}

}  // namespace

// Walks the laid-out items once, in order: font and button items only change the writer's state,
// words and pictures are placed by their coordinates and written. The page must be laid out
// beforehand. A null page gives an empty string.
std::string PlayerHtmlFromPage(CHTML* page) {
    Writer w;
    if (page == nullptr)
        return w.out;
    // Words before the first font item use the page's base font, so the writer never works with a
    // null font.
    w.font = &page->baseFont;
    w.colour = page->baseFont.color;
    int32_t charset = page->baseFont.charset;
    for (CLayoutItem* item : page->items) {
        // A hidden font or button item is skipped too, so it does not change the state for what
        // follows.
        if (!item->visible)
            continue;
        switch (item->GetKind()) {
        case kItemFont: {
            auto* f = static_cast<CFontItem*>(item);
            w.font = f;
            // A record without its own colours leaves the colour in force.
            if (f->useColors)
                w.colour = f->color;
            break;
        }
        case kItemButton: {
            auto* b = static_cast<CButtonItem*>(item);
            // A button without href also ends a link that was in force.
            w.link = b->HasAttribute("href") ? b : nullptr;
            break;
        }
        case kItemButtonEnd:
            w.link = nullptr;
            break;
        case kItemChar: {
            auto* c = static_cast<CCharItem*>(item);
            w.Place(item);
            w.OpenRun(charset);
            // Wide text is UTF-16 and needs no charset; narrow text is read in the charset of the
            // font in force.
            if (c->wide)
                AppendWide(w.out, c->wideText);
            else
                AppendEscapedText(w.out, c->text.data, w.font->charset);
            if (c->spaceAfter)
                w.out += ' ';
            break;
        }
        case kItemImage: {
            auto* image = static_cast<CImageItem*>(item);
            w.Place(item);
            // The picture stands outside the font tags; the next word opens them again.
            w.CloseRun();
            char size[64];
            w.out += "<img";
            AppendAttribute(w.out, "src", PictureSource(image), charset);
            std::snprintf(size, sizeof size, " width=\"%d\" height=\"%d\">", image->width, image->height);
            w.out += size;
            break;
        }
        case kItemBreak:
        case kItemNewline:
            // A break after words just ends their line, while one with no line open writes an
            // empty paragraph. Two breaks after a word therefore show one blank line.
            if (!w.lineOpen)
                w.out += "<p align=\"left\"></p>";
            w.CloseLine();
            break;
        case kItemCellEnd:
            // Cells of one row stay apart on their line.
            if (w.runOpen && !w.out.empty() && w.out.back() != ' ')
                w.out += ' ';
            break;
        // Unlike a break, these never add an empty paragraph.
        case kItemLineEnd:
        case kItemRule:
            w.CloseLine();
            break;
        default:
            break;
        }
    }
    // The items may end in the middle of a line, whose tags still have to be closed.
    w.CloseLine();
    return w.out;
}

// Reads the items as the last layout left them, so the layout comes first. The code points go out
// unescaped, as this is plain text and not markup.
std::string CHTMLElement::GetPageTextUtf8() {
    std::string out;
    int32_t charset = baseFont.charset;
    for (CLayoutItem* item : items) {
        if (item->GetKind() != kItemChar)
            continue;
        auto* c = static_cast<CCharItem*>(item);
        if (c->wide) {
            for (int32_t i = 0; i < c->wideText.length; i++)
                AppendUtf8CodePoint(out, WideCodeAt(c->wideText, i));
        } else if (c->text.data != nullptr) {
            bool utf8 = TextReadsAsUtf8(c->text.data, charset);
            for (int pos = 0;; pos++) {
                uint32_t code = NextTextChar(c->text.data, pos, utf8, charset);
                if (code == 0)
                    break;
                AppendUtf8CodePoint(out, code);
            }
        }
        if (c->spaceAfter)
            out += ' ';
    }
    return out;
}

std::string CHTMLElement::GetPlayerHtml() {
    // The flag is raised just for this layout and then put back to its earlier value, so a call
    // made during an export preparation does not end that state. The export layout itself stays in
    // the element.
    bool prepared = preparedForExport;
    preparedForExport = true;
    LayoutFromInitText();
    preparedForExport = prepared;
    return PlayerHtmlFromPage(this);
}
