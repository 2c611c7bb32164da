// Bound statement lists to AVM2 instructions: literals in their shortest push, operators, locals in
// registers, names and properties through the writer's multinames, calls, trace, conditionals,
// literals of objects and arrays, and the statements if, else, the loops, break, continue and return.
#include "codegen/avm2_compiler.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codegen/abc_writer.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/avm2_names.h"
#include "script/builtins.h"
#include "script/compile.h"
#include "script/compiled_units.h"
#include "script/keyword_tables.h"
#include "script/result_unit.h"
#include "script/script_lexer.h"
#include "script/statement_list.h"
#include "script/token_units.h"
#include "values/collection_unit.h"
#include "values/value_units.h"

namespace {

constexpr int32_t kBranchSize = 4;  // opcode and 24-bit offset
constexpr int32_t kInLoop = 4;
constexpr int32_t kInSwitch = 8;

// Code being built: the bytes and the branches waiting for their targets (key 114 break, 115
// continue; the offset is the code position just after the branch's operand).
struct Block {
    CByteStream code;
    std::vector<std::pair<int32_t, int32_t>> pending;
    int32_t continuePosition = -1;
};

struct Avm2Compiler {
    CActionScript* script = nullptr;
    CAbcWriter* writer = nullptr;
    CObject* owner = nullptr;
    CScriptContext* ctx = nullptr;
    int32_t depth = 0;
    int32_t maxDepth = 1;
    int32_t extraScope = 0;
    std::vector<std::string> locals;  // register i + 1
    int32_t highWater = 1;            // first free register above the locals
    int32_t registerCount = 1;        // registers used so far, temporaries included
    std::vector<int32_t> pendingStores;

