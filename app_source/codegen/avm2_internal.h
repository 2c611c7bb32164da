// What the parts of the "Flash 9" compiler share: the compiler state of one method body, the code
// being built with its waiting branches, and the emitters the expression, built-in, statement and
// method parts call in each other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/byte_stream.h"

class CAbcWriter;
class CActionScript;
class CCollectionUnit;
class CDefineVariable;
class CFunctionUnit;
class CObject;
class CResultUnit;
class CScriptContext;
class CScriptUnit;

namespace avm2 {

constexpr int32_t kBranchSize = 4;  // opcode and 24-bit offset
constexpr int32_t kInLoop = 4;
constexpr int32_t kInSwitch = 8;
constexpr int32_t kInMethod = 16;

// Code being built: the bytes and the branches waiting for their targets (key 114 break, 115
// continue; the offset is the code position just after the branch's operand).
struct Block {
    CByteStream code;
    std::vector<std::pair<int32_t, int32_t>> pending;
    int32_t continuePosition = -1;
    // For the body of a switch: each case's value code (none for default) and its offset.
    std::vector<std::pair<std::unique_ptr<CByteStream>, int32_t>>* cases = nullptr;
    bool defaultSeen = false;
};

struct Avm2Compiler {
    CActionScript* script = nullptr;
    CAbcWriter* writer = nullptr;
    CObject* owner = nullptr;
    CScriptContext* ctx = nullptr;
    int32_t depth = 0;
    int32_t maxDepth = 1;
    int32_t extraScope = 0;
    std::vector<std::string> locals;      // register i + 1
    std::vector<std::string> localTypes;  // the declared type of each local, empty when untyped
    int32_t highWater = 1;            // first free register above the locals
    int32_t registerCount = 1;        // registers used so far, temporaries included
    std::vector<int32_t> pendingStores;
    // Top-level variables are globals of the script (slots of the global object) rather than
    // registers, so that the methods compiled beside the code reach them by name.
    bool variablesAsGlobals = false;
    // Compiling the initialisers of a class's variables: the variables are slots of the class, not
    // locals.
    bool classMembers = false;
    // With classMembers: the declared variables become pending slots of the class.
    bool memberSlots = false;
    // The member names of the class whose methods are compiled: they are reached on this, never as
    // script globals of the same name.
    const std::vector<std::string>* members = nullptr;
    // The with blocks open, and how many were open when each enclosing loop or switch began: a break
    // or continue leaves the ones opened since.
    int32_t withDepth = 0;
    std::vector<int32_t> breakWith;
    std::vector<int32_t> continueWith;
    // The object and index registers of the enumerations started and not yet looped over.
    std::vector<std::pair<int32_t, int32_t>> enumerations;
    // How many of them belong to loops being compiled: a loop takes only one started after those.
    size_t claimedEnumerations = 0;
    // Set after a reported error: the compilation goes on and answers false at its end.
    bool failed = false;
    // The repeat detection: the last constant push or local read, the stream it went into and that
    // stream's length just after it. Any other write, a block appended or bytes removed forget it.
    struct Repeat {
        const CByteStream* stream = nullptr;
        int32_t end = 0;
        uint8_t op = 0;
        int32_t operand = 0;
        bool integer = false;  // an integer push of the value
        int32_t value = 0;
    } repeat;
    void ForgetRepeat() { repeat.stream = nullptr; }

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
    int32_t AddLocal(const char* name, const char* type = nullptr) {
        int32_t r = FindLocal(name);
        if (r > 0) return r;
        locals.push_back(name);
        localTypes.push_back(type ? type : "");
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

// The declared type of the local in register r ("" when untyped).
const std::string& LocalType(const Avm2Compiler& c, int32_t r);
// The default value of the local in register r by its declared type, stored into it.
void DefaultAvm2Value(Avm2Compiler& c, CByteStream& s, int32_t r);

void WriteU30(CByteStream& s, int32_t v);
void Op(Avm2Compiler& c, CByteStream& s, uint8_t op, int32_t delta);
void OpU30(Avm2Compiler& c, CByteStream& s, uint8_t op, int32_t operand, int32_t delta);
void GetLocal(Avm2Compiler& c, CByteStream& s, int32_t r);
void SetLocal(Avm2Compiler& c, CByteStream& s, int32_t r);
void Branch(CByteStream& s, uint8_t op, int32_t offset);
// Appends a block compiled apart; what was pushed last is forgotten (a branch may land after it).
void Append(Avm2Compiler& c, CByteStream& s, const CByteStream& block);
// A push of a pool constant (pushstring, pushuint, pushdouble): dup when the same push was written
// just before into the same stream.
void PushConstant(Avm2Compiler& c, CByteStream& s, uint8_t op, int32_t index);
int32_t Name(Avm2Compiler& c, const char* name);
void PushInteger(Avm2Compiler& c, CByteStream& s, int32_t v);

void CompileBoundList(Avm2Compiler& c, CByteStream& s, CCollectionUnit& list);
void CompileArgumentList(Avm2Compiler& c, CByteStream& s, CCollectionUnit& list, int32_t n);
// The instructions of a reference; in target mode the assignment kind it leaves for the store.
int32_t LowerReference(Avm2Compiler& c, CByteStream& s, CResultUnit* r, bool discard);
// Reports that a name has no Flash 9 form ("The function 'name()' is not available for Flash export")
// and marks the compilation failed.
void ReportUnavailable(Avm2Compiler& c, const char* name);

// The instructions of a built-in call, its arguments included.
void EmitBuiltinAvm2(Avm2Compiler& c, CByteStream& s, CResultUnit* call, bool discard);

// A script variable: a local, a global of the script, or (for class members) nothing.
void DeclareVariable(Avm2Compiler& c, CDefineVariable* declaration);
// Binds the statement's tokens from index; false after a reported error.
bool Bind(Avm2Compiler& c, CCollectionUnit& tokens, int32_t index, CCollectionUnit& out, int32_t flags);

// Statement lists.
void CompileExpressionStatement(Avm2Compiler& c, CCollectionUnit& tokens, CByteStream& s);
bool CompileList(Avm2Compiler& c, CScriptUnit* list, Block& out, int32_t flags);
void CollectLocals(Avm2Compiler& c, CScriptUnit* list);

// While a script is lowered for Flash 9 its class declarations stay with this compiler: the Flash 8
// export's class compiler, installed at start-up, is set aside and put back afterwards.
class Flash8ClassesAside {
public:
    Flash8ClassesAside();
    ~Flash8ClassesAside();
    Flash8ClassesAside(const Flash8ClassesAside&) = delete;
    Flash8ClassesAside& operator=(const Flash8ClassesAside&) = delete;
};

// The method body of a function: answers the method index, -1 after a reported error.
int32_t CompileFunctionMethod(Avm2Compiler& outer, CFunctionUnit* function, int32_t initialScopeDepth,
                              int32_t kindBits);

}  // namespace avm2
