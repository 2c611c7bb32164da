// Bound expression lists to AVM2 instructions: literals in their shortest push, operators, locals in
// registers, script globals in their slots, names and properties through the writer's multinames,
// calls, conditionals, literals of objects and arrays, function values, XML filters; and the entry
// point that compiles a script's top-level statements.
#include "codegen/avm2_compiler.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codegen/abc_writer.h"
#include "codegen/avm2_internal.h"
#include "codegen/bound_statement.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/as3_catalogue.h"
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

namespace avm2 {

// Register 0 is this, so the type of register r is stored at r - 1. Registers outside the recorded
// locals give the empty text, which the callers treat as untyped. The result refers into
// c.localTypes and should not be kept while locals are added.
const std::string& LocalType(const Avm2Compiler& c, int32_t r) {
    static const std::string kNone;
    return r >= 1 && r <= static_cast<int32_t>(c.localTypes.size()) ? c.localTypes[r - 1] : kNone;
}

// Gives a local the starting value of its declared type, such as NaN for Number, 0 for int and
// false for Boolean. Other types start as undefined coerced to the any type.
void DefaultAvm2Value(Avm2Compiler& c, CByteStream& s, int32_t r) {
    const std::string& type = LocalType(c, r);
    if (type == "Number") {
        Op(c, s, 0x28, 1);  // pushnan
    } else if (type == "int") {
        PushInteger(c, s, 0);
    } else if (type == "uint") {
        // The integer push yields an int, so it is converted to uint before the store.
        PushInteger(c, s, 0);
        Op(c, s, 0x74, 0);
    } else if (type == "String") {
        Op(c, s, 0x20, 1);
        Op(c, s, 0x85, 0);
    } else if (type == "Boolean") {
        Op(c, s, 0x27, 1);
    } else {
        Op(c, s, 0x21, 1);
        Op(c, s, 0x82, 0);
    }
    SetLocal(c, s, r);
}

// The conversion of a value stored into a local of the type: convert for an assignment, coerce after
// an increment.
uint8_t ConversionFor(const std::string& type, bool coerce) {
    if (type == "Number") return coerce ? 0x84 : 0x75;
    if (type == "int") return 0x73;
    if (type == "uint") return coerce ? 0x88 : 0x74;
    if (type == "String") return coerce ? 0x85 : 0x70;
    if (type == "Boolean") return coerce ? 0x81 : 0x76;
    // An untyped local, or one of a type not listed above, takes the value as the any type.
    return 0x82;
}

// Writes seven bits at a time, lowest first, with the top bit set while more follow: 300 becomes
// 0xAC 0x02. The loop tests at its end so that 0 still writes one byte. A negative value is taken
// as unsigned and fills five bytes.
void WriteU30(CByteStream& s, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    do {
        uint8_t b = static_cast<uint8_t>(u & 0x7F);
        u >>= 7;
        if (u != 0) b |= 0x80;
        s.WriteByte(b);
    } while (u != 0);
}

// delta is the instruction's net effect on the operand stack. A wrong delta upsets the depth that
// the method's stack limit is taken from. The remembered push is dropped here, so callers that
// want it kept must call Remember afterwards.
void Op(Avm2Compiler& c, CByteStream& s, uint8_t op, int32_t delta) {
    s.WriteByte(op);
    c.Grow(delta);
    c.ForgetRepeat();
}

// Writes one operand. Instructions with a second one, such as the argument count of a call, have
// it added by the caller through WriteU30 straight afterwards.
void OpU30(Avm2Compiler& c, CByteStream& s, uint8_t op, int32_t operand, int32_t delta) {
    s.WriteByte(op);
    WriteU30(s, operand);
    c.Grow(delta);
    c.ForgetRepeat();
}

namespace {

// The remembered push when it is the last instruction written into the stream.
const Avm2Compiler::Repeat* LastPush(const Avm2Compiler& c, const CByteStream& s) {
    // Comparing the stored end with the stream's length also catches bytes written directly,
    // without Op, since they move the length on.
    return c.repeat.stream == &s && c.repeat.end == s.length ? &c.repeat : nullptr;
}

void Remember(Avm2Compiler& c, const CByteStream& s, uint8_t op, int32_t operand, bool integer, int32_t value) {
    c.repeat.stream = &s;
    c.repeat.end = s.length;
    c.repeat.op = op;
    c.repeat.operand = operand;
    c.repeat.integer = integer;
    c.repeat.value = value;
}

// dup (0x2A) of the value just pushed, remembered as the same push.
void Duplicate(Avm2Compiler& c, CByteStream& s) {
    // Copied by value first, because Op clears c.repeat. Remembering the push again lets a third
    // equal push become a dup as well.
    Avm2Compiler::Repeat last = c.repeat;
    Op(c, s, 0x2A, 1);
    Remember(c, s, last.op, last.operand, last.integer, last.value);
}

}  // namespace

// Registers 0 to 3 have one-byte instructions, so a dup would save nothing and they are not
// remembered. For higher registers a repeated read becomes dup. A store in between clears the
// memory, so an outdated value is not duplicated.
void GetLocal(Avm2Compiler& c, CByteStream& s, int32_t r) {
    if (r <= 3) {
        Op(c, s, static_cast<uint8_t>(0xD0 + r), 1);
        return;
    }
    const Avm2Compiler::Repeat* last = LastPush(c, s);
    if (last != nullptr && !last->integer && last->op == 0x62 && last->operand == r) {
        Duplicate(c, s);
        return;
    }
    OpU30(c, s, 0x62, r, 1);
    Remember(c, s, 0x62, r, false, 0);
}

void PushConstant(Avm2Compiler& c, CByteStream& s, uint8_t op, int32_t index) {
    const Avm2Compiler::Repeat* last = LastPush(c, s);
    // Both the instruction and the index have to match, since the same index in two constant pools
    // names two different constants.
    if (last != nullptr && !last->integer && last->op == op && last->operand == index) {
        Duplicate(c, s);
        return;
    }
    OpU30(c, s, op, index, 1);
    Remember(c, s, op, index, false, 0);
}

// The depth is left alone because it was counted while the block was compiled. The memory is
// cleared because a branch may enter or skip the block, so its last push need not be on top
// afterwards.
void Append(Avm2Compiler& c, CByteStream& s, const CByteStream& block) {
    s.WriteStream(block);
    c.ForgetRepeat();
}

// Both forms go through Op or OpU30 and so clear the remembered push, which GetLocal depends on.
void SetLocal(Avm2Compiler& c, CByteStream& s, int32_t r) {
    if (r <= 3) Op(c, s, static_cast<uint8_t>(0xD4 + r), -1);
    else OpU30(c, s, 0x63, r, -1);
}

// A branch with its offset counted from the end of the instruction.
void Branch(CByteStream& s, uint8_t op, int32_t offset) {
    // Three zero bytes hold the place of the signed 24-bit offset and are then patched. Depth is
    // not adjusted here: after a conditional branch the caller takes off the condition itself.
    s.WriteByte(op);
    s.WriteByte(0);
    s.WriteByte(0);
    s.WriteByte(0);
    s.PatchS24(s.length - 3, offset);
}

int32_t Name(Avm2Compiler& c, const char* name) { return c.writer->PublicName(name); }

// A class by its short name: the writer's own classes by that name, the player's library classes by
// their full path (as an import makes them visible to ActionScript 3 source).
int32_t ClassName(Avm2Compiler& c, const char* name) {
    // A name with a dot is taken as a full path already.
    if (strchr(name, '.')) return c.writer->AddMultiname(name);
    // Classes and globals known to the writer win over the player's catalogue, so a script's own
    // class may share the short name of a library class.
    if (c.writer->FindClass(name) < 0 && c.writer->FindGlobal(name) < 0) {
        const CAs3CatalogueEntry* entry = FindAs3CatalogueClass(name);
        // A catalogue path without a dot is a top-level class and needs no more than the plain
        // public name below.
        if (entry && strchr(entry->path, '.')) return c.writer->AddMultiname(entry->path);
    }
    return Name(c, name);
}
// This multiname takes its name from the operand stack at run time. Instructions using it
// therefore consume one value more: a read takes object and name, a store takes object, name and
// value.
int32_t RuntimeName(Avm2Compiler& c) { return c.writer->FindOrAddMultiname(kAbcMultinameL, 1, 0); }

// The shortest of pushbyte, pushshort and pushint; the same integer pushed just before into the same
// stream becomes dup, and (where pushbyte does not fit) one more than it dup, increment_i.
void PushInteger(Avm2Compiler& c, CByteStream& s, int32_t v) {
    bool small = v >= -127 && v <= 127;
    const Avm2Compiler::Repeat* last = LastPush(c, s);
    // A dup with increment_i takes two bytes, the same as pushbyte, so it is used just for values
    // outside the pushbyte range. After 1000, the value 1001 becomes dup, increment_i. The sum is
    // made in 64 bits so that the largest int cannot overflow.
    if (last != nullptr && last->integer &&
        (last->value == v || (!small && static_cast<int64_t>(last->value) + 1 == v))) {
        // Worked out before Duplicate, since last points into c.repeat, which Duplicate rewrites.
        bool increment = last->value != v;
        Duplicate(c, s);
        if (increment) {
            Op(c, s, 0xC0, 0);  // increment_i
            // Records the new value, so that a run such as 1000, 1001, 1002 keeps using the short
            // form.
            Remember(c, s, 0, 0, true, v);
        }
        return;
    }
    if (small) {
        s.WriteByte(0x24);
        s.WriteByte(static_cast<uint8_t>(v));
        c.Grow(1);
    } else if (v >= -32767 && v <= 32767) {
        // The low 16 bits are written and the player extends the sign: -200 is stored as 65336.
        OpU30(c, s, 0x25, v & 0xFFFF, 1);
    } else {
        OpU30(c, s, 0x2D, c.writer->IntIndex(v), 1);
    }
    Remember(c, s, 0, 0, true, v);
}

void PushNumber(Avm2Compiler& c, CByteStream& s, double x) {
    // Whole numbers up to a billion in size take the shorter integer push, so 3.0 is pushed as 3.
    // Negative zero must stay a double because an integer would lose its sign. Fractions, NaN and
    // infinities go to the double pool.
    if (std::isfinite(x) && x == std::floor(x) && x >= -1e9 && x <= 1e9 && !(x == 0 && std::signbit(x)))
        PushInteger(c, s, static_cast<int32_t>(x));
    else
        PushConstant(c, s, 0x2F, c.writer->DoubleIndex(x));
}

// These are the kinds PushLiteral can handle. Its last branch treats whatever remains as text, so
// callers test with this function first.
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
        // Values up to 32767 fit the short integer forms. Larger ones go through the unsigned
        // pool, which also holds values beyond the int range such as 4000000000.
        if (u <= 32767) PushInteger(c, s, static_cast<int32_t>(u));
        else PushConstant(c, s, 0x2E, c.writer->UintIndex(u));
    } else if (item->IsNumber()) {
        PushNumber(c, s, item->AsNumber(nullptr));
    } else {
        PushConstant(c, s, 0x2C, c.writer->StringIndex(item->AsText(nullptr)));
    }
}

