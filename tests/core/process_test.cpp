/*
 * Checks running external programs through CChildProcess, then a group of system functions. A
 * child is driven in a fixed order: OpenPipe, Execute, reading by CopyOutput or ReadChunk, and
 * Close, which makes the exit code available. RunAndCapture wraps that order around a temporary
 * results window, and ZombieChildren then confirms that the ended children were reaped. The two
 * interop tests need mcs and mono on the machine. The later tests cover version names, errno
 * texts, a method dispatched on an object, and InvokeMethodHandler with null arguments.
 */
#include "core/process.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/text_string.h"
#include "object/method_call.h"
#include "object/object.h"
#include "object/system_methods.h"
#include "platform/files.h"
#include "values/value_units.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/process.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace {

// A results window that records what the child process code shows in it.
class CaptureHost : public ErrorOutputHost {
public:
    std::string text;
    int shown = 0;
    int raised = 0;
    CResultWindow* ShowResultWindow() override {
        shown++;
        // The host's own address serves as a non-null window handle. The overrides here ignore the
        // window argument, so nothing uses it as a real CResultWindow.
        return reinterpret_cast<CResultWindow*>(this);
    }
    void AppendMessage(CResultWindow*, const char* t) override { text += t; }
    void ActivateWindow(CResultWindow*, bool) override {}
    void RaiseWindow(CResultWindow*) override { raised++; }
    void RefreshResultWindow() override {}
    void* GetMainWindowHandle() override { return nullptr; }
};

// Installs a capturing results window for one scope.
struct HostScope {
    // The destructor body runs before the members are destroyed, so the saved host is back in
    // place before this one goes away.
    CaptureHost host;
    ErrorOutputHost* saved;
    HostScope() : saved(GetErrorOutputHost()) { SetErrorOutputHost(&host); }
    ~HostScope() { SetErrorOutputHost(saved); }
};

// Runs a command line as the exporters run their compilers and gives what the results window got.
std::string RunAndCapture(const char* application, const std::string& commandLine, bool* started,
                          int32_t* exitCode = nullptr) {
    // Declared before the child so that it is destroyed after it: the capturing window stays
    // installed until the child has been cleaned up.
    HostScope scope;
    CChildProcess child;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that gives a string.
    EXPECT_TRUE(child.OpenPipe());
    *started = child.Execute(application, commandLine.c_str());
    // Execute closes the parent's write end whether or not the program started. A pipe reports end
    // of file once no write end is open, so a copy left here would keep CopyOutput waiting after
    // the child has ended.
    EXPECT_EQ(child.writeEnd, -1);
    if (*started) {
        EXPECT_TRUE(child.CopyOutput());
    }
    // Close comes before exitCode is read; it also sets processId back to 0.
    child.Close();
    EXPECT_EQ(child.processId, 0);
    if (exitCode)
        *exitCode = child.exitCode;
    // The window is raised once for a program that started and not at all for one that did not.
    EXPECT_EQ(scope.host.raised, *started ? 1 : 0);
    return scope.host.text;
}

// Children of this process that have ended but were not reaped.
int ZombieChildren() {
    int zombies = 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    // Kept as text because the parent id read below is compared in its decimal form.
    const std::string self = std::to_string(getpid());
    while (dirent* entry = readdir(proc)) {
        std::string stat = std::string("/proc/") + entry->d_name + "/stat";
        std::ifstream in(stat);
        std::string line;
        // Entries of /proc that are not processes give no line here, and neither does a process
        // that has gone since the folder was read.
        if (!std::getline(in, line))
            continue;
        // The command name stands in parentheses and may itself hold spaces or parentheses, so the
        // fields are taken after the last one. From "42 (a) b) Z 7" this leaves " Z 7": state Z,
        // parent 7.
        size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && state == 'Z' &&
            std::to_string(parent) == self)
            zombies++;
    }
    closedir(proc);
    return zombies;
}

}  // namespace

