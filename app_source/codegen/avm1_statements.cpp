// Compiled statement lists to AVM1 records: conditionals, loops, enumeration loops, switch, with,
// functions with their registers, return, and the branch offsets that tie them together.
#include <memory>
#include <typeinfo>
#include <vector>

#include "codegen/avm1_compiler.h"
#include "codegen/avm1_internal.h"
#include "codegen/bound_statement.h"
#include "object/object.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/script_context_host.h"
#include "script/compiled_units.h"
#include "script/keyword_tables.h"
#include "script/result_unit.h"
#include "script/script_lexer.h"
#include "script/statement_list.h"
#include "script/token_units.h"
#include "values/collection_unit.h"

bool LeavesValue(CUnit* last) {
    if (!last) return false;
    if (IsOperatorToken(last)) {
        COperatorUnit* op = static_cast<COperatorUnit*>(last);
        bool store = op->id == 40 || op->id == 45 || op->id == 1 || op->id == 2 || op->id == 21 || op->id == 22;
        return !store || op->resultWanted;
    }
    if (last->GetTypeId() == kTypeDefineVariable) return false;
    if (last->IsExpression() && static_cast<CExpressionUnit*>(last)->kind == kTokenEnumStart) return false;
    return true;
}

namespace {

constexpr int32_t kJumpSize = 5;
// Above this many locals a function keeps them by name: a DefineFunction2 has at most 255 registers.
constexpr int32_t kMaxRegisterLocals = 250;

struct CaseEntry {
    std::unique_ptr<ActionList> value;  // null for default
    int32_t action;                     // where the case starts: an index in the switch body's actions
};

// What one statement list keeps while it is compiled.
struct ListState {
    int32_t continuePosition = -1;
    CSwfActionIf* lastIf = nullptr;
    std::vector<CaseEntry>* cases = nullptr;  // set for the body of a switch
    bool defaultSeen = false;
};

// Binds the statement's tokens from index for this export; false after a reported error.
bool Bind(Avm1Compiler& c, CCollectionUnit& tokens, int32_t index, CCollectionUnit& out, int32_t flags) {
    int32_t position = index;
    return c.script->BindExpression(tokens, out, c.owner, position, kBindSource, 0, flags, c.ctx) >= 0;
}

// A value: the bound expression from index, or undefined when there is none.
void CompileValue(Avm1Compiler& c, CCollectionUnit& tokens, int32_t index, ActionList& out) {
    BoundList bound;
    int32_t before = out.Count();
    if (Bind(c, tokens, index, *bound, kBindValueWanted)) CompileBoundList(c, out, *bound);
    if (out.Count() == before) out.Add(PushUndefined());
}

void CompileExpressionStatement(Avm1Compiler& c, CCollectionUnit& tokens, ActionList& out) {
    BoundList bound;
    if (!Bind(c, tokens, 0, *bound, kBindWholeStatement)) return;
    CCollectionUnit& list = *bound;
    int32_t n = list.Count();
    if (n == 0) return;
    CUnit* last = list.At(n - 1);
    if (last->IsResultUnit()) {
        // The last reference is lowered on its own, told that its value is not wanted.
        CCollectionUnit* head = NewCollectionUnit();
        AddReference(head);
        for (int32_t i = 0; i < n - 1; ++i) head->Push(list.At(i));
        CompileBoundList(c, out, *head);
        ReleaseReference(head);
        CResultUnit* reference = static_cast<CResultUnit*>(last);
        if (reference->useCode == 1) reference->useCode = 0;
        LowerExpressionForAvm1(c, reference, out, true);
        return;
    }
    CompileBoundList(c, out, list);
    if (LeavesValue(last)) out.Add(Code(kActPop));
}

CScriptUnit* BodyOf(CCollectionUnit* statement) {
    CUnit* last = statement->Count() > 0 ? statement->Last() : nullptr;
    return last && last->IsScriptUnit() ? static_cast<CScriptUnit*>(last) : nullptr;
}

bool CompileList(Avm1Compiler& c, CScriptUnit* list, int32_t first, int32_t end, ActionList& out, int32_t flags,
                 ListState& state);

void CompileBody(Avm1Compiler& c, CCollectionUnit* statement, ActionList& out, int32_t flags,
                 int32_t* continuePosition = nullptr, std::vector<CaseEntry>* cases = nullptr) {
    ListState state;
    state.cases = cases;
    if (CScriptUnit* body = BodyOf(statement)) CompileList(c, body, 0, -1, out, flags, state);
    if (cases && !state.defaultSeen) cases->push_back({nullptr, out.Count()});
    if (continuePosition) *continuePosition = state.continuePosition;
}

// The condition of if and the loops, negated: the If that follows skips the body.
void CompileCondition(Avm1Compiler& c, CCollectionUnit& statement, ActionList& out) {
    BoundList bound;
    int32_t before = out.Count();
    if (Bind(c, statement, 2, *bound, kBindValueWanted)) CompileBoundList(c, out, *bound);
    if (out.Count() == before) out.Add(MakeSwfActionPushBoolean(true));
    out.Add(Code(kActNot));
}

void CompileLoop(Avm1Compiler& c, CCollectionUnit* statement, ActionList& out) {
    int32_t start = out.Count();
    CompileCondition(c, *statement, out);
    auto* exit = static_cast<CSwfActionIf*>(out.Add(new CSwfActionIf(0)));
    ActionList body;
    int32_t continuePosition = -1;
    CompileBody(c, statement, body, kAvm1InLoop, &continuePosition);
    FixBranchOffsets(body, continuePosition);
    auto* back = static_cast<CSwfActionJump*>(body.Add(new CSwfActionJump(0)));
    const int32_t bodyBytes = FixBreakOffsets(body);
    exit->branchOffset = bodyBytes;
    const int32_t headBytes = SumActionSizes(out, start, -1);
    out.TakeAll(body);
    back->branchOffset = -(headBytes + bodyBytes);
}

// Drops the names an enumeration left on the stack, down to and with its closing null; returns the
// bytes it added.
int32_t EmitEnumerationDrain(ActionList& out) {
    int32_t start = out.Count();
    out.Add(MakeSwfActionPushNull());
    out.Add(Code(kActEquals2));
    out.Add(Code(kActNot));
    auto* again = static_cast<CSwfActionIf*>(out.Add(new CSwfActionIf(0)));
    const int32_t bytes = SumActionSizes(out, start, -1);
    again->branchOffset = -bytes;
    return bytes;
}

// for-in and for-each: Enumerate2 ran before; each turn takes one name into register 0.
void CompileEnumeration(Avm1Compiler& c, CCollectionUnit* statement, ActionList& out) {
    int32_t start = out.Count();
    out.Add(new CSwfActionStoreRegister(0));
    out.Add(MakeSwfActionPushNull());
    out.Add(Code(kActEquals2));
    auto* exit = static_cast<CSwfActionIf*>(out.Add(new CSwfActionIf(0)));
    ActionList body;
    ++c.enumerations;
    CompileBody(c, statement, body, kAvm1InLoop);
    --c.enumerations;
    FixBranchOffsets(body, -1);
    auto* back = static_cast<CSwfActionJump*>(body.Add(new CSwfActionJump(0)));
    // A break leaves names on the stack: it lands on the drain, which the normal exit skips.
    const int32_t bodyBytes = FixBreakOffsets(body);
    exit->branchOffset = bodyBytes + EmitEnumerationDrain(body);
    const int32_t headBytes = SumActionSizes(out, start, -1);
    out.TakeAll(body);
    back->branchOffset = -(headBytes + bodyBytes);
}

void CompileSwitch(Avm1Compiler& c, CCollectionUnit* statement, ActionList& out) {
    CompileValue(c, *statement, 2, out);
    out.Add(new CSwfActionStoreRegister(0));
    out.Add(Code(kActPop));
    ActionList body;
    std::vector<CaseEntry> cases;
    CompileBody(c, statement, body, kAvm1InSwitch, nullptr, &cases);
    FixBreakOffsets(body);
    // The bytes of the body before each of its actions.
    std::vector<int32_t> bodyAt(static_cast<size_t>(body.Count()) + 1, 0);
    for (int32_t k = 0; k < body.Count(); ++k)
        bodyAt[static_cast<size_t>(k) + 1] = bodyAt[static_cast<size_t>(k)] + body.At(k)->GetSize();
    // The comparisons in order, then the jump to default (or to the end) when none matched.
    struct Branch {
        CSwfAction* action;
        int32_t index;   // in out
        int32_t target;  // bytes into the body
    };
    std::vector<Branch> branches;
    const int32_t start = out.Count();
    for (CaseEntry& entry : cases) {
        if (!entry.value) continue;
        out.TakeAll(*entry.value);
        out.Add(MakeSwfActionPushRegister(0));
        out.Add(Code(kActEquals2));
        branches.push_back({out.Add(new CSwfActionIf(0)), out.Count() - 1, bodyAt[static_cast<size_t>(entry.action)]});
    }
    for (CaseEntry& entry : cases) {
        if (entry.value) continue;
        branches.push_back({out.Add(new CSwfActionJump(0)), out.Count() - 1, bodyAt[static_cast<size_t>(entry.action)]});
        break;
    }
    // Each branch lands the bytes after it in the comparisons plus its target's bytes into the body.
    int32_t after = 0;
    size_t next = branches.size();
    for (int32_t i = out.Count() - 1; i >= start && next > 0; --i) {
        if (branches[next - 1].index == i) {
            --next;
            const int32_t distance = after + branches[next].target;
            CSwfAction* branch = branches[next].action;
            if (branch->IsIf()) static_cast<CSwfActionIf*>(branch)->branchOffset = distance;
            else static_cast<CSwfActionJump*>(branch)->branchOffset = distance;
        }
        after += out.At(i)->GetSize();
    }
    out.TakeAll(body);
}

void CompileReturn(Avm1Compiler& c, CCollectionUnit* statement, ActionList& out) {
    if (statement->Count() > 1) CompileValue(c, *statement, 1, out);
    else out.Add(PushUndefined());
    if (c.enumerations > 0) {
        // Names of open enumerations wait below the value: they go first.
        out.Add(new CSwfActionStoreRegister(0));
        out.Add(Code(kActPop));
        for (int32_t i = 0; i < c.enumerations; ++i) EmitEnumerationDrain(out);
        out.Add(MakeSwfActionPushRegister(0));
    }
    out.Add(Code(kActReturn));
}

void CompileWith(Avm1Compiler& c, CCollectionUnit* statement, ActionList& out, int32_t flags) {
    CompileValue(c, *statement, 2, out);
    auto* with = static_cast<CSwfActionWith*>(out.Add(new CSwfActionWith(0)));
    ActionList body;
    CompileBody(c, statement, body, flags);
    with->blockSize = SumActionSizes(body, 0, -1);
    out.TakeAll(body);
}

void CompileCase(Avm1Compiler& c, CCollectionUnit* statement, int32_t id, ActionList& out, ListState& state) {
    if (!state.cases) return;
    if (id == kStatementDefault) {
        if (!state.defaultSeen) state.cases->push_back({nullptr, out.Count()});
        state.defaultSeen = true;
        return;
    }
    auto value = std::make_unique<ActionList>();
    CompileValue(c, *statement, 1, *value);
    state.cases->push_back({std::move(value), out.Count()});
}

bool CompileStatement(Avm1Compiler& c, CCollectionUnit* statement, ActionList& out, int32_t flags,
                      ListState& state) {
    int32_t id = statement->FirstStatementId();
    if (statement->tag == kLoopStepMark) state.continuePosition = out.Count();
    switch (id) {
        case kStatementIf: {
            CompileCondition(c, *statement, out);
            auto* skip = static_cast<CSwfActionIf*>(out.Add(new CSwfActionIf(0)));
            ActionList body;
            CompileBody(c, statement, body, flags);
            skip->branchOffset = SumActionSizes(body, 0, -1);
            out.TakeAll(body);
            state.lastIf = skip;
            return true;
        }
        case kStatementElse: {
            auto* jump = static_cast<CSwfActionJump*>(out.Add(new CSwfActionJump(0)));
            ActionList body;
            CompileBody(c, statement, body, flags);
            jump->branchOffset = SumActionSizes(body, 0, -1);
            out.TakeAll(body);
            if (state.lastIf) state.lastIf->branchOffset += kJumpSize;
            state.lastIf = nullptr;
            return true;
        }
        case kStatementFor:
        case kStatementWhile: CompileLoop(c, statement, out); break;
        case kStatementForIn:
        case kStatementForEach: CompileEnumeration(c, statement, out); break;
        case kStatementSwitch: CompileSwitch(c, statement, out); break;
        case kStatementCase:
        case kStatementDefault: CompileCase(c, statement, id, out, state); break;
        case kStatementBreak:
        case kStatementContinue:
            if (flags & (kAvm1InLoop | kAvm1InSwitch))
                out.Add(new CPendingJump(id == kStatementBreak ? kPendingBreak : kPendingContinue));
            break;
        case kStatementWith: CompileWith(c, statement, out, flags); break;
        case kStatementFunction:
            if (statement->Count() > 1 && statement->At(1)->GetTypeId() == kTypeFunctionUnit) {
                auto* function = static_cast<CFunctionUnit*>(statement->At(1));
                CompileFunctionUnit(c, out, function, function->name.data, c.callMode == kAvm1CallMethodBody);
            }
            break;
        case kStatementReturn: CompileReturn(c, statement, out); break;
        case kStatementTry:
        case kStatementFinally: CompileBody(c, statement, out, flags); break;
        case kStatementCatch:
        case kStatementThrow:
        case kStatementClass:
        case kStatementInterface:
        case kStatementPackage:
        case kStatementDelete:
        case kStatementImport:
        case kStatementEnd: break;
        default:
            if (statement->Count() == 1 && statement->At(0)->IsScriptUnit()) {
                ListState inner;
                CompileList(c, static_cast<CScriptUnit*>(statement->At(0)), 0, -1, out, flags, inner);
            } else if (statement->Count() > 0 && !statement->At(0)->IsCommand()) {
                CompileExpressionStatement(c, *statement, out);
            }
            break;
    }
    state.lastIf = nullptr;
    return true;
}

bool CompileList(Avm1Compiler& c, CScriptUnit* list, int32_t first, int32_t end, ActionList& out, int32_t flags,
                 ListState& state) {
    if (!list->loweredMark && !LowerStatements(c.script, list, 0, -1, kBindSource, c.owner, c.ctx)) return false;
    int32_t count = list->loweredStatements.Count();
    if (end <= 0 || end > count) end = count;
    // Function declarations come first, so that code before them can call them (as the interpreter
    // and the Flash authoring tool both allow).
    // A list without declarations (most blocks) is not asked again in the second pass.
    bool declarations = false;
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t i = first < 0 ? 0 : first; i < end; ++i) {
            auto* statement = static_cast<CCollectionUnit*>(list->loweredStatements.At(i));
            if (!statement || statement->Count() == 0) continue;
            bool declaration = (pass == 0 || declarations) && statement->FirstStatementId() == kStatementFunction;
            declarations = declarations || declaration;
            if (declaration != (pass == 0)) continue;
            if (c.ctx) c.ctx->NoteLoweredStatement(LineTables(list), i, list->loweredTexts.GetAt(i), list->loweredLines.GetInt(i));
            CompileStatement(c, statement, out, flags, state);
        }
    }
    // The context may outlive the list.
    if (c.ctx) c.ctx->ResolveNotedLine();
    return true;
}

