/*
 * Compiles class declarations of scripts into prototype objects and runs their methods, accessors
 * and constructors. CompileScriptClass starts from a copy of the base prototype, or from an empty
 * object, makes it known and then adds the members. Each name has one function unit: overriding
 * puts the old body on that unit's replaced list, and the super calls swap it back in for one run.
 * Base constructors are found through the object's list of base class names, which is shortened
 * while one of them runs. InitScriptRuntime connects all this to the object, listener and
 * reference code through hooks and has to run before scripts do.
 */
#include "script/script_class.h"
#include "script/script_context_host.h"

#include "core/string_list.h"
#include "core/text_string.h"
#include "core/vector.h"
#include "object/array.h"
#include "object/deferred_release.h"
#include "object/document_types.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/navigation.h"
#include "object/object.h"
#include "object/object_hooks.h"
#include "object/object_methods.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "object/type_tests.h"
#include "script/action_script.h"
#include "script/builtins.h"
#include "script/compile.h"
#include "script/compiled_units.h"
#include "script/engine_entry.h"
#include "script/function_call.h"
#include "script/interpreter.h"
#include "script/keyword_tables.h"
#include "script/result_unit.h"
#include "script/script_lexer.h"
#include "script/script_report.h"
#include "script/statement_list.h"
#include "script/token_units.h"
#include "script/variables.h"
#include "values/runtime/listener_queue.h"
#include "values/value_units.h"

