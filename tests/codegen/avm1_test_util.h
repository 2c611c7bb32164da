// Helpers of the Flash 8 compiler tests: a program compiled into action records, their bytes as hex,
// and a version 8 movie that runs a program between the stack marks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "swf/swf_record.h"

namespace avm1_test {

// The script engine's tables and classes, set up once per process.
void InitOnce();
// Compiles a program's text for the Flash 8 export into the list; the reported errors are returned.
std::vector<std::string> CompileProgram(const std::string& text, CSwfRecordList& actions);
// The records' bytes, two lower-case hex digits per byte, one blank between.
std::string HexOf(const CSwfRecordList& actions);
std::string HexOf(const std::vector<uint8_t>& bytes);
// Writes a version 8 movie: the method templates, then Push "<<stack-ok>>", the program and Trace, and
// the DoInitAction of every class the program declares. Answers the reported errors.
std::vector<std::string> WriteProgramMovie(const std::string& text, const std::string& path);
// The trace lines of our interpreter for the program (script_runner), errors included.
std::vector<std::string> RunInterpreter(const std::string& file);

// A row of a difference table of tests/flash_corpus: the program's line (from 1), our text, the other
// side's text ("-": no such line), then its cause, which the tests do not read.
struct CorpusDifference {
    int line;
    std::string ours;
    std::string flash;
};
// The rows of the table of that file name in tests/flash_corpus, by program.
std::map<std::string, std::vector<CorpusDifference>> ReadCorpusDifferences(const std::string& table);

}  // namespace avm1_test