// The locals a function body declares, outside nested functions; true when it holds a function.
bool CollectLocals(CCollectionUnit& tokens, std::vector<const char*>& names);
bool CollectLocals(CScriptUnit* list, std::vector<const char*>& names) {
    bool nested = false;
    if (!list) return false;
    for (int32_t i = 0; i < list->loweredStatements.Count(); ++i)
        nested = CollectLocals(*static_cast<CCollectionUnit*>(list->loweredStatements.At(i)), names) || nested;
    return nested;
}
bool CollectLocals(CCollectionUnit& tokens, std::vector<const char*>& names) {
    bool nested = false;
    // Every token of the body passes here: its class and type are read once.
    for (int32_t i = 0; i < tokens.Count(); ++i) {
        CUnit* item = tokens.At(i);
        if (!item) continue;
        const uint64_t caps = item->Class().caps;
        const int32_t type = item->GetTypeId();
        if (type == kTypeFunctionUnit ||
            ((caps & kCapCommand) && static_cast<CCommandUnit*>(item)->statementId == kStatementFunction)) {
            nested = true;
        } else if (type == kTypeDefineVariable) {
            names.push_back(static_cast<CDefineVariable*>(item)->variableName.data);
        } else if (caps & kCapScriptUnit) {
            nested = CollectLocals(static_cast<CScriptUnit*>(item), names) || nested;
        }
    }
    return nested;
}

}  // namespace