    void Grow(int32_t delta) {
        depth += delta;
        if (depth < 0) depth = 0;
        if (depth > maxDepth) maxDepth = depth;
    }
    int32_t FindLocal(const char* name) const {
        for (size_t i = 0; i < locals.size(); ++i)
            if (locals[i] == name) return static_cast<int32_t>(i) + 1;
        return -1;
    }
    int32_t AddLocal(const char* name) {
        int32_t r = FindLocal(name);
        if (r > 0) return r;
        locals.push_back(name);
        r = static_cast<int32_t>(locals.size());
        if (highWater <= r) highWater = r + 1;
        if (registerCount < highWater) registerCount = highWater;
        return r;
    }
    int32_t AllocTemp() {
        int32_t r = highWater++;
        if (registerCount < highWater) registerCount = highWater;
        return r;
    }
};

void WriteU30(CByteStream& s, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    do {
        uint8_t b = static_cast<uint8_t>(u & 0x7F);
        u >>= 7;
        if (u != 0) b |= 0x80;
        s.WriteByte(b);
    } while (u != 0);
}

void Op(Avm2Compiler& c, CByteStream& s, uint8_t op, int32_t delta) {
    s.WriteByte(op);
    c.Grow(delta);
}

void OpU30(Avm2Compiler& c, CByteStream& s, uint8_t op, int32_t operand, int32_t delta) {
    s.WriteByte(op);
    WriteU30(s, operand);
    c.Grow(delta);
}

void GetLocal(Avm2Compiler& c, CByteStream& s, int32_t r) {
    if (r <= 3) Op(c, s, static_cast<uint8_t>(0xD0 + r), 1);
    else OpU30(c, s, 0x62, r, 1);
}

void SetLocal(Avm2Compiler& c, CByteStream& s, int32_t r) {
    if (r <= 3) Op(c, s, static_cast<uint8_t>(0xD4 + r), -1);
    else OpU30(c, s, 0x63, r, -1);
}

// A branch with its offset counted from the end of the instruction.
void Branch(CByteStream& s, uint8_t op, int32_t offset) {
    s.WriteByte(op);
    s.WriteByte(0);
    s.WriteByte(0);
    s.WriteByte(0);
    s.PatchS24(s.length - 3, offset);
}

int32_t Name(Avm2Compiler& c, const char* name) { return c.writer->PublicName(name); }
int32_t RuntimeName(Avm2Compiler& c) { return c.writer->FindOrAddMultiname(kAbcMultinameL, 1, 0); }

void PushInteger(Avm2Compiler& c, CByteStream& s, int32_t v) {
    if (v >= -127 && v <= 127) {
        s.WriteByte(0x24);
        s.WriteByte(static_cast<uint8_t>(v));
        c.Grow(1);
    } else if (v >= -32767 && v <= 32767) {
        OpU30(c, s, 0x25, v & 0xFFFF, 1);
    } else {
        OpU30(c, s, 0x2D, c.writer->IntIndex(v), 1);
    }
}

void PushNumber(Avm2Compiler& c, CByteStream& s, double x) {
    if (std::isfinite(x) && x == std::floor(x) && x >= -1e9 && x <= 1e9 && !(x == 0 && std::signbit(x)))
        PushInteger(c, s, static_cast<int32_t>(x));
    else
        OpU30(c, s, 0x2F, c.writer->DoubleIndex(x), 1);
}

bool IsLiteral(CUnit* item) {
    int32_t type = item->GetTypeId();
    return type == kTypeNull || type == kTypeUndefined || item->IsBoolean() || item->IsInteger() ||
           item->IsUnsigned() || item->IsNumber() || item->IsString();
}

void PushLiteral(Avm2Compiler& c, CByteStream& s, CUnit* item) {
    int32_t type = item->GetTypeId();
    if (type == kTypeNull) {
        Op(c, s, 0x20, 1);
    } else if (type == kTypeUndefined) {
        Op(c, s, 0x21, 1);
    } else if (item->IsBoolean()) {
        Op(c, s, item->AsBoolean(nullptr) ? 0x26 : 0x27, 1);
    } else if (item->IsInteger()) {
        PushInteger(c, s, item->AsInteger(nullptr));
    } else if (item->IsUnsigned()) {
        uint32_t u = item->AsUnsigned(nullptr);
        if (u <= 32767) PushInteger(c, s, static_cast<int32_t>(u));
        else OpU30(c, s, 0x2E, c.writer->UintIndex(u), 1);
    } else if (item->IsNumber()) {
        PushNumber(c, s, item->AsNumber(nullptr));
    } else {
        OpU30(c, s, 0x2C, c.writer->StringIndex(item->AsText(nullptr)), 1);
    }
}

// The instructions of an operator; binary ones take one value off the stack.
void EmitOperator(Avm2Compiler& c, CByteStream& s, int32_t id) {
    static const struct {
        int32_t id;
        uint8_t op;
        int32_t delta;
    } kPlain[] = {
        {3, 0xA2, -1},  {4, 0xA3, -1},  {5, 0xA4, -1},  {6, 0xA0, -1},  {7, 0xA1, -1},  {8, 0x90, 0},
        {10, 0x96, 0},  {11, 0xAD, -1}, {12, 0xAF, -1}, {13, 0xAE, -1}, {14, 0xB0, -1}, {15, 0xAB, -1},
        {26, 0xAB, -1}, {28, 0xAC, -1}, {23, 0x91, 0},  {24, 0x93, 0},  {30, 0x97, 0},  {31, 0xA6, -1},
        {32, 0xA5, -1}, {36, 0xA7, -1}, {33, 0xA8, -1}, {34, 0xAA, -1}, {35, 0xA9, -1}, {70, 0x87, -1},
        {71, 0xB4, -1}, {72, 0xB3, -1}, {73, 0xB1, -1}, {74, 0x95, 0},
    };
    for (const auto& row : kPlain) {
        if (row.id != id) continue;
        Op(c, s, row.op, row.delta);
        return;
    }
    switch (id) {
        case 16:
        case 27:
            Op(c, s, 0xAB, -1);
            Op(c, s, 0x96, 0);
            break;
        case 29:
            Op(c, s, 0xAC, -1);
            Op(c, s, 0x96, 0);
            break;
        case 19:  // && and || evaluate both sides: Boolean(uint(a) * uint(b)), Boolean(uint(a) + uint(b))
        case 20:
            Op(c, s, 0x74, 0);
            Op(c, s, 0x2B, 0);
            Op(c, s, 0x74, 0);
            Op(c, s, id == 19 ? 0xA2 : 0xA0, -1);
            Op(c, s, 0x76, 0);
            break;
        case 62: c.Grow(-1); break;
        default: break;
    }
}

void CompileBoundList(Avm2Compiler& c, CByteStream& s, CCollectionUnit& list);
int32_t LowerReference(Avm2Compiler& c, CByteStream& s, CResultUnit* r, bool discard);
void CompileArgumentList(Avm2Compiler& c, CByteStream& s, CCollectionUnit& list, int32_t n);

// The store of an assignment whose target was lowered to the kind; the value is on top.
void EmitAssignment(Avm2Compiler& c, CByteStream& s, int32_t kind, bool valueUsed) {
    int32_t temp = -1;
    if (valueUsed) {
        temp = c.AllocTemp();
        Op(c, s, 0x2A, 1);
        SetLocal(c, s, temp);
    }
    int32_t operand = 0;
    if (kind != 5) {
        operand = c.pendingStores.empty() ? 0 : c.pendingStores.back();
        if (!c.pendingStores.empty()) c.pendingStores.pop_back();
    }
    switch (kind) {
        case 1:
            Op(c, s, 0x82, 0);  // coerce_a
            SetLocal(c, s, operand);
            break;
        case 2: OpU30(c, s, 0x68, operand, -2); break;
        case 3: OpU30(c, s, 0x61, operand, -2); break;
        case 5: OpU30(c, s, 0x61, RuntimeName(c), -3); break;
        case 7:
        case 8:
            PushInteger(c, s, 100);
            Op(c, s, 0xA3, -1);
            OpU30(c, s, 0x61, operand, -2);
            break;
        case 4: OpU30(c, s, 0x6D, operand, -2); break;
        case 9: OpU30(c, s, 0x05, operand, -2); break;
        default: Op(c, s, 0x29, -1); break;
    }
    if (temp > 0) {
        GetLocal(c, s, temp);
        OpU30(c, s, 0x08, temp, 0);  // kill
        c.highWater = temp;
    }
}

// x++, x--, ++x, --x.
void EmitIncrement(Avm2Compiler& c, CByteStream& s, CResultUnit* r, int32_t id, bool valueUsed) {
    bool up = id == 1 || id == 21;
    bool postfix = id == 1 || id == 2;
    int32_t reg = r->kind == kResultProperty && !r->base ? c.FindLocal(r->name.data) : -1;
    if (reg > 0) {
        GetLocal(c, s, reg);
        if (valueUsed && postfix) Op(c, s, 0x2A, 1);
        Op(c, s, up ? 0x91 : 0x93, 0);
        if (valueUsed && !postfix) Op(c, s, 0x2A, 1);
        Op(c, s, 0x82, 0);
        SetLocal(c, s, reg);
        return;
    }
    int32_t saved = r->useCode;
    if (valueUsed && postfix) {
        r->useCode = 0;
        LowerReference(c, s, r, false);
    }
    r->useCode = 1;
    int32_t kind = LowerReference(c, s, r, false);
    r->useCode = 0;
    LowerReference(c, s, r, false);
    Op(c, s, up ? 0x91 : 0x93, 0);
    if (kind != 0) EmitAssignment(c, s, kind, valueUsed && !postfix);
    else Op(c, s, 0x29, -1);
    r->useCode = saved;
}

void EmitConditional(Avm2Compiler& c, CByteStream& s, CExpressionUnit* token) {
    int32_t start = c.depth;
    CByteStream then, otherwise;
    CompileBoundList(c, then, token->firstList);
    c.depth = start;
    CompileBoundList(c, otherwise, token->secondList);
    c.depth = start;
    Branch(s, 0x12, then.length + kBranchSize);  // iffalse consumes the condition
    c.Grow(-1);
    s.WriteStream(then);
    Branch(s, 0x10, otherwise.length);
    s.WriteStream(otherwise);
    c.Grow(1);
}

void EmitToken(Avm2Compiler& c, CByteStream& s, CExpressionUnit* token) {
    switch (token->kind) {
        case kTokenConditional: EmitConditional(c, s, token); break;
        case kTokenNew:
        case kTokenNewPath: {
            int32_t name = Name(c, token->name.data);
            OpU30(c, s, 0x5D, name, 1);
            CompileArgumentList(c, s, token->firstList, token->value);
            OpU30(c, s, 0x4A, name, -token->value);
            WriteU30(s, token->value);
            break;
        }
        case kTokenArrayLiteral:
            // The items come last first: the new array is turned round.
            CompileBoundList(c, s, token->firstList);
            OpU30(c, s, 0x56, token->value, 1 - token->value);
            if (token->value > 1) {
                OpU30(c, s, 0x46, Name(c, "reverse"), 0);
                WriteU30(s, 0);
            }
            break;
        case kTokenObjectLiteral: {
            int32_t n = token->firstList.Count() / 2;
            for (int32_t i = 0; i < n; ++i) {
                CUnit* value = token->firstList.At(2 * i + 1);
                OpU30(c, s, 0x2C, c.writer->StringIndex(token->firstList.At(2 * i)->AsText(nullptr)), 1);
                if (value->GetTypeId() == kTypeCollectionUnit) {
                    int32_t before = c.depth;
                    CompileBoundList(c, s, *static_cast<CCollectionUnit*>(value));
                    if (c.depth == before) Op(c, s, 0x21, 1);
                } else {
                    Op(c, s, 0x21, 1);
                }
            }
            OpU30(c, s, 0x55, n, 1 - 2 * n);
            break;
        }
        case kTokenClassName: OpU30(c, s, 0x60, Name(c, token->name.data), 1); break;
        case kTokenSwap: Op(c, s, 0x2B, 0); break;
        default: Op(c, s, 0x21, 1); break;  // nothing this compiler can express: undefined
    }
}

// The object of a property or call: a reference in value mode, a literal or a token.
void EmitObject(Avm2Compiler& c, CByteStream& s, CUnit* object) {
    if (object->IsResultUnit()) {
        auto* r = static_cast<CResultUnit*>(object);
        int32_t saved = r->useCode;
        r->useCode = 0;
        LowerReference(c, s, r, false);
        r->useCode = saved;
    } else if (IsLiteral(object)) {
        PushLiteral(c, s, object);
    } else if (object->IsExpression()) {
        EmitToken(c, s, static_cast<CExpressionUnit*>(object));
    } else {
        Op(c, s, 0x21, 1);
    }
}

// The ActionScript 2 percentage names, read and written as fractions in Flash 9.
const char* TranslatedName(const char* name) {
    if (strcmp(name, "_xscale") == 0) return "scaleX";
    if (strcmp(name, "_yscale") == 0) return "scaleY";
    if (strcmp(name, "_alpha") == 0) return "alpha";
    return nullptr;
}

int32_t LowerProperty(Avm2Compiler& c, CByteStream& s, CResultUnit* r, bool target) {
    const char* name = r->name.data;
    const char* translated = TranslatedName(name);
    int32_t multiname = Name(c, translated ? translated : name);
    if (r->base) {
        EmitObject(c, s, r->base);
        if (target) {
            c.pendingStores.push_back(multiname);
            return translated ? 8 : 3;
        }
        OpU30(c, s, 0x66, multiname, 0);
    } else {
        int32_t reg = c.FindLocal(name);
        if (target) {
            if (reg > 0) {
                c.pendingStores.push_back(reg);
                return 1;
            }
            OpU30(c, s, 0x5E, multiname, 1);  // findproperty
            c.pendingStores.push_back(multiname);
            return translated ? 7 : 2;
        }
        if (reg > 0) GetLocal(c, s, reg);
        else OpU30(c, s, 0x60, multiname, 1);
    }
    if (translated) {
        PushInteger(c, s, 100);
        Op(c, s, 0xA2, -1);
    }
    return 0;
}

// Bound argument lists hold the last argument first; AVM2 calls take the first argument deepest, so
// two are swapped and more are turned round through temporary registers.
void CompileArgumentList(Avm2Compiler& c, CByteStream& s, CCollectionUnit& list, int32_t n) {
    CompileBoundList(c, s, list);
    if (n == 2) {
        Op(c, s, 0x2B, 0);
    } else if (n > 2) {
        int32_t first = c.highWater;
        for (int32_t i = 0; i < n; ++i) SetLocal(c, s, c.AllocTemp());
        for (int32_t i = 0; i < n; ++i) {
            GetLocal(c, s, first + i);
            OpU30(c, s, 0x08, first + i, 0);  // kill
        }
        c.highWater = first;
    }
}

void CompileArguments(Avm2Compiler& c, CByteStream& s, CResultUnit* r) {
    CompileArgumentList(c, s, r->arguments, r->argumentCount);
}

void LowerCall(Avm2Compiler& c, CByteStream& s, CResultUnit* r, bool discard) {
    int32_t name = Name(c, r->name.data);
    int32_t n = r->argumentCount;
    if (r->base) {
        EmitObject(c, s, r->base);
    } else {
        int32_t reg = c.FindLocal(r->name.data);
        if (reg > 0) {
            GetLocal(c, s, reg);
            Op(c, s, 0x64, 1);  // getglobalscope as the receiver
            CompileArguments(c, s, r);
            OpU30(c, s, 0x41, n, -n - 1);
            if (discard) Op(c, s, 0x29, -1);
            return;
        }
        OpU30(c, s, 0x5D, name, 1);
    }
    CompileArguments(c, s, r);
    OpU30(c, s, discard ? 0x4F : 0x46, name, discard ? -n - 1 : -n);
    WriteU30(s, n);
}

// A call of a function found by name (a global function of the player or a package function).
void CallByName(Avm2Compiler& c, CByteStream& s, CResultUnit* r, int32_t name, bool discard) {
    int32_t n = r->argumentCount;
    OpU30(c, s, 0x5D, name, 1);
    CompileBoundList(c, s, r->arguments);
    OpU30(c, s, discard ? 0x4F : 0x46, name, discard ? -n - 1 : -n);
    WriteU30(s, n);
}

// Math.sin, cos and tan of an angle in degrees; atan2 answers degrees.
void MathCall(Avm2Compiler& c, CByteStream& s, CResultUnit* r, const char* name, bool degreesIn) {
    int32_t n = r->argumentCount;
    OpU30(c, s, 0x60, Name(c, "Math"), 1);
    CompileBoundList(c, s, r->arguments);
    if (degreesIn) {
        OpU30(c, s, 0x2F, c.writer->DoubleIndex(0.0174532925), 1);
        Op(c, s, 0xA2, -1);
    }
    OpU30(c, s, 0x46, Name(c, name), -n);
    WriteU30(s, n);
    if (!degreesIn) {
        OpU30(c, s, 0x2F, c.writer->DoubleIndex(57.295779513), 1);
        Op(c, s, 0xA2, -1);
    }
}

// Built-ins with an AVM2 form; the others leave undefined. Their arguments are bound first deepest.
void LowerBuiltin(Avm2Compiler& c, CByteStream& s, CResultUnit* r, bool discard) {
    switch (r->slot) {
        case kBuiltinTrace: {
            int32_t trace = Name(c, "trace");
            OpU30(c, s, 0x5D, trace, 1);
            CompileBoundList(c, s, r->arguments);
            OpU30(c, s, 0x4F, trace, -r->argumentCount - 1);
            WriteU30(s, r->argumentCount);
            if (!discard) Op(c, s, 0x21, 1);
            return;
        }
        case kBuiltinInt:
        case kBuiltinString:
        case kBuiltinNumber:
        case kBuiltinIsNaN: CallByName(c, s, r, Name(c, r->name.data), discard); return;
        case kBuiltinGetTimer: CallByName(c, s, r, c.writer->AddMultiname("flash.utils.getTimer"), discard); return;
        case kBuiltinSin:
        case kBuiltinCos:
        case kBuiltinTan:
            if (r->argumentCount != 1) break;
            MathCall(c, s, r, r->slot == kBuiltinSin ? "sin" : r->slot == kBuiltinCos ? "cos" : "tan", true);
            if (discard) Op(c, s, 0x29, -1);
            return;
        case kBuiltinAtan2:
            if (r->argumentCount != 2) break;
            MathCall(c, s, r, "atan2", false);
            if (discard) Op(c, s, 0x29, -1);
            return;
        case kBuiltinRGB:
            if (r->argumentCount != 3) break;
            CompileBoundList(c, s, r->arguments);  // (r * 256 + g) * 256 + b
            Op(c, s, 0x2B, 0);
            PushInteger(c, s, 256);
            Op(c, s, 0xA2, -1);
            Op(c, s, 0xA0, -1);
            Op(c, s, 0x2B, 0);
            PushInteger(c, s, 65536);
            Op(c, s, 0xA2, -1);
            Op(c, s, 0xA0, -1);
            if (discard) Op(c, s, 0x29, -1);
            return;
        default: break;
    }
    int32_t before = c.depth;
    CompileBoundList(c, s, r->arguments);
    while (c.depth > before) Op(c, s, 0x29, -1);
    if (!discard) Op(c, s, 0x21, 1);
}

int32_t LowerReference(Avm2Compiler& c, CByteStream& s, CResultUnit* r, bool discard) {
    bool target = r->useCode == 1;
    int32_t kind = 0;
    switch (r->kind) {
        case kResultProperty: kind = LowerProperty(c, s, r, target); break;
        case kResultCodeThis:
        case kResultCodeVariable: GetLocal(c, s, 0); break;
        case kResultGlobal: {
            int32_t slot = c.writer->AddGlobal(r->name.data, kAbcTraitSlot);
            Op(c, s, 0x64, 1);
            if (target) {
                c.pendingStores.push_back(slot);
                return 4;
            }
            OpU30(c, s, 0x6C, slot, 0);
            break;
        }
        case kResultMethodCall: LowerCall(c, s, r, discard); return 0;
        case kResultBuiltin: LowerBuiltin(c, s, r, discard); return 0;
        case kResultItem:
            if (r->base) EmitObject(c, s, r->base);
            CompileArguments(c, s, r);
            if (target) return 5;
            OpU30(c, s, 0x66, RuntimeName(c), -1);
            break;
        case kResultSuperMethod: {
            int32_t n = r->argumentCount;
            GetLocal(c, s, 0);
            CompileArguments(c, s, r);
            OpU30(c, s, discard ? 0x4E : 0x45, Name(c, r->name.data), discard ? -n - 1 : -n);
            WriteU30(s, n);
            return 0;
        }
        case kResultSuperConstructor:
            GetLocal(c, s, 0);
            CompileArguments(c, s, r);
            OpU30(c, s, 0x49, r->argumentCount, -r->argumentCount - 1);
            if (!discard) Op(c, s, 0x21, 1);
            return 0;
        default:
            if (!target) Op(c, s, 0x21, 1);
            break;
    }
    if (discard && !target) Op(c, s, 0x29, -1);
    return kind;
}

void CompileBoundList(Avm2Compiler& c, CByteStream& s, CCollectionUnit& list) {
    std::vector<int32_t> kinds;
    int32_t n = list.Count();
    for (int32_t i = 0; i < n; ++i) {
        CUnit* item = list.At(i);
        if (IsOperatorToken(item)) {
            auto* op = static_cast<COperatorUnit*>(item);
            if (op->id == 40) {
                if (kinds.empty()) continue;
                int32_t kind = kinds.back();
                kinds.pop_back();
                EmitAssignment(c, s, kind, op->resultWanted != 0);
            } else {
                EmitOperator(c, s, op->id);
            }
            continue;
        }
        if (item->IsResultUnit()) {
            auto* reference = static_cast<CResultUnit*>(item);
            CUnit* next = i + 1 < n ? list.At(i + 1) : nullptr;
            if (next && IsOperatorToken(next)) {
                int32_t id = static_cast<COperatorUnit*>(next)->id;
                if (id == 1 || id == 2 || id == 21 || id == 22) {
                    EmitIncrement(c, s, reference, id, static_cast<COperatorUnit*>(next)->resultWanted != 0);
                    ++i;
                    continue;
                }
            }
            int32_t kind = LowerReference(c, s, reference, false);
            if (kind != 0) kinds.push_back(kind);
            continue;
        }
        if (IsLiteral(item)) {
            PushLiteral(c, s, item);
        } else if (item->IsExpression()) {
            EmitToken(c, s, static_cast<CExpressionUnit*>(item));
        } else if (item->GetTypeId() == kTypeDefineVariable) {
            c.AddLocal(static_cast<CDefineVariable*>(item)->variableName.data);
        } else {
            Op(c, s, 0x21, 1);
        }
    }
}

// ---- statements ----

class BoundList {
public:
    BoundList() : list_(NewCollectionUnit()) { AddReference(list_); }
    ~BoundList() { ReleaseReference(list_); }
    BoundList(const BoundList&) = delete;
    BoundList& operator=(const BoundList&) = delete;
    CCollectionUnit& operator*() { return *list_; }

private:
    CCollectionUnit* list_;
};

bool Bind(Avm2Compiler& c, CCollectionUnit& tokens, int32_t index, CCollectionUnit& out, int32_t flags) {
    int32_t position = index;
    return c.script->BindExpression(tokens, out, c.owner, position, kBindSource, 0, flags, c.ctx) >= 0;
}

// Whether the bound statement leaves a value the statement must drop.
bool LeavesValue(CUnit* last) {
    if (!last) return false;
    if (IsOperatorToken(last)) {
        auto* op = static_cast<COperatorUnit*>(last);
        bool store = op->id == 40 || op->id == 1 || op->id == 2 || op->id == 21 || op->id == 22;
        return !store || op->resultWanted;
    }
    return last->GetTypeId() != kTypeDefineVariable;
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

void CompileLoop(Avm2Compiler& c, CCollectionUnit* statement, Block& out) {
    CByteStream& s = out.code;
    s.WriteByte(0x09);  // label: the back jump lands here
    int32_t start = s.length;
    Block body;
    CompileBody(c, statement, body, kInLoop);
    int32_t continueAt = body.continuePosition >= 0 ? body.continuePosition : body.code.length;
    PatchPending(body, 115, continueAt);
    // The jump back follows the body: a break lands after it.
    PatchPending(body, 114, body.code.length + kBranchSize);
    CompileConditionBranch(c, *statement, s, body.code.length + kBranchSize);
    s.WriteStream(body.code);
    Branch(s, 0x10, start - 1 - (s.length + kBranchSize));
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
            s.WriteStream(body.code);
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
            s.WriteStream(body.code);
            break;
        }
        case kStatementFor:
        case kStatementWhile: CompileLoop(c, statement, out); break;
        case kStatementBreak:
        case kStatementContinue:
            if (flags & (kInLoop | kInSwitch)) {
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
            s.WriteStream(body.code);
            break;
        }
        case kStatementCatch:
        case kStatementThrow:
        case kStatementFunction:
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
                s.WriteStream(inner.code);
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
        if (item->GetTypeId() == kTypeDefineVariable) c.AddLocal(static_cast<CDefineVariable*>(item)->variableName.data);
        else if (item->IsScriptUnit()) CollectLocals(c, static_cast<CScriptUnit*>(item));
    }
}

