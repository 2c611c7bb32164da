// What the parts of the Flash 8 compiler share: the working action list and the state of one
// compilation (the function being compiled, its registers, the open enumerations).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "swf/swf_action.h"

class CActionScript;
class CCollectionUnit;
class CFunctionUnit;
class CObject;
class CResultUnit;
class CScriptContext;
class CScriptUnit;
class CUnit;

// An owned, ordered list of action records; what is moved out is no longer owned.
// Compiling makes many short-lived lists: their vectors are kept for the next list.
std::vector<CSwfAction*> TakeActionVector();
void KeepActionVector(std::vector<CSwfAction*>& items);

class ActionList {
public:
    ActionList() : items(TakeActionVector()) {}
    ~ActionList() {
        Clear();
        KeepActionVector(items);
    }
    ActionList(const ActionList&) = delete;
    ActionList& operator=(const ActionList&) = delete;

    CSwfAction* Add(CSwfAction* action) {
        items.push_back(action);
        return action;
    }
    int32_t Count() const { return static_cast<int32_t>(items.size()); }
    CSwfAction* At(int32_t i) const { return items[static_cast<size_t>(i)]; }
    CSwfAction* Last() const { return items.empty() ? nullptr : items.back(); }
    // Appends every record of the other list, which is left empty.
    void TakeAll(ActionList& other) {
        if (items.empty()) {
            items.swap(other.items);
            return;
        }
        items.insert(items.end(), other.items.begin(), other.items.end());
        other.items.clear();
    }
    // Hands every record to a record list (which then owns them).
    void MoveTo(CSwfRecordList& out) {
        out.Reserve(out.Count() + Count());
        for (CSwfAction* a : items) out.Add(a);
        items.clear();
    }
    void DeleteLast() {
        delete items.back();
        items.pop_back();
    }
    void Clear() {
        for (CSwfAction* a : items) delete a;
        items.clear();
    }

    std::vector<CSwfAction*> items;
};

int32_t SumActionSizes(const ActionList& actions, int32_t first, int32_t end);

// One compilation: the script whose code is compiled and what the current function makes of names.
struct Avm1Compiler {
    CActionScript* script = nullptr;
    CObject* owner = nullptr;
    CScriptContext* ctx = nullptr;
    int32_t callMode = 0;
    // Inside a function whose locals live in registers (1 + the index of the local in the script's
    // current frame); false at the top level and in functions that hold other functions, whose locals
    // must stay visible by name to the inner ones.
    bool registers = false;
    // The register of `this` in a class method (register 1), else 0.
    int32_t thisRegister = 0;
    // Open for-in loops of the current function: their names wait on the stack below the body's values.
    int32_t enumerations = 0;
    // Register numbers pushed by the reference lowering for assignments to locals.
    std::vector<int32_t> pendingStores;
    // The member names of the class whose methods are compiled (unqualified names reach them on this).
    const std::set<std::string>* members = nullptr;
};

// Expression compiler: appends the code of a bound expression list.
void CompileBoundList(Avm1Compiler& c, ActionList& out, CCollectionUnit& list);
// The code of a function unit: a DefineFunction2 and its body (flags 0x29 in a class method).
// Literal values (numbers, texts, truth values, null, undefined) and their pushes.
bool IsLiteralValue(CUnit* item);
void EmitLiteralValue(CUnit* item, ActionList& out);
// The statements of a prologue (member initialisers) run at the start of the body.
void CompileFunctionUnit(Avm1Compiler& c, ActionList& out, CFunctionUnit* function, const char* name,
                         bool method, const std::vector<CCollectionUnit*>* prologue = nullptr);

// Reference lowering: appends the records of a reference, answers the assignment kind (0 none,
// 1 register, 2 variable, 3 member, 7 scaled variable, 8 scaled member, 9 member whose name and the
// factor of the value were chosen when the code runs). With discard a call drops its result (a
// built-in leaves nothing), else every reference leaves one value in value mode.
int32_t LowerExpressionForAvm1(Avm1Compiler& c, CResultUnit* reference, ActionList& out, bool discard);
// The AS2 name of a script property name; unchanged for properties of stage.
const char* MapAs2PropertyName(CUnit* object, const char* name);
// Pushes the element named by a script; false (after the report) when it has no instance path.
bool EmitElementReference(Avm1Compiler& c, CObject* element, ActionList& out, const char* functionName);
// Pushes the object of a method call or property: a reference lowered, an element or this.
void EmitObject(Avm1Compiler& c, CUnit* object, ActionList& out, const char* functionName);

