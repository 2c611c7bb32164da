// The array and element methods of the script language that ActionScript 2 lacks: inline rewrites onto
// AS2 methods and properties, and functions installed once on Array.prototype that a call reaches as
// an ordinary method.
#include <cstring>

#include "codegen/avm1_compiler.h"
#include "codegen/avm1_internal.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/compiled_units.h"
#include "script/result_unit.h"
#include "script/statement_list.h"
#include "script/token_units.h"

namespace {

// The installed functions: their names and the source of their bodies (one argument, the array as this).
struct InstalledMethod {
    const char* name;
    const char* source;
};

// The searches compare with ==, so the text "1" matches the number 1, and they answer -1 when
// nothing matches. The forward loops can read the length once into n because they return right
// after a splice. removeAll carries on after a splice, so it runs from the end: the items that
// move down were already tested, and both fives go from [5, 5, 7].
const InstalledMethod kInstalled[] = {
    {"findValue",
     "function t(v) { var i = 0; var n = this.length; while (i < n) { if (this[i] == v) return i; i++; } "
     "return -1; }"},
    {"indexOf",
     "function t(v) { var i = 0; var n = this.length; while (i < n) { if (this[i] == v) return i; i++; } "
     "return -1; }"},
    {"findLastValue",
     "function t(v) { var i = this.length - 1; while (i >= 0) { if (this[i] == v) return i; i--; } return -1; }"},
    {"lastIndexOf",
     "function t(v) { var i = this.length - 1; while (i >= 0) { if (this[i] == v) return i; i--; } return -1; }"},
    {"removeAll",
     "function t(v) { var i = this.length - 1; while (i >= 0) { if (this[i] == v) this.splice(i, 1); i--; } }"},
    {"removeLastValue",
     "function t(v) { var i = this.length - 1; while (i >= 0) { if (this[i] == v) { this.splice(i, 1); "
     "return i; } i--; } return -1; }"},
    {"removeValue",
     "function t(v) { var i = 0; var n = this.length; while (i < n) { if (this[i] == v) { this.splice(i, 1); "
     "return i; } i++; } return -1; }"},
};

bool IsInstalledName(const char* name) {
    for (const InstalledMethod& m : kInstalled)
        if (strcmp(m.name, name) == 0) return true;
    return false;
}

// The records of an anonymous function value compiled from a declaration's source.
bool CompileTemplateFunction(const char* source, ActionList& out, CScriptContext* ctx) {
    // The reference is held until the function's records are in out, because the function unit
    // found below belongs to this script's lowered statements.
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(source);
    bool ok = CompileScript(script, 4, ctx) && LowerStatements(script, nullptr, 0, -1, 4, script, ctx);
    CScriptUnit& top = script->Runtime().statements;
    CFunctionUnit* function = nullptr;
    // Testing ok in the condition keeps a failed compile from walking statements that were not
    // lowered. The function then stays null and the answer is false.
    for (int32_t i = 0; ok && i < top.loweredStatements.Count(); ++i) {
        CCollectionUnit* statement = static_cast<CCollectionUnit*>(top.loweredStatements.At(i));
        if (statement->Count() > 1 && statement->At(1)->GetTypeId() == kTypeFunctionUnit)
            function = static_cast<CFunctionUnit*>(statement->At(1));
    }
    if (function) {
        Avm1Compiler c;
        c.script = script;
        c.owner = nullptr;
        c.ctx = ctx;
        CompileFunctionUnit(c, out, function, "", false);
    }
    ReleaseReference(script);
    return function != nullptr;
}

// Leaves the object below and the name on top, the order that both CallMethod and SetMember expect
// under their remaining operands.
void PushObjectAndName(Avm1Compiler& c, CResultUnit* call, ActionList& out, const char* name) {
    EmitObject(c, call->base, out, nullptr);
    out.Add(PushText(name));
}

// The caller pushes the arguments beforehand, last one first, so that the first argument lies just
// under the count. The method's result is left on the stack, and the callers here pop it.
void CallOnObject(Avm1Compiler& c, CResultUnit* call, ActionList& out, int32_t count, const char* method) {
    out.Add(PushInt(count));
    PushObjectAndName(c, call, out, method);
    out.Add(Code(kActCallMethod));
}

// Raises the counter /:_top_depth, creates an empty clip named after the new value at that depth,
// and leaves the clip on the stack. With the counter at 5 it becomes 6 and the call is
// createEmptyMovieClip("_child6", 6).
void EmitCreateMovie(Avm1Compiler& c, CResultUnit* call, ActionList& out) {
    auto depthName = [&]() {
        out.Add(PushText("_child"));
        out.Add(PushText("/:_top_depth"));
        out.Add(Code(kActGetVariable));
        out.Add(Code(kActStringAdd));
    };
    // Three copies of the variable's name are needed: the top one reads the old value, the next is
    // the target of SetVariable, and the last reads the raised value back as the depth argument.
    out.Add(PushText("/:_top_depth"));
    out.Add(Code(kActPushDuplicate));
    out.Add(Code(kActPushDuplicate));
    out.Add(Code(kActGetVariable));
    out.Add(Code(kActIncrement));
    out.Add(Code(kActSetVariable));
    out.Add(Code(kActGetVariable));
    depthName();
    CallOnObject(c, call, out, 2, "createEmptyMovieClip");
    out.Add(Code(kActPop));
    // The clip is fetched as a member of the object under the same name. Rebuilding the name works
    // because the counter has not moved since the call.
    EmitObject(c, call->base, out, nullptr);
    depthName();
    out.Add(Code(kActGetMember));
}

// Converts the object's own origin (0, 0) to stage coordinates and leaves one axis of the result.
// The point is kept in the script variable _point, which this overwrites.
void EmitGlobalPoint(Avm1Compiler& c, CResultUnit* call, ActionList& out, const char* axis) {
    out.Add(PushText("_point"));
    out.Add(PushInt(0));
    out.Add(PushText("Object"));
    out.Add(Code(kActNewObject));
    out.Add(Code(kActSetVariable));
    out.Add(PushText("_point"));
    // SetMember consumes its object, so the point is pushed three times: one copy for x, one for y
    // and one for the call.
    out.Add(Code(kActGetVariable));
    out.Add(Code(kActPushDuplicate));
    out.Add(Code(kActPushDuplicate));
    out.Add(PushText("x"));
    out.Add(PushInt(0));
    out.Add(Code(kActSetMember));
    out.Add(PushText("y"));
    out.Add(PushInt(0));
    out.Add(Code(kActSetMember));
    // The third copy of the point is the argument of localToGlobal.
    CallOnObject(c, call, out, 1, "localToGlobal");
    out.Add(Code(kActPop));
    // localToGlobal changes the point in place and its own result was dropped, so the coordinate
    // is read from the variable again.
    out.Add(PushText("_point"));
    out.Add(Code(kActGetVariable));
    out.Add(PushText(axis));
    out.Add(Code(kActGetMember));
}

// SetMember leaves nothing on the stack, which is why show and hide count as templates without a
// value.
void SetVisible(Avm1Compiler& c, CResultUnit* call, ActionList& out, bool visible) {
    PushObjectAndName(c, call, out, "_visible");
    out.Add(PushInt(visible ? 1 : 0));
    out.Add(Code(kActSetMember));
}

}  // namespace