namespace {

// Scripts whose classes went into the type registry: they live for the whole run, as the registry's
// prototypes do, since those prototypes' members run the script's code. The list keeps each of them
// owned even when its class declaration failed before any member could point back to the script.
void KeepScriptForRun(CActionScript* script) {
    // The list is never deleted, so it is still there while other static objects are destroyed at
    // exit.
    static CVector* kept = new CVector;
    // A script's classes are declared one after the other, so its entry is the last one when present.
    if (kept->Count() > 0 && kept->GetPointer(kept->Count() - 1) == script) return;
    kept->PushPointer(script);
    SetNotCounted(script);
}

// Class names whose constructor is running, in nesting order.
CStringList& ClassesUnderConstruction() {
    // One list for the whole program, since a constructor can create objects of further classes
    // before it ends.
    static CStringList list;
    return list;
}

// A missing property and one that holds something other than a function both give null, so callers
// can go straight on to their next place to look.
CFunctionUnit* FunctionProperty(CObject* object, const char* name) {
    int32_t index = object->FindProperty(name);
    if (index < 0) return nullptr;
    CUnit* value = object->PropertyValue(index);
    return value && value->IsFunction() ? static_cast<CFunctionUnit*>(value) : nullptr;
}

// A function without a script has nothing to run in and gives the null unit. The mode tells
// CallFunction whether this is a plain, accessor, constructor or super call.
CUnit* Run(CFunctionUnit* function, CObject* self, CCollectionUnit* arguments, CScriptContext* ctx, int32_t mode) {
    if (!function->script) return GetNullUnit();
    return CallFunction(function->script, function, arguments, self, ctx, mode);
}

// A result that nobody holds may still be waiting on the deferred list. It is taken off before it
// is recycled, or the list would later release a unit that is already back in its pool.
void RecycleResult(CUnit* result) {
    if (result && result->refCount == 0) {
        CancelDeferredRelease(result);
        RecycleUnit(result);
    }
}

// The body of a constructor that only calls the base constructor.
CScriptUnit* DefaultConstructorBody() {
    // One body serves all classes that declare no constructor. ConstructWithArgs recognises such a
    // class by comparing pointers with it, so it must stay a single shared unit.
    static CScriptUnit* body = [] {
        CScriptUnit* b = NewScriptUnit();
        SetNotCounted(b);
        InsertSuperCall(b);
        b->loweredMark = 1;
        return b;
    }();
    return body;
}

// Parameter names are compared, not types, so an override has to repeat the names of the base
// method.
bool SameParameters(CFunctionUnit* a, CFunctionUnit* b) { return a->parameterNames == b->parameterNames; }

// Does not release what the slot held. Callers first push an old body onto a replaced list, and
// its reference goes along with the pointer.
void SetBody(CUnit*& slot, CUnit* body) {
    if (body) AddReference(body);
    slot = body;
}

// Applies a redeclared method to the function the base class declared; false after a message.
bool OverrideMethod(CFunctionUnit* existing, CFunctionUnit* fresh, CScriptContext* ctx) {
    // Both tests come before any change, so a refused override leaves the base method as it was.
    if (!SameParameters(existing, fresh))
        return ReportUnitError(ctx, "Method '%s' override parameters do not match", existing->name.data);
    if (!(fresh->scopeBits & kScopeOverride))
        return ReportUnitError(ctx, "Method '%s' must specify 'override' to replace base method", existing->name.data);
    // The list grows from the oldest body to the newest. When C overrides a method of B that
    // already overrode one of A, it holds the bodies of A and B in that order, and C's is the
    // current one.
    existing->replacedBodies.PushPointer(existing->body);
    SetBody(existing->body, fresh->body);
    return true;
}

// The getter and setter of a name share one function unit, each with its own body and replaced
// list. Adding a setter where only a getter exists therefore needs no 'override'; the word is
// asked for only when a body of the same sort is already there.
bool AddAccessor(CFunctionUnit* existing, CFunctionUnit* fresh, CScriptContext* ctx) {
    if (fresh->declarationFlags & kFunctionGetter) {
        if (existing->getterBody) {
            if (!(fresh->scopeBits & kScopeOverride))
                return ReportUnitError(ctx, "Getter '%s' must specify 'override' to override base getter",
                                    existing->name.data);
            existing->replacedGetterBodies.PushPointer(existing->getterBody);
        }
        SetBody(existing->getterBody, fresh->getterBody);
        existing->declarationFlags |= kFunctionGetter;
    } else if (fresh->declarationFlags & kFunctionSetter) {
        if (existing->setterBody) {
            if (!(fresh->scopeBits & kScopeOverride))
                return ReportUnitError(ctx, "Setter '%s' must specify 'override' to override base setter",
                                    existing->name.data);
            existing->replacedSetterBodies.PushPointer(existing->setterBody);
        } else {
            // With no setter so far, the unit's parameters belong to something else, for a getter
            // usually an empty list. The setter's names and types take their place, and the
            // interned names are dropped because they were made from the old ones.
            existing->parameterNames.Clear();
            fresh->parameterNames.CopyTo(existing->parameterNames);
            existing->internedParameterNames.Resize(0);
            existing->parameterTypes.Clear();
            fresh->parameterTypes.CopyTo(existing->parameterTypes);
        }
        SetBody(existing->setterBody, fresh->setterBody);
        existing->declarationFlags |= kFunctionSetter;
    }
    return true;
}

// A method, getter, setter or constructor of the class body. False ends the class compilation.
bool DeclareMember(CActionScript* script, CObject* prototype, const char* className, CCollectionUnit& statement,
                   CObject* owner, int32_t exportMode, CScriptContext* ctx) {
    ctx->ResolveNotedLine();
    CString text(ctx->statement);
    int32_t line = ctx->line;
    CFunctionUnit* function = MakeDeclaredFunction(script, statement, owner, exportMode, ctx);
    // This reference lasts to the end of the method. When the declaration is merged into an
    // existing function, only its body or parameters live on there and the new unit itself can go.
    AddReference(function);
    // Lowering the body moved the context's statement into it; messages name the declaration.
    ctx->SetStatement(text.data, line);
    bool accessor = (function->declarationFlags & kFunctionAccessor) != 0;
    uint32_t flags = accessor ? kPropAccessor : 0u;
    // The prototype began as a copy of its base, so a name found here is either inherited or
    // declared earlier in this class body.
    int32_t index = prototype->FindProperty(function->name.data);
    bool ok = true;
    if (index < 0) {
        // A function named like the class is its constructor. If its body has no super call one is
        // inserted, so that the base class is constructed even when the script does not mention
        // it.
        if (function->name == className && function->body && function->body->IsScriptUnit()) {
            CScriptUnit* body = static_cast<CScriptUnit*>(function->body);
            if (!HasSuperCall(body)) InsertSuperCall(body);
        }
        prototype->SetPropertyUnit(function->name.data, function, flags | kSetInternName, ctx);
    } else if (CUnit* value = prototype->PropertyValue(index); value && value->IsFunction()) {
        CFunctionUnit* existing = static_cast<CFunctionUnit*>(value);
        if (!accessor && !(existing->declarationFlags & kFunctionAccessor))
            OverrideMethod(existing, function, ctx);
        else
            AddAccessor(existing, function, ctx);
    } else {
        // The name belongs to a property that is not a function. Nothing is replaced, and the
        // class compilation stops here.
        ReportUnitError(ctx, "Property name '%s' already declared", function->name.data);
        ok = false;
    }
    ReleaseReference(function);
    return ok;
}

// Asks for the getter body itself, so a function with only a setter, or a plain method, answers
// no.
bool HasGetterHook(CUnit* function) {
    return function && function->IsFunction() && static_cast<CFunctionUnit*>(function)->getterBody;
}
bool HasSetterHook(CUnit* function) {
    return function && function->IsFunction() && static_cast<CFunctionUnit*>(function)->setterBody;
}
// Casts without a test, so HasGetterHook has to have answered yes for this function. A caller
// without a context gets a temporary one for the length of the call.
CUnit* RunGetterHook(CUnit* function, CObject* self, CScriptContext* ctx) {
    CScriptContext own;
    if (!ctx) ctx = &own;
    return Run(static_cast<CFunctionUnit*>(function), self, nullptr, ctx, kCallGetter);
}
// The new value becomes the only argument of the setter. As with the getter, the function must
// already be known to have such a body.
void RunSetterHook(CUnit* function, CObject* self, CUnit* value, CScriptContext* ctx) {
    CScriptContext own;
    if (!ctx) ctx = &own;
    CCollectionUnit arguments;
    arguments.Push(value);
    Run(static_cast<CFunctionUnit*>(function), self, &arguments, ctx, kCallSetter);
}
// The owner is a plain pointer without a reference, so nothing else keeps it from pointing at an
// object that is gone.
void ClearFunctionOwnerHook(CUnit* function) {
    if (function && function->IsFunction()) static_cast<CFunctionUnit*>(function)->owner = nullptr;
}
// A function copied with an object's properties belongs to the copy.
void SetFunctionOwnerHook(CUnit* function, CObject* owner) {
    if (function && function->IsFunction()) static_cast<CFunctionUnit*>(function)->owner = owner;
}
// A script-declared class answers a type test through its own isType(typeName) function.
bool IsTypeHook(CObject* object, const char* typeName, CScriptContext* ctx) {
    CFunctionUnit* function = FunctionProperty(object, "isType");
    if (!function) return false;
    CScriptContext local;
    CScriptContext* use = ctx ? ctx : &local;
    CCollectionUnit arguments;
    arguments.Push(NewStringUnit(typeName));
    CUnit* result = Run(function, object, &arguments, use, kCallPlain);
    // The answer is read before the result is recycled, and a missing result counts as no.
    bool answer = result && result->AsBoolean(use);
    RecycleResult(result);
    return answer;
}
// The loadFile built-in reads a document by its extension, a movie as an element.
CUnit* LoadFileService(const char* path, CScriptContext*) { return LoadObjectFile(path, false); }

// The function's own script comes first and the caller's is only the fallback. Run differs here:
// it gives null for a function without a script.
CUnit* CallFunctionHook(CActionScript* script, CUnit* function, CMethodCall& call, CUnit* thisObject,
                        CScriptContext* ctx) {
    CFunctionUnit* f = static_cast<CFunctionUnit*>(function);
    return CallFunction(f->script ? f->script : script, f, &call.arguments, thisObject, ctx, kCallPlain);
}
// Listener calls run from the queue: a user-defined function called with its owner as this.
CUnit* CallListenerHook(CUnit* function, CCollectionUnit* arguments, CScriptContext* ctx) {
    if (!function->IsFunction()) return nullptr;
    return CallFunctionUnit(static_cast<CFunctionUnit*>(function), arguments, ctx);
}
// Given out as an untyped pointer, so the queue can tell scripts apart without knowing their
// class.
const void* ListenerScriptHook(CUnit* function) {
    return function->IsFunction() ? static_cast<CFunctionUnit*>(function)->script : nullptr;
}
// This hook and the next three turn the unit of a reference into the object the super calls need.
// For a unit that is not an object they do nothing, and the reference then resolves to null.
CUnit* SuperMethodHook(CUnit* thisObject, const char* name, CMethodCall& call, CScriptContext*) {
    return thisObject && thisObject->IsObject() ? CallSuperMethod(static_cast<CObject*>(thisObject), name, call)
                                                : nullptr;
}
CUnit* SuperGetterHook(CUnit* thisObject, const char* name, CScriptContext* ctx) {
    if (!thisObject || !thisObject->IsObject()) return nullptr;
    // The getter hook has no call record in its signature, so an empty one is made to carry the
    // context.
    CMethodCall call(ctx);
    return CallSuperGetter(static_cast<CObject*>(thisObject), name, call);
}
CUnit* SuperSetterHook(CUnit* thisObject, const char* name, CMethodCall& call, CScriptContext*) {
    return thisObject && thisObject->IsObject() ? CallSuperSetter(static_cast<CObject*>(thisObject), name, call)
                                                : nullptr;
}
void BaseConstructorHook(CUnit* thisObject, CMethodCall& call, CScriptContext*) {
    if (thisObject && thisObject->IsObject()) CallBaseConstructor(static_cast<CObject*>(thisObject), call);
}

// These three adapters give the engine entry its plain signatures and fix the further arguments
// that lowering and running take.
bool EntryCompile(CActionScript* script, int32_t exportMode, CScriptContext* ctx) {
    return CompileScript(script, exportMode, ctx);
}
bool EntryLower(CActionScript* script, int32_t exportMode, CScriptContext* ctx) {
    return LowerStatements(script, nullptr, 0, -1, exportMode, script, ctx);
}
bool EntryExecute(CActionScript* script, CObject* thisObject, CScriptContext* ctx) {
    return RunScript(script, thisObject, thisObject, 1, ctx);
}

}  // namespace