// Built-ins: the records of a built-in call whose arguments are on the stack, first argument deepest.
// Answers whether a value was left (a call kept for its value always leaves one).
void EmitBuiltinAvm1(Avm1Compiler& c, CResultUnit* call, ActionList& out, bool discard);

// Method templates: true when the method name is one of them (its code is then appended).
bool EmitMethodTemplate(Avm1Compiler& c, CResultUnit* call, ActionList& out, bool discard);

// Statement compiler on the working list.
bool CompileStatements(Avm1Compiler& c, CScriptUnit* list, int32_t first, int32_t end, ActionList& out,
                       int32_t branchFlags);
void BindParametersAvm1(Avm1Compiler& c, CFunctionUnit* function, CSwfActionDefineFunction2* define,
                        ActionList& out);
void FixBranchOffsets(ActionList& actions, int32_t target);
// Sets the pending breaks to land after the last action; returns the bytes of every action.
int32_t FixBreakOffsets(ActionList& actions);

// Small makers.
inline CSwfAction* Code(int32_t code) { return MakeSwfAction(code); }
inline CSwfActionPush* PushText(const char* text) { return MakeSwfActionPushString(text); }
inline CSwfActionPush* PushInt(int32_t v) { return MakeSwfActionPushInteger(v); }
inline CSwfActionPush* PushUndefined() {
    CSwfActionPush* push = MakeSwfActionPushNull();
    push->type = 3;
    return push;
}

// Action codes.
enum : int32_t {
    kActNextFrame = 0x04, kActPlay = 0x06, kActStop = 0x07, kActStopSounds = 0x09, kActAdd = 0x0A,
    kActSubtract = 0x0B, kActMultiply = 0x0C, kActDivide = 0x0D, kActLess = 0x0F, kActAnd = 0x10,
    kActOr = 0x11, kActNot = 0x12, kActStringEquals = 0x13, kActPop = 0x17, kActToInteger = 0x18,
    kActGetVariable = 0x1C, kActSetVariable = 0x1D, kActSetTarget2 = 0x20, kActStringAdd = 0x21,
    kActTrace = 0x26, kActRandom = 0x30, kActGetTime = 0x34, kActCallFunction = 0x3D, kActReturn = 0x3E,
    kActModulo = 0x3F, kActNewObject = 0x40, kActDefineLocal2 = 0x41, kActInitArray = 0x42,
    kActInitObject = 0x43, kActTypeOf = 0x44, kActEnumerate2 = 0x55, kActAdd2 = 0x47, kActEquals2 = 0x49,
    kActToNumber = 0x4A, kActToString = 0x4B, kActPushDuplicate = 0x4C, kActStackSwap = 0x4D,
    kActGetMember = 0x4E, kActSetMember = 0x4F, kActIncrement = 0x50, kActDecrement = 0x51,
    kActCallMethod = 0x52, kActNewMethod = 0x53, kActInstanceOf = 0x54, kActBitAnd = 0x60, kActBitOr = 0x61,
    kActBitXor = 0x62, kActBitLShift = 0x63, kActBitRShift = 0x64, kActBitURShift = 0x65,
    kActStrictEquals = 0x66, kActGreater = 0x67, kActDelete = 0x3A, kActDelete2 = 0x3B, kActThrow = 0x2A,
};

// A break or continue whose target is not known yet: the fix-ups give it its offset and clear the mark.
constexpr int32_t kPendingBreak = 114;
constexpr int32_t kPendingContinue = 115;
class CPendingJump final : public CSwfActionJump {
public:
    explicit CPendingJump(int32_t mark) : pending(mark) {}
    int32_t pending;
};