TEST(CommandLine, SplitsLikeTheOriginalSystem) {
    struct Case {
        // Read these through two layers of escaping. The third line is a\\"b c" d once C++ has
        // read it: two backslashes before a quote give one backslash, and the quote then groups "b
        // c", so the first argument is a\b c.
        const char* line;
        std::vector<std::string> arguments;
    } cases[] = {
        {"mcs  -out:a.exe\tb.cs", {"mcs", "-out:a.exe", "b.cs"}},
        {"\"C:/Program Files/x.exe\" \"a b\"c", {"C:/Program Files/x.exe", "a bc"}},
        {"a\\\\\"b c\" d", {"a\\b c", "d"}},     // 2n backslashes: n and a grouping quote
        {"a\\\"b c", {"a\"b", "c"}},             // 2n+1: n and a literal quote
        {"a\\\\b \\", {"a\\\\b", "\\"}},         // other backslashes are literal
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},  // doubled quote inside quotes
        {"\"\" x", {"", "x"}},
        {"   ", {}},
        {"x; rm -rf /", {"x;", "rm", "-rf", "/"}},  // no shell: just words
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        SplitCommandLine(c.line, got);
        EXPECT_EQ(got, c.arguments) << c.line;
    }
}

TEST(ChildProcessInterop, CompilerErrorsOfABadFileReachTheResults) {
    std::string dir = TestTempDir();
    PutFile(dir + "/Bad.cs", "class Bad { static void Main() { int x = ; } }\n");
    bool started = false;
    int32_t exitCode = 0;
    std::string out = RunAndCapture(
        "mcs", "mcs \"-out:" + dir + "/bad.exe\" \"" + dir + "/Bad.cs\"", &started, &exitCode);
    ASSERT_TRUE(started);
    EXPECT_NE(out.find("Bad.cs(1,"), std::string::npos) << out;
    EXPECT_NE(out.find("error CS"), std::string::npos) << out;
    EXPECT_NE(exitCode, 0);
    // access gives a nonzero result when the file does not exist: the failed compilation left no
    // program behind.
    EXPECT_NE(access((dir + "/bad.exe").c_str(), F_OK), 0);
    EXPECT_EQ(ZombieChildren(), 0);
}

TEST(ChildProcessInterop, AGoodFileCompilesAndRunsUnderMono) {
    // The space in the folder name means the quoted paths below must survive the splitting as
    // single arguments.
    std::string dir = TestTempDir() + "/with space";
    PutFile(dir + "/Hello.cs",
              "class Hello { static void Main(string[] a) {\n"
              "  System.Console.WriteLine(\"Hello from the child, \" + a.Length + \" argument(s): \" + a[0]);\n"
              "  System.Console.Error.WriteLine(\"and its error output\"); } }\n");
    bool started = false;
    int32_t exitCode = -1;
    std::string out =
        RunAndCapture("mcs", "mcs \"-out:" + dir + "/hello.exe\" \"" + dir + "/Hello.cs\"", &started, &exitCode);
    ASSERT_TRUE(started);
    EXPECT_EQ(exitCode, 0) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;

    // The quoted "two words" must arrive as one argument, which the program confirms by printing a
    // count of 1.
    out = RunAndCapture("mono", "mono \"" + dir + "/hello.exe\" \"two words\"", &started, &exitCode);
    ASSERT_TRUE(started);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(out.find("Hello from the child, 1 argument(s): two words"), std::string::npos) << out;
    // The program writes this line to its error stream, so both streams of the child end up in the
    // same captured text.
    EXPECT_NE(out.find("and its error output"), std::string::npos) << out;
    EXPECT_EQ(ZombieChildren(), 0);
}

TEST(ChildProcess, AMissingProgramIsReported) {
    ErrorSink sink;
    CChildProcess child;
    ASSERT_TRUE(child.OpenPipe());
    // A program that cannot be started is reported by Execute itself, as a false result and an
    // error text, not later through an exit code.
    EXPECT_FALSE(child.Execute("no-such-program-here", "no-such-program-here -x"));
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot execute no-such-program-here"});
    EXPECT_EQ(child.writeEnd, -1);  // closed anyway
    // With no write end open, reading meets the end of the pipe at once instead of blocking.
    EXPECT_FALSE(child.ReadChunk());
    child.Close();
    EXPECT_EQ(child.readEnd, -1);

    CChildProcess byPath;
    ASSERT_TRUE(byPath.OpenPipe());
    EXPECT_FALSE(byPath.Execute("/nonexistent/folder/tool", "tool"));
    // The message names the application argument, not the first word of the command line, which is
    // just "tool" here.
    EXPECT_EQ(sink.Last(), "Cannot execute /nonexistent/folder/tool");
}

