// libFuzzer target: any bytes as XML text: the reader, then the writer with and without pretty
// printing, a deep copy, the descendant query and the text conversion of what was read.
//
// Input layout: byte 0 picks the writer settings (bit 0 pretty printing, bits 1-3 the indent, bit 4
// keeps comments, bit 5 keeps processing instructions, bit 6 keeps whitespace), the rest is the text.
#include <string>

#include "fuzz_common.h"
#include "object/deferred_release.h"
#include "object/unit.h"
#include "values/value_units.h"
#include "values/xml_unit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Start(fuzz::kSharedUnitsOnly);
    if (size < 1) return 0;
    ResetXmlSettings();
    XmlSettings& settings = GetXmlSettings();
    settings.prettyPrinting = (data[0] & 1) != 0;
    settings.prettyIndent = (data[0] >> 1) & 7;
    settings.ignoreComments = (data[0] & 0x10) == 0;
    settings.ignoreProcessingInstructions = (data[0] & 0x20) == 0;
    settings.ignoreWhitespace = (data[0] & 0x40) == 0;
    // The reader takes a zero-ended text.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    CXML* root = new CXML();
    AddReference(root);
    ParseXmlText(root, text.c_str(), nullptr);
    CString written;
    root->ToXMLString(0, written);
    CString asText;
    root->ToXMLString(1, asText);
    CUnit* copy = root->Clone(0);
    AddReference(copy);
    CXML* all = root->GetDescendants("*");
    AddReference(all);
    CString listed;
    all->ToXMLString(0, listed);
    ReleaseReference(all);
    CXML* texts = NewXmlList();
    AddReference(texts);
    root->CollectTextNodes(texts);
    ReleaseReference(texts);
    root->Normalize();
    // What was written reads back.
    CXML* again = new CXML();
    AddReference(again);
    ParseXmlText(again, written.data, nullptr);
    ReleaseReference(again);
    ReleaseReference(copy);
    ReleaseReference(root);
    ReleaseDeferred();
    ResetXmlSettings();
    return 0;
}