// The instructions of an operator; binary ones take one value off the stack.
void EmitOperator(Avm2Compiler& c, CByteStream& s, int32_t id) {
    // Operators that map to one instruction. A delta of -1 marks two operands replaced by one
    // result, and 0 marks one operand replaced in place.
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
        // AVM2 has no instruction that pushes the result of "not equal", so the equality is
        // computed and then negated.
        case 16:
        case 27:
            Op(c, s, 0xAB, -1);
            Op(c, s, 0x96, 0);
            break;
        case 29:
            Op(c, s, 0xAC, -1);
            Op(c, s, 0x96, 0);
            break;
        case 19:  // && and || evaluate both sides: Boolean(Boolean(a) * Boolean(b)), and with + for ||
        case 20:
            // The top operand is converted, the two are swapped and the other is converted, so the
            // arithmetic sees just 0 and 1. For || two true sides give 2, which the last
            // conversion turns back into true.
            Op(c, s, 0x76, 0);
            Op(c, s, 0x2B, 0);
            Op(c, s, 0x76, 0);
            Op(c, s, id == 19 ? 0xA2 : 0xA0, -1);
            Op(c, s, 0x76, 0);
            break;
        case 62: c.Grow(-1); break;
        default: break;
    }
}

// Declared ahead because these functions call one another: a list holds references and tokens, and
// those hold lists of their own.
void CompileBoundList(Avm2Compiler& c, CByteStream& s, CCollectionUnit& list);
int32_t LowerReference(Avm2Compiler& c, CByteStream& s, CResultUnit* r, bool discard);
void CompileArgumentList(Avm2Compiler& c, CByteStream& s, CCollectionUnit& list, int32_t n);

