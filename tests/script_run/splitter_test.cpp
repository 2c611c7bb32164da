// The splitter against a recording target: what statements, lines and blocks a source becomes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/text_string.h"
#include "object/script_context.h"
#include "script/preprocessor.h"
#include "script/splitter.h"
#include "support/error_sink.h"

namespace {

// Two parallel arrays: the statement in texts[i] started on lines[i]. CompileStatement appends to
// both together and Render reads both with one index, so they must stay the same length.
struct RecordedList {
    std::vector<std::string> texts;
    std::vector<int> lines;
};

// Stands in for the compiler behind the splitter. Each statement list the splitter asks for is a
// RecordedList passed around as void*, and its position in lists is its identity: the block
// markers carry that index, and Render follows it to nest the block's text inside the statement
// that owns it.
class RecordingTarget : public CSplitterTarget {
public:
    // Split never resets this, so errorCount, file and line carry over from one split to the next
    // on the same target. Some tests depend on that.
    CScriptContext context;
    // Held by pointer because the splitter keeps raw list addresses while more lists are added.
    // Storing the lists by value would move them when the vector grows.
    std::vector<std::unique_ptr<RecordedList>> lists;
    std::set<std::string> defines;
    std::map<std::string, std::string> files;
    std::vector<std::string> finished;  // "list:first:classBody"
    // Set by MarkCompiled and not cleared by Split, so expecting false makes sense only on a
    // target that has had no successful split before.
    bool compiled = false;
    // Compared with the bare statement text, without the end text: "b = 2" also matches a
    // statement ended by ";". Empty means that no statement fails.
    std::string failOn;  // a statement text that fails to compile

    RecordedList* NewList() {
        lists.push_back(std::make_unique<RecordedList>());
        return lists.back().get();
    }
    // Finds a list by address, giving -1 for one that does not belong to the current split.
    int IndexOf(void* list) {
        for (size_t i = 0; i < lists.size(); ++i)
            if (lists[i].get() == list) return static_cast<int>(i);
        return -1;
    }

    CScriptContext* Context() override { return &context; }
    void* NewStatementList() override { return NewList(); }
    const char* AddBlockMarker(void* list) override {
        // Static so that the returned pointer outlives the call. The next call overwrites it,
        // whichever target makes it, so the text must be used or copied before then.
        static std::string marker;
        marker = "{B" + std::to_string(IndexOf(list)) + "}";
        return marker.c_str();
    }
    int32_t StatementCount(void* list) override { return static_cast<int32_t>(static_cast<RecordedList*>(list)->texts.size()); }
    bool CompileStatement(void* list, const char* text, int32_t line, int32_t, const char* endText) override {
        auto* l = static_cast<RecordedList*>(list);
        std::string t = text;
        // The end text is kept apart by a bar, so "a = 1;" is recorded as "a = 1|;" while a
        // statement ended by a line break has no bar.
        if (endText) t += "|" + std::string(endText);
        l->texts.push_back(t);
        l->lines.push_back(line);
        // The statement is already recorded at this point, so one that fails still shows up in the
        // rendering.
        return failOn.empty() || failOn != text;
    }
    void FinishStatementList(void* list, int32_t first, bool classBody) override {
        finished.push_back(std::to_string(IndexOf(list)) + ":" + std::to_string(first) + ":" + (classBody ? "c" : "-"));
    }
    void MarkCompiled() override { compiled = true; }
    void SetDefine(const char* name, bool value) override {
        if (value) defines.insert(name);
        else defines.erase(name);
    }
    // Conditions here are a name, optionally negated.
    bool EvaluateCondition(const char* text) override {
        std::string t = text;
        // Trims spaces only. For a text of nothing but spaces this erases everything, and the next
        // line then adds 1 to npos, which wraps to 0 and erases from the start of an empty string,
        // so the result is empty and not an exception.
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        // With X undefined, " !X " is trimmed to "!X" and gives true because "X" is not in
        // defines.
        if (!t.empty() && t[0] == '!') return defines.count(t.substr(1)) == 0;
        return defines.count(t) > 0;
    }
    bool ReadIncludeFile(const char* name, CString& text, CString& path) override {
        auto it = files.find(name);
        // An unknown name leaves text and path untouched.
        if (it == files.end()) return false;
        text = it->second.c_str();
        path = name;
        return true;
    }