// Until this has run, references find no runner and no hooks, so built-in calls and calls of
// script functions through them give null.
void InitScriptRuntime() {
    InstallScriptContextHost();
    CScriptEngineEntry entry;
    entry.compile = EntryCompile;
    entry.lower = EntryLower;
    entry.execute = EntryExecute;
    SetScriptEngineEntry(entry);
    ScriptCallHooks calls;
    calls.callFunction = CallFunctionHook;
    calls.callSuperMethod = SuperMethodHook;
    calls.callSuperGetter = SuperGetterHook;
    calls.callSuperSetter = SuperSetterHook;
    calls.callBaseConstructor = BaseConstructorHook;
    SetScriptCallHooks(calls);
    ListenerCallHooks listeners;
    listeners.callFunction = CallListenerHook;
    listeners.functionScript = ListenerScriptHook;
    SetListenerCallHooks(listeners);
    // These hooks are set one by one in a shared record, unlike the sets above that are handed
    // over whole, so the members not named here keep their values.
    CObjectHooks& hooks = ObjectHooks();
    hooks.HasGetter = HasGetterHook;
    hooks.HasSetter = HasSetterHook;
    hooks.RunGetter = RunGetterHook;
    hooks.RunSetter = RunSetterHook;
    hooks.ClearFunctionOwner = ClearFunctionOwnerHook;
    hooks.ForgetScriptVariables = ReleaseProjectVariables;
    SetBuiltinRunner(RunBuiltinFunction);
    SetScriptClassTexts({GetDialogText, GetScriptText});
    SetScriptIsTypeCaller(IsTypeHook);
    SetFunctionOwnerSetter(SetFunctionOwnerHook);
    GetBuiltinServices().loadObjectFile = LoadFileService;
}

