// A whole program kept alive after it ran, as an element's script is: its functions belong to its script
// unit and are called with that unit as this, so a listener a program registers can be called later
// from the listener-call queue and write into the same object the program's top level writes into
// (`this.log`).
#pragma once

#include <string>

#include "object/deferred_release.h"
#include "object/object.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/interpreter.h"
#include "script/script_class.h"
#include "script/script_test_support.h"
#include "support/error_sink.h"
#include "values/runtime/listener_queue.h"

class HeldProgram {
public:
    HeldProgram() {
        script_test::InitEngine();
        InitScriptRuntime();
        script_ = new CActionScript(1);
        AddReference(script_);
        script_->SetName("held", 0);
        script_->SetPropertyUnit("log", NewStringUnit(""), 0, nullptr);
    }
    ~HeldProgram() {
        ReleaseReference(script_);
        ReleaseDeferred();
    }
    HeldProgram(const HeldProgram&) = delete;
    HeldProgram& operator=(const HeldProgram&) = delete;

    // Runs the program (once); the errors it reported, joined by "|".
    std::string Run(const std::string& text) {
        script_->SetText(text.c_str());
        ErrorSink sink;
        {
            CScriptContext ctx;
            RunScript(script_, script_, script_, 0, &ctx);
        }
        ReleaseDeferred();
        std::string errors;
        for (std::string t : sink.Texts()) {
            while (!t.empty() && t.back() == '\n') t.pop_back();
            errors += (errors.empty() ? "" : "|") + t;
        }
        return errors;
    }
    // Runs the queued listener calls as the element tick does.
    static void RunQueue() {
        {
            CScriptContext ctx;
            RunQueuedListenerCalls(&ctx);
        }
        ReleaseDeferred();
    }
    // One of the program's properties (what it set on this), or null.
    CUnit* Property(const char* name) const {
        int32_t index = script_->FindProperty(name);
        return index < 0 ? nullptr : script_->PropertyValue(index);
    }
    std::string Text(const char* name) const {
        CUnit* value = Property(name);
        return value == nullptr ? "<none>" : value->AsText(nullptr);
    }
    std::string Log() const { return Text("log"); }
    CActionScript* script() const { return script_; }

private:
    CActionScript* script_;
};
