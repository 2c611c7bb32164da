// The String class's script methods (values/runtime/string_methods.cpp).
#include "values/runtime/string_methods.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/paths.h"
#include "object/array.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "script/script_test_support.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/xvfb.h"

using namespace script_test;

namespace {

// One call on a receiver text: our form and, where it differs, the form node writes it in.
struct NodeCase {
    const char* receiver;
    const char* ours;
    const char* node;  // null: the same as ours
};

const NodeCase kNodeCases[] = {
    {"Hello world", "s.slice(1)", nullptr},
    {"Hello world", "s.slice(-2)", nullptr},
    {"Hello world", "s.slice(3, 1)", nullptr},
    {"Hello world", "s.slice(1, -1)", nullptr},
    {"Hello world", "s.slice(-5, -1)", nullptr},
    {"Hello world", "s.slice(0, 100)", nullptr},
    {"Hello world", "s.slice(20)", nullptr},
    {"Hello", "s.substring(3, 1)", nullptr},
    {"Hello", "s.substring(1, 3)", nullptr},
    {"Hello", "s.substring(2)", nullptr},
    {"Hello", "s.substring(0, 0)", nullptr},
    {"Hello", "s.substring(2, 100)", nullptr},
    {"Hello", "s.substr(1, 2)", nullptr},
    {"Hello", "s.substr(1)", nullptr},
    {"Hello", "s.substr(-3, 2)", nullptr},
    {"Hello", "s.substr(0, 0)", nullptr},
    {"Hello world", "s.indexOf(\"l\")", nullptr},
    {"Hello world", "s.indexOf(\"l\", 4)", nullptr},
    {"Hello world", "s.indexOf(\"xyz\")", nullptr},
    {"Hello world", "s.indexOf(\"\", 2)", nullptr},
    {"Hello world", "s.indexOf(\"o\", 5)", nullptr},
    {"Hello world", "s.lastIndexOf(\"l\")", nullptr},
    {"Hello world", "s.lastIndexOf(\"l\", 3)", nullptr},
    {"Hello world", "s.lastIndexOf(\"H\", 0)", nullptr},
    {"Hello world", "s.lastIndexOf(\"\", 3)", nullptr},
    {"Hello world", "s.lastIndexOf(\"z\")", nullptr},
    {"a b c", "s.split(\" \").join(\"|\")", nullptr},
    {"Hello world", "s.split(\"l\").join(\"|\")", nullptr},
    {"Hello world", "s.split(\"o w\").join(\"|\")", nullptr},
    {"Hello world", "s.split(\",\").join(\"|\")", nullptr},
    {",a,,b,", "s.split(\",\").join(\"|\")", nullptr},
    {",a,,b,", "s.split(\",\").length", nullptr},
    {"Hello", "s.charCodeAt(0)", nullptr},
    {"Hello", "s.charCodeAt(4)", nullptr},
    {"Hello", "s.concat()", nullptr},
    {"Hello", "s.concat(\"!\", \"?\")", nullptr},
    {"Hello", "s.concat(1, 2)", nullptr},
    {"", "s.fromCharCode(72, 105)", "s + String.fromCharCode(72, 105)"},
    {"ab", "s.fromCharCode(72, 105)", "s + String.fromCharCode(72, 105)"},
    {"ab", "s.fromCharCode(65601)", "s + String.fromCharCode(65601)"},
};

TEST(StringMethodsInterop, AsciiCasesAsNodeComputesThem) {
    std::string program = "const cases = [\n";
    for (const NodeCase& c : kNodeCases)
        program += std::string("  [\"") + c.receiver + "\", '" + (c.node ? c.node : c.ours) + "'],\n";
    program += "];\nfor (const [s, e] of cases) console.log(String(eval(e)));\n";
    std::string path = TestTempDir() + "/string_cases.js";
    PutFile(path, program);
    std::string expected;
    ASSERT_EQ(RunCommand("node " + path, &expected), 0) << program;

    ScriptRunner runner;
    size_t at = 0;
    for (const NodeCase& c : kNodeCases) {
        size_t end = expected.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        std::string want = expected.substr(at, end - at);
        at = end + 1;
        runner.Run((std::string("var s = \"") + c.receiver + "\"").c_str());
        EXPECT_EQ(runner.Run(c.ours), want) << c.receiver << " " << c.ours;
        EXPECT_EQ(runner.errors, "") << c.ours;
    }
}

TEST(StringMethods, WhereTheClassDiffersFromEcmaScript) {
    ScriptRunner runner;
    RunSteps(runner, {
        // replace ignores case, replaces every occurrence and never searches what it inserted.
        {"var r = \"aXbxc\"", "aXbxc", ""},
        {"r.replace(\"x\", \"-\")", "a-b-c", ""},
        {"r", "a-b-c", ""},
        {"var a = \"aaa\"", "aaa", ""},
        {"a.replace(\"a\", \"aa\")", "aaaaaa", ""},
        // Methods that change the receiver change the variable that holds it and return it.
        {"var u = \"abc\"", "abc", ""},
        {"u.toUpperCase()", "ABC", ""},
        {"u", "ABC", ""},
        {"u.toLowerCase().toUpperCase().toLowerCase()", "abc", ""},
        {"u", "abc", ""},
        {"u.insert(1, \"XY\")", "aXYbc", ""},
        {"u.remove(0, 2)", "Ybc", ""},
        {"u.remove(2, 5)", "Ybc", ""},
        {"u.insert(3, \"!\").trim().setLength(2)", "Yb", ""},
        {"u", "Yb", ""},
        {"var t = \"  padded \"", "  padded ", ""},
        {"t.trim()", "padded", ""},
        {"t.setLength(3)", "pad", ""},
        {"t.setLength(5)", "pad  ", ""},
        {"t.setLength(-1)", "pad  ", ""},
        // lastIndexOf from a start outside 0..length finds nothing.
        {"var s = \"Hello world\"", "Hello world", ""},
        {"s.lastIndexOf(\"o\", 100)", "-1", ""},
        {"s.lastIndexOf(\"o\", -1)", "-1", ""},
        {"s.lastIndexOf(\"o\", 6)", "4", ""},
        // split's maximum keeps the rest of the text in the last part.
        {"\"a,b,c\".split(\",\", 2).join(\"|\")", "a|b,c", ""},
        {"\"a,b,c\".split(\",\", 2).length", "2", ""},
        // charAt reads the terminating zero byte at the length.
        {"var h = \"Hello\"", "Hello", ""},
        {"h.charAt(5).length", "1", ""},
        {"h.charCodeAt(5)", "0", ""},
        {"h.charAt(6)", "null", "Method 'charAt (index)' index 6 out of range 0 to 5"},
        {"h.charCodeAt(-1)", "null", "Method 'charCodeAt (index)' index -1 out of range 0 to 5"},
        {"h.slice(1, 2, 3)", "null",
         "Method 'slice (start [, end])' was given 3 parameters when between 1 and 2 were expected"},
        {"h.equals(\"hello\")", "false", ""},
        {"h.equalsIgnoreCase(\"hello\")", "true", ""},
        {"h.indexOfIgnoreCase(\"LL\")", "2", ""},
        {"\"twenty characters...\".shorten(10)", "twenty ...", ""},
        {"\"twenty characters...\".shorten(30)", "twenty characters...", ""},
        {"\"twenty\".shorten(2)", "..", ""},
        {"\"a\\\"b\".inQuotes()", "\"a\\\"b\"", ""},
        {"\"<b>bold</b> text\".noTags()", "bold text", ""},
        {"\"a.b.c\".noDots()", "a_b_c", ""},
        {"\"two\\nlines\\n \\nthree\".countLines()", "3", ""},
    });
}

TEST(StringMethods, LengthAboveTheLimitIsReportedAndChangesNothing) {
    ScriptRunner runner;
    RunSteps(runner, {
        {"var t = \"kept\"", "kept", ""},
        {"t.setLength(100000001)", "kept",
         "Method 'setLength (length)' length 100000001 is above the largest length 100000000"},
        {"t.length", "4", ""},
    });
}

TEST(StringMethods, FilePaths) {
    ScriptRunner runner;
    RunSteps(runner, {
        {"var p = \"/home/user/movies/intro.movie\"", "/home/user/movies/intro.movie", ""},
        {"p.getPath()", "/home/user/movies", ""},
        {"p.getFileName()", "intro.movie", ""},
        {"p.getTitle()", "intro", ""},
        {"p.getExtension()", "movie", ""},
        {"p.testExtension(\"MOVIE\")", "true", ""},
        {"p.setExtension(\"swf\")", "/home/user/movies/intro.swf", ""},
        {"p.setExtension(\"\")", "/home/user/movies/intro", ""},
        {"p.setDefaultExtension(\"vs\")", "/home/user/movies/intro.vs", ""},
        {"p.setDefaultExtension(\"txt\")", "/home/user/movies/intro.vs", ""},
        {"var r = \"pics/a.png\"", "pics/a.png", ""},
        {"r.setPath(\"/data/project\")", "/data/project/pics/a.png", ""},
        {"\"a/b/c\".backSlashes()", "a\\b\\c", ""},
        {"\"c:\\\\one\\\\two\".parentFolder()", "c:\\one", ""},
        {"\"c:\\\\one\".noEscapes()", "c:\\\\one", ""},
    });
}

TEST(StringMethods, SimpleDataObjectsAndLines) {
    ScriptRunner runner;
    RunSteps(runner, {
        {"var o = \"\\nfirst: one\\n 1st : two: three \\na b:x\\nno colon here\\n\".parseObjectData()", "", ""},
        {"o.first", "one", ""},
        {"o._1st", "two: three", ""},
        {"o.ab", "x", ""},
        {"var a = \"  one \\n\\n   \\ntwo\\nthree\".parseLineArray()", "one,,two,three", ""},
        {"a.length", "4", ""},
        {"a.join(\"|\")", "one||two|three", ""},
        {"\"x\\ny\\nz\".parseLineArray().length", "3", ""},
    });
}

TEST(StringMethods, ParsersTakeAnyBytes) {
    InitEngine();
    CString text;
    const char bytes[] = {'a', ':', 0, 'b', '\r', ':', 'v', '\n', 'c', 0, ':', 'd'};
    text.AssignBytes(sizeof bytes, bytes);
    CObject* object = ParseObjectData(text);
    AddReference(object);
    EXPECT_EQ(object->PropertyCount(), 3);
    ReleaseReference(object);
    CArray* lines = ParseLineArray(text);
    AddReference(lines);
    EXPECT_EQ(lines->Count(), 3);
    ReleaseReference(lines);
}

class StringFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = TestTempDir() + "/string_files";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    std::string folder;
};