TEST(ChildProcess, LongOutputComesInChunksAndSilenceGivesNoText) {
    {
        CChildProcess child;
        ASSERT_TRUE(child.OpenPipe());
        // 5000 bytes: several full chunks of 1023 bytes, then the rest.
        ASSERT_TRUE(child.Execute("head", "head -c 5000 /dev/zero"));
        std::vector<size_t> sizes;
        while (child.ReadChunk())
            sizes.push_back(1);  // chunks counted; /dev/zero bytes end each text at once
        // Five is the least possible: four chunks of 1023 bytes make 4092 and leave 908. A pipe
        // may hand over less than was asked for, so more chunks are also right.
        EXPECT_GE(sizes.size(), 5u);
    }  // the destructor closes and reaps
    {
        HostScope scope;
        CChildProcess child;
        ASSERT_TRUE(child.OpenPipe());
        ASSERT_TRUE(child.Execute("true", "true"));
        EXPECT_TRUE(child.CopyOutput());
        EXPECT_EQ(scope.host.text, "");
        // The window is shown even though the child wrote nothing, and CopyOutput still counts as
        // successful.
        EXPECT_EQ(scope.host.shown, 1);
        child.Close();
        EXPECT_EQ(child.exitCode, 0);
    }
    {
        CChildProcess child;  // without a results window nothing is copied
        ASSERT_TRUE(child.OpenPipe());
        ASSERT_TRUE(child.Execute("echo", "echo hidden"));
        EXPECT_FALSE(child.CopyOutput());
    }
    // Covers the three blocks above, two of which leave the closing to the destructor.
    EXPECT_EQ(ZombieChildren(), 0);
}

TEST(ChildProcess, ChunksHoldAtMost1023BytesAndAreTerminated) {
    CChildProcess child;
    ASSERT_TRUE(child.OpenPipe());
    // Pads the number with zeros to a width of 2000, so the output is 1999 zeros and a final 7.
    ASSERT_TRUE(child.Execute("printf", "printf %02000d 7"));
    std::string all;
    child.Close();  // nothing read yet: closing does not hang
    // The same object can be opened and run again after Close.
    ASSERT_TRUE(child.OpenPipe());
    ASSERT_TRUE(child.Execute("printf", "printf %02000d 7"));
    while (child.ReadChunk()) {
        // The output holds no zero bytes, so strlen gives the full length of the chunk, provided
        // that the chunk is terminated.
        size_t n = strlen(child.output);
        EXPECT_LE(n, 1023u);
        all += child.output;
    }
    // The total and the last digit show that nothing is lost or doubled where one chunk ends and
    // the next begins.
    EXPECT_EQ(all.size(), 2000u);
    EXPECT_EQ(all.back(), '7');
}

TEST(SystemFunctions, NamesAndVersions) {
    // The arguments are platform, major and minor version. The platform is needed to tell versions
    // apart: 4.0 on platform 2 is Windows NT, while 4.10 on platform 1 is Windows 98.
    EXPECT_STREQ(WindowsVersionNameOf(2, 5, 1), "Windows XP");
    EXPECT_STREQ(WindowsVersionNameOf(2, 5, 0), "Windows 2000");
    EXPECT_STREQ(WindowsVersionNameOf(2, 4, 0), "Windows NT");
    EXPECT_STREQ(WindowsVersionNameOf(2, 6, 0), "Windows Vista");
    EXPECT_STREQ(WindowsVersionNameOf(1, 4, 10), "Windows 98");
    EXPECT_STREQ(WindowsVersionNameOf(1, 4, 90), "Windows Me");
    EXPECT_STREQ(WindowsVersionNameOf(0, 3, 1), "Windows 3.1");
    // rfind with position 0 can match only at the start, so this tests a prefix; the rest of the
    // text may differ between machines.
    EXPECT_EQ(std::string(WindowsVersionName()).rfind("Linux", 0), 0u);
    EXPECT_STREQ(ProductName(), "Vorpmotion");
    EXPECT_STREQ(ProductShortName(), "VORP");
    EXPECT_EQ(std::string(ProductVersionText()).rfind("Vorpmotion Version ", 0), 0u);
    EXPECT_EQ(LoadLibraryQuiet("libno-such-library.so.9"), nullptr);
    EXPECT_NE(LoadLibraryQuiet("libz.so.1"), nullptr);
    EXPECT_FALSE(IsInternationalVersion());
}

