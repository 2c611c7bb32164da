/*
 * Compiles script text into action records, renders records as hex, wraps a program into a
 * playable movie, and fetches what tests compare against: the interpreter's output and the tables
 * of known differences. Both compiling routes run InitOnce first, so a caller need not set up the
 * engine. Compile errors come back as strings, collected by an ErrorSink that lives only for that
 * compile.
 */
#include "avm1_test_util.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "codegen/avm1_compiler.h"
#include "core/byte_stream.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/script_class.h"
#include "values/value_units.h"
#include "script/keyword_tables.h"
#include "shell/startup.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "swf/swf_action.h"
#include "swf/swf_tags.h"

namespace avm1_test {

void InitOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    CreateSharedUnits();
    RegisterAllLayers();
    InitScriptKeywordTables();
    InitScriptRuntime();
}

std::vector<std::string> CompileProgram(const std::string& text, CSwfRecordList& actions) {
    InitOnce();
    ErrorSink sink;
    CActionScript* script = new CActionScript(1);
    // Held across the compile; the matching release follows the last use of script.
    AddReference(script);
    script->SetText(text.c_str());
    CScriptContext ctx;
    CompileStatementsToAvm1(script, nullptr, 0, 0, actions, nullptr, 4, 0, kAvm1AllBranches, &ctx);
    ReleaseReference(script);
    return sink.Texts();
}

std::string HexOf(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += ' ';
        // High digit first, with the leading zero kept: byte 0x0a gives "0a".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string HexOf(const CSwfRecordList& actions) {
    CByteStream s;
    actions.WriteAll(s);
    return HexOf(std::vector<uint8_t>(s.data, s.data + s.length));
}

std::vector<std::string> WriteProgramMovie(const std::string& text, const std::string& path) {
    // CompileProgram also calls this, but the method templates are built before it runs.
    InitOnce();
    CSwfMovie movie(true);
    movie.AddRecord(MakeSwfSetBackgroundColor(SwfRgba(255, 255, 255)));
    auto* globals = new CSwfDoAction;
    {
        ErrorSink sink;
        CScriptContext ctx;
        AppendAvm1MethodTemplates(globals->actions, &ctx);
    }
    auto* action = new CSwfDoAction;
    // Lies beneath whatever the program pushes: the closing Trace (0x26) prints this mark if the
    // stack is balanced, or a leftover value instead.
    action->AddRecord(MakeSwfActionPushString("<<stack-ok>>"));
    std::vector<std::string> errors = CompileProgram(text, action->actions);
    action->AddRecord(MakeSwfAction(0x26));
    // Taken after the compile that produces them, and placed ahead of both action tags.
    TakeAs2ClassRecords(movie.list);
    movie.AddRecord(globals);
    movie.AddRecord(action);
    movie.AddRecord(new CSwfShowFrame);
    static const std::string notWritten = "movie not written";
    if (!movie.WriteFile(path.c_str(), 8, 8000, 6000, 12)) errors.push_back(notWritten);
    return errors;
}

std::vector<std::string> RunInterpreter(const std::string& file) {
    std::string output;
    std::string runner = VORP_BINARY_DIR;
    runner.append("/script_runner");
    std::string command = ShellQuote(runner);
    command.append(" ").append(ShellQuote(file)).append(" 2>&1");
    RunCommand(command, &output);
    return SplitLines(output);
}

std::map<std::string, std::vector<CorpusDifference>> ReadCorpusDifferences(const std::string& table) {
    std::map<std::string, std::vector<CorpusDifference>> out;
    std::string path = VORP_SOURCE_DIR;
    path += "/tests/flash_corpus/";
    path += table;
    std::ifstream in(path);
    std::string row;
    while (std::getline(in, row)) {
        if (row.empty() || row[0] == '#') continue;
        std::vector<std::string> cells;
        std::stringstream s(row);
        std::string cell;
        while (std::getline(s, cell, '\t')) cells.push_back(cell);
        // Skips the heading and rows under five cells. An empty cell after the final tab is not
        // counted, so a row needs some text as its cause.
        if (cells.size() < 5 || cells[0] == "program") continue;
        // The second cell must start with a number, else std::stoi throws.
        out[cells[0]].push_back({std::stoi(cells[1]), cells[2], cells[3]});
    }
    return out;
}

}  // namespace avm1_test
