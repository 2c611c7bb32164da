// Functions and classes of a script as Flash 9 method bodies and classes: the parameters and locals
// of a function in registers from 1 (register 0 is this), its body compiled by the statement
// compiler, the method registered with the ABC writer; a class's variables as slots, its methods as
// traits and the function named as the class as its constructor.
#include <string>
#include <vector>

#include "codegen/abc_writer.h"
#include "codegen/avm1_compiler.h"
#include "codegen/avm2_compiler.h"
#include "codegen/avm2_internal.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/compiled_units.h"
#include "script/keyword_tables.h"
#include "script/result_unit.h"
#include "script/script_lexer.h"
#include "script/statement_list.h"
#include "script/token_units.h"
#include "values/collection_unit.h"

namespace avm2 {

namespace {

// Null and units that are not script units both give null, so callers need only the one test on
// the result.
CScriptUnit* AsList(CUnit* unit) {
    return unit && unit->IsScriptUnit() ? static_cast<CScriptUnit*>(unit) : nullptr;
}

// The trait kind byte of a function: override bit, then method 1, getter 2, setter 3.
int32_t TraitKind(CFunctionUnit* function) {
    int32_t kind = (function->declarationFlags & kFunctionGetter)   ? 2
                   : (function->declarationFlags & kFunctionSetter) ? 3
                                                                    : 1;
    // An overriding getter, for example, gives 2 | 0x20 = 0x22. When both accessor flags are set,
    // the getter wins.
    return kind | ((function->scopeBits & kScopeOverride) ? 0x20 : 0);
}

int32_t TraitFlags(CFunctionUnit* function) {
    return (function->scopeBits & kScopeStatic) ? kAbcStaticMember : 0;
}

// Whether the statements call the super constructor themselves: the super call is still a token of
// the lowered statements (binding happens as they are compiled).
bool CallsSuperConstructor(CScriptUnit* list) {
    // A missing body makes no super call, so the caller adds one.
    if (!list) return false;
    for (int32_t i = 0; i < list->loweredStatements.Count(); ++i) {
        auto* statement = static_cast<CCollectionUnit*>(list->loweredStatements.At(i));
        for (int32_t k = 0; statement && k < statement->Count(); ++k) {
            CUnit* item = statement->At(k);
            if (!item) continue;
            if (item->GetTypeId() == kTokenSuperConstructor) return true;
            if (item->IsResultUnit() && static_cast<CResultUnit*>(item)->kind == kResultSuperConstructor) return true;
            // Nested blocks count too: a super call inside an if already keeps the automatic one
            // from being written. The search reads lowered statements, so the body has to be
            // lowered before this is asked.
            if (AsList(item) && CallsSuperConstructor(AsList(item))) return true;
        }
    }
    return false;
}

// What CompileMethod needs beyond the function itself. The kind bits choose the body and the
// number of parameters; the initialiser list is only borrowed and must outlive the call.
struct MethodParts {
    CFunctionUnit* function = nullptr;
    int32_t initialScopeDepth = 2;
    int32_t kindBits = 0;
    // Constructors: the variables' initial values run first, then the super constructor.
    const std::vector<CCollectionUnit*>* initialisers = nullptr;
    bool constructor = false;
};

// Compiles one function with a compiler state of its own and returns its index from the writer. It
// returns -1 only when the body cannot be lowered; errors found later set outer.failed, but the
// method is still registered and its index returned.
int32_t CompileMethod(Avm2Compiler& outer, const MethodParts& parts) {
    CFunctionUnit* function = parts.function;
    CScriptUnit* body = AsList((parts.kindBits & kFunctionGetter)   ? function->getterBody
                               : (parts.kindBits & kFunctionSetter) ? function->setterBody
                                                                    : function->body);
    // The mark keeps a body from being lowered twice, as it may have been lowered before this
    // call.
    if (body && !body->loweredMark &&
        !LowerStatements(outer.script, body, 0, -1, kBindSource, outer.owner, outer.ctx)) {
        outer.failed = true;
        return -1;
    }
    // The outer compiler may be halfway through a body of its own when a nested function is
    // compiled, so locals, stack depth and temporaries start afresh here. Only the script, writer,
    // owner, context and member names are shared.
    Avm2Compiler c;
    c.script = outer.script;
    c.writer = outer.writer;
    c.owner = outer.owner;
    c.ctx = outer.ctx;
    c.members = outer.members;
    int32_t parameters = function->parameterNames.Count();
    if (parts.kindBits & kFunctionGetter) parameters = 0;
    // A setter receives exactly one value, so further declared names get no register as
    // parameters.
    if ((parts.kindBits & kFunctionSetter) && parameters > 1) parameters = 1;
    // The order matters: arguments arrive in registers 1 and up, so the parameters must be added
    // before any other local. The rest array follows directly after them.
    for (int32_t i = 0; i < parameters; ++i)
        c.AddLocal(function->parameterNames.GetAt(i),
                   i < function->parameterTypes.Count() ? function->parameterTypes.GetAt(i) : nullptr);
    if (function->restName.length > 0 && !(parts.kindBits & kFunctionAccessor)) c.AddLocal(function->restName.data);
    // Locals from this index on are the body's own. With two parameters it is 2, and the first own
    // local, index 2, lives in register 3.
    size_t firstLocal = c.locals.size();
    if (body) CollectLocals(c, body);

    CByteStream code;
    // Pushing this as a scope lets the body find members by their plain names. A method that
    // starts at depth 1 goes without it unless it is an accessor, and the push is counted again in
    // the scope total given to the writer.
    bool scope = parts.initialScopeDepth > 1 || (parts.kindBits & kFunctionAccessor) != 0;
    if (scope) {
        Op(c, code, 0xD0, 1);
        Op(c, code, 0x30, -1);  // pushscope
    }
    // The registers before firstLocal were filled by the caller and must not be overwritten.
    for (size_t i = firstLocal; i < c.locals.size(); ++i) DefaultAvm2Value(c, code, static_cast<int32_t>(i) + 1);
    if (parts.initialisers) {
        // The flag holds for the initial values alone; the body that follows is compiled without
        // it.
        c.classMembers = true;
        for (CCollectionUnit* statement : *parts.initialisers) CompileExpressionStatement(c, *statement, code);
        c.classMembers = false;
    }
    // Without constructsuper the base class would stay unconstructed. It is written only when the
    // body has no super call, as otherwise the base would be constructed twice.
    if (parts.constructor && !CallsSuperConstructor(body)) {
        Op(c, code, 0xD0, 1);
        OpU30(c, code, 0x49, 0, -1);  // constructsuper 0
    }
    Block block;
    // With kInMethod, function declarations in the body become closures in local registers;
    // without it the statement compiler skips them.
    if (body && !CompileList(c, body, block, kInMethod)) c.failed = true;
    Append(c, code, block.code);
    // Code must not run off the end of a method. After an explicit return this instruction is
    // simply never reached.
    code.WriteByte(0x47);  // returnvoid
    if (c.failed) outer.failed = true;
    CFunctionUnit* signature = function;
    CFunctionUnit* accessor = nullptr;
    if (parts.kindBits & kFunctionGetter) {
        // A getter takes no parameters whatever the declaration holds.
        accessor = NewFunctionUnit();
        AddReference(accessor);
        accessor->returnType = function->returnType;
        signature = accessor;
    }
    // The signature may be the temporary getter unit, so its reference is released only after this
    // call.
    int32_t method = c.writer->AddMethodBody(signature, code, parts.initialScopeDepth, c.maxDepth, c.registerCount,
                                             c.extraScope + (scope ? 1 : 0));
    if (accessor) ReleaseReference(accessor);
    return method;
}

const char* TokenName(CUnit* unit) {
    return unit->IsExpression() ? static_cast<CExpressionUnit*>(unit)->name.data : unit->AsText(nullptr);
}

// One class statement: name, optional extends and base name, the body block last.
bool CompileClass(Avm2Compiler& c, CCollectionUnit* statement) {
    // The tokens are read by position, as in: class, A, extends, B, body. A statement without a
    // body block is passed over and does not count as an error.
    int32_t n = statement->Count();
    CScriptUnit* body = n > 0 ? AsList(statement->Last()) : nullptr;
    if (n < 2 || !body) return true;
    std::string name = TokenName(statement->At(1));
    std::string base = "Object";
    if (n >= 4 && statement->At(2)->GetTypeId() == kTokenExtends) base = TokenName(statement->At(3));
    CAbcWriter& w = *c.writer;
    w.AddGlobal(name.c_str(), kAbcTraitClass);
    int32_t scopeDepth = w.GetClassScopeDepth(base.c_str());

    std::vector<CCollectionUnit*> initialisers, staticInitialisers;
    std::vector<CFunctionUnit*> functions;
    std::vector<std::string> members;
    CFunctionUnit* constructor = nullptr;
    // This pass only gathers: variables become slots at once, while functions wait. The member
    // list is therefore complete before any body is compiled, and a method can come before a
    // variable it uses.
    for (int32_t i = 0; i < body->StatementCount(); ++i) {
        CCollectionUnit* member = body->StatementAt(i);
        if (!member || member->Count() == 0) continue;
        if (c.ctx) c.ctx->SetStatement(body->statementTexts.GetAt(i), body->lines.GetInt(i));
        CUnit* head = member->At(0);
        if (head->GetTypeId() == kTypeDefineVariable) {
            auto* declaration = static_cast<CDefineVariable*>(head);
            bool isStatic = (declaration->scopeBits & kScopeStatic) != 0;
            w.AddPendingSlot(declaration->variableName.data, "", isStatic ? kAbcStaticMember : 0);
            members.push_back(declaration->variableName.data);
            // The whole statement is kept, since it is compiled later as an expression statement
            // inside the instance or static initialiser. A variable without an initial value needs
            // only its slot.
            if (declaration->hasInitialValue) (isStatic ? staticInitialisers : initialisers).push_back(member);
        } else if (IsStatementToken(head, kStatementFunction)) {
            CFunctionUnit* function = MakeDeclaredFunction(c.script, *member, c.owner, kBindSource, c.ctx);
            AddReference(function);
            members.push_back(function->name.data);
            // The constructor gets no method trait; it is handed to AddClass as the instance
            // initialiser.
            if (name == function->name.data) constructor = function;
            else functions.push_back(function);
        }
    }
    const std::vector<std::string>* outerMembers = c.members;
    c.members = &members;
    for (CFunctionUnit* function : functions) {
        MethodParts parts;
        parts.function = function;
        // Static methods start one scope lower than instance methods, as the static initialiser
        // does: with a class depth of 3 they start at 2.
        parts.initialScopeDepth = (function->scopeBits & kScopeStatic) ? scopeDepth - 1 : scopeDepth;
        parts.kindBits = function->declarationFlags & kFunctionAccessor;
        int32_t method = CompileMethod(c, parts);
        // A method that failed still gets its trait, with index 0. The failure is already recorded
        // in c.failed, so the class is reported as failed.
        w.AddPendingMethod(function->name.data, method < 0 ? 0 : method, TraitKind(function), TraitFlags(function));
    }
    CFunctionUnit* empty = nullptr;
    // A class without a constructor still needs an instance initialiser for its variables and the
    // super call. An empty function stands in, and the static initialiser shares it.
    if (!constructor) {
        empty = NewFunctionUnit();
        AddReference(empty);
    }
    MethodParts init;
    init.function = constructor ? constructor : empty;
    init.initialScopeDepth = scopeDepth;
    init.initialisers = &initialisers;
    init.constructor = true;
    int32_t instanceInit = CompileMethod(c, init);
    MethodParts classInit;
    classInit.function = empty ? empty : NewFunctionUnit();
    if (!empty) AddReference(classInit.function);
    // The constructor mark stays off here, so no super call is written into the static
    // initialiser.
    classInit.initialScopeDepth = scopeDepth - 1;
    classInit.initialisers = &staticInitialisers;
    int32_t staticInit = CompileMethod(c, classInit);
    w.AddClass(name.c_str(), base.c_str(), instanceInit < 0 ? 0 : instanceInit, staticInit < 0 ? 0 : staticInit,
               false);
    // The pending slots and methods belong to this class; left in place, they would still be
    // pending when the next class is compiled.
    w.ClearPendingTraits();
    c.members = outerMembers;
    // When the empty function was shared, this test keeps its single reference from being released
    // twice.
    if (classInit.function != empty) ReleaseReference(classInit.function);
    if (empty) ReleaseReference(empty);
    if (constructor) ReleaseReference(constructor);
    for (CFunctionUnit* function : functions) ReleaseReference(function);
    return !c.failed;
}

// Lowers the script when needed; false after a reported error.
bool PrepareScript(CActionScript* script, CObject* owner, CScriptContext* ctx) {
    // The order is fixed: lowering works on the compiled statements. Each step is skipped when the
    // script already carries its result.
    if (!script->compiled && !CompileScript(script, kBindSource, ctx)) return false;
    return script->lowered || LowerStatements(script, nullptr, 0, -1, kBindSource, owner, ctx);
}

}  // namespace

// The class compiler is a global hook, taken out for the lifetime of this object and put back on
// every way out of the scope. The destructor installs the AVM1 one whatever was set before, so an
// inner object would restore it while an outer one is still alive.
Flash8ClassesAside::Flash8ClassesAside() { SetActionScript2ClassCompiler(nullptr); }
Flash8ClassesAside::~Flash8ClassesAside() { InstallAvm1ClassCompiler(); }

// The entry for plain functions and closures: with no initialisers and no constructor mark, it
// never writes a super call.
int32_t CompileFunctionMethod(Avm2Compiler& outer, CFunctionUnit* function, int32_t initialScopeDepth,
                              int32_t kindBits) {
    MethodParts parts;
    parts.function = function;
    parts.initialScopeDepth = initialScopeDepth;
    parts.kindBits = kindBits;
    return CompileMethod(outer, parts);
}

}  // namespace avm2

