// Our side of the XML benchmark as a process of its own, doing what `xmllint --format FILE` does: reads
// the file, parses it into a tree, writes the tree as indented text to standard output and frees it.
// The benchmark starts both programs the same way and compares their times and peak memory.
#include <cstdio>

#include "core/pool_alloc.h"
#include "core/text_string.h"
#include "object/deferred_release.h"
#include "values/value_units.h"
#include "values/xml_unit.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: bench_xml_format FILE\n", stderr);
        return 2;
    }
    PoolInit();
    CreateSharedUnits();
    CXML* root = new CXML();
    AddReference(root);
    {
        CString text;
        if (!text.LoadFromFile(argv[1])) return 1;
        ParseXmlText(root, text.data, nullptr);
    }
    {
        CString out;
        root->ToXMLString(0, out);
        if (fwrite(out.data, 1, static_cast<size_t>(out.length), stdout) != static_cast<size_t>(out.length)) return 1;
    }
    ReleaseReference(root);
    ReleaseDeferred();
    return fflush(stdout) == 0 ? 0 : 1;
}
