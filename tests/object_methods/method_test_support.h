// Shared set-up of the script-method tests: the registry, calls by name, small builders, and a clean
// selection, clipboard, undo history and keyboard state before each test.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "object/array.h"
#include "object/deferred_release.h"
#include "object/editor_commands.h"
#include "object/frame_list.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object.h"
#include "object/selection.h"
#include "object/type_registry.h"
#include "object/undo.h"
#include "platform/input_state.h"
#include "support/error_sink.h"
#include "support/held.h"
#include "shell/startup.h"
#include "values/value_units.h"

inline void EnsureRegistry() {
    static bool done = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        return true;
    }();
    (void)done;
}

// A counted holder.
template <typename T>
using Held = test_support::Held<T>;

inline CUnit* S(const char* text) { return NewStringUnit(text); }
inline CUnit* N(double x) { return NewNumberUnit(x); }
inline CUnit* I(int32_t i) { return NewIntegerUnit(i); }

// Calls a method by name as a script would; the result is held (null when the method gave nothing).
inline Held<CUnit> Call(CUnit* self, const char* name, std::initializer_list<CUnit*> args = {},
                        CScriptContext* ctx = nullptr) {
    CUnit* result = nullptr;
    {
        CMethodCall call(ctx);
        for (CUnit* a : args) call.AddArgument(a);
        result = DispatchMethod(self, name, call);
    }
    Held<CUnit> held(result == GetNullUnit() ? nullptr : result);
    ReleaseDeferred();
    return held;
}

inline Held<CArray> MakeArray(std::initializer_list<CUnit*> items) {
    Held<CArray> a(new CArray(true));
    for (CUnit* u : items) a->AddUnit(u, -1, kItemParent);
    return a;
}

// The texts of the items joined with "," (as an array's text).
inline std::string Texts(CArray* a) {
    std::string out;
    for (int32_t i = 0; i < a->Count(); ++i) {
        if (i > 0) out += ',';
        out += a->ItemAt(i)->AsText(nullptr);
    }
    return out;
}

inline std::string Names(CArray* a) {
    std::string out;
    for (int32_t i = 0; i < a->Count(); ++i) {
        if (i > 0) out += ',';
        out += a->ItemAt(i)->GetName();
    }
    return out;
}

// An object with a name.
inline CObject* Named(const char* name) {
    auto* o = new CObject(0);
    o->SetName(name, 0);
    return o;
}

class MethodTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureRegistry();
        // Unexpected reports land here rather than in a message box; tests that expect one open
        // their own sink.
        sink_ = std::make_unique<ErrorSink>();
        Clean();
    }
    void TearDown() override {
        Clean();
        sink_.reset();
    }
    static void Clean() {
        ClearSelection(false);
        SetSelectionDragging(false);
        ClearItemClipboard();
        ClearFrameClipboard();
        TrimUndoHistory(0);
        SetModifierKeys(false, false);
        ResetEditorHooks();
        ReleaseDeferred();
    }
    std::unique_ptr<ErrorSink> sink_;
};