// Answers false with nothing emitted when the name has no template, so the caller can compile an
// ordinary call. Otherwise the code leaves exactly one value, or none when discard is set.
// Templates are chosen by method name, not by the type of the object; clear must also have no
// arguments.
bool EmitMethodTemplate(Avm1Compiler& c, CResultUnit* call, ActionList& out, bool discard) {
    const char* name = call->name.data;
    bool value = true;
    if (strcmp(name, "getProperty") == 0) {
        EmitObject(c, call->base, out, nullptr);
        CompileBoundList(c, out, call->arguments);
        out.Add(Code(kActGetMember));
    } else if (strcmp(name, "show") == 0 || strcmp(name, "hide") == 0) {
        SetVisible(c, call, out, name[0] == 's');
        value = false;
    } else if (strcmp(name, "remove") == 0 || strcmp(name, "removeAt") == 0) {
        CompileBoundList(c, out, call->arguments);
        // The element is read before splice removes it and stays below as the result. For index 2
        // the stack goes 2 2, then 2 a[2], then a[2] 2, then a[2] 1 2, which calls splice(2, 1).
        // The object's expression is evaluated twice.
        out.Add(Code(kActPushDuplicate));
        EmitObject(c, call->base, out, nullptr);
        out.Add(Code(kActStackSwap));
        out.Add(Code(kActGetMember));
        out.Add(Code(kActStackSwap));
        out.Add(PushInt(1));
        out.Add(Code(kActStackSwap));
        CallOnObject(c, call, out, 2, "splice");
        out.Add(Code(kActPop));
    } else if (strcmp(name, "insert") == 0) {
        // The arguments arrive first argument on top: index, then the value below it.
        CompileBoundList(c, out, call->arguments);
        // Slips a delete count of zero between index and value, giving splice(index, 0, value),
        // which moves later items up and removes none.
        out.Add(PushText("0"));
        out.Add(Code(kActStackSwap));
        CallOnObject(c, call, out, 3, "splice");
        out.Add(Code(kActPop));
        value = false;
    } else if (strcmp(name, "top") == 0 || strcmp(name, "last") == 0) {
        // One copy of the object gives length - 1 and the other is indexed with it. An empty array
        // asks for member -1 and so yields undefined.
        EmitObject(c, call->base, out, nullptr);
        out.Add(Code(kActPushDuplicate));
        out.Add(PushText("length"));
        out.Add(Code(kActGetMember));
        out.Add(Code(kActDecrement));
        out.Add(Code(kActGetMember));
    } else if (strcmp(name, "clear") == 0 && call->argumentCount == 0) {
        // splice with a start of 0 and no count removes everything from the first item on, so the
        // same array object is emptied in place.
        out.Add(PushInt(0));
        CallOnObject(c, call, out, 1, "splice");
        out.Add(Code(kActPop));
        value = false;
    } else if (strcmp(name, "createMovie") == 0) {
        EmitCreateMovie(c, call, out);
    } else if (strcmp(name, "globalX") == 0 || strcmp(name, "globalY") == 0) {
        EmitGlobalPoint(c, call, out, name[6] == 'X' ? "x" : "y");
    } else {
        // The installed methods (findValue, removeValue ...) are ordinary method calls.
        (void)IsInstalledName;
        return false;
    }
    // Evens out the stack: a value nobody wants is popped, and a template without a value supplies
    // undefined where one is expected.
    if (value && discard) out.Add(Code(kActPop));
    if (!value && !discard) out.Add(PushUndefined());
    return true;
}

void AppendAvm1MethodTemplates(CSwfRecordList& actions, CScriptContext* ctx) {
    ActionList out;
    CString names;
    for (const InstalledMethod& m : kInstalled) {
        out.Add(PushText("Array"));
        out.Add(Code(kActGetVariable));
        out.Add(PushText("prototype"));
        out.Add(Code(kActGetMember));
        out.Add(PushText(m.name));
        // SetMember takes object, name and value, so a body that fails to compile is replaced by
        // undefined to keep the stack in step.
        if (!CompileTemplateFunction(m.source, out, ctx)) out.Add(PushUndefined());
        out.Add(Code(kActSetMember));
        if (names.length > 0) names += ",";
        names += m.name;
    }
    // ASSetPropFlags(Array.prototype, "findValue,...", 1): hidden from for-in.
    out.Add(PushInt(1));
    out.Add(PushText(names.data));
    out.Add(PushText("Array"));
    out.Add(Code(kActGetVariable));
    out.Add(PushText("prototype"));
    out.Add(Code(kActGetMember));
    out.Add(PushInt(3));
    out.Add(PushText("ASSetPropFlags"));
    out.Add(Code(kActCallFunction));
    out.Add(Code(kActPop));
    out.MoveTo(actions);
}