// The store of an assignment whose target was lowered to the kind; the value is on top.
void EmitAssignment(Avm2Compiler& c, CByteStream& s, int32_t kind, bool valueUsed, bool valueFirst = false) {
    // A value pushed before its target's object goes back on top.
    if (valueFirst && kind != 1 && kind != 5) Op(c, s, 0x2B, 0);
    int32_t temp = -1;
    if (valueUsed) {
        // The store consumes the value, so a copy waits in a temporary register and is read back
        // afterwards as the result of the assignment.
        temp = c.AllocTemp();
        Op(c, s, 0x2A, 1);
        SetLocal(c, s, temp);
    }
    int32_t operand = 0;
    // The operand was put on pendingStores when the target was lowered. Nested assignments take
    // theirs back in reverse order, so in a = b = 1 the store to b comes first. Kind 5 takes its
    // name from the stack and put nothing there; popping for it would steal an outer target's
    // operand.
    if (kind != 5) {
        operand = c.pendingStores.empty() ? 0 : c.pendingStores.back();
        if (!c.pendingStores.empty()) c.pendingStores.pop_back();
    }
    switch (kind) {
        case 1:
            // The value is brought to the local's declared type before it goes into the register.
            Op(c, s, ConversionFor(LocalType(c, operand), false), 0);
            SetLocal(c, s, operand);
            break;
        case 2: OpU30(c, s, 0x68, operand, -2); break;
        case 3: OpU30(c, s, 0x61, operand, -2); break;
        case 5: OpU30(c, s, 0x61, RuntimeName(c), -3); break;
        case 7:
        case 8:
            // Percentages are stored as fractions: _alpha = 50 sets alpha to 0.5. LowerProperty
            // multiplies by 100 when reading.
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
        // The value is back on the stack, so the register can be cleared and handed out again.
        OpU30(c, s, 0x08, temp, 0);  // kill
        c.highWater = temp;
    }
}

