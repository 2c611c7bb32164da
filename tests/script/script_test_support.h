// Shared helpers of the script tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orvo_core_error/orvo_core_error.h"
#include "script/keyword_tables.h"
#include "script/script_lexer.h"
#include "support/error_sink.h"

namespace script_test {

// The class names a test registry knows.
inline bool FakeClassNameTest(const char* name, int32_t) {
    // The comparison is exact and case-sensitive, so "int" is known and "Int" is not. The second
    // argument is ignored.
    static const char* const names[] = {"Number", "String", "int", "Object", "Movie", "Matrix", "Array",
                                        "Boolean", "Integer", "Sprite", "XML", "Point"};
    for (const char* n : names)
        if (strcmp(n, name) == 0) return true;
    return false;
}

// Sets up the tables without the engine: class names come from the fixed list above and no
// collector is installed. InitEngine calls UseRegistryClassNames instead, so a test picks the one
// that fits its class names.
inline void InitTables() {
    InitScriptKeywordTables();
    SetClassNameTest(FakeClassNameTest);
    SetClassNameCollector(nullptr);
}

// A compact text of one token: "51:x", "op40", "st103:for", "def:a:Number:1:2", "num:-5", "u:31", "str:ab".
inline std::string Describe(const LexToken& t) {
    switch (t.what) {
        case LexTokenClass::Expression: {
            std::string s = std::to_string(t.kind);
            // The name wins over the character, and a character below 32 (such as -1) is left out:
            // kind 53 with '(' gives "53:(", and with no name and -1 just "53".
            if (!t.name.empty()) s += ":" + t.name;
            else if (t.character >= 32) s += std::string(":") + static_cast<char>(t.character);
            return s;
        }
        case LexTokenClass::Operator: return "op" + std::to_string(t.kind);
        case LexTokenClass::Statement: return "st" + std::to_string(t.kind) + ":" + t.name;
        case LexTokenClass::Declaration:
            // All four fields are written even when empty, so a declaration without a type shows
            // two colons together, as in "def:a::0:0".
            return "def:" + t.name + ":" + t.typeName + ":" + std::to_string(t.initialised) + ":" +
                   std::to_string(t.scopeBits);
        case LexTokenClass::Number: {
            char buffer[64];
            // %g keeps six significant digits, so 1234567 is described as "num:1.23457e+06";
            // numbers that differ only beyond that look the same.
            snprintf(buffer, sizeof buffer, "num:%g", t.number);
            return buffer;
        }
        case LexTokenClass::Unsigned: return "u:" + std::to_string(t.unsignedValue);
        case LexTokenClass::String: return "str:" + t.name;
        case LexTokenClass::Constant: return "const:" + t.name;
        case LexTokenClass::Xml: return "xml:" + t.name;
        case LexTokenClass::Meta: return "meta";
        case LexTokenClass::Block: return "block";
    }
    return "?";
}

// Puts one space between the descriptions and gives an empty text for no tokens, so a test can
// compare a whole scan with one string.
inline std::string Join(const std::vector<LexToken>& tokens) {
    std::string out;
    for (const LexToken& t : tokens) {
        if (!out.empty()) out += ' ';
        out += Describe(t);
    }
    return out;
}

// Runs a piece of code and collects the errors it reported, one per line.
template <typename F>
std::string CaptureErrors(F&& f) {
    // The sink has to exist before f runs, since it is what gathers the messages f reports.
    ErrorSink sink;
    f();
    std::string out;
    for (std::string text : sink.Texts()) {
        while (!text.empty() && text.back() == '\n') text.pop_back();
        // Trailing newlines were stripped above, so each message ends in exactly one: "x\n" and
        // "y" give "x\ny\n".
        out += text + "\n";
    }
    return out;
}

}  // namespace script_test

#include "script/syntax_check.h"