// Expects the name at index 1 and the body as the last unit, with 'extends' and the base name at 2
// and 3 when there is a base: "class B extends A { }" has five units. A false result comes after a
// message.
bool CompileScriptClass(CActionScript* script, CCollectionUnit* statement, int32_t exportMode, CObject* owner,
                        CScriptContext* ctx) {
    int32_t n = statement->Count();
    if (n < 3 || !statement->Last()->IsScriptUnit()) return ScriptError("Class declaration syntax error", ctx);
    CString name(statement->At(1)->AsText(ctx));
    // A true answer from CheckScriptName means that the name is refused.
    if (CheckScriptName(name.data, ctx))
        return ReportUnitError(ctx, "'%s' is a reserved word and cannot be used as a class name", name.data);
    if (script->FindLocalClass(name.data, ctx))
        return ReportUnitError(ctx, "Class '%s' cannot be defined more than once", name.data);
    CObject* prototype = nullptr;
    if (n >= 4 && IsExpressionToken(statement->At(2), kTokenExtends)) {
        CString baseName(statement->At(3)->AsText(ctx));
        CUnit* base = FindBaseClass(baseName.data, owner, ctx);
        if (!base) return false;
        // The whole base is copied, so inherited members are in place before the body is read.
        // That is why DeclareMember can treat a function it finds as one to override.
        CUnit* copy = base->Clone(58);
        if (!copy || !copy->IsObject()) return ReportUnitError(ctx, "Unknown base class '%s'", baseName.data);
        prototype = static_cast<CObject*>(copy);
        prototype->EditSide().baseClassNames.Add(baseName.data);
    } else {
        prototype = new CObject(0);
        prototype->EditSide().baseClassNames.Add("Object");
    }
    // Keeps the prototype alive while its members are compiled; it is given back at the end,
    // whether or not that worked.
    AddReference(prototype);
    prototype->AddClassName(name.data);
    prototype->classInstance = 1;
    prototype->declaredClass = 1;

    // The class is made known before its members are read, so that code in its body can already
    // name it. If a member fails afterwards the class stays known. A class declared inside another
    // object belongs to that object, the rest go into the type registry.
    if (owner && owner != script) {
        owner->AddLocalClass(name.data, prototype, script, ctx);
    } else {
        AddReference(prototype);  // the registry's prototypes live for the whole run
        RegisterTypeWithoutMethods(prototype);
        KeepScriptForRun(script);
    }

    CScriptUnit* body = static_cast<CScriptUnit*>(statement->Last());
    bool ok = true;
    // Stops at the first member that fails; the members before it remain on the prototype.
    for (int32_t i = 0; i < body->StatementCount() && ok; ++i) {
        CCollectionUnit* member = body->StatementAt(i);
        // Messages about a member should show its own text and line, not those of the class
        // statement.
        ctx->SetStatement(body->statementTexts.GetAt(i), body->lines.GetInt(i));
        if (member->Count() == 0) continue;
        CUnit* first = member->At(0);
        if (member->FirstIsDeclaration()) {
            CDefineVariable* declaration = static_cast<CDefineVariable*>(first);
            // A static variable is declared first, with its type, so that the statement run next
            // finds it when it stores the initial value.
            if (declaration->scopeBits & kScopeStatic)
                DeclareStaticVariable(prototype, declaration->variableName.data,
                                      TypeIdFromName(declaration->typeName.data), ctx);
            // Variable declarations are run right here, during compilation, with the prototype as
            // the this-object.
            ok = ExecuteExpressionStatement(script, *member, prototype, 0, ctx);
        } else if (IsStatementToken(first, kStatementFunction)) {
            ok = DeclareMember(script, prototype, name.data, *member, owner, exportMode, ctx);
        } else if (first->GetTypeId() == kTypeMetaStatement) {
            continue;
        } else {
            ok = ScriptError("Class declaration syntax error", ctx);
        }
    }
    // An inherited constructor carries the name of the base class, so it is not mistaken for one
    // of this class. The class gets its own with the shared default body, which only passes on to
    // the base.
    if (ok && !FunctionProperty(prototype, name.data)) {
        CFunctionUnit* constructor = NewFunctionUnit();
        constructor->script = script;
        constructor->owner = owner;
        constructor->name = name;
        SetBody(constructor->body, DefaultConstructorBody());
        prototype->SetPropertyUnit(name.data, constructor, 0x4000, ctx);
    }
    ReleaseReference(prototype);
    return ok;
}

