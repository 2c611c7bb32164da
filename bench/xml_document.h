// The generated document of the XML benchmark, shared with the test that checks that our indented
// writing of it is what `xmllint --format` writes (tests/values/xml_format_test.cpp): items with
// attributes, entities, nested elements and text, until the text reaches `bytes`.
#pragma once

#include <cstddef>
#include <string>

namespace xml_bench {

inline std::string MakeCatalog(size_t bytes) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog version=\"2\">\n";
    for (int i = 0; text.size() < bytes; ++i) {
        text += "  <item id=\"" + std::to_string(i) + "\" kind=\"" + (i % 3 == 0 ? "book" : "disc") +
                "\" note=\"a &amp; b &lt; c\">\n    <title>Title number " + std::to_string(i) +
                " &amp; friends</title>\n    <price currency=\"EUR\">" + std::to_string(i % 997) + "." +
                std::to_string(i % 100) + "</price>\n    <tags><tag>one</tag><tag>two</tag><tag>caf\xC3\xA9</tag></tags>\n"
                "    <text>Some running text that goes on for a while, with a few words in it.</text>\n  </item>\n";
    }
    text += "</catalog>\n";
    return text;
}

}  // namespace xml_bench
