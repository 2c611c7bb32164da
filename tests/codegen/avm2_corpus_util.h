// The programs of tests/flash_corpus as Flash 9 code in the tests: the difference tables, the
// expected warnings and a program's movie from our ABC compiler (the routes themselves are in
// bench/as3_corpus.h, which the code size benchmark shares).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "avm1_test_util.h"
#include "bench/as3_corpus.h"

class CSwfMovie;

namespace avm2_corpus {

using as3_corpus::CorpusDir;
using as3_corpus::Programs;

using Difference = avm1_test::CorpusDifference;
// Our interpreter's lines for the program with the rows that apply put in: "-" rows drop the line.
std::vector<std::string> ApplyDifferences(std::vector<std::string> lines, const std::vector<Difference>& rows);

// The player words some warnings of ActionScript 3 code differently from those of ActionScript 2.
std::string Flash9Wording(const std::string& warning);
// The "// ruffle-warn: text" lines of a program, in Flash 9 wording.
std::vector<std::string> ExpectedWarnings(const std::string& source);

// The program compiled by as3_corpus::CompileProgramAbc: writes the movie to path (unless empty) and
// adds its DoABC tag to the dump movie; false with the errors.
bool WriteProgramMovie9(const std::string& program, const std::string& path, std::string& errors, CSwfMovie& dump);

// A script of the pinned Royale package (mxmlc, swfdump), installed into the build tree on first use.
std::string RoyaleTool(const char* name);

}  // namespace avm2_corpus