TEST_F(StringFiles, SaveAppendAndLoadRoundTrip) {
    ScriptRunner runner;
    std::string saved = folder + "/saved.txt";
    std::string appended = folder + "/new/appended.txt";
    std::filesystem::create_directories(folder + "/new");
    std::string lines = "var text = \"line one\\nline two\\n\"";
    RunSteps(runner, {
        {lines.c_str(), "line one\nline two\n", ""},
        {("text.save(\"" + saved + "\")").c_str(), "true", ""},
        // append makes the file when it is missing, then adds to it.
        {("text.append(\"" + appended + "\")").c_str(), "true", ""},
        {("text.append(\"" + appended + "\")").c_str(), "true", ""},
        {"var back = \"\"", "", ""},
        {("back.load(\"" + saved + "\")").c_str(), "true", ""},
        {"back == text", "true", ""},
    });
    PutFile(folder + "/expected.txt", "line one\nline two\n");
    PutFile(folder + "/twice.txt", "line one\nline two\nline one\nline two\n");
    EXPECT_EQ(RunCommand("cmp " + saved + " " + folder + "/expected.txt"), 0);
    EXPECT_EQ(RunCommand("cmp " + appended + " " + folder + "/twice.txt"), 0);
    // A failed load reports through the file layer and leaves the text empty.
    EXPECT_EQ(runner.Run(("back.load(\"" + folder + "/none.txt\")").c_str()), "false");
    EXPECT_NE(runner.errors, "");
    EXPECT_EQ(runner.Run("back"), "");
}