// Looks for a script function on the object, then in the project's globals, and last for a
// built-in method. A script function thus hides a built-in one of the same name. A function from
// the globals runs with the globals as this, not with the object.
CUnit* CallObjectMethod(CUnit* unit, const char* name, CMethodCall& call) {
    if (unit && unit->IsObject()) {
        CObject* object = static_cast<CObject*>(unit);
        if (CFunctionUnit* function = FunctionProperty(object, name))
            return Run(function, object, &call.arguments, call.ctx, kCallPlain);
        CObject* globals = GetProjectGlobals(object, call.ctx);
        if (globals) {
            if (CFunctionUnit* function = FunctionProperty(globals, name))
                return Run(function, globals, &call.arguments, call.ctx, kCallPlain);
        }
    }
    return DispatchMethod(unit, name, call);
}

// The list of names stops endless construction: if A's constructor creates a B and B's creates an
// A, the list holds A and B when the second A is asked for, and that one is refused with a
// message.
void ConstructWithArgs(CObject* object, CMethodCall& call, bool useConstructor) {
    CStringList& building = ClassesUnderConstruction();
    CString name(object->GetClassName());
    if (building.Find(name.data) >= 0) {
        ReportUnitError(call.ctx, "Class '%s' cannot be recreated during its own construction", name.data);
        return;
    }
    building.Add(name.data);
    // Without useConstructor no constructor runs, and arguments are then refused just as for a
    // class that declares none.
    CFunctionUnit* constructor = useConstructor ? FunctionProperty(object, name.data) : nullptr;
    // The constructor a class gets when it declares none takes no arguments.
    if (constructor && constructor->body == DefaultConstructorBody() && call.ArgCount() > 0) constructor = nullptr;
    if (constructor) {
        RecycleResult(Run(constructor, object, &call.arguments, call.ctx, kCallConstructor));
    } else if (call.ArgCount() > 0) {
        ReportUnitError(call.ctx, "Class '%s' constructor takes no arguments", name.data);
    }
    // Removes the newest entry of this name, which is the one added above.
    int32_t at = building.FindLast(name.data);
    if (at >= 0) building.RemoveAt(at);
}

