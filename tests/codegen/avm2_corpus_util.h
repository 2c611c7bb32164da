// The programs of tests/flash_corpus as Flash 9 code: the programs the runs leave out, the table of
// the player's differences from our interpreter, and a program compiled by our ABC compiler as the
// constructor of a document class.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class CSwfMovie;

namespace avm2_corpus {

std::string CorpusDir();
// Programs that need what the program alone cannot give (see the reasons in the list).
const std::set<std::string>& LeftOut();
// The corpus programs the Flash 9 runs play, by file name, sorted.
std::vector<std::string> Programs();

struct Difference {
    int line;
    std::string ours;
    std::string flash;
};
// The rows of a difference table of the corpus folder (program, line, ours, theirs, cause), by program.
std::map<std::string, std::vector<Difference>> ReadDifferences(const std::string& table);
// Our interpreter's lines for the program with the rows that apply put in: "-" rows drop the line.
std::vector<std::string> ApplyDifferences(std::vector<std::string> lines, const std::vector<Difference>& rows);

// The player words some warnings of ActionScript 3 code differently from those of ActionScript 2.
std::string Flash9Wording(const std::string& warning);
// The "// ruffle-warn: text" lines of a program, in Flash 9 wording.
std::vector<std::string> ExpectedWarnings(const std::string& source);

// The Array methods of the script language set on Array.prototype, as the document class of an
// export sets them before its own code (every method, in catalogue order).
std::string ArrayMethodPrototypes();

// The program as the constructor of the document class Main (extends flash.display.Sprite): its
// classes as classes, its variables as script globals, its functions as methods of Main. Writes the
// movie to path (unless empty) and adds its DoABC tag to the dump movie; false with the errors.
bool WriteProgramMovie9(const std::string& program, const std::string& path, std::string& errors, CSwfMovie& dump);

// A script of the pinned Royale package (mxmlc, swfdump), installed into the build tree on first use.
std::string RoyaleTool(const char* name);

}  // namespace avm2_corpus
