// libFuzzer target: any bytes as page source: the parse in each reading mode and under a single-byte
// and a multibyte character set, INCLUDE texts taken from the input, the layout at three widths, the
// plain-text layout, the preferred sizes and the release of every item.
//
// Input layout: byte 0 chooses the page (bit 0 word mode, bit 1 plain text, bit 2 source view, bit 3
// the multibyte character set 134, bit 4 an INCLUDE of the second text); then the source up to the
// first zero byte; after it the second text, which the page script holds as "extra".
//
// The source is also an HTMLElement's init_text, exported every way: the player HTML (only the
// player's tags, every value double-quoted), the flash-style field, the sprite in each font mode
// (written as a movie), the rendered picture. Nothing is reported but a character-id overflow.
#include <string>

#include <cstdlib>

#include "codegen/html_element_export.h"
#include "core/text_string.h"
#include "fuzz_common.h"
#include "object/deferred_release.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "page/fields/html_element.h"
#include "page/html.h"
#include "raster/image/bitmap.h"
#include "script/keyword_tables.h"
#include "script/builtins.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "swf/edit_text_export.h"
#include "swf/swf_export.h"
#include "swf/swf_record.h"
#include "values/color_value.h"
#include "values/value_units.h"

namespace {

bool IsTagChar(char c) { return (c >= 'a' && c <= 'z'); }

// Only the player's tags, their values double-quoted, no raw '<' or '>' in text.
void CheckPlayerHtml(const std::string& html) {
    static const char* const kTags[] = {"p", "font", "b", "i", "u", "a", "img"};
    for (size_t i = 0; i < html.size(); i++) {
        if (html[i] == '>')
            abort();
        if (html[i] != '<')
            continue;
        size_t j = i + 1;
        if (j < html.size() && html[j] == '/')
            j++;
        size_t start = j;
        while (j < html.size() && IsTagChar(html[j]))
            j++;
        std::string name = html.substr(start, j - start);
        bool known = false;
        for (const char* t : kTags)
            known = known || name == t;
        if (!known)
            abort();
        // Attributes: name="value" with no quote, '<' or '>' inside the value.
        while (j < html.size() && html[j] == ' ') {
            j++;
            while (j < html.size() && IsTagChar(html[j]))
                j++;
            if (j + 1 >= html.size() || html[j] != '=' || html[j + 1] != '"')
                abort();
            j += 2;
            while (j < html.size() && html[j] != '"') {
                if (html[j] == '<' || html[j] == '>')
                    abort();
                j++;
            }
            j++;
        }
        if (j >= html.size() || html[j] != '>')
            abort();
        i = j;
    }
}

void ExportEveryWay(const std::string& source, bool multiByte) {
    CHTMLElement* e = new CHTMLElement(1);
    AddReference(e);
    e->SetInitText(source.c_str());
    e->SetPropertyUnit("font_charset", NewStringUnit(multiByte ? "GB2312" : "normal"), 0, nullptr);
    e->SetPropertyUnit("border", NewBooleanUnit(true), 0, nullptr);
    // What the page itself reports (its scripts) comes again with every layout of an export; the
    // exports are held to silence only for a page that lays out silently.
    int before = ErrorCount();
    CheckPlayerHtml(e->GetPlayerHtml());
    bool quiet = ErrorCount() == before;
    int errors = ErrorCount();
    uint32_t overflows = SwfOverflowCount();
    for (const char* mode : {"flash", "system", "bitmap", "sunken", "export"}) {
        bool flash = std::string(mode) == "flash";
        e->SetPropertyUnit("export_style", NewStringUnit(flash ? "flash" : "extended"), 0, nullptr);
        e->SetPropertyUnit("export_extended_font", NewStringUnit(mode), 0, nullptr);
        e->SetPropertyUnit("export_flash_font", NewStringUnit(multiByte ? "system" : "export"), 0, nullptr);
        CSwfExport ex(true);
        CSwfPlacementList list;
        ExportHtmlElement(ex, e, &list, 0);
        ex.movie->AddRecord(new CSwfShowFrame);
        CByteStream bytes;
        ex.movie->WriteToStream(bytes, 8, 4000, 4000, 12);
    }
    if (CBitmap* picture = RenderHtmlElementToBitmap(e))
        ReleaseReference(picture);
    if (quiet && ErrorCount() != errors && SwfOverflowCount() == overflows)
        abort();
    ReleaseReference(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Start(fuzz::kScratchFolders | fuzz::kAllLayers | fuzz::kScripts | fuzz::kRegistryClassNames, [] {
        SetMaxTextLength(16 << 20);
        GetBuiltinServices().openAddress = [](const char*) { return true; };
    });
    if (size < 1) return 0;
    uint8_t choice = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t split = rest.find('\0');
    std::string source = rest.substr(0, split);
    std::string extra = split == std::string::npos ? "" : rest.substr(split + 1);
    extra.resize(std::char_traits<char>::length(extra.c_str()));
    if (choice & 16) source += "<INCLUDE VALUE=extra>";

    CHTML* page = new CHTML(1);
    AddReference(page);
    page->pageFlags = (choice & 1 ? kPageFile : 0) | (choice & 2 ? kPagePlainText : 0) | (choice & 4 ? kPageSourceView : 0);
    page->baseFont.charset = choice & 8 ? 134 : 0;
    page->pageFlags |= kPageOwnFont;
    page->layoutCanvasWidth = 640;
    page->layoutCanvasHeight = 480;
    CString statement = "extra = ";
    statement += '\x02';
    statement.Append(extra.c_str());
    statement += '\x03';
    page->Evaluate(statement.data);
    page->SetText(source.c_str());
    page->Parse();
    for (int32_t width : {1, 300, 1200}) page->Layout(width, (width & 1) != 0);
    page->MeasureText(true);
    page->parseState = 0;
    page->GetPreferredWidth(0);
    page->GetPreferredHeight(500);
    page->ClearItems();
    ReleaseDeferred();
    ReleaseReference(page);
    ReleaseDeferred();
    // Long pages lay out into many runs, each compressed in two modes: the exports take the short ones.
    if (!(choice & 16) && source.size() <= 2048) {
        ExportEveryWay(source, (choice & 8) != 0);
        ReleaseDeferred();
    }
    return 0;
}
