/*
 * Compiles script text into a script's statement list for the tests, and records calls to lowering
 * and running without doing either. CompileForTest strips the source, rewrites component names and
 * gives the text to a splitter, which calls back into ScriptTarget for statements, block ends and
 * conditions. The target tokenizes and checks each statement as it arrives; once a block is
 * complete, it orders the declarations and settles their marks. The call counters and the joined
 * texts are shared by the process and grow until ResetEngineRecord is called.
 */
#include "test_compiler.h"

#include <string>

#include "core/text_string.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "orvo_core_error/script_context.h"
#include "script/action_script.h"
#include "script/compiled_units.h"
#include "script/engine_entry.h"
#include "script/keyword_tables.h"
#include "script/preprocessor.h"
#include "script/script_lexer.h"
#include "script/splitter.h"
#include "script/token_units.h"
#include "values/collection_unit.h"
#include "values/value_units.h"

namespace codegen_test {

int g_lowerCalls = 0;
int g_executeCalls = 0;

namespace {

std::string g_executed;

// Decides by the exact type id. An id that is not listed counts as not plain, so a declaration
// using it keeps the initialiser mark it came with.
bool IsPlainValue(CUnit* unit) {
    int32_t id = unit->GetTypeId();
    switch (id) {
        case 3: case 4: case 5: case 6: case 7: case 10: case 11: case 196: case 53: case 54: case 56: case 166:
            return true;
        default:
            return false;
    }
}

// Borrows the script and the context, which must outlive it. The defines are a list of its own, so
// a define changed by the source does not reach script->extraDefines.
class ScriptTarget : public CSplitterTarget {
public:
    ScriptTarget(CActionScript* script, int32_t mode, CScriptContext* ctx) : script_(script), mode_(mode), ctx_(ctx) {
        if (script->extraDefines)
            for (int32_t i = 0; i < script->extraDefines->Count(); ++i) defines_.Add(script->extraDefines->GetAt(i));
        if (mode & 4) defines_.Add("as2");
        // The mode is a set of bits, and either 0x80 or 0x20 is enough for "as3". A mode of 0x84
        // would define both "as2" and "as3".
        if (mode & 0xA0) defines_.Add("as3");
        if (mode & 2) defines_.Add("native");
    }
    CScriptContext* Context() override { return ctx_; }
    void* NewStatementList() override { return NewScriptUnit(); }
    const char* AddBlockMarker(void* list) override { return script_->AddBlockMarker(static_cast<CUnit*>(list)); }
    int32_t StatementCount(void* list) override { return static_cast<CScriptUnit*>(list)->StatementCount(); }
    bool CompileStatement(void* list, const char* text, int32_t line, int32_t, const char* endText) override {
        // Set before tokenizing, so that an error in this statement is reported with its own text
        // and line.
        ctx_->SetStatement(text, line);
        CCollectionUnit* tokens = NewCollectionUnit();
        AddReference(tokens);
        if (!script_->Tokenize(text, *tokens, mode_, ctx_) || !CheckStatementSyntax(*tokens, ctx_)) {
            ReleaseReference(tokens);
            return false;
        }
        std::string stripped = text;
        StripMarkers(stripped);
        // An end marker is stored with an empty text, yet its tokens are still added, so the list
        // keeps an entry for it.
        if (stripped == "_end_") stripped.clear();
        if (endText) tokens->name = endText;
        static_cast<CScriptUnit*>(list)->AddStatement(tokens, stripped.c_str(), ctx_->file.data, line);
        ReleaseReference(tokens);
        return true;
    }
    // Works on the statements from index first onwards; earlier ones belong to work already
    // finished and stay in place.
    void FinishStatementList(void* list, int32_t first, bool classBody) override {
        CScriptUnit* unit = static_cast<CScriptUnit*>(list);
        bool top = unit == &script_->statements;
        // Class and function declarations of the top list go ahead of its other statements.
        if (top && !classBody) {
            // The next free place for a declaration. From a, function f, b, class C the loop first
            // makes f, a, b, C and then f, C, a, b, so both groups keep their own order.
            int32_t insertAt = first;
            for (int32_t i = first; i < unit->StatementCount(); ++i) {
                CCollectionUnit* tokens = unit->StatementAt(i);
                int32_t id = tokens->Count() > 0 && IsStatementToken(tokens->At(0)) ? tokens->At(0)->GetTypeId() : 0;
                if (id != kStatementClass && id != kStatementFunction) continue;
                if (i != insertAt) {
                    // Removing the tokens from the list may drop its reference, so one is held
                    // here until they are back in.
                    AddReference(tokens);
                    unit->statements.RemoveAt(i);
                    unit->statements.InsertAt(insertAt, tokens);
                    ReleaseReference(tokens);
                    // The statements, texts, file names and lines are parallel lists, and an index
                    // must mean the same statement in all four. Each text is copied before its
                    // entry is removed.
                    std::string text = unit->statementTexts.GetAt(i);
                    unit->statementTexts.RemoveAt(i);
                    unit->statementTexts.InsertAt(insertAt, text.c_str());
                    std::string file = unit->fileNames.GetAt(i);
                    unit->fileNames.RemoveAt(i);
                    unit->fileNames.InsertAt(insertAt, file.c_str());
                    unit->lines.InsertInt(insertAt, unit->lines.RemoveInt(i));
                }
                ++insertAt;
            }
        }
        for (int32_t i = first; i < unit->StatementCount(); ++i) {
            CCollectionUnit* tokens = unit->StatementAt(i);
            if (tokens->Count() == 0 || tokens->At(0)->GetTypeId() != kTypeDefineVariable) continue;
            CDefineVariable* declaration = static_cast<CDefineVariable*>(tokens->At(0));
            // Only a declaration inside a nested block that has no scope yet gets the value 2;
            // class members, top-level variables and explicit scopes keep theirs.
            if (!classBody && !top && declaration->scopeBits == 0) declaration->scopeBits = 2;
            if (declaration->hasInitialValue) {
                bool plain = true;
                // Checks the tokens from index 2 on; a single one that is not plain leaves the
                // mark as it was, otherwise it becomes 2.
                for (int32_t k = 2; k < tokens->Count(); ++k) plain = plain && IsPlainValue(tokens->At(k));
                if (plain) declaration->hasInitialValue = 2;
            }
        }
    }
    void MarkCompiled() override { script_->compiled = 1; }
    void SetDefine(const char* name, bool value) override {
        int32_t i = defines_.Find(name);
        if (value && i < 0) defines_.Add(name);
        if (!value && i >= 0) defines_.RemoveAt(i);
    }
    // Understands one name with an optional "!" in front and no other operators. With mode 0x80, "
    // as3 " is true and "!as3" is false.
    bool EvaluateCondition(const char* text) override {
        std::string t = text;
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        if (!t.empty() && t[0] == '!') return defines_.Find(t.substr(1).c_str()) < 0;
        return defines_.Find(t.c_str()) >= 0;
    }
    // Includes are not available here: each request is answered as a file that could not be read.
    bool ReadIncludeFile(const char*, CString&, CString&) override { return false; }

private:
    CActionScript* script_;
    int32_t mode_;
    CScriptContext* ctx_;
    CStringList defines_;
};

bool LowerForTest(CActionScript*, int32_t, CScriptContext*) {
    ++g_lowerCalls;
    return true;
}

bool ExecuteForTest(CActionScript* script, CObject*, CScriptContext*) {
    ++g_executeCalls;
    if (!g_executed.empty()) g_executed += "|";
    g_executed += script->GetText();
    return true;
}

}  // namespace

bool CompileForTest(CActionScript* script, int32_t exportMode, CScriptContext* ctx) {
    if (script->compiled) return true;
    // The context may already carry errors from earlier scripts, so success is judged by the count
    // not having grown.
    int32_t errorsBefore = ctx->errorCount;
    CString stripped;
    if (!StripCommentsAndStrings(stripped, script->GetText(), ctx)) return false;
    RewriteComponentNames(stripped);
    ScriptTarget target(script, exportMode, ctx);
    CStatementSplitter splitter(target, exportMode, 0);
    int32_t line = 0;
    bool ok = splitter.SplitSource(&script->statements, stripped.data, line);
    if (ok) script->compiled = 1;
    return ok && ctx->errorCount == errorsBefore;
}

void InstallTestEngine() {
    CScriptEngineEntry entry;
    entry.compile = CompileForTest;
    entry.lower = LowerForTest;
    entry.execute = ExecuteForTest;
    SetScriptEngineEntry(entry);
}

const char* ExecutedTexts() { return g_executed.c_str(); }

void ResetEngineRecord() {
    g_lowerCalls = 0;
    g_executeCalls = 0;
    g_executed.clear();
}

void InitEngineForTest() {
    CreateSharedUnits();
    RegisterPrototypes();
    InitScriptKeywordTables();
    UseRegistryClassNames();
    InstallTestEngine();
}

}  // namespace codegen_test
