// Flash 9 statements: conditions fused with their branches, loops with labels for their back jumps,
// for-in over hasnext2, switch through a temporary, with as a scope, return, and the statement lists
// with their waiting break and continue branches; function declarations first in every list.
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "codegen/abc_writer.h"
#include "codegen/avm2_internal.h"
#include "codegen/bound_statement.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/compiled_units.h"
#include "script/script_context_host.h"
#include "script/keyword_tables.h"
#include "script/result_unit.h"
#include "script/script_lexer.h"
#include "script/statement_list.h"
#include "script/token_units.h"
#include "values/collection_unit.h"

namespace avm2 {

bool Bind(Avm2Compiler& c, CCollectionUnit& tokens, int32_t index, CCollectionUnit& out, int32_t flags) {
    int32_t position = index;
    return c.script->BindExpression(tokens, out, c.owner, position, kBindSource, 0, flags, c.ctx) >= 0;
}

void CompileExpressionStatement(Avm2Compiler& c, CCollectionUnit& tokens, CByteStream& s) {
    BoundList bound;
    if (!Bind(c, tokens, 0, *bound, kBindWholeStatement)) return;
    CCollectionUnit& list = *bound;
    int32_t n = list.Count();
    if (n == 0) return;
    int32_t before = c.depth;
    CUnit* last = list.At(n - 1);
    if (last->IsResultUnit()) {
        CCollectionUnit* head = NewCollectionUnit();
        AddReference(head);
        for (int32_t i = 0; i < n - 1; ++i) head->Push(list.At(i));
        CompileBoundList(c, s, *head);
        ReleaseReference(head);
        auto* reference = static_cast<CResultUnit*>(last);
        if (reference->useCode == 1) reference->useCode = 0;
        LowerReference(c, s, reference, true);
    } else {
        CompileBoundList(c, s, list);
        if (LeavesValue(last)) Op(c, s, 0x29, -1);
    }
    c.depth = before;
}

CScriptUnit* BodyOf(CCollectionUnit* statement) {
    CUnit* last = statement->Count() > 0 ? statement->Last() : nullptr;
    return last && last->IsScriptUnit() ? static_cast<CScriptUnit*>(last) : nullptr;
}

bool CompileList(Avm2Compiler& c, CScriptUnit* list, Block& out, int32_t flags);

void CompileBody(Avm2Compiler& c, CCollectionUnit* statement, Block& out, int32_t flags) {
    if (CScriptUnit* body = BodyOf(statement)) CompileList(c, body, out, flags);
}

// The condition fused with the branch that skips the body when it does not hold.
void CompileConditionBranch(Avm2Compiler& c, CCollectionUnit& statement, CByteStream& s, int32_t offset) {
    BoundList bound;
    int32_t before = s.length;
    int32_t last = -1;
    if (Bind(c, statement, 2, *bound, kBindValueWanted)) {
        CompileBoundList(c, s, *bound);
        CCollectionUnit& list = *bound;
        if (list.Count() > 0 && IsOperatorToken(list.At(list.Count() - 1)))
            last = static_cast<COperatorUnit*>(list.At(list.Count() - 1))->id;
    }
    if (s.length == before) {
        Op(c, s, 0x26, 1);
        last = -1;
    }
    uint8_t branch = 0x12;
    int32_t removed = 1;
    switch (last) {
        case 15:
        case 26: branch = 0x14; break;
        case 16:
        case 27: branch = 0x13; removed = 2; break;
        case 11: branch = 0x0C; break;
        case 13: branch = 0x0D; break;
        case 14: branch = 0x0F; break;
        case 12: branch = 0x0E; break;
        default: removed = 0; break;
    }
    if (removed > 0) {
        s.Unwrite(removed);
        c.ForgetRepeat();
        c.Grow(1);  // the comparison's operands stay for the branch
    }
    Branch(s, branch, offset);
    c.Grow(removed > 0 ? -2 : -1);
}

// Moves a body's waiting branches into the enclosing block, shifted by the body's position.
void MovePending(Block& body, Block& out, int32_t position) {
    for (auto& [key, at] : body.pending) out.pending.push_back({key, at + position});
}

void PatchPending(Block& block, int32_t key, int32_t target) {
    for (size_t i = 0; i < block.pending.size();) {
        auto [k, at] = block.pending[i];
        if (k != key) {
            ++i;
            continue;
        }
        block.code.PatchS24(at - 3, target - at);
        block.pending.erase(block.pending.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// A loop's body, where break and continue leave the with scopes opened inside the loop.
void CompileLoopBody(Avm2Compiler& c, CCollectionUnit* statement, Block& body) {
    c.breakWith.push_back(c.withDepth);
    c.continueWith.push_back(c.withDepth);
    CompileBody(c, statement, body, kInLoop);
    c.breakWith.pop_back();
    c.continueWith.pop_back();
}

void CompileLoop(Avm2Compiler& c, CCollectionUnit* statement, Block& out) {
    CByteStream& s = out.code;
    s.WriteByte(0x09);  // label: the back jump lands here
    int32_t start = s.length;
    Block body;
    CompileLoopBody(c, statement, body);
    int32_t continueAt = body.continuePosition >= 0 ? body.continuePosition : body.code.length;
    PatchPending(body, 115, continueAt);
    // The jump back follows the body: a break lands after it.
    PatchPending(body, 114, body.code.length + kBranchSize);
    CompileConditionBranch(c, *statement, s, body.code.length + kBranchSize);
    Append(c, s, body.code);
    Branch(s, 0x10, start - 1 - (s.length + kBranchSize));
}

// for-in and for-each after their start statement: hasnext2 moves to the next name while there is
// one; the body's first statement takes the name (or the value) from the registers.
void CompileEnumeration(Avm2Compiler& c, CCollectionUnit* statement, Block& out) {
    // A loop takes the enumeration its start statement opened; one without a start of its own (in
    // damaged text) finds none left and is refused, rather than taking an outer loop's.
    if (c.enumerations.size() <= c.claimedEnumerations) {
        ReportUnavailable(c, "for");
        return;
    }
    auto [object, index] = c.enumerations.back();
    const size_t depth = c.enumerations.size();
    CByteStream& s = out.code;
    s.WriteByte(0x09);  // label: the back jump lands here
    int32_t start = s.length;
    Block body;
    ++c.claimedEnumerations;
    CompileLoopBody(c, statement, body);
    --c.claimedEnumerations;
    // Starts in the body that no loop took end with this loop too.
    c.enumerations.resize(depth - 1);
    PatchPending(body, 115, body.code.length);
    PatchPending(body, 114, body.code.length + kBranchSize);
    s.WriteByte(0x32);  // hasnext2
    WriteU30(s, object);
    WriteU30(s, index);
    c.Grow(1);
    Branch(s, 0x12, body.code.length + kBranchSize);
    c.Grow(-1);
    Append(c, s, body.code);
    Branch(s, 0x10, start - 1 - (s.length + kBranchSize));
    OpU30(c, s, 0x08, object, 0);
    OpU30(c, s, 0x08, index, 0);
    if (c.highWater == index + 1) c.highWater = object;
}

void CompileReturn(Avm2Compiler& c, CCollectionUnit* statement, CByteStream& s) {
    if (statement->Count() <= 1) {
        Op(c, s, 0x47, 0);
        return;
    }
    BoundList bound;
    int32_t before = c.depth;
    if (Bind(c, *statement, 1, *bound, kBindValueWanted)) CompileBoundList(c, s, *bound);
    if (c.depth == before) Op(c, s, 0x21, 1);
    Op(c, s, 0x48, -1);
    c.depth = before;
}

// A value bound from the statement's token index; undefined when there is none.
void CompileValue(Avm2Compiler& c, CCollectionUnit& statement, int32_t index, CByteStream& s) {
    BoundList bound;
    int32_t before = c.depth;
    if (Bind(c, statement, index, *bound, kBindValueWanted)) CompileBoundList(c, s, *bound);
    if (c.depth == before) Op(c, s, 0x21, 1);
}

// The value is held in a temporary; the cases compare with it in order (loose equality), then a jump
// goes to the default or past the body. The body follows the comparisons.
void CompileSwitch(Avm2Compiler& c, CCollectionUnit* statement, Block& out, int32_t flags) {
    CByteStream& s = out.code;
    int32_t before = c.depth;
    CompileValue(c, *statement, 2, s);
    int32_t value = c.AllocTemp();
    SetLocal(c, s, value);
    std::vector<std::pair<std::unique_ptr<CByteStream>, int32_t>> cases;
    Block body;
    body.cases = &cases;
    c.breakWith.push_back(c.withDepth);
    CompileBody(c, statement, body, flags | kInSwitch);
    c.breakWith.pop_back();
    if (!body.defaultSeen) cases.push_back({nullptr, body.code.length});
    PatchPending(body, 114, body.code.length);
    CByteStream entries;
    std::vector<std::pair<int32_t, int32_t>> branches;  // end of the branch, target in the body
    for (auto& [code, offset] : cases) {
        if (!code) continue;
        Append(c, entries, *code);
        c.Grow(1);  // the case's value
        GetLocal(c, entries, value);
        Branch(entries, 0x13, 0);
        c.Grow(-2);
        branches.push_back({entries.length, offset});
    }
    for (auto& [code, offset] : cases) {
        if (code) continue;
        Branch(entries, 0x10, 0);
        branches.push_back({entries.length, offset});
        break;
    }
    for (auto& [end, offset] : branches) entries.PatchS24(end - 3, entries.length - end + offset);
    Append(c, s, entries);
    MovePending(body, out, s.length);
    Append(c, s, body.code);
    OpU30(c, s, 0x08, value, 0);  // kill
    c.highWater = value;
    c.depth = before;
}

void CompileCase(Avm2Compiler& c, CCollectionUnit* statement, int32_t id, Block& out) {
    if (!out.cases) return;
    if (id == kStatementDefault) {
        if (!out.defaultSeen) out.cases->push_back({nullptr, out.code.length});
        out.defaultSeen = true;
        return;
    }
    auto value = std::make_unique<CByteStream>();
    int32_t before = c.depth;
    CompileValue(c, *statement, 1, *value);
    c.depth = before;
    out.cases->push_back({std::move(value), out.code.length});
}

// The object is a scope while the body runs: names the body does not hold as locals are looked up
// on it first.
void CompileWith(Avm2Compiler& c, CCollectionUnit* statement, Block& out, int32_t flags) {
    CByteStream& s = out.code;
    CompileValue(c, *statement, 2, s);
    Op(c, s, 0x1C, -1);  // pushwith
    ++c.extraScope;
    Block body;
    ++c.withDepth;
    CompileBody(c, statement, body, flags);
    --c.withDepth;
    MovePending(body, out, s.length);
    Append(c, s, body.code);
    Op(c, s, 0x1D, 0);  // popscope
}

// A function declared inside a function: a closure in the local register of its name.
void CompileLocalFunction(Avm2Compiler& c, CCollectionUnit* statement, CByteStream& s) {
    if (statement->Count() < 2 || statement->At(1)->GetTypeId() != kTypeFunctionUnit) return;
    auto* function = static_cast<CFunctionUnit*>(statement->At(1));
    int32_t method = CompileFunctionMethod(c, function, 2, 0);
    OpU30(c, s, 0x40, method < 0 ? 0 : method, 1);  // newfunction
    SetLocal(c, s, c.AddLocal(function->name.data));
}

void CompileStatement(Avm2Compiler& c, CCollectionUnit* statement, Block& out, int32_t flags,
                      int32_t& lastIfBranch) {
    int32_t id = statement->FirstStatementId();
    CByteStream& s = out.code;
    if (statement->tag == kLoopStepMark) out.continuePosition = s.length;
    int32_t ifBranch = -1;
    switch (id) {
        case kStatementIf: {
            Block body;
            CompileBody(c, statement, body, flags);
            CompileConditionBranch(c, *statement, s, body.code.length);
            ifBranch = s.length;
            MovePending(body, out, s.length);
            Append(c, s, body.code);
            break;
        }
        case kStatementElse: {
            Block body;
            CompileBody(c, statement, body, flags);
            Branch(s, 0x10, body.code.length);
            if (lastIfBranch > 0) {
                // The if's branch also skips this jump.
                int32_t at = lastIfBranch - 3;
                int32_t old = static_cast<int32_t>(s.data[at] | (s.data[at + 1] << 8) | (s.data[at + 2] << 16));
                if (old & 0x800000) old -= 0x1000000;
                s.PatchS24(at, old + kBranchSize);
            }
            MovePending(body, out, s.length);
            Append(c, s, body.code);
            break;
        }
        case kStatementFor:
        case kStatementWhile: CompileLoop(c, statement, out); break;
        case kStatementBreak:
        case kStatementContinue:
            if (flags & (kInLoop | kInSwitch)) {
                // The with blocks opened inside the loop or switch are left first.
                std::vector<int32_t>& open = id == kStatementBreak ? c.breakWith : c.continueWith;
                for (int32_t i = open.empty() ? 0 : c.withDepth - open.back(); i > 0; --i) Op(c, s, 0x1D, 0);
                Branch(s, 0x10, 0);
                out.pending.push_back({id == kStatementBreak ? 114 : 115, s.length});
            }
            break;
        case kStatementReturn: CompileReturn(c, statement, s); break;
        case kStatementTry:
        case kStatementFinally: {
            Block body;
            CompileBody(c, statement, body, flags);
            MovePending(body, out, s.length);
            Append(c, s, body.code);
            break;
        }
        case kStatementForIn:
        case kStatementForEach: CompileEnumeration(c, statement, out); break;
        case kStatementSwitch: CompileSwitch(c, statement, out, flags); break;
        case kStatementCase:
        case kStatementDefault: CompileCase(c, statement, id, out); break;
        case kStatementWith: CompileWith(c, statement, out, flags); break;
        case kStatementFunction:
            // Declarations of the script's top level are methods of its class (CompileMethodsToAvm2).
            if (flags & kInMethod) CompileLocalFunction(c, statement, s);
            break;
        case kStatementCatch:
        case kStatementThrow:
        case kStatementClass:
        case kStatementInterface:
        case kStatementPackage:
        case kStatementImport:
        case kStatementEnd: break;
        default:
            if (statement->Count() == 1 && statement->At(0)->IsScriptUnit()) {
                Block inner;
                CompileList(c, static_cast<CScriptUnit*>(statement->At(0)), inner, flags);
                MovePending(inner, out, s.length);
                if (inner.continuePosition >= 0) out.continuePosition = s.length + inner.continuePosition;
                Append(c, s, inner.code);
            } else if (statement->Count() > 0 && !statement->At(0)->IsCommand()) {
                CompileExpressionStatement(c, *statement, s);
            }
            break;
    }
    lastIfBranch = ifBranch;
}

// The locals a statement list declares, nested blocks included and nested functions left out.
void CollectLocals(Avm2Compiler& c, CCollectionUnit& tokens);
void CollectLocals(Avm2Compiler& c, CScriptUnit* list) {
    for (int32_t i = 0; i < list->loweredStatements.Count(); ++i)
        if (auto* statement = static_cast<CCollectionUnit*>(list->loweredStatements.At(i))) CollectLocals(c, *statement);
}
void CollectLocals(Avm2Compiler& c, CCollectionUnit& tokens) {
    for (int32_t i = 0; i < tokens.Count(); ++i) {
        CUnit* item = tokens.At(i);
        if (!item || item->GetTypeId() == kTypeFunctionUnit) continue;
        if (item->GetTypeId() == kTypeDefineVariable) DeclareVariable(c, static_cast<CDefineVariable*>(item));
        else if (item->IsScriptUnit()) CollectLocals(c, static_cast<CScriptUnit*>(item));
    }
}

bool CompileList(Avm2Compiler& c, CScriptUnit* list, Block& out, int32_t flags) {
    if (!list->loweredMark && !LowerStatements(c.script, list, 0, -1, kBindSource, c.owner, c.ctx)) return false;
    int32_t lastIfBranch = -1;
    // Function declarations come first, so that code before them can call them.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < list->loweredStatements.Count(); ++i) {
            auto* statement = static_cast<CCollectionUnit*>(list->loweredStatements.At(i));
            if (!statement || statement->Count() == 0) continue;
            if ((statement->FirstStatementId() == kStatementFunction) != (pass == 0)) continue;
            if (c.ctx) c.ctx->NoteLoweredStatement(LineTables(list), i, list->loweredTexts.GetAt(i), list->loweredLines.GetInt(i));
            CompileStatement(c, statement, out, flags, lastIfBranch);
        }
    }
    // The context may outlive the list.
    if (c.ctx) c.ctx->ResolveNotedLine();
    return true;
}

}  // namespace avm2
