// Script classes as ActionScript 2 classes: an empty sprite exported under the class name whose
// DoInitAction defines the constructor in _global, puts the methods on its prototype and hides them
// from for-in.
#include <set>
#include <string>

#include "codegen/avm1_compiler.h"
#include "codegen/avm1_internal.h"
#include "codegen/frame_code_hooks.h"
#include "object/script_context.h"
#include "object/unit_messages.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/action_script.h"
#include "script/addons.h"
#include "script/compiled_units.h"
#include "script/keyword_tables.h"
#include "script/script_lexer.h"
#include "script/statement_list.h"
#include "script/token_units.h"
#include "swf/swf_record.h"

namespace {

// Class records made while scripts were lowered, waiting for the movie that takes them.
std::vector<CSwfRecord*>& PendingClassRecords() {
    static auto* list = new std::vector<CSwfRecord*>;
    return *list;
}

bool EmitClass(CActionScript* script, CCollectionUnit* statement, std::vector<CSwfRecord*>& records, CObject* owner,
               CScriptContext* ctx);

bool ClassCompilerHook(CActionScript* script, CCollectionUnit* statement, CObject* owner, CScriptContext* ctx) {
    return EmitClass(script, statement, PendingClassRecords(), owner, ctx);
}

const char* TokenName(CUnit* unit) {
    return unit->IsExpression() ? static_cast<CExpressionUnit*>(unit)->name.data : unit->AsText(nullptr);
}

struct Method {
    std::string name;
    CFunctionUnit* function;
};

void PushClass(ActionList& out, const char* name) {
    out.Add(PushText("_global"));
    out.Add(Code(kActGetVariable));
    out.Add(PushText(name));
}

// A class statement with "extends": Flash 8 classes cannot inherit.
bool ExtendsAnotherClass(CCollectionUnit* statement) {
    return statement->Count() >= 4 && statement->At(2)->GetTypeId() == kTokenExtends;
}

bool EmitClass(CActionScript* script, CCollectionUnit* statement, std::vector<CSwfRecord*>& records, CObject* owner,
               CScriptContext* ctx) {
    int32_t n = statement ? statement->Count() : 0;
    if (n == 0 || !statement->Last()->IsScriptUnit()) {
        InternalError();
        return false;
    }
    const char* className = n > 1 ? TokenName(statement->At(1)) : "";
    if (ExtendsAnotherClass(statement)) {
        ReportUnitError(ctx, "Flash 8 export does not support class inheritance");
        return false;
    }
    auto* body = static_cast<CScriptUnit*>(statement->Last());

    // The members first: unqualified names in the methods reach them on this.
    std::set<std::string> members;
    std::vector<CCollectionUnit*> initialisers;
    std::vector<Method> methods;
    for (int32_t i = 0; i < body->StatementCount(); ++i) {
        CCollectionUnit* member = body->StatementAt(i);
        if (member->Count() == 0) continue;
        if (ctx) ctx->SetStatement(body->statementTexts.GetAt(i), body->lines.GetInt(i));
        CUnit* head = member->At(0);
        if (head->GetTypeId() == kTypeDefineVariable) {
            auto* declaration = static_cast<CDefineVariable*>(head);
            members.insert(declaration->variableName.data);
            if (declaration->hasInitialValue) initialisers.push_back(member);
        } else if (IsStatementToken(head, kStatementFunction)) {
            CFunctionUnit* function = MakeDeclaredFunction(script, *member, owner, kBindSource, ctx);
            AddReference(function);
            members.insert(function->name.data);
            methods.push_back({function->name.data, function});
        }
    }

    Avm1Compiler c;
    c.script = script;
    c.owner = owner;
    c.ctx = ctx;
    c.callMode = kAvm1CallMethodBody;
    c.thisRegister = 1;
    c.members = &members;

    ActionList out;
    PushClass(out, className);
    out.Add(Code(kActGetMember));
    auto* skip = static_cast<CSwfActionIf*>(out.Add(new CSwfActionIf(0)));
    int32_t afterSkip = out.Count();
    PushClass(out, className);
    // The constructor: the method named like the class; the member initialisers run first in it.
    CFunctionUnit* constructor = nullptr;
    for (const Method& m : methods)
        if (m.name == className) constructor = m.function;
    CFunctionUnit* empty = nullptr;
    if (!constructor) {
        empty = NewFunctionUnit();
        AddReference(empty);
        constructor = empty;
    }
    CompileFunctionUnit(c, out, constructor, "", true, &initialisers);
    out.Add(new CSwfActionStoreRegister(1));
    out.Add(Code(kActSetMember));
    out.Add(MakeSwfActionPushRegister(1));
    out.Add(PushText("prototype"));
    out.Add(Code(kActGetMember));
    out.Add(new CSwfActionStoreRegister(2));
    out.Add(Code(kActPop));
    for (const Method& m : methods) {
        if (m.function == constructor) continue;
        out.Add(MakeSwfActionPushRegister(2));
        out.Add(PushText(m.name.c_str()));
        CompileFunctionUnit(c, out, m.function, "", true);
        out.Add(Code(kActSetMember));
    }
    // ASSetPropFlags(prototype, null, 1): the methods are hidden from for-in.
    out.Add(PushInt(1));
    out.Add(MakeSwfActionPushNull());
    PushClass(out, className);
    out.Add(Code(kActGetMember));
    out.Add(PushText("prototype"));
    out.Add(Code(kActGetMember));
    out.Add(PushInt(3));
    out.Add(PushText("ASSetPropFlags"));
    out.Add(Code(kActCallFunction));
    out.Add(Code(kActPop));
    skip->branchOffset = SumActionSizes(out, afterSkip, -1);

    for (const Method& m : methods) ReleaseReference(m.function);
    if (empty) ReleaseReference(empty);

    auto* sprite = new CSwfSprite;
    records.push_back(sprite);
    records.push_back(new CSwfExportAssets(sprite->characterId, className));
    auto* init = new CSwfDoInitAction(sprite->characterId);
    for (CSwfAction* a : out.items) init->AddRecord(a);
    out.items.clear();
    records.push_back(init);
    return true;
}

}  // namespace

