// The XML benchmark times our reading and indented writing against `xmllint --format` on the same
// document: both must write the same document. Ours ends lines with CR LF and leaves out the XML
// declaration; apart from that the bytes are the same.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "bench/xml_document.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "values/xml_unit.h"

namespace {

TEST(XmlFormatInterop, IndentedWriteIsXmllintFormat) {
    ResetXmlSettings();
    const std::string text = xml_bench::MakeCatalog(3000);
    const std::string path = TestTempDir() + "/catalog.xml";
    std::ofstream(path, std::ios::binary) << text;
    std::string theirs;
    ASSERT_EQ(RunCommand("xmllint --format " + ShellQuote(path), &theirs), 0);
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    ASSERT_EQ(theirs.compare(0, declaration.size(), declaration), 0) << theirs;
    theirs.erase(0, declaration.size());

    CXML* root = new CXML();
    AddReference(root);
    ParseXmlText(root, text.c_str(), nullptr);
    CString out;
    root->ToXMLString(0, out);
    ReleaseReference(root);
    std::string ours;
    for (int32_t i = 0; i < out.length; ++i)
        if (!(out.data[i] == '\r' && out.data[i + 1] == '\n')) ours += out.data[i];
    EXPECT_EQ(ours, theirs);
}

}  // namespace
