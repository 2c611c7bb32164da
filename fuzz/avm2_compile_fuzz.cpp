// libFuzzer target: any text compiled for the Flash 9 export (its classes as classes, its code as a
// document class's constructor with the variables as script globals, its functions as methods), then
// the block written. In every method body each branch must land on an instruction, each backward
// branch on a label, and the instructions must end with the code; nothing may stop the program.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codegen/abc_writer.h"
#include "codegen/avm2_compiler.h"
#include "core/byte_stream.h"
#include "fuzz_common.h"
#include "object/deferred_release.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "values/value_units.h"

namespace {

// Compiles the input as one script three ways into a single ABC writer, then walks the bytes of
// the finished method bodies. CheckBodies finds the code inside each body, and CheckCode steps
// through it using OperandShape and ReadU30 to find where instructions start. Branch targets are
// judged only after that walk, because a forward branch may point at code not yet reached. A
// broken rule prints the body's index and aborts, which libFuzzer reports as a crash.
int32_t ReadU30(const uint8_t* p, int32_t length, int32_t& at) {
    int32_t value = 0;
    // Each byte gives seven bits, lowest group first, and a clear top bit ends the number: 0x85
    // 0x01 gives 5 + (1 << 7) = 133. Reading stops after five bytes or at length, leaving at just
    // past the last byte used.
    for (int32_t shift = 0; shift < 35 && at < length; shift += 7) {
        uint8_t b = p[at++];
        value |= static_cast<int32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return value;
}

// The operand shape of an opcode: 0 none, 1 one byte, 2 one U30, 3 two U30, 4 a branch; -1 unknown.
int32_t OperandShape(uint8_t op) {
    if (op >= 0x0C && op <= 0x1A) return 4;
    if (op >= 0xD0 && op <= 0xD7) return 0;
    switch (op) {
        case 0x24: return 1;
        case 0x04: case 0x05: case 0x08: case 0x25: case 0x2C: case 0x2D: case 0x2E: case 0x2F: case 0x40:
        case 0x41: case 0x42: case 0x49: case 0x55: case 0x56: case 0x58: case 0x5D: case 0x5E: case 0x60:
        case 0x61: case 0x62: case 0x63: case 0x65: case 0x66: case 0x68: case 0x6C: case 0x6D: case 0x80:
        case 0x92: case 0x94: case 0xC2: case 0xC3:
            return 2;
        case 0x32: case 0x45: case 0x46: case 0x4A: case 0x4C: case 0x4E: case 0x4F: return 3;
        case 0x09: case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20: case 0x21: case 0x23: case 0x26:
        case 0x27: case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x30: case 0x47: case 0x48: case 0x64:
        case 0x70: case 0x73: case 0x74: case 0x75: case 0x76: case 0x78: case 0x81: case 0x82: case 0x84:
        case 0x85: case 0x87: case 0x88: case 0x90: case 0x91: case 0x93: case 0x95: case 0x96: case 0x97:
        case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5: case 0xA6: case 0xA7: case 0xA8:
        case 0xA9: case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF: case 0xB0: case 0xB1:
        case 0xB3: case 0xB4: case 0xC0: case 0xC1:
            return 0;
        // Without a shape the start of the next instruction can't be found, so CheckCode gives up
        // on the body here.
        default: return -1;
    }
}

// The problem of one method body's code, empty when there is none.
std::string CheckCode(const uint8_t* code, int32_t length) {
    std::vector<bool> starts(static_cast<size_t>(length) + 1, false);
    std::vector<std::pair<int32_t, int32_t>> branches;  // branch position, target
    int32_t at = 0;
    while (at < length) {
        starts[static_cast<size_t>(at)] = true;
        int32_t position = at;
        uint8_t op = code[at++];
        switch (OperandShape(op)) {
            case 0: break;
            // This may step past length; the loop then ends and the comparison after it reports
            // the overrun.
            case 1: ++at; break;
            case 2: ReadU30(code, length, at); break;
            case 3:
                ReadU30(code, length, at);
                ReadU30(code, length, at);
                break;
            case 4: {
                // The three offset bytes are read directly, without ReadU30's bound, so their
                // presence is checked first.
                if (at + 3 > length) return "branch cut off at " + std::to_string(position);
                int32_t offset = code[at] | (code[at + 1] << 8) | (code[at + 2] << 16);
                // The offset is a signed 24-bit number counted from the end of the branch. For a
                // branch at 10 with bytes FA FF FF, 0xFFFFFA becomes -6, at is 14 after the
                // operand, and the target is 8.
                if (offset & 0x800000) offset -= 0x1000000;
                at += 3;
                branches.push_back({position, at + offset});
                break;
            }
            default: return "unknown opcode " + std::to_string(op) + " at " + std::to_string(position);
        }
    }
    if (at != length) return "the last instruction runs past the code";
    for (auto [position, target] : branches) {
        // A target equal to length is refused too, so a branch to the end of the code needs a real
        // instruction there. The range test must come first, as it guards the index into starts.
        if (target < 0 || target >= length || !starts[static_cast<size_t>(target)])
            return "branch at " + std::to_string(position) + " lands off an instruction";
        // A branch to its own position counts as backward and fails, since the byte there is the
        // branch opcode and not the label 0x09.
        if (target <= position && code[target] != 0x09)
            return "backward branch at " + std::to_string(position) + " lands off a label";
    }
    return "";
}

void CheckBodies(const CAbcWriter& w) {
    for (int32_t i = 0; i < w.methodBodies.Count(); ++i) {
        const auto* p = static_cast<const uint8_t*>(w.methodBodies.Block(i));
        int32_t length = w.methodBodies.Length(i);
        int32_t at = 0;
        // Five U30 fields come before the code length; their values don't matter here, but reading
        // them moves at to the right place.
        for (int32_t k = 0; k < 5; ++k) ReadU30(p, length, at);
        int32_t codeLength = ReadU30(p, length, at);
        // A five-byte U30 can fill the sign bit, so a negative length is possible and is refused
        // before it is used.
        if (codeLength < 0 || at + codeLength > length) {
            fprintf(stderr, "body %d: code length past the body\n", i);
            abort();
        }
        std::string problem = CheckCode(p + at, codeLength);
        if (!problem.empty()) {
            fprintf(stderr, "body %d: %s\n", i, problem.c_str());
            abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs this setup on the first input only; later inputs reuse the
    // units, prototypes and keyword tables.
    static bool ready = [] {
        fuzz::Begin();
        fuzz::UseScratchFolders();
        CreateSharedUnits();
        RegisterPrototypes();
        InitScriptKeywordTables();
        InitScriptRuntime();
        return true;
    }();
    (void)ready;
    fuzz::Begin();
    // The input has no terminating zero, so it is copied into a string that supplies one; the
    // script's text therefore ends at the first zero byte of the input.
    std::string source(reinterpret_cast<const char*>(data), size);
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(source.c_str());
    {
        CAbcWriter w;
        w.Init();
        w.AddMultiname("flash.display.Sprite");
        w.AddGlobal("Main", kAbcTraitClass);
        CScriptContext ctx;
        CompileClassesToAvm2(script, w, nullptr, &ctx);
        CAvm2MethodCode body;
        CompileScriptToAvm2(script, w, body, nullptr, &ctx, kAvm2VariablesAsGlobals);
        // This operand-free instruction closes the code, so a branch to the end of the compiled
        // statements has an instruction to land on.
        body.code.WriteByte(0x47);
        bool methodsOk = true;
        CompileMethodsToAvm2(script, w, nullptr, 9, &ctx, methodsOk);
        int32_t constructor = w.AddMethodBody(nullptr, body.code, 9, body.maxStack, body.localCount, 1 + body.scopeDepth);
        CByteStream classCode;
        classCode.WriteByte(0xD0);
        classCode.WriteByte(0x30);
        classCode.WriteByte(0x47);
        int32_t classInit = w.AddMethodBody(nullptr, classCode, 8, 1, 1, 1);
        // AddClass takes the indices of both bodies, so they have to be added to the writer first.
        w.AddClass("Main", "Sprite", constructor, classInit, true);
        w.BuildScript(nullptr);
        // The bodies are checked before the block is written, so a structure problem is reported
        // ahead of any failure in Write.
        CheckBodies(w);
        CByteStream block;
        w.Write(block, kAbcVersion);
    }
    ReleaseReference(script);
    ReleaseDeferred();
    return 0;
}
