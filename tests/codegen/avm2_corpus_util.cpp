/*
 * Turns corpus programs and their expected results into what the Flash 9 tests compare: trace
 * lines are patched from difference rows, warnings are read from the program source, and a program
 * is compiled once into ABC that feeds both a dump movie and an optional playable file.
 */
#include "avm2_corpus_util.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "avm1_test_util.h"
#include "codegen/abc_writer.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "swf/swf_movies.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"

namespace avm2_corpus {

std::vector<std::string> ApplyDifferences(std::vector<std::string> lines, const std::vector<Difference>& rows) {
    for (const Difference& d : rows)
        if (d.line >= 1 && d.line <= static_cast<int>(lines.size()) && lines[d.line - 1] == d.ours)
            lines[d.line - 1] = d.flash;
    // "-": the player traces no such line.
    lines.erase(std::remove(lines.begin(), lines.end(), std::string("-")), lines.end());
    return lines;
}

std::string Flash9Wording(const std::string& warning) {
    const std::string fscommand = "Unhandled FSCommand: ";
    // "Unhandled FSCommand: quit" becomes "Unknown FSCommand: quit".
    if (warning.rfind(fscommand, 0) == 0) return "Unknown FSCommand: " + warning.substr(fscommand.size());
    return warning;
}

std::vector<std::string> ExpectedWarnings(const std::string& source) {
    std::vector<std::string> out;
    const std::string mark = "// ruffle-warn: ";
    // The mark must start the line; an indented one is ignored.
    for (const std::string& line : SplitLines(GetFile(source)))
        if (line.rfind(mark, 0) == 0) out.push_back(Flash9Wording(line.substr(mark.size())));
    return out;
}

bool WriteProgramMovie9(const std::string& program, const std::string& path, std::string& errors, CSwfMovie& dump) {
    avm1_test::InitOnce();
    ErrorSink sink;
    CAbcWriter w;
    bool ok = as3_corpus::CompileProgramAbc(program, w);
    for (const std::string& e : sink.Texts()) errors += e + "\n";
    // Any error text fails the program even when the compiler returns true, and dump is then left
    // untouched.
    if (!ok || !sink.Texts().empty()) return false;
    // Added before the path check, so an empty path still fills the dump.
    dump.AddRecord(MakeSwfDoAbc(w));
    if (path.empty()) return true;
    CSwfMovie movie(true);
    movie.AddRecord(MakeSwfFileAttributes(nullptr, true));
    movie.AddRecord(MakeSwfDoAbc(w));
    movie.AddRecord(MakeSwfSymbolClass(w));
    movie.AddRecord(new CSwfShowFrame);
    return movie.WriteFile(path.c_str(), 9, 8000, 6000, 12);
}

std::string RoyaleTool(const char* name) {
    const std::string bin = "@apache-royale/royale-js/royale-asjs/bin";
    return InstallNpmPackages("royale-0.9.12", "@apache-royale/royale-js@0.9.12", bin) + "/node_modules/" + bin + "/" +
           name;
}

}  // namespace avm2_corpus