namespace script_test {

// The syntax check's view of a scanned token list.
class LexTokenView : public StatementTokenView {
public:
    // Keeps a reference to the caller's vector, not a copy: the vector must outlive the view, and
    // the two setters below change the caller's tokens.
    explicit LexTokenView(std::vector<LexToken>& tokens) : tokens_(tokens) {}
    int Count() const override { return static_cast<int>(tokens_.size()); }
    // Gives expressions and statements their own kind, while the other classes get one fixed
    // number each, except constants, whose number depends on the value they stand for.
    int32_t TypeId(int i) const override {
        const LexToken& t = tokens_[i];
        switch (t.what) {
            case LexTokenClass::Expression: case LexTokenClass::Statement: return t.kind;
            case LexTokenClass::Operator: return 52;
            case LexTokenClass::Declaration: return 70;
            case LexTokenClass::Number: return 3;
            case LexTokenClass::Unsigned: return 5;
            case LexTokenClass::String: return 6;
            case LexTokenClass::Constant: {
                // The row found by name decides the type, so a Constant token must carry a name
                // the table holds: a Boolean row gives 7, a Null row 10.
                const ScriptConstantRow* row = FindScriptConstant(t.name.c_str());
                switch (row->kind) {
                    case ScriptConstantKind::Boolean: return 7;
                    case ScriptConstantKind::Number: return 3;
                    case ScriptConstantKind::Null: return 10;
                    case ScriptConstantKind::Undefined: return 11;
                    case ScriptConstantKind::Text: return 6;
                }
                return 0;
            }
            case LexTokenClass::Xml: return 196;
            case LexTokenClass::Meta: return 400;
            case LexTokenClass::Block: return 59;
        }
        return 0;
    }
    int32_t Character(int i) const override {
        const LexToken& t = tokens_[i];
        // Every operator has type 52, so the operator's own number is handed out here to tell them
        // apart.
        return t.what == LexTokenClass::Operator ? t.kind : t.character;
    }
    bool IsStatement(int i) const override { return tokens_[i].what == LexTokenClass::Statement; }
    int32_t ScopeBits(int i) const override { return tokens_[i].scopeBits; }
    std::string Text(int i) const override {
        const LexToken& t = tokens_[i];
        if (t.what == LexTokenClass::Number) {
            char buffer[64];
            snprintf(buffer, sizeof buffer, "%g", t.number);
            return buffer;
        }
        return t.name;
    }
    // The new id lands in kind, which TypeId reads for statements, so later questions about this
    // token are answered with the changed id.
    void SetStatementId(int i, int32_t id) override { tokens_[i].kind = id; }
    void SetFunctionKindBits(int i, int32_t bits) override { tokens_[i].value = bits; }

private:
    std::vector<LexToken>& tokens_;
};

// A block marker handed out by a test: every marker stands for a block.
inline void* AnyBlock(void*, const std::string&) {
    // Only the address matters: it is never null and is the same for every marker, so blocks
    // handed out this way cannot be told apart.
    static int block;
    return &block;
}

}  // namespace script_test

#include "core/number_text.h"
#include "object/deferred_release.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/result_unit.h"
#include "script/token_units.h"
#include "shell/startup.h"
#include "values/value_units.h"