using namespace avm2;

// Returns the index of the last method compiled, or -1 when there was none. As a script without
// code also gives -1, only ok tells an error from an empty result. The traits stay pending in the
// writer, as nothing here clears them.
int32_t CompileMethodsToAvm2(CActionScript* script, CAbcWriter& writer, CObject* owner, int32_t initialScopeDepth,
                             CScriptContext* ctx, bool& ok) {
    ok = true;
    if (!script || !ScriptHasCode(script)) return -1;
    Flash8ClassesAside aside;
    if (!PrepareScript(script, owner, ctx)) {
        ok = false;
        return -1;
    }
    Avm2Compiler c;
    c.script = script;
    c.writer = &writer;
    c.owner = owner;
    c.ctx = ctx;
    int32_t last = -1;
    CScriptUnit& list = script->Runtime().statements;
    for (int32_t i = 0; i < list.loweredStatements.Count(); ++i) {
        auto* statement = static_cast<CCollectionUnit*>(list.loweredStatements.At(i));
        if (!statement || statement->Count() < 2 || statement->FirstStatementId() != kStatementFunction) continue;
        if (statement->At(1)->GetTypeId() != kTypeFunctionUnit) continue;
        if (ctx) ctx->SetStatement(list.loweredTexts.GetAt(i), list.loweredLines.GetInt(i));
        auto* function = static_cast<CFunctionUnit*>(statement->At(1));
        int32_t kindBits = function->declarationFlags & kFunctionAccessor;
        int32_t method = CompileFunctionMethod(c, function, initialScopeDepth, kindBits);
        // A failed function is left out, but the loop goes on to compile the others; c.failed
        // turns ok false at the end.
        if (method < 0) continue;
        writer.AddPendingMethod(function->name.data, method, TraitKind(function), TraitFlags(function));
        last = method;
    }
    ok = !c.failed;
    return last;
}

// Having nothing to compile counts as success.
bool CompileClassesToAvm2(CActionScript* script, CAbcWriter& writer, CObject* owner, CScriptContext* ctx) {
    if (!script || !ScriptHasCode(script)) return true;
    Flash8ClassesAside aside;
    if (!PrepareScript(script, owner, ctx)) return false;
    Avm2Compiler c;
    c.script = script;
    c.writer = &writer;
    c.owner = owner;
    c.ctx = ctx;
    // The lowering leaves class declarations out of its list: they are read from the compiled one.
    CScriptUnit& list = script->Runtime().statements;
    for (int32_t i = 0; i < list.StatementCount(); ++i) {
        CCollectionUnit* statement = list.StatementAt(i);
        if (!statement || statement->Count() == 0 || statement->FirstStatementId() != kStatementClass) continue;
        if (ctx) ctx->SetStatement(list.statementTexts.GetAt(i), list.lines.GetInt(i));
        // The result can be ignored because c.failed stays set across classes: later classes are
        // still compiled, and the final test sees errors from any of them.
        CompileClass(c, statement);
    }
    return !c.failed && !writer.failed;
}
