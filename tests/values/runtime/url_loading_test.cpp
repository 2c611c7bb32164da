// LoadVars, URLLoader, URLRequest and URLVariables against a recording HTTP server that the test starts
// on 127.0.0.1 (tests/values/runtime/http_recorder.py); LocalConnection and FileReference; the URL
// variable decoder.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/internet.h"
#include "core/process.h"
#include "core/string_list.h"
#include "object/idle_objects.h"
#include "platform/http.h"
#include "script/script_test_support.h"
#include "support/shown_text.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "values/runtime/held_program.h"
#include "values/runtime/load_vars.h"
#include "values/runtime/url_loader.h"

using namespace script_test;

namespace {

// The recorder, started for one test and stopped by its process id.
class Recorder {
public:
    // With a certificate and its key the recorder speaks HTTPS only.
    explicit Recorder(const std::string& tls = "") {
        static int count = 0;
        dir_ = TestTempDir() + "/http" + std::to_string(++count);
        PutFile(dir_ + "/files/.keep", "");
        const std::string script = std::string(VORP_SOURCE_DIR) + "/tests/values/runtime/http_recorder.py";
        std::string out;
        RunCommand(std::string(kSystemPython) + " " + ShellQuote(script) + " " + ShellQuote(dir_ + "/files") + " " +
                       ShellQuote(dir_ + "/port") + " " + ShellQuote(dir_ + "/log") + " " + tls + " >/dev/null 2>&1 & echo $!",
                   &out);
        pid_ = std::stoi(out);
        for (int i = 0; i < 1000 && GetFile(dir_ + "/port").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        port_ = GetFile(dir_ + "/port");
    }
    ~Recorder() { RunCommand("kill " + std::to_string(pid_)); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool Ready() const { return !port_.empty(); }
    std::string Url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + port_ + path;
    }
    void Serve(const std::string& name, const std::string& bytes) const { PutFile(dir_ + "/files/" + name, bytes); }
    std::string Log() const { return GetFile(dir_ + "/log"); }

private:
    std::string dir_;
    std::string port_;
    int pid_ = 0;
};

// Runs idle steps and the listener queue, as the player does between frames, until the program's log
// holds the text (or ten seconds pass).
bool PumpUntil(HeldProgram& program, const std::string& text) {
    for (int i = 0; i < 2000; ++i) {
        TickIdleObjects();
        program.RunQueue();
        if (program.Log().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string Letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return s;
}

const char kListeners[] =
    "function f(e) { this.log = this.log + e.type + \";\" }\n"
    "function p(e) { this.log = this.log + \"progress \" + e.bytesLoaded + \"/\" + e.bytesTotal + \";\" }\n"
    "this.loader = new URLLoader()\n"
    "loader.addEventListener(\"open\", f)\nloader.addEventListener(\"progress\", p)\n"
    "loader.addEventListener(\"complete\", f)\nloader.addEventListener(\"ioError\", f)\n";

std::string LoaderText(HeldProgram& program, const char* property) {
    CUnit* loader = program.Property("loader");
    if (loader == nullptr || !loader->IsObject()) return "<none>";
    CObject* object = static_cast<CObject*>(loader);
    const int32_t index = object->FindProperty(property);
    return index < 0 ? "<none>" : object->PropertyValue(index)->AsText(nullptr);
}

TEST(UrlVariables, DecodeTable) {
    struct Case {
        const char* text;
        const char* pairs;
    };
    const Case cases[] = {
        {"a=1&b=x%20y", "a=1|b=x y|"},
        {"a=1;b=2", "a=1|b=2|"},
        {"x+y=a+b", "x y=a b|"},
        {"noequals&c=3", "c=3|"},
        {"a=1=2&b=3", "a=1|"},
        {"a=%4", "a=\x04|"},
        {"a=%zz&b=1", "a=|b=1|"},
        {"a=%41%42", "a=AB|"},
        {"", ""},
        {"=v", "=v|"},
    };
    for (const Case& c : cases) {
        CStringList names;
        CStringList values;
        DecodeUrlVariables(names, values, c.text);
        std::string got;
        for (int32_t i = 0; i < names.Count(); ++i) got += std::string(names.GetAt(i)) + "=" + values.GetAt(i) + "|";
        EXPECT_EQ(got, c.pairs) << c.text;
    }
}

TEST(UrlVariables, TextFormAndFormEscaping) {
    ScriptRunner runner;
    RunSteps(runner, {
        {"var v = new URLVariables(\"a=1&b=x%20y\")", "a=1&b=x y", ""},
        {"v.o = new Object()", "", ""},
        {"v.toString()", "a=1&b=x y", ""},
        {"v.decode(\"c=3\")", "null", ""},
        {"v.c", "3", ""},
        {"new URLRequest(\"http://h/x\").url", "http://h/x", ""},
        {"new URLRequest().method", "GET", ""},
        {"new LocalConnection().connect(\"x\")", "true", ""},
        {"new LocalConnection().allowDomain(\"a\", \"b\", 3)", "true", ""},
        {"new FileReference().browse()", "false", ""},
        {"new FileReference().cancel()", "null", ""},
        {"new URLLoader().load(5)", "null", "Argument 0 of type Number cannot be converted into a URLRequest"},
    });
    CString escaped;
    AppendFormEscaped(escaped, "x&y z=\xC3\xA9~");
    EXPECT_STREQ(escaped.data, "x%26y+z%3D%C3%A9~");
}

// The loading units belong to the main thread: one made on a worker is reported, one made on the main
// thread is not.
TEST(UrlUnits, MadeOffTheMainThreadAreReported) {
    struct Maker {
        const char* name;
        CUnit* (*make)();
    };
    const Maker makers[] = {
        {"URLLoader", []() -> CUnit* { return new CURLLoader(1); }},
        {"URLRequest", []() -> CUnit* { return new CURLRequest(1); }},
        {"URLVariables", []() -> CUnit* { return new CURLVariables(1); }},
        {"LoadVars", []() -> CUnit* { return new CLoadVars(1); }},
        {"LocalConnection", []() -> CUnit* { return new CLocalConnection(1); }},
        {"FileReference", []() -> CUnit* { return new CFileReference(1); }},
    };
    for (const Maker& maker : makers) {
        for (const bool onWorker : {true, false}) {
            ResetErrorCount(false);
            ShownText shown;
            ErrorOutputHost* saved = GetErrorOutputHost();
            SetErrorOutputHost(&shown);
            CUnit* made = nullptr;
            if (onWorker) {
                std::thread([&] { made = maker.make(); }).join();
            } else {
                made = maker.make();
            }
            SetErrorOutputHost(saved);
            AddReference(made);
            ReleaseReference(made);
            const std::string message = std::string(maker.name) + " made outside the main thread";
            EXPECT_EQ(shown.text.find(message) != std::string::npos, onWorker) << maker.name << ": " << shown.text;
        }
    }
}

TEST(UrlInterop, LoaderDeliversTheFileWithEvents) {
    Recorder server;
    ASSERT_TRUE(server.Ready());
    struct Case {
        size_t size;
        const char* log;
    };
    const Case cases[] = {
        {3 * 4096 + 100, "open;progress 4096/12388;progress 8192/12388;progress 12288/12388;"
                         "progress 12388/12388;complete;"},
        {2 * 4096, "open;progress 4096/8192;progress 8192/8192;complete;"},
        {0, "open;complete;"},
    };
    for (const Case& c : cases) {
        const std::string body = Letters(c.size);
        server.Serve("f.txt", body);
        HeldProgram program;
        EXPECT_EQ(program.Run(std::string(kListeners) + "loader.load(new URLRequest(\"" + server.Url("/files/f.txt") +
                              "\"))\n"),
                  "");
        ASSERT_TRUE(PumpUntil(program, "complete;")) << program.Log();
        EXPECT_EQ(program.Log(), c.log);
        EXPECT_EQ(LoaderText(program, "data"), body);
        EXPECT_EQ(LoaderText(program, "bytesTotal"), std::to_string(c.size));
        EXPECT_EQ(LoaderText(program, "bytesLoaded"), std::to_string(c.size));
    }
}

TEST(UrlInterop, BodySentInPausesArrivesWhole) {
    Recorder server;
    ASSERT_TRUE(server.Ready());
    HeldProgram program;
    EXPECT_EQ(program.Run(std::string(kListeners) + "loader.load(new URLRequest(\"" +
                          server.Url("/pieces?n=5&size=1500&pause=60") + "\"))\n"),
              "");
    ASSERT_TRUE(PumpUntil(program, "complete;")) << program.Log();
    EXPECT_EQ(LoaderText(program, "data").size(), 7500u);
    EXPECT_EQ(program.Log(), "open;progress 4096/7500;progress 7500/7500;complete;");
}

TEST(UrlInterop, FailuresGiveOneIoError) {
    Recorder server;
    ASSERT_TRUE(server.Ready());
    struct Case {
        const char* name;
        std::string url;
        bool closeAfterOpen;
        const char* message;
        int32_t textLimit = 0;  // a lowered limit of text lengths (0 keeps the usual one)
    };
    server.Serve("long.txt", Letters(20000));
    const Case cases[] = {
        {"short body", server.Url("/short"), false, "Error reading url"},
        {"closed during a slow body", server.Url("/stall"), true, "Error reading url"},
        {"closed port", "http://127.0.0.1:1/x", false, "Cannot open url 'http://127.0.0.1:1/x'"},
        {"file URL", "file:///etc/hostname", false, "Cannot open url 'file:///etc/hostname'"},
        {"ftp URL", "ftp://127.0.0.1/x", false, "Cannot open url 'ftp://127.0.0.1/x'"},
        {"credentials stay out of messages", "http://user:secret@127.0.0.1:1/x", false,
         "Cannot open url 'http://127.0.0.1:1/x'"},
        {"body longer than a text can be", server.Url("/files/long.txt"), false, "Error reading url", 10000},
    };
    for (const Case& c : cases) {
        SetMaxTextLength(c.textLimit);
        ShownText shown;
        ErrorOutputHost* saved = GetErrorOutputHost();
        SetErrorOutputHost(&shown);
        HeldProgram program;
        EXPECT_EQ(program.Run(std::string(kListeners) + "loader.load(new URLRequest(\"" + c.url + "\"))\n"), "");
        if (c.closeAfterOpen) {
            ASSERT_TRUE(PumpUntil(program, "open;")) << c.name;
            static_cast<CURLLoader*>(program.Property("loader"))->StopLoading();
        }
        ASSERT_TRUE(PumpUntil(program, "ioError;")) << c.name << ": " << program.Log();
        // Nothing follows the failure.
        for (int i = 0; i < 10; ++i) {
            TickIdleObjects();
            program.RunQueue();
        }
        SetErrorOutputHost(saved);
        SetMaxTextLength(0);
        const std::string log = program.Log();
        EXPECT_EQ(log.find("complete"), std::string::npos) << c.name;
        EXPECT_EQ(log.find("ioError;"), log.rfind("ioError;")) << c.name;
        EXPECT_NE(shown.text.find(c.message), std::string::npos) << c.name << ": " << shown.text;
        EXPECT_EQ(shown.text.find("secret"), std::string::npos) << c.name;
    }
}

TEST(UrlInterop, SecondLoadIsRefusedWhileLoading) {
    Recorder server;
    ASSERT_TRUE(server.Ready());
    HeldProgram program;
    const std::string request = "new URLRequest(\"" + server.Url("/pieces?n=2&size=10&pause=100") + "\")";
    EXPECT_EQ(program.Run(std::string(kListeners) + "loader.load(" + request + ")\n"), "");
    ShownText shown;
    ErrorOutputHost* saved = GetErrorOutputHost();
    SetErrorOutputHost(&shown);
    EXPECT_FALSE(static_cast<CURLLoader*>(program.Property("loader"))->StartLoad(nullptr));
    ASSERT_TRUE(PumpUntil(program, "complete;"));
    SetErrorOutputHost(saved);
    EXPECT_NE(shown.text.find("URLLoader cannot load with loading already in progress"), std::string::npos);
    EXPECT_EQ(program.Log(), "open;progress 20/20;complete;");
}

TEST(UrlInterop, PostSendsFormVariables) {
    Recorder server;
    ASSERT_TRUE(server.Ready());
    HeldProgram program;
    EXPECT_EQ(program.Run(std::string(kListeners) + "var r = new URLRequest(\"" + server.Url("/echo") +
                          "\")\nr.method = \"POST\"\nvar v = new URLVariables()\nv.b = \"x&y\"\nv.n = 5\n"
                          "v.o = new Object()\nr.data = v\nloader.load(r)\n"),
              "");
    ASSERT_TRUE(PumpUntil(program, "complete;"));
    EXPECT_EQ(LoaderText(program, "data"), "b=x%26y&n=5");
    const std::string log = server.Log();
    EXPECT_NE(log.find("\"method\": \"POST\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"Content-Type\": \"application/x-www-form-urlencoded\""), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("\"User-Agent\": \"") + ProductName() + "\""), std::string::npos) << log;
    // A lower-case method is sent as GET, the variables in the query.
    HeldProgram second;
    EXPECT_EQ(second.Run(std::string(kListeners) + "var r = new URLRequest(\"" + server.Url("/echo") +
                         "\")\nr.method = \"post\"\nvar v = new URLVariables()\nv.b = \"x y\"\nr.data = v\n"
                         "loader.load(r)\n"),
              "");
    ASSERT_TRUE(PumpUntil(second, "complete;"));
    EXPECT_EQ(LoaderText(second, "data"), "b=x+y");
}

TEST(UrlInterop, LoadVarsAgainstTheRecorder) {
    Recorder server;
    ASSERT_TRUE(server.Ready());
    {
        HeldProgram program;
        EXPECT_EQ(program.Run("function h(ok) { this.log = this.log + \"onLoad \" + ok + \";\" }\n"
                              "this.lv = new LoadVars()\nlv.onLoad = h\n"
                              "this.result = lv.load(\"" + server.Url("/vars") + "\")\n"
                              "this.during = this.log\n"),
                  "");
        EXPECT_EQ(program.Text("result"), "true");
        // onLoad ran once, before load returned.
        EXPECT_EQ(program.Text("during"), "onLoad true;");
        EXPECT_EQ(program.Log(), "onLoad true;");
        CObject* lv = static_cast<CObject*>(program.Property("lv"));
        EXPECT_STREQ(lv->GetTextProperty("a"), "1");
        EXPECT_STREQ(lv->GetTextProperty("b"), "two");
        EXPECT_TRUE(lv->GetBooleanProperty("loaded"));
    }
    {
        // send with "get" in lower case sends no variables; an object is never sent; sendAndLoad fills
        // the target and calls the target's onLoad.
        HeldProgram program;
        EXPECT_EQ(program.Run("function hs(ok) { this.log = this.log + \"sender;\" }\n"
                              "function ht(ok) { this.log = this.log + \"target \" + ok + \";\" }\n"
                              "this.s = new LoadVars()\ns.x = \"a&b\"\ns.o = new Object()\ns.onLoad = hs\n"
                              "this.t = new LoadVars()\nt.onLoad = ht\n"
                              "this.r1 = s.send(\"" + server.Url("/echo") + "\", \"_self\", \"get\")\n"
                              "this.r2 = s.sendAndLoad(\"" + server.Url("/echo") + "\", t)\n"
                              "this.r3 = s.sendAndLoad(\"" + server.Url("/echo") + "\", t, \"GET\")\n"
                              "this.r4 = s.sendAndLoad(\"http://127.0.0.1:1/\", t)\n"
                              "this.bytes = s.getBytesLoaded()\n"),
                  "");
        EXPECT_EQ(program.Text("r1"), "true");
        EXPECT_EQ(program.Text("r2"), "true");
        EXPECT_EQ(program.Text("r3"), "true");
        EXPECT_EQ(program.Text("r4"), "false");
        EXPECT_EQ(program.Text("bytes"), "100");
        EXPECT_EQ(program.Log(), "target true;target true;target false;");
        CObject* t = static_cast<CObject*>(program.Property("t"));
        EXPECT_STREQ(t->GetTextProperty("x"), "a&b");
        EXPECT_FALSE(t->GetBooleanProperty("loaded"));
        const std::string log = server.Log();
        EXPECT_NE(log.find("\"method\": \"GET\", \"path\": \"/echo\","), std::string::npos) << log;
        // Every simple property goes, "loaded" among them.
        EXPECT_NE(log.find("\"body\": \"loaded=true&x=a%26b\""), std::string::npos) << log;
        EXPECT_NE(log.find("\"path\": \"/echo?loaded=true&x=a%26b\""), std::string::npos) << log;
        EXPECT_EQ(log.find("object"), std::string::npos) << log;
    }
}

// What a LoadVars load and a URLLoader load of one URL ended with: the load's result, the onLoad
// calls and the listener events (an ioError with its httpStatus), and the messages shown.
struct LoadEnding {
    std::string loadVars;
    std::string loader;
    std::string shown;
    bool loaderEnded = false;
};

LoadEnding LoadBothWays(const std::string& url) {
    LoadEnding ending;
    ShownText shown;
    ErrorOutputHost* saved = GetErrorOutputHost();
    SetErrorOutputHost(&shown);
    {
        HeldProgram program;
        EXPECT_EQ(program.Run("function h(ok) { this.log = this.log + \"onLoad \" + ok + \";\" }\n"
                              "this.lv = new LoadVars()\nlv.onLoad = h\n"
                              "this.result = lv.load(\"" + url + "\")\n"
                              "this.log = this.log + \"load \" + this.result + \", loaded \" + lv.loaded + \", a \" + lv.a\n"),
                  "");
        ending.loadVars = program.Log();
    }
    {
        HeldProgram program;
        EXPECT_EQ(program.Run(std::string(kListeners) +
                              "function e(ev) { this.log = this.log + \"status \" + ev.httpStatus + \";\" }\n"
                              "loader.addEventListener(\"ioError\", e)\n"
                              "loader.load(new URLRequest(\"" + url + "\"))\n"),
                  "");
        ending.loaderEnded = PumpUntil(program, "ioError;") || PumpUntil(program, "complete;");
        for (int i = 0; i < 10; ++i) {
            TickIdleObjects();
            program.RunQueue();
        }
        ending.loader = program.Log() + " data " + LoaderText(program, "data");
    }
    SetErrorOutputHost(saved);
    ending.shown = shown.text;
    return ending;
}

// A reply whose status is outside 200-299 is a failure, whatever its body: the body is not taken.
TEST(UrlInterop, FailingStatusIsAFailure) {
    Recorder server;
    ASSERT_TRUE(server.Ready());
    for (const int code : {404, 500, 999, 301}) {
        const std::string url = server.Url("/status?code=" + std::to_string(code));
        const LoadEnding ending = LoadBothWays(url);
        EXPECT_EQ(ending.loadVars, "onLoad false;load false, loaded false, a null") << code;
        ASSERT_TRUE(ending.loaderEnded) << code << ": " << ending.loader;
        EXPECT_EQ(ending.loader, "status " + std::to_string(code) + ";ioError; data undefined") << code;
        EXPECT_NE(ending.shown.find("Error reading url '" + url + "'"), std::string::npos) << code << ": " << ending.shown;
    }
    // A status in 200-299 other than 200 is a success.
    const LoadEnding accepted = LoadBothWays(server.Url("/status?code=203"));
    EXPECT_EQ(accepted.loadVars, "onLoad true;load true, loaded true, a refused");
    EXPECT_EQ(accepted.loader, "open;progress 9/9;complete; data a=refused");
}

// Bodies that never end, are announced longer than a text can be, or arrive at a few bytes a second
// end at the body limit or the time limit, as a failure of LoadVars and of URLLoader alike.
TEST(UrlInterop, EndlessLongAndSlowBodiesEndInAFailure) {
    Recorder server;
    ASSERT_TRUE(server.Ready());
    struct Case {
        const char* path;
        int32_t textLimit;  // a lowered limit of text lengths (0 keeps the usual one)
        long timeLimitMs;   // a lowered time limit of transfers (0 keeps the usual one)
    };
    const Case cases[] = {
        {"/endless", 1 << 20, 0},
        {"/huge", 0, 0},
        {"/trickle", 0, 1500},
    };
    for (const Case& c : cases) {
        SetMaxTextLength(c.textLimit);
        SetHttpTimeLimit(c.timeLimitMs);
        const auto start = std::chrono::steady_clock::now();
        const LoadEnding ending = LoadBothWays(server.Url(c.path));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        SetMaxTextLength(0);
        SetHttpTimeLimit(0);
        EXPECT_EQ(ending.loadVars, "onLoad false;load false, loaded false, a null") << c.path;
        ASSERT_TRUE(ending.loaderEnded) << c.path << ": " << ending.loader;
        EXPECT_EQ(ending.loader.find("complete"), std::string::npos) << c.path;
        // A failure without a status of its own.
        EXPECT_NE(ending.loader.find("status null;ioError; data undefined"), std::string::npos) << c.path;
        EXPECT_NE(ending.shown.find("Error reading url '" + server.Url(c.path) + "'"), std::string::npos)
            << c.path << ": " << ending.shown;
        // Generous: each of the two loads ends within seconds, where it used to run on for ever.
        EXPECT_LT(seconds.count(), 30) << c.path;
    }
}

TEST(UrlInterop, HttpsChecksTheCertificate) {
    const std::string dir = TestTempDir() + "/tls";
    PutFile(dir + "/.keep", "");
    ASSERT_EQ(RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                         "-addext subjectAltName=IP:127.0.0.1 -keyout " + ShellQuote(dir + "/key.pem") + " -out " +
                         ShellQuote(dir + "/cert.pem") + " >/dev/null 2>&1"),
              0);
    Recorder server(ShellQuote(dir + "/cert.pem") + " " + ShellQuote(dir + "/key.pem"));
    ASSERT_TRUE(server.Ready());
    server.Serve("f.txt", "secure");
    for (const bool trusted : {false, true}) {
        SetHttpCaFile(trusted ? (dir + "/cert.pem").c_str() : nullptr);
        ShownText shown;
        ErrorOutputHost* saved = GetErrorOutputHost();
        SetErrorOutputHost(&shown);
        HeldProgram program;
        EXPECT_EQ(program.Run(std::string(kListeners) + "loader.load(new URLRequest(\"" +
                              server.Url("/files/f.txt", "https") + "\"))\n"),
                  "");
        const bool ended = PumpUntil(program, trusted ? "complete;" : "ioError;");
        SetErrorOutputHost(saved);
        SetHttpCaFile(nullptr);
        ASSERT_TRUE(ended) << program.Log();
        if (trusted) {
            EXPECT_EQ(LoaderText(program, "data"), "secure");
        } else {
            EXPECT_EQ(program.Log(), "ioError;");
            // The refused connection never got as far as a request.
            EXPECT_EQ(server.Log(), "");
        }
    }
}

}  // namespace