// x++, x--, ++x, --x.
void EmitIncrement(Avm2Compiler& c, CByteStream& s, CResultUnit* r, int32_t id, bool valueUsed) {
    // A local is changed in its register. Other targets are lowered once for the store and once
    // for the current value, and once more when a postfix form must leave the old value. The
    // object's expression is thus evaluated that many times.
    bool up = id == 1 || id == 21;
    bool postfix = id == 1 || id == 2;
    int32_t reg = r->kind == kResultProperty && !r->base ? c.FindLocal(r->name.data) : -1;
    if (reg > 0) {
        bool isInt = LocalType(c, reg) == "int";
        GetLocal(c, s, reg);
        if (valueUsed && postfix) Op(c, s, 0x2A, 1);
        // An int uses the integer instructions and stays an int. Other types use the general ones,
        // whose result is a Number, and are coerced back to the local's type below.
        Op(c, s, isInt ? (up ? 0xC0 : 0xC1) : (up ? 0x91 : 0x93), 0);
        if (valueUsed && !postfix) Op(c, s, 0x2A, 1);
        if (!isInt) Op(c, s, ConversionFor(LocalType(c, reg), true), 0);
        SetLocal(c, s, reg);
        return;
    }
    int32_t saved = r->useCode;
    if (valueUsed && postfix) {
        // The old value is pushed first and stays beneath everything that follows. For o.x++ with
        // x at 4 the stack goes 4, o, 4, then 5 is stored and 4 remains.
        r->useCode = 0;
        LowerReference(c, s, r, false);
    }
    // The target is lowered before the value is read, because the store needs its object below the
    // new value.
    r->useCode = 1;
    int32_t kind = LowerReference(c, s, r, false);
    r->useCode = 0;
    LowerReference(c, s, r, false);
    Op(c, s, up ? 0x91 : 0x93, 0);
    // Kind 0 means no store is pending, so the computed number is dropped instead.
    if (kind != 0) EmitAssignment(c, s, kind, valueUsed && !postfix);
    else Op(c, s, 0x29, -1);
    // The mode is put back because the same reference unit may be lowered again by its owner.
    r->useCode = saved;
}

void EmitConditional(Avm2Compiler& c, CByteStream& s, CExpressionUnit* token) {
    // Just one of the two branches runs, so both are compiled from the same starting depth into
    // streams of their own, whose lengths then give the branch offsets.
    int32_t start = c.depth;
    CByteStream then, otherwise;
    CompileBoundList(c, then, token->firstList);
    c.depth = start;
    CompileBoundList(c, otherwise, token->secondList);
    c.depth = start;
    // The skip covers the first branch and the jump written after it, landing on the start of the
    // second.
    Branch(s, 0x12, then.length + kBranchSize);  // iffalse consumes the condition
    c.Grow(-1);
    Append(c, s, then);
    Branch(s, 0x10, otherwise.length);
    Append(c, s, otherwise);
    // Counts the one value that whichever branch ran has left.
    c.Grow(1);
}