namespace {

// The pending jump of the kind at the action, or null.
CPendingJump* PendingJumpAt(const ActionList& actions, int32_t i, int32_t kind) {
    CSwfAction* action = actions.At(i);
    // A pending jump is of that exact class (final): comparing the type is cheaper than a cast.
    if (!action->IsJump() || typeid(*action) != typeid(CPendingJump)) return nullptr;
    auto* jump = static_cast<CPendingJump*>(action);
    return jump->pending == kind ? jump : nullptr;
}

}  // namespace

// Offsets come from the byte positions of the actions, worked out once per list: a jump's size does
// not depend on its offset.
void FixBranchOffsets(ActionList& actions, int32_t target) {
    const int32_t n = actions.Count();
    std::vector<int32_t> at;  // at[k]: the bytes of actions 0 .. k - 1
    for (int32_t i = 0; i < n; ++i) {
        CPendingJump* jump = PendingJumpAt(actions, i, kPendingContinue);
        if (!jump) continue;
        if (at.empty()) {
            at.resize(static_cast<size_t>(n) + 1, 0);
            for (int32_t k = 0; k < n; ++k) at[static_cast<size_t>(k) + 1] = at[static_cast<size_t>(k)] + actions.At(k)->GetSize();
        }
        const int32_t next = at[static_cast<size_t>(i) + 1];
        jump->branchOffset = target < 0  ? at[static_cast<size_t>(n)] - next
                             : target > i ? at[static_cast<size_t>(target < n ? target : n)] - next
                                          : -(next - at[static_cast<size_t>(target)]);
        jump->pending = 0;
    }
}

