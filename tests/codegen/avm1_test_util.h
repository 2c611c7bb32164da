// Helpers of the Flash 8 compiler tests: a program compiled into action records, their bytes as hex,
// and a version 8 movie that runs a program between the stack marks.
#pragma once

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

}  // namespace avm1_test