void EmitToken(Avm2Compiler& c, CByteStream& s, CExpressionUnit* token) {
    switch (token->kind) {
        case kTokenConditional: EmitConditional(c, s, token); break;
        case kTokenNew:
        case kTokenNewPath: {
            int32_t name = ClassName(c, token->name.data);
            OpU30(c, s, 0x5D, name, 1);
            CompileArgumentList(c, s, token->firstList, token->value);
            // The object found for the name and the arguments are replaced by the new instance, so
            // the net change is minus the argument count.
            OpU30(c, s, 0x4A, name, -token->value);
            WriteU30(s, token->value);
            break;
        }
        case kTokenArrayLiteral:
            // The items come last first: the new array is turned round.
            CompileBoundList(c, s, token->firstList);
            // For [1, 2, 3] the items are pushed as 3, 2, 1, and reverse() on the resulting array
            // restores the order. An array of fewer than two items needs no turning.
            OpU30(c, s, 0x56, token->value, 1 - token->value);
            if (token->value > 1) {
                OpU30(c, s, 0x46, Name(c, "reverse"), 0);
                WriteU30(s, 0);
            }
            break;
        case kTokenObjectLiteral: {
            // The list alternates names and values, so item 2 * i is a name and the next one its
            // value.
            int32_t n = token->firstList.Count() / 2;
            for (int32_t i = 0; i < n; ++i) {
                CUnit* value = token->firstList.At(2 * i + 1);
                OpU30(c, s, 0x2C, c.writer->StringIndex(token->firstList.At(2 * i)->AsText(nullptr)), 1);
                if (value->GetTypeId() == kTypeCollectionUnit) {
                    int32_t before = c.depth;
                    CompileBoundList(c, s, *static_cast<CCollectionUnit*>(value));
                    // The instruction below takes n complete pairs, so a value whose code left
                    // nothing on the stack is replaced by undefined.
                    if (c.depth == before) Op(c, s, 0x21, 1);
                } else {
                    Op(c, s, 0x21, 1);
                }
            }
            // Two stack entries per property are replaced by one object: with two properties, four
            // go and one comes.
            OpU30(c, s, 0x55, n, 1 - 2 * n);
            break;
        }
        case kTokenClassName: OpU30(c, s, 0x60, ClassName(c, token->name.data), 1); break;
        case kTokenSwap: Op(c, s, 0x2B, 0); break;
        case kTokenThis: GetLocal(c, s, 0); break;
        case kTokenEnumStart: {
            // The object and a position of 0 in two registers kept until the loop is compiled.
            int32_t object = c.AllocTemp();
            int32_t index = c.AllocTemp();
            Op(c, s, 0x82, 0);
            SetLocal(c, s, object);
            PushInteger(c, s, 0);
            SetLocal(c, s, index);
            // The innermost loop's registers are at the back of this list, which is where
            // kTokenEnumName looks for them.
            c.enumerations.push_back({object, index});
            break;
        }
        case kTokenEnumName:
            if (c.enumerations.empty()) {
                // The report marks the compilation as failed. The undefined pushed after it keeps
                // the depth right for the code that is still generated.
                ReportUnavailable(c, "for");
                Op(c, s, 0x21, 1);
                break;
            }
            GetLocal(c, s, c.enumerations.back().first);
            GetLocal(c, s, c.enumerations.back().second);
            Op(c, s, 0x1E, -1);  // nextname
            break;
        case kTokenEnumMember: OpU30(c, s, 0x66, RuntimeName(c), -1); break;
        default:
            // Calls by name, elements and the other tokens have no Flash 9 form here.
            ReportUnavailable(c, token->name.length > 0 ? token->name.data : "?");
            Op(c, s, 0x21, 1);
            break;
    }
}

// The object of a property or call: a reference in value mode, a literal or a token.
void EmitObject(Avm2Compiler& c, CByteStream& s, CUnit* object) {
    if (object->IsResultUnit()) {
        auto* r = static_cast<CResultUnit*>(object);
        // The object of a reference is wanted as a value even if its unit is marked as a target,
        // so the mode is switched for this one lowering and then restored.
        int32_t saved = r->useCode;
        r->useCode = 0;
        LowerReference(c, s, r, false);
        r->useCode = saved;
    } else if (IsLiteral(object)) {
        PushLiteral(c, s, object);
    } else if (object->IsExpression()) {
        EmitToken(c, s, static_cast<CExpressionUnit*>(object));
    } else {
        // An element bound as the object of a reference.
        ReportUnavailable(c, object->GetName());
        Op(c, s, 0x21, 1);
    }
}

// The ActionScript 2 percentage names, read and written as fractions in Flash 9.
const char* TranslatedName(const char* name) {
    // Answers null for names that need no translation. A translated name also obliges the caller
    // to scale by 100, both when reading and when storing.
    if (name == nullptr || name[0] != '_') return nullptr;
    if (strcmp(name, "_xscale") == 0) return "scaleX";
    if (strcmp(name, "_yscale") == 0) return "scaleY";
    if (strcmp(name, "_alpha") == 0) return "alpha";
    return nullptr;
}

// The slot of a variable of the script's global object, 0 when the name is none.
int32_t GlobalVariableSlot(Avm2Compiler& c, const char* name) {
    // A member of this name takes precedence over a script global, and answering 0 sends the
    // access through the ordinary property lookup.
    if (c.members)
        for (const std::string& member : *c.members)
            if (member == name) return 0;
    int32_t i = c.writer->FindGlobal(name);
    // Globals that are not variable slots, such as other kinds of trait, are not reached by slot
    // number either.
    if (i < 0 || c.writer->globalKinds.GetInt(i) != kAbcTraitSlot) return 0;
    return c.writer->globalSlots.GetInt(i);
}

// Reserves a place for the variable and emits no instruction: a slot of the class, a slot of the
// global object or a register, depending on the compiler's mode.
void DeclareVariable(Avm2Compiler& c, CDefineVariable* declaration) {
    const char* name = declaration->variableName.data;
    if (c.classMembers) {
        // The name is looked up first, so declaring the same variable twice adds one slot.
        if (c.memberSlots && c.writer->pendingSlotNames.Find(name) < 0) c.writer->AddPendingSlot(name, "", 0);
        return;
    }
    // A name that already has a register keeps it even in the mode that turns variables into
    // globals.
    if (c.variablesAsGlobals && c.FindLocal(name) < 0) c.writer->AddGlobal(name, kAbcTraitSlot);
    else c.AddLocal(name, declaration->typeName.data);
}

