/*
 * Turns script source into checked statement lists. CompileScript gathers a script's code and
 * CompileSource cleans it, sets the defines and starts the splitter, which calls back into
 * ScriptSplitTarget; that target passes each statement to CompileStatement and each completed list
 * to FinishStatementList. The script methods at the top wrap these steps, and those that compile
 * or execute return the error count. Two file-wide hooks let other code open a script window and
 * write the code of a script's items.
 */
#include "script/compile.h"

#include <cstdio>
#include <cstring>

#include "core/code_string.h"
#include "core/text_string.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/builtins.h"
#include "script/compiled_units.h"
#include "script/expression_entry.h"
#include "script/function_call.h"
#include "script/interpreter.h"
#include "script/preprocessor.h"
#include "script/script_lexer.h"
#include "script/splitter.h"
#include "script/statement_list.h"
#include "script/token_units.h"
#include "values/value_units.h"

namespace {

OpenScriptWindowHook g_openWindow = nullptr;

// Accepts ASCII letters, digits and underscores with no leading digit: "_a1" passes, "1a" and the
// empty string do not. EvaluateCondition uses it to tell a bare name from an expression.
bool IsIdentifier(const char* text) {
    if (!*text || (*text >= '0' && *text <= '9')) return false;
    for (; *text; ++text) {
        char c = *text;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}
WriteItemsCodeHook g_writeItemsCode = nullptr;

// The splitter's target for a script unit: statements go into its statement lists.
class ScriptSplitTarget : public CSplitterTarget {
public:
    ScriptSplitTarget(CActionScript* script, int32_t exportMode, CScriptContext* ctx)
        : script_(script), exportMode_(exportMode), ctx_(ctx) {
        // The define object holds one truth value per defined name; a plain object is all it needs.
        defines_ = new CObject(0);
        // The target is the sole owner of this object: it is left out of reference counting, and
        // the destructor destroys it directly instead of releasing a reference.
        SetNotCounted(defines_);
    }
    ~ScriptSplitTarget() override { DestroyUnit(defines_); }

    CScriptContext* Context() override { return ctx_; }
    // The splitter carries lists as void pointers, and the methods below cast them back to
    // CScriptUnit, so nothing else may be passed as a list.
    void* NewStatementList() override { return NewScriptUnit(); }
    const char* AddBlockMarker(void* list) override { return script_->AddBlockMarker(static_cast<CScriptUnit*>(list)); }
    int32_t StatementCount(void* list) override { return static_cast<CScriptUnit*>(list)->StatementCount(); }
    bool CompileStatement(void* list, const char* text, int32_t line, int32_t, const char* endText) override {
        // The leading "::" picks the free function; without it the name would find this class's
        // own method, whose parameters differ.
        return ::CompileStatement(script_, static_cast<CScriptUnit*>(list), text, line, exportMode_, endText, ctx_);
    }
    void FinishStatementList(void* list, int32_t first, bool classBody) override {
        ::FinishStatementList(static_cast<CScriptUnit*>(list), &script_->Runtime().statements, first, exportMode_,
                              classBody, ctx_);
    }
    // This flag makes CompileScript return at once. It is set from the splitter's callback, so a
    // compile that stops before that point leaves the script open to another try.
    void MarkCompiled() override { script_->compiled = 1; }
    void SetDefine(const char* name, bool value) override {
        defines_->SetPropertyUnit(name, NewBooleanUnit(value), 0x4000, nullptr);
    }
    // Decides a conditional block of the source. A bare name that is not defined is false without
    // being evaluated, while "!as3" is not an identifier, because of the "!", and goes to the
    // evaluator. An expression that gives no value counts as false.
    bool EvaluateCondition(const char* text) override {
        // Blanks and tabs around the condition go; a leading "!" stays.
        while (*text == ' ' || *text == '\t') ++text;
        CString condition(text);
        while (condition.length > 0 && (condition.LastChar() == ' ' || condition.LastChar() == '\t'))
            condition.RemoveLast();
        // A name that was never defined is simply false.
        if (IsIdentifier(condition.data) && !defines_->HasProperty(condition.data)) return false;
        // The defines object is the one names are looked up on, so a defined name reads as the
        // boolean that SetDefine stored.
        CUnit* value = EvaluateExpressionText(defines_, condition.data, defines_, 0);
        bool result = value && value->AsBoolean(nullptr);
        return result;
    }
    bool ReadIncludeFile(const char* name, CString& text, CString& path) override {
        // The include name is used as the path just as it is written, not joined to the including
        // file's folder. The path is set even when the read fails.
        path = name;
        return GetBuiltinServices().readTextFile(path.data, text);
    }

private:
    CActionScript* script_;
    int32_t exportMode_;
    CScriptContext* ctx_;
    CObject* defines_;
};

CUnit* NumberResult(int32_t n) { return NewNumberUnit(n); }

CUnit* Method_openActions(CUnit* self, CMethodCall&) {
    if (g_openWindow) g_openWindow(static_cast<CActionScript*>(self));
    return nullptr;
}

CUnit* Method_getActionScript(CUnit* self, CMethodCall&) {
    CString source;
    GatherSource(static_cast<CActionScript*>(self), source);
    return NewStringUnit(source.data);
}

// The error count is cleared before compiling, so the returned number covers both the compile and
// the lowering. Lowering runs only after a successful compile.
CUnit* Method_compile(CUnit* self, CMethodCall&) {
    CActionScript* script = static_cast<CActionScript*>(self);
    script->Reset();
    ResetErrorCount(false);
    CScriptContext ctx;
    if (CompileScript(script, 2, &ctx)) {
        // A temporary plain object serves as the owner during lowering; the reference held around
        // the call keeps it alive until lowering is done.
        CObject* owner = new CObject(0);
        AddReference(owner);
        LowerStatements(script, nullptr, 0, -1, 2, owner, &ctx);
        ReleaseReference(owner);
    }
    return NumberResult(ErrorCount());
}

// Compiles the given text into this script through CompileSource, so the script's own text and
// items are not gathered. Unlike compile, it does not lower the statements.
CUnit* Method_compileText(CUnit* self, CMethodCall& call) {
    CActionScript* script = static_cast<CActionScript*>(self);
    script->Reset();
    ResetErrorCount(false);
    CScriptContext ctx;
    // The script is the context's current object while its text compiles; the push must be matched
    // by the pop below.
    ctx.PushObject(script);
    int32_t line = 0;
    CompileSource(script, call.ArgText(0), line, 2, 0, &ctx);
    ctx.PopObject();
    return NumberResult(ErrorCount());
}

CUnit* Method_execute(CUnit* self, CMethodCall&) {
    CActionScript* script = static_cast<CActionScript*>(self);
    ResetErrorCount(false);
    CScriptContext ctx;
    // The script is passed both as the code to run and as the object it runs on, in a fresh
    // context rather than the caller's.
    ExecuteScript(script, script, 0, &ctx);
    return NumberResult(ErrorCount());
}

CUnit* Method_callFunction(CUnit* self, CMethodCall& call) {
    // The named function is called with an empty argument list, but in the caller's context.
    CCollectionUnit arguments;
    return CallScriptFunctionByName(call.ArgText(0), &arguments, static_cast<CObject*>(self), call.ctx);
}

CUnit* Method_clearScript(CUnit* self, CMethodCall&) {
    static_cast<CActionScript*>(self)->Reset();
    return nullptr;
}

}  // namespace

void SetOpenScriptWindowHook(OpenScriptWindowHook hook) { g_openWindow = hook; }

void CActionScript::AfterPropertyChange(int32_t index) {
    // The range is tested before the name is read. Of the script's properties only "text" marks
    // the root as modified here, and a script without a root is left alone.
    if (index >= 0 && index < PropertyCount() && strcmp(PropertyName(index), "text") == 0) {
        CObject* root = GetRoot();
        if (root) root->SetModified(this);
    }
}
void SetWriteItemsCodeHook(WriteItemsCodeHook hook) { g_writeItemsCode = hook; }
WriteItemsCodeHook GetWriteItemsCodeHook() { return g_writeItemsCode; }

void RegisterActionScriptMethods(CUnit* prototype) {
    static const MethodRow kRows[] = {
        {"openActions", Method_openActions, 0, 0, "", -1},
        {"getActionScript", Method_getActionScript, 0, 0, "", -1},
        {"compile", Method_compile, 0, 0, "", -1},
        {"compileText", Method_compileText, 1, 1, "script", -1},
        {"execute", Method_execute, 0, 0, "", -1},
        {"callFunction", Method_callFunction, 1, 1, "function_name", -1},
        {"clearScript", Method_clearScript, 0, 0, "", -1},
    };
    RegisterMethodTable(prototype, kRows);
}

void GatherSource(CActionScript* script, CString& source) {
    // Whatever the caller's string held is dropped first, since the hook and the script's text
    // then add to it.
    source.Empty();
    // Items that write code come first, one per line.
    if (g_writeItemsCode && script->Count() > 0) g_writeItemsCode(script, source);
    source += script->GetText();
}

// A script with items counts as having code even when its text is empty and no hook is installed
// to write the items.
bool ScriptHasCode(CActionScript* script) { return script->Count() > 0 || *script->GetText() != 0; }

void AppendScriptText(CActionScript* script, const char* text) {
    CString joined(script->GetText());
    // The line break is added even to an empty text, so appending "a" to nothing gives a first
    // line that is blank.
    joined += "\r\n";
    joined += text;
    script->SetText(joined.data);
}

int32_t ScriptTextLength(CActionScript* script) {
    const char* text = script->GetText();
    int32_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Returns false and leaves the list as it was when the tokens cannot be made or the syntax check
// fails. The text is tokenized with its markers, while the stripped copy serves messages and the
// stored statement.
bool CompileStatement(CActionScript* script, CScriptUnit* list, const char* text, int32_t line, int32_t exportMode,
                      const char* endText, CScriptContext* ctx) {
    // The text without its marked runs: shown with messages, and kept by the list without its
    // trailing blanks (the end statement's empty).
    char local[256];
    std::string longer;
    int length = static_cast<int>(strlen(text));
    char* stripped = local;
    // Up to 255 characters fit the local buffer with their closing zero; 256 or more use the
    // string, whose data also has room for a zero after its last character. The string must live
    // until the end of the function, as stripped points into it.
    if (length >= static_cast<int>(sizeof local)) {
        longer.resize(static_cast<size_t>(length));
        stripped = longer.data();
    }
    int n = CopyWithoutMarkers(text, length, stripped);
    // Given to the context before tokenizing, so that an error found there or in the syntax check
    // can show this statement and its line.
    if (ctx) ctx->SetPlainStatement(stripped, n, line);
    CCollectionUnit* tokens = NewCollectionUnit();
    // This reference keeps the tokens alive through the checks and is released on both the success
    // and the failure path.
    AddReference(tokens);
    bool ok = script->Tokenize(text, *tokens, exportMode, ctx) && CheckStatementSyntax(*tokens, ctx);
    if (ok) {
        if (endText) tokens->name.AssignLasting(endText, static_cast<int>(strlen(endText)));
        while (n > 0 && (stripped[n - 1] == ' ' || stripped[n - 1] == '\t')) --n;
        stripped[n] = 0;
        // Compared after the trailing blanks are cut, so "_end_" followed by spaces is also stored
        // as an empty text.
        if (strcmp(stripped, "_end_") == 0) stripped[0] = 0;
        list->AddStatement(tokens, stripped, ctx ? ctx->file.data : "", line);
    }
    ReleaseReference(tokens);
    return ok;
}

// Comments and strings are dealt with before component names are rewritten and the text is split;
// when that first step fails, nothing is split. The line is passed by reference, so the caller's
// counter goes along with the splitter.
bool CompileSource(CActionScript* script, const char* source, int32_t& line, int32_t exportMode, int32_t flags2,
                   CScriptContext* ctx) {
    CString text;
    if (!StripCommentsAndStrings(text, source, ctx)) return false;
    RewriteComponentNames(text);
    ScriptSplitTarget target(script, exportMode, ctx);
    // All defines must be in place before SplitSource runs, because conditions in the source are
    // evaluated while it is being split.
    if (CStringList* extraDefines = script->Runtime().extraDefines) {
        for (int32_t i = 0; i < extraDefines->Count(); ++i) target.SetDefine(extraDefines->GetAt(i), true);
    }
    if (exportMode & 4) target.SetDefine("as2", true);
    // Either bit of 0xA0, 0x80 or 0x20, is enough: mode 32 defines "as3" and mode 4 "as2". The
    // bits are tested separately, so a mode with several of them sets several names.
    if (exportMode & 0xA0) target.SetDefine("as3", true);
    if (exportMode & 2) {
        // "editor" needs bit 1 of flags2 as well as the native bit; the callers in this file pass
        // 0 and so do not get it.
        if (flags2 & 1) target.SetDefine("editor", true);
        target.SetDefine("native", true);
    }
    CStatementSplitter splitter(target, exportMode, flags2);
    return splitter.SplitSource(&script->Runtime().statements, text.data, line);
}

bool CompileScript(CActionScript* script, int32_t exportMode, CScriptContext* ctx) {
    // Once the script is compiled, the requested export mode is not looked at: the existing
    // statements stand.
    if (script->compiled) return true;
    // What an earlier compile that failed left, its statements and the blocks its statements never
    // took, goes: a script compiled again after an error holds the statements of one compile.
    if (CScriptRuntime* runtime = script->RuntimeIfMade()) {
        runtime->statements.Clear();
        runtime->blockMarkers.Clear();
        runtime->blockUnits.Clear();
    }
    CCodeString source;
    // Set before gathering, because GatherSource passes this same string to the hook that writes
    // the items.
    source.exportMode = exportMode;
    GatherSource(script, source);
    int32_t line = 0;
    return CompileSource(script, source.data, line, exportMode, 0, ctx);
}

bool CompileFile(CActionScript* script, const char* fileName, int32_t exportMode) {
    CString text;
    if (!GetBuiltinServices().readTextFile(fileName, text)) return false;
    CScriptContext ctx;
    // The file name goes into the context first, as CompileStatement stores it with each
    // statement.
    ctx.file = fileName;
    int32_t line = 0;
    return CompileSource(script, text.data, line, exportMode, 0, &ctx);
}

// Names must match exactly, so "AS3" is reported as unknown. The 0 returned then has no mode bit
// set, and a null name is reported as an empty one.
int32_t LanguageCode(const char* name, CScriptContext* context) {
    if (name) {
        if (strcmp(name, "as2") == 0)
            return kExportFlash8;
        if (strcmp(name, "as3") == 0)
            return kExportFlash9Source;
        if (strcmp(name, "native") == 0)
            return kExportEditor;
    }
    char* message = MessageBuffer();
    snprintf(message, 1024, "Language code \"%s\" not implemented", name ? name : "");
    ReportScriptError(message, context);
    return 0;
}