    // Splits the source into list 0 and renders list 0.
    bool Split(const char* source, int32_t mode = 2) {
        // Dropping the old lists restarts the numbering, so the top list is index 0 in every
        // split. Pointers and markers of an earlier split are dead from here on.
        lists.clear();
        RecordedList* top = NewList();
        CString stripped;
        // Comments go first, and a failure here ends the split before the splitter exists: nothing
        // is recorded and compiled is not set.
        if (!StripCommentsAndStrings(stripped, source, &context)) return false;
        CStatementSplitter splitter(*this, mode, 0);
        // Lines count from 0, which is why the expected renderings start at "@0".
        int32_t line = 0;
        return splitter.SplitSource(top, stripped.data, line);
    }
    // "text@line" per statement, blocks rendered inline as [ ... ].
    std::string Render(int index = 0) {
        std::string out;
        RecordedList* l = lists[index].get();
        for (size_t i = 0; i < l->texts.size(); ++i) {
            if (!out.empty()) out += " ; ";
            std::string t = l->texts[i];
            // Replaces markers until none is left. In "if (x) {B1}" p is 7 and e is 10, so the one
            // character at 9 gives n = 1 and list 1 is rendered there. The inner call has already
            // replaced its own markers, so searching again from the start ends. A test source must
            // not itself contain "{B", which would be taken for a marker.
            for (size_t p = t.find("{B"); p != std::string::npos; p = t.find("{B")) {
                size_t e = t.find('}', p);
                int n = std::stoi(t.substr(p + 2, e - p - 2));
                t = t.substr(0, p) + "[" + Render(n) + "]" + t.substr(e + 1);
            }
            out += t + "@" + std::to_string(l->lines[i]);
        }
        return out;
    }
};

TEST(Splitter, StatementsLinesAndContinuations) {
    struct Case {
        const char* source;
        const char* rendered;
    } cases[] = {
        {"a = 1 +\n  b\nc = 2", "a = 1 +b@0 ; c = 2@2 ; _end_@2"},
        {"i++\nj--\n", "i++@0 ; j--@1 ; _end_@2"},
        {"f(1,\n2)\n", "f(1,2)@0 ; _end_@2"},
        {"a = 1; b = 2;", "a = 1|;@0 ; b = 2|;@0 ; _end_@0"},
        {"if (x) y = 1; else y = 2;", "if (x) [y = 1|;@0]@0 ; else [y = 2|;@0]@0 ; _end_@0"},
        {"if (a)\n{\n b()\n}\nelse\n{\n c()\n}\nd()",
         "if (a) [b()@2]@0 ; else [c()@6]@4 ; d()@8 ; _end_@8"},
        {"x = {a: 1}\n", "x = {a: 1}@0 ; _end_@1"},
        // Literals nest after a key's ":" and an array literal's "[", to any depth.
        {"x = {a: {b: {parent: 1}}, c: [{default: 2}, {d: 3}]}\ny = 1",
         "x = {a: {b: {parent: 1}}, c: [{default: 2}, {d: 3}]}@0 ; y = 1@1 ; _end_@1"},
        {"x = [{a: 1}]; if (x) {\n y = 1\n}", "x = [{a: 1}]|;@0 ; if (x) [y = 1@1]@0 ; _end_@2"},
        {"for (var i = 0; i < 3; i++) {\n  t(i);\n}\n", "for (var i = 0; i < 3; i++) [t(i)|;@1]@0 ; _end_@3"},
        {"while (x) x--;\ny = 1", "while (x) [x--|;@0]@0 ; y = 1@1 ; _end_@1"},
        {"function f(a)\n{\n return a\n}\n", "function f(a) [return a@2]@0 ; _end_@4"},
        {"g = function (a) { return a }\n", "g = function (a) [return a@0]@0 ; _end_@1"},
        {"class A extends B\n{\n var x = 1\n}\n", "class A extends B [var x = 1@2]@0 ; _end_@4"},
        {"try {\n a()\n}\ncatch (e) {\n}\n", "try [a()@1]@0 ; catch (e) []@3 ; _end_@5"},
        {"s = \"a // b\"\n/* c\n d */ t = 1", "s = \"a // b\"@0 ; t = 1@2 ; _end_@2"},
        {"/**/x = 1", "x = 1@0 ; _end_@0"},
        {"/* a /* b */ c */y = 2", "y = 2@0 ; _end_@0"},
        {"f(x).y = 3\n", "f(x).y = 3@0 ; _end_@1"},
        {"if (a) if (b) c(); else d();\n", "if (a) [if (b) [c()|;@0]@0 ; else [d()|;@0]@0]@0 ; _end_@1"},
        // A literal may follow a conditional's "?" and its ":"; a key's ":" inside one is no else part.
        {"v = c ? {a: 1} : {b: d ? 2 : 3}\nw = 1", "v = c ? {a: 1} : {b: d ? 2 : 3}@0 ; w = 1@1 ; _end_@1"},
        {"v = c ? [{a: 1}] : [2]\n", "v = c ? [{a: 1}] : [2]@0 ; _end_@1"},
        // An open object literal or "[" carries the statement over the line end.
        {"o = {\n a: 1\n}\np = 2", "o = {  a: 1 }@0 ; p = 2@3 ; _end_@3"},
        {"m = [[1, 2]\n, [3]]\nn = m[\n0]\n", "m = [[1, 2] , [3]]@0 ; n = m[ 0]@2 ; _end_@4"},
        // A function written as a value inside a literal: the literal goes on after its body.
        {"o = {f: function(a) { return a }, g: 2}\np = 1",
         "o = {f: function(a) [return a@0] , g: 2}@0 ; p = 1@1 ; _end_@1"},
        {"o = [function() {\n x()\n},\n 2]\n", "o = [function() [x()@1] ,2]@0 ; _end_@4"},
        // A case or default label ends at its ":": a statement or a block may follow on its line.
        {"switch (k) {\ncase 1: {\n y = 1\n}\n}\n", "switch (k) [case 1:@1 ; [y = 1@2]@1]@0 ; _end_@5"},
        {"switch (k) {\ncase '?': {\n y = 1\n}\n}\n", "switch (k) [case '?':@1 ; [y = 1@2]@1]@0 ; _end_@5"},
        {"switch (k) { case 1: f(); break; default: g() }",
         "switch (k) [case 1:@0 ; f()|;@0 ; break|;@0 ; default:@0 ; g()@0]@0 ; _end_@0"},
        {"switch (k) {\ncase c ? \"a:b\" : {v: 1}.v: y = 1\n}",
         "switch (k) [case c ? \"a:b\" : {v: 1}.v:@1 ; y = 1@1]@0 ; _end_@2"},
        // Brackets, "?" and ":" in single quotes are characters.
        {"c = '['\nd = c ? '?' : {e: ']'}\nf = '\\\\' ? [1\n, 2] : 0\n",
         "c = '['@0 ; d = c ? '?' : {e: ']'}@1 ; f = '\\\\' ? [1 , 2] : 0@2 ; _end_@4"},
    };
    for (const Case& c : cases) {
        ErrorSink sink;
        // A fresh target for each case, since compiled and the context would otherwise carry over
        // from the case before.
        RecordingTarget target;
        EXPECT_TRUE(target.Split(c.source)) << c.source;
        EXPECT_EQ(target.Render(), c.rendered) << c.source;
        EXPECT_TRUE(target.compiled) << c.source;
        EXPECT_TRUE(sink.Empty()) << c.source;
    }
}

TEST(Splitter, ErrorsWithTheirLines) {
    struct Case {
        const char* source;
        const char* message;
        int line;
        bool compiledMark;
    } cases[] = {
        {"a = 1\n/* open", "Missing end of comment '*/'", 1, false},
        {"a = 1\n  s = \"open\n", "Missing end quote '\"'", 1, false},
        {"f(1\n", "Missing bracket ')'", 1, false},
        {"f(1))\n", "Missing bracket '('", 0, true},
        {"a = 1\nif (x) {\n b = 2\n", "Missing closing brace '}'", 3, false},
        {"a = 1\n}\n", "Too many closing braces '}'", 1, false},
        // Outside a literal and a conditional a brace after ":" opens a block.
        {"x: {b: 1}}\n", "Too many closing braces '}'", 0, false},
    };
    for (const Case& c : cases) {
        ErrorSink sink;
        RecordingTarget target;
        EXPECT_FALSE(target.Split(c.source)) << c.source;
        ASSERT_EQ(sink.Texts().size(), 1u) << c.source;
        EXPECT_NE(sink.Last().find(c.message), std::string::npos) << sink.Last();
        EXPECT_EQ(target.context.line, c.line) << c.source;
        EXPECT_EQ(target.compiled, c.compiledMark) << c.source;
    }
}

// Blocks and bodies nest as deep as brackets may within a statement; deeper source is a syntax error
// on the line where the limit is crossed, never an overflow of the native stack.
TEST(Splitter, NestingDeeperThanTheLimitIsASyntaxError) {
    auto braces = [](int n) { return std::string(static_cast<size_t>(n), '{') + "\nx = 1\n" + std::string(static_cast<size_t>(n), '}'); };
    std::string ifs;
    // Bodies without braces nest as well: each "if" is the body of the one before it.
    for (int i = 0; i < 1000000; ++i) ifs += "if (true)";
    ifs += " x = 1\n";
    std::string lines;  // one brace a line: the error names the line of the first brace too deep
    // Brace number n stands on line n - 1, so the first one over the limit, number kMaxNesting +
    // 1, is on line kMaxNesting. The 20000 here and in the braces case must stay above the limit
    // for these cases to fail.
    for (int i = 0; i < 20000; ++i) lines += "{\n";
    struct Case {
        std::string source;
        bool ok;
        int line;
    } cases[] = {
        {braces(CStatementSplitter::kMaxNesting), true, 1},
        {braces(CStatementSplitter::kMaxNesting + 1), false, 0},
        {braces(20000), false, 0},
        {ifs, false, 0},
        {lines, false, CStatementSplitter::kMaxNesting},
    };
    for (const Case& c : cases) {
        ErrorSink sink;
        RecordingTarget target;
        // Only the start of the source is printed, because the longest one is about nine million
        // characters.
        EXPECT_EQ(target.Split(c.source.c_str()), c.ok) << c.source.substr(0, 40);
        EXPECT_EQ(target.compiled, c.ok);
        // The line of an accepted case is not compared.
        if (c.ok) {
            EXPECT_TRUE(sink.Empty());
            continue;
        }
        ASSERT_EQ(sink.Texts().size(), 1u);
        EXPECT_NE(sink.Last().find("Syntax error"), std::string::npos) << sink.Last();
        EXPECT_EQ(target.context.line, c.line);
    }
}

TEST(Splitter, FailedStatementDoesNotStopTheSplit) {
    ErrorSink sink;
    RecordingTarget target;
    target.failOn = "b = 2";
    EXPECT_FALSE(target.Split("a = 1\nb = 2\nc = 3\n"));
    EXPECT_EQ(target.Render(), "a = 1@0 ; b = 2@1 ; c = 3@2 ; _end_@3");
    EXPECT_FALSE(target.compiled);
}

// Skipped branches still count their lines, so c() is at 6 in the first case. An "#else" inside a
// skipped "#if" does not switch anything on. A "#replace" holds for the block it stands in: "y =
// K" becomes "y = 42", but "z = K" in the inner block stays.
TEST(Splitter, ConditionalDirectives) {
    struct Case {
        const char* source;
        const char* rendered;
    } cases[] = {
        {"#define DEBUG\n#if DEBUG\na()\n#else\nb()\n#endif\nc()", "a()@2 ; c()@6 ; _end_@6"},
        {"#define DEBUG\n#undef DEBUG\n#if DEBUG\na()\n#else\nb()\n#endif\nc()", "b()@5 ; c()@7 ; _end_@7"},
        {"#if X\na()\n#elif !X\nb()\n#endif\n", "b()@3 ; _end_@5"},
        {"#if X\n#if Y\na()\n#else\nq()\n#endif\n#ENDIF\nc()", "c()@7 ; _end_@7"},
        {"#if editor\ne()\n#endif\n#if native\nn()\n#endif\n", "n()@4 ; _end_@6"},
        {"x = 1\n#replace K 42\ny = K\n{\n z = K\n}\n", "x = 1@0 ; y = 42@2 ; [z = K@4]@3 ; _end_@6"},
        {"{\n#replace A 1\n#replace B 2\n v = A + B\n}\n", "[v = 1 + 2@3]@0 ; _end_@5"},
    };
    for (const Case& c : cases) {
        ErrorSink sink;
        RecordingTarget target;
        // The "#if native" case depends on this name being defined, while "editor" is left
        // undefined.
        target.defines.insert("native");
        EXPECT_TRUE(target.Split(c.source)) << c.source;
        EXPECT_EQ(target.Render(), c.rendered) << c.source;
    }
}

TEST(Splitter, UnknownDirectiveIsOnlyAMessage) {
    ErrorSink sink;
    RecordingTarget target;
    // X is undefined, so a() would be skipped if "#IF" were read as "#if". It is compiled, and no
    // "#endif" is missed.
    EXPECT_TRUE(target.Split("#pragma once\n#IF X\na()\n"));
    EXPECT_EQ(target.Render(), "a()@2 ; _end_@3");
    EXPECT_TRUE(target.compiled);
    EXPECT_EQ(target.context.errorCount, 0);
}

TEST(Splitter, DebugDirectiveOnlyForTheProgramsOwnRun) {
    ErrorSink sink;
    RecordingTarget target;
    EXPECT_TRUE(target.Split("a = 1\n#debug\nb = 2\n", 2));
    EXPECT_EQ(target.Render(), "a = 1@0 ; Application.openDebugger()@1 ; b = 2@2 ; _end_@3");
    EXPECT_TRUE(target.Split("a = 1\n#debug\nb = 2\n", 4));
    EXPECT_EQ(target.Render(), "a = 1@0 ; b = 2@2 ; _end_@3");
}

TEST(Splitter, IncludesWithTheirOwnLinesDepthAndCycles) {
    ErrorSink sink;
    RecordingTarget target;
    target.files["lib.vs"] = "// library\nf = 1\ng = 2\n";
    EXPECT_TRUE(target.Split("a = 1\n#include lib.vs\nb = 2\n"));
    EXPECT_EQ(target.Render(), "a = 1@0 ; f = 1@1 ; g = 2@2 ; []@1 ; b = 2@2 ; _end_@3");

    // A file that includes itself is refused once, and the compile fails.
    target.files["self.vs"] = "s = 1\n#include self.vs\n";
    target.context.file = "main.vs";
    EXPECT_FALSE(target.Split("#include self.vs\n"));
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_NE(sink.Last().find("Cannot include 'self.vs' inside itself"), std::string::npos);
    // The name of the including file is back in place even after a failed include.
    EXPECT_EQ(target.context.file, "main.vs");

    // A chain deeper than the limit stops at the limit.
    sink.Clear();
    // The last file, n19.vs, names n20.vs, which does not exist. An unreadable include does not
    // fail a split, so only the depth limit can make this one fail, and it has to be lower than
    // the length of this chain.
    for (int i = 0; i < 20; ++i)
        target.files["n" + std::to_string(i) + ".vs"] = "#include n" + std::to_string(i + 1) + ".vs\n";
    EXPECT_FALSE(target.Split("#include n0.vs\n"));
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_NE(sink.Last().find("nested too deeply"), std::string::npos);

    // An unreadable include is skipped.
    sink.Clear();
    EXPECT_TRUE(target.Split("#include missing.vs\nx = 1\n"));
    EXPECT_EQ(target.Render(), "x = 1@1 ; _end_@2");
}

TEST(Splitter, ErrorBeforeAnIfDoesNotPass) {
    ErrorSink sink;
    RecordingTarget target;
    // Success depends on the errors of this split alone, so an old count must not fail it. The
    // second split checks the reverse: evaluating an "#if" must not hide the failure of the
    // statement before it.
    target.context.errorCount = 3;  // errors of earlier, unrelated work
    EXPECT_TRUE(target.Split("a = 1\n"));
    target.failOn = "a = 1";
    EXPECT_FALSE(target.Split("a = 1\n#if X\nb\n#endif\n"));
}

TEST(Preprocessor, ComponentNames) {
    CString t("position.x = scale.y + relative_acceleration.x + acceleration.y + velocity_limit.x");
    RewriteComponentNames(t);
    // Some pairs get a wholly different name, such as "scale.y" to "_yscale", and others only
    // trade the dot for an underscore. The text is rewritten in place.
    EXPECT_EQ(std::string(t.data), "x = _yscale + relative_acceleration_x + acceleration_y + maximum_velocity_x");
}

TEST(Preprocessor, StripKeepsLinesAndStrings) {
    ErrorSink sink;
    CString out;
    EXPECT_TRUE(StripCommentsAndStrings(out, "a // x\r\nb /* 1\n2 */ \"//s\\\"\" 'c//d'", nullptr));
    // A line comment goes together with its "\r" but leaves the "\n", and a block comment leaves
    // the line breaks inside it, so later lines keep their numbers. Double quotes protect "//" and
    // an escaped quote. Single quotes do not, so 'c//d' is cut to 'c.
    EXPECT_EQ(std::string(out.data), "a \nb \n \"//s\\\"\" 'c");
}

}  // namespace
