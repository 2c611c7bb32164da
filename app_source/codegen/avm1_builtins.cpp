// Built-in function calls of the script language as AVM1 records. The arguments are already on the
// stack, first argument deepest.
#include "codegen/avm1_internal.h"
#include "script/builtins.h"
#include "script/result_unit.h"
#include "swf/export_walk.h"
#include "swf/swf_export.h"
#include "timeline/project.h"

namespace {

constexpr double kDegreesToRadians = 0.0174532925;
constexpr double kRadiansToDegrees = 57.295779513;

void CallMathMethod(ActionList& out, int32_t count, const char* name) {
    out.Add(PushInt(count));
    out.Add(PushText("Math"));
    out.Add(Code(kActGetVariable));
    out.Add(PushText(name));
    out.Add(Code(kActCallMethod));
}

// getURL(url[, target[, method]]): the method, a literal text, becomes the GetURL2 method byte.
void EmitGetUrl(CResultUnit* call, ActionList& out) {
    int32_t method = 0;
    switch (call->argumentCount) {
        case 1:
            out.Add(PushText(""));
            break;
        case 2:
            break;
        case 3: {
            CSwfActionPush* last = dynamic_cast<CSwfActionPush*>(out.Last());
            if (last && last->type == 0) {
                if (last->text == "GET") method = 1;
                else if (last->text == "POST") method = 2;
                out.DeleteLast();
            } else {
                // A method that is no literal text: sent as a plain request.
                out.Add(Code(kActPop));
            }
            break;
        }
        default:
            for (int32_t i = 0; i < call->argumentCount; ++i) out.Add(Code(kActPop));
            return;
    }
    out.Add(MakeSwfActionGetUrl2(method));
}

void EmitPoll(ActionList& out, const char* method) {
    out.Add(PushInt(1));
    out.Add(PushText("_global"));
    out.Add(Code(kActGetVariable));
    out.Add(PushText("poll_objects"));
    out.Add(Code(kActGetMember));
    out.Add(PushText(method));
    out.Add(Code(kActCallMethod));
}

// The records of the call; true when they leave a value.
bool EmitBuiltin(CResultUnit* call, ActionList& out) {
    switch (call->slot) {
        case kBuiltinTrace: out.Add(Code(kActTrace)); return false;
        case kBuiltinGetTimer: out.Add(Code(kActGetTime)); return true;
        case kBuiltinInt: out.Add(Code(kActToInteger)); return true;
        case kBuiltinString: out.Add(Code(kActToString)); return true;
        case kBuiltinNumber: out.Add(Code(kActToNumber)); return true;
        case kBuiltinRandom: out.Add(Code(kActRandom)); return true;
        case kBuiltinStopAllSound: out.Add(Code(kActStopSounds)); return false;
        case kBuiltinTellTarget: out.Add(Code(kActSetTarget2)); return false;
        case kBuiltinFscommand:
            out.Add(Code(kActStackSwap));
            out.Add(PushText("FSCommand:"));
            out.Add(Code(kActStackSwap));
            out.Add(Code(kActStringAdd));
            out.Add(Code(kActStackSwap));
            out.Add(MakeSwfActionGetUrl2(0));
            return false;
        case kBuiltinGetURL: EmitGetUrl(call, out); return false;
        case kBuiltinRGB:
            out.Add(Code(kActStackSwap));
            out.Add(PushInt(256));
            out.Add(Code(kActMultiply));
            out.Add(Code(kActAdd));
            out.Add(Code(kActStackSwap));
            out.Add(PushInt(65536));
            out.Add(Code(kActMultiply));
            out.Add(Code(kActAdd));
            return true;
        case kBuiltinSin:
        case kBuiltinCos:
        case kBuiltinTan:
            out.Add(MakeSwfActionPushDouble(kDegreesToRadians));
            out.Add(Code(kActMultiply));
            CallMathMethod(out, 1, call->slot == kBuiltinSin ? "sin" : call->slot == kBuiltinCos ? "cos" : "tan");
            return true;
        case kBuiltinAtan2:
            out.Add(Code(kActStackSwap));
            CallMathMethod(out, 2, "atan2");
            out.Add(MakeSwfActionPushDouble(kRadiansToDegrees));
            out.Add(Code(kActMultiply));
            return true;
        case kBuiltinPollObject: EmitPoll(out, "push"); return true;
        case kBuiltinPollRemove: EmitPoll(out, "removeValue"); return true;
        case kBuiltinRestart:
            out.Add(PushInt(1));
            out.Add(PushInt(1));
            out.Add(PushText("this"));
            out.Add(Code(kActGetVariable));
            out.Add(PushText("gotoAndPlay"));
            out.Add(Code(kActCallMethod));
            out.Add(Code(kActPop));
            return false;
        default:
            // The other built-ins are called by name; their arguments go first argument on top.
            if (call->argumentCount == 2) {
                out.Add(Code(kActStackSwap));
            } else if (call->argumentCount > 2) {
                for (int32_t i = 0; i < call->argumentCount; ++i) out.Add(Code(kActPop));
                out.Add(PushUndefined());
                return true;
            }
            out.Add(PushInt(call->argumentCount));
            out.Add(PushText(call->name.data));
            out.Add(Code(kActCallFunction));
            return true;
    }
}

// restart() first puts every sprite element of the owner's movie back to its start values, as the
// preview's restart does, through the export walk's reset calls; outside an export there is none.
void EmitRestartResets(CObject* owner, ActionList& out) {
    CProject* movie = nullptr;
    for (CObject* o = owner; o != nullptr && movie == nullptr; o = o->GetParent()) movie = AsProject(o);
    CSwfExport* ex = nullptr;
    for (CObject* o = movie; o != nullptr && ex == nullptr; o = o->GetParent()) {
        CProject* project = AsProject(o);
        if (project != nullptr) ex = project->swfExport;
    }
    if (ex == nullptr) return;
    CSwfRecordList resets;
    SwfReset(*ex, movie, resets);
    const int32_t first = out.Count();
    // The records change hands: marked as kept elsewhere, the list lets them go without freeing them.
    for (int32_t i = 0; i < resets.Count(); ++i) {
        auto* action = dynamic_cast<CSwfAction*>(resets.At(i));
        if (action == nullptr) continue;
        action->shared = 1;
        out.Add(action);
    }
    resets.Clear();
    for (int32_t i = first; i < out.Count(); ++i) out.At(i)->shared = 0;
}

}  // namespace

void EmitBuiltinAvm1(Avm1Compiler& c, CResultUnit* call, ActionList& out, bool discard) {
    if (call->slot == kBuiltinRestart) EmitRestartResets(c.owner, out);
    bool value = EmitBuiltin(call, out);
    if (value && discard) out.Add(Code(kActPop));
    if (!value && !discard) out.Add(PushUndefined());
}