bool CompileList(Avm2Compiler& c, CScriptUnit* list, Block& out, int32_t flags) {
    if (!list->loweredMark && !LowerStatements(c.script, list, 0, -1, kBindSource, c.owner, c.ctx)) return false;
    int32_t lastIfBranch = -1;
    for (int32_t i = 0; i < list->loweredStatements.Count(); ++i) {
        auto* statement = static_cast<CCollectionUnit*>(list->loweredStatements.At(i));
        if (!statement || statement->Count() == 0) continue;
        if (c.ctx) c.ctx->SetStatement(list->loweredTexts.GetAt(i), list->loweredLines.GetInt(i));
        CompileStatement(c, statement, out, flags, lastIfBranch);
    }
    return true;
}

}  // namespace

bool CompileScriptToAvm2(CActionScript* script, CAbcWriter& writer, CAvm2MethodCode& out, CObject* owner,
                         CScriptContext* ctx) {
    if (!script) return false;
    if (!ScriptHasCode(script)) return true;
    if (!script->compiled && !CompileScript(script, kBindSource, ctx)) return false;
    if (!script->lowered && !LowerStatements(script, nullptr, 0, -1, kBindSource, owner, ctx)) return false;
    Avm2Compiler c;
    c.script = script;
    c.writer = &writer;
    c.owner = owner;
    c.ctx = ctx;
    CollectLocals(c, &script->Runtime().statements);
    Block block;
    bool ok = CompileList(c, &script->Runtime().statements, block, 0);
    out.code.WriteStream(block.code);
    if (c.maxDepth > out.maxStack) out.maxStack = c.maxDepth;
    if (c.registerCount > out.localCount) out.localCount = c.registerCount;
    if (c.extraScope > out.scopeDepth) out.scopeDepth = c.extraScope;
    return ok;
}