namespace script_test {

// Runs again for each runner and each fixture test in the same process, so every step in it has to
// bear being repeated.
inline void InitEngine() {
    CreateSharedUnits();
    RegisterAllLayers();
    InitScriptKeywordTables();
    UseRegistryClassNames();
}

// The printed form of a value: numbers with 7 significant digits, integers in decimal, texts as they are.
inline std::string Printed(CUnit* value) {
    if (!value) return "<none>";
    if (value->IsNumber()) return RealToShortText(value->AsNumber(nullptr));
    if (value->IsInteger()) return IntToText(value->AsInteger(nullptr));
    return value->AsText(nullptr);
}

// Compiles and runs single statements on one script unit, so that variables persist between them.
class ScriptRunner {
public:
    explicit ScriptRunner(int32_t frameKind = 1, CUnit* thisObject = nullptr)
        : frameKind_(frameKind), this_(thisObject) {
        InitEngine();
        script_ = new CActionScript(1);
        AddReference(script_);
        ctx_.script = script_;
        // Only a real object goes into the context. Another kind of unit given as this still
        // reaches binding and evaluation through this_.
        ctx_.thisObject = thisObject && thisObject->IsObject() ? static_cast<CObject*>(thisObject) : nullptr;
    }
    ~ScriptRunner() {
        // Deferred releases are carried out while the script still exists; the runner's own
        // reference to it is dropped last.
        ReleaseDeferred();
        ReleaseReference(script_);
    }
    // A copy would hold the same script pointer and release it a second time.
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Runs the statement and gives the printed value of its last expression ("<error>" after a failure,
    // "<none>" when nothing was left); the errors reported go to errors.
    std::string Run(const char* text, int32_t mode = kExportPlayer) {
        // The sink is in place before the statement runs, so messages from all stages, from
        // tokenizing to evaluation, are gathered.
        ErrorSink sink;
        std::string out = RunQuiet(text, mode);
        // Each run replaces the messages of the one before, so errors must be read before the next
        // Run.
        errors.clear();
        for (std::string t : sink.Texts()) {
            while (!t.empty() && t.back() == '\n') t.pop_back();
            // Messages are joined by "|" with none at the end: "x" and "y" become "x|y", which is
            // the form Step::errors is compared with.
            errors += (errors.empty() ? "" : "|") + t;
        }
        return out;
    }

    CActionScript* script() { return script_; }
    CScriptContext& ctx() { return ctx_; }
    std::string errors;

private:
    std::string RunQuiet(const char* text, int32_t mode) {
        CCollectionUnit* tokens = NewCollectionUnit();
        CCollectionUnit* bound = NewCollectionUnit();
        CCollectionUnit* values = NewCollectionUnit();
        AddReference(tokens);
        AddReference(bound);
        AddReference(values);
        std::string out = "<error>";
        ctx_.exportMode = mode;
        int32_t index = 0;
        // The stages depend on each other in this order, and the && chain stops at the first
        // failure, leaving "<error>" in out. BindExpression reports failure by a negative result,
        // the others by false.
        if (script_->Tokenize(text, *tokens, mode, &ctx_) && CheckStatementSyntax(*tokens, &ctx_) &&
            script_->BindExpression(*tokens, *bound, this_, index, kBindStatement, frameKind_, kBindValueWanted,
                                    &ctx_) >= 0 &&
            script_->EvaluateBoundExpression(*values, *bound, this_, true, &ctx_)) {
            // The last value may be a reference, such as a variable or property, so it is resolved
            // before printing. The text is copied into out before the lists are released below.
            out = values->Count() == 0 ? "<none>"
                                       : Printed(ResolveIfReference(values->Last(), script_, this_, &ctx_));
        }
        ReleaseReference(values);
        ReleaseReference(bound);
        ReleaseReference(tokens);
        // Comes after the lists are released, so that units whose release was put off meanwhile do
        // not pile up from one statement to the next.
        ReleaseDeferred();
        return out;
    }

    int32_t frameKind_;
    CUnit* this_;
    CActionScript* script_;
    CScriptContext ctx_;
};

// One statement and what running it should print and report.
struct Step {
    const char* text;
    const char* printed;
    const char* errors;
};

// Runs the steps one after the other in the runner.
inline void RunSteps(ScriptRunner& runner, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        // Run has to come first, because it fills runner.errors for the next check. A mismatch
        // does not stop the remaining steps.
        EXPECT_EQ(runner.Run(step.text), step.printed) << step.text;
        EXPECT_EQ(runner.errors, step.errors) << step.text;
    }
}

// Runs each step in a runner of its own.
inline void RunEach(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        // With a fresh runner, a variable set by one step is not there for the next, so the order
        // of the steps does not matter.
        ScriptRunner runner;
        RunSteps(runner, {step});
    }
}

}  // namespace script_test