// The base names run from the oldest to the nearest, so the last one is the constructor to call
// next.
void CallBaseConstructor(CObject* object, CMethodCall& call) {
    if (object->Side().baseClassNames.Count() == 0) return;
    CStringList& bases = object->EditSide().baseClassNames;
    CString base(bases.Last());
    if (bases.Count() > 1) {
        CFunctionUnit* constructor = FunctionProperty(object, base.data);
        if (!constructor) return;
        // The name is taken off while its constructor runs, so that a super call inside it goes
        // one class further up. With "Object", "A", "B" the call runs B; B's super call then sees
        // "Object", "A" and runs A, and A's finds only "Object" and ends. Left in place, B would
        // call itself without end. Each name is put back once its constructor is done.
        bases.RemoveLast();
        RecycleResult(Run(constructor, object, &call.arguments, call.ctx, kCallBaseConstructor));
        bases.Add(base.data);
        return;
    }
    if (base == "Object") return;
    // Only one name is left and it is not "Object", so the base is looked up as a registered
    // prototype. The arguments are checked against it first, and only arrays then take them over.
    CUnit* prototype = FindPrototypeByName(base.data);
    if (!prototype || !call.CheckConstructorArgs(prototype, base.data)) return;
    if (object->IsArray()) static_cast<CArray*>(object)->ConstructWithArgs(call, call.ctx);
}

// Looks only at functions on the object itself, with no step to the globals or the built-in
// methods, and reports a name it cannot find.
CUnit* CallObjectFunction(CObject* object, const char* name, CMethodCall& call) {
    if (CFunctionUnit* function = FunctionProperty(object, name))
        return Run(function, object, &call.arguments, call.ctx, kCallPlain);
    ReportUnitError(call.ctx, "Function '%s' not found", name);
    return GetNullUnit();
}