int32_t FixBreakOffsets(ActionList& actions) {
    int32_t after = 0;  // the bytes of the actions after the current one
    for (int32_t i = actions.Count() - 1; i >= 0; --i) {
        if (CPendingJump* jump = PendingJumpAt(actions, i, kPendingBreak)) {
            jump->branchOffset = after;
            jump->pending = 0;
        }
        after += actions.At(i)->GetSize();
    }
    return after;
}

void BindParametersAvm1(Avm1Compiler& c, CFunctionUnit* function, CSwfActionDefineFunction2* define,
                        ActionList& out) {
    int32_t first = (define->flags & 1) ? 2 : 1;
    for (int32_t i = 0; i < function->parameterNames.Count(); ++i) {
        const char* name = function->parameterNames.GetAt(i);
        define->parameters.Add(name);
        int32_t reg = first + i;
        if (c.registers) c.script->FindOrAddLocal(name, -1);
        // The defaults belong to the last parameters.
        int32_t optional = function->defaultValues.Count();
        int32_t at = i - (function->parameterNames.Count() - optional);
        CUnit* value = at >= 0 && at < optional ? function->defaultValues.At(at) : nullptr;
        if (value && !value->IsNullOrUndefined()) {
            // An omitted argument (undefined equals null) takes its default.
            CSwfActionPush* push = MakeSwfActionPushValue(value);
            out.Add(MakeSwfActionPushRegister(reg));
            out.Add(MakeSwfActionPushNull());
            out.Add(Code(kActEquals2));
            out.Add(Code(kActNot));
            out.Add(new CSwfActionIf(push->GetSize() + 4 + 1));
            out.Add(push);
            out.Add(new CSwfActionStoreRegister(reg));
            out.Add(Code(kActPop));
        }
        if (!c.registers) {
            // Inner functions reach the parameter by name.
            out.Add(PushText(name));
            out.Add(MakeSwfActionPushRegister(reg));
            out.Add(Code(0x3C));  // DefineLocal
        }
    }
}