TEST(SystemFunctions, LastErrorTextAndSystemErrors) {
    CString text("open: ");
    // Set after the text is built, because the calls in between could change errno.
    errno = ENOENT;
    AppendLastErrorText(text);
    EXPECT_STREQ(text.data, "open: No such file or directory");
    CString unknown;
    // A number the system has no text for gives a message with the number itself.
    errno = 9999;
    AppendLastErrorText(unknown);
    EXPECT_STREQ(unknown.data, "Error number 9999");

    ErrorSink sink;
    // Here the error code is passed in, so errno plays no part.
    ReportSystemError(EACCES);
    EXPECT_EQ(sink.Last(), "Permission denied");
}

namespace {

CUnit* CountingHandler(CUnit* self, CMethodCall& call) {
    // Packs both facts into one number: the hundreds tell whether an object was passed, the rest
    // is the argument count.
    return NewNumberUnit(call.ArgCount() + (self ? 100 : 0));
}

double NumberOf(CUnit* unit) {
    // The reference keeps the unit alive until its value has been read, as the release may free
    // it.
    AddReference(unit);
    double value = unit->AsNumber(nullptr);
    ReleaseReference(unit);
    return value;
}

}  // namespace

TEST(SystemFunctions, InternationalVersionFollowsTheFrenchHelp) {
    std::string folder = TestTempDir() + "/international";
    SetProgramFolder(folder.c_str());
    CObject* application = new CObject(1);
    AddReference(application);
    RegisterSystemMethods(application);
    // Asks through method dispatch, as a caller of the object would, with a new call each time.
    auto ask = [&] {
        CMethodCall call(nullptr);
        CUnit* result = DispatchMethod(application, "isInternationalVersion", call);
        AddReference(result);
        // A result that is not a boolean counts as false.
        bool answer = result->IsBoolean() && result->AsBoolean(nullptr);
        ReleaseReference(result);
        return answer;
    };
    EXPECT_FALSE(IsInternationalVersion());
    EXPECT_FALSE(ask());
    PutFile(folder + "/help/french/help_body.html", "<html></html>");
    // Creating the French help page flips the answer within the same run, so the earlier false was
    // not remembered.
    EXPECT_TRUE(IsInternationalVersion());
    EXPECT_TRUE(ask());
    {
        ErrorSink sink;  // no parameters are taken
        CMethodCall call(nullptr);
        call.AddArgument(NewNumberUnit(1));
        DispatchMethod(application, "isInternationalVersion", call);
        EXPECT_EQ(sink.Last(), "Method 'isInternationalVersion ( )' was given 1 parameters when none were expected");
    }
    ReleaseReference(application);
    SetProgramFolder(nullptr);
}

TEST(SystemFunctions, InvokeMethodHandler) {
    CObject* object = new CObject(1);
    AddReference(object);
    CMethodCall call(nullptr);
    call.AddArgument(NewNumberUnit(5));
    EXPECT_EQ(NumberOf(InvokeMethodHandler(object, CountingHandler, &call)), 101);  // the object, its argument
    EXPECT_EQ(NumberOf(InvokeMethodHandler(nullptr, CountingHandler, &call)), 0);   // a plain function
    // The handler takes its call by reference, so a null call is replaced by an empty one: 100 for
    // the object plus 0 arguments.
    EXPECT_EQ(NumberOf(InvokeMethodHandler(object, CountingHandler, nullptr)), 100);
    // Without a handler there is nothing to run, and the result is null.
    EXPECT_EQ(InvokeMethodHandler(object, nullptr, &call), nullptr);
    EXPECT_EQ(InvokeMethodHandler(nullptr, nullptr, nullptr), nullptr);
    ReleaseReference(object);
}