TEST_F(StringFiles, LoadReadsTemplateEntries) {
    std::string program = folder + "/program";
    std::string saved = ProgramFolder();
    SetProgramFolder(program.c_str());
    PutFile(program + "/faces/templates/greeting.script", "trace(\"hi\")\n");
    ScriptRunner runner;
    RunSteps(runner, {
        {"var plate = \"\"", "", ""},
        {"plate.load(\"plate:greeting.script\")", "true", ""},
        {"plate", "trace(\"hi\")\n", ""},
    });
    SetProgramFolder(saved.c_str());
}

// Inside the display of xvfb-run (see ClipboardInterop below).
TEST(StringClipboardUnderXvfb, XclipReadsWhatWasCopiedAndGetsWhatItPut) {
    if (!UnderXvfb()) GTEST_SKIP() << "runs inside xvfb-run only";
    ScriptRunner runner;
    RunSteps(runner, {
        {"var c = \"copied by the script 42\"", "copied by the script 42", ""},
        {"c.copyToClipboard()", "copied by the script 42", ""},
    });
    // The claim on the clipboard waits in the display connection's buffer until events are next read:
    // sent now, it reaches the display before xclip asks.
    ServeClipboardRequests();
    std::string read;
    EXPECT_EQ(RunServingClipboard("xclip -o -selection clipboard", &read), 0);
    EXPECT_EQ(read, "copied by the script 42");
    ASSERT_EQ(RunServingClipboard("printf 'put by xclip' | xclip -i -selection clipboard >/dev/null 2>&1", nullptr), 0);
    // xclip takes the clipboard over once it runs in the background, and the window system gives up on
    // a request after a second: on a busy machine the text may take a few tries to arrive.
    std::string got;
    for (int attempt = 0; attempt < 50 && got != "put by xclip"; ++attempt) {
        if (attempt > 0) {
            ServeClipboardRequests();
            usleep(100000);
        }
        runner.Run("var g = \"before\"");
        got = runner.Run("g.getFromClipboard()");
    }
    EXPECT_EQ(got, "put by xclip");
}