void CompileFunctionUnit(Avm1Compiler& c, ActionList& out, CFunctionUnit* function, const char* name, bool method,
                         const std::vector<CCollectionUnit*>* prologue) {
    auto* define = new CSwfActionDefineFunction2(name ? name : "");
    out.Add(define);
    CScriptUnit* body = function->body && function->body->IsScriptUnit() ? static_cast<CScriptUnit*>(function->body)
                                                                          : nullptr;
    if (body && !body->loweredMark) LowerStatements(c.script, body, 0, -1, kBindSource, c.owner, c.ctx);
    std::vector<const char*> locals;
    bool nested = CollectLocals(body, locals);

    Avm1Compiler inner;
    inner.script = c.script;
    inner.owner = c.owner;
    inner.ctx = c.ctx;
    inner.callMode = method ? kAvm1CallMethodBody : 0;
    inner.members = method ? c.members : nullptr;
    inner.thisRegister = method ? 1 : 0;
    inner.registers = !nested && static_cast<int32_t>(locals.size() + function->parameterNames.Count()) <
                                     kMaxRegisterLocals;
    c.script->PushFrame(define);
    if (method) {
        define->flags = 0x29;  // PreloadThis, SuppressArguments, SuppressSuper
        c.script->FindOrAddLocal("_this_", -1);
    }
    ActionList code;
    BindParametersAvm1(inner, function, define, code);
    if (inner.registers)
        for (const char* local : locals) c.script->FindOrAddLocal(local, -1);
    if (prologue)
        for (CCollectionUnit* statement : *prologue) CompileExpressionStatement(inner, *statement, code);
    ListState state;
    if (body) CompileList(inner, body, 0, -1, code, kAvm1InFunction, state);
    int32_t used = (method ? 1 : 0) + function->parameterNames.Count();
    int32_t frameCount = c.script->currentFrame ? c.script->currentFrame->Count() : 0;
    define->registerCount = 1 + (frameCount > used ? frameCount : used);
    c.script->PopFrame(4);
    define->bodySize = SumActionSizes(code, 0, -1);
    out.TakeAll(code);
}

