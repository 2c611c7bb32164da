// Built-in calls in Flash 9 code: each becomes the ActionScript 3 call the AS3 writer writes for it
// (a global or package function, a Math method, the poll list, a URL request), so that the compiled
// code and the written source behave alike. A built-in with no such form is reported and the
// compilation fails rather than leaving a silent undefined.
#include <cstring>
#include <vector>

#include "codegen/abc_writer.h"
#include "codegen/avm2_internal.h"
#include "object/unit_messages.h"
#include "script/builtins.h"
#include "script/result_unit.h"
#include "values/collection_unit.h"

namespace avm2 {

namespace {

void CallOf(Avm2Compiler& c, CByteStream& s, int32_t name, int32_t n, bool discard) {
    OpU30(c, s, discard ? 0x4F : 0x46, name, discard ? -n - 1 : -n);
    WriteU30(s, n);
}

// findpropstrict name, the arguments (bound first deepest), callproperty or callpropvoid.
void CallByName(Avm2Compiler& c, CByteStream& s, CResultUnit* r, int32_t name, bool discard) {
    OpU30(c, s, 0x5D, name, 1);
    CompileBoundList(c, s, r->arguments);
    CallOf(c, s, name, r->argumentCount, discard);
}

void DropIfDiscarded(Avm2Compiler& c, CByteStream& s, bool discard) {
    if (discard) Op(c, s, 0x29, -1);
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
    CallOf(c, s, Name(c, name), n, false);
    if (!degreesIn) {
        OpU30(c, s, 0x2F, c.writer->DoubleIndex(57.295779513), 1);
        Op(c, s, 0xA2, -1);
    }
}

// The arguments into temporaries, first argument in the first register.
std::vector<int32_t> ArgumentsToTemps(Avm2Compiler& c, CByteStream& s, CResultUnit* r) {
    CompileBoundList(c, s, r->arguments);
    std::vector<int32_t> temps;
    for (int32_t i = 0; i < r->argumentCount; ++i) temps.push_back(c.AllocTemp());
    for (int32_t i = r->argumentCount - 1; i >= 0; --i) SetLocal(c, s, temps[i]);
    return temps;
}

void ReleaseTemps(Avm2Compiler& c, CByteStream& s, const std::vector<int32_t>& temps) {
    for (int32_t t : temps) OpU30(c, s, 0x08, t, 0);  // kill
    if (!temps.empty()) c.highWater = temps.front();
}

// (r << 16) + (g << 8) + b.
void EmitRgb(Avm2Compiler& c, CByteStream& s, CResultUnit* r) {
    CompileBoundList(c, s, r->arguments);
    int32_t blue = c.AllocTemp();
    SetLocal(c, s, blue);
    Op(c, s, 0x2B, 0);
    PushInteger(c, s, 16);
    Op(c, s, 0xA5, -1);
    Op(c, s, 0x2B, 0);
    PushInteger(c, s, 8);
    Op(c, s, 0xA5, -1);
    Op(c, s, 0xA0, -1);
    GetLocal(c, s, blue);
    Op(c, s, 0xA0, -1);
    ReleaseTemps(c, s, {blue});
}

// navigateToURL(new URLRequest(url), window); a third argument sets the request's method.
void EmitGetUrl(Avm2Compiler& c, CByteStream& s, CResultUnit* r, bool discard) {
    std::vector<int32_t> temps = ArgumentsToTemps(c, s, r);
    int32_t navigate = c.writer->AddMultiname("flash.net.navigateToURL");
    int32_t request = c.writer->AddMultiname("flash.net.URLRequest");
    OpU30(c, s, 0x5D, navigate, 1);
    OpU30(c, s, 0x5D, request, 1);
    GetLocal(c, s, temps[0]);
    OpU30(c, s, 0x4A, request, -1);
    WriteU30(s, 1);
    if (temps.size() > 2) {
        Op(c, s, 0x2A, 1);
        GetLocal(c, s, temps[2]);
        OpU30(c, s, 0x61, Name(c, "method"), -2);
    }
    int32_t n = 1;
    if (temps.size() > 1) {
        GetLocal(c, s, temps[1]);
        n = 2;
    }
    CallOf(c, s, navigate, n, discard);
    ReleaseTemps(c, s, temps);
}

// Math.floor(Math.random() * n): a whole number from 0 up to n.
void EmitRandom(Avm2Compiler& c, CByteStream& s, CResultUnit* r) {
    int32_t math = Name(c, "Math");
    OpU30(c, s, 0x60, math, 1);
    OpU30(c, s, 0x60, math, 1);
    CallOf(c, s, Name(c, "random"), 0, false);
    CompileBoundList(c, s, r->arguments);
    Op(c, s, 0xA2, -1);
    CallOf(c, s, Name(c, "floor"), 1, false);
}

// The player's functions of a package, called by their full name.
const char* PackagePath(int32_t id) {
    switch (id) {
        case kBuiltinGetTimer: return "flash.utils.getTimer";
        case kBuiltinFscommand: return "flash.system.fscommand";
        case kBuiltinNavigateToURL: return "flash.net.navigateToURL";
        case kBuiltinSendToURL: return "flash.net.sendToURL";
        case kBuiltinDescribeType: return "flash.utils.describeType";
        case kBuiltinGetDefinitionByName: return "flash.utils.getDefinitionByName";
        case kBuiltinGetQualifiedClassName: return "flash.utils.getQualifiedClassName";
        default: return nullptr;
    }
}

}  // namespace

void ReportUnavailable(Avm2Compiler& c, const char* name) {
    ReportUnitError(c.ctx, "The function '%s()' is not available for Flash export", name ? name : "");
    c.failed = true;
}

void EmitBuiltinAvm2(Avm2Compiler& c, CByteStream& s, CResultUnit* r, bool discard) {
    int32_t n = r->argumentCount;
    switch (r->slot) {
        case kBuiltinTrace: {
            int32_t trace = Name(c, "trace");
            OpU30(c, s, 0x5D, trace, 1);
            CompileBoundList(c, s, r->arguments);
            CallOf(c, s, trace, n, true);
            if (!discard) Op(c, s, 0x21, 1);
            return;
        }
        case kBuiltinInt:
        case kBuiltinString:
        case kBuiltinNumber:
        case kBuiltinIsNaN: CallByName(c, s, r, Name(c, r->name.data), discard); return;
        case kBuiltinSin:
        case kBuiltinCos:
        case kBuiltinTan:
            if (n != 1) break;
            MathCall(c, s, r, r->slot == kBuiltinSin ? "sin" : r->slot == kBuiltinCos ? "cos" : "tan", true);
            DropIfDiscarded(c, s, discard);
            return;
        case kBuiltinAtan2:
            if (n != 2) break;
            MathCall(c, s, r, "atan2", false);
            DropIfDiscarded(c, s, discard);
            return;
        case kBuiltinRGB:
            if (n != 3) break;
            EmitRgb(c, s, r);
            DropIfDiscarded(c, s, discard);
            return;
        case kBuiltinRandom:
            if (n != 1) break;
            EmitRandom(c, s, r);
            DropIfDiscarded(c, s, discard);
            return;
        case kBuiltinPollObject:
        case kBuiltinPollRemove:
            if (n != 1) break;
            OpU30(c, s, 0x60, Name(c, "poll_objects"), 1);
            CompileBoundList(c, s, r->arguments);
            CallOf(c, s, Name(c, r->slot == kBuiltinPollObject ? "push" : "removeValue"), 1, discard);
            return;
        case kBuiltinGetURL:
            if (n < 1 || n > 3) break;
            EmitGetUrl(c, s, r, discard);
            return;
        case kBuiltinRestart:
            // The document class's own restart(): it resets the sprites and plays from the first frame.
            if (n != 0) break;
            CallByName(c, s, r, Name(c, "restart"), discard);
            return;
        case kBuiltinStopAllSound:
            if (n != 0) break;
            OpU30(c, s, 0x60, c.writer->AddMultiname("flash.media.SoundMixer"), 1);
            CallOf(c, s, Name(c, "stopAll"), 0, discard);
            return;
        default:
            if (const char* path = PackagePath(r->slot)) {
                CallByName(c, s, r, c.writer->AddMultiname(path), discard);
                return;
            }
            break;
    }
    ReportUnavailable(c, r->name.data);
    // The stack stays as the caller expects, though no file is written from this code.
    if (!discard) Op(c, s, 0x21, 1);
}

}  // namespace avm2