// Pushes the property's value and answers 0. For a target it pushes just the object, if one is
// needed, leaves the operand on pendingStores and answers the kind that EmitAssignment must use: 1
// register, 2 name found by scope, 3 property of an object, 4 global slot, 7 and 8 the translated
// forms of 2 and 3.
int32_t LowerProperty(Avm2Compiler& c, CByteStream& s, CResultUnit* r, bool target) {
    const char* name = r->name.data;
    // The binder names the scope words root and parent as Flash 8 does; here they are the display
    // object's own properties.
    if (!r->base && name != nullptr && name[0] == '_') {
        if (strcmp(name, "_parent") == 0) name = "parent";
        else if (strcmp(name, "_root") == 0) name = "root";
    }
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
        if (!target && strcmp(name, "this") == 0) {
            GetLocal(c, s, 0);
            return 0;
        }
        // A bare name is tried as a register first, then as a global slot, and last as a name
        // resolved through the scope chain at run time.
        int32_t reg = c.FindLocal(name);
        int32_t slot = reg > 0 || translated ? 0 : GlobalVariableSlot(c, name);
        if (slot > 0) {
            // Straight to the global's slot: a property of this of the same name does not hide it.
            Op(c, s, 0x64, 1);
            if (target) {
                c.pendingStores.push_back(slot);
                return 4;
            }
            OpU30(c, s, 0x6C, slot, 0);
            return 0;
        }
        if (target) {
            if (reg > 0) {
                c.pendingStores.push_back(reg);
                return 1;
            }
            // findproperty falls back to the global object when nothing in scope has the name, so
            // the assignment does not throw at this point.
            OpU30(c, s, 0x5E, multiname, 1);  // findproperty
            c.pendingStores.push_back(multiname);
            return translated ? 7 : 2;
        }
        if (reg > 0) GetLocal(c, s, reg);
        else OpU30(c, s, 0x60, translated ? multiname : ClassName(c, name), 1);
    }
    if (translated) {
        // The player's fraction is turned into the percentage the script expects: a scaleX of 0.5
        // is read as 50.
        PushInteger(c, s, 100);
        Op(c, s, 0xA2, -1);
    }
    return 0;
}