bool CompileStatements(Avm1Compiler& c, CScriptUnit* list, int32_t first, int32_t end, ActionList& out,
                       int32_t branchFlags) {
    ListState state;
    return CompileList(c, list, first, end, out, branchFlags, state);
}

bool CompileStatementsToAvm1(CActionScript* script, CScriptUnit* list, int32_t first, int32_t end,
                             CSwfRecordList& actions, CObject* owner, int32_t mode, int32_t callMode,
                             int32_t branchFlags, CScriptContext* ctx) {
    (void)mode;
    if (!script) return false;
    InstallAvm1ClassCompiler();
    if (!list) {
        if (!ScriptHasCode(script)) return true;
        if (!script->compiled && !CompileScript(script, kBindSource, ctx)) return false;
        if (!script->lowered && !LowerStatements(script, nullptr, 0, -1, kBindSource, owner, ctx)) return false;
        list = &script->Runtime().statements;
    }
    Avm1Compiler c;
    c.script = script;
    c.owner = owner;
    c.ctx = ctx;
    c.callMode = callMode;
    c.thisRegister = callMode == kAvm1CallMethodBody ? 1 : 0;
    ActionList out;
    // A new action list is inside no loop or switch: a break or continue there has nowhere to go.
    bool ok = CompileStatements(c, list, first, end, out, branchFlags & ~(kAvm1InLoop | kAvm1InSwitch));
    out.MoveTo(actions);
    return ok;
}
