#include "avm2_corpus_util.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "avm1_test_util.h"
#include "codegen/abc_writer.h"
#include "codegen/avm2_compiler.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/as3_catalogue.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "swf/swf_movies.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"

namespace avm2_corpus {

std::string CorpusDir() {
    std::string dir = VORP_SOURCE_DIR;
    dir += "/tests/flash_corpus";
    return dir;
}

const std::set<std::string>& LeftOut() {
    static const std::set<std::string> names = {
#include "avm2_corpus_left_out.inc"
    };
    return names;
}

std::vector<std::string> Programs() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(CorpusDir())) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".vs" && !LeftOut().count(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::vector<Difference>> ReadDifferences(const std::string& table) {
    std::map<std::string, std::vector<Difference>> out;
    std::ifstream in(CorpusDir() + "/" + table);
    std::string row;
    while (std::getline(in, row)) {
        if (row.empty() || row[0] == '#') continue;
        std::vector<std::string> cells;
        std::stringstream s(row);
        std::string cell;
        while (std::getline(s, cell, '\t')) cells.push_back(cell);
        if (cells.size() < 5 || cells[0] == "program") continue;
        out[cells[0]].push_back({std::stoi(cells[1]), cells[2], cells[3]});
    }
    return out;
}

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
    if (warning.rfind(fscommand, 0) == 0) return "Unknown FSCommand: " + warning.substr(fscommand.size());
    return warning;
}

std::vector<std::string> ExpectedWarnings(const std::string& source) {
    std::vector<std::string> out;
    const std::string mark = "// ruffle-warn: ";
    for (const std::string& line : SplitLines(GetFile(source)))
        if (line.rfind(mark, 0) == 0) out.push_back(Flash9Wording(line.substr(mark.size())));
    return out;
}

std::string ArrayMethodPrototypes() {
    CAs3ExportLists lists;
    for (size_t i = 0; i < As3ArrayMethods().size(); ++i) lists.arrayMethods.push_back(static_cast<int32_t>(i));
    CString text;
    WriteArrayMethodPrototypes(lists, text);
    return text.data ? text.data : "";
}

bool WriteProgramMovie9(const std::string& program, const std::string& path, std::string& errors, CSwfMovie& dump) {
    avm1_test::InitOnce();
    // Our compiler reads no namespace qualifier: it sets every name as a public one anyway.
    std::string text = ArrayMethodPrototypes();
    for (size_t at = text.find("public::"); at != std::string::npos; at = text.find("public::", at))
        text.erase(at, 8);
    text += program;
    ErrorSink sink;
    CAbcWriter w;
    w.Init();
    w.AddMultiname("flash.display.Sprite");
    w.AddGlobal("Main", kAbcTraitClass);
    CAvm2MethodCode body;
    static const uint8_t kPrologue[] = {0xD0, 0x30, 0xD0, 0x49, 0x00};
    body.code.WriteBytes(kPrologue, sizeof kPrologue);
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(text.c_str());
    CScriptContext ctx;
    // The program's classes first, then its code with its variables as globals, then its functions as
    // methods of Main.
    bool ok = CompileClassesToAvm2(script, w, nullptr, &ctx);
    ok = CompileScriptToAvm2(script, w, body, nullptr, &ctx, kAvm2VariablesAsGlobals) && ok;
    bool methodsOk = true;
    CompileMethodsToAvm2(script, w, nullptr, 9, &ctx, methodsOk);
    ReleaseReference(script);
    body.code.WriteByte(0x47);
    for (const std::string& e : sink.Texts()) errors += e + "\n";
    if (!ok || !methodsOk || w.failed || !sink.Texts().empty()) return false;
    int32_t constructor = w.AddMethodBody(nullptr, body.code, 9, body.maxStack, body.localCount, 1 + body.scopeDepth);
    CByteStream classCode;
    static const uint8_t kClassInit[] = {0xD0, 0x30, 0x47};
    classCode.WriteBytes(kClassInit, sizeof kClassInit);
    int32_t classInit = w.AddMethodBody(nullptr, classCode, 8, 1, 1, 1);
    w.AddClass("Main", "Sprite", constructor, classInit, true);
    w.BuildScript(nullptr);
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
