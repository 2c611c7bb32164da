// libFuzzer target: any bytes as page source: the parse in each reading mode and under a single-byte
// and a multibyte character set, INCLUDE texts taken from the input, the layout at three widths, the
// plain-text layout, the preferred sizes and the release of every item.
//
// Input layout: byte 0 chooses the page (bit 0 word mode, bit 1 plain text, bit 2 source view, bit 3
// the multibyte character set 134, bit 4 an INCLUDE of the second text); then the source up to the
// first zero byte; after it the second text, which the page script holds as "extra".
#include <string>

#include "core/text_string.h"
#include "fuzz_common.h"
#include "object/deferred_release.h"
#include "object/type_registry.h"
#include "page/html.h"
#include "script/keyword_tables.h"
#include "script/builtins.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "values/value_units.h"

void UseRegistryClassNames();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzz::Begin();
        fuzz::UseScratchFolders();
        CreateSharedUnits();
        RegisterAllLayers();
        InitScriptKeywordTables();
        UseRegistryClassNames();
        InitScriptRuntime();
        SetMaxTextLength(16 << 20);
        GetBuiltinServices().openAddress = [](const char*) { return true; };
        return true;
    }();
    (void)ready;
    fuzz::Begin();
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
    return 0;
}