// Bound argument lists hold the last argument first; AVM2 calls take the first argument deepest, so
// two are swapped and more are turned round through temporary registers.
void CompileArgumentList(Avm2Compiler& c, CByteStream& s, CCollectionUnit& list, int32_t n) {
    // Each of the n arguments must leave exactly one value. For f(1, 2, 3) the stack starts as 3,
    // 2, 1. Popping puts 1 in the first temporary, and reading them back in order leaves 3 on top.
    // With no argument or a single one there is nothing to turn.
    CompileBoundList(c, s, list);
    if (n == 2) {
        Op(c, s, 0x2B, 0);
    } else if (n > 2) {
        // AllocTemp hands out registers upwards from highWater, so the temporaries are numbered
        // from first on. Setting highWater back at the end releases them together.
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
    int32_t n = r->argumentCount;
    if (r->base && r->name.length == 0) {
        // A value called as a function (fs[1](2)), on the global scope.
        EmitObject(c, s, r->base);
        Op(c, s, 0x64, 1);  // getglobalscope as the receiver
        CompileArguments(c, s, r);
        // The function, its receiver and n arguments are replaced by one result.
        OpU30(c, s, 0x41, n, -n - 1);
        if (discard) Op(c, s, 0x29, -1);
        return;
    }
    int32_t name = Name(c, r->name.data);
    if (r->base) {
        EmitObject(c, s, r->base);
    } else {
        // A function held in a register cannot be found by name through the scope chain, so it is
        // read and called as a value.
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
    // callpropvoid leaves no result, so a discarded call needs no pop. With two arguments three
    // entries go, and callproperty puts one back.
    OpU30(c, s, discard ? 0x4F : 0x46, name, discard ? -n - 1 : -n);
    WriteU30(s, n);
}

// list.(condition): the items of the list for which the condition holds, each tested with the item
// as the innermost scope, gathered into a new XMLList.
void EmitFilter(Avm2Compiler& c, CByteStream& s, CResultUnit* r) {
    // result is allocated first and so has the lowest number, which lets a single assignment to
    // highWater release the five registers at the end.
    int32_t result = c.AllocTemp(), index = c.AllocTemp(), list = c.AllocTemp(), value = c.AllocTemp(),
            scope = c.AllocTemp();
    // hasnext2 begins an iteration from position 0 and updates both the list and index registers
    // itself.
    PushInteger(c, s, 0);
    SetLocal(c, s, index);
    if (r->base) EmitObject(c, s, r->base);
    else Op(c, s, 0x21, 1);
    // checkfilter throws at run time if the value is not XML or an XMLList.
    Op(c, s, 0x78, 0);  // checkfilter
    Op(c, s, 0x82, 0);
    SetLocal(c, s, list);
    OpU30(c, s, 0x60, Name(c, "XMLList"), 1);
    OpU30(c, s, 0x2C, c.writer->StringIndex(""), 1);
    OpU30(c, s, 0x42, 1, -1);  // construct 1
    SetLocal(c, s, result);
    CByteStream loop;
    // The verifier requires a label at the target of a backward branch.
    loop.WriteByte(0x09);  // label
    GetLocal(c, loop, list);
    GetLocal(c, loop, index);
    // The item is copied twice: one copy is stored if the condition holds, one is kept in the
    // scope register, and the original becomes the innermost scope.
    Op(c, loop, 0x23, -1);  // nextvalue
    Op(c, loop, 0x2A, 1);
    SetLocal(c, loop, value);
    Op(c, loop, 0x2A, 1);
    SetLocal(c, loop, scope);
    Op(c, loop, 0x1C, -1);  // pushwith
    CByteStream condition;
    {
        // The condition is bound here into a list of its own, which is kept referenced just while
        // its instructions are generated.
        CCollectionUnit* bound = NewCollectionUnit();
        AddReference(bound);
        int32_t before = c.depth;
        if (Bind(c, r->arguments, 0, *bound, kBindValueWanted)) CompileBoundList(c, condition, *bound);
        ReleaseReference(bound);
        // A condition that produced no value is replaced by true, so the branch below has
        // something to consume.
        if (c.depth == before) Op(c, condition, 0x26, 1);
    }
    Append(c, loop, condition);
    CByteStream store;
    GetLocal(c, store, result);
    GetLocal(c, store, index);
    GetLocal(c, store, value);
    OpU30(c, store, 0x61, RuntimeName(c), -3);
    // A false condition skips the store but lands on popscope, so the scope is removed on both
    // paths.
    Branch(loop, 0x12, store.length);
    c.Grow(-1);
    Append(c, loop, store);
    Op(c, loop, 0x1D, 0);  // popscope
    OpU30(c, loop, 0x08, scope, 0);
    OpU30(c, loop, 0x08, value, 0);
    // The test runs before the first pass, so an empty list gives an empty result without entering
    // the body.
    Branch(s, 0x10, loop.length);  // to the test
    int32_t label = s.length;
    Append(c, s, loop);
    // Written byte by byte without Op, so the Boolean it pushes is counted by hand.
    s.WriteByte(0x32);  // hasnext2
    WriteU30(s, list);
    WriteU30(s, index);
    c.Grow(1);
    // The offset is negative and counted from the end of this branch, hence the branch's own size
    // is added before subtracting.
    Branch(s, 0x11, label - (s.length + kBranchSize));
    c.Grow(-1);
    OpU30(c, s, 0x08, list, 0);
    OpU30(c, s, 0x08, index, 0);
    GetLocal(c, s, result);
    OpU30(c, s, 0x08, result, 0);
    if (c.maxDepth < c.depth + 2) c.maxDepth = c.depth + 2;
    // Scopes pushed inside the body count towards the method's scope depth, which the entry point
    // takes from here.
    c.extraScope += 2;
    c.highWater = result;
}

// A useCode of 1 asks for a target: the answer is the kind of store still to be made, and 0 means
// none is pending. In value mode one value is left, or none with discard. Calls return early
// because they deal with discard themselves.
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
        case kResultBuiltin: EmitBuiltinAvm2(c, s, r, discard); return 0;
        case kResultItem:
            if (r->base) EmitObject(c, s, r->base);
            CompileArguments(c, s, r);
            // The object and the index stay on the stack under the coming value, and no operand
            // goes on pendingStores.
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
        case kResultSuperAccessor:
            if (target) {
                ReportUnavailable(c, r->name.data);
                break;
            }
            GetLocal(c, s, 0);
            OpU30(c, s, 0x04, Name(c, r->name.data), 0);  // getsuper
            break;
        case kResultSuperConstructor:
            GetLocal(c, s, 0);
            CompileArguments(c, s, r);
            OpU30(c, s, 0x49, r->argumentCount, -r->argumentCount - 1);
            // The call to the parent's constructor leaves nothing, so undefined stands in where a
            // value is expected.
            if (!discard) Op(c, s, 0x21, 1);
            return 0;
        case kResultAttribute: {
            int32_t attribute = c.writer->FindOrAddMultiname(0x0E, 1, c.writer->StringIndex(r->name.data));
            CUnit* base = r->base;
            if (base && (base->IsResultUnit() || base->IsExpression() || IsLiteral(base))) {
                EmitObject(c, s, base);
                if (target) {
                    c.pendingStores.push_back(attribute);
                    return 3;
                }
                OpU30(c, s, 0x66, attribute, 0);
            } else {
                if (target) {
                    // Without an object the attribute is looked up through the scope chain. Inside
                    // a filter the tested item is the innermost scope, so @id there means the
                    // item's own attribute.
                    OpU30(c, s, 0x5E, attribute, 1);
                    c.pendingStores.push_back(attribute);
                    return 3;
                }
                OpU30(c, s, 0x60, attribute, 1);
            }
            break;
        }
        case kResultQuery: EmitFilter(c, s, r); break;
        default:
            // Statics, children by name and locals of the interpreter have no Flash 9 form.
            ReportUnavailable(c, r->name.length > 0 ? r->name.data : "?");
            if (!target) Op(c, s, 0x21, 1);
            break;
    }
    if (discard && !target) Op(c, s, 0x29, -1);
    return kind;
}