TEST(StringClipboardInterop, CopyAndGetUnderXvfb) {
    EXPECT_EQ(RunSelfUnderXvfb("StringClipboardUnderXvfb.*"), 0);
}

// In a copy of this program whose window system driver finds no display (see below).
TEST(StringClipboardWithoutDisplay, CopyingIsReportedAndTheClipboardIsEmpty) {
    const char* flag = getenv("VORP_NO_DISPLAY");
    if (flag == nullptr || flag[0] != '1') GTEST_SKIP() << "runs in a copy without a display only";
    ScriptRunner runner;
    RunSteps(runner, {
        {"var c = \"nowhere\"", "nowhere", ""},
        {"c.copyToClipboard()", "nowhere", "The clipboard is not available"},
        // An empty clipboard leaves the receiver as it was.
        {"var g = \"before\"", "before", ""},
        {"g.getFromClipboard()", "before", ""},
        {"g", "before", ""},
    });
}

TEST(StringClipboard, WithoutADisplayTheClipboardIsEmpty) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string output;
    int status = RunCommand(std::string("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 VORP_NO_DISPLAY=1 '") +
                                self + "' --gtest_filter='StringClipboardWithoutDisplay.*' 2>&1",
                            &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST(StringClipboard, WithoutAWindowSystemTheClipboardStaysInTheProgram) {
    // The off-screen driver of the tests keeps the text inside the process.
    ScriptRunner runner;
    RunSteps(runner, {
        {"var c = \"inside\"", "inside", ""},
        {"c.copyToClipboard()", "inside", ""},
        {"var g = \"\"", "", ""},
        {"g.getFromClipboard()", "inside", ""},
    });
}

}  // namespace
