// The class-code methods of every object: addClassFunction, addClassProperty and addDirective register
// with the registry of the object's project.
#include "elements/image.h"
#include "core/export_mode.h"
#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/script_context.h"
#include "script/event_scripts.h"
#include "script/script_class.h"
#include "support/error_sink.h"
#include "timeline/movie.h"
#include "timeline_support.h"

// Declared by hand because the test calls it directly, so the definition has to keep this
// signature at global scope or the program will not link.
void InitScriptKeywordTables();

using namespace timeline_test;

namespace {

// The number a method answers (-1 for none); the answer is released.
double Call(CObject* object, const char* name, std::vector<const char*> texts) {
    CScriptContext ctx;
    CMethodCall call(&ctx);
    for (const char* text : texts) call.AddArgument(NewStringUnit(text));
    // Each text reaches the method as a string unit, in the order of the list, so the code comes
    // first and the language code second.
    CUnit* result = object->CallMethod(name, call);
    if (result == nullptr) return -1;
    // The number is read before the release below, since the answer may not outlive it.
    double number = result->AsNumber(nullptr);
    // Taking a reference and giving it back frees an answer that nobody else holds.
    AddReference(result);
    ReleaseReference(result);
    ReleaseDeferred();
    return number;
}

}  // namespace

TEST(ClassCode, MethodsRegisterWithTheProjectsRegistry) {
    EnsureSetup();
    // A static initialised by a lambda runs once per process, so repeating the test does not build
    // the keyword tables and the runtime a second time.
    static bool engine = [] {
        InitScriptKeywordTables();
        InitScriptRuntime();
        return true;
    }();
    (void)engine;
    // In place before the first call: it has to be empty after the three valid registrations and
    // then hold the message for the unknown language.
    ErrorSink sink;
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CImage* ball = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
    ball->SetName("Ball", 0);
    movie->AddUnit(ball, -1, kItemParent);
    EXPECT_EQ(Call(ball, "addClassFunction", {"function f () { return 1; }", "as3"}), 0);
    Call(ball, "addClassProperty", {"var speed = 2;", "as3"});
    Call(ball, "addDirective", {"FAST"});
    ASSERT_NE(movie->eventScripts, nullptr);
    const std::vector<CEventScriptEntry>* entries = movie->eventScripts->Entries(ball);
    ASSERT_NE(entries, nullptr);
    // The translated function and variable are registered as the class's parts.
    bool function = false, variable = false;
    // The flags gather over all entries, so neither the order of the entries nor further ones
    // matter, while the export mode is demanded of each entry.
    for (const CEventScriptEntry& entry : *entries) {
        function |= entry.events == kEventMemberFunctions && entry.code.find("function f") != std::string::npos;
        variable |= entry.events == kEventMemberVariables && entry.code.find("speed") != std::string::npos;
        EXPECT_EQ(entry.mode, kExportFlash9Source);
    }
    EXPECT_TRUE(function);
    EXPECT_TRUE(variable);
    EXPECT_TRUE(sink.Empty()) << sink.Last();
    // An unknown language code is reported rather than ignored, and the comparison includes the
    // line break that ends the message.
    Call(ball, "addClassProperty", {"var x;", "lua"});
    EXPECT_EQ(sink.Last(), "Language code \"lua\" not implemented\n");
}
