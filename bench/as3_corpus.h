// The programs of tests/flash_corpus as Flash 9 code on both routes, shared by the code size
// benchmark (bench/flash9_compile.cpp) and the corpus tests: our ABC compiler's block for a program,
// the ActionScript 3 the writer makes of it for mxmlc, and the code_length sums of swfdump's listing.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/abc_writer.h"
#include "codegen/avm2_compiler.h"
#include "core/code_string.h"
#include "core/export_mode.h"
#include "export/swf9_settings.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/as3_catalogue.h"
#include "script/as_output.h"
#include "script/event_scripts.h"

namespace as3_corpus {

inline std::string CorpusDir() {
    std::string dir = VORP_SOURCE_DIR;
    dir += "/tests/flash_corpus";
    return dir;
}

// Programs that need what the program alone cannot give (see the reasons in the list).
inline const std::set<std::string>& LeftOut() {
    static const std::set<std::string> names = {
#include "../tests/codegen/avm2_corpus_left_out.inc"
    };
    return names;
}

// The corpus programs the Flash 9 runs take, by file name, sorted.
inline std::vector<std::string> Programs() {
    std::vector<std::string> names;
    const char* only = getenv("VORP_CORPUS_ONLY");  // a part of the names to run, for a quick look
    if (DIR* folder = opendir(CorpusDir().c_str())) {
        while (const dirent* entry = readdir(folder)) {
            std::string name = entry->d_name;
            bool program = name.size() > 3 && name.compare(name.size() - 3, 3, ".vs") == 0;
            if (program && !LeftOut().count(name) && (!only || name.find(only) != std::string::npos))
                names.push_back(name);
        }
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string Text(const CString& s) { return s.data != nullptr ? s.data : ""; }

// The Array methods of the script language set on Array.prototype, as the document class of an
// export sets them before its own code (every method, in catalogue order).
inline std::string ArrayMethodPrototypes(bool qualifyPublic = true) {
    CAs3ExportLists lists;
    for (size_t i = 0; i < As3ArrayMethods().size(); ++i) lists.arrayMethods.push_back(static_cast<int32_t>(i));
    CString text;
    WriteArrayMethodPrototypes(lists, text, qualifyPublic);
    return Text(text);
}

// Our route: the program as the constructor of the document class Main (extends
// flash.display.Sprite), its classes as classes, its variables as script globals, its functions as
// methods of Main, after the Array methods. False when it did not compile (the errors are reported).
inline bool CompileProgramAbc(const std::string& program, CAbcWriter& w) {
    std::string text = ArrayMethodPrototypes(false) + program;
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
    bool ok = CompileClassesToAvm2(script, w, nullptr, &ctx);
    ok = CompileScriptToAvm2(script, w, body, nullptr, &ctx, kAvm2VariablesAsGlobals) && ok;
    bool methodsOk = true;
    CompileMethodsToAvm2(script, w, nullptr, 9, &ctx, methodsOk);
    ReleaseReference(script);
    body.code.WriteByte(0x47);
    if (!ok || !methodsOk || w.failed) return false;
    int32_t constructor = w.AddMethodBody(nullptr, body.code, 9, body.maxStack, body.localCount, 1 + body.scopeDepth);
    CByteStream classCode;
    static const uint8_t kClassInit[] = {0xD0, 0x30, 0x47};
    classCode.WriteBytes(kClassInit, sizeof kClassInit);
    int32_t classInit = w.AddMethodBody(nullptr, classCode, 8, 1, 1, 1);
    w.AddClass("Main", "Sprite", constructor, classInit, true);
    w.BuildScript(nullptr);
    return true;
}

// The class a program becomes on the ActionScript 3 route; "Program_0" is the empty program whose
// code is the size baseline.
inline std::string As3ClassOf(const std::string& stem) { return "Program_" + stem; }

// The ActionScript 3 route: the program as a class file of its own (its variables as members, its
// statements as the constructor, its functions as methods, its classes beside it in its file, as the
// document class text of an export is laid out): function and variable names repeat from program to
// program. False when the writer failed (the errors are reported).
inline bool WriteProgramClass(const std::string& className, const std::string& source, std::string& file) {
    CEventScripts registry(nullptr);
    CExportScriptParts parts(kPartsClassesApart | kPartsFunctionsApart | kPartsVariablesApart);
    CCodeString statements;
    statements.exportMode = kExportFlash9Source;
    if (!TranslateScriptText(statements, source.c_str(), kExportFlash9Source, nullptr, &registry, &parts,
                             kWriteVariablesApart))
        return false;
    CString imports;
    WriteImports(registry.Lists().imports, imports);
    file = "package\n{\n" + Text(imports) + "public class " + className + "\n{\n";
    for (int32_t i = 0; i < parts.variableDeclarations.Count(); ++i) file += parts.variableDeclarations.GetAt(i);
    file += "public function " + className + "()\n{\n" + Text(statements) + "}\n";
    for (int32_t i = 0; i < parts.functionTexts.Count(); ++i) file += parts.functionTexts.GetAt(i);
    file += "}\n}\n\n" + Text(imports);
    for (int32_t i = 0; i < parts.classTexts.Count(); ++i) file += parts.classTexts.GetAt(i);
    return true;
}

// The document class Main: one method per program, each tracing "<<stem>>" and then running the
// program (an error it throws is traced, so that the programs after it still run); "<<end>>" after the
// last. After the package, the Array methods, as an export's document class sets them.
inline std::string WriteDocumentClass(const std::vector<std::string>& stems) {
    std::string text = "package\n{\nimport flash.display.Sprite;\n\npublic class Main extends Sprite\n{\n";
    text += "private var baseline:" + As3ClassOf("0") + ";\n";
    text += "public function Main()\n{\n";
    for (const std::string& stem : stems) text += "run_" + stem + " ();\n";
    text += "trace (\"<<end>>\");\n}\n";
    for (const std::string& stem : stems)
        text += "public function run_" + stem + " ():void\n{\ntrace (\"<<" + stem + ">>\");\ntry\n{\nnew " +
                As3ClassOf(stem) + " ();\n}\ncatch (e:Error)\n{\ntrace (\"<<error>> \" + e);\n}\n}\n";
    text += "}\n}\n\n" + ArrayMethodPrototypes();
    return text;
}

// The code_length sums of a swfdump -abc listing. Script initialisers are left out (they only create
// the classes). A method counts to the program its derived name names (mxmlc's closures:
// "Program_x.as$0:anonymous"), else to the program class of its "// script" section (mxmlc), else to
// its DoABC block ("#" and the block's number, from 0).
inline std::map<std::string, long> CodeLengths(const std::string& dump) {
    std::map<std::string, long> sums;
    static const std::regex programClass(R"(class (Program_\w+) extends)");
    static const std::regex closure(R"(derivedName\s+(Program_\w+)\.as\$)");
    static const std::regex length(R"(//\s+code_length\s+(\d+))");
    std::string block, section, header, owner;
    int blocks = 0;
    std::smatch m;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("<DoABC") != std::string::npos) {
            block = "#" + std::to_string(blocks++);
            section.clear();
        } else if (line.rfind("// script ", 0) == 0) {
            section.clear();
        } else if (std::regex_search(line, m, programClass)) {
            section = m[1];
        } else if (line.find("function ") != std::string::npos && line.find("//") == std::string::npos) {
            header = line;
            owner.clear();
        } else if (std::regex_search(line, m, closure)) {
            owner = m[1];
        } else if (std::regex_search(line, m, length) && header.find("$init(") == std::string::npos) {
            sums[!owner.empty() ? owner : !section.empty() ? section : block] += std::stol(m[1]);
        }
    }
    return sums;
}

// The code of the programs on both routes, each less the empty program's: ours from a listing of one
// DoABC block per program and the empty program's block last, mxmlc's from the listing of the movie
// of WriteDocumentClass.
struct CodeSize {
    long ours = 0;
    long mxmlc = 0;
};
inline CodeSize ProgramsCodeSize(const std::string& oursDump, const std::string& mxmlcDump,
                                 const std::vector<std::string>& stems) {
    std::map<std::string, long> ours = CodeLengths(oursDump), mxmlc = CodeLengths(mxmlcDump);
    const long oursBase = ours["#" + std::to_string(stems.size())], mxmlcBase = mxmlc[As3ClassOf("0")];
    CodeSize size;
    for (size_t i = 0; i < stems.size(); ++i) {
        size.ours += ours["#" + std::to_string(i)] - oursBase;
        size.mxmlc += mxmlc[As3ClassOf(stems[i])] - mxmlcBase;
    }
    return size;
}

}  // namespace as3_corpus