void InstallAvm1ClassCompiler() { SetActionScript2ClassCompiler(ClassCompilerHook); }

namespace {

// The records of each add-on class, row for row with AddonAs2ClassNames(). They belong to the class
// for the whole run: every Flash 8 export that uses the class lists them without taking them over.
std::vector<CAddonClassRecords>& AddonAs2ClassRows() {
    static auto* rows = new std::vector<CAddonClassRecords>;
    return *rows;
}

// A class of an add-on that extends another is left to the other exports: reporting the inheritance
// error at start-up would fault an add-on that is right for them.
bool AddonClassCompilerHook(CActionScript* script, CCollectionUnit* statement, CObject* owner, CScriptContext* ctx) {
    if (statement != nullptr && ExtendsAnotherClass(statement)) return true;
    std::vector<CSwfRecord*> made;
    bool ok = EmitClass(script, statement, made, owner, ctx);
    const char* name = made.size() == 3 ? TokenName(statement->At(1)) : nullptr;
    // The first add-on that defines a class keeps it, as a player keeps the first definition it runs.
    if (name == nullptr || AddonAs2ClassNames().Find(name) >= 0) {
        for (CSwfRecord* record : made) delete record;
        return ok;
    }
    for (CSwfRecord* record : made) record->shared = 1;
    AddonAs2ClassNames().Add(name);
    AddonAs2ClassRows().push_back({static_cast<CSwfSprite*>(made[0]), static_cast<CSwfExportAssets*>(made[1]),
                                   static_cast<CSwfDoInitAction*>(made[2])});
    return ok;
}

}  // namespace

void InstallAddonAs2ClassCompiler() { SetAddonAs2ClassCompiler(AddonClassCompilerHook); }

CAddonClassRecords AddonAs2ClassRecords(const char* name) {
    const int32_t row = name != nullptr ? AddonAs2ClassNames().Find(name) : -1;
    if (row < 0 || static_cast<size_t>(row) >= AddonAs2ClassRows().size()) return {};
    return AddonAs2ClassRows()[static_cast<size_t>(row)];
}

void TakeAs2ClassRecords(CSwfRecordList& records) {
    for (CSwfRecord* record : PendingClassRecords()) records.Add(record);
    PendingClassRecords().clear();
}

bool EmitAs2ClassAvm1(CActionScript* script, CCollectionUnit* statement, CSwfRecordList& records, CObject* owner,
                      int32_t mode, int32_t flag, CScriptContext* ctx) {
    (void)mode;
    (void)flag;
    std::vector<CSwfRecord*> made;
    bool ok = EmitClass(script, statement, made, owner, ctx);
    for (CSwfRecord* record : made) records.Add(record);
    return ok;
}