// Walks a list in postfix order: operands push their values and operators consume them. Lowered
// targets leave their kind on kinds until the assignment operator arrives, so nested assignments
// match up last in, first out.
void CompileBoundList(Avm2Compiler& c, CByteStream& s, CCollectionUnit& list) {
    KindStack kinds;
    int32_t n = list.Count();
    for (int32_t i = 0; i < n; ++i) {
        CUnit* item = list.At(i);
        if (IsOperatorToken(item)) {
            auto* op = static_cast<COperatorUnit*>(item);
            // Both ids are assignments. With 45 the value was pushed before the target's object,
            // which EmitAssignment corrects with a swap.
            if (op->id == 40 || op->id == 45) {
                if (kinds.empty()) continue;
                int32_t kind = kinds.back();
                kinds.pop_back();
                EmitAssignment(c, s, kind, op->resultWanted != 0, op->id == 45);
            } else {
                EmitOperator(c, s, op->id);
            }
            continue;
        }
        if (item->IsResultUnit()) {
            auto* reference = static_cast<CResultUnit*>(item);
            // An increment needs its reference both as value and as target, so it is recognised by
            // looking ahead and the operator is skipped along with the reference.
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
            // Only targets have a kind other than 0; plain values are already on the stack.
            if (kind != 0) kinds.push_back(kind);
            continue;
        }
        if (IsLiteral(item)) {
            PushLiteral(c, s, item);
        } else if (item->IsExpression()) {
            EmitToken(c, s, static_cast<CExpressionUnit*>(item));
        } else if (item->GetTypeId() == kTypeDefineVariable) {
            DeclareVariable(c, static_cast<CDefineVariable*>(item));
        } else if (item->GetTypeId() == kTypeFunctionUnit) {
            int32_t method = CompileFunctionMethod(c, static_cast<CFunctionUnit*>(item), 2, 0);
            OpU30(c, s, 0x40, method < 0 ? 0 : method, 1);  // newfunction
        } else {
            ReportUnavailable(c, item->GetName());
            Op(c, s, 0x21, 1);
        }
    }
}

}  // namespace avm2

using namespace avm2;

bool CompileScriptToAvm2(CActionScript* script, CAbcWriter& writer, CAvm2MethodCode& out, CObject* owner,
                         CScriptContext* ctx) {
    return CompileScriptToAvm2(script, writer, out, owner, ctx, kAvm2VariablesInRegisters);
}

bool CompileScriptToAvm2(CActionScript* script, CAbcWriter& writer, CAvm2MethodCode& out, CObject* owner,
                         CScriptContext* ctx, int32_t variableMode) {
    // A missing script is an error, while one without code succeeds and leaves out untouched.
    if (!script) return false;
    if (!ScriptHasCode(script)) return true;
    Flash8ClassesAside aside;
    // Both stages are skipped when the script has already been through them, so compiling it again
    // reuses the lowered statements.
    if (!script->compiled && !CompileScript(script, kBindSource, ctx)) return false;
    if (!script->lowered && !LowerStatements(script, nullptr, 0, -1, kBindSource, owner, ctx)) return false;
    Avm2Compiler c;
    c.script = script;
    c.writer = &writer;
    c.owner = owner;
    c.ctx = ctx;
    c.variablesAsGlobals = variableMode == kAvm2VariablesAsGlobals;
    c.classMembers = c.memberSlots = variableMode == kAvm2VariablesAsMembers;
    // Runs before the first statement is lowered, because lowering a bare name asks FindLocal
    // whether it has a register.
    CollectLocals(c, &script->Runtime().statements);
    Block block;
    // Unsupported constructs set c.failed and let generation run on, so the flag has to be tested
    // along with the result.
    bool ok = CompileList(c, &script->Runtime().statements, block, 0) && !c.failed;
    // The code is appended even after a failure, so the caller must look at the result before
    // using out.
    Append(c, out.code, block.code);
    // out may already hold other code, so its limits are raised where this script needs more and
    // are not lowered.
    if (c.maxDepth > out.maxStack) out.maxStack = c.maxDepth;
    if (c.registerCount > out.localCount) out.localCount = c.registerCount;
    if (c.extraScope > out.scopeDepth) out.scopeDepth = c.extraScope;
    return ok;
}