namespace {

// Runs the newest overridden body of one kind in place of the current one, then puts both back.
CUnit* RunReplaced(CFunctionUnit* function, CObject* object, CMethodCall& call, CUnit* CFunctionUnit::*current,
                   CVector CFunctionUnit::*replaced, int32_t mode) {
    // The list must not be empty; the callers test that. Popping lets super calls nest: with C's
    // body current and those of A and B on the list, a super call runs B's with only A's left, and
    // one inside it runs A's. Going back, each level restores its own body and pushes the one it
    // took, which ends with C's current and A, B on the list again.
    CVector& stack = function->*replaced;
    CUnit* own = function->*current;
    CUnit* taken = static_cast<CUnit*>(stack.PopPointer());
    function->*current = taken;
    // The script being run may remove the property that holds this function, and the function is
    // still written to after the call.
    AddReference(function);
    CUnit* result = Run(function, object, &call.arguments, call.ctx, mode);
    function->*current = own;
    stack.PushPointer(taken);
    DropReference(function);
    return result;
}

}  // namespace

CUnit* CallSuperMethod(CObject* object, const char* name, CMethodCall& call) {
    CFunctionUnit* function = FunctionProperty(object, name);
    if (function && function->replacedBodies.Count() > 0)
        return RunReplaced(function, object, call, &CFunctionUnit::body, &CFunctionUnit::replacedBodies,
                           kCallSuperMethod);
    // The script function replaced no script body but shares its name with a built-in method, so
    // that method is the super one. It is dispatched directly, because CallObjectMethod would find
    // the script function again and never get past it.
    if (function && HasMethod(name, object)) return DispatchMethod(object, name, call);
    ReportUnitError(call.ctx, "%s() is not a super method of '%s'", name, object->GetClassName());
    return GetNullUnit();
}

// Accessors have no built-in counterpart to fall back on, so without a replaced getter this
// reports a message and gives null.
CUnit* CallSuperGetter(CObject* object, const char* name, CMethodCall& call) {
    CFunctionUnit* function = FunctionProperty(object, name);
    if (function && function->replacedGetterBodies.Count() > 0)
        return RunReplaced(function, object, call, &CFunctionUnit::getterBody, &CFunctionUnit::replacedGetterBodies,
                           kCallSuperGetter);
    ReportUnitError(call.ctx, "%s() is not a super getter of '%s'", name, object->GetClassName());
    return GetNullUnit();
}

// Works like the getter, on the setter's own body and list, so overriding one of the two leaves
// the other alone.
CUnit* CallSuperSetter(CObject* object, const char* name, CMethodCall& call) {
    CFunctionUnit* function = FunctionProperty(object, name);
    if (function && function->replacedSetterBodies.Count() > 0)
        return RunReplaced(function, object, call, &CFunctionUnit::setterBody, &CFunctionUnit::replacedSetterBodies,
                           kCallSuperSetter);
    ReportUnitError(call.ctx, "%s() is not a super setter of '%s'", name, object->GetClassName());
    return GetNullUnit();
}

// Adds to the text and does not replace it. An object that is not of a script class, or has no
// getDialog function, leaves it unchanged.
void GetDialogText(CObject* object, CString& text, CMethodCall& call) {
    if (!object->IsScriptClass()) return;
    CFunctionUnit* function = FunctionProperty(object, "getDialog");
    if (!function) return;
    CCollectionUnit none;
    CUnit* result = Run(function, object, &none, call.ctx, kCallPlain);
    if (result) text += result->AsText(call.ctx);
}

void GetScriptText(CObject* object, CString& code, CObject* project, CObject* target, CMethodCall& call) {
    if (!object->IsScriptClass()) return;
    CFunctionUnit* function = FunctionProperty(object, "getScript");
    if (!function) return;
    CCollectionUnit arguments;
    // A missing project or target is passed as the null unit, so that the code is the third
    // argument in each case.
    arguments.Push(project ? static_cast<CUnit*>(project) : GetNullUnit());
    arguments.Push(target ? static_cast<CUnit*>(target) : GetNullUnit());
    arguments.Push(NewStringUnit(code.data));
    CUnit* result = Run(function, object, &arguments, call.ctx, kCallPlain);
    // getScript receives the code so far but must return only what is to be added: with "a" passed
    // in and "b" returned, the code becomes "ab".
    if (result) code += result->AsText(call.ctx);
}
