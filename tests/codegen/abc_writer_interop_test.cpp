// A Flash 9 movie made with the ABC writer alone: a document class extending Sprite with a method with
// optional parameters, a static member and a script global. Royale's swfdump disassembles it; Ruffle
// verifies and runs it, and rejects the same block with its constructor's max_stack one too small.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/abc_writer.h"
#include "core/byte_stream.h"
#include "script/compiled_units.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "swf/swf_movies.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"
#include "values/value_units.h"

namespace {

// Small assembler over the writer's pools.
struct Code {
    // Names and texts become indexes into this writer's pools, so the code assembled here is valid
    // only in a block written by the same writer.
    CAbcWriter& w;
    CByteStream s;
    void Op(uint8_t op) { s.WriteByte(op); }
    void OpU30(uint8_t op, int32_t v) {
        s.WriteByte(op);
        s.WriteU30(v);
    }
    // The receiver and then the arguments must already be on the stack. The call pops them and
    // leaves no result.
    void Call(const char* name, int32_t args) {  // callpropvoid
        OpU30(0x4F, w.PublicName(name));
        s.WriteU30(args);
    }
    // The argument callback must push exactly one value. With the object found for trace beneath
    // it, a one-push argument needs a stack of 2. Being a plain function pointer, the callback
    // cannot capture, so it gets the assembler as its parameter.
    void Trace(void (*argument)(Code&)) {
        OpU30(0x5D, w.PublicName("trace"));  // findpropstrict
        argument(*this);
        Call("trace", 1);
    }
};

// The movie's file: FileAttributes (ActionScript 3), DoABC, SymbolClass, one frame.
std::string WriteMovie(int32_t constructorMaxStack, const char* fileName) {
    CAbcWriter w;
    w.Init();
    // Adding the full path first lets the short name "Sprite", given to AddClass below, resolve to
    // this entry.
    w.AddMultiname("flash.display.Sprite");
    w.AddGlobal("Main", kAbcTraitClass);
    w.AddGlobal("g", kAbcTraitSlot);

    // greet(a:int = 0, b = 3.5): traces both.
    CFunctionUnit* greet = NewFunctionUnit();
    AddReference(greet);
    greet->parameterNames.Add("a");
    greet->parameterNames.Add("b");
    greet->parameterTypes.Add("int");
    greet->parameterTypes.Add("*");
    greet->defaultValues.Push(NewNumberUnit(0));
    greet->defaultValues.Push(NewNumberUnit(3.5));
    Code m{w, {}};
    // These two opcodes, getlocal_0 and pushscope, put this on the scope stack. Each body here
    // starts with them and ends with 0x47, returnvoid.
    m.Op(0xD0);
    m.Op(0x30);
    // 0xD1 and 0xD2 push locals 1 and 2, the parameters a and b; local 0 is this.
    m.Trace([](Code& c) { c.Op(0xD1); });
    m.Trace([](Code& c) { c.Op(0xD2); });
    m.Op(0x47);
    // The numbers are the initial scope depth 9, a stack of 2 for trace, 3 locals (this, a and b)
    // and one scope pushed by the body.
    int32_t greetIndex = w.AddMethodBody(greet, m.s, 9, 2, 3, 1);
    ReleaseReference(greet);

    // The constructor: super(); trace("hello"); greet(); greet(7, "x"); g = 5; trace(g);
    // Main.count = 3; trace(Main.count);
    Code c{w, {}};
    c.Op(0xD0);
    c.Op(0x30);
    c.Op(0xD0);
    c.OpU30(0x49, 0);
    c.Trace([](Code& k) { k.OpU30(0x2C, k.w.StringIndex("hello")); });
    c.Op(0xD0);
    c.Call("greet", 0);
    // This is the constructor's deepest point: this, 7 and "x" lie on the stack together. It
    // therefore needs a max_stack of 3, and 2 is one too few.
    c.Op(0xD0);
    c.OpU30(0x24, 7);  // pushbyte (its operand is one byte, below 128 the same as a U30)
    c.OpU30(0x2C, w.StringIndex("x"));
    c.Call("greet", 2);
    c.OpU30(0x5D, w.PublicName("g"));
    c.OpU30(0x24, 5);
    c.OpU30(0x61, w.PublicName("g"));  // setproperty
    c.Trace([](Code& k) { k.OpU30(0x60, k.w.PublicName("g")); });
    c.OpU30(0x60, w.PublicName("Main"));
    c.OpU30(0x24, 3);
    c.OpU30(0x61, w.PublicName("count"));
    c.Trace([](Code& k) {
        k.OpU30(0x60, k.w.PublicName("Main"));
        k.OpU30(0x66, k.w.PublicName("count"));  // getproperty
    });
    c.Op(0x47);
    int32_t constructor = w.AddMethodBody(nullptr, c.s, 9, constructorMaxStack, 1, 1);
    Code ci{w, {}};
    ci.Op(0xD0);
    ci.Op(0x30);
    ci.Op(0x47);
    // The class initialiser starts at scope depth 8, one less than the instance code's 9.
    int32_t classInit = w.AddMethodBody(nullptr, ci.s, 8, 1, 1, 1);

    // Pending traits are collected by the next AddClass, so both must be added before it and
    // cleared after it. The static flag puts count on the class object, where Main.count looks for
    // it.
    w.AddPendingMethod("greet", greetIndex, 1, 0);
    w.AddPendingSlot("count", "int", kAbcStaticMember);
    w.AddClass("Main", "Sprite", constructor, classInit, true);
    w.ClearPendingTraits();
    w.BuildScript(nullptr);

    CSwfMovie movie(true);
    movie.AddRecord(MakeSwfFileAttributes(nullptr, true));
    movie.AddRecord(MakeSwfDoAbc(w));
    movie.AddRecord(MakeSwfSymbolClass(w));
    movie.AddRecord(new CSwfShowFrame);
    std::string file = TestTempDir() + "/" + fileName;
    // The size is in twips, 20 to a pixel, so 8000 by 6000 is the 400 by 300 the player job asks
    // for. EXPECT is used because ASSERT cannot return from a function that gives back a value.
    EXPECT_TRUE(movie.WriteFile(file.c_str(), 9, 8000, 6000, 12));
    return file;
}

TEST(AbcWriterInterop, DocumentClassDisassemblesVerifiesAndTraces) {
    ErrorSink sink;
    std::string good = WriteMovie(3, "abc_main.swf");
    std::string tight = WriteMovie(2, "abc_main_tight.swf");

    const std::string bin = "@apache-royale/royale-js/royale-asjs/bin";
    std::string swfdump = InstallNpmPackages("royale-0.9.12", "@apache-royale/royale-js@0.9.12", bin) +
                          "/node_modules/" + bin + "/swfdump";
    std::string output;
    ASSERT_EQ(RunCommand("sh " + ShellQuote(swfdump) + " -abc " + ShellQuote(good), &output), 0) << output;
    for (const char* part : {"<swf ", "DoABC", "SymbolClass", "callpropvoid", "constructsuper", "newclass"})
        EXPECT_NE(output.find(part), std::string::npos) << part << "\n" << output;

    std::string job = TestTempDir() + "/abc_job.json";
    FILE* f = std::fopen(job.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f,
                 "{\"samePage\": true, \"movies\": [{\"file\": \"%s\", \"width\": 400, \"height\": 300, "
                 "\"until\": \"3\", \"settleMs\": 300}, {\"file\": \"%s\", \"width\": 400, \"height\": 300, "
                 "\"untilLog\": \"VerifyError: Error #1023\", \"settleMs\": 300}]}",
                 good.c_str(), tight.c_str());
    // Closing the file flushes the job to disk before the driver is started to read it.
    std::fclose(f);
    output.clear();
    ASSERT_EQ(RunCommand(RuffleDriverCommand(job), &output), 0) << output;
    std::vector<std::string> traces[2], problems[2];
    int32_t movieAt = -1;
    for (const std::string& line : SplitLines(output)) {
        if (line.rfind("MOVIE ", 0) == 0) ++movieAt;
        // Output before the first MOVIE line, or after a third one, belongs to neither movie and
        // would index outside the two arrays.
        if (movieAt < 0 || movieAt > 1) continue;
        if (line.rfind("TRACE ", 0) == 0) traces[movieAt].push_back(line.substr(6));
        if (line.rfind("ERROR ", 0) == 0 || line.rfind("WARN ", 0) == 0) problems[movieAt].push_back(line);
    }
    std::vector<std::string> expected;
    // After "hello", 0 and 3.5 are the defaults of greet(), 7 and x its explicit arguments, 5 is g
    // and 3 is Main.count.
    for (const char* line : {"hello", "0", "3.5", "7", "x", "5", "3"}) expected.push_back(line);
    EXPECT_EQ(traces[0], expected) << output;
    EXPECT_TRUE(problems[0].empty()) << output;
    // Verification fails before the constructor runs, so even "hello" must be absent.
    EXPECT_TRUE(traces[1].empty()) << output;
    bool overflow = false;
    for (const std::string& line : problems[1]) overflow |= line.find("VerifyError: Error #1023") != std::string::npos;
    EXPECT_TRUE(overflow) << output;
}

}  // namespace
